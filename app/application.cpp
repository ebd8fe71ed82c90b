/*
 * Runs start-up and the event loop, and turns any exception into error-box text. RunProgram hands
 * the platform to the application and makes the first command-line argument an absolute folder. It
 * then builds the main window through StartProgram, shows it and enters the loop. Errors thrown
 * while the window is built are shown by StartProgram; errors thrown later, inside event handling,
 * are caught in notify.
 */
#include "app/application.h"

#include "app/contrast.h"
#include "app/platform.h"
#include "app/unit1.h"
#include "base/errors.h"

#include <QDir>

const QString ApplicationTitle = QStringLiteral("Quillmark");

namespace {

// The message of whatever was thrown; empty for anything that is not an error object.
QString MessageOf(std::exception_ptr thrown)
{
    try {
        // Rethrowing lets the handlers below pick the message by the thrown type, with
        // QuillmarkError tried first.
        std::rethrow_exception(thrown);
    } catch (const QuillmarkError &error) {
        return error.Message();
    } catch (const std::exception &error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

QuillmarkApplication::QuillmarkApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // Check boxes and radio buttons that stand out under a dark theme too.
    setStyle(new ReadableIndicatorStyle);
}

bool QuillmarkApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString message = MessageOf(std::current_exception());
        if (platform_)
            platform_->ShowError(ErrorBoxText(message));
        // The event counts as unhandled and the loop carries on.
        return false;
    }
}

std::unique_ptr<TForm1> StartProgram(Platform &platform, const QString &commandLinePath)
{
    QGuiApplication::setApplicationDisplayName(ApplicationTitle);
    try {
        return std::make_unique<TForm1>(platform, commandLinePath);
    } catch (...) {
        const QString message = MessageOf(std::current_exception());
        Form1 = nullptr;
        platform.ShowError(ErrorBoxText(message));
        return nullptr;
    }
}

QString CommandLineFolder(const QStringList &arguments, const QString &startFolder)
{
    // Example: arguments quillmark -- maps/a with startFolder /home/u give /home/u/maps/a. An
    // absolute argument stays as given, and every argument after the first is ignored.
    QStringList rest = arguments.mid(1);
    if (!rest.isEmpty() && rest.first() == u"--")
        rest.removeFirst();
    if (rest.isEmpty() || rest.first().isEmpty())
        return {};
    return QDir::cleanPath(QDir(startFolder).absoluteFilePath(rest.first()));
}

int RunProgram(QuillmarkApplication &app, Platform &platform, const QString &startFolder)
{
    app.SetPlatform(&platform);
    // Qt has taken its own options out of the arguments by now.
    std::unique_ptr<TForm1> form = StartProgram(platform, CommandLineFolder(QCoreApplication::arguments(), startFolder));
    if (!form)
        return 1;
    form->ShowPlaced();
    return app.exec();
}
