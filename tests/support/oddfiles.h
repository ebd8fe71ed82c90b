#pragma once

#include <QString>

#include <functional>

// Helpers for tests of files that are not what they should be: writes that
// fail as on a full disk, and FIFOs that would block whoever opens them.

// While alive, no file of this process may grow beyond limitBytes: a write
// past it fails with EFBIG (the signal it would raise is ignored), as a write
// to a full disk fails. Supported() is false where the system has no such
// limit; tests then skip.
class WriteLimit
{
public:
    explicit WriteLimit(long long limitBytes);
    ~WriteLimit();
    WriteLimit(const WriteLimit &) = delete;
    WriteLimit &operator=(const WriteLimit &) = delete;

    static bool Supported();
    bool Active() const { return active_; }

private:
    bool active_ = false;
    bool saved_ = false;
    unsigned long long previous_ = 0;
    void *previousHandler_ = nullptr;
};

// Makes a FIFO at path; false where that fails or the system has none.
bool MakeFifo(const QString &path);

// Runs work on a thread of its own and waits at most timeoutMs for it. When
// it has not finished by then (it is stuck opening or reading the FIFO at
// fifoPath), the FIFO's other end is opened and closed to let it go, and
// false is returned: a regression fails the test instead of hanging it.
bool FinishesWithin(int timeoutMs, const QString &fifoPath, const std::function<void()> &work);

// A symbolic link at linkPath pointing to target; false where it cannot be made.
bool MakeSymlink(const QString &target, const QString &linkPath);
