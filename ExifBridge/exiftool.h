#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

namespace ExifBridge {

// Which configuration file exiftool reads; goes in front of every other argument.
class ExiftoolConfig
{
public:
    enum class Kind { None, Url, Path, Standard };

    static ExiftoolConfig none() { return ExiftoolConfig(Kind::None, {}); }
    static ExiftoolConfig standard() { return ExiftoolConfig(Kind::Standard, {}); }
    static ExiftoolConfig path(const QString &path) { return ExiftoolConfig(Kind::Path, path); }
    static ExiftoolConfig url(const QUrl &url)
    {
        return ExiftoolConfig(Kind::Url, url.toLocalFile());
    }

    Kind kind() const { return m_kind; }
    QStringList arguments() const;

    bool operator==(const ExiftoolConfig &other) const = default;

private:
    ExiftoolConfig(Kind kind, const QString &path)
        : m_kind(kind)
        , m_path(path)
    {
    }
    Kind m_kind;
    QString m_path;
};

// A failed exiftool run. What a presented error tells the user of the cause is its failure
// reason: exiftool's own standard error, or where exiftool was looked for.
class ExiftoolError
{
public:
    enum class Kind {
        // exiftool ended with an exit status other than 0, or by a signal.
        responseNotZero,
        // No executable file at the location.
        exiftoolNotFound,
        // An executable file that the system could not start (bad interpreter, no permission).
        launchFailed,
    };

    static ExiftoolError responseNotZero(int exitStatus, bool endedBySignal,
                                         std::optional<QString> stdErr,
                                         QByteArray standardOutput = {},
                                         QByteArray standardError = {});
    static ExiftoolError exiftoolNotFound(const QString &at);
    static ExiftoolError launchFailed(const QString &at, const QString &reason);

    Kind kind() const { return m_kind; }
    int exitStatus() const { return m_exitStatus; }
    bool endedBySignal() const { return m_endedBySignal; }
    // The whole standard error as UTF-8; none when it was not valid UTF-8.
    const std::optional<QString> &stdErr() const { return m_stdErr; }
    // The location that was checked or started.
    const QString &location() const { return m_location; }
    // Both streams of a run that ended with a status other than 0: exiftool still names there
    // the files it wrote and those it could not.
    const QByteArray &standardOutput() const { return m_standardOutput; }
    const QByteArray &standardError() const { return m_standardError; }

    std::optional<QString> failureReason() const;
    // The platform's generic text followed by the failure reason; for an exiftool that a
    // signal stopped, that signal in place of the generic text.
    QString description() const;
    // True when the description leads with the generic text: the failure reason is then all
    // the error has to say.
    bool hasGenericDescription() const;
    // How to install exiftool, when it was not found.
    std::optional<QString> recoverySuggestion() const;
    // A headline per case.
    QString summary() const;

private:
    explicit ExiftoolError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind m_kind;
    int m_exitStatus = 0;
    bool m_endedBySignal = false;
    std::optional<QString> m_stdErr;
    QString m_location;
    QString m_reason;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
};

struct ProcessResult
{
    int terminationStatus = 0;
    QByteArray response;      // standard output
    QByteArray standardError; // kept so callers can tell warnings from unwritten files
};

// Told the command line of every run (text) or extra output (bytes).
using TraceFunction =
    std::function<void(const std::optional<QString> &, const std::optional<QByteArray> &)>;
// Prints the text, then the bytes when they are valid UTF-8, each as one line.
const TraceFunction &defaultTrace();

// Runs exiftool once per call as a child process, without a shell.
class ExifTool
{
public:
    using Result = std::expected<ProcessResult, ExiftoolError>;
    using Completion = std::function<void(Result)>;

    explicit ExifTool(QString exiftoolLocation, TraceFunction trace = {});

    const QString &exiftoolLocation() const { return m_location; }
    void setExiftoolLocation(const QString &location) { m_location = location; }
    const ExiftoolConfig &config() const { return m_config; }
    void setConfig(const ExiftoolConfig &config) { m_config = config; }
    bool overwriteOriginal() const { return m_overwriteOriginal; }
    void setOverwriteOriginal(bool overwrite) { m_overwriteOriginal = overwrite; }
    const TraceFunction &trace() const { return m_trace; }
    void setTrace(TraceFunction trace) { m_trace = std::move(trace); }

    // The arguments exiftool gets: configuration, the caller's, then "-overwrite_original".
    QStringList finalArguments(const QStringList &arguments) const;

    // Blocks until exiftool has ended and both of its output streams are read, and returns what
    // happened. A missing executable is reported before any process or trace. When the
    // arguments would not fit the system's limit, they reach exiftool through an argument file
    // ("-@").
    Result run(const QStringList &arguments) const;
    // The same, handed to the completion once, on the calling thread, before it returns.
    void run(const QStringList &arguments, const Completion &completion) const
    {
        completion(run(arguments));
    }

    // Runs each argument list as run() does, all at the same time, one exiftool process each,
    // and returns the results in the lists' order once every process has ended.
    QList<Result> runAll(const QList<QStringList> &argumentLists) const;
    // runAll over `count` lists that `prepare` makes, each on the thread that then starts its
    // process, so that a process starts as soon as its own list is ready. A list that
    // `prepare` does not give starts no process, and its result is empty.
    QList<std::optional<Result>>
    runPrepared(qsizetype count,
                const std::function<std::optional<QStringList>(qsizetype)> &prepare) const;

    // run, then standard output parsed as JSON.
    struct DecodeError
    {
        std::optional<ExiftoolError> run; // set when the run failed
        QString message;                  // the JSON reader's message otherwise
    };
    void runDecoding(
        const QStringList &arguments,
        const std::function<void(std::expected<QJsonDocument, DecodeError>)> &completion) const;

private:
    QString m_location;
    ExiftoolConfig m_config = ExiftoolConfig::none();
    bool m_overwriteOriginal = false;
    TraceFunction m_trace;
};

// The byte count above which the runner moves the arguments into an argument file.
// Exposed for tests; 0 means the system's own limit.
void setArgumentLimitForTesting(qsizetype bytes);

} // namespace ExifBridge
