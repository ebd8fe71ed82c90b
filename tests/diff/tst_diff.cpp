// quillmark-diff run as a process over two small data folders (and an
// archive, a game folder, a CASC install, two versions of a repository):
// its output forms, its exit statuses, and that it leaves no parse log
// behind.
#include "groupdata/catalogue.h"
#include "support/gitfixtures.h"
#include "support/mpqfixtures.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Path of the quillmark-diff binary, fixed at build time by the QUILLMARK_DIFF macro;
// readerFailureIsNoResult runs a copy of it made by CopyWithFakeReader, not this path itself.
const QString DiffProgram = QStringLiteral(QUILLMARK_DIFF);

ProgramRun RunDiff(const QStringList &arguments, const QString &workDir)
{
    // The work folder passed here is the one outputs inspects afterwards for stray parse logs.
    return RunProgram(DiffProgram, arguments, workDir);
}

void Write(const QString &path, const QByteArray &bytes)
{
    // QVERIFY2 returns only from Write. A failed write is recorded as a test failure, but the
    // calling Make function and the test keep running; the path is shown as the failure message.
    QVERIFY2(WriteFileBytes(path, bytes), qPrintable(path));
}

// The older data folder, in the mirror's layout.
void MakeOld(const QString &root)
{
    // The mirror layout puts TriggerLibs under mods/core.sc2mod/base.sc2data, all in lower case,
    // while MakeNew uses Base.SC2Data at the root. The expected outputs show both read as the same
    // three groups.
    const QString t = root + QStringLiteral("/mods/core.sc2mod/base.sc2data/TriggerLibs/");
    // Each line sets up one expected change. SoundPlay vanishes. Keep differs from its new form
    // only in spacing and is not reported. Flip loses native and is "changed". Moving goes to
    // NativeLib_h.galaxy. c_same stays and c_old is removed.
    Write(t + "natives.galaxy",
          "native void SoundPlay (int s);\r\n"
          "native int   Keep (int a);\r\n"
          "native void Flip ();\r\n"
          "native void Moving (int a);\r\n"
          "const int c_same = 1;\r\n"
          "const int c_old = 2;\r\n");
    // c_lib is 1 here and 2 in the new NativeLib_h.galaxy. Both files are in Triggers, so this
    // shows as a value change, not a move.
    Write(t + "NativeLib.galaxy", "void libA () {\r\n}\r\nconst int c_lib = 1;\r\n");
    // This include list decides which files make up Game Data; the old side names only
    // Unit.galaxy.
    Write(t + "GameData/GameDataAllNatives.galaxy", "include \"TriggerLibs/GameData/Unit.galaxy\"\r\n");
    // c_moved sits here in Game Data on the old side and in natives.galaxy on the new, which
    // yields "> c_moved moved to Natives".
    Write(t + "GameData/Unit.galaxy", "const int c_unit = 1;\r\nconst int c_moved = 5;\r\n");
}

// The newer one, in the base.sc2data layout with mixed case.
void MakeNew(const QString &root)
{
    // The gamedata folder and unit.galaxy below are lower case, while the include list names
    // GameData/Unit.galaxy. c_unit is not reported, so the tool matches these names without regard
    // to case.
    const QString t = root + QStringLiteral("/Base.SC2Data/TriggerLibs/");
    // The tab in Keep and the missing space in "c_new=" do not count: the output prints "int c_new
    // = 3" and says nothing of Keep.
    Write(t + "natives.galaxy",
          "native void SoundPlayForPlayer (int s, int p);\r\n"
          "native int Keep\t(int a);\r\n"
          "void Flip ();\r\n"
          "const int c_same = 1;\r\n"
          "const int c_new= 3;\r\n"
          "const int c_moved = 5;\r\n");
    // Moving arrives here without native, so its old and new declarations print alike even though
    // it is reported as moved.
    Write(t + "NativeLib_h.galaxy", "void libA ();\r\nvoid Moving (int a);\r\nconst int c_lib = 2;\r\n");
    Write(t + "NativeLib.galaxy", "void libA () {\r\n}\r\n");
    // The second include brings Game.galaxy into Game Data; its c_gameCatalogUnit is the one Game
    // Data addition.
    Write(t + "gamedata/GameDataAllNatives.galaxy",
          "include \"TriggerLibs/GameData/Unit.galaxy\"\r\ninclude \"TriggerLibs/GameData/Game.galaxy\"\r\n");
    Write(t + "gamedata/unit.galaxy", "const int c_unit = 1;\r\n");
    Write(t + "gamedata/Game.galaxy", "const int c_gameCatalogUnit = 4;\r\n");
}

// Every file under folder, by its path relative to it.
GitFiles FilesUnder(const QString &folder)
{
    // Maps each relative path to its bytes, the form GitFixture::Commit takes for one commit's
    // tree.
    GitFiles files;
    // QDir::Files with Subdirectories walks the whole tree but yields only files, so empty folders
    // leave no entry.
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // relativeFilePath gives keys such as
        // "mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy", with forward slashes.
        files.insert(QDir(folder).relativeFilePath(path), ReadFileBytes(path));
    }
    return files;
}

// Moving leaves Natives for Triggers and is no longer native there; c_moved
// leaves Game Data for Natives as it was.
const QByteArray ExpectedText =
    "Natives: 2 added, 2 removed, 1 changed, 0 values changed, 1 moved\n"
    "~ Flip\n"
    "    - void Flip ()\n"
    "    + void Flip ()\n"
    "> Moving moved to Triggers\n"
    "    - void Moving (int a)\n"
    "    + void Moving (int a)\n"
    "- SoundPlay  void SoundPlay (int s)\n"
    "+ SoundPlayForPlayer  void SoundPlayForPlayer (int s, int p)\n"
    "+ c_new  int c_new = 3\n"
    "- c_old  int c_old = 2\n"
    "Triggers: 0 added, 0 removed, 0 changed, 1 values changed, 0 moved\n"
    "values changed:\n"
    "~ c_lib\n"
    "    - int c_lib = 1\n"
    "    + int c_lib = 2\n"
    "Game Data: 1 added, 0 removed, 0 changed, 0 values changed, 1 moved\n"
    "+ c_gameCatalogUnit  int c_gameCatalogUnit = 4\n"
    "> c_moved moved to Natives\n";

// Holds the same nine changes as ExpectedText, one JSON object per line, in the same order:
// functions before constants, sorted by name within each kind. "native" follows the new
// declaration where there is one, so Flip, native only on the old side, shows false; a removal
// takes it from the old one. Moves carry "to", and value changes use change "value".
const QByteArray ExpectedJson =
    R"j({"group":"Natives","change":"changed","kind":"function","native":false,"name":"Flip","old":"void Flip ()","new":"void Flip ()"})j" "\n"
    R"j({"group":"Natives","change":"moved","kind":"function","native":false,"name":"Moving","old":"void Moving (int a)","new":"void Moving (int a)","to":"Triggers"})j" "\n"
    R"j({"group":"Natives","change":"removed","kind":"function","native":true,"name":"SoundPlay","old":"void SoundPlay (int s)","new":null})j" "\n"
    R"j({"group":"Natives","change":"added","kind":"function","native":true,"name":"SoundPlayForPlayer","old":null,"new":"void SoundPlayForPlayer (int s, int p)"})j" "\n"
    R"j({"group":"Natives","change":"added","kind":"constant","native":false,"name":"c_new","old":null,"new":"int c_new = 3"})j" "\n"
    R"j({"group":"Natives","change":"removed","kind":"constant","native":false,"name":"c_old","old":"int c_old = 2","new":null})j" "\n"
    R"j({"group":"Triggers","change":"value","kind":"constant","native":false,"name":"c_lib","old":"int c_lib = 1","new":"int c_lib = 2"})j" "\n"
    R"j({"group":"Game Data","change":"added","kind":"constant","native":false,"name":"c_gameCatalogUnit","old":null,"new":"int c_gameCatalogUnit = 4"})j" "\n"
    R"j({"group":"Game Data","change":"moved","kind":"constant","native":false,"name":"c_moved","old":"int c_moved = 5","new":"int c_moved = 5","to":"Natives"})j" "\n";

// Natives alone: what left it or came into it is removed or added.
const QByteArray ExpectedNativesJson =
    R"j({"group":"Natives","change":"changed","kind":"function","native":false,"name":"Flip","old":"void Flip ()","new":"void Flip ()"})j" "\n"
    R"j({"group":"Natives","change":"removed","kind":"function","native":true,"name":"Moving","old":"void Moving (int a)","new":null})j" "\n"
    R"j({"group":"Natives","change":"removed","kind":"function","native":true,"name":"SoundPlay","old":"void SoundPlay (int s)","new":null})j" "\n"
    R"j({"group":"Natives","change":"added","kind":"function","native":true,"name":"SoundPlayForPlayer","old":null,"new":"void SoundPlayForPlayer (int s, int p)"})j" "\n"
    R"j({"group":"Natives","change":"added","kind":"constant","native":false,"name":"c_moved","old":null,"new":"int c_moved = 5"})j" "\n"
    R"j({"group":"Natives","change":"added","kind":"constant","native":false,"name":"c_new","old":null,"new":"int c_new = 3"})j" "\n"
    R"j({"group":"Natives","change":"removed","kind":"constant","native":false,"name":"c_old","old":"int c_old = 2","new":null})j" "\n";

} // namespace

// Each data-driven slot has a _data twin that QTest calls first to fill the rows its QFETCH lines
// read.
class TestDiff : public QObject
{
    Q_OBJECT

private slots:
    void outputs_data();
    void outputs();
    void archiveAgainstDataFolder();
    void failures_data();
    void failures();
    void readerFailureIsNoResult();
    void twoGalaxyFiles();
    void versionsOfARepository_data();
    void versionsOfARepository();
};

void TestDiff::outputs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    // With no options every group is compared and written as text.
    QTest::newRow("text, all groups") << QStringList{} << ExpectedText;
    QTest::newRow("json, all groups") << QStringList{"--json"} << ExpectedJson;
    // One group alone has nowhere to move to.
    QTest::newRow("json, natives") << QStringList{"--json", "--group", "0"} << ExpectedNativesJson;
    // Triggers alone: Moving came from Natives, which this run does not read, so here it is only
    // "added". c_lib's value change is the same as in the full run.
    QTest::newRow("text, one group")
        << QStringList{"--group", "1"}
        << QByteArray("Triggers: 1 added, 0 removed, 0 changed, 1 values changed, 0 moved\n"
                      "+ Moving  void Moving (int a)\n"
                      "values changed:\n"
                      "~ c_lib\n    - int c_lib = 1\n    + int c_lib = 2\n");
}

void TestDiff::outputs()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    // old, new and an empty work folder share one temporary root, which is removed when root goes
    // out of scope.
    QTemporaryDir root;
    MakeOld(root.filePath("old"));
    MakeNew(root.filePath("new"));
    QVERIFY(QDir(root.path()).mkdir("work"));
    // Options come before the two sources. old is the first source and new the second, which is
    // what makes SoundPlay "removed" rather than "added".
    const ProgramRun run = RunDiff(options + QStringList{root.filePath("old"), root.filePath("new")}, root.filePath("work"));
    QVERIFY(run.Finished);
    // A clean run writes nothing at all to stderr.
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    QCOMPARE(run.Out, expected);
    // The parse logs go to a folder of their own, never the current one.
    QCOMPARE(QDir(root.filePath("work")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
}

// Comparing an archive against the loose folder it came from checks that both reading routes give
// the same declarations.
void TestDiff::archiveAgainstDataFolder()
{
    // The same natives.galaxy, once out of an archive and once loose: no differences.
    QTemporaryDir root;
    MakeOld(root.filePath("old"));
    const QByteArray natives = ReadFileBytes(root.filePath("old/mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy"));
    // The archive holds only natives.galaxy under its game name; MakeArchive returns an empty path
    // when it cannot build one.
    const QString archive = MakeArchive(root.path(), {{GameInnerName(QStringLiteral("natives.galaxy")), natives}});
    QVERIFY(!archive.isEmpty());
    // --group 0 limits the comparison to Natives, the only group the archive supplies; the archive
    // is the first source.
    const ProgramRun run = RunDiff({"--group", "0", archive, root.filePath("old")}, root.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    // The count line is printed even when every count is zero.
    QCOMPARE(run.Out, QByteArray("Natives: 0 added, 0 removed, 0 changed, 0 values changed, 0 moved\n"));
}

// Arguments starting with @ are paths under the test's temporary root. Exit status 1 marks a
// source that cannot be read, 2 a misuse of the command line.
void TestDiff::failures_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    // The casc folder, built in failures, has SC2Data, a patch folder under Versions and the
    // executable.
    QTest::newRow("CASC install") << QStringList{"@old", "@casc"} << 1
                                  << "This StarCraft II keeps its files in CASC storage, which Quillmark cannot read.";
    QTest::newRow("missing path") << QStringList{"@old", "@missing"} << 1 << "does not exist";
    // empty is a folder with nothing in it.
    QTest::newRow("neither kind") << QStringList{"@empty", "@old"} << 1 << "holds neither StarCraft II nor its game data";
    QTest::newRow("one source") << QStringList{"@old"} << 2 << "needs two sources";
    QTest::newRow("three sources") << QStringList{"@old", "@old", "@old"} << 2 << "needs two sources";
    QTest::newRow("group out of range") << QStringList{"--group", "3", "@old", "@old"} << 2 << "--group takes 0, 1 or 2";
    // Only the option's name is checked, not the whole message.
    QTest::newRow("unknown option") << QStringList{"--fast", "@old", "@old"} << 2 << "fast";
    // notes.txt holds plain text, so reading it as an archive reports 0 of 1 files read.
    QTest::newRow("a file that is no archive") << QStringList{"@notes.txt", "@old"} << 1
                                               << "failed: not an MPQ archive; 0 of 1 files were read.";
    // A single .galaxy file against a data folder needs --group (twoGalaxyFiles shows the working
    // form), so this is a usage error.
    QTest::newRow("one Galaxy file against groups, no group named")
        << QStringList{"@old/mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy", "@old"} << 2
        << "a single .galaxy file is compared with one group: name it with --group";
}

void TestDiff::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir root;
    MakeOld(root.filePath("old"));
    // These three steps build a folder with the executable, SC2Data and a patch folder, the source
    // of the CASC row.
    QVERIFY(QDir(root.path()).mkpath("casc/SC2Data"));
    QVERIFY(QDir(root.path()).mkpath("casc/Versions/Base93333"));
    Write(root.filePath("casc/StarCraft II.exe"), "MZ");
    QVERIFY(QDir(root.path()).mkpath("empty"));
    Write(root.filePath("notes.txt"), "not an archive\n");
    // Only a leading @ is replaced: "@old" becomes the root path plus "/old", and a later @ in the
    // text stays as it is.
    for (QString &argument : arguments) {
        if (argument.startsWith(u'@'))
            argument = root.filePath(argument.mid(1));
    }
    const ProgramRun run = RunDiff(arguments, root.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, exitCode);
    // A failing run prints nothing to stdout.
    QCOMPARE(run.Out, QByteArray());
    // Only containment is checked, because the messages also carry full paths; on a mismatch the
    // whole stderr is shown.
    QVERIFY2(QString::fromLocal8Bit(run.Err).contains(message), run.Err.constData());
}

// A side whose reader fails is never compared: no "removed" for what the
// reader did not deliver, one line naming the cause, and exit status 1.
void TestDiff::readerFailureIsNoResult()
{
    QTemporaryDir root;
    MakeOld(root.filePath("old"));
    // The archive gets the same natives.galaxy as the old folder, so without the fault the two
    // sides would not differ.
    const QByteArray natives = ReadFileBytes(root.filePath("old/mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy"));
    const QString archive = MakeArchive(root.path(), {{GameInnerName(QStringLiteral("natives.galaxy")), natives}});
    QVERIFY(!archive.isEmpty());
    // The fault below applies to this copy; an empty path means the copy could not be made.
    const QString diff = CopyWithFakeReader(DiffProgram, root.path());
    QVERIFY(!diff.isEmpty());
    // The folder is the first side and the archive the second. Per the expected message, the
    // "crash-after:0" fault given through FakeReaderFault makes reading the archive fail.
    const ProgramRun run = RunProgram(diff, {"--group", "0", root.filePath("old"), archive}, root.path(),
                                      FakeReaderFault("crash-after:0"));
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(run.Out, QByteArray());
    // The whole stderr is one line naming the archive, the cause and the count of files read.
    QCOMPARE(QString::fromLocal8Bit(run.Err),
             QStringLiteral("quillmark-diff: Reading \"%1\" failed: the reader crashed (signal 11) at natives.galaxy; "
                            "0 of 1 files were read.\n").arg(archive));
}

// Two Galaxy files are compared as one group named after them; a Galaxy
// file against a data folder, with the group --group names.
void TestDiff::twoGalaxyFiles()
{
    QTemporaryDir root;
    MakeOld(root.filePath("old"));
    MakeNew(root.filePath("new"));
    const QString oldNatives = root.filePath("old/mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy");
    const QString newNatives = root.filePath("new/Base.SC2Data/TriggerLibs/natives.galaxy");
    // Two single files need no --group.
    const ProgramRun files = RunDiff({"--json", oldNatives, newNatives}, root.path());
    QVERIFY(files.Finished);
    QCOMPARE(files.Err, QByteArray());
    QCOMPARE(files.ExitCode, 0);
    // The records equal the Natives-only ones, with the group named after the file. natives.galaxy
    // alone lacks the other homes of Moving and c_moved, so Moving is removed and c_moved added.
    QCOMPARE(files.Out, QByteArray(ExpectedNativesJson).replace("\"group\":\"Natives\"", "\"group\":\"natives.galaxy\""));

    // A file against a folder: --group 0 picks Natives on the folder side, and the group keeps its
    // own name "Natives".
    const ProgramRun mixed = RunDiff({"--json", "--group", "0", oldNatives, root.filePath("new")}, root.path());
    QVERIFY(mixed.Finished);
    QCOMPARE(mixed.Err, QByteArray());
    QCOMPARE(mixed.ExitCode, 0);
    QCOMPARE(mixed.Out, ExpectedNativesJson);
}

void TestDiff::versionsOfARepository_data()
{
    // A bare repository whose commit 0 holds the old data as B1 and commit 1
    // the new as B2; "{c0}" is commit 0's id.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");

    // A leading @ becomes the root path; the text after a further @ names a version, here the
    // BuildId labels B1 and B2 the commits carry.
    QTest::newRow("two labels") << QStringList{"@repo@B1", "@repo@B2"} << 0 << "";
    // Commit 0's full id and the first eight characters of commit 1's id.
    QTest::newRow("a commit id and the start of one") << QStringList{"@repo@{c0}", "@repo@{c1:8}"} << 0 << "";
    // With no version the newest commit, B2, is read.
    QTest::newRow("no version: the newest") << QStringList{"@repo@B1", "@repo"} << 0 << "";
    // A version from the repository may be compared with a plain data folder.
    QTest::newRow("against a data folder") << QStringList{"@repo@B1", "@new"} << 0 << "";
    // old@B2 exists as a folder, so it is read whole and not as version B2 of "old". It holds the
    // old data, so the output is the same as for B1.
    QTest::newRow("a folder whose name holds @ is read whole") << QStringList{"@old@B2", "@repo@B2"} << 0 << "";
    // An unknown label ends with exit status 1 and a message listing the labels the repository
    // holds.
    QTest::newRow("an unknown label")
        << QStringList{"@repo@B1", "@repo@B9"} << 1
        << "quillmark-diff: no version \"B9\" in \"@repo\"; it holds B1, B2\n";
}

void TestDiff::versionsOfARepository()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QTemporaryDir root;
    // The old data goes into a folder named old@B2; it both feeds commit 0 and serves the row that
    // reads such a folder directly.
    MakeOld(root.filePath("old@B2"));
    MakeNew(root.filePath("new"));
    GitFiles old = FilesUnder(root.filePath("old@B2"));
    // BuildId.txt goes only into the commit, beside the mirror-layout data, and gives commit 0 its
    // label B1; the folder on disk has none.
    old.insert("mods/core.sc2mod/base.sc2data/BuildId.txt", "B1\n");
    GitFiles now = FilesUnder(root.filePath("new"));
    // Base.SC2Data/BuildId.txt matches the new side's layout and labels commit 1 B2.
    now.insert("Base.SC2Data/BuildId.txt", "B2\n");
    GitFixture fixture(root.filePath("repo"), true);
    // The second commit's time is larger than the first's, so it is the newest, which the row
    // without a version relies on.
    const QStringList ids{fixture.Commit(old, 1577880000), fixture.Commit(now, 1577880000 + 86400)};
    // An empty id counts as a failed commit, and Error() gives the reason.
    QVERIFY2(fixture.Ok() && !ids.contains(QString()), qPrintable(fixture.Error()));
    for (QString &argument : arguments) {
        // {c0} takes the full id and {c1:8} its first eight characters. For example,
        // "@repo@{c1:8}" becomes the root path, "/repo@" and those eight characters.
        argument.replace("{c0}", ids[0]).replace("{c1:8}", ids[1].left(8));
        if (argument.startsWith(u'@'))
            argument = root.filePath(argument.mid(1));
    }

    const ProgramRun run = RunDiff(arguments, root.path());
    QVERIFY(run.Finished);
    // The expected error names the repository by its full path, so @repo in it is replaced too; an
    // empty error means stderr must be empty.
    QCOMPARE(QString::fromLocal8Bit(run.Err), QString(error).replace("@repo", root.filePath("repo")));
    QCOMPARE(run.ExitCode, exitCode);
    // Every successful row compares the old data with the new, so each must print ExpectedText.
    QCOMPARE(run.Out, exitCode == 0 ? ExpectedText : QByteArray());
}

QUILLMARK_TEST(TestDiff)
#include "tst_diff.moc"
