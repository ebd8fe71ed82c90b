// window_start: the program's own start-up on a game or data folder, up to
// the first time the declaration list is painted with rows in it; prints
// the wall-clock time of that moment (nanoseconds since the epoch), so that
// bench/window_start.sh can take it from the moment it started the process.
// Settings and logs go to a temporary folder.
//   window_start SOURCE
#include "app/application.h"
#include "app/declarationlist.h"
#include "app/desktopplatform.h"
#include "app/globals.h"
#include "app/unit1.h"

#include <QDir>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// Quits once the list has been painted with rows in it.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(DeclarationListView *list) : list_(list) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen_ && list_->count() > 0) {
            seen_ = true;
            // After this paint has been done.
            QTimer::singleShot(0, [] {
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    DeclarationListView *list_;
    bool seen_ = false;
};

} // namespace

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: window_start SOURCE\n", stderr);
        return 2;
    }
    const QString source = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir work;
    ResetGlobals();
    SettingsPath = work.filePath(QStringLiteral("settings.ini"));
    WorkFolder = work.path();
    DesktopPlatform platform;
    app.SetPlatform(&platform);
    std::unique_ptr<TForm1> form = StartProgram(platform, source);
    if (!form)
        return 1;
    FirstPaint watch(form->ListBox1);
    form->ListBox1->viewport()->installEventFilter(&watch);
    form->show();
    return app.exec();
}
