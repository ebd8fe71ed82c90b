/*
 * Checks where the window reads its declarations from: a data or game folder named on the command
 * line, the registry's game, a folder chosen with the folder button, and the version picked in the
 * second combo box. Each slot makes its own WindowRun, lays out folders on disk with
 * MakeDataFolder or MakeFixtureGame, and starts the program. It then compares the path box, the
 * version list, the rows, the pane text, the stored settings and the recorded platform calls.
 * MakeDataFolder returns an empty string when any write fails, and every caller verifies it before
 * use.
 */
#include "windowfixture.h"
#include "support/testmain.h"

#include "gamefolder/gamedir.h"

#include <QComboBox>
#include <QRadioButton>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace {

// A data folder in the mirror's layout, build B77777: two natives, a trigger
// header and library, and one Game Data file named by the include list.
QString MakeDataFolder(const QString &root)
{
    const QString folder = root + QStringLiteral("/sc2-data");
    const QString t = folder + QStringLiteral("/mods/core.sc2mod/base.sc2data/TriggerLibs/");
    // The writes are chained with &&, so the first failure stops the rest and the function returns
    // an empty string. The content gives natives two functions and one constant, the trigger
    // library one function, and Game Data one constant reached through the include line.
    const bool written =
        WriteFileBytes(folder + "/mods/core.sc2mod/base.sc2data/BuildId.txt", "B77777\n")
        && WriteFileBytes(t + "natives.galaxy", "native void MirrorOnly (int a);\r\nnative int Alpha ();\r\n"
                                                "const int c_mirror= 7;\r\n")
        && WriteFileBytes(t + "NativeLib_h.galaxy", "void libNtve_A ();\r\n")
        && WriteFileBytes(t + "NativeLib.galaxy", "void libNtve_A () {\r\n}\r\n")
        && WriteFileBytes(t + "GameData/GameDataAllNatives.galaxy", "include \"TriggerLibs/GameData/Unit.galaxy\"\r\n")
        && WriteFileBytes(t + "GameData/Unit.galaxy", "const int c_gameCatalogUnit = 1;\r\n");
    return written ? folder : QString();
}

// Returns the text of every entry, in order.
QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// Gives the folder in native form with a trailing separator, which is the form the path box shows.
QString WithSeparator(const QString &folder)
{
    return QDir::toNativeSeparators(folder) + QDir::separator();
}

} // namespace

// Folders of extracted game data and the folder named on the command line.
class DataSourceTest : public QObject
{
    Q_OBJECT

private slots:
    // argument and expectedFolder are keys into the paths map built in commandLine. neitherMessage
    // marks the cases where the argument holds neither kind of folder and the registry's game is
    // used instead; a missing path is treated the same as an empty folder.
    void commandLine_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expectedFolder");
        QTest::addColumn<QStringList>("expectedVersions");
        QTest::addColumn<QStringList>("expectedFunctions");
        QTest::addColumn<bool>("neitherMessage");

        const QStringList gameFunctions{"DoorIsOpen", "CloseDoor", "UnitCreate", "alphaSetup", "Zeta"};
        QTest::newRow("data folder") << "data" << "data" << QStringList{"B77777"}
                                     << QStringList{"MirrorOnly", "Alpha"} << false;
        QTest::newRow("game folder") << "other game" << "other game" << QStringList{"Base200"} << gameFunctions
                                     << false;
        QTest::newRow("neither: the registry's game") << "empty" << "registry" << QStringList{"Base100"}
                                                      << gameFunctions << true;
        QTest::newRow("missing path: the registry's game") << "missing" << "registry" << QStringList{"Base100"}
                                                           << gameFunctions << true;
    }

    void commandLine()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expectedFolder);
        QFETCH(QStringList, expectedVersions);
        QFETCH(QStringList, expectedFunctions);
        QFETCH(bool, neitherMessage);

        WindowRun run;
        const QString registryGame = run.AddGameInRegistry();
        QVERIFY(!registryGame.isEmpty());
        // Settings are written before the start so the final comparison can show that the start
        // left them as they were.
        QVERIFY(run.WriteSettings("[General]\nrun=1\n[File0]\nload=1\n"));
        const QString data = MakeDataFolder(run.dir.path());
        QVERIFY(!data.isEmpty());
        QVERIFY(QDir(run.dir.path()).mkpath("other"));
        const QString otherGame = MakeFixtureGame(run.dir.path() + "/other", SmallGameFiles(), {"Base200"});
        QVERIFY(!otherGame.isEmpty());
        QVERIFY(QDir(run.dir.path()).mkpath("empty"));
        const QMap<QString, QString> paths{{"data", data},
                                           {"other game", otherGame},
                                           {"empty", run.dir.path() + "/empty"},
                                           {"missing", run.dir.path() + "/missing"},
                                           {"registry", registryGame}};

        const QByteArray settingsBefore = run.Settings();
        // The chosen path is passed to the program as its command-line folder.
        run.form = StartProgram(run.platform, paths[argument]);
        QVERIFY(run.form);
        TForm1 *f = run.form.get();

        QString folder = paths[expectedFolder];
        // A separator is added only when the expected path lacks one. The comparison then ignores
        // separator direction.
        if (!folder.endsWith(u'/') && !folder.endsWith(QDir::separator()))
            folder = WithSeparator(folder);
        QCOMPARE(QDir::fromNativeSeparators(f->Edit2->text()), QDir::fromNativeSeparators(folder));
        QCOMPARE(ComboItems(f->ComboBox2), expectedVersions);
        // The last version in the list is the one selected.
        QCOMPARE(f->ComboBox2->currentIndex(), expectedVersions.size() - 1);
        QCOMPARE(Rows(f->ListBox1), expectedFunctions);
        const QStringList messages = run.CallsStartingWith("message: ");
        if (neitherMessage) {
            QCOMPARE(messages, QStringList{QStringLiteral("message: \"%1\" holds neither StarCraft II nor its game data")
                                               .arg(paths[argument])});
        } else {
            QCOMPARE(messages, QStringList{});
            // Used for this run only: neither the settings nor the registry are read for it.
            QCOMPARE(run.CallsStartingWith("registry"), QStringList{});
        }
        // The settings file is byte-identical afterwards in every case, fallback included.
        QCOMPARE(run.Settings(), settingsBefore);
    }

    // A folder chosen with "set sc2 dir" is stored and read at once: the
    // versions, the groups, the list and the pane are those of the new source,
    // and the next start begins there.
    void setSc2DirTakesEffectAtOnce_data()
    {
        QTest::addColumn<bool>("cancelledAtStart");
        QTest::newRow("from the registry's game") << false;
        QTest::newRow("from a start whose folder dialog was cancelled") << true;
    }

    void setSc2DirTakesEffectAtOnce()
    {
        QFETCH(bool, cancelledAtStart);
        WindowRun run;
        if (!cancelledAtStart)
            QVERIFY(!run.AddGameInRegistry().isEmpty());
        const QString data = MakeDataFolder(run.dir.path());
        QVERIFY(!data.isEmpty());
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        // With no game registered, the start's folder prompt is left unanswered, and the pane
        // opens with the first no-source note.
        QCOMPARE(f->Memo1->toPlainText().startsWith(NoSourceNotes.first()), cancelledAtStart);
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        QTest::mouseClick(f->RadioButton1, Qt::LeftButton);
        f->ComboBox1->setCurrentIndex(1);

        // The queued answer is what the folder dialog returns when the button is clicked.
        run.platform.FolderAnswers = {data};
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(f->Edit2->text(), WithSeparator(data));
        QVERIFY2(run.Settings().contains("CustomPath=" + WithSeparator(data).toUtf8()), run.Settings().constData());
        QCOMPARE(ComboItems(f->ComboBox2), QStringList{"B77777"});
        QCOMPARE(ComboItems(f->ComboBox1), (QStringList{"Natives", "Triggers", "Game Data"}));
        // The group that was current stays current.
        QCOMPARE(f->ComboBox1->currentIndex(), cancelledAtStart ? 0 : 1);
        const QStringList rows = cancelledAtStart ? QStringList{"MirrorOnly", "Alpha"} : QStringList{"libNtve_A"};
        QCOMPARE(Rows(f->ListBox1), rows);
        // The counts follow MakeDataFolder's files: Game Data's one constant comes through the
        // include list rather than from GameDataAllNatives.galaxy itself.
        QCOMPARE(f->Memo1->toPlainText(),
                 QStringLiteral("parsing Natives:\nfound 2 functions\nfound 1 constants\n"
                                "parsing Triggers:\nfound 1 functions\nfound 0 constants\n"
                                "parsing Game Data:\nfound 0 functions\nfound 1 constants"));
        QCOMPARE(run.CallsStartingWith("error"), QStringList{});
        // The build label is no patch folder: choosing it stores nothing.
        const QByteArray settings = run.Settings();
        // Selecting the build label directly leaves the settings byte-identical.
        f->ComboBox2Select();
        QCOMPARE(run.Settings(), settings);

        run.form.reset();
        const QString settingsPath = SettingsPath;
        // Globals are reset for a clean second start, but the settings path is kept, so that start
        // reads the stored CustomPath.
        ResetGlobals();
        SettingsPath = settingsPath;
        run.platform.Calls.clear();
        QVERIFY(run.Start());
        QCOMPARE(run.form->Edit2->text(), WithSeparator(data));
        // After the reset the second start shows group 0, the natives from the data folder.
        QCOMPARE(Rows(run.form->ListBox1), (QStringList{"MirrorOnly", "Alpha"}));
    }

    void setSc2DirRefusesAFolderOfNeitherKind()
    {
        WindowRun run;
        const QString game = run.AddGameInRegistry();
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        // The folder holds a TriggerLibs subfolder with only a text file in it, which is not
        // enough to count as either kind.
        QVERIFY(QDir(run.dir.path()).mkpath("notes/TriggerLibs"));
        QVERIFY(WriteFileBytes(run.dir.path() + "/notes/TriggerLibs/readme.txt", "x"));
        const QByteArray settings = run.Settings();
        const QString pane = f->Memo1->toPlainText();
        const QString notes = QDir::toNativeSeparators(run.dir.path() + "/notes");
        run.platform.FolderAnswers = {notes};
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(run.CallsStartingWith("message: "),
                 QStringList{QStringLiteral("message: \"%1\" holds neither StarCraft II nor its game data").arg(notes)});
        // Nothing changes.
        QCOMPARE(f->Edit2->text(), game);
        QCOMPARE(run.Settings(), settings);
        QCOMPARE(ComboItems(f->ComboBox2), QStringList{"Base100"});
        // The registry game's five functions are still listed.
        QCOMPARE(Rows(f->ListBox1).size(), 5);
        QCOMPARE(f->Memo1->toPlainText(), pane);
    }

    // Choosing another version reads it at once and stores it.
    void choosingAVersionReloadsAtOnce()
    {
        WindowRun run;
        QMap<QString, QByteArray> older = SmallGameFiles();
        older["natives.galaxy"] = "native void OldOnly ();\r\n";
        // Both versions are made in the same folder. The older one's natives hold only OldOnly, so
        // its rows can be told apart.
        const QString game = MakeFixtureGame(run.dir.path(), older, {"Base100"});
        QVERIFY(!game.isEmpty());
        QVERIFY(!MakeFixtureGame(run.dir.path(), SmallGameFiles(), {"Base200"}).isEmpty());
        RegisterGame(run.platform, game);
        QVERIFY(run.Start());
        TForm1 *f = run.form.get();
        // The start picks Base200, the last version.
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("Base200"));
        QCOMPARE(Rows(f->ListBox1).size(), 5);
        QTest::keyClicks(f->Edit1, "o");

        f->ComboBox2->setFocus();
        // Up moves the selection to Base100, which is read and stored at once without any other
        // step.
        QTest::keyClick(f->ComboBox2, Qt::Key_Up);
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("Base100"));
        QCOMPARE(VersionPath, QStringLiteral("Versions/Base100/"));
        QVERIFY(run.Settings().contains("PatchVersion=Base100"));
        // The search text stays and filters the new version's names.
        QCOMPARE(f->Edit1->text(), QStringLiteral("o"));
        QCOMPARE(Rows(f->ListBox1), QStringList{"OldOnly"});
        QCOMPARE(f->Memo1->toPlainText().split(u'\n').mid(0, 3),
                 (QStringList{"parsing Natives:", "found 1 functions", "found 0 constants"}));
    }

    // What the pane says about the source stands above the parse lines.
    void notesAboutTheSourceComeFirst_data()
    {
        QTest::addColumn<QString>("install");
        QTest::newRow("CASC storage") << "casc";
        QTest::newRow("a version without its archive") << "no archive";
    }

    void notesAboutTheSourceComeFirst()
    {
        QFETCH(QString, install);
        WindowRun run;
        // The game folder has an executable and a version folder but no archive; the casc case
        // adds SC2Data/data.
        const QString game = run.dir.path() + "/StarCraft II/";
        QVERIFY(WriteFileBytes(game + "StarCraft II.exe", "MZ"));
        if (install == u"casc")
            QVERIFY(QDir(game).mkpath("SC2Data/data"));
        QVERIFY(WriteFileBytes(game + "Versions/Base93333/SC2_x64.exe", "MZ"));
        RegisterGame(run.platform, QDir::toNativeSeparators(game));
        QVERIFY(run.Start());
        const QStringList lines = run.form->Memo1->toPlainText().split(u'\n');
        // CASC storage is one note; a version without its archive fails to
        // read for each group.
        const QString archive = game + "Versions/Base93333/patch.SC2Archive";
        const QStringList notes = install == u"casc"
            ? QStringList{QStringLiteral("This StarCraft II keeps its files in CASC storage, which Quillmark cannot read. "
                                         "Choose a folder of extracted game data with \"set sc2 dir\", such as a copy of "
                                         "the public game-data mirror.")}
            : QStringList{QStringLiteral("Reading \"%1\" failed: no such file; 0 of 1 files were read.").arg(archive),
                          QStringLiteral("Reading \"%1\" failed: no such file; 0 of 1 files were read.").arg(archive),
                          QStringLiteral("Reading \"%1\" failed: no such file; 0 of 18 files were read.").arg(archive)};
        // In the no-archive case the same read failure is reported once per group, three times in
        // all.
        QCOMPARE(lines.mid(0, notes.size()), notes);
        QCOMPARE(lines.mid(notes.size(), 3), (QStringList{"parsing Natives:", "found 0 functions", "found 0 constants"}));
        // Beyond the notes come three groups, each with a header line and two count lines, making
        // nine lines.
        QCOMPARE(lines.size(), notes.size() + 9);
        // In view: the pane shows its first line.
        QCOMPARE(run.form->Memo1->verticalScrollBar()->value(), 0);
    }

    void gameFolderWithArchiveHasNoNote()
    {
        WindowRun run;
        const QString game = run.AddGameInRegistry();
        // SC2Data without a data subfolder inside it brings no storage note, unlike the CASC case,
        // so the pane starts straight at the first parse header.
        QVERIFY(QDir(game).mkpath("SC2Data"));
        QVERIFY(run.Start());
        QCOMPARE(run.form->Memo1->toPlainText().split(u'\n').first(), QStringLiteral("parsing Natives:"));
    }
};

QUILLMARK_TEST(DataSourceTest)
#include "tst_datasource.moc"
