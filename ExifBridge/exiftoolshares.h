#pragma once

#include <QList>
#include <QStringList>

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
    // is not worth splitting. Items naming the same file, by whatever path, go to the same
    // process, so no two processes ever write one file.
    static QList<QList<qsizetype>> split(const QStringList &files);
    // The same split by position only, for work that writes no file (reading, looking at
    // headers), which needs no file's identity.
    static QList<QList<qsizetype>> runs(qsizetype count);
};

} // namespace ExifBridge
