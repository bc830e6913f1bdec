/*
 * Turns the output and exit status of an exiftool write run into two lists, images written and
 * images not written with a reason, and words them for the user. parseWriteRun first maps paths to
 * target slots, then gathers what both output streams say into those slots, and last settles the
 * targets in order, so no verdict falls before all messages are in. userReason shortens exiftool's
 * complaints on the way. Reports can be joined with merge, which appends; orderAs then restores
 * the targets' order, and the text methods read the same two lists.
 */
#include "writereport.h"

#include "Platform/text.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace ExifBridge {

namespace {

const QString fileLinePrefix = QStringLiteral("======== ");
const QString unchangedPrefix = QStringLiteral("Nothing changed in ");
// A complaint may carry this suffix on the path it quotes. It is stripped both to find the target
// and to show the user the file's own name.
const QString temporarySuffix = QStringLiteral("_exiftool_tmp");

QString number(qsizetype n)
{
    // A fixed locale keeps the counts in step with the English sentences around them, whatever the
    // system's settings: 1234 becomes "1,234".
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(qint64(n));
}

QString fileName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A path that ends in a slash has no file name, so the whole path is shown rather than
    // nothing.
    return name.isEmpty() ? path : name;
}

// The lines in which exiftool names the files it went through, each decoded on its own and
// strictly: the paths it is handed are UTF-8, so a line that is not names none of them.
QStringList fileLines(const QByteArray &bytes)
{
    QStringList out;
    for (const QByteArray &line : bytes.split('\n')) {
        if (std::optional<QString> text = Platform::decodeUtf8(line); text && !text->isEmpty())
            out.append(std::move(*text));
    }
    return out;
}

// exiftool's complaints, which become the reasons the user reads. Decoded leniently: one that
// quotes bytes that are not UTF-8 (a name, a value from the file) is still shown, lossily.
QStringList messageLines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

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

// Files the summary counts as written ("updated", "created").
qint64 summaryWrittenCount(const QStringList &summary)
{
    static const QRegularExpression written(
        QStringLiteral("^\\s*(\\d+) image files (updated|created)\\s*$"));
    // Updated and created files add up: "3 image files updated" and "2 image files created" give
    // 5. A line such as "1 image files unchanged" does not match and adds nothing.
    qint64 n = 0;
    for (const QString &line : summary) {
        const QRegularExpressionMatch m = written.match(line);
        if (m.hasMatch())
            n += m.captured(1).toLongLong();
    }
    return n;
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

QString unchangedReason(const QString &warning)
{
    // A warning kept for the file tells why its values were refused, so it is preferred to the
    // general wording.
    if (!warning.isEmpty())
        return QStringLiteral("unchanged: ") + userReason(warning);
    return QStringLiteral("unchanged: exiftool could not set any of its values");
}

} // namespace

WriteReport::WriteReport(QString successText, bool sidecar)
    : m_successText(std::move(successText))
    , m_sidecar(sidecar)
{
}

void WriteReport::addWritten(const QString &imagePath)
{
    m_written.append(imagePath);
}

void WriteReport::addNotWritten(const QString &imagePath, const QString &reason)
{
    m_notWritten.append({imagePath, reason});
}

void WriteReport::merge(const WriteReport &other)
{
    // An empty success text marks a report that has not taken on a run's wording yet, so it adopts
    // the other's text and sidecar flag together. Otherwise its own stay, and only the lists grow.
    if (m_successText.isEmpty()) {
        m_successText = other.m_successText;
        m_sidecar = other.m_sidecar;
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

QString WriteReport::headline() const
{
    const QString unit =
        m_sidecar ? QStringLiteral(" XMP sidecar files.")
                  : (imageCount() == 1 ? QStringLiteral(" image.") : QStringLiteral(" images."));
    QString text = QStringLiteral("Wrote ") + number(m_written.size()) + QStringLiteral(" of ") +
                   number(imageCount()) + unit;
    // The sentence ends in a colon because the callers' list of reasons follows; with nothing left
    // unwritten, the headline stops after the unit.
    if (const qsizetype n = m_notWritten.size())
        text +=
            QLatin1Char(' ') + number(n) +
            (n == 1 ? QStringLiteral(" was not written:") : QStringLiteral(" were not written:"));
    return text;
}

QStringList WriteReport::notWrittenLines(bool fullPaths) const
{
    QStringList out;
    out.reserve(m_notWritten.size());
    for (const NotWritten &n : m_notWritten)
        out.append((fullPaths ? n.imagePath : fileName(n.imagePath)) + QStringLiteral(": ") +
                   n.reason);
    return out;
}

QString WriteReport::text() const
{
    if (isComplete())
        return m_successText;
    QStringList items;
    items.reserve(m_notWritten.size());
    for (const NotWritten &n : m_notWritten)
        items.append(fileName(n.imagePath) + QStringLiteral(" (") + n.reason + QLatin1Char(')'));
    // The items continue the headline's colon, for example "b.jpg (the file does not exist), c.jpg
    // (the file is not a valid JPEG)." Only file names are used here; notWrittenLines can give
    // full paths.
    return headline() + QLatin1Char(' ') + items.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString userReason(const QString &exiftoolMessage)
{
    // The level goes first, so that the tests below and the change of the first letter see the
    // message itself.
    QString message = withoutLevel(exiftoolMessage);
    message.remove(temporarySuffix);
    const struct
    {
        const char *contains;
        const char *reason;
    } known[] = {
        {"Corrupted JPEG", "the file is not a valid JPEG"},
        {"JPEG format error", "the file is not a valid JPEG"},
        {"Not a valid JPG", "the file is not a valid JPEG"},
        {"Not a valid JPEG", "the file is not a valid JPEG"},
        {"File not found", "the file does not exist"},
        {"Nothing to write", "exiftool had nothing it could write"},
        {"Error opening file", "the file could not be opened"},
        {"Error renaming", "the file or its folder is not writable"},
        {"Error creating", "the file or its folder is not writable"},
        {"Permission denied", "the file or its folder is not writable"},
        {"No SourceFile", "the import file holds nothing for it"},
    };
    // The first entry found anywhere in the message wins, whatever its case, so the order of the
    // table decides when a message fits two entries.
    for (const auto &k : known) {
        if (message.contains(QLatin1String(k.contains), Qt::CaseInsensitive))
            return QString::fromLatin1(k.reason);
    }
    // Nothing is left when the message was only a level or blanks. The check also guards the
    // access to the first character below.
    if (message.isEmpty())
        return QStringLiteral("exiftool did not write it");
    // exiftool's own words, as the second half of a sentence.
    if (message.size() > 1 && message[0].isUpper() && !message[1].isUpper())
        message[0] = message[0].toLower();
    return message;
}

std::optional<WriteReport> parseWriteRun(const QByteArray &standardOutput,
                                         const QByteArray &standardError, int exitStatus,
                                         const QList<WriteTarget> &targets,
                                         const QString &successText, bool sidecar)
{
    QHash<QString, qsizetype> byFile;
    byFile.reserve(targets.size() * 2);
    // A file given twice shares what exiftool said of it.
    QList<qsizetype> first(targets.size());
    for (qsizetype i = 0; i < targets.size(); ++i) {
        // The default is the target's own index, so files A, B, A give 0, 1, 0. Messages are
        // stored under the first index only and read back through this list.
        first[i] = byFile.value(targets[i].filePath, i);
        byFile.insert(targets[i].filePath, first[i]);
    }
    for (qsizetype i = 0; i < targets.size(); ++i) {
        // Messages may name the image instead of the file written, as with sidecars, so its path
        // leads to the same slot. This runs after all file paths are in, so that a path which is
        // itself a written file keeps its own slot.
        if (!byFile.contains(targets[i].imagePath))
            byFile.insert(targets[i].imagePath, first[i]);
    }
    auto find = [&](QString path) -> std::optional<qsizetype> {
        // The path is tried as it stands first, so a file whose real name holds the temporary
        // suffix is still found.
        auto it = byFile.constFind(path);
        if (it == byFile.cend()) {
            path.remove(temporarySuffix);
            it = byFile.constFind(path);
        }
        if (it == byFile.cend())
            return std::nullopt;
        return it.value();
    };
    // The file a message names: exiftool ends it with " - " and the path. Looked for from the
    // left, so a path that itself holds " - " is still found whole.
    auto attribute = [&](const QString &line, QString *message) -> std::optional<qsizetype> {
        // In "Error: File not found - /a/b - c.jpg" the first separator leaves "/a/b - c.jpg",
        // which is looked up whole. Starting from the right would try "c.jpg" first. When no tail
        // is a known path, the message belongs to no file.
        for (qsizetype pos = line.indexOf(QLatin1String(" - ")); pos >= 0;
             pos = line.indexOf(QLatin1String(" - "), pos + 1)) {
            if (const auto i = find(line.mid(pos + 3))) {
                *message = line.left(pos);
                return i;
            }
        }
        return std::nullopt;
    };

    const qsizetype n = targets.size();
    // The slots are indexed by target, but those of a repeated file stay empty: its results are in
    // the slot of its first occurrence.
    QList<bool> seen(n, false), unchanged(n, false);
    QList<QString> errors(n), warnings(n);
    QStringList summary, general;
    bool anySeen = false;
    bool anyNamed = false; // a message or line names one of the files

    for (const QString &line : fileLines(standardOutput)) {
        if (line.startsWith(fileLinePrefix)) {
            // Set even when the path matches no target: it shows that exiftool lists its files,
            // which rules out falling back on the summary's count below.
            anySeen = true;
            if (const auto i = find(line.mid(fileLinePrefix.size()))) {
                seen[*i] = true;
                anyNamed = true;
            }
        } else if (line.startsWith(unchangedPrefix)) {
            if (const auto i = find(line.mid(unchangedPrefix.size()))) {
                unchanged[*i] = true;
                anyNamed = true;
            }
        } else if (isSummaryLine(line)) {
            summary.append(line);
        }
    }
    static const QRegularExpression noSourceFile(
        QStringLiteral("^No SourceFile '(.*)' in imported JSON database$"));
    for (const QString &line : messageLines(standardError)) {
        if (isSummaryLine(line)) {
            summary.append(line);
            continue;
        }
        // This complaint quotes the path in the middle instead of ending with it, so it is tried
        // before the general search. If the quoted path is unknown, the line goes on to that
        // search.
        const QRegularExpressionMatch m = noSourceFile.match(line);
        if (m.hasMatch()) {
            if (const auto i = find(m.captured(1))) {
                if (errors[*i].isEmpty())
                    errors[*i] = line;
                anyNamed = true;
                continue;
            }
        }
        QString message;
        const std::optional<qsizetype> i = attribute(line, &message);
        // Whatever does not start with "Warning" counts as an error, including lines without a
        // level.
        const bool isWarning = line.startsWith(QLatin1String("Warning"));
        if (i) {
            anyNamed = true;
            // The first message of each kind is kept for a file; later ones are dropped.
            QString &slot = isWarning ? warnings[*i] : errors[*i];
            if (slot.isEmpty())
                slot = message;
        } else if (!isWarning && !line.trimmed().isEmpty()) {
            // Complaints that name no target are kept as a possible reason for files about which
            // nothing else is known. Warnings of this sort are dropped.
            general.append(line.trimmed());
        }
    }

    // A failed run that names none of the files gives no ground for a verdict on single images, so
    // the caller gets no report. Once one file is named, the report is made despite the exit
    // status.
    if (exitStatus != 0 && !anyNamed)
        return std::nullopt;
    const bool countedAsWritten = exitStatus == 0 && summaryWrittenCount(summary) > 0;
    WriteReport report(successText, sidecar);
    for (qsizetype k = 0; k < n; ++k) {
        const WriteTarget &t = targets[k];
        const qsizetype i = first[k];
        const QString &error = errors[i];
        // An error outweighs the rest: a file can be listed as gone through and still have failed.
        if (!error.isEmpty()) {
            // A target without values had nothing to be written, so this complaint, like an
            // unchanged file below, counts as success for it. The test uses the target's own flag,
            // even where the slot is shared.
            if (!t.hasValues && error.contains(QLatin1String("Nothing to write")))
                report.addWritten(t.imagePath);
            else
                report.addNotWritten(t.imagePath, userReason(error));
        } else if (unchanged[i]) {
            if (t.hasValues)
                report.addNotWritten(t.imagePath, unchangedReason(warnings[i]));
            else
                report.addWritten(t.imagePath);
        } else if (seen[i] || (!anySeen && countedAsWritten)) {
            // Without lines per file (an exiftool that ignores "-v0"), a clean run that
            // counts written files wrote the images that no message names.
            report.addWritten(t.imagePath);
        } else {
            // No line speaks for this file, so the first complaint without a file stands in as the
            // reason, if there is one.
            report.addNotWritten(t.imagePath, general.isEmpty()
                                                  ? QStringLiteral("exiftool did not write it")
                                                  : userReason(general.first()));
        }
    }
    return report;
}

} // namespace ExifBridge
