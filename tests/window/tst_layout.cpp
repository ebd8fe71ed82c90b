/*
 * Checks the main window as WindowRun::Start creates it: title and size limits, fonts, each
 * control's parent, caption, geometry, visibility and enabled state, how resizing moves controls,
 * starting states, focus policies and the Tab order. init starts a fresh run, shows the form and
 * waits for it to be exposed before any check, and cleanup drops the run. Control maps the names
 * used in data rows to the form's members, and Caption reads whichever text a widget kind shows.
 */
#include "windowfixture.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

// The window as the user first sees it: every control where it belongs, with
// its caption, state and place in the tab order.
class LayoutTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowRun> run;

    // The table is rebuilt on each call; an unknown name yields nullptr, which controls() rejects
    // with QVERIFY.
    QWidget *Control(const QString &name) const
    {
        TForm1 *f = run->form.get();
        const QHash<QString, QWidget *> controls = {
            {"Edit1", f->Edit1}, {"ListBox1", f->ListBox1}, {"SpeedButton1", f->SpeedButton1},
            {"GroupBox1", f->GroupBox1}, {"ComboBox1", f->ComboBox1}, {"GroupBox2", f->GroupBox2},
            {"ComboBox2", f->ComboBox2}, {"SpeedButton3", f->SpeedButton3},
            {"SpeedButton4", f->SpeedButton4}, {"RadioButton1", f->RadioButton1},
            {"RadioButton2", f->RadioButton2}, {"SpeedButton5", f->SpeedButton5}, {"Edit2", f->Edit2},
            {"CheckBox1", f->CheckBox1}, {"CheckBox2", f->CheckBox2}, {"CheckBox3", f->CheckBox3},
            {"CheckBox4", f->CheckBox4}, {"Label1", f->Label1}, {"Memo1", f->Memo1},
        };
        return controls.value(name);
    }

    // Buttons are tried first, which covers check boxes, radio buttons and tool buttons; combo
    // boxes, lists and the memo fall through to an empty caption, as their data rows expect.
    static QString Caption(QWidget *w)
    {
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            return b->text();
        if (auto *g = qobject_cast<QGroupBox *>(w))
            return g->title();
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *l = qobject_cast<QLabel *>(w))
            return l->text();
        return QString();
    }

private slots:
    void init()
    {
        run = std::make_unique<WindowRun>();
        QVERIFY(run->Start());
        run->form->show();
        // Geometry and visibility are checked only once the window is on screen, since isVisible
        // is false before show.
        QVERIFY(QTest::qWaitForWindowExposed(run->form.get()));
    }

    void cleanup() { run.reset(); }

    void window()
    {
        TForm1 *f = run->form.get();
        QCOMPARE(f->windowTitle(), QStringLiteral("Quillmark"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Quillmark"));
        QCOMPARE(f->size(), QSize(431, 460));
        QCOMPARE(f->minimumSize(), QSize(431, 460));
        // There is no practical upper limit on the window's size.
        QVERIFY(f->maximumWidth() > 4000 && f->maximumHeight() > 4000);
        QVERIFY(f->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(f->windowFlags() & Qt::WindowMinimizeButtonHint);
        // The form uses the application font's pixel size but never less than 11: a 9-pixel font
        // gives 11, and a 13-pixel font gives 13.
        const int pixels = std::max(11, QFontInfo(QApplication::font()).pixelSize());
        QCOMPARE(f->font().pixelSize(), pixels);
        QCOMPARE(f->Memo1->font().pixelSize(), pixels);
        QVERIFY(f->Memo1->font().fixedPitch());
        QCOMPARE(f->Memo1->palette().color(QPalette::Text), QColor(Qt::black));
        QVERIFY(f->Memo1->isReadOnly());
        QCOMPARE(Form1, f);
    }

    // Run again on a screen of another pixel ratio (QUILLMARK_EXPECT_DPR
    // names it), every place above holds in the window's own pixels, and
    // the window is drawn with that many times the pixels.
    void pixelRatio()
    {
        // Without the variable, the screen is assumed to have a ratio of 1.
        const double expected = qEnvironmentVariableIsSet("QUILLMARK_EXPECT_DPR")
                                    ? qEnvironmentVariable("QUILLMARK_EXPECT_DPR").toDouble()
                                    : 1.0;
        TForm1 *f = run->form.get();
        QCOMPARE(f->devicePixelRatio(), expected);
        const QImage image = f->grab().toImage();
        // The grabbed image is scaled by the ratio and rounded: at 1.25 it is 539×575 (538.75
        // rounds up), while size() stays in window pixels.
        QCOMPARE(image.size(), QSize(qRound(431 * expected), qRound(460 * expected)));
        QCOMPARE(f->size(), QSize(431, 460));
    }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");

        // enabled defaults to true, and only Edit2 is expected to be disabled. Positions of
        // controls inside a group box are relative to that box.
        auto row = [](const char *name, const char *parent, const char *caption, QRect geometry,
                      bool shown, bool enabled = true) {
            QTest::newRow(name) << QString(name) << QString(parent) << QString(caption) << geometry
                                << shown << enabled;
        };
        row("SpeedButton1", "Form1", "load natives", {118, 332, 74, 24}, false);
        row("Memo1", "Form1", "", {1, 384, 422, 73}, true);
        row("Edit1", "Form1", "", {18, 8, 153, 21}, true);
        row("ListBox1", "Form1", "", {198, 8, 225, 370}, true);
        row("GroupBox1", "Form1", "File", {7, 104, 185, 85}, true);
        row("SpeedButton4", "GroupBox1", "view source", {11, 53, 71, 22}, true);
        row("SpeedButton5", "GroupBox1", "add custom", {104, 60, 78, 22}, false);
        row("ComboBox1", "GroupBox1", "", {12, 17, 110, 21}, true);
        row("CheckBox3", "GroupBox1", "load", {145, 19, 17, 17}, true);
        row("GroupBox2", "Form1", "Options", {7, 195, 185, 110}, true);
        row("SpeedButton3", "GroupBox2", "set sc2 dir", {11, 53, 71, 22}, true);
        row("ComboBox2", "GroupBox2", "", {11, 17, 111, 21}, true);
        row("Edit2", "GroupBox2", "", {3, 83, 179, 21}, true, false);
        row("RadioButton1", "Form1", "functions", {21, 35, 71, 17}, true);
        row("RadioButton2", "Form1", "constants", {98, 35, 71, 17}, true);
        row("CheckBox1", "Form1", "copy selected to clipboard", {21, 81, 153, 17}, true);
        row("CheckBox2", "Form1", "sort by name", {21, 58, 84, 17}, true);
        row("CheckBox4", "Form1", "search names and hints", {21, 313, 160, 17}, true);
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);

        QWidget *w = Control(name);
        QVERIFY(w);
        // Form1 is not in Control's table, so it maps to the form itself.
        QWidget *expectedParent = parent == "Form1" ? run->form.get() : Control(parent);
        QCOMPARE(w->parentWidget(), expectedParent);
        QCOMPARE(Caption(w), caption);
        // Each keeps its place and height; a caption in a font larger than
        // the 11 pixels the window was drawn for may widen a control, and a
        // frame widens to hold it.
        if (name == "ListBox1") {
            // It begins right of the left column, however wide that grew.
            QCOMPARE(w->geometry().right(), geometry.right());
            // The list's right edge, top and height stay fixed, so a left column widened by a
            // larger font makes the list narrower from the left.
            QCOMPARE(w->y(), geometry.y());
            QCOMPARE(w->height(), geometry.height());
            QVERIFY(w->x() >= geometry.x());
        } else {
            QCOMPARE(w->pos(), geometry.topLeft());
            QCOMPARE(w->height(), geometry.height());
            QVERIFY2(w->width() >= geometry.width(), qPrintable(QString::number(w->width())));
            // Only the pane must keep its exact width at the smallest size.
            if (name == "Memo1")
                QCOMPARE(w->width(), geometry.width());
        }
        QCOMPARE(w->isVisible(), shown);
        QCOMPARE(w->isEnabled(), enabled);
    }

    void searchTextsBoxSitsInTheFreeBand()
    {
        // Below the options and above the label, clear of every other
        // control of the window, hidden ones included.
        TForm1 *f = run->form.get();
        const QRect box = f->CheckBox4->geometry();
        // QRect::bottom() is top + height - 1: GroupBox2 ends at 304 and Label1 starts at 365,
        // leaving rows 313 to 329 for the 17-pixel box.
        QVERIFY(box.top() >= f->GroupBox2->geometry().bottom());
        QVERIFY(box.bottom() < f->Label1->geometry().top());
        for (QWidget *other : f->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Top-level children, such as dialogs parented to the form, have their own windows and
            // are not compared.
            if (other != f->CheckBox4 && !other->isWindow())
                QVERIFY2(!other->geometry().intersects(box), qPrintable(other->objectName() + other->metaObject()->className()));
        }
    }

    void captionsFit()
    {
        int checked = 0;
        // CaptionsCut returns each caption that does not fit and, through checked, counts the
        // controls it examined.
        QCOMPARE(CaptionsCut(run->form.get(), &checked), QStringList());
        // The radio buttons, the check boxes and the two visible flat buttons at least.
        QVERIFY(checked >= 7);
    }

    // Beyond the smallest size, the list and the pane take all the width and
    // share the height equally; every other control stays where it was.
    void resizing_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(431, 460);
        QTest::newRow("wider") << QSize(900, 460);
        QTest::newRow("taller, even") << QSize(431, 860);
        QTest::newRow("taller, odd") << QSize(431, 861);
        QTest::newRow("both") << QSize(1280, 1000);
    }

    void resizing()
    {
        QFETCH(QSize, size);
        TForm1 *f = run->form.get();
        // Every direct child's geometry is recorded to show that all but three stay in place.
        QHash<QWidget *, QRect> before;
        for (QWidget *w : f->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            before.insert(w, w->geometry());
        const QRect list = f->ListBox1->geometry();
        const QRect pane = f->Memo1->geometry();
        const QPoint label = f->Label1->pos();

        f->resize(size);
        QCOMPARE(f->size(), size);
        const int dw = size.width() - 431;
        const int dh = size.height() - 460;
        // The list takes all the extra width and half the extra height, rounded down by integer
        // division.
        QCOMPARE(f->ListBox1->geometry(), list.adjusted(0, 0, dw, dh / 2));
        QCOMPARE(f->Memo1->geometry(), pane.adjusted(0, dh / 2, dw, dh));
        // An odd extra pixel goes to the pane: at 861 high, dh is 401, the list grows by 200, and
        // the pane moves down 200 and grows by 201.
        QCOMPARE(f->Memo1->height() - pane.height() - (f->ListBox1->height() - list.height()), dh % 2);
        // The label names the declaration in the pane: it stays just above it.
        QCOMPARE(f->Label1->pos(), label + QPoint(0, dh / 2));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.key() != f->ListBox1 && it.key() != f->Memo1 && it.key() != f->Label1)
                QCOMPARE(it.key()->geometry(), it.value());
        }

        // Smaller than the smallest is refused.
        f->resize(200, 200);
        // The minimum size clamps the resize, and the list and pane return to their original
        // geometry.
        QCOMPARE(f->size(), QSize(431, 460));
        QCOMPARE(f->ListBox1->geometry(), list);
        QCOMPARE(f->Memo1->geometry(), pane);
    }

    void startStates()
    {
        TForm1 *f = run->form.get();
        QVERIFY(f->RadioButton1->isChecked());
        QVERIFY(!f->RadioButton2->isChecked());
        QVERIFY(!f->CheckBox1->isChecked());
        QVERIFY(!f->CheckBox2->isChecked());
        QVERIFY(!f->CheckBox4->isChecked());
        QCOMPARE(f->Label1->text(), QString());
        // The label's resting place at the smallest size, just above the pane's top at 384.
        QCOMPARE(f->Label1->pos(), QPoint(8, 365));
        // The open dialog exists from the start but is not shown.
        QVERIFY(f->OpenDialog1);
        QVERIFY(!f->OpenDialog1->isVisible());
        QVERIFY(f->ListBox1->uniformItemSizes());
    }

    void buttonsTakeNoFocus()
    {
        TForm1 *f = run->form.get();
        for (QWidget *w : {static_cast<QWidget *>(f->SpeedButton1), static_cast<QWidget *>(f->SpeedButton3),
                           static_cast<QWidget *>(f->SpeedButton4), static_cast<QWidget *>(f->SpeedButton5),
                           static_cast<QWidget *>(f->Label1)})
            QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        // The pane takes focus on click only, so Tab passes over it.
        QCOMPARE(f->Memo1->focusPolicy(), Qt::ClickFocus);
    }

    void tabOrder()
    {
        // The order in which Tab walks the controls that take focus.
        TForm1 *f = run->form.get();
        const QList<QWidget *> expected = {f->Edit1, f->ListBox1, f->ComboBox1, f->CheckBox3, f->ComboBox2,
                                           f->Edit2, f->RadioButton1, f->RadioButton2, f->CheckBox1,
                                           f->CheckBox2, f->CheckBox4};
        QList<QWidget *> chain;
        QWidget *w = f->Edit1;
        // The walk starts at Edit1 and follows nextInFocusChain until it comes back; the cap of 40
        // ends a chain that never returns to Edit1.
        do {
            // TabFocus is also a bit of StrongFocus, so this keeps every control that Tab can
            // reach and drops click-only and no-focus ones.
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w;
            w = w->nextInFocusChain();
        } while (w != f->Edit1 && chain.size() < 40);
        QCOMPARE(chain, expected);
    }
};

QUILLMARK_TEST(LayoutTest)
#include "tst_layout.moc"
