#include "metadataqueue.h"

#include "ExifBridge/metadatareader.h"
#include "Platform/childprocess.h"
#include "Platform/log.h"
#include "Platform/paths.h"
#include "QXExtensions/dates.h"
#include "WrightKit/captureonewriter.h"
#include "WrightKit/shotlistcoordinator.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace WrightKit {

using ExifBridge::ExifImage;
using ExifBridge::Metadata;
using ExifBridge::MetadataError;

namespace {

// Every queue writes the one import file, so exiftool writes of different queues never overlap.
QMutex &exiftoolWriteLock()
{
    static QMutex lock;
    return lock;
}

// The import file is shared by every process of the user as well: a second application
// process waits for the first one's write. flock(2) ends with its holder, so a crashed process
// leaves nothing behind.
class ImportFileLock
{
public:
    ImportFileLock()
    {
        const QByteArray path = QFile::encodeName(MetadataQueue::importFileLockPath());
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~ImportFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    ImportFileLock(const ImportFileLock &) = delete;
    ImportFileLock &operator=(const ImportFileLock &) = delete;

private:
    int m_fd = -1;
};

bool isSourceFileTag(const QString &tag)
{
    return tag.compare(ExifBridge::TagGroup::sourceFile.nameView(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString MetadataQueue::importFileLockPath()
{
    return Platform::importFilePath() + QStringLiteral(".lock");
}

std::optional<MetadataQueue::WriteMethod> MetadataQueue::writeMethodFromRawValue(qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 2)
        return std::nullopt;
    return WriteMethod(rawValue);
}

QString MetadataQueue::writeMethodName(WriteMethod method)
{
    switch (method) {
    case WriteMethod::direct:
        return QStringLiteral("direct");
    case WriteMethod::xmp:
        return QStringLiteral("xmp");
    case WriteMethod::captureOne:
        return QStringLiteral("captureOne");
    }
    return QString();
}

QString MetadataQueue::WriteError::description() const
{
    return QStringLiteral("No writer is implemented for the method ") + writeMethodName(m_method);
}

QString MetadataQueue::Error::description() const
{
    return std::visit([](const auto &e) { return e.description(); }, m_cause);
}

bool MetadataQueue::Error::hasGenericDescription() const
{
    const auto *e = std::get_if<MetadataError>(&m_cause);
    return e && e->hasGenericDescription();
}

std::optional<QString> MetadataQueue::Error::failureReason() const
{
    if (const auto *e = std::get_if<MetadataError>(&m_cause))
        return e->failureReason();
    if (const auto *e = std::get_if<CaptureOne::AppleScriptBridge::Error>(&m_cause))
        return e->failureReason();
    return std::nullopt;
}

std::optional<QString> MetadataQueue::Error::recoverySuggestion() const
{
    if (const auto *e = std::get_if<MetadataError>(&m_cause))
        return e->recoverySuggestion();
    if (const auto *e = std::get_if<CaptureOne::AppleScriptBridge::Error>(&m_cause)) {
        const QString suggestion = e->recoverySuggestion();
        if (!suggestion.isEmpty())
            return suggestion;
    }
    return std::nullopt;
}

MetadataQueue::MetadataQueue(const QList<ExifImagePtr> &images, WriteMethod method, bool configure,
                             double timerBuffer)
    : m_exifWriter(std::make_unique<ExifBridge::MetadataReader>())
    , m_method(method)
    , m_timerBuffer(timerBuffer)
{
    m_thread.setObjectName(QStringLiteral("WrightKitMetadata"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start(QThread::LowPriority);

    if (configure)
        configureExiftool();
    QMutexLocker lock(&m_lock);
    for (const ExifImagePtr &image : images)
        store(image);
}

MetadataQueue::MetadataQueue(WriteMethod method, bool configure, double timerBuffer)
    : MetadataQueue(QList<ExifImagePtr>(), method, configure, timerBuffer)
{
}

MetadataQueue::~MetadataQueue()
{
    stopWorker();
    delete m_worker; // its thread has ended
}

void MetadataQueue::stopWorker()
{
    // A write under way finishes first; its main-thread hand-over dies with this object.
    m_thread.quit();
    m_thread.wait();
}

namespace {

std::array<MetadataQueue *, 3> sharedQueues{};

} // namespace

MetadataQueue &MetadataQueue::sharedQueue(WriteMethod method)
{
    // Made once per method and kept for the rest of the process.
    static std::array<std::once_flag, 3> once;
    const int index = int(method);
    std::call_once(once[index], [&] {
        auto *queue = new MetadataQueue(method, true, defaultTimerBuffer);
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (queue->thread() != app->thread())
                queue->moveToThread(app->thread());
            // A worker thread still running when the process exits races the teardown of
            // Qt's globals; the queues' threads end with the application, after its exiftool
            // processes (a write under way then ends at once, its images not written).
            static std::once_flag registered;
            std::call_once(registered, [] {
                Platform::onShutdown([] {
                    for (MetadataQueue *shared : sharedQueues) {
                        if (shared)
                            shared->stopWorker();
                    }
                });
            });
        }
        sharedQueues[index] = queue;
    });
    return *sharedQueues[index];
}

MetadataQueue::WriteMethod MetadataQueue::writeMethod() const
{
    QMutexLocker lock(&m_lock);
    return m_method;
}

void MetadataQueue::setWriteMethod(WriteMethod method)
{
    QMutexLocker lock(&m_lock);
    m_method = method;
}

double MetadataQueue::timerBuffer() const
{
    QMutexLocker lock(&m_lock);
    return m_timerBuffer;
}

void MetadataQueue::setTimerBuffer(double seconds)
{
    QMutexLocker lock(&m_lock);
    m_timerBuffer = seconds;
}

void MetadataQueue::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        invalidateTimer();
    else
        restartTimer();
}

QHash<QUrl, ExifImagePtr> MetadataQueue::imageQueue() const
{
    QMutexLocker lock(&m_lock);
    return m_images;
}

QList<ExifImagePtr> MetadataQueue::waitingImages() const
{
    QList<ExifImagePtr> out;
    for (const auto &[url, image] : snapshot())
        out.append(image);
    return out;
}

int MetadataQueue::count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_images.size());
}

std::optional<QUrl> MetadataQueue::bundledExiftoolURL()
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QFileInfo bundled(QCoreApplication::applicationDirPath() + QStringLiteral("/exiftool"));
    if (!bundled.isFile() || !bundled.isExecutable())
        return std::nullopt;
    return QUrl::fromLocalFile(bundled.absoluteFilePath());
}

void MetadataQueue::configureExiftool()
{
    if (const std::optional<QUrl> bundled = bundledExiftoolURL()) {
        m_exifWriter->exiftool().setExiftoolLocation(bundled->toLocalFile());
        return;
    }
    const QString location = Platform::exiftoolPath();
    Platform::printLine(
        QStringLiteral("Could not locate ExifTool in main bundle. Defaulting to '%1'")
            .arg(location));
    m_exifWriter->exiftool().setExiftoolLocation(location);
}

void MetadataQueue::useDefaultExiftool()
{
    m_exifWriter->exiftool().setExiftoolLocation(Platform::defaultExiftoolPath());
}

void MetadataQueue::restartTimer()
{
    invalidateTimer();
    const int waiting = count();
    if (waiting == 0) {
        Platform::printLine(QStringLiteral("Queue is empty, no need to create a timer"));
        return;
    }
    Platform::printLine(QStringLiteral("Creating timer for %1 queued items").arg(waiting));
    const double seconds = timerBuffer();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &MetadataQueue::timerFired);
    const qint64 ms = qint64(seconds * 1000.0);
    m_timerFireDate = QDateTime::currentDateTime().addMSecs(ms);
    m_timer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

void MetadataQueue::invalidateTimer()
{
    Platform::printLine(QStringLiteral("Invalidating timer with %1 queued items").arg(count()));
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    m_timerFireDate = QDateTime();
}

bool MetadataQueue::hasPendingTimer() const
{
    return m_timer != nullptr;
}

QDateTime MetadataQueue::timerFireDate() const
{
    return m_timerFireDate;
}

void MetadataQueue::timerFired()
{
    Platform::printLine(QStringLiteral("MetadataQueue timer block has been called"));
    if (m_timer) {
        m_timer->deleteLater();
        m_timer = nullptr;
        m_timerFireDate = QDateTime();
    }
    // Nothing waiting, nothing to write: an empty run would only make exiftool fail.
    if (count() == 0) {
        Platform::printLine(QStringLiteral("Queue is empty, nothing to write"));
        return;
    }
    writeNow(true);
}

void MetadataQueue::store(const ExifImagePtr &image)
{
    if (!image)
        return;
    const std::optional<QUrl> url = image->sourceFileURL();
    if (!url)
        return;
    if (!m_images.contains(*url))
        m_order.append(*url);
    m_images.insert(*url, image);
}

void MetadataQueue::enqueue(const QList<ExifImagePtr> &images)
{
    {
        QMutexLocker lock(&m_lock);
        for (const ExifImagePtr &image : images)
            store(image);
    }
    restartTimer();
    Platform::printLine(QStringLiteral("Enqueueing %1 new image(s)").arg(images.size()));
    Platform::printLine(QStringLiteral("Queue now contains %1 images").arg(count()));
    if (m_timer)
        Platform::printLine(QStringLiteral("Timer will fire at ") +
                            QXExtensions::defaultDateDescription(m_timerFireDate));
}

void MetadataQueue::clearQueue()
{
    {
        QMutexLocker lock(&m_lock);
        Platform::printLine(QStringLiteral("Clearing queue with %1 items").arg(m_images.size()));
        m_images.clear();
        m_order.clear();
    }
    invalidateTimer();
}

MetadataQueue::Snapshot MetadataQueue::snapshot() const
{
    QMutexLocker lock(&m_lock);
    Snapshot out;
    out.reserve(m_order.size());
    for (const QUrl &url : m_order)
        out.append({url, m_images.value(url)});
    return out;
}

void MetadataQueue::writeQueue(Completion completion)
{
    std::optional<quint64> writtenMark;
    {
        QMutexLocker lock(&m_lock);
        if (!m_images.isEmpty())
            writtenMark = m_writtenCount;
    }
    QMetaObject::invokeMethod(
        m_worker,
        [this, completion = std::move(completion), writtenMark] {
            performWrite(completion, false, writtenMark);
        },
        Qt::QueuedConnection);
}

namespace {

QMutex reportWordsLock;

MetadataQueue::ReportWords &installedReportWords()
{
    static MetadataQueue::ReportWords words;
    return words;
}

// The report in the application's words; without them, the path of each image left unwritten.
QStringList partialWriteLines(const ExifBridge::WriteReport &report)
{
    MetadataQueue::ReportWords words;
    {
        QMutexLocker lock(&reportWordsLock);
        words = installedReportWords();
    }
    if (words)
        return {words(report)};
    QStringList paths;
    paths.reserve(report.notWritten().size());
    for (const ExifBridge::WriteReport::NotWritten &n : report.notWritten())
        paths.append(n.imagePath);
    return paths;
}

} // namespace

void MetadataQueue::setReportWords(ReportWords words)
{
    QMutexLocker lock(&reportWordsLock);
    installedReportWords() = std::move(words);
}

void MetadataQueue::writeNow()
{
    writeNow(false);
}

void MetadataQueue::writeNow(bool skipWhenEmpty)
{
    Completion print = [](Outcome outcome) {
        if (!outcome) {
            Platform::printLine(outcome.error().description());
        } else if (outcome->isComplete()) {
            Platform::printLine(QStringLiteral("Write was a success"));
        } else {
            for (const QString &line : partialWriteLines(*outcome))
                Platform::printLine(line);
        }
    };
    QMetaObject::invokeMethod(
        m_worker,
        [this, print = std::move(print), skipWhenEmpty] { performWrite(print, skipWhenEmpty); },
        Qt::QueuedConnection);
}

void MetadataQueue::performWrite(const Completion &completion, bool skipWhenEmpty,
                                 std::optional<quint64> writtenMark)
{
    const Snapshot taken = snapshot();
    // Records that waited when the caller asked and that a write queued before this one has
    // since written: the caller's records are written, and exiftool run on no file would only
    // report a failure.
    bool writtenBefore = false;
    if (taken.isEmpty() && writtenMark) {
        QMutexLocker lock(&m_lock);
        writtenBefore = m_writtenCount > *writtenMark;
    }
    // The timer's write may find that a write before it already took everything.
    if (skipWhenEmpty && taken.isEmpty()) {
        Platform::printLine(QStringLiteral("Queue is empty, nothing to write"));
        return;
    }
    const QDateTime start = QDateTime::currentDateTime();
    const WriteMethod method = writeMethod();
    Platform::systemLog(
        QStringLiteral("Writing metadata via %1 at %2")
            .arg(writeMethodName(method), QXExtensions::defaultDateDescription(start)));
    Outcome outcome = std::unexpected(Error(WriteError::writerNotImplemented(method)));
    QSet<QString> written;
    auto allTaken = [&] {
        for (const auto &[url, image] : taken)
            written.insert(url.toLocalFile());
    };
    switch (method) {
    case WriteMethod::direct:
    case WriteMethod::xmp: {
        const bool sidecar = method == WriteMethod::xmp;
        if (writtenBefore) {
            outcome = ExifBridge::WriteReport(
                sidecar ? QStringLiteral("Finished writing XMP sidecar files.")
                        : QStringLiteral("Finished writing images."),
                sidecar);
            break;
        }
        auto report = writeWithExiftool(taken, sidecar);
        if (!report) {
            outcome = std::unexpected(report.error());
            break;
        }
        written = QSet<QString>(report->written().cbegin(), report->written().cend());
        // A record no retry can help is reported once and then goes, so that it is not
        // written, and named, again in every later write of every window.
        for (const ExifBridge::WriteReport::NotWritten &n : report->notWritten()) {
            if (n.retryCannotHelp())
                written.insert(n.imagePath);
        }
        outcome = std::move(*report);
        break;
    }
    case WriteMethod::captureOne:
        if (auto applied = writeWithCaptureOne(taken)) {
            outcome = ExifBridge::WriteReport(*applied, false);
            allTaken();
        } else {
            outcome = std::unexpected(applied.error());
        }
        break;
    }
    finishWrite(std::move(outcome), start, taken, written, completion);
}

std::expected<ExifBridge::WriteReport, MetadataQueue::Error>
MetadataQueue::writeWithExiftool(const Snapshot &snapshot, bool sidecar)
{
    QMutexLocker lock(&exiftoolWriteLock());
    const ImportFileLock processes;
    const QString importFile = Platform::importFilePath();
    ExifBridge::MetadataManager &writer = *m_exifWriter;
    writer.removeAllImages();
    {
        QList<ExifImagePtr> images;
        images.reserve(snapshot.size());
        for (const auto &[url, image] : snapshot)
            images.append(image);
        writer.addImages(images);
    }
    const auto made = writer.makeImportFile(importFile, sidecar);
    // The write needs only what was made; the snapshot keeps the records for the queue.
    writer.removeAllImages();
    if (!made)
        return std::unexpected(Error(made.error()));

    ExifBridge::MetadataManager::WriteOutcome result = writer.write(*made);
    if (!result)
        return std::unexpected(Error(result.error()));
    return *result;
}

std::expected<QString, MetadataQueue::Error>
MetadataQueue::writeWithCaptureOne(const Snapshot &snapshot)
{
    // One front end serves the whole write; the write road always addresses Capture One 20.
    CaptureOne::CaptureOneEvents events(CaptureOne::CaptureOneVersion::v20);
    auto result = writeThroughCaptureOne(snapshot, events);
    if (!result)
        return std::unexpected(Error(result.error()));
    return *result;
}

void MetadataQueue::finishWrite(Outcome outcome, const QDateTime &start, const Snapshot &snapshot,
                                const QSet<QString> &written, const Completion &completion)
{
    // Only what was written leaves the queue; the images a write could not write wait for the
    // next one.
    if (!written.isEmpty() || (outcome && outcome->isComplete())) {
        QMutexLocker lock(&m_lock);
        int removed = 0;
        for (const auto &[url, image] : snapshot) {
            if (!written.contains(url.toLocalFile()))
                continue;
            // A record replaced while the write ran is newer than what was written: it stays.
            const auto it = m_images.constFind(url);
            if (it != m_images.cend() && it.value() == image) {
                m_images.erase(it);
                ++removed;
            }
        }
        m_writtenCount += quint64(removed);
        if (removed > 0) {
            QList<QUrl> order;
            order.reserve(m_images.size());
            for (const QUrl &url : std::as_const(m_order)) {
                if (m_images.contains(url))
                    order.append(url);
            }
            m_order = std::move(order);
        }
        Platform::printLine(QStringLiteral("Clearing queue with %1 items").arg(removed));
    }
    QMetaObject::invokeMethod(
        this,
        [this, start, completion, outcome = std::move(outcome)]() mutable {
            if (count() == 0)
                invalidateTimer();
            const double seconds = double(start.msecsTo(QDateTime::currentDateTime())) / 1000.0;
            Platform::systemLog(
                QStringLiteral("Write finished after %1 seconds")
                    .arg(QString::number(seconds, 'g', QLocale::FloatingPointShortest)));
            if (completion)
                completion(std::move(outcome));
        },
        Qt::QueuedConnection);
}

std::optional<QString> MetadataQueue::statusText() const
{
    if (!m_timer)
        return std::nullopt;
    const int waiting = count();
    QString how;
    switch (writeMethod()) {
    case WriteMethod::direct:
        how = QStringLiteral("directly");
        break;
    case WriteMethod::xmp:
        how = QStringLiteral("as XMP sidecar files");
        break;
    case WriteMethod::captureOne:
        how = QStringLiteral("using Capture One");
        break;
    }
    return QStringLiteral("Writing %1 %2 %3 at %4.")
        .arg(waiting)
        .arg(waiting == 1 ? QStringLiteral("item") : QStringLiteral("items"))
        .arg(how)
        .arg(QLocale::system().toString(m_timerFireDate.time(), QLocale::ShortFormat));
}

void MetadataQueue::enqueueFromSource(const ImageProvider &provider, const MetadataSource &source,
                                      const QList<MetadataMapping> &mappings)
{
    enqueue(mappedImages(source, provider, mappings));
}

void MetadataQueue::enqueueFromSource(const ShotlistCoordinator &coordinator,
                                      const QList<MetadataMapping> &mappings)
{
    if (!coordinator.imageProvider() || !coordinator.datasource()) {
        enqueue({});
        return;
    }
    enqueueFromSource(*coordinator.imageProvider(), *coordinator.datasource(), mappings);
}

QList<ExifImagePtr> MetadataQueue::mappedImages(const MetadataSource &source,
                                                const ImageProvider &provider,
                                                const QList<MetadataMapping> &mappings)
{
    for (const MetadataMapping &mapping : mappings) {
        if (isSourceFileTag(mapping.destTag())) {
            Platform::printLine(QStringLiteral("Skipping the mapping of '%1' to '%2': data never "
                                               "chooses which file a record is written to")
                                    .arg(mapping.keyName(), mapping.destTag()));
        }
    }
    const QList<QUrl> urls = provider.imageURLs();
    QList<ExifImagePtr> records;
    records.reserve(urls.size());
    for (const QUrl &url : urls) {
        const FieldDictionary row = source.metadataForImage(url);
        if (row.isEmpty())
            continue;
        ExifImagePtr record = ExifImage::create(url);
        record->merge(mappedTags(row, mappings), true);
        records.append(std::move(record));
    }
    return records;
}

Metadata MetadataQueue::mappedTags(const FieldDictionary &row,
                                   const QList<MetadataMapping> &mappings)
{
    Metadata result;
    for (auto field = row.cbegin(); field != row.cend(); ++field) {
        const MetadataMapping *mapping = nullptr;
        for (const MetadataMapping &candidate : mappings) {
            if (candidate.keyName() == field.key()) {
                mapping = &candidate;
                break;
            }
        }
        // Only a field's first mapping is used; one that would redirect the record's image
        // drops the field.
        if (!mapping || isSourceFileTag(mapping->destTag()))
            continue;
        FieldValue value = mapping->actions().applied(field.value());
        if (value.isNone())
            result.remove(mapping->destTag());
        else
            result.insert(mapping->destTag(), std::move(value));
    }
    return result;
}

} // namespace WrightKit
