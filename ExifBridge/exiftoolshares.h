#pragma once

#include <QList>
#include <QStringList>

#include <functional>

namespace ExifBridge {

// How a large read or write is split over several exiftool processes that run at once.
// exiftool runs on one core and takes a few tenths of a second to start, so a set is split
// only when every process gets enough images to pay for its start.
class ExiftoolShares
{
public:
    // Processes at once: the cores this process may use, as many as the memory can hold.
    static int processCount();
    // The fewest images given to a process of their own; a smaller set is one process.
    static qsizetype minimumShare();
    // Lets tests split small sets; 0 restores the default of each.
    static void setForTesting(int processCount, qsizetype minimumShare);

    // The indexes of the items each process gets, in the items' order; one list when the set
    // is not worth splitting. Items naming the same file (letter case aside) go to the same
    // process, so no two processes ever write one file.
    static QList<QList<qsizetype>> split(const QStringList &files);

    // Calls work(i) for every i below count, all at once: each on a thread of its own, the
    // first on the caller's. Returns once every call has returned. Where the system gives no
    // further thread, the calls left run one after another on the caller's thread.
    static void runAtOnce(qsizetype count, const std::function<void(qsizetype)> &work);
};

} // namespace ExifBridge
