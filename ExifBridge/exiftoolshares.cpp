#include "exiftoolshares.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <sys/stat.h>
#include <thread>

namespace ExifBridge {

namespace {

std::atomic<int> processCountOverride{0};
std::atomic<qsizetype> minimumShareOverride{0};

// More processes than this stopped paying where it was measured.
constexpr int maximumProcesses = 8;
// Measured with small JPEGs (exiftool starts in about 0.4 s, then takes 3-8 ms an image on a
// busy machine): 50 images a process already beat one process, 25 a process no longer beat 50.
constexpr qsizetype defaultMinimumShare = 50;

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

} // namespace

int ExiftoolShares::processCount()
{
    if (const int forced = processCountOverride.load())
        return forced;
    static const int count = std::min(availableCores(), maximumProcesses);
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
