// How the window fits a desktop: tooltips, keys, the desktop's font and
// theme, where the window and the folder dialog open, the opener of files,
// and an installed copy's folders.
#include "windowfixture.h"
#include "support/testmain.h"

#include "app/contrast.h"
#include "app/opener.h"
#include "app/storage.h"
#include "groupdata/records.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>


namespace {

// The palette Qt's GTK 3 theme hands the program under Adwaita dark.
QPalette AdwaitaDark()
{
    QPalette p;
    const auto set = [&p](QPalette::ColorGroup group, QPalette::ColorRole role, const char *colour) {
        p.setColor(group, role, QColor(QString::fromLatin1(colour)));
    };
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        set(group, QPalette::Window, "#323232");
        set(group, QPalette::WindowText, "#f0f0f0");
        set(group, QPalette::Base, "#242424");
        set(group, QPalette::AlternateBase, "#2b2b2b");
        set(group, QPalette::Text, "#f0f0f0");
        set(group, QPalette::Button, "#323232");
        set(group, QPalette::ButtonText, "#f0f0f0");
        set(group, QPalette::Light, "#4b4b4b");
        set(group, QPalette::Midlight, "#2a2a2a");
        set(group, QPalette::Mid, "#262626");
        set(group, QPalette::Dark, "#212121");
        set(group, QPalette::Shadow, "#191919");
        set(group, QPalette::Highlight, "#308cc6");
        set(group, QPalette::HighlightedText, "#f0f0f0");
        set(group, QPalette::ToolTipBase, "#ffffdc");
        set(group, QPalette::ToolTipText, "#000000");
        set(group, QPalette::PlaceholderText, "#f0f0f0");
    }
    set(QPalette::Disabled, QPalette::Window, "#323232");
    set(QPalette::Disabled, QPalette::WindowText, "#828282");
    set(QPalette::Disabled, QPalette::Base, "#323232");
    set(QPalette::Disabled, QPalette::Text, "#828282");
    set(QPalette::Disabled, QPalette::Button, "#323232");
    set(QPalette::Disabled, QPalette::ButtonText, "#828282");
    set(QPalette::Disabled, QPalette::Highlight, "#919191");
    set(QPalette::Disabled, QPalette::HighlightedText, "#f0f0f0");
    set(QPalette::Disabled, QPalette::ToolTipBase, "#ffffdc");
    set(QPalette::Disabled, QPalette::ToolTipText, "#000000");
    set(QPalette::Disabled, QPalette::PlaceholderText, "#f0f0f0");
    return p;
}

// Puts the application's palette or font back when the test ends.
struct ScopedPalette
{
    // The member initialiser for before runs ahead of the constructor body, so the old palette is
    // captured before it is replaced; the destructor puts it back even when a failing check
    // returns early from the test.
    explicit ScopedPalette(const QPalette &palette) { QApplication::setPalette(palette); }
    ~ScopedPalette() { QApplication::setPalette(before); }
    QPalette before = QApplication::palette();
};

struct ScopedFont
{
    // As with ScopedPalette, before captures the application font ahead of the constructor body,
    // and the destructor restores it at scope exit.
    explicit ScopedFont(const QFont &font) { QApplication::setFont(font); }
    ~ScopedFont() { QApplication::setFont(before); }
    QFont before = QApplication::font();
};

// The highest contrast against the window of the pixels across the middle
// of an unticked indicator: its frame, where the frame is seen at all.
double IndicatorFrameContrast(QAbstractButton *button)
{
    // The option takes the button's own state, geometry and palette, so subElementRect returns the
    // indicator rectangle the style uses when it paints this button.
    QStyleOptionButton option;
    option.initFrom(button);
    // qobject_cast yields null for anything that is not a QRadioButton, so check boxes take the
    // check-box indicator rectangle.
    const bool radio = qobject_cast<QRadioButton *>(button);
    const QRect indicator = button->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button);
    // The grabbed image is at the device pixel ratio, so the style's logical coordinates are
    // multiplied by ratio to address its pixels.
    const QImage image = button->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QColor window = button->palette().color(QPalette::Window);
    // best starts at 1, so a row of pixels that matches the window everywhere yields 1.
    double best = 1;
    // Only the single pixel row through the indicator's vertical middle is scanned, which crosses
    // its left and right frame edges.
    const int y = int(indicator.center().y() * ratio);
    // right() + 1 is the exclusive logical edge, so the loop ends on the last device pixel of the
    // rectangle: left 3 and right 15 at ratio 2 scan x from 6 through 31.
    for (int x = int(indicator.left() * ratio); x <= int((indicator.right() + 1) * ratio) - 1; ++x)
        best = std::max(best, ContrastRatio(image.pixelColor(x, y), window));
    return best;
}

// A shell script standing in for xdg-open.
QString WriteOpener(const QString &folder, const QByteArray &body)
{
    // The script goes into the given folder as opener.sh, with a /bin/sh first line placed ahead
    // of body.
    const QString path = folder + QStringLiteral("/opener.sh");
    if (!WriteFileBytes(path, "#!/bin/sh\n" + body))
        return QString();
    // Only the owner's execute bit is added to the file's existing permissions, which is enough
    // for this process to run it.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

// Each test slot builds its own WindowRun and window; a slot ending in _data supplies the rows for
// the slot of the same name, which reads them with QFETCH.
class DesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void tooltips_data()
    {
        QTest::addColumn<QString>("control");
        // Controls whose caption does not say what they do.
        for (const char *name : {"CheckBox3", "Edit2", "SpeedButton4", "SpeedButton3", "ComboBox2"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void tooltips()
    {
        QFETCH(QString, control);
        WindowRun run;
        QVERIFY(run.StartShown());
        const TForm1 *f = run.form.get();
        // A row name with no entry here fails at the contains check instead of reaching a null
        // widget.
        const QHash<QString, QWidget *> controls = {
            {"CheckBox3", f->CheckBox3}, {"Edit2", f->Edit2}, {"SpeedButton4", f->SpeedButton4},
            {"SpeedButton3", f->SpeedButton3}, {"ComboBox2", f->ComboBox2}};
        QVERIFY(controls.contains(control));
        // The tooltip must be longer than ten characters; on failure the message shows the tooltip
        // actually set.
        QVERIFY2(controls.value(control)->toolTip().size() > 10, qPrintable(controls.value(control)->toolTip()));
    }

    void downInTheSearchBoxGoesToTheFirstRow()
    {
        WindowRun run;
        QVERIFY(run.StartShown());
        TForm1 *f = run.form.get();
        // Activating the window and focusing Edit1 makes the key click reach the search box's own
        // key handling.
        f->activateWindow();
        f->Edit1->setFocus();
        QVERIFY(f->ListBox1->count() > 1);
        // The first row's text is kept so the pane can be checked for it after Down.
        const QString first = f->ListBox1->item(0).data().toString();

        // Down in the search box selects row 0 and moves the focus into the list.
        QTest::keyClick(f->Edit1, Qt::Key_Down);
        QCOMPARE(f->ListBox1->currentIndex().row(), 0);
        QVERIFY(f->ListBox1->hasFocus());
        // The row is shown as a click would show it.
        QVERIFY2(f->Memo1->toPlainText().contains(first), qPrintable(f->Memo1->toPlainText()));
        QVERIFY(!f->Label1->text().isEmpty());

        // Down again moves on inside the list, as it always did.
        QTest::keyClick(f->ListBox1, Qt::Key_Down);
        QCOMPARE(f->ListBox1->currentIndex().row(), 1);
        QCOMPARE(f->Edit1->text(), QString());
    }

    void downInTheSearchBoxWithAnEmptyList()
    {
        WindowRun run;
        QVERIFY(run.StartShown());
        TForm1 *f = run.form.get();
        f->activateWindow();
        f->Edit1->setFocus();
        // Typing qqq filters the list to nothing, so Down has no row to go to: the focus stays in
        // the search box and the pane must not show the typed text.
        QTest::keyClicks(f->Edit1, "qqq");
        QCOMPARE(f->ListBox1->count(), 0);
        QTest::keyClick(f->Edit1, Qt::Key_Down);
        QVERIFY(f->Edit1->hasFocus());
        QCOMPARE(f->Memo1->toPlainText().contains("qqq"), false);
    }

    void returnOnARowOpensIt_data()
    {
        // Each row gives the index to pick in ComboBox1, the row to open, and the files expected
        // to open, relative to run's folder; a native function opens nothing.
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("function") << 1 << "ResetDoors" << QStringList{"Galaxy/ResetDoors.galaxy"};
        QTest::newRow("native function") << 0 << "DoorIsOpen" << QStringList();
    }

    void returnOnARowOpensIt()
    {
        QFETCH(int, group);
        QFETCH(QString, row);
        QFETCH(QStringList, opened);
        WindowRun run;
        QVERIFY(run.StartShown());
        TForm1 *f = run.form.get();
        // Group 0 is the list shown at start; a single Down moves ComboBox1 one entry, so the
        // comparison holds for group 1.
        if (group != 0) {
            f->ComboBox1->setFocus();
            QTest::keyClick(f->ComboBox1, Qt::Key_Down);
            QCOMPARE(f->ComboBox1->currentIndex(), group);
        }
        const QStringList rows = Rows(f->ListBox1);
        // The name must appear exactly once, so indexOf picks the intended row.
        QCOMPARE(rows.count(row), 1);
        ClickRow(f->ListBox1, int(rows.indexOf(row)));

        // Return on the selected row; each file expected is recorded as "open: " plus its absolute
        // path under run's folder, and no call may begin with "error".
        QTest::keyClick(f->ListBox1, Qt::Key_Return);
        QStringList expected;
        for (const QString &file : opened)
            expected << "open: " + QDir(run.dir.path()).filePath(file);
        QCOMPARE(run.CallsStartingWith("open"), expected);
        QCOMPARE(run.CallsStartingWith("error"), QStringList());
    }

    void declarationPaneStaysLightUnderADarkTheme()
    {
        // A dark desktop palette, as a dark GTK theme hands to Qt.
        const QPalette before = QApplication::palette();
        // This constructor derives the other roles from the button and window colours given; Base
        // and Text are then set explicitly.
        QPalette dark(QColor(0x30, 0x30, 0x30), QColor(0x24, 0x24, 0x24));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(dark);

        WindowRun run;
        const bool shown = run.StartShown();
        // The dark palette is needed only while the window is built; it is restored before
        // QVERIFY, because a failed start returns from the test and would otherwise leave it for
        // later tests.
        QApplication::setPalette(before);
        QVERIFY(shown);
        TForm1 *f = run.form.get();
        // Memo1 must carry white Base and black Text in all three colour groups, whatever palette
        // the application has.
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(f->Memo1->palette().color(group, QPalette::Base), QColor(Qt::white));
            QCOMPARE(f->Memo1->palette().color(group, QPalette::Text), QColor(Qt::black));
        }
        // And it is drawn so: the pane's empty lower right corner is white.
        f->Memo1->clear();
        const QImage image = f->Memo1->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 5, image.height() - 5), QColor(Qt::white));
    }

    // The desktop's font size where it is larger than the 11 pixels the
    // window was drawn for; the captions still fit, and the rows grow with it.
    void fontFollowsTheDesktop_data()
    {
        // Each row gives the application font's pixel size and the size the window must use, never
        // below 11: 8 gives 11, 16 gives 16.
        QTest::addColumn<int>("desktop");
        QTest::addColumn<int>("expected");
        QTest::newRow("smaller desktop font: 11 pixels") << 8 << 11;
        QTest::newRow("the same") << 11 << 11;
        QTest::newRow("13 pixels, as GTK's 10-point Sans") << 13 << 13;
        QTest::newRow("larger: the desktop's") << 16 << 16;
    }

    void fontFollowsTheDesktop()
    {
        QFETCH(int, desktop);
        QFETCH(int, expected);
        // Starting from the current application font changes only its pixel size; ScopedFont
        // restores the font even when a check below returns early.
        QFont font = QApplication::font();
        font.setPixelSize(desktop);
        const ScopedFont scoped(font);
        WindowRun run;
        QVERIFY(run.StartShown());
        TForm1 *f = run.form.get();
        // QFontInfo reports the size actually resolved, not only the one requested.
        QCOMPARE(QFontInfo(f->font()).pixelSize(), expected);
        QCOMPARE(QFontInfo(f->Memo1->font()).pixelSize(), expected);
        // The pane keeps a fixed-pitch font while its size follows the desktop.
        QVERIFY(f->Memo1->font().fixedPitch());
        // Row height scales from 13 pixels at the 11-pixel base: expected 16 gives qRound(13.0 *
        // 16 / 11) = qRound(18.9) = 19, and 13 gives 15.
        QCOMPARE(f->ListBox1->visualRect(f->ListBox1->item(0)).height(), qRound(13.0 * expected / 11));
        // At the smallest size, every control keeps its place and shows its
        // whole caption.
        QCOMPARE(f->size(), QSize(431, 460));
        QCOMPARE(f->CheckBox1->pos(), QPoint(21, 81));
        QCOMPARE(f->CheckBox3->pos(), QPoint(145, 19));
        int checked = 0;
        QCOMPARE(CaptionsCut(f, &checked), QStringList());
        QCOMPARE(f->ListBox1->geometry().right(), 422);
        QCOMPARE(f->Memo1->geometry(), QRect(1, 384, 422, 73));
    }

    // Under Adwaita dark every caption and text reaches 4.5:1 against what
    // it is drawn on, and every check box and radio button frame 3:1.
    void readableUnderADarkTheme()
    {
        // The Adwaita dark palette is in place before the window starts and is restored when the
        // test returns, including after a failed check.
        const ScopedPalette dark(AdwaitaDark());
        WindowRun run;
        QVERIFY(run.StartShown());
        TForm1 *f = run.form.get();
        QStringList faint;
        // A pair below 4.5 is recorded rather than failed at once, labelled with the widget, the
        // colour group's number and the ratio to two decimals, so one run lists every faint pair.
        const auto check = [&faint](const QString &what, const QPalette &palette, QPalette::ColorGroup group,
                                    QPalette::ColorRole text, QPalette::ColorRole background) {
            const double ratio = ContrastRatio(palette.color(group, text), palette.color(group, background));
            if (ratio < 4.5)
                faint << QStringLiteral("%1 group %2: %3").arg(what).arg(int(group)).arg(ratio, 0, 'f', 2);
        };
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (QWidget *caption : QList<QWidget *>{f->CheckBox1, f->CheckBox2, f->CheckBox3, f->RadioButton1,
                                                     f->RadioButton2, f->GroupBox1, f->GroupBox2, f->Label1})
                check(caption->objectName() + caption->metaObject()->className(), caption->palette(), group,
                      QPalette::WindowText, QPalette::Window);
            // Flat buttons are checked against both Window and Button, the labels naming the flat
            // and the raised look; both must reach 4.5.
            for (QWidget *button : QList<QWidget *>{f->SpeedButton3, f->SpeedButton4}) {
                check("flat button", button->palette(), group, QPalette::ButtonText, QPalette::Window);
                check("flat button, raised", button->palette(), group, QPalette::ButtonText, QPalette::Button);
            }
            for (QWidget *box : QList<QWidget *>{f->ComboBox1, f->ComboBox2})
                check("drop-down", box->palette(), group, QPalette::ButtonText, QPalette::Button);
            for (QWidget *text : QList<QWidget *>{f->Edit1, f->Edit2, f->ListBox1, f->Memo1})
                check(text->metaObject()->className(), text->palette(), group, QPalette::Text, QPalette::Base);
            // The selected row's text is checked against the highlight colour rather than Base.
            check("selected row", f->ListBox1->palette(), group, QPalette::HighlightedText, QPalette::Highlight);
        }
        // Any faint pair fails here, and the comparison prints the whole list.
        QCOMPARE(faint, QStringList());
        // The disabled folder box is drawn in the disabled colours.
        QVERIFY(!f->Edit2->isEnabled());

        // Only unticked indicators are measured, since IndicatorFrameContrast reads the frame
        // across the middle of an empty indicator; each must reach 3.0, and a failure reports the
        // caption and the ratio.
        for (QAbstractButton *indicator : QList<QAbstractButton *>{f->CheckBox1, f->CheckBox2, f->RadioButton2}) {
            QVERIFY(!indicator->isChecked());
            const double contrast = IndicatorFrameContrast(indicator);
            QVERIFY2(contrast >= 3.0, qPrintable(QStringLiteral("%1: %2").arg(indicator->text()).arg(contrast)));
        }
    }

    // The window opens where it was closed, at the size it had, maximised
    // when it was; a place no screen shows gives way to the middle.
    void placeIsRemembered()
    {
        WindowRun run;
        // An empty result from AddGameInRegistry fails the test before the program starts.
        QVERIFY(!run.AddGameInRegistry().isEmpty());
        QVERIFY(run.Start());
        // With no stored place yet, the window must open centred on the primary screen's available
        // area.
        run.form->ShowPlaced();
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(run.form->geometry().center(), screen.center());

        const QRect place(screen.left() + 40, screen.top() + 30, 600, 500);
        run.form->setGeometry(place);
        // QTRY_COMPARE keeps polling, since the window system may apply the new geometry later.
        QTRY_COMPARE(run.form->geometry(), place);
        QVERIFY(run.form->close());
        const QString settings = QString::fromUtf8(run.Settings());
        // Closing writes the [Window] section with CRLF line ends, in the order Left, Top, Width,
        // Height, Maximized.
        QVERIFY2(settings.contains(QStringLiteral("[Window]\r\nLeft=%1\r\nTop=%2\r\nWidth=600\r\nHeight=500\r\n"
                                                  "Maximized=0\r\n").arg(place.left()).arg(place.top())),
                 qPrintable(settings));

        // A new form on the same platform must read the stored place back.
        run.form = StartProgram(run.platform);
        run.form->ShowPlaced();
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        QCOMPARE(run.form->geometry(), place);
        // ListBox1 widens by exactly the window's extra width: 225 at the 431-wide default plus
        // 600 − 431 gives 394.
        QCOMPARE(run.form->ListBox1->width(), 225 + 600 - 431);

        run.form->showMaximized();
        QTRY_VERIFY(run.form->isMaximized());
        QVERIFY(run.form->close());
        // While maximised the stored size stays the normal 600 by 500, with Maximized=1, so
        // showNormal after the next start returns to that size.
        QVERIFY(run.Settings().contains("Width=600\r\nHeight=500\r\nMaximized=1"));
        run.form = StartProgram(run.platform);
        run.form->ShowPlaced();
        QTRY_VERIFY(run.form->isMaximized());
        run.form->showNormal();
        QTRY_COMPARE(run.form->size(), place.size());
    }

    void placeThatCannotBeUsed_data()
    {
        // Each row gives the stored [Window] keys, the size expected, where an invalid QSize means
        // the screen's available size, and whether the window must be centred or need only overlap
        // the screen.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("centred");
        QTest::newRow("on a screen no longer there") << QByteArray("Left=-5000\r\nTop=-5000\r\nWidth=500\r\nHeight=480")
                                                     << QSize(500, 480) << true;
        QTest::newRow("smaller than the smallest") << QByteArray("Left=10\r\nTop=10\r\nWidth=100\r\nHeight=50")
                                                   << QSize(431, 460) << false;
        QTest::newRow("larger than the screen") << QByteArray("Left=0\r\nTop=0\r\nWidth=20000\r\nHeight=20000")
                                                << QSize() << false;
        QTest::newRow("not numbers") << QByteArray("Left=x\r\nTop=y\r\nWidth=wide\r\nHeight=high")
                                     << QSize(431, 460) << true;
    }

    void placeThatCannotBeUsed()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QSize, size);
        QFETCH(bool, centred);
        WindowRun run;
        QVERIFY(!run.AddGameInRegistry().isEmpty());
        // The settings are written before Start, with run=1 under [General] and the row's lines
        // under [Window].
        QVERIFY(run.WriteSettings("[General]\r\nrun=1\r\n[Window]\r\n" + stored + "\r\n"));
        QVERIFY(run.Start());
        run.form->ShowPlaced();
        QVERIFY(QTest::qWaitForWindowExposed(run.form.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(run.form->size(), size.isValid() ? size : screen.size());
        if (centred)
            QCOMPARE(run.form->geometry().center(), screen.center());
        else
            QVERIFY(screen.intersects(run.form->geometry()));
    }

    // The opener runs on its own: the window does not wait for it, and an
    // opener that fails is reported with what it said, when it ends.
    void openerResult_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("reported");
        QTest::newRow("opened") << QByteArray("exit 0\n") << QString();
        // The shell expands $1 to the path passed to the script; reported uses %1 for that path,
        // filled in at the end of the test.
        QTest::newRow("no tool found, as xdg-open says it")
            << QByteArray("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
            << "Cannot open \"%1\": xdg-open: no method available for opening '%1'";
        // An exit code with nothing written to stderr, and a kill by signal 9, both give the fixed
        // message about .galaxy files.
        QTest::newRow("the tool failed without a word") << QByteArray("exit 4\n")
                                                        << "Cannot open \"%1\": no program is set to open .galaxy files";
        QTest::newRow("killed") << QByteArray("kill -9 $$\n")
                                << "Cannot open \"%1\": no program is set to open .galaxy files";
    }

    void openerResult()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, reported);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The opener waits until the test lets it end.
        const QString go = dir.filePath("go");
        // The script checks every 0.02 seconds whether the go file exists and only then runs the
        // row's script, so it is still running when Open returns.
        const QString program = WriteOpener(dir.path(), "while [ ! -e '" + go.toUtf8() + "' ]; do sleep 0.02; done\n" + script);
        QVERIFY(!program.isEmpty());
        QStringList messages;
        // Each message FileOpener reports through the callback is collected in messages.
        FileOpener opener(program, [&messages](const QString &message) { messages << message; });
        // The file is never created; only its path reaches the script.
        const QString file = dir.filePath("Galaxy/f.galaxy");

        // Open must return while the script is still blocked on the go file.
        QVERIFY(opener.Open(file));
        // Back while the opener still runs.
        QCOMPARE(opener.Running(), 1);
        QCOMPARE(messages, QStringList());

        // Creating go releases the script; the test waits up to 20 seconds for Running to reach 0,
        // then expects either no message or exactly one, with every %1 replaced by the file path.
        QVERIFY(WriteFileBytes(go, ""));
        QTRY_COMPARE_WITH_TIMEOUT(opener.Running(), 0, 20000);
        QCOMPARE(messages, reported.isEmpty() ? QStringList() : QStringList{reported.arg(file)});
    }

    void openerThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        // With an empty program or a path that does not exist, Open returns false, nothing counts
        // as running, and the callback receives no message.
        QTest::newRow("no opener on the system") << QString();
        QTest::newRow("an opener that is gone") << "/nonexistent/xdg-open";
    }

    void openerThatCannotStart()
    {
        QFETCH(QString, program);
        QStringList messages;
        FileOpener opener(program, [&messages](const QString &message) { messages << message; });
        QVERIFY(!opener.Open(QStringLiteral("/tmp/Galaxy/f.galaxy")));
        QCOMPARE(opener.Running(), 0);
        QCOMPARE(messages, QStringList());
    }

    void folderDialogStart_data()
    {
        QTest::addColumn<bool>("gameInRegistry");
        QTest::addColumn<bool>("withExecutable");
        QTest::newRow("game found: its folder") << true << true;
        QTest::newRow("registry names a folder without the game: that folder") << true << false;
        QTest::newRow("nothing known: home") << false << false;
    }

    void folderDialogStart()
    {
        QFETCH(bool, gameInRegistry);
        QFETCH(bool, withExecutable);
        WindowRun run;
        // The home folder is expected unless a game is registered.
        QString expected = QDir::homePath();
        if (gameInRegistry) {
            const QString game = run.AddGameInRegistry();
            QVERIFY(!game.isEmpty());
            // Removing the executable leaves the registered folder without the game; the dialog is
            // still expected to start in that folder.
            if (!withExecutable)
                QVERIFY(QFile::remove(game + "StarCraft II.exe"));
            expected = game;
        }
        QVERIFY(run.Start());
        // With the game present the dialog is opened by a click on SpeedButton3; FolderStarts must
        // then hold exactly one start folder.
        if (withExecutable)
            QTest::mouseClick(run.form->SpeedButton3, Qt::LeftButton);
        // Without the game the dialog opened during start-up.
        QCOMPARE(run.platform.FolderStarts, QStringList{expected});
    }

    void installedCopyWritesIntoTheUsersFolders()
    {
        WindowRun run;
        const QString game = run.AddGameInRegistry();
        QVERIFY(!game.isEmpty());
        const QDir root(run.dir.path());
        QVERIFY(root.mkpath("usr/bin"));
        // The program, config and data folders all lie under the temporary root, and the root is
        // passed as the folder the program was started from.
        const StorageFolders folders = ChooseStorageFolders(
            root.filePath("usr/bin"), root.filePath("home/.config/quillmark"), root.filePath("home/.local/share/quillmark"));
        UseStorageFolders(folders, root.path());
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();

        // Starting writes settings.ini into the config folder and Natives.log into the data
        // folder.
        QVERIFY(QFile::exists(root.filePath("home/.config/quillmark/settings.ini")));
        QVERIFY(QFile::exists(root.filePath("home/.local/share/quillmark/Natives.log")));
        // SpeedButton4 writes natives.galaxy into a Galaxy folder under the data folder.
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QVERIFY(QFile::exists(root.filePath("home/.local/share/quillmark/Galaxy/natives.galaxy")));
        // Nothing beside the program, nothing in the folder it was started from.
        QCOMPARE(QDir(root.filePath("usr/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFile::exists(root.filePath("Natives.log")));
        QVERIFY(!root.exists("Galaxy"));
    }

    void commandLineFolder_data()
    {
        // In the folder column, {start} stands for the start folder and {up} for its parent, the
        // cleaned temporary root.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing named") << QStringList{"quillmark"} << "";
        QTest::newRow("a relative path") << QStringList{"quillmark", "mirror-4.4.0"} << "{start}/mirror-4.4.0";
        QTest::newRow("a relative path going up") << QStringList{"quillmark", "../data"} << "{up}/data";
        QTest::newRow("an absolute path") << QStringList{"quillmark", "/opt/data"} << "/opt/data";
        // After --, the next argument is taken as a folder even when it is itself --; a lone --
        // names no folder.
        QTest::newRow("-- ends the options") << QStringList{"quillmark", "--", "mirror"} << "{start}/mirror";
        QTest::newRow("a folder named --") << QStringList{"quillmark", "--", "--"} << "{start}/--";
        QTest::newRow("-- alone") << QStringList{"quillmark", "--"} << "";
    }

    // An installed copy, whose logs and exports go to the user's data folder,
    // still takes a relative path from the folder it was started in: nothing
    // changes the current directory, and the path is resolved beforehand.
    void commandLineFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        QTemporaryDir root;
        const QString start = QDir(root.path()).filePath("start");
        QVERIFY(QDir().mkpath(start));
        // The current directory is recorded so the test can prove UseStorageFolders leaves it
        // unchanged.
        const QString before = QDir::currentPath();
        UseStorageFolders(ChooseStorageFolders(QDir(root.path()).filePath("usr/bin"),
                                               QDir(root.path()).filePath("home/.config/quillmark"),
                                               QDir(root.path()).filePath("home/.local/share/quillmark")),
                          start);
        QCOMPARE(QDir::currentPath(), before);
        QCOMPARE(WorkFolder, QDir(root.path()).filePath("home/.local/share/quillmark"));
        // replace changes folder in place and returns it; ../data from start resolves to the
        // root's data folder.
        QCOMPARE(CommandLineFolder(arguments, start),
                 folder.replace("{start}", start).replace("{up}", QDir::cleanPath(root.path())));
        // ResetGlobals is reached only when every check above passed, since a failing check
        // returns first.
        ResetGlobals();
    }
};

QUILLMARK_TEST(DesktopTest)
#include "tst_desktop.moc"
