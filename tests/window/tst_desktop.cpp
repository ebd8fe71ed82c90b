// How the window fits a desktop: tooltips, keys, the detail pane under a dark
// theme, where the folder dialog opens, and an installed copy's folders.
#include "windowfixture.h"
#include "support/testmain.h"

#include "app/storage.h"
#include "groupdata/records.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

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
        const QHash<QString, QWidget *> controls = {
            {"CheckBox3", f->CheckBox3}, {"Edit2", f->Edit2}, {"SpeedButton4", f->SpeedButton4},
            {"SpeedButton3", f->SpeedButton3}, {"ComboBox2", f->ComboBox2}};
        QVERIFY(controls.contains(control));
        QVERIFY2(controls.value(control)->toolTip().size() > 10, qPrintable(controls.value(control)->toolTip()));
    }

    void downInTheSearchBoxGoesToTheFirstRow()
    {
        WindowRun run;
        QVERIFY(run.StartShown());
        TForm1 *f = run.form.get();
        f->activateWindow();
        f->Edit1->setFocus();
        QVERIFY(f->ListBox1->count() > 1);
        const QString first = f->ListBox1->item(0).data().toString();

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
        QTest::keyClicks(f->Edit1, "qqq");
        QCOMPARE(f->ListBox1->count(), 0);
        QTest::keyClick(f->Edit1, Qt::Key_Down);
        QVERIFY(f->Edit1->hasFocus());
        QCOMPARE(f->Memo1->toPlainText().contains("qqq"), false);
    }

    void returnOnARowOpensIt_data()
    {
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
        if (group != 0) {
            f->ComboBox1->setFocus();
            QTest::keyClick(f->ComboBox1, Qt::Key_Down);
            QCOMPARE(f->ComboBox1->currentIndex(), group);
        }
        const QStringList rows = Rows(f->ListBox1);
        QCOMPARE(rows.count(row), 1);
        ClickRow(f->ListBox1, int(rows.indexOf(row)));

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
        QPalette dark(QColor(0x30, 0x30, 0x30), QColor(0x24, 0x24, 0x24));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(dark);

        WindowRun run;
        const bool shown = run.StartShown();
        QApplication::setPalette(before);
        QVERIFY(shown);
        TForm1 *f = run.form.get();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QCOMPARE(f->Memo1->palette().color(group, QPalette::Base), QColor(Qt::white));
            QCOMPARE(f->Memo1->palette().color(group, QPalette::Text), QColor(Qt::black));
        }
        // And it is drawn so: the pane's empty lower right corner is white.
        f->Memo1->clear();
        const QImage image = f->Memo1->viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 5, image.height() - 5), QColor(Qt::white));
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
        QString expected = QDir::homePath();
        if (gameInRegistry) {
            const QString game = run.AddGameInRegistry();
            QVERIFY(!game.isEmpty());
            if (!withExecutable)
                QVERIFY(QFile::remove(game + "StarCraft II.exe"));
            expected = game;
        }
        QVERIFY(run.Start());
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
        const StorageFolders folders = ChooseStorageFolders(
            root.filePath("usr/bin"), root.filePath("home/.config/quillmark"), root.filePath("home/.local/share/quillmark"));
        UseStorageFolders(folders);
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();

        QVERIFY(QFile::exists(root.filePath("home/.config/quillmark/settings.ini")));
        QVERIFY(QFile::exists(root.filePath("home/.local/share/quillmark/Natives.log")));
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QVERIFY(QFile::exists(root.filePath("home/.local/share/quillmark/Galaxy/natives.galaxy")));
        // Nothing beside the program, nothing in the folder it was started from.
        QCOMPARE(QDir(root.filePath("usr/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFile::exists(root.filePath("Natives.log")));
        QVERIFY(!root.exists("Galaxy"));
    }
};

QUILLMARK_TEST(DesktopTest)
#include "tst_desktop.moc"
