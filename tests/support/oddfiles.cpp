/*
 * These test helpers make file operations fail or block on demand. WriteLimit lowers the process's
 * RLIMIT_FSIZE soft limit and ignores SIGXFSZ for its lifetime, and puts both back in its
 * destructor. MakeFifo makes a pipe that blocks whoever opens it. FinishesWithin runs work on a
 * worker thread and, after the timeout, opens and closes that FIFO until the work ends. Without
 * Q_OS_UNIX, WriteLimit stays inactive and MakeFifo fails.
 */
#include "support/oddfiles.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

WriteLimit::WriteLimit(long long limitBytes)
{
#ifdef Q_OS_UNIX
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // Only the soft limit changes and the hard limit stays, so the destructor can raise the soft
    // limit back; saved_ records that there is something to restore even if setrlimit below fails.
    previous_ = static_cast<unsigned long long>(limit.rlim_cur);
    saved_ = true;
    // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the process;
    // the old handler is kept so the destructor can put it back.
    previousHandler_ = reinterpret_cast<void *>(std::signal(SIGXFSZ, SIG_IGN));
    limit.rlim_cur = static_cast<rlim_t>(limitBytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
#else
    Q_UNUSED(limitBytes);
#endif
}

WriteLimit::~WriteLimit()
{
#ifdef Q_OS_UNIX
    // When getrlimit failed in the constructor, nothing was changed, so nothing is restored.
    if (!saved_)
        return;
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(previous_);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The handler is restored even if the getrlimit call above failed.
    std::signal(SIGXFSZ, reinterpret_cast<void (*)(int)>(previousHandler_));
#endif
}

bool WriteLimit::Supported()
{
#ifdef Q_OS_UNIX
    return true;
#else
    return false;
#endif
}

bool MakeFifo(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool FinishesWithin(int timeoutMs, const QString &fifoPath, const std::function<void()> &work)
{
#ifdef Q_OS_UNIX
    // A writer let go by the release below must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // work runs outside the lock; only the done flag and the notify are guarded, so the waiter
    // cannot miss the wakeup.
    std::thread worker([&] {
        work();
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        finished.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // This is true when work ended within timeoutMs; the predicate also catches a finish that
        // came before the wait began.
        inTime = finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done; });
    }
#ifdef Q_OS_UNIX
    // Both ends at once never block; holding them a moment releases an open
    // that waits for the other end, and closing them ends a waiting read.
    while (!inTime) {
        // The loop repeats every 50 ms, because the worker may block again on a later open or
        // read; a failed open (fd -1) still sleeps and retries.
        const int fd = ::open(QFile::encodeName(fifoPath).constData(), O_RDWR | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fd >= 0)
            ::close(fd);
        const std::lock_guard<std::mutex> lock(mutex);
        if (done)
            break;
    }
#else
    Q_UNUSED(fifoPath);
#endif
    // Joining before returning keeps the lambda's references to the local mutex, condition
    // variable and flag valid.
    worker.join();
    return inTime;
}

bool MakeSymlink(const QString &target, const QString &linkPath)
{
    return QFile::link(target, linkPath);
}
