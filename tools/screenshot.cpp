// quillmark-screenshot: starts the window on a game or data folder, sets it
// up as a reader would and saves what the screen shows of it, for the
// pictures in docs/. Settings and logs go to a temporary folder.
//
//   quillmark-screenshot [--size WxH] [--version TEXT] [--group N] [--constants]
//                        [--sorted] [--search TEXT] [--select NAME] SOURCE OUT.png
//
// Under X11 the picture is taken from the screen; elsewhere the window draws
// itself into it. The desktop's look comes from the environment
// (QT_QPA_PLATFORMTHEME, GTK_THEME, QT_SCALE_FACTOR).
#include "app/application.h"
#include "app/declarationlist.h"
#include "app/desktopplatform.h"
#include "app/globals.h"
#include "app/unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

// Runs a local event loop for the given time, so that queued layouts, paints and timers take
// effect before the picture is taken. The single-shot timer is owned by the loop and quits it.
void Settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns 1 so that main can end with `return Fail(...)`.
int Fail(const QString &message)
{
    std::fprintf(stderr, "quillmark-screenshot: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QuillmarkApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmark"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a picture of the window."));
    parser.addHelpOption();
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("The window's size."), QStringLiteral("WxH"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("The version to choose: the start of its text."),
                                     QStringLiteral("TEXT"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("The group to show (0 to 2)."), QStringLiteral("N"));
    const QCommandLineOption constants(QStringLiteral("constants"), QStringLiteral("List constants."));
    const QCommandLineOption sorted(QStringLiteral("sorted"), QStringLiteral("Sort by name."));
    const QCommandLineOption search(QStringLiteral("search"), QStringLiteral("The search text."), QStringLiteral("TEXT"));
    const QCommandLineOption select(QStringLiteral("select"), QStringLiteral("The row to show."), QStringLiteral("NAME"));
    parser.addOptions({size, version, group, constants, sorted, search, select});
    parser.addPositionalArgument(QStringLiteral("source"), QStringLiteral("A game folder or a data folder."));
    parser.addPositionalArgument(QStringLiteral("picture"), QStringLiteral("The PNG file to write."));
    // process() handles --help and unknown options itself and ends the process for them.
    parser.process(app);
    // showHelp prints the help and exits with status 2. The tool goes no further without exactly a
    // source and a picture.
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);
    const QString source = QDir(parser.positionalArguments().at(0)).absolutePath();
    const QString picture = QDir(parser.positionalArguments().at(1)).absolutePath();

    // The current folder moves into the temporary folder, and the settings and cache paths point
    // into it, so a run keeps nothing of a reader's own settings. QTemporaryDir removes the folder
    // when main returns.
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path()))
        return Fail(QStringLiteral("no temporary folder"));
    ResetGlobals();
    SettingsPath = work.filePath(QStringLiteral("settings.ini"));
    CacheFolder = work.filePath(QStringLiteral("cache"));

    // The platform is declared before the form, so it is destroyed after the form.
    DesktopPlatform platform;
    app.SetPlatform(&platform);
    std::unique_ptr<TForm1> form = StartProgram(platform, source);
    if (!form)
        return Fail(QStringLiteral("the window did not start"));

    form->ShowPlaced();
    if (parser.isSet(size)) {
        // "1280x720" splits into "1280" and "720". A text toInt cannot read becomes 0. "1x2x3" has
        // three parts and fails.
        const QStringList parts = parser.value(size).split(u'x');
        if (parts.size() != 2)
            return Fail(QStringLiteral("--size takes WxH"));
        form->resize(parts.at(0).toInt(), parts.at(1).toInt());
    }
    if (parser.isSet(version)) {
        // MatchStartsWith picks the first item whose text begins with the value. For example, "5."
        // chooses the first version listed that starts with "5.".
        const int item = form->ComboBox2->findText(parser.value(version), Qt::MatchStartsWith);
        if (item < 0)
            return Fail(QStringLiteral("no version \"%1\"").arg(parser.value(version)));
        form->ComboBox2->setCurrentIndex(item);
        form->ComboBox2Select();
    }
    if (parser.isSet(group)) {
        // toInt turns text that is not a number into 0, so "--group x" shows group 0.
        form->ComboBox1->setCurrentIndex(parser.value(group).toInt());
        form->ComboBox1Select();
    }
    if (parser.isSet(constants))
        form->RadioButton2->setChecked(true);
    if (parser.isSet(sorted))
        form->CheckBox2->setChecked(true);
    if (parser.isSet(search))
        form->Edit1->setText(parser.value(search));
    if (parser.isSet(select)) {
        // Only an exact match selects a row. The first one found is made current and scrolled to
        // the middle, so that it is in the picture.
        const QModelIndexList rows = form->ListBox1->findItems(parser.value(select), Qt::MatchExactly);
        if (rows.isEmpty())
            return Fail(QStringLiteral("no row \"%1\"").arg(parser.value(select)));
        form->ListBox1->setCurrentIndex(rows.first());
        form->ListBox1->scrollTo(rows.first(), QAbstractItemView::PositionAtCenter);
    }
    // Gives the window time to apply the choices above and redraw before the grab.
    Settle(800);

    QPixmap shot;
    // Under X11 the picture comes from the screen, with the desktop's drawing. Elsewhere, or when
    // that grab comes back empty, the widget renders itself.
    if (QGuiApplication::platformName() == u"xcb" && form->windowHandle())
        shot = form->windowHandle()->screen()->grabWindow(form->winId());
    if (shot.isNull())
        shot = form->grab();
    if (!shot.save(picture, "PNG"))
        return Fail(QStringLiteral("cannot write \"%1\"").arg(picture));
    // Pixel and window sizes differ by the pixel ratio. For example, an 800x600 window at ratio 2
    // yields 1600x1200 pixels.
    std::printf("%s: %dx%d pixels, window %dx%d, pixel ratio %g\n", qPrintable(picture), shot.width(),
                shot.height(), form->width(), form->height(), form->devicePixelRatio());
    return 0;
}
