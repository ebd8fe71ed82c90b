#include "support/programrun.h"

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
    run.Finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}
