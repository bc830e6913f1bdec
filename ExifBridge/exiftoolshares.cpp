#include "exiftoolshares.h"

#include "Platform/childprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace ExifBridge {

namespace {

std::atomic<int> processCountOverride{0};
std::atomic<qsizetype> minimumShareOverride{0};

// Measured with small JPEGs (exiftool starts in about 0.4 s, then takes 3-8 ms an image on a
// busy machine): 50 images a process already beat one process, 25 a process no longer beat 50.
constexpr qsizetype defaultMinimumShare = 50;
// What one exiftool process of a large write holds at its peak (42 MB measured for a share of
// 1,333 small JPEGs), with room to spare.
constexpr qint64 processMemory = 50 * 1024 * 1024;

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// What tells one file from another whatever path names it ("/shoot/A.jpg", "/shoot/./A.jpg",
// a linked folder): its device and inode, or for a file not yet there (a sidecar) its resolved
// folder and its name, letter case aside.
struct FileIdentity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    QString name; // for a file not yet there

    bool operator==(const FileIdentity &) const = default;
};

size_t qHash(const FileIdentity &identity, size_t seed = 0)
{
    return qHashMulti(seed, identity.exists, identity.device, identity.inode, identity.name);
}

// `folders` keeps the folders resolved so far: a shoot's sidecars sit in a few of them.
FileIdentity fileIdentity(const QString &path, QHash<QString, QString> &folders)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return {true, quint64(st.st_dev), quint64(st.st_ino), {}};
    const QFileInfo info(path);
    const QString absolute = info.absolutePath();
    auto resolved = folders.constFind(absolute);
    if (resolved == folders.cend())
        resolved = folders.insert(absolute, info.absoluteDir().canonicalPath());
    const QString &folder = resolved.value();
    return {
        false, 0, 0,
        (folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName())
            .toCaseFolded()};
}

// The memory the system can still give without swapping, or none when it does not say.
std::optional<qint64> availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "MemAvailable:   17734672 kB"
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        bool ok = false;
        const qint64 kib = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        return ok ? std::optional<qint64>(kib * 1024) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace

int ExiftoolShares::processCount()
{
    if (const int forced = processCountOverride.load())
        return forced;
    // One exiftool keeps one core busy. Measured on 15 cores with 20,000 small JPEGs, bare
    // exiftool over as many shares at once: on a quiet machine every process up to the core
    // count made the write faster (8 processes 11.4 s, 12 7.8 s, 15 6.5 s); on a busy one the
    // best of five rounds was 8: 5.9 s, 12: 4.2 s, 15: 4.9 s, 20: 5.5 s. More processes than
    // cores stop paying, so it is a process a core, as many as the memory holds.
    static const int count = [] {
        int processes = availableCores();
        if (const std::optional<qint64> memory = availableMemory())
            processes = int(std::clamp<qint64>(*memory / processMemory, 1, processes));
        return processes;
    }();
    return count;
}

qsizetype ExiftoolShares::minimumShare()
{
    if (const qsizetype forced = minimumShareOverride.load())
        return forced;
    return defaultMinimumShare;
}

void ExiftoolShares::setForTesting(int processCount, qsizetype minimumShare)
{
    processCountOverride.store(std::max(0, processCount));
    minimumShareOverride.store(std::max<qsizetype>(0, minimumShare));
}

namespace {

// How many processes `count` items are worth.
qsizetype shareCount(qsizetype count)
{
    return std::min<qsizetype>(ExiftoolShares::processCount(),
                               count / std::max<qsizetype>(1, ExiftoolShares::minimumShare()));
}

// Which share item `i` of `count` opens in consecutive runs of about equal size, so that
// results come back in the items' order; `current` is the share of the item before it.
qsizetype runOf(qsizetype i, qsizetype count, qsizetype shares, qsizetype current)
{
    while (current < shares - 1 && i >= count * (current + 1) / shares)
        ++current;
    return current;
}

QList<QList<qsizetype>> oneShare(qsizetype count)
{
    QList<qsizetype> all(count);
    for (qsizetype i = 0; i < count; ++i)
        all[i] = i;
    return {std::move(all)};
}

} // namespace

QList<QList<qsizetype>> ExiftoolShares::split(const QStringList &files)
{
    const qsizetype count = files.size();
    const qsizetype shares = shareCount(count);
    if (shares < 2)
        return oneShare(count);
    // Each file's identity asks the file system: a large set asks it from one thread a share.
    std::vector<FileIdentity> identities(static_cast<size_t>(count));
    Platform::parallelFor(shares, [&](qsizetype slice) {
        QHash<QString, QString> folders;
        for (qsizetype i = count * slice / shares; i < count * (slice + 1) / shares; ++i)
            identities[size_t(i)] = fileIdentity(files[i], folders);
    });
    QList<QList<qsizetype>> out(shares);
    QHash<FileIdentity, qsizetype> shareOfFile;
    shareOfFile.reserve(count);
    qsizetype current = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const FileIdentity &key = identities[size_t(i)];
        const auto known = shareOfFile.constFind(key);
        if (known != shareOfFile.cend()) {
            out[known.value()].append(i);
            continue;
        }
        current = runOf(i, count, shares, current);
        out[current].append(i);
        shareOfFile.insert(key, current);
    }
    out.removeIf([](const QList<qsizetype> &share) { return share.isEmpty(); });
    return out;
}

QList<QList<qsizetype>> ExiftoolShares::runs(qsizetype count)
{
    const qsizetype shares = shareCount(count);
    if (shares < 2)
        return oneShare(count);
    QList<QList<qsizetype>> out(shares);
    qsizetype current = 0;
    for (qsizetype i = 0; i < count; ++i) {
        current = runOf(i, count, shares, current);
        out[current].append(i);
    }
    return out;
}

} // namespace ExifBridge
