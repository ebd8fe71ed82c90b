/*
 * Qt Test cases that drive the main window's start-up, each through its own WindowRun fixture. A
 * case first prepares a game folder, registry entries, stored settings, dialog answers or reader
 * faults, then calls Start. It then checks the settings text, the platform calls that were
 * recorded, the globals GameDir, GameDirSource, VersionPath and Groups, and the widgets. Three
 * helpers turn settings bytes, combo boxes and recorded calls into strings so they can be compared
 * whole. Data-driven cases pair a _data slot with the slot of the same name.
 */
#include "windowfixture.h"
#include "support/oddfiles.h"
#include "support/testmain.h"

#include "gamefolder/gamedir.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Splits the settings text on CRLF or LF, so files written with either ending compare the same.
// The empty element that a final newline leaves is dropped: "a\r\nb\r\n" gives {"a","b"}, and
// empty text gives an empty list.
QStringList SettingsLines(const QByteArray &text)
{
    // "\r\n" comes first in the alternation, so a CRLF is consumed whole and no stray "\r" is left
    // on a line.
    QStringList lines = QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\r\n|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Item texts in index order, so a combo's whole contents can be compared in one QCOMPARE.
QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Keeps the recorded calls that start with prefix and joins them with newlines. The result is an
// empty QString when none match, so comparing it against QString() asserts that no call of that
// kind happened.
QString Calls(const RecordingPlatform &platform, const QString &prefix)
{
    QStringList matching;
    for (const QString &call : platform.Calls) {
        if (call.startsWith(prefix))
            matching << call;
    }
    return matching.join(u'\n');
}

} // namespace

// The start-up sequence: finding the game, the first-run defaults, the folder
// dialog, the patch versions, the groups and the first list.
class StartUpTest : public QObject
{
    Q_OBJECT

private slots:
    // A game found through the registry with no settings written first: the window opens without a
    // message or folder dialog, and every group is read.
    void firstStartWithGameInRegistry()
    {
        WindowRun run;
        const QString game = run.AddGameInRegistry();
        QVERIFY(!game.isEmpty());
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();

        // A first start writes the run marker and turns on loading for each of the three File
        // sections.
        QCOMPARE(SettingsLines(run.Settings()),
                 QStringList({"[General]", "run=1", "[File0]", "load=1", "[File1]", "load=1", "[File2]",
                              "load=1"}));
        QCOMPARE(Calls(run.platform, "message"), QString());
        QCOMPARE(Calls(run.platform, "folder"), QString());
        // 1 after registry detection, as against 2 after the folder dialog and 0 when no folder is
        // accepted in the cases below.
        QCOMPARE(GameDirSource, 1);
        QCOMPARE(GameDir, game);
        QCOMPARE(f->Edit2->text(), game);
        QCOMPARE(ComboItems(f->ComboBox2), QStringList({"Base100"}));
        // Built from the only version folder the fixture game holds.
        QCOMPARE(VersionPath, QStringLiteral("Versions/Base100/"));

        QCOMPARE(ComboItems(f->ComboBox1), QStringList({"Natives", "Triggers", "Game Data"}));
        QCOMPARE(f->ComboBox1->currentIndex(), 0);
        // Every group is read on a first start, Game Data too.
        for (int n = 0; n < GroupCount; ++n) {
            QVERIFY(Groups[n]->Load);
            QVERIFY(Groups[n]->Loaded);
        }
        // Matches the last index of the two constants that the pane reports for Game Data; a
        // record that was just created holds -1.
        QCOMPARE(Groups[2]->LastConstant, 1);
        QVERIFY(f->CheckBox3->isChecked());
        QCOMPARE(f->CheckBox3->text(), QStringLiteral("load"));
        QVERIFY(f->RadioButton1->isChecked());
        // File order, unsorted: compare storedOptionsAreAppliedAndWrittenBack, where SortByName
        // puts alphaSetup first.
        QCOMPARE(Rows(f->ListBox1),
                 QStringList({"DoorIsOpen", "CloseDoor", "UnitCreate", "alphaSetup", "Zeta"}));
        QCOMPARE(f->Memo1->toPlainText(),
                 QStringLiteral("parsing Natives:\nfound 5 functions\nfound 2 constants\n"
                                "parsing Triggers:\nfound 2 functions\nfound 1 constants\n"
                                "parsing Game Data:\nfound 0 functions\nfound 2 constants"));
        // The cursor is left at the start of the pane's report.
        QCOMPARE(f->Memo1->textCursor().position(), 0);
    }

    void folderChosenInDialog()
    {
        WindowRun run;
        const QString game = MakeFixtureGame(run.dir.path(), SmallGameFiles());
        QVERIFY(!game.isEmpty());
        // The answer has the game path's trailing separator cut off; GameDir must still equal
        // game, so the separator is added back.
        run.platform.FolderAnswers << game.chopped(1);
        QVERIFY(run.Start());

        QCOMPARE(Calls(run.platform, "message"),
                 QStringLiteral("message: Couldn't detect starcraft 2 directory. Please choose it manually"));
        QCOMPARE(Calls(run.platform, "folder"), QStringLiteral("folder dialog: Select directory..."));
        QCOMPARE(GameDirSource, 2);
        QCOMPARE(GameDir, game);
        // The folder chosen in the dialog is stored as CustomPath.
        QVERIFY(SettingsLines(run.Settings()).contains("CustomPath=" + game));
        QCOMPARE(Rows(run.form->ListBox1).size(), 5);
    }

    // A stored CustomPath that holds no game, with a registered game present and no dialog answer
    // queued.
    void customPathWithoutGame()
    {
        WindowRun run;
        run.AddGameInRegistry();
        QVERIFY(run.WriteSettings("[SC2]\r\nCustomPath=" + run.dir.path().toUtf8() + "/nothing/\r\n"
                                  "[General]\r\nrun=1\r\n"));
        QVERIFY(run.Start());

        // The stored folder wins over the registry, which is never asked.
        QCOMPARE(Calls(run.platform, "registry"), QString());
        // The exact call list: only the message and the dialog, in that order.
        QCOMPARE(run.platform.Calls,
                 QStringList({"message: Couldn't detect starcraft 2 directory. Please choose it manually",
                              "folder dialog: Select directory..."}));
        QCOMPARE(GameDirSource, 0);
        QCOMPARE(run.form->ComboBox1->count(), 0);
        QCOMPARE(run.form->ComboBox2->count(), 0);
        QCOMPARE(run.form->Edit2->text(), QString());
        // With no folder accepted, no group record exists.
        QVERIFY(!Groups[0]);
    }

    // The dialog is answered with the temporary folder itself, which holds neither a game nor game
    // data.
    void folderWithoutGameChosen()
    {
        WindowRun run;
        run.platform.FolderAnswers << run.dir.path();
        QVERIFY(run.Start());
        QCOMPARE(run.CallsStartingWith("message: "),
                 QStringList({"message: Couldn't detect starcraft 2 directory. Please choose it manually",
                              QStringLiteral("message: \"%1\" holds neither StarCraft II nor its game data")
                                  .arg(QDir::toNativeSeparators(run.dir.path()))}));
        QCOMPARE(GameDirSource, 0);
        // A rejected folder is not stored as CustomPath.
        QVERIFY(!SettingsLines(run.Settings()).join(u'\n').contains("CustomPath"));
        QCOMPARE(run.form->ComboBox1->count(), 0);
        QCOMPARE(run.form->Memo1->toPlainText(), NoSourceNotes.join(u'\n'));
    }

    // No registry entry and no dialog answer: the window still opens, and the controls can be used
    // without any error.
    void dialogCancelledLeavesAWindowThatSaysWhatToDo()
    {
        WindowRun run;
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));

        // How to choose a folder, and where to get game data.
        QCOMPARE(f->Memo1->toPlainText(),
                 QStringLiteral("No StarCraft II folder is chosen: choose the game's folder, or a folder of its "
                                "game data, with \"set sc2 dir\".\n"
                                "To get game data: git clone --depth 1 https://github.com/Talv/sc2-data-trigger.git"));
        QCOMPARE(f->ComboBox1->count(), 0);
        QCOMPARE(f->ListBox1->count(), 0);
        // Types a filter, then clicks the second radio button, both option boxes, the load box and
        // the speed button, none of which may raise an error.
        QTest::keyClicks(f->Edit1, "door");
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        QTest::mouseClick(f->CheckBox2, Qt::LeftButton);
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(Calls(run.platform, "error"), QString());
        QCOMPARE(f->ListBox1->count(), 0);
        QVERIFY(!Groups[0]);
        // No group to load: the load box does not keep the tick.
        QVERIFY(!f->CheckBox3->isChecked());
        // The options were stored; the load box changed no setting.
        QCOMPARE(SettingsLines(run.Settings()),
                 QStringList({"[General]", "run=1", "SortByName=1", "CopySelected=1", "[File0]", "load=1",
                              "[File1]", "load=1", "[File2]", "load=1"}));
    }

    // SortByName drives CheckBox2 and CopySelected drives CheckBox1; the groups with load=0 stay
    // unread.
    void storedOptionsAreAppliedAndWrittenBack()
    {
        WindowRun run;
        run.AddGameInRegistry();
        // "0x1" reads as true; writing the option back stores it as "1".
        QVERIFY(run.WriteSettings("[General]\r\nrun=1\r\nSortByName=0x1\r\nCopySelected=00\r\n"
                                  "[File0]\r\nload=1\r\n[File1]\r\nload=0\r\n[File2]\r\nload=0\r\n"));
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();

        QVERIFY(f->CheckBox2->isChecked());
        QVERIFY(!f->CheckBox1->isChecked());
        // Sorted without regard to case, so alphaSetup comes before CloseDoor.
        QCOMPARE(Rows(f->ListBox1),
                 QStringList({"alphaSetup", "CloseDoor", "DoorIsOpen", "UnitCreate", "Zeta"}));
        const QStringList lines = SettingsLines(run.Settings());
        QVERIFY2(lines.contains("SortByName=1"), qPrintable(lines.join(u'|')));
        // CopySelected is not written back, so its "00" keeps its text.
        QVERIFY2(lines.contains("CopySelected=00"), qPrintable(lines.join(u'|')));
        QVERIFY(!Groups[1]->Loaded);
    }

    // Settings without run=1: start appends run=1 after the existing General keys, sets load=1 in
    // the existing File0 and File2, and appends the missing File1 section last.
    void missingRunMarkerRewritesTheLoadKeys()
    {
        WindowRun run;
        run.AddGameInRegistry();
        QVERIFY(run.WriteSettings("[General]\r\nCopySelected=1\r\n[File0]\r\nload=0\r\n[File2]\r\nload=0\r\n"));
        QVERIFY(run.Start());
        QCOMPARE(SettingsLines(run.Settings()),
                 QStringList({"[General]", "CopySelected=1", "run=1", "[File0]", "load=1", "[File2]", "load=1",
                              "[File1]", "load=1"}));
        QVERIFY(run.form->CheckBox1->isChecked());
        QVERIFY(Groups[0]->Loaded);
        QVERIFY(Groups[2]->Loaded);
    }

    // Even with run=1 present, a missing File2 section still means Game Data is loaded.
    void missingFile2SectionLoadsGameData()
    {
        WindowRun run;
        run.AddGameInRegistry();
        QVERIFY(run.WriteSettings("[General]\r\nrun=1\r\n"));
        QVERIFY(run.Start());
        QVERIFY(Groups[2]->Loaded);
        QCOMPARE(Groups[2]->LastConstant, 1);
    }

    // No stored version selects the last item (index 1). An exact name selects that item.
    // "base100" differs only in case and still falls back to the last item, so the match is
    // case-sensitive.
    void patchVersions_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("versionPath");
        QTest::newRow("none stored: the last") << QByteArray() << 1 << "Versions/Base200/";
        QTest::newRow("stored and present") << QByteArray("[SC2]\r\nPatchVersion=Base100\r\n") << 0
                                            << "Versions/Base100/";
        QTest::newRow("differs in case: the last") << QByteArray("[SC2]\r\nPatchVersion=base100\r\n") << 1
                                                   << "Versions/Base200/";
    }

    void patchVersions()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, selected);
        QFETCH(QString, versionPath);

        WindowRun run;
        const QString game = MakeFixtureGame(run.dir.path(), SmallGameFiles(), {"Base100", "Base200"});
        RegisterGame(run.platform, game);
        // A file in Versions with a version-like name is not offered; only the two folders are.
        QVERIFY(WriteFileBytes(game + "Versions/Base300.txt", "not a folder"));
        QVERIFY(run.WriteSettings(stored + "[General]\r\nrun=1\r\n"));
        QVERIFY(run.Start());

        QCOMPARE(ComboItems(run.form->ComboBox2), QStringList({"Base100", "Base200"}));
        QCOMPARE(run.form->ComboBox2->currentIndex(), selected);
        QCOMPARE(VersionPath, versionPath);
        // A stored version that matches nothing stays as it was.
        if (!stored.isEmpty())
            QVERIFY(run.Settings().startsWith(stored));
    }

    void startUpErrors_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("registry value is not text") << "dword" << "Invalid data type for 'InstallPath'";
    }

    // A Wow64 key whose InstallPath is not text makes Start fail before any window exists. The
    // last call is the error, with %1 replaced by SettingsPath when the text has one, and the
    // folder dialog is never shown.
    void startUpErrors()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);

        WindowRun run;
        run.platform.RegistryKeys[RegistryKeyWow64] = {};
        run.platform.RegistryNonText << RegistryKeyWow64 + "\\InstallPath";
        QVERIFY(!run.Start());
        QCOMPARE(Form1, nullptr);
        QCOMPARE(run.platform.Calls.last(), "error: " + (error.contains("%1") ? error.arg(SettingsPath) : error));
        QCOMPARE(Calls(run.platform, "folder"), QString());
    }

    // Four ways the settings path can refuse writes; the FIFO row exists only on Unix.
    void unwritableSettingsDoNotStopTheProgram_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("its folder does not exist") << "no folder";
        QTest::newRow("a folder stands at its path") << "folder";
        QTest::newRow("read-only, without run") << "read-only";
#ifdef Q_OS_UNIX
        QTest::newRow("a FIFO stands at its path") << "fifo";
#endif
    }

    // Settings that cannot be written are said once, first in the pane; the
    // program runs on with what it could read and its defaults (all groups
    // loaded), and later changes write nothing and raise no error.
    void unwritableSettingsDoNotStopTheProgram()
    {
        QFETCH(QString, setup);
        WindowRun run;
        run.AddGameInRegistry();
        // "no folder" moves SettingsPath into a folder that does not exist; "folder" makes a
        // directory at the path; "read-only" writes a SortByName key and then removes write
        // permission; any other setup puts a FIFO there.
        if (setup == u"no folder") {
            SettingsPath = run.dir.path() + "/no such folder/settings.ini";
        } else if (setup == u"folder") {
            QVERIFY(QDir().mkpath(SettingsPath));
        } else if (setup == u"read-only") {
            QVERIFY(run.WriteSettings("[General]\r\nSortByName=1\r\n"));
            QVERIFY(QFile::setPermissions(SettingsPath, QFile::ReadOwner | QFile::ReadGroup));
        } else {
            QVERIFY(MakeFifo(SettingsPath));
        }
        QVERIFY(run.Start());
        QCOMPARE(Calls(run.platform, "error"), QString());
        TForm1 *f = run.form.get();
        const QStringList pane = f->Memo1->toPlainText().split(u'\n');
        // The write failure is the first pane line, before the first group's parsing line.
        QCOMPARE(pane.value(0), SettingsNotKeptMessage("Unable to write to " + SettingsPath));
        QCOMPARE(pane.value(1), QStringLiteral("parsing Natives:"));
        for (int n = 0; n < GroupCount; ++n)
            QVERIFY(Groups[size_t(n)]->Loaded);
        // What could be read still counts.
        QCOMPARE(f->CheckBox2->isChecked(), setup == u"read-only");
        // Clicking CheckBox1 tries to store CopySelected: the box keeps the tick, no error is
        // raised, and a read-only file keeps its bytes.
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        QVERIFY(f->CheckBox1->isChecked());
        QCOMPARE(Calls(run.platform, "error"), QString());
        if (setup == u"read-only")
            QCOMPARE(run.Settings(), QByteArray("[General]\r\nSortByName=1\r\n"));
        // Write permission is given back once the checks are done.
        if (setup == u"read-only")
            QFile::setPermissions(SettingsPath, QFile::ReadOwner | QFile::WriteOwner);
    }

    void readerFaultsLeaveTheWindowWorking_data()
    {
        // fault is the value given to the fake reader, archive replaces the game's patch file, and
        // empty lists the group indexes that must hold only marker lines.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("archive");
        // The groups that get no text at all, only their marker lines.
        QTest::addColumn<QList<int>>("empty");

        const QList<int> all{0, 1, 2};
        // Faults after zero files leave all three groups empty.
        QTest::newRow("reader crashes before any file") << QByteArray("crash-after:0") << QString() << all;
        QTest::newRow("reader writes garbage") << QByteArray("garbage-after:0") << QString() << all;
        const QString folder = QFINDTESTDATA("../fuzz/stormlib");
        // The data function fails when the archive folder is missing, rather than yielding no
        // archive rows.
        QVERIFY2(!folder.isEmpty(), "tests/fuzz/stormlib not found");
        // Three of the archives break StormLib only when it reads natives.galaxy;
        // Game Data's Abil.galaxy still comes out of the Huffman one and the
        // sector checksum one.
        const QHash<QString, QList<int>> partly{{"sector-offsets-overrun.SC2Archive", {}},
                                                {"huffman-tree-null-write.SC2Archive", {0, 1}},
                                                {"sector-checksums-overrun.SC2Archive", {0, 1}}};
        // Each .SC2Archive in the folder, in name order, becomes a row. Its empty groups come from
        // partly, and default to all three for archives that table does not name.
        for (const QString &file : QDir(folder).entryList({QStringLiteral("*.SC2Archive")}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(file)) << QByteArray() << QDir(folder).filePath(file) << partly.value(file, all);
    }

    // Whatever the reader goes through, start-up ends with the window up,
    // no error box, and every group (the first run loads all three) loaded
    // from the files that came; where none came, each group is its marker
    // lines alone, and the pane begins with one line for each group whose
    // reading failed.
    void readerFaultsLeaveTheWindowWorking()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, archive);
        QFETCH(QList<int>, empty);

        WindowRun run;
        const QString game = run.AddGameInRegistry();
        QVERIFY(!game.isEmpty());
        if (!archive.isEmpty()) {
            const QString patch = game + QStringLiteral("Versions/Base100/patch.SC2Archive");
            QVERIFY(QFile::remove(patch));
            QVERIFY(QFile::copy(archive, patch));
        }
        // The fake reader is used only for fault rows; archive rows use the normal reader.
        if (!fault.isEmpty())
            ReaderPath = QStringLiteral(QUILLMARK_FAKE_READER);
        // The variable is cleared straight after Start, before the check on started, so a failed
        // start does not leave it set for later cases.
        qputenv("QUILLMARK_FAKE_READER_FAULT", fault);
        const bool started = run.Start();
        qunsetenv("QUILLMARK_FAKE_READER_FAULT");
        QVERIFY(started);
        QCOMPARE(Calls(run.platform, "error"), QString());
        const QStringList pane = run.form->Memo1->toPlainText().split(u'\n');
        const QString patch = QDir::toNativeSeparators(game) + QStringLiteral("Versions/Base100/patch.SC2Archive");
        // A crash gives one line per group, naming the file it stopped at and its file count (1, 1
        // and 18), before the parsing lines start.
        if (fault.startsWith("crash")) {
            QCOMPARE(pane.mid(0, 4),
                     (QStringList{QStringLiteral("Reading \"%1\" failed: the reader crashed (signal 11) at natives.galaxy; "
                                                 "0 of 1 files were read.").arg(patch),
                                  QStringLiteral("Reading \"%1\" failed: the reader crashed (signal 11) at NativeLib.galaxy; "
                                                 "0 of 1 files were read.").arg(patch),
                                  QStringLiteral("Reading \"%1\" failed: the reader crashed (signal 11) at Abil.galaxy; "
                                                 "0 of 18 files were read.").arg(patch),
                                  QStringLiteral("parsing Natives:")}));
        }
        // Every line before "parsing Natives:" must be a read failure for this patch, and there
        // must be at least one.
        if (!empty.isEmpty()) {
            // At least the failure at the first group; a group whose file the
            // archive simply lacks has no line.
            const qsizetype parsing = pane.indexOf(QStringLiteral("parsing Natives:"));
            QVERIFY2(parsing >= 1, qPrintable(pane.join(u'|')));
            for (qsizetype i = 0; i < parsing; ++i)
                QVERIFY2(pane[i].startsWith(QStringLiteral("Reading \"%1\" failed: ").arg(patch)), qPrintable(pane[i]));
        }
        // Each group exists and is loaded, and opens with the marker line of its first file; an
        // empty group holds its marker lines and nothing else.
        for (int n = 0; n < GroupCount; ++n) {
            const GFile *group = Groups[size_t(n)].get();
            QVERIFY(group);
            QVERIFY(group->Loaded);
            QStringList markers;
            for (const QString &file : GroupFiles(n))
                markers << MarkerLine(file);
            QVERIFY(!group->Lines.isEmpty());
            QCOMPARE(group->Lines.first(), markers.first());
            if (empty.contains(n))
                QCOMPARE(group->Lines.ToStringList(), markers);
        }
        // With no Natives text, the list has no rows.
        if (empty.contains(0))
            QCOMPARE(run.form->ListBox1->count(), 0);
    }

    // With no game folder, CreateGroupRecord(1) lists only Triggers, in a fresh record: not
    // loaded, not marked to load, both last indexes -1, and no lines, functions or constants.
    void groupRecordIsListedWhenCreated()
    {
        WindowRun run;
        QVERIFY(run.Start());
        CreateGroupRecord(1);
        QCOMPARE(ComboItems(run.form->ComboBox1), QStringList({"Triggers"}));
        const GFile *group = Groups[1].get();
        QVERIFY(group);
        QCOMPARE(group->Name, QStringLiteral("Triggers"));
        QVERIFY(!group->Loaded);
        QVERIFY(!group->Load);
        QCOMPARE(group->LastFunction, -1);
        QCOMPARE(group->LastConstant, -1);
        QVERIFY(group->Lines.isEmpty());
        QVERIFY(group->Functions.empty());
        QVERIFY(group->Constants.empty());
    }
};

QUILLMARK_TEST(StartUpTest)
#include "tst_startup.moc"
