// quillmark-mkdemo run as a process: the demo folder it writes, which the
// program's loading code reads in full, its usage errors, and --game-found
// over a Wine prefix's registry.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/grouploading.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// This is the path of the built mkdemo program, given to the test through the QUILLMARK_MKDEMO
// macro.
const QString MkdemoProgram = QStringLiteral(QUILLMARK_MKDEMO);

ProgramRun RunMkdemo(const QStringList &arguments, const QString &winePrefix = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // WINEPREFIX is set only when a prefix is given; otherwise the test's own environment, which
    // may already hold one, passes through unchanged.
    if (!winePrefix.isEmpty())
        environment.insert(QStringLiteral("WINEPREFIX"), winePrefix);
    return RunProgram(MkdemoProgram, arguments, QString(), environment);
}

} // namespace

// Runs quillmark-mkdemo as a separate process and checks the demo folder it writes, its usage
// errors and its --game-found exit codes.
class TestMkdemo : public QObject
{
    Q_OBJECT

private slots:
    void demoLoadsInFull()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString demo = dir.filePath(QStringLiteral("demo"));
        // The output goes to a demo subfolder that does not exist before the run, so the program
        // must create it.
        const ProgramRun run = RunMkdemo({demo});
        QVERIFY(run.Finished);
        // A successful run writes nothing to standard error.
        QCOMPARE(run.Err, QByteArray());
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(QFileInfo(demo + QStringLiteral("/StarCraft II.exe")).isFile());

        // The archive is expected under Versions/Base10001; each group is loaded from it through
        // the real reader program, in the same way the program's own loading code reads it.
        const QString archive = demo + QStringLiteral("/Versions/Base10001/") + ArchiveFileName;
        for (int n = 0; n < GroupCount; ++n) {
            GFile group(GroupName(n));
            const GroupLoadResult result =
                LoadGroup(group, n, {GroupSource::From::Archive, archive, DefaultTriggerLibsPath, {}},
                          {QStringLiteral(QUILLMARK_READER), dir.path(), nullptr}, {});
            QVERIFY(!result.Failure);
            QCOMPARE(result.FilesMissing, QStringList());
            // Each group must load without failure or missing files and yield at least one
            // function or constant; the group's name labels a failure.
            QVERIFY2(group.LastFunction >= 0 || group.LastConstant >= 0, qPrintable(group.Name));
        }
    }

    // Each row is a command line that must be rejected as misuse.
    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("two folders") << QStringList{"a", "b"};
        QTest::newRow("unknown option") << QStringList{"--bogus", "a"};
        QTest::newRow("game-found with a folder") << QStringList{"--game-found", "a"};
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Arguments that are not options become paths inside the temporary folder, so the
        // empty-folder check below would see anything the program wrote.
        for (QString &argument : arguments) {
            if (!argument.startsWith(u'-'))
                argument = dir.filePath(argument);
        }
        const ProgramRun run = RunMkdemo(arguments);
        QVERIFY(run.Finished);
        // Misuse exits with 2, which differs from the 1 that gameFound expects when no game is
        // found.
        QCOMPARE(run.ExitCode, 2);
        QVERIFY(run.Err.contains("Usage:"));
        // Nothing written.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    }

    // The registry text of the prefix, and whether its folder holds the game.
    void gameFound_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("gameThere");
        QTest::addColumn<int>("exitCode");

        // The value is written in the registry file's own escaping, with each backslash doubled
        // again for the C++ literal, so the value read is C:\Games\SC2\, which in the prefix is
        // drive_c/Games/SC2.
        QTest::newRow("registry names the game's folder") << QByteArray("\"C:\\\\Games\\\\SC2\\\\\"") << true << 0;
        QTest::newRow("the folder lacks the game") << QByteArray("\"C:\\\\Games\\\\SC2\\\\\"") << false << 1;
        // An empty value leaves the key out of the hive altogether.
        QTest::newRow("no registry entry") << QByteArray() << true << 1;
        // A value that exists but is a dword rather than text must be treated as no game, with
        // exit code 1.
        QTest::newRow("value that is not text") << QByteArray("dword:00000001") << true << 1;
    }

    void gameFound()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, gameThere);
        QFETCH(int, exitCode);

        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString game = prefix.filePath(QStringLiteral("drive_c/Games/SC2"));
        QVERIFY(QDir().mkpath(game));
        if (gameThere)
            QVERIFY(WriteFileBytes(game + QStringLiteral("/StarCraft II.exe"), "MZ"));
        // This is a minimal Wine system.reg header; its keys are relative to the machine hive, so
        // the section below names the key without a hive prefix.
        QByteArray hive = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
        if (!value.isEmpty()) {
            hive += "[Software\\\\Wow6432Node\\\\Blizzard Entertainment\\\\StarCraft II Retail] 1700000000\n";
            hive += "\"InstallPath\"=" + value + "\n\n";
        }
        QVERIFY(WriteFileBytes(prefix.filePath(QStringLiteral("system.reg")), hive));

        // Only the exit code is checked: 0 when the registry path is a folder holding the game
        // executable, and 1 in every other row.
        const ProgramRun run = RunMkdemo({QStringLiteral("--game-found")}, prefix.path());
        QVERIFY(run.Finished);
        QCOMPARE(run.ExitCode, exitCode);
    }
};

// Registers the class with the shared test main through a static object.
QUILLMARK_TEST(TestMkdemo)
#include "tst_mkdemo.moc"
