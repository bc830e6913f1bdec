#pragma once

#include "CaptureOne/applescriptbridge.h"
#include "ExifBridge/exifimage.h"
#include "ExifBridge/metadatamanager.h"
#include "WrightKit/imageprovider.h"
#include "WrightKit/metadatamapping.h"
#include "WrightKit/metadatasource.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;

namespace WrightKit {

class ShotlistCoordinator;

using ExifBridge::ExifImagePtr;

// Records of images waiting to be written, written in one batch by one of three methods.
// There is one shared queue per method; records are added and the timer runs on the main
// thread, writes run one after another on the queue's own thread, and every result comes back
// on the main thread.
class MetadataQueue : public QObject
{
public:
    enum class WriteMethod { direct = 0, xmp = 1, captureOne = 2 };
    static std::optional<WriteMethod> writeMethodFromRawValue(qint64 rawValue);
    // "direct", "xmp", "captureOne".
    static QString writeMethodName(WriteMethod method);

    // No method of the system lacks a writer; kept for the error's callers.
    class WriteError
    {
    public:
        enum class Kind { writerNotImplemented };
        static WriteError writerNotImplemented(WriteMethod method) { return WriteError(method); }
        Kind kind() const { return Kind::writerNotImplemented; }
        WriteMethod method() const { return m_method; }
        QString description() const;

    private:
        explicit WriteError(WriteMethod method)
            : m_method(method)
        {
        }
        WriteMethod m_method;
    };

    // Whatever stopped a write as a whole: the exiftool front end's error, the Capture One
    // road's, or the queue's own.
    class Error
    {
    public:
        using Cause = std::variant<ExifBridge::MetadataError, CaptureOne::AppleScriptBridge::Error,
                                   WriteError>;
        Error(Cause cause)
            : m_cause(std::move(cause))
        {
        }
        Error(const ExifBridge::MetadataError &e)
            : m_cause(e)
        {
        }
        Error(const CaptureOne::AppleScriptBridge::Error &e)
            : m_cause(e)
        {
        }
        Error(const WriteError &e)
            : m_cause(e)
        {
        }

        const Cause &cause() const { return m_cause; }
        QString description() const;
        // True when the description is the generic text and the failure reason after it.
        bool hasGenericDescription() const;
        std::optional<QString> failureReason() const;
        std::optional<QString> recoverySuggestion() const;

    private:
        Cause m_cause;
    };

    // A write that ran: its report, which names the images an exiftool write left unwritten
    // (a Capture One write, or one with nothing left to write, reports its success text alone).
    using Outcome = std::expected<ExifBridge::WriteReport, Error>;
    using Completion = std::function<void(Outcome)>;

    // The quiet interval of the shared queues, in seconds.
    static constexpr double defaultTimerBuffer = 60.0;

    // Records without "SourceFile" are skipped. Must be made on the main thread.
    MetadataQueue(const QList<ExifImagePtr> &images, WriteMethod method, bool configureExiftool,
                  double timerBuffer);
    MetadataQueue(WriteMethod method, bool configureExiftool, double timerBuffer);
    ~MetadataQueue() override;

    // The process's one queue for the method, made on first request.
    static MetadataQueue &sharedQueue(WriteMethod method);

    WriteMethod writeMethod() const;
    void setWriteMethod(WriteMethod method);
    double timerBuffer() const;
    void setTimerBuffer(double seconds);
    bool isPaused() const { return m_paused; }
    // Pausing stops the timer, resuming restarts it; nothing else looks at it.
    void setPaused(bool paused);

    // A copy of the waiting records, keyed by image.
    QHash<QUrl, ExifImagePtr> imageQueue() const;
    // The waiting records in the order their images were first queued.
    QList<ExifImagePtr> waitingImages() const;
    int count() const;

    // The file whose lock every process of the user holds while it writes the import file and
    // runs exiftool on it.
    static QString importFileLockPath();

    // exiftool beside the application binary, when there is one.
    static std::optional<QUrl> bundledExiftoolURL();
    void configureExiftool();
    void useDefaultExiftool();
    ExifBridge::MetadataManager &exifWriter() { return *m_exifWriter; }

    // Timer control, main thread only.
    void restartTimer();
    void invalidateTimer();
    bool hasPendingTimer() const;
    QDateTime timerFireDate() const;

    // Main thread. A later record for the same image replaces the earlier one.
    void enqueue(const QList<ExifImagePtr> &images);
    void clearQueue();
    // Starts a write and returns at once; the completion runs on the main thread.
    void writeQueue(Completion completion);
    // writeQueue with a completion that only prints the outcome; what the timer runs.
    void writeNow();
    // How a partial write's report reads in the line writeNow prints. The application
    // installs its words once, at start; without them writeNow prints the path of each image
    // left unwritten, a line each.
    using ReportWords = std::function<QString(const ExifBridge::WriteReport &)>;
    static void setReportWords(ReportWords words);

    // "Writing 1 item directly at 10:15 AM." while a timer is pending.
    std::optional<QString> statusText() const;

    // Builds one record per image that has data and queues them.
    void enqueueFromSource(const ImageProvider &provider, const MetadataSource &source,
                           const QList<MetadataMapping> &mappings);
    void enqueueFromSource(const ShotlistCoordinator &coordinator,
                           const QList<MetadataMapping> &mappings);
    static QList<ExifImagePtr> mappedImages(const MetadataSource &source,
                                            const ImageProvider &provider,
                                            const QList<MetadataMapping> &mappings);
    static ExifBridge::Metadata mappedTags(const FieldDictionary &row,
                                           const QList<MetadataMapping> &mappings);

private:
    using Snapshot = QList<std::pair<QUrl, ExifImagePtr>>;

    void store(const ExifImagePtr &image); // lock held by the caller
    Snapshot snapshot() const;
    void writeNow(bool skipWhenEmpty);
    // `writtenMark`: m_writtenCount when the caller asked, if records were waiting then.
    void performWrite(const Completion &completion, bool skipWhenEmpty,
                      std::optional<quint64> writtenMark = std::nullopt);
    std::expected<ExifBridge::WriteReport, Error> writeWithExiftool(const Snapshot &snapshot,
                                                                    bool sidecar);
    std::expected<QString, Error> writeWithCaptureOne(const Snapshot &snapshot);
    // Removes the records of `written` (image paths: those written, and those no retry can
    // help) that are still the ones the write took.
    void finishWrite(Outcome outcome, const QDateTime &start, const Snapshot &snapshot,
                     const QSet<QString> &written, const Completion &completion);
    void timerFired();
    // Ends the worker thread once the write under way, if any, has finished.
    void stopWorker();

    std::unique_ptr<ExifBridge::MetadataManager> m_exifWriter;
    QThread m_thread;
    QObject *m_worker = nullptr; // lives on m_thread

    mutable QMutex m_lock; // guards the fields below it
    WriteMethod m_method;
    double m_timerBuffer;
    QHash<QUrl, ExifImagePtr> m_images;
    QList<QUrl> m_order;
    quint64 m_writtenCount = 0; // records removed by successful writes, ever

    // Main thread only.
    bool m_paused = false;
    QTimer *m_timer = nullptr;
    QDateTime m_timerFireDate;
};

} // namespace WrightKit
