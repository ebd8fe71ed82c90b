#include "loading/archive.h"

#include "base/ansi.h"
#include "base/safefile.h"
#include "loading/readerchannel.h"

#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Why the reader cannot be started, in the user's words.
QString StartFailure(const QString &program, const QProcess &process)
{
    const QFileInfo info(program);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("not an executable file");
    return process.errorString();
}

#ifdef Q_OS_UNIX
// In a process started without standard input, the pipe for the reader's
// input would become descriptor 0, which QProcess cannot hand to the reader
// as its input (it duplicates descriptor 0 onto itself, and the reader gets
// none). /dev/null holds descriptor 0 while the reader starts.
class StandardInputHeld
{
public:
    StandardInputHeld()
    {
        if (::fcntl(0, F_GETFD) == -1)
            held_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC) == 0;
    }
    StandardInputHeld(const StandardInputHeld &) = delete;
    StandardInputHeld &operator=(const StandardInputHeld &) = delete;
    ~StandardInputHeld()
    {
        if (held_)
            ::close(0);
    }

private:
    bool held_ = false;
};

// The reader leads a process group of its own, so that ending it ends
// whatever it started too.
void StartInOwnGroup(QProcess &reader)
{
    reader.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Ends the reader and every process of its group. pid is the reader's, kept
// from its start: once the reader has ended, the group lives on in what it
// started, and QProcess no longer knows the pid.
void EndGroup(QProcess &reader, qint64 pid)
{
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    reader.kill();
}
#else
struct StandardInputHeld
{
};
void StartInOwnGroup(QProcess &)
{
}
void EndGroup(QProcess &reader, qint64)
{
    reader.kill();
}
#endif

// The most bytes an honest stream of so many files within the budget holds.
qint64 LongestStream(qsizetype files, qint64 budgetBytes)
{
    return 16 + qint64(files) * 17 + budgetBytes;
}

} // namespace

ArchiveFiles ReadArchiveFiles(const QString &readerProgram, const QString &archivePath,
                              const QStringList &innerNames, LoadBudget &budget)
{
    ArchiveFiles result;
    result.Files.resize(size_t(innerNames.size()));
    // A missing archive costs no process, and a FIFO or device at the path is
    // never opened: opening it could block for good.
    switch (EntryAt(archivePath)) {
    case EntryKind::Missing:
        result.Failure = QStringLiteral("no such file");
        return result;
    case EntryKind::Folder:
    case EntryKind::Other:
        if (!QFileInfo(archivePath).isFile()) {
            result.Failure = QStringLiteral("not a regular file");
            return result;
        }
        break;
    case EntryKind::RegularFile:
        break;
    }
    if (budget.Deadline.hasExpired()) {
        result.Failure = budget.TimeLimitReached();
        return result;
    }

    QProcess reader;
    reader.setProgram(readerProgram);
    reader.setArguments({archivePath});
    // StormLib's assertion messages are no business of the user.
    reader.setStandardErrorFile(QProcess::nullDevice());
    StartInOwnGroup(reader);
    {
        const StandardInputHeld held;
        reader.start(QIODevice::ReadWrite);
    }
    if (!reader.waitForStarted(int(qMax<qint64>(0, budget.Deadline.remainingTime())))) {
        result.Failure = reader.error() == QProcess::FailedToStart
            ? QStringLiteral("cannot start \"%1\": %2").arg(readerProgram, StartFailure(readerProgram, reader))
            : budget.TimeLimitReached();
        EndGroup(reader, reader.processId());
        reader.waitForFinished(-1);
        return result;
    }
    const qint64 pid = reader.processId();
    // The names go as StormLib looks them up; a reader that dies before
    // reading them simply delivers nothing.
    QByteArray request;
    for (const QString &name : innerNames)
        request += EncodeAnsi(name) + '\0';
    reader.write(request);
    reader.closeWriteChannel();

    // The output is read as it comes, so that the deadline and the budget
    // hold while the reader writes, not only once it ends.
    const qint64 longest = LongestStream(innerNames.size(), budget.BytesLeft);
    QByteArray stream;
    bool pastDeadline = false;
    bool pastBudget = false;
    while (reader.state() != QProcess::NotRunning) {
        const qint64 left = budget.Deadline.remainingTime();
        if (left == 0) {
            pastDeadline = true;
            break;
        }
        reader.waitForReadyRead(int(qMin<qint64>(left, 100)));
        stream += reader.readAllStandardOutput();
        if (stream.size() > longest) {
            pastBudget = true;
            break;
        }
    }
    // Whatever the reader started goes with it, also after a normal end.
    EndGroup(reader, pid);
    reader.waitForFinished(-1);
    if (!pastDeadline && !pastBudget)
        stream += reader.readAllStandardOutput();

    ReaderOutput output = DecodeReaderOutput(stream, innerNames.size(), ReaderStream::MaxFileBytes, budget.BytesLeft);
    result.ArchiveOpened = output.ArchiveOpened;
    result.Files = std::move(output.Files);
    for (const SourceFile &file : result.Files) {
        if (file.Status == SourceFile::State::Read)
            budget.Spend(file.Bytes.size());
    }

    const bool complete = !stream.isEmpty() && !output.Malformed && !output.OverBudget
        && (!result.ArchiveOpened || result.Files.empty() || result.Files.back().Status != SourceFile::State::NotRead);
    if (pastDeadline)
        result.Failure = budget.TimeLimitReached();
    else if (pastBudget || output.OverBudget)
        result.Failure = budget.BudgetUsedUp();
    else if (reader.exitStatus() == QProcess::CrashExit)
        result.Failure = QStringLiteral("the reader crashed (signal %1)").arg(reader.exitCode());
    else if (reader.exitCode() != 0)
        result.Failure = QStringLiteral("the reader failed (exit status %1)").arg(reader.exitCode());
    else if (output.Malformed)
        result.Failure = QStringLiteral("the reader wrote something unreadable");
    else if (!complete)
        result.Failure = QStringLiteral("the reader stopped early");
    else if (!result.ArchiveOpened)
        result.Failure = QStringLiteral("not an MPQ archive");
    // A reader that failed after it delivered every file failed nothing.
    if (result.ArchiveOpened && !result.Files.empty() && result.Files.back().Status != SourceFile::State::NotRead)
        result.Failure.clear();
    return result;
}

QString ReaderProgramIn(const QString &dir)
{
#ifdef Q_OS_WIN
    return dir + QStringLiteral("/quillmark-reader.exe");
#else
    return dir + QStringLiteral("/quillmark-reader");
#endif
}
