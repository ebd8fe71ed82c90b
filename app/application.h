#pragma once

#include <QApplication>
#include <memory>

class Platform;
class TForm1;

// The application object. Errors that escape an event's handling are shown
// in the error box here, at the event loop's boundary, and the program goes on.
class QuillmarkApplication : public QApplication
{
public:
    QuillmarkApplication(int &argc, char **argv);

    // Where error boxes go; nothing is shown until it is set.
    void SetPlatform(Platform *platform) { platform_ = platform; }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    Platform *platform_ = nullptr;
};

// The application title, the caption of the window and of every message box.
extern const QString ApplicationTitle;

// Sets the title and builds the main window with its start-up sequence. An
// error during start-up is shown in the error box and gives nullptr: the
// window is never shown.
// commandLinePath: the folder named on the command line, empty for none.
std::unique_ptr<TForm1> StartProgram(Platform &platform, const QString &commandLinePath = QString());

// The folder named on the command line ("--" may stand before it), made
// absolute against startFolder; empty when none is named.
QString CommandLineFolder(const QStringList &arguments, const QString &startFolder);

// The program: start-up, then the message loop until the window closes.
// 0 after a normal run, 1 when start-up failed.
// The first argument, when given, is a game folder or data folder for this
// run, relative to startFolder.
int RunProgram(QuillmarkApplication &app, Platform &platform, const QString &startFolder);
