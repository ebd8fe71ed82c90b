#include "sources/archive.h"

#include "base/errors.h"
#include "sources/archivereading.h"
#include "sources/readerchannel.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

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
    reader.setArguments(QStringList{archivePath} + innerNames);
    reader.setStandardInputFile(QProcess::nullDevice());
    // StormLib's assertion messages are no business of the user.
    reader.setStandardErrorFile(QProcess::nullDevice());
    const QDeadlineTimer deadline(timeLimitMs);
    reader.start(QIODevice::ReadOnly);
    if (!reader.waitForStarted(qMax(0, int(deadline.remainingTime()))) && reader.error() == QProcess::FailedToStart)
        throw QuillmarkError(QStringLiteral("Cannot start \"%1\": %2")
                                 .arg(readerProgram, StartFailure(readerProgram, reader)));

    // No honest stream is longer than every file at its cap; a reader that
    // goes on writing is stopped there.
    const qint64 longest = 16 + qint64(innerNames.size()) * (16 + MaxArchiveFileBytes);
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

    ReaderOutput output = DecodeReaderOutput(stream, innerNames.size(), MaxArchiveFileBytes);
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
