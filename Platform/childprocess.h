#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <functional>

namespace Platform {

// How a child program ended, with everything it wrote.
struct ChildExit
{
    bool signalled = false;    // ended by a signal rather than by exiting
    int code = 0;              // the exit status, or the number of the signal
    QByteArray standardOutput; // whole
    QByteArray standardError;  // whole

    bool succeeded() const { return !signalled && code == 0; }
};

// Why a child did not start.
struct ChildStartError
{
    bool quitting = false; // the application has begun to end: no child starts any more
    int error = 0;         // otherwise the errno value of the failed step

    // "the application is quitting", or the system's words for the error.
    QString reason() const;
};

// Runs `program` (a path; no search of PATH) with `arguments` (the words after the program's
// name) to its end and returns how it ended; blocks the calling thread meanwhile. The child gets
// the null device as standard input, its standard output goes to a file in memory (a program
// that writes a line an item would otherwise wake a pipe's reader for every line) and its
// standard error through a pipe; no other descriptor of the application reaches it. It is
// started by vfork and exec, so a large application's page tables are not copied, and it gets
// SIGINT when the thread that started it ends, however the application ends.
std::expected<ChildExit, ChildStartError> runChild(const QByteArray &program,
                                                   const QList<QByteArray> &arguments);

// How the application ends, in one order, so that no child outlives it and no thread of it
// races the teardown of Qt's globals:
//  1. no child starts any more; running children get SIGINT and are waited for (SIGKILL after
//     10 seconds). SIGINT because a program such as exiftool then removes its temporary file and
//     holds the signal while it renames over an image, so no file is left half-written;
//  2. the steps given to onShutdown() run, the last given first: they end the application's
//     worker threads, whose work has ended with the children in step 1;
//  3. Qt tears itself down.
// It runs when the application object is destroyed (a Qt post routine), or at exit() in a process
// that has none. Once it has run at exit(), a thread that is waiting for a child never returns,
// as the rest of its work would only race the end of the process.
void onShutdown(std::function<void()> step);
// Runs the order above now; later calls do nothing.
void shutDown();

// Runs work(0) ... work(count - 1) at the same time: work(0) on the calling thread, each other
// on a thread of its own (on the calling thread, after work(0), when no thread can be made).
// Returns when all have returned.
void parallelFor(qsizetype count, const std::function<void(qsizetype)> &work);

} // namespace Platform
