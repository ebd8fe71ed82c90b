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

// A copy of program in folder with the test's fake reader beside it as
// quillmark-reader, failing as fault asks (see tests/fakereader): the path
// of the copy, empty when it could not be made.
QString CopyWithFakeReader(const QString &program, const QString &folder);

// The environment that makes the fake reader commit fault.
QProcessEnvironment FakeReaderFault(const QByteArray &fault);
