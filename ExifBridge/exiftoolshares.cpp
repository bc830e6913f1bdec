#include "exiftoolshares.h"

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
QString fileIdentity(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    return (folder.isEmpty() ? info.absoluteFilePath()
                             : folder + QLatin1Char('/') + info.fileName())
        .toCaseFolded();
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

QList<QList<qsizetype>> ExiftoolShares::split(const QStringList &files)
{
    const qsizetype count = files.size();
    const qsizetype shares =
        std::min<qsizetype>(processCount(), count / std::max<qsizetype>(1, minimumShare()));
    QList<QList<qsizetype>> out;
    if (shares < 2) {
        QList<qsizetype> all(count);
        for (qsizetype i = 0; i < count; ++i)
            all[i] = i;
        out.append(std::move(all));
        return out;
    }
    out.resize(shares);
    QHash<QString, qsizetype> shareOfFile;
    shareOfFile.reserve(count);
    qsizetype current = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QString key = fileIdentity(files[i]);
        const auto known = shareOfFile.constFind(key);
        if (known != shareOfFile.cend()) {
            out[known.value()].append(i);
            continue;
        }
        // Consecutive runs of about equal size, so that results come back in the items' order.
        while (current < shares - 1 && i >= count * (current + 1) / shares)
            ++current;
        out[current].append(i);
        shareOfFile.insert(key, current);
    }
    out.removeIf([](const QList<qsizetype> &share) { return share.isEmpty(); });
    return out;
}

} // namespace ExifBridge
