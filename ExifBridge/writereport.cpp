#include "writereport.h"

#include "ExifBridge/tagtraits_p.h"
#include "Platform/text.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <climits>
#include <optional>

namespace ExifBridge {

namespace {

const QString temporarySuffix = QStringLiteral("_exiftool_tmp");

// "    3 image files updated", "    1 files weren't updated due to errors"
bool isSummaryLine(const QString &line)
{
    // The digit must come first and the unit needs a space on both sides, so "Error: 2 files ..."
    // is not taken for a summary and stays a complaint.
    const QString trimmed = line.trimmed();
    return !trimmed.isEmpty() && trimmed[0].isDigit() &&
           (trimmed.contains(QLatin1String(" files ")) ||
            trimmed.contains(QLatin1String(" directories ")) ||
            trimmed.contains(QLatin1String(" directory ")));
}

QString withoutLevel(QString message)
{
    // At most one level is removed, and only at the start; the same word later in the message
    // stays.
    for (const char *level : {"Error: ", "Warning: "}) {
        if (message.startsWith(QLatin1String(level))) {
            message.remove(0, qsizetype(qstrlen(level)));
            break;
        }
    }
    return message.trimmed();
}

WriteReason unchangedReason(const QString &warning)
{
    WriteReason reason =
        warning.isEmpty() ? WriteReason{WriteReason::Kind::noValueSet} : exiftoolReason(warning);
    reason.unchanged = true;
    return reason;
}

} // namespace

WriteReport::WriteReport(QString successText, bool sidecar)
    : m_successText(std::move(successText))
    , m_sidecar(sidecar)
{
}

bool WriteReport::NotWritten::retryCannotHelp() const
{
    using enum WriteReason::Kind;
    return !reason.unchanged &&
           (reason.kind == missing || reason.kind == folder || reason.kind == cannotWriteType);
}

void WriteReport::addWritten(const QString &imagePath)
{
    m_written.append(imagePath);
}

void WriteReport::addNotWritten(const QString &imagePath, const WriteReason &reason)
{
    m_notWritten.append({imagePath, reason});
}

void WriteReport::merge(const WriteReport &other)
{
    if (m_successText.isEmpty()) {
        m_successText = other.m_successText;
        m_sidecar = other.m_sidecar;
        m_sidecarUnfitValues = other.m_sidecarUnfitValues;
    }
    m_written += other.m_written;
    m_notWritten += other.m_notWritten;
}

void WriteReport::orderAs(const QList<WriteTarget> &targets)
{
    // For a path given twice the later position wins, as insert replaces the earlier one.
    QHash<QString, qsizetype> position;
    position.reserve(targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i)
        position.insert(targets[i].imagePath, i);
    // A path that is not among the targets gets the position past the last one, 3 for three
    // targets, and so sorts to the end.
    auto at = [&](const QString &path) { return position.value(path, targets.size()); };
    // The sort must be stable: entries with equal positions, such as repeated or unknown paths,
    // keep the order in which they were added.
    std::stable_sort(m_written.begin(), m_written.end(),
                     [&](const QString &a, const QString &b) { return at(a) < at(b); });
    std::stable_sort(m_notWritten.begin(), m_notWritten.end(),
                     [&](const NotWritten &a, const NotWritten &b) {
                         return at(a.imagePath) < at(b.imagePath);
                     });
}

qsizetype WriteReport::fileCount() const
{
    if (!m_sidecar)
        return imageCount();
    QSet<QString> files;
    for (const QString &path : m_written)
        files.insert(detail::sidecarPath(path));
    for (const NotWritten &n : m_notWritten)
        files.insert(detail::sidecarPath(n.imagePath));
    return files.size();
}

qsizetype WriteReport::writtenFileCount() const
{
    if (!m_sidecar)
        return m_written.size();
    QSet<QString> files;
    for (const QString &path : m_written)
        files.insert(detail::sidecarPath(path));
    return files.size();
}

WriteReason exiftoolReason(const QString &exiftoolSaid)
{
    using enum WriteReason::Kind;
    QString message = withoutLevel(exiftoolSaid);
    message.remove(temporarySuffix);
    const struct
    {
        const char *contains;
        WriteReason::Kind kind;
    } known[] = {
        {"Corrupted JPEG", notValidJpeg},
        {"JPEG format error", notValidJpeg},
        {"Not a valid JPG", notValidJpeg},
        {"Not a valid JPEG", notValidJpeg},
        {"File not found", missing},
        {"is not yet supported", cannotWriteType},
        {"Unknown file type", cannotWriteType},
        {"Nothing to write", nothingToWrite},
        {"Error opening file", cannotOpen},
        {"Error renaming", notWritable},
        {"Error creating", notWritable},
        {"Permission denied", notWritable},
        {"No SourceFile", noRecord},
    };
    for (const auto &k : known) {
        if (message.contains(QLatin1String(k.contains), Qt::CaseInsensitive))
            return {k.kind};
    }
    if (message.isEmpty())
        return {notWritten};
    return {exiftoolMessage, message};
}

namespace {

const QByteArray fileLineBytes = QByteArrayLiteral("======== ");
const QByteArray unchangedBytes = QByteArrayLiteral("Nothing changed in ");
const QByteArray temporaryBytes = QByteArrayLiteral("_exiftool_tmp");

qsizetype lineEndFrom(const QByteArray &bytes, qsizetype from)
{
    const qsizetype end = bytes.indexOf('\n', from);
    return end < 0 ? bytes.size() : end;
}

// The paths a run was handed, found in exiftool's output as exiftool prints them: byte for
// byte, and whole even where a name holds a line break.
class HandedPaths
{
public:
    explicit HandedPaths(const QList<WriteTarget> &targets)
    {
        m_index.reserve(targets.size() * 2);
        m_first.resize(targets.size());
        // A file given twice shares what exiftool said of it.
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const QByteArray file = targets[i].filePath.toUtf8();
            m_first[i] = m_index.value(file, i);
            m_index.insert(file, m_first[i]);
            m_breaks = std::max(m_breaks, file.count('\n'));
        }
        for (qsizetype i = 0; i < targets.size(); ++i) {
            const QByteArray image = targets[i].imagePath.toUtf8();
            if (!m_index.contains(image))
                m_index.insert(image, m_first[i]);
            m_breaks = std::max(m_breaks, image.count('\n'));
        }
    }

    // The file the target shares its outcome with.
    qsizetype first(qsizetype target) const { return m_first[target]; }

    // The handed path, or its temporary file, held by bytes [from, to).
    std::optional<qsizetype> at(const QByteArray &bytes, qsizetype from, qsizetype to) const
    {
        QByteArrayView text(bytes.constData() + from, to - from);
        auto it = m_index.constFind(text.toByteArray());
        if (it == m_index.cend() && text.endsWith(temporaryBytes))
            it = m_index.constFind(text.chopped(temporaryBytes.size()).toByteArray());
        if (it == m_index.cend())
            return std::nullopt;
        return it.value();
    }

    struct Match
    {
        qsizetype file = -1;
        qsizetype begin = 0; // of the path in the bytes
        qsizetype end = 0;   // just past it
    };
    // The longest handed path that starts at `from` and ends at a line end (one of the next
    // few, for names that hold line breaks), or, with `within`, before a blank or a quote of
    // that line.
    std::optional<Match> startingAt(const QByteArray &bytes, qsizetype from, bool within) const
    {
        std::optional<Match> found;
        qsizetype lineEnd = from;
        for (qsizetype breaks = 0; breaks <= m_breaks; ++breaks) {
            lineEnd = bytes.indexOf('\n', lineEnd);
            if (lineEnd < 0)
                lineEnd = bytes.size();
            if (const auto file = at(bytes, from, lineEnd))
                found = Match{*file, from, lineEnd};
            if (lineEnd >= bytes.size())
                break;
            ++lineEnd;
        }
        if (found || !within)
            return found;
        for (qsizetype e = lineEndFrom(bytes, from) - 1; e > from; --e) {
            if (bytes[e] != ' ' && bytes[e] != '\'')
                continue;
            if (const auto file = at(bytes, from, e))
                return Match{*file, from, e};
        }
        return std::nullopt;
    }

    // The first handed path in the message that starts at `from`: after a blank or a quote,
    // looked for from the left, so a path that itself holds " - " is found whole.
    std::optional<Match> inMessage(const QByteArray &bytes, qsizetype from) const
    {
        const qsizetype lineEnd = lineEndFrom(bytes, from);
        for (const bool within : {false, true}) {
            for (qsizetype s = from; s < lineEnd; ++s) {
                if (bytes[s] != ' ' && bytes[s] != '\'')
                    continue;
                if (auto m = startingAt(bytes, s + 1, within))
                    return m;
            }
        }
        return std::nullopt;
    }

private:
    QHash<QByteArray, qsizetype> m_index;
    QList<qsizetype> m_first;
    qsizetype m_breaks = 0;
};

// A message as the user is shown it: leniently decoded, so that one quoting bytes that are
// not UTF-8 (a name, a value from the file) is still shown.
QString messageText(const QByteArray &bytes, qsizetype from, qsizetype to)
{
    return QString::fromUtf8(bytes.constData() + from, to - from).trimmed();
}

// The counts of exiftool's closing summary.
struct Summary
{
    bool present = false;
    qint64 written = 0; // updated or created
};

void addToSummary(const QString &line, Summary *summary)
{
    static const QRegularExpression written(
        QStringLiteral("^\\s*(\\d+) image files (updated|created)\\s*$"));
    summary->present = true;
    const QRegularExpressionMatch m = written.match(line);
    if (m.hasMatch())
        summary->written += m.captured(1).toLongLong();
}

// "Some character(s) could not be encoded in Latin": exiftool wrote "?" in their place.
bool isLossWarning(const QString &message)
{
    return message.contains(QLatin1String("could not be encoded"), Qt::CaseInsensitive);
}

// The reason for an error that names the file, with what only the path tells.
WriteReason reasonFor(const QString &message, const QString &matchedPath)
{
    if (message.contains(QLatin1String("Temporary file already exists")))
        return {WriteReason::Kind::temporaryFileInWay, matchedPath};
    if (message.contains(QLatin1String("Error creating"))) {
        QString name = QFileInfo(matchedPath).fileName();
        if (!name.endsWith(temporarySuffix))
            name += temporarySuffix;
        if (name.toUtf8().size() > NAME_MAX)
            return {WriteReason::Kind::nameTooLong};
    }
    if (isLossWarning(message))
        return {WriteReason::Kind::charactersLost};
    return exiftoolReason(message);
}

} // namespace

std::optional<WriteReport> parseWriteRun(const QByteArray &standardOutput,
                                         const QByteArray &standardError, int exitStatus,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar)
{
    const HandedPaths handed(targets);
    const qsizetype n = targets.size();
    QList<bool> seen(n, false), unchanged(n, false);
    QList<std::optional<WriteReason>> errors(n); // why exiftool did not write them
    QList<QString> warnings(n);                  // exiftool's words
    QStringList general;
    Summary summary;
    bool anySeen = false;
    bool anyNamed = false;   // a message or line names one of the files
    qsizetype lastSeen = -1; // the file exiftool named last

    // Standard output: a line for each file exiftool goes through, one for each it leaves
    // unchanged, and the summary.
    const QByteArray &out = standardOutput;
    for (qsizetype pos = 0; pos < out.size();) {
        const QByteArrayView rest(out.constData() + pos, out.size() - pos);
        std::optional<HandedPaths::Match> m;
        const bool fileLine = rest.startsWith(fileLineBytes);
        const bool unchangedLine = !fileLine && rest.startsWith(unchangedBytes);
        if (fileLine) {
            anySeen = true;
            lastSeen = -1;
            m = handed.startingAt(out, pos + fileLineBytes.size(), false);
        } else if (unchangedLine) {
            m = handed.startingAt(out, pos + unchangedBytes.size(), false);
        }
        if (m) {
            anyNamed = true;
            (fileLine ? seen : unchanged)[m->file] = true;
            if (fileLine)
                lastSeen = m->file;
            pos = m->end + 1;
            continue;
        }
        const qsizetype end = lineEndFrom(out, pos);
        if (!fileLine && !unchangedLine) {
            const std::optional<QString> line =
                Platform::decodeUtf8(QByteArray(out.constData() + pos, end - pos));
            if (line && isSummaryLine(*line))
                addToSummary(*line, &summary);
        }
        pos = end + 1;
    }

    // Standard error: exiftool's complaints, each tied to the handed path it names, wherever
    // in the message that stands ("- PATH", "exists: PATH", "to PATH", "'PATH'").
    const QByteArray &err = standardError;
    for (qsizetype pos = 0; pos < err.size();) {
        const qsizetype end = lineEndFrom(err, pos);
        const QString line = messageText(err, pos, end);
        if (line.isEmpty()) {
            pos = end + 1;
            continue;
        }
        if (isSummaryLine(line)) {
            addToSummary(line, &summary);
            pos = end + 1;
            continue;
        }
        const bool isWarning = line.startsWith(QLatin1String("Warning"));
        if (const std::optional<HandedPaths::Match> m = handed.inMessage(err, pos)) {
            anyNamed = true;
            const qsizetype messageEnd = lineEndFrom(err, m->end);
            QString message = messageText(err, pos, m->begin);
            QString after = messageText(err, m->end, messageEnd);
            // "- PATH", "exists: PATH", "'PATH' in ...": the separator is no part of it.
            const bool quoted = err[m->begin - 1] == '\'';
            if (quoted) {
                message.chop(1);
                if (after.startsWith(QLatin1Char('\'')))
                    after = after.mid(1).trimmed();
            } else if (message.endsWith(QLatin1String(" -")) ||
                       message.endsWith(QLatin1Char(':'))) {
                message.chop(message.endsWith(QLatin1Char(':')) ? 1 : 2);
            }
            if (!after.isEmpty())
                message += QLatin1Char(' ') + after;
            const QString path = QString::fromUtf8(err.constData() + m->begin, m->end - m->begin);
            if (isWarning && !isLossWarning(message)) {
                if (warnings[m->file].isEmpty())
                    warnings[m->file] = message;
            } else if (!errors[m->file]) {
                errors[m->file] = reasonFor(message, path);
            }
            pos = messageEnd + 1;
            continue;
        }
        if (!isWarning)
            general.append(line);
        pos = end + 1;
    }

    if (exitStatus != 0 && !anyNamed)
        return std::nullopt;

    // What exiftool itself vouches for: its summary counts the files it wrote, and a run that
    // ended before its summary (stopped by SIGINT) left the file it named last unfinished.
    const bool endedEarly = !summary.present && n > 0;
    enum class Verdict { written, unconfirmed, notWritten };
    QList<Verdict> verdicts(n, Verdict::notWritten);
    QList<WriteReason> reasons(n);
    QList<bool> counted(n, false); // written by exiftool's word, which its summary must back
    qint64 judgedWritten = 0;
    bool anyError = false;
    for (qsizetype k = 0; k < n; ++k) {
        const WriteTarget &t = targets[k];
        const qsizetype i = handed.first(k);
        const std::optional<WriteReason> &error = errors[i];
        if (error) {
            anyError = true;
            if (!t.hasValues && error->kind == WriteReason::Kind::nothingToWrite)
                verdicts[k] = Verdict::written;
            else
                reasons[k] = *error;
        } else if (unchanged[i]) {
            if (t.hasValues)
                reasons[k] = unchangedReason(warnings[i]);
            else
                verdicts[k] = Verdict::written;
        } else if (seen[i]) {
            verdicts[k] = endedEarly && i == lastSeen ? Verdict::unconfirmed : Verdict::written;
            counted[k] = verdicts[k] == Verdict::written;
            judgedWritten += counted[k];
        } else if (!anySeen && summary.written > 0 && exitStatus == 0) {
            // Without lines per file (an exiftool that ignores "-v0"), a clean run that
            // counts written files wrote the images that no message names, if it counts them
            // all.
            verdicts[k] = Verdict::written;
            counted[k] = true;
            ++judgedWritten;
        } else {
            reasons[k] = general.isEmpty() ? WriteReason{WriteReason::Kind::notWritten}
                                           : exiftoolReason(general.first());
        }
    }
    // More images judged written than exiftool counts, or a failure status that no message
    // explains: none of the run's images is vouched for.
    const bool tallyFails = (summary.present && judgedWritten > summary.written) ||
                            (exitStatus != 0 && !endedEarly && !anyError && general.isEmpty());
    WriteReport report(successText, sidecar);
    for (qsizetype k = 0; k < n; ++k) {
        const WriteTarget &t = targets[k];
        const Verdict verdict = counted[k] && tallyFails ? Verdict::unconfirmed : verdicts[k];
        switch (verdict) {
        case Verdict::written:
            report.addWritten(t.imagePath);
            break;
        case Verdict::unconfirmed:
            report.addNotWritten(t.imagePath, {WriteReason::Kind::notConfirmed});
            break;
        case Verdict::notWritten:
            report.addNotWritten(t.imagePath, reasons[k]);
            break;
        }
    }
    return report;
}

} // namespace ExifBridge
