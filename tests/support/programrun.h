#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// One run of a command-line program of the project, as its tests see it.
struct ProgramRun
{
    bool Finished = false; // ended by itself within the time limit, not by a signal
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs program with arguments in workDir (the test's own when empty), with
// the test's environment or the one given, and waits up to a minute.
ProgramRun RunProgram(const QString &program, const QStringList &arguments, const QString &workDir = QString(),
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
