/*
 * Starts exiftool as a child process and turns the way it ended into a ProcessResult or an
 * ExiftoolError. Each launch goes through ExifTool::run(), which checks the executable, assembles
 * the arguments, moves the caller's into a temporary file when they are too long, traces the
 * command line and then starts the child. runAll() rests on runPrepared(), which calls run() from
 * worker threads on a copy of the tool; runDecoding() parses the output of one run as JSON. State
 * shared by all tools is limited to the atomic limit override and the default trace.
 */
#include "exiftool.h"

#include "Platform/childprocess.h"
#include "Platform/log.h"
#include "Platform/paths.h"
#include "Platform/text.h"

#include <QFile>
#include <QTemporaryFile>

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ExifBridge {

namespace {

using Platform::decodeUtf8;
using Platform::isExecutableFile;

// Atomic because runs on several threads may read it while it is set; 0 means no override.
std::atomic<qsizetype> argumentLimitOverride{0};

// What the kernel accepts for argv plus the environment, with room to spare.
qsizetype argumentLimit()
{
    // A forced limit is used as it stands, with neither the environment nor the reserve taken off.
    if (const qsizetype forced = argumentLimitOverride.load())
        return forced;
    long max = ::sysconf(_SC_ARG_MAX);
    // sysconf() gives -1 when it has no definite value; 131072 bytes are assumed then.
    if (max <= 0)
        max = 128 * 1024;
    qsizetype environment = 0;
    // Each variable costs its bytes, a terminating zero and a pointer: "A=b" takes 3 + 1 + 8 = 12
    // bytes on a 64-bit system.
    for (char **e = environ; e && *e; ++e)
        environment += qsizetype(std::strlen(*e)) + 1 + qsizetype(sizeof(char *));
    // May be negative with a huge environment; no command line fits then and the argument file is
    // used.
    return qsizetype(max) - environment - 16 * 1024;
}

// Linux also limits each single argument.
constexpr qsizetype singleArgumentLimit = 128 * 1024 - 1;

bool fitsCommandLine(const QString &program, const QList<QByteArray> &arguments)
{
    qsizetype total = program.size() + 1 + qsizetype(sizeof(char *));
    for (const QByteArray &a : arguments) {
        // One long argument is enough to refuse the command line, however small the total; the
        // longest accepted has 131070 bytes.
        if (a.size() >= singleArgumentLimit)
            return false;
        total += a.size() + 1 + qsizetype(sizeof(char *));
    }
    return total <= argumentLimit();
}

// One argument as a line of an exiftool argument file, or none when the format cannot hold it.
// Plain lines lose leading blanks and line ends; "#[CSTR]" lines keep them but cannot hold
// '$' or '@'.
std::optional<QByteArray> argumentLine(const QByteArray &argument)
{
    // The empty test comes first because the later ones read argument[0]. The cast matters for
    // UTF-8 bytes above 127, which as a negative char would be undefined for isspace(). "/a b.jpg"
    // stays plain, while "-Title=A B" takes the escaped form for its dash and space.
    const bool plain = !argument.isEmpty() && !argument.contains('\n') &&
                       !argument.contains('\r') && argument[0] != '#' &&
                       !std::isspace(static_cast<unsigned char>(argument[0])) &&
                       !(argument[0] == '-' && argument.contains(' '));
    if (plain)
        return argument;
    // Reached only by arguments that need escaping, so a plain "$FileName" has already been
    // returned. With none, run() leaves the argument on the command line.
    if (argument.contains('$') || argument.contains('@'))
        return std::nullopt;
    // An empty argument becomes the bare marker, since an empty line would be ignored by exiftool.
    QByteArray line("#[CSTR]");
    for (char c : argument) {
        switch (c) {
        // The backslash is doubled so that a literal backslash followed by n is not read back as a
        // line end.
        case '\\':
            line += "\\\\";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        case '\t':
            line += "\\t";
            break;
        case '"':
            line += "\\\"";
            break;
        default:
            line += c;
        }
    }
    return line;
}

} // namespace

void setArgumentLimitForTesting(qsizetype bytes)
{
    argumentLimitOverride.store(bytes);
}

QStringList ExiftoolConfig::arguments() const
{
    switch (m_kind) {
    case Kind::None:
        return {};
    case Kind::Standard:
        return {QStringLiteral("-config")};
    // Both kinds can share this branch because url() has already turned its URL into a local path.
    case Kind::Url:
    case Kind::Path:
        return {QStringLiteral("-config"), m_path};
    }
    return {};
}

ExiftoolError ExiftoolError::responseNotZero(int exitStatus, bool endedBySignal,
                                             std::optional<QString> stdErr,
                                             QByteArray standardOutput, QByteArray standardError)
{
    ExiftoolError e(Kind::responseNotZero);
    // Holds the signal's number instead of an exit status when endedBySignal is true;
    // description() prints it as such.
    e.m_exitStatus = exitStatus;
    e.m_endedBySignal = endedBySignal;
    e.m_stdErr = std::move(stdErr);
    e.m_standardOutput = std::move(standardOutput);
    e.m_standardError = std::move(standardError);
    return e;
}

ExiftoolError ExiftoolError::exiftoolNotFound(const QString &at)
{
    ExiftoolError e(Kind::exiftoolNotFound);
    e.m_location = at;
    return e;
}

ExiftoolError ExiftoolError::launchFailed(const QString &at, const QString &reason)
{
    ExiftoolError e(Kind::launchFailed);
    e.m_location = at;
    e.m_reason = reason;
    return e;
}

std::optional<QString> ExiftoolError::failureReason() const
{
    switch (m_kind) {
    case Kind::responseNotZero:
        // None when standard error was not valid UTF-8; the raw bytes are still in
        // m_standardError.
        return m_stdErr;
    case Kind::exiftoolNotFound:
        return QStringLiteral("exiftool not found at ") + m_location;
    case Kind::launchFailed:
        // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not
        // taken for a placeholder.
        return QStringLiteral("exiftool at %1 could not be started: %2").arg(m_location, m_reason);
    }
    return std::nullopt;
}

bool ExiftoolError::hasGenericDescription() const
{
    return !(m_kind == Kind::responseNotZero && m_endedBySignal);
}

QString ExiftoolError::description() const
{
    const QString lead = !hasGenericDescription()
                             ? QStringLiteral("exiftool was stopped by signal ") +
                                   QString::number(m_exitStatus) + QLatin1Char('.')
                             : Platform::genericErrorDescription();
    const std::optional<QString> reason = failureReason();
    // A blank reason adds nothing: signal 9 with empty standard error gives just "exiftool was
    // stopped by signal 9."
    return reason && !reason->trimmed().isEmpty() ? lead + QLatin1Char(' ') + *reason : lead;
}

std::optional<QString> ExiftoolError::recoverySuggestion() const
{
    if (m_kind != Kind::exiftoolNotFound)
        return std::nullopt;
    return QStringLiteral("Install exiftool, on Debian and Ubuntu with the package "
                          "libimage-exiftool-perl (sudo apt install libimage-exiftool-perl).");
}

QString ExiftoolError::summary() const
{
    switch (m_kind) {
    case Kind::exiftoolNotFound:
    case Kind::launchFailed:
        return QStringLiteral("Exiftool could not be launched");
    case Kind::responseNotZero:
        // "Normally" means by an exit status rather than a signal; the status is still not 0.
        return m_endedBySignal ? QStringLiteral("exiftool exited with uncaught signal")
                               : QStringLiteral("exiftool exited normally");
    }
    return QString();
}

const TraceFunction &defaultTrace()
{
    // Built once, on first use, and kept until the program ends, so callers may hold the
    // reference.
    static const TraceFunction trace = [](const std::optional<QString> &text,
                                          const std::optional<QByteArray> &bytes) {
        if (text)
            Platform::printLine(*text);
        if (bytes) {
            if (const std::optional<QString> decoded = decodeUtf8(*bytes))
                Platform::printLine(*decoded);
        }
    };
    return trace;
}

ExifTool::ExifTool(QString exiftoolLocation, TraceFunction trace)
    : m_location(std::move(exiftoolLocation))
    , m_trace(std::move(trace))
{
}

QStringList ExifTool::finalArguments(const QStringList &arguments) const
{
    // run() cuts this list by position into configuration, caller's arguments and trailing option;
    // a change of order here must be made there too.
    QStringList out = m_config.arguments();
    out += arguments;
    if (m_overwriteOriginal)
        out.append(QStringLiteral("-overwrite_original"));
    return out;
}

ExifTool::Result ExifTool::run(const QStringList &arguments) const
{
    const QString location = m_location;
    if (!isExecutableFile(location))
        return std::unexpected(ExiftoolError::exiftoolNotFound(location));

    const QStringList final = finalArguments(arguments);
    QStringList shown = final;
    QList<QByteArray> argv8;
    argv8.reserve(final.size());
    // Converted before measuring, since the limit counts bytes: "é" is one QChar but two bytes in
    // UTF-8.
    for (const QString &a : final)
        argv8.append(a.toUtf8());

    // A shoot of tens of thousands of images does not fit a command line: the caller's
    // arguments then go through an argument file, configuration and the trailing option stay.
    std::unique_ptr<QTemporaryFile> argumentFile;
    if (!fitsCommandLine(location, argv8)) {
        const qsizetype configCount = m_config.arguments().size();
        // With "-config" and a path, three caller arguments and the trailing option, configCount
        // is 2 and callerEnd 5: items 2 to 4 may move to the file, item 5 stays.
        const qsizetype callerEnd = configCount + arguments.size();
        QByteArray content;
        QList<QByteArray> kept;
        for (qsizetype i = configCount; i < callerEnd; ++i) {
            if (const std::optional<QByteArray> line = argumentLine(argv8[i])) {
                content += *line;
                content += '\n';
            } else {
                kept.append(argv8[i]);
            }
        }
        // The owner is declared outside this block so that the file, which is removed on
        // destruction, still exists while the child reads it.
        argumentFile = std::make_unique<QTemporaryFile>(Platform::privateDirectory() +
                                                        QStringLiteral("/exiftool-args-XXXXXX"));
        // open() must come first, as it creates the file and settles its name. Without the flush
        // the child could open the file while bytes still sit in this process's buffer.
        if (!argumentFile->open() || argumentFile->write(content) != content.size() ||
            !argumentFile->flush()) {
            return std::unexpected(ExiftoolError::launchFailed(
                location, QStringLiteral("the argument file could not be written: ") +
                              argumentFile->errorString()));
        }
        // shown mirrors the shortened list built below, part for part, so that the trace matches
        // what is started; change both together.
        shown = m_config.arguments();
        shown << QStringLiteral("-@") << argumentFile->fileName();
        for (const QByteArray &a : kept)
            shown.append(QString::fromUtf8(a));
        for (qsizetype i = callerEnd; i < final.size(); ++i)
            shown.append(final[i]);
        QList<QByteArray> shortened = argv8.mid(0, configCount);
        shortened.append(QByteArrayLiteral("-@"));
        shortened.append(QFile::encodeName(argumentFile->fileName()));
        shortened += kept;
        shortened += argv8.mid(callerEnd);
        // From here on argv8 is what the child gets, whether shortened or not.
        argv8 = std::move(shortened);
    }

    // Calling an empty std::function would throw. The joined text is for reading only: arguments
    // are not quoted.
    if (m_trace)
        m_trace(location + QLatin1Char(' ') + shown.join(QLatin1Char(' ')), std::nullopt);

    auto ended = Platform::runChild(QFile::encodeName(location), argv8);
    if (!ended)
        return std::unexpected(ExiftoolError::launchFailed(location, ended.error().reason()));
    QByteArray stdOut = std::move(ended->standardOutput);
    QByteArray stdErr = std::move(ended->standardError);
    const bool signalled = ended->signalled;
    const int exitStatus = ended->code;
    if (ended->succeeded())
        return ProcessResult{0, std::move(stdOut), std::move(stdErr)};
    // Decoded in a statement of its own because the call below moves stdErr away, and the order in
    // which its arguments are evaluated is not fixed.
    std::optional<QString> errText = decodeUtf8(stdErr);
    return std::unexpected(ExiftoolError::responseNotZero(exitStatus, signalled, std::move(errText),
                                                          std::move(stdOut), std::move(stdErr)));
}

QList<ExifTool::Result> ExifTool::runAll(const QList<QStringList> &argumentLists) const
{
    QList<Result> out;
    out.reserve(argumentLists.size());
    for (std::optional<Result> &result : runPrepared(
             argumentLists.size(), [&argumentLists](qsizetype i) { return argumentLists[i]; })) {
        // An empty slot still yields an entry, so that result i belongs to list i.
        out.append(result ? std::move(*result)
                          : Result(std::unexpected(ExiftoolError::launchFailed(
                                m_location, QStringLiteral("the run reported nothing")))));
    }
    return out;
}

QList<std::optional<ExifTool::Result>>
ExifTool::runPrepared(qsizetype count,
                      const std::function<std::optional<QStringList>(qsizetype)> &prepare) const
{
    // The runs trace from several threads; the trace sees one line at a time.
    ExifTool tool = *this;
    // An empty trace must stay unwrapped: run() would take the wrapper for a real trace, and
    // calling it would throw.
    if (m_trace) {
        // Shared because std::function copies its callable and a mutex cannot be copied; the
        // copies then use one lock.
        auto mutex = std::make_shared<std::mutex>();
        tool.setTrace([mutex, trace = m_trace](const std::optional<QString> &text,
                                               const std::optional<QByteArray> &bytes) {
            std::lock_guard lock(*mutex);
            trace(text, bytes);
        });
    }
    // Each slot is written by its own thread only.
    std::vector<std::optional<Result>> results(size_t(std::max<qsizetype>(0, count)));
    // run() blocks while its process works, so each list gets a thread of its own.
    Platform::parallelFor(count, [&](qsizetype i) {
        // prepare runs on the worker threads, so it must bear being called from several at once.
        // When it gives no list, the slot stays empty.
        if (const std::optional<QStringList> arguments = prepare(i))
            results[size_t(i)] = tool.run(*arguments);
    });
    QList<std::optional<Result>> out;
    out.reserve(count);
    // Read by index, so the order does not depend on which process ended first.
    for (std::optional<Result> &result : results)
        out.append(std::move(result));
    return out;
}

void ExifTool::runDecoding(
    const QStringList &arguments,
    const std::function<void(std::expected<QJsonDocument, DecodeError>)> &completion) const
{
    const Result result = run(arguments);
    if (!result) {
        // The completion is called once on each path; a set run error marks a failed process, an
        // empty one unreadable JSON.
        completion(std::unexpected(DecodeError{result.error(), QString()}));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result->response, &error);
    if (error.error != QJsonParseError::NoError) {
        completion(std::unexpected(DecodeError{std::nullopt, error.errorString()}));
        return;
    }
    completion(document);
}

} // namespace ExifBridge
