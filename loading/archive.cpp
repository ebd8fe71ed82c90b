#include "loading/archive.h"

#include "base/errors.h"
#include "groupdata/textlines.h"
#include "loading/readerchannel.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Why the reader cannot be started, in the words the error box shows.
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
#else
struct StandardInputHeld
{
};
#endif

} // namespace

ArchiveFiles ReadArchiveFiles(const QString &readerProgram, const QString &archivePath,
                              const QStringList &innerNames, int timeLimitMs)
{
    ArchiveFiles result;
    result.Files.resize(size_t(innerNames.size()));
    // A missing archive costs no process, and a FIFO or device at the path is
    // never opened: opening it could block for good.
    if (!QFileInfo(archivePath).isFile())
        return result;

    QProcess reader;
    reader.setProgram(readerProgram);
    reader.setArguments({archivePath});
    // StormLib's assertion messages are no business of the user.
    reader.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(timeLimitMs);
    {
        const StandardInputHeld held;
        reader.start(QIODevice::ReadWrite);
    }
    if (!reader.waitForStarted(qMax(0, int(deadline.remainingTime()))) && reader.error() == QProcess::FailedToStart)
        throw QuillmarkError(QStringLiteral("Cannot start \"%1\": %2")
                                 .arg(readerProgram, StartFailure(readerProgram, reader)));
    // The names go as StormLib looks them up; a reader that dies before
    // reading them simply delivers nothing.
    QByteArray request;
    for (const QString &name : innerNames)
        request += EncodeAnsi(name) + '\0';
    reader.write(request);
    reader.closeWriteChannel();

    // No honest stream is longer than every file at its cap; a reader that
    // goes on writing is stopped there.
    const qint64 longest = 16 + qint64(innerNames.size()) * (16 + ReaderStream::MaxFileBytes);
    QByteArray stream;
    while (reader.state() != QProcess::NotRunning && stream.size() <= longest) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            break;
        reader.waitForFinished(int(qMin<qint64>(left, 1000)));
        stream += reader.readAllStandardOutput();
    }
    if (reader.state() != QProcess::NotRunning) {
        // Stalled or babbling: what it delivered so far counts, the rest is unread.
        reader.kill();
        reader.waitForFinished(-1);
    }
    stream += reader.readAllStandardOutput();

    ReaderOutput output = DecodeReaderOutput(stream, innerNames.size(), ReaderStream::MaxFileBytes);
    result.ArchiveOpened = output.ArchiveOpened;
    result.Files = std::move(output.Files);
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
