/*
 * Checks which widget changes run the form's handlers and what happens when an error escapes one.
 * init builds a fresh WindowRun on SmallGameFiles() with the versions Base100 and Base200 before
 * each test slot, and cleanup destroys it afterwards, so f points at the current form only between
 * the two. Each test drives the widgets by program calls, clicks or keys, then reads the results
 * from the settings text, the rows of ListBox1, globals such as VersionPath and Groups, and the
 * calls run records under platform.
 */
#include "windowfixture.h"
#include "support/testmain.h"

#include "groupdata/records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

// Which changes run which handler, and what happens to an error that escapes one.
class EventsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowRun> run;
    // f borrows the form that run owns and is cleared together with it.
    TForm1 *f = nullptr;

    QString SettingsText() const { return QString::fromUtf8(run->Settings()); }

    // The qualified name reaches the free ClickRow, which this member's own name hides inside the
    // class.
    void ClickRow(int row) { ::ClickRow(f->ListBox1, row); }
    // Counts recorded calls that begin with prefix.
    int CountCalls(const QString &prefix) const { return int(run->CallsStartingWith(prefix).size()); }

private slots:
    void init()
    {
        run = std::make_unique<WindowRun>();
        QVERIFY(run->StartShown(SmallGameFiles(), {"Base100", "Base200"}));
        f = run->form.get();
    }

    void cleanup()
    {
        // Destroying run closes this test's window before the next init builds another.
        run.reset();
        f = nullptr;
    }

    void checkBoxSetByTheProgramRunsItsHandler()
    {
        // A change made by the program still runs the handler, which writes CopySelected=1.
        f->CheckBox1->setChecked(true);
        QVERIFY(SettingsText().contains("CopySelected=1"));

        // The same state again changes nothing and runs nothing: a write would
        // have replaced the hand-made value.
        QVERIFY(run->WriteSettings(run->Settings().replace("CopySelected=1", "CopySelected=7")));
        f->CheckBox1->setChecked(true);
        QVERIFY(SettingsText().contains("CopySelected=7"));

        f->CheckBox1->setChecked(false);
        QVERIFY(SettingsText().contains("CopySelected=0"));
    }

    void dropDownSetByTheProgramRunsNothing()
    {
        // Index changes made by the program run no handler: no PatchVersion is written and the
        // list keeps all 5 rows.
        f->ComboBox2->setCurrentIndex(0);
        f->ComboBox1->setCurrentIndex(1);
        QVERIFY(!SettingsText().contains("PatchVersion"));
        QCOMPARE(Rows(f->ListBox1).size(), 5);
    }

    void dropDownChosenByTheUserRunsItsHandler()
    {
        f->ComboBox2->setFocus();
        // Up moves from the current entry to the one before it, Base100, and the handler writes it
        // to the settings.
        QTest::keyClick(f->ComboBox2, Qt::Key_Up);
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("Base100"));
        QVERIFY(SettingsText().contains("PatchVersion=Base100"));
        // Chosen versions take effect at once.
        QCOMPARE(VersionPath, QStringLiteral("Versions/Base100/"));
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("Base100"));

        f->ComboBox1->setFocus();
        QTest::keyClick(f->ComboBox1, Qt::Key_Down);
        QCOMPARE(f->ComboBox1->currentIndex(), 1);
        QCOMPARE(Rows(f->ListBox1), QStringList({"ResetDoors", "DoorIsLocked"}));
    }

    void everyKeystrokeRefreshesTheList()
    {
        // The list is refilled after each key; two backspaces empty the query and bring back all 5
        // rows.
        QTest::keyClick(f->Edit1, Qt::Key_D);
        QCOMPARE(Rows(f->ListBox1), QStringList({"DoorIsOpen"}));
        QTest::keyClick(f->Edit1, Qt::Key_O);
        QCOMPARE(Rows(f->ListBox1), QStringList({"DoorIsOpen", "CloseDoor"}));
        QTest::keyClick(f->Edit1, Qt::Key_Backspace);
        QTest::keyClick(f->Edit1, Qt::Key_Backspace);
        QCOMPARE(Rows(f->ListBox1).size(), 5);
    }

    void radioButtonsSwitchTheKind()
    {
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1), QStringList({"c_doorCount", "c_unitLimit"}));
        QTest::mouseClick(f->RadioButton1, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1).size(), 5);
    }

    void rowChosenByTheUserShowsIt()
    {
        ClickRow(1);
        QCOMPARE(f->Label1->text(), QStringLiteral("native function"));
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("void CloseDoor (int door)\nsection: natives"));

        // Keyboard selection shows the next row.
        QTest::keyClick(f->ListBox1, Qt::Key_Down);
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("unit UnitCreate (string type)\nsection: natives"));

        // A click on the row already selected shows it again.
        f->CheckBox1->setChecked(true);
        ClickRow(2);
        QCOMPARE(CountCalls("clipboard: UnitCreate"), 1);
        ClickRow(2);
        QCOMPARE(CountCalls("clipboard: UnitCreate"), 2);
    }

    void refillingTheListShowsNothing()
    {
        ClickRow(0);
        QCOMPARE(f->Label1->text(), QStringLiteral("native function"));
        // With the pane and label cleared, refilling the list by typing, by the radio button and
        // by CheckBox2 must leave both empty and no row selected.
        f->Memo1->clear();
        f->Label1->clear();
        QTest::keyClicks(f->Edit1, "e");
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        f->CheckBox2->setChecked(true);
        QCOMPARE(f->Label1->text(), QString());
        QCOMPARE(f->Memo1->toPlainText(), QString());
        QVERIFY(f->ListBox1->selectedItems().isEmpty());
    }

    void errorInAHandlerIsShownAndTheWindowGoesOn()
    {
        const QString goodPath = SettingsPath;
        // Pointing SettingsPath into a folder that does not exist makes the next settings write
        // fail; the error must be the last platform call.
        SettingsPath = run->dir.path() + "/gone/settings.ini";
        QTest::mouseClick(f->CheckBox2, Qt::LeftButton);
        QCOMPARE(run->platform.Calls.last(), "error: Unable to write to " + SettingsPath + ".");
        // The handler stopped before refilling: still declaration order.
        QCOMPARE(Rows(f->ListBox1).first(), QStringLiteral("DoorIsOpen"));

        // With the path restored, typing still refills the list, and only the one error was
        // reported.
        SettingsPath = goodPath;
        QTest::keyClicks(f->Edit1, "zet");
        QCOMPARE(Rows(f->ListBox1), QStringList({"Zeta"}));
        QCOMPARE(CountCalls("error"), 1);
    }

    void errorFromAGroupLoadStopsTheHandler()
    {
        // A start that leaves Game Data unread.
        run.reset();
        run = std::make_unique<WindowRun>();
        // A new run starts with load=0 under [File2], so group 2 is left unread.
        QVERIFY(run->WriteSettings("[General]\r\nrun=1\r\n[File2]\r\nload=0\r\n"));
        QVERIFY(run->StartShown());
        f = run->form.get();
        // Game Data's parse log cannot be created: a folder stands at its name.
        QVERIFY(QDir(run->dir.path()).mkdir("Game Data.log"));
        f->ComboBox1->setFocus();
        // End selects the last group, index 2.
        QTest::keyClick(f->ComboBox1, Qt::Key_End);
        QCOMPARE(f->ComboBox1->currentIndex(), 2);
        QVERIFY(!f->CheckBox3->isChecked());

        // Ticking CheckBox3 records load=1 in the settings, but the load fails: group 2 stays
        // unloaded and the list stays empty.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QVERIFY(run->platform.Calls.last().startsWith("error: Cannot create file \""));
        QVERIFY(run->platform.Calls.last().contains("Game Data.log"));
        QVERIFY(!Groups[2]->Loaded);
        QVERIFY(SettingsText().contains("[File2]\r\nload=1"));
        QCOMPARE(f->ListBox1->count(), 0);

        // Once the obstacle is gone, the next click loads the group.
        QVERIFY(QDir(run->dir.path()).rmdir("Game Data.log"));
        // The first click unticks and the second ticks again, which now loads the group.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QVERIFY(Groups[2]->Loaded);
        QCOMPARE(Groups[2]->LastConstant, 1);
    }
};

QUILLMARK_TEST(EventsTest)
#include "tst_events.moc"
