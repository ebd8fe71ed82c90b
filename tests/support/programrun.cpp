/*
 * These helpers launch the project's programs from tests. RunProgram makes one run, waits up to a
 * minute and collects the exit code and both output streams. CopyWithFakeReader puts a copy of a
 * program beside the fake reader, and FakeReaderFault builds an environment naming the fault that
 * reader should commit.
 */
#include "support/programrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

ProgramRun RunProgram(const QString &program, const QStringList &arguments, const QString &workDir,
                      const QProcessEnvironment &environment)
{
    QProcess process;
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun run;
    // A run that times out, fails to start or crashes counts as not finished; ExitCode is then
    // whatever QProcess reports.
    run.Finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

QString CopyWithFakeReader(const QString &program, const QString &folder)
{
    const QString copy = QDir(folder).filePath(QFileInfo(program).fileName());
    // The fake reader is copied under the real reader's file name. QFile::copy does not overwrite,
    // so folder must not already hold either file.
    const QString reader = QDir(folder).filePath(QFileInfo(QStringLiteral(QUILLMARK_READER)).fileName());
    if (!QFile::copy(program, copy) || !QFile::copy(QStringLiteral(QUILLMARK_FAKE_READER), reader))
        return {};
    return copy;
}

QProcessEnvironment FakeReaderFault(const QByteArray &fault)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The fault bytes are read as Latin-1 and passed on to the child process through the
    // environment.
    environment.insert(QStringLiteral("QUILLMARK_FAKE_READER_FAULT"), QString::fromLatin1(fault));
    return environment;
}
