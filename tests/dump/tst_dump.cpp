// quillmark-dump run as a process: its JSON Lines and parse log against golden
// files, the archive routes against the loose-file route, and its failures.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "support/gitfixtures.h"
#include "support/mpqfixtures.h"
#include "support/programrun.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// Path of the quillmark-dump binary, from QUILLMARK_DUMP; readerFailureIsNoResult runs a copy of
// it instead.
const QString DumpProgram = QStringLiteral(QUILLMARK_DUMP);
// Root of the test data: fixtures/ holds the input Galaxy files and expected/ the golden outputs.
const QString DataDir = QStringLiteral(QUILLMARK_DUMP_DATA);
// Folder where CompareWithGolden saves output that differs from its golden file.
const QString ActualDir = QStringLiteral(QUILLMARK_DUMP_ACTUAL);

QString Fixture(const QString &name)
{
    // Fixture("doors.galaxy") gives DataDir + "/fixtures/doors.galaxy".
    return DataDir + QStringLiteral("/fixtures/") + name;
}

ProgramRun RunDump(const QStringList &arguments, const QString &workDir)
{
    return RunProgram(DumpProgram, arguments, workDir);
}

// Compares bytes with a golden file; on a difference the actual bytes are
// written to the build folder and the failure shows a unified diff.
void CompareWithGolden(const QByteArray &actual, const QString &goldenName)
{
    const QString goldenPath = DataDir + QStringLiteral("/expected/") + goldenName;
    const QByteArray expected = ReadFileBytes(goldenPath);
    // An empty golden file is treated as missing, so golden files must never be empty.
    QVERIFY2(!expected.isEmpty(), qPrintable("golden file missing: " + goldenPath));
    // Equal bytes end the check with nothing written.
    if (actual == expected)
        return;
    // The row name becomes part of the file name, with each run of characters outside A-Z, a-z and
    // 0-9 turned into one hyphen: "two loose files" gives "two-loose-files".
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    // goldenName must end in ".expected", whose length is cut off: "doors.jsonl.expected" in row
    // "two loose files" gives ActualDir/two-loose-files-doors.jsonl.
    const QString actualPath = ActualDir + u'/' + tag + u'-' + goldenName.chopped(int(strlen(".expected")));
    QVERIFY(WriteFileBytes(actualPath, actual));
    QProcess diff;
    // Runs the system's diff -u. If diff is absent or does not finish within 10 seconds, the
    // failure message lacks all or part of the diff.
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), goldenPath, actualPath});
    diff.waitForFinished(10000);
    // QFAIL ends the test here, after the actual bytes have been saved.
    QFAIL(qPrintable(QStringLiteral("output differs from %1; actual output in %2\n%3")
                         .arg(goldenPath, actualPath, QString::fromUtf8(diff.readAllStandardOutput()))));
}

// Each line of the output must be a JSON object on its own.
void VerifyJsonLines(const QByteArray &out)
{
    // Output not ending in a newline fails here, and so does empty output.
    QVERIFY(out.endsWith('\n'));
    // Dropping the final newline first keeps split from yielding a trailing empty line; an empty
    // line left inside the output then fails to parse.
    const QList<QByteArray> lines = out.chopped(1).split('\n');
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // Valid JSON that is not an object, such as an array, fails as well.
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(),
                 qPrintable(QStringLiteral("not a JSON object (%1): %2").arg(error.errorString(), QString::fromUtf8(line))));
    }
}

} // namespace

// Each slot with a _data twin gets its rows from it; the others run once.
class TestDump : public QObject
{
    Q_OBJECT

private slots:
    void goldenOutput_data();
    void goldenOutput();
    void groupFromArchiveMatchesLooseFiles_data();
    void groupFromArchiveMatchesLooseFiles();
    void stats();
    void failures_data();
    void failures();
    void groupWithFilesMissing_data();
    void groupWithFilesMissing();
    void sourceChoosesTheArchive_data();
    void sourceChoosesTheArchive();
    void logFolder_data();
    void logFolder();
    void dataFolderSource_data();
    void dataFolderSource();
    void repositoryVersions_data();
    void repositoryVersions();
    void meaningFields();
    void readerFailureIsNoResult_data();
    void readerFailureIsNoResult();
    void damagedArchiveIsNoResult_data();
    void damagedArchiveIsNoResult();
    void pipeGivenAsAFile();
};

void TestDump::goldenOutput_data()
{
    QTest::addColumn<bool>("fromArchive");
    // Both rows compare against the same golden files, so the archive route must reproduce the
    // loose-file output and log byte for byte.
    QTest::newRow("two loose files") << false;
    QTest::newRow("two files out of an archive by inner name") << true;
}

void TestDump::goldenOutput()
{
    QFETCH(bool, fromArchive);
    // work is the tool's current directory, where the parse log is expected.
    QTemporaryDir work;
    QVERIFY(work.isValid());

    QStringList arguments;
    if (fromArchive) {
        // One compressed, one stored, in folders of their own, as the game names them.
        QTemporaryDir archiveDir;
        QVERIFY(archiveDir.isValid());
        // The third field of each entry says whether it is compressed: doors.galaxy is compressed
        // and more.galaxy is stored.
        const QString archive = MakeArchive(archiveDir.path(), {
            {QStringLiteral("Mods\\Doors.SC2Mod\\doors.galaxy"), ReadFileBytes(Fixture("doors.galaxy")), true},
            {QStringLiteral("Other\\more.galaxy"), ReadFileBytes(Fixture("more.galaxy")), false},
        });
        QVERIFY(!archive.isEmpty());
        QVERIFY(QFile::copy(archive, work.filePath("game.SC2Archive")));
        // Inner names use backslashes, as inside the archive, and come in the same order as the
        // loose files.
        arguments = QStringList{"--archive", work.filePath("game.SC2Archive"),
                                "Mods\\Doors.SC2Mod\\doors.galaxy", "Other\\more.galaxy"};
    } else {
        arguments = QStringList{Fixture("doors.galaxy"), Fixture("more.galaxy")};
    }

    const ProgramRun run = RunDump(arguments, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    CompareWithGolden(run.Out, "doors.jsonl.expected");
    VerifyJsonLines(run.Out);
    // On both routes the log is named after the first file, doors.log.
    CompareWithGolden(ReadFileBytes(work.filePath("doors.log")), "doors.log.expected");
}

void TestDump::groupFromArchiveMatchesLooseFiles_data()
{
    QTest::addColumn<int>("group");
    // Each row passes the group as its number, cast from the group constants.
    QTest::newRow("group 0, Natives") << int(NativesGroup);
    QTest::newRow("group 1, Triggers") << int(TriggersGroup);
    QTest::newRow("group 2, Game Data, 18 files") << int(GameDataGroup);
}

void TestDump::groupFromArchiveMatchesLooseFiles()
{
    QFETCH(int, group);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The loose files and the archive run use separate folders, so each run's log can be read back
    // without the other overwriting it.
    const QString looseDir = work.filePath("loose");
    const QString archiveWork = work.filePath("archive");
    QVERIFY(QDir().mkpath(archiveWork));

    // Every file of the group, each with declarations of its own, in the
    // archive under its game name and on disk under its plain name.
    QVector<MpqEntry> entries;
    QStringList looseFiles;
    // GroupFiles lists the group's files as game paths with backslashes, in group order.
    const QStringList files = GroupFiles(group);
    for (qsizetype k = 0; k < files.size(); ++k) {
        // plain is the part after the last backslash and base the part before its first dot: a
        // path ending in "\Unit.galaxy" gives "Unit.galaxy" and "Unit".
        const QString plain = files[k].section(u'\\', -1);
        const QString base = plain.section(u'.', 0, 0);
        // Each file opens with declarations named after it. For k = 0 and base "natives" this is
        // "const int c_natives = 0;\r\nnative void nativesRun();\r\n".
        const QByteArray own = QStringLiteral("const int c_%1 = %2;\r\nnative void %1Run();\r\n").arg(base).arg(k).toLatin1();
        // Files alternate between the two fixtures: doors.galaxy for even k and more.galaxy for
        // odd k.
        const QByteArray bytes = own + ReadFileBytes(Fixture(k % 2 ? "more.galaxy" : "doors.galaxy"));
        // k % 3 != 1 leaves k = 1, 4, 7, ... stored and compresses the rest, so both kinds of
        // entry are read.
        entries.append({GameInnerName(files[k]), bytes, k % 3 != 1});
        QVERIFY(WriteFileBytes(looseDir + u'/' + plain, bytes));
        looseFiles << looseDir + u'/' + plain;
    }
    const QString archive = MakeArchive(work.path(), entries);
    QVERIFY(!archive.isEmpty());

    // The archive route runs in archiveWork, where its log is written.
    const ProgramRun fromArchive = RunDump({"--archive", archive, "--group", QString::number(group)}, archiveWork);
    QVERIFY(fromArchive.Finished);
    QCOMPARE(fromArchive.Err, QByteArray());
    QCOMPARE(fromArchive.ExitCode, 0);
    // The loose route gets the files in group order and runs in looseDir, so its log lands beside
    // them.
    const ProgramRun fromDisk = RunDump(looseFiles, looseDir);
    QVERIFY(fromDisk.Finished);
    QCOMPARE(fromDisk.ExitCode, 0);

    // Both routes must print identical records.
    QCOMPARE(fromArchive.Out, fromDisk.Out);
    const QString firstBase = files.first().section(u'\\', -1).section(u'.', 0, 0);
    // From an archive the log is named GroupName(group) + ".log"; from loose files it is named
    // after the first file's base name.
    const QByteArray archiveLog = ReadFileBytes(archiveWork + u'/' + GroupName(group) + ".log");
    QVERIFY(!archiveLog.isEmpty());
    QCOMPARE(archiveLog, ReadFileBytes(looseDir + u'/' + firstBase + ".log"));
    // The last file's own declarations made it through.
    const QString lastBase = files.last().section(u'\\', -1).section(u'.', 0, 0);
    // Records of the last file show the whole group was read, not just a leading part.
    QVERIFY(fromArchive.Out.contains(QStringLiteral("\"name\":\"%1Run\"").arg(lastBase).toLatin1()));
    QVERIFY(fromArchive.Out.contains(QStringLiteral("\"name\":\"c_%1\"").arg(lastBase).toLatin1()));
}

void TestDump::stats()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const ProgramRun run = RunDump({"--stats", Fixture("doors.galaxy"), Fixture("more.galaxy")}, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 0);
    // --stats leaves stdout exactly as it is without the option.
    CompareWithGolden(run.Out, "doors.jsonl.expected");

    // Counts and times go to stderr, one per line, with blank lines dropped.
    const QStringList lines = QString::fromUtf8(run.Err).split(u'\n', Qt::SkipEmptyParts);
    // Three counts, then two timings; the line count is 26 = 17 + 7 + one marker line for each of
    // the two files.
    QCOMPARE(lines.size(), 5);
    // The first file's 17 lines up to its NUL and the second's 7, each file
    // under its marker line.
    QCOMPARE(lines.mid(0, 3), QStringList({"lines: 26", "functions: 6", "constants: 3"}));
    // Times are milliseconds with exactly three decimals, such as "read: 0.412 ms"; their values
    // vary, so only the form is checked.
    const QRegularExpression time(QStringLiteral("^(read|parse): \\d+\\.\\d{3} ms$"));
    // The read time must come before the parse time.
    QVERIFY2(time.match(lines[3]).hasMatch() && lines[3].startsWith("read"), qPrintable(lines[3]));
    QVERIFY2(time.match(lines[4]).hasMatch() && lines[4].startsWith("parse"), qPrintable(lines[4]));
}

void TestDump::failures_data()
{
    // Arguments and messages may name {fixtures}, {work} (the current
    // directory of the run) and {archive} (an archive holding doors.galaxy
    // as the Natives group's file).
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("folderAtLogPath");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString doors = "{fixtures}/doors.galaxy";
    // The message ends at ": " because the cause after it comes from the system; failures checks
    // that some cause follows.
    QTest::newRow("missing file")
        << QStringList{"{fixtures}/none.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"{fixtures}/none.galaxy\": ";
    QTest::newRow("second file missing")
        << QStringList{doors, "{fixtures}/none.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"{fixtures}/none.galaxy\": ";
    // A folder is named where a file is expected.
    QTest::newRow("folder given as a file")
        << QStringList{"{fixtures}"} << false << 1
        << "quillmark-dump: Reading \"{fixtures}\" failed: not a regular file; 0 of 1 files were read.";
    // folderAtLogPath puts a folder named doors.log in the way, so the log file cannot be created.
    QTest::newRow("log cannot be created")
        << QStringList{doors} << true << 1 << "quillmark-dump: Cannot create file \"{work}/doors.log\". ";
    QTest::newRow("archive missing")
        << QStringList{"--archive", "{work}/none.SC2Archive", "x.galaxy"} << false << 1
        << "quillmark-dump: \"{work}/none.SC2Archive\" does not exist";
    QTest::newRow("inner file missing")
        << QStringList{"--archive", "{archive}", "Mods\\none.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"Mods\\none.galaxy\" from the archive \"{archive}\"";
    QTest::newRow("group from an archive that is not there")
        << QStringList{"--source", "{work}/none.SC2Archive", "--group", "0"} << false << 1
        << "quillmark-dump: \"{work}/none.SC2Archive\" does not exist";
    QTest::newRow("group from a file that is no archive")
        << QStringList{"--source", "{notes}", "--group", "0"} << false << 1
        << "quillmark-dump: Reading \"{notes}\" failed: not an MPQ archive; 0 of 1 files were read.";
    // {game} holds the executable but no Versions folder.
    QTest::newRow("game folder without patch folders")
        << QStringList{"--source", "{game}", "--group", "0"} << false << 1
        << "quillmark-dump: no patch folder in \"{game}/Versions\"";
    QTest::newRow("patch folder not in the game folder")
        << QStringList{"--source", "{game}", "--version", "Base1", "--group", "0"} << false << 1
        << "quillmark-dump: no patch folder \"Base1\" in \"{game}/Versions\"";
    // {work} holds nothing that the tool takes for game data.
    QTest::newRow("folder of neither the game nor its data")
        << QStringList{"--source", "{work}", "--group", "0"} << false << 1
        << "quillmark-dump: \"{work}\" holds neither StarCraft II nor its game data";
    // An archive has no versions to choose from.
    QTest::newRow("version of an archive")
        << QStringList{"--source", "{archive}", "--version", "Base1", "--group", "0"} << false << 1
        << "quillmark-dump: --version needs a game folder, a data folder or a repository, and \"{archive}\" is none";
    QTest::newRow("history of an archive")
        << QStringList{"--source", "{archive}", "--history", "--group", "0"} << false << 1
        << "quillmark-dump: --history needs a git history, and \"{archive}\" has none";
    // From here on every row is a usage error with exit status 2, and failures also expects the
    // usage text.
    QTest::newRow("history without group")
        << QStringList{"--history", doors} << false << 2 << "quillmark-dump: --history needs --group";
    QTest::newRow("version without group")
        << QStringList{"--source", "{archive}", "--version", "Base1", "x.galaxy"} << false << 2
        << "quillmark-dump: --version needs --group";
    QTest::newRow("strict without group")
        << QStringList{"--strict", doors} << false << 2 << "quillmark-dump: --strict needs --group";
    QTest::newRow("source without a value")
        << QStringList{"--source"} << false << 2 << "quillmark-dump: --source needs a value";
    // Running with no arguments at all.
    QTest::newRow("no files") << QStringList{} << false << 2 << "quillmark-dump: no files given";
    // Options alone still count as no files.
    QTest::newRow("only options") << QStringList{"--stats"} << false << 2 << "quillmark-dump: no files given";
    QTest::newRow("group without archive")
        << QStringList{"--group", "0"} << false << 2 << "quillmark-dump: --group needs --archive";
    QTest::newRow("group out of range")
        << QStringList{"--archive", "{archive}", "--group", "3"} << false << 2
        << "quillmark-dump: --group takes 0, 1 or 2, not \"3\"";
    // --group and file names rule each other out.
    QTest::newRow("group and file names")
        << QStringList{"--archive", "{archive}", "--group", "0", "x.galaxy"} << false << 2
        << "quillmark-dump: --group takes no file names";
    QTest::newRow("archive without a value")
        << QStringList{"--archive"} << false << 2 << "quillmark-dump: --archive needs a value";
    QTest::newRow("unknown option")
        << QStringList{"--bogus", doors} << false << 2 << "quillmark-dump: unknown option \"--bogus\"";
    // An option that takes no value refuses "=1".
    QTest::newRow("value for an option that takes none")
        << QStringList{"--stats=1", doors} << false << 2 << "quillmark-dump: Unexpected value after '--stats'.";
}

void TestDump::failures()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, folderAtLogPath);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The tool reports its current directory with links resolved.
    const QString workPath = QFileInfo(work.path()).canonicalFilePath();
    // The archive, notes.txt and the game folder live outside work.
    QTemporaryDir archiveDir;
    QVERIFY(archiveDir.isValid());
    // doors.galaxy is stored as the Natives file, as the data comment says.
    const QString archive = MakeArchive(archiveDir.path(), {{GameInnerName("natives.galaxy"), ReadFileBytes(Fixture("doors.galaxy"))}});
    QVERIFY(!archive.isEmpty());
    if (folderAtLogPath)
        QVERIFY(QDir(workPath).mkdir("doors.log"));
    const QString notes = archiveDir.filePath("notes.txt");
    QVERIFY(WriteFileBytes(notes, "not an archive\n"));
    // A game folder without any patch folder.
    const QString game = archiveDir.filePath("game");
    QVERIFY(QDir().mkpath(game));
    // An empty executable with no Versions folder beside it.
    QVERIFY(WriteFileBytes(game + "/StarCraft II.exe", QByteArray()));

    // The same expansion serves the arguments and the expected message, so both name the same
    // paths.
    auto expand = [&](QString text) {
        return text.replace("{fixtures}", DataDir + "/fixtures")
            .replace("{work}", workPath)
            .replace("{archive}", archive)
            .replace("{notes}", notes)
            .replace("{game}", game);
    };
    for (QString &argument : arguments)
        argument = expand(argument);

    // Running in workPath makes {work} in messages equal the tool's current directory.
    const ProgramRun run = RunDump(arguments, workPath);
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, QByteArray());
    const QString err = QString::fromLocal8Bit(run.Err);
    const QString expected = expand(message);
    // Only the start is compared, because the cause after it comes from the system.
    QVERIFY2(err.startsWith(expected), qPrintable(QStringLiteral("stderr: %1\nexpected to begin with: %2").arg(err, expected)));
    if (exitCode == 1) {
        // One line only, naming its cause.
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY(err.endsWith(u'\n'));
        // When the expected text ends in a space, as ": " or "\". " do, stderr must be longer than
        // that text plus its newline, so a missing cause fails.
        QVERIFY2(err.size() > expected.size() + 1 || !expected.endsWith(u' '), "the cause is missing");
    } else {
        // Usage errors also print the usage text.
        QVERIFY(err.contains("usage: quillmark-dump"));
    }
    // A usage error reads nothing and writes no log.
    if (exitCode == 2)
        QVERIFY(!QFileInfo(workPath + "/doors.log").isFile());
}

void TestDump::groupWithFilesMissing_data()
{
    // The Game Data files the archive holds (by position in the group), which
    // of them are empty, and whether --strict is given.
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QList<int>>("empty");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<int>("exitCode");

    // Ten of the 18 files are missing, each with a warning, yet the exit status is 0 without
    // --strict.
    QTest::newRow("8 of 18 files") << QList<int>{0, 2, 4, 6, 8, 10, 12, 17} << QList<int>{} << false << 0;
    // --strict turns the same gaps into exit status 1 with no records.
    QTest::newRow("8 of 18 files, strict") << QList<int>{0, 2, 4, 6, 8, 10, 12, 17} << QList<int>{} << true << 1;
    // An archive with none of the files still succeeds, printing 18 warnings and no records.
    QTest::newRow("none of the files") << QList<int>{} << QList<int>{} << false << 0;
    QList<int> all;
    // all holds 0 to 17, every position of the 18 Game Data files.
    for (int k = 0; k < 18; ++k)
        all << k;
    QTest::newRow("all files, strict") << all << QList<int>{} << true << 0;
    // Files 0 and 17 exist but are empty: under --strict they count as present, and they add no
    // constants.
    QTest::newRow("an empty file is read, not missing") << all << QList<int>{0, 17} << true << 0;
}

void TestDump::groupWithFilesMissing()
{
    QFETCH(QList<int>, present);
    QFETCH(QList<int>, empty);
    QFETCH(bool, strict);
    QFETCH(int, exitCode);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Warnings name the archive by its resolved path, so the expected ones are built from
    // workPath.
    const QString workPath = QFileInfo(work.path()).canonicalFilePath();
    const QStringList files = GroupFiles(GameDataGroup);
    QVector<MpqEntry> entries;
    // StormLib cannot build an archive without files; an unrelated one stands in.
    entries.append({QStringLiteral("unrelated.txt"), "x", true});
    QStringList expectedNames;
    QStringList warnings;
    for (int k = 0; k < int(files.size()); ++k) {
        // stem is the file name without folder or extension; the warnings and the constants both
        // use it.
        const QString stem = files[k].section(u'\\', -1).section(u'.', 0, 0);
        if (!present.contains(k)) {
            // Warnings are expected in group order, naming the file and the archive at its final
            // path in work.
            warnings << QStringLiteral("quillmark-dump: \"%1.galaxy\" is not in the archive \"%2\"")
                            .arg(stem, workPath + "/game.SC2Archive");
            continue;
        }
        QByteArray bytes;
        // An empty file keeps bytes empty and adds no expected constant.
        if (!empty.contains(k)) {
            bytes = QStringLiteral("const int c_%1 = %2;\r\n").arg(stem).arg(k).toLatin1();
            expectedNames << "c_" + stem;
        }
        entries.append({GameInnerName(files[k]), bytes, true});
    }
    QTemporaryDir archiveDir;
    QVERIFY(archiveDir.isValid());
    // The archive is built in archiveDir and then copied to the name the warnings use.
    const QString made = MakeArchive(archiveDir.path(), entries);
    QVERIFY(!made.isEmpty());
    QVERIFY(QFile::copy(made, workPath + "/game.SC2Archive"));

    QStringList arguments{"--source", workPath + "/game.SC2Archive", "--group", "2"};
    if (strict)
        arguments << "--strict";
    const ProgramRun run = RunDump(arguments, workPath);
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, exitCode);
    // stderr must hold exactly the warnings, both on success and on a --strict failure.
    QCOMPARE(QString::fromLocal8Bit(run.Err).split(u'\n', Qt::SkipEmptyParts), warnings);
    if (exitCode != 0) {
        // A --strict failure prints no records at all, not even those of the files present.
        QCOMPARE(run.Out, QByteArray());
        return;
    }
    // The files read, as the window reads them: their constants in group order.
    QStringList names;
    // split leaves an empty last piece after the final newline, which the check below skips; every
    // other line contributes its "name".
    for (const QByteArray &line : run.Out.split('\n')) {
        if (!line.isEmpty())
            names << QJsonDocument::fromJson(line).object().value("name").toString();
    }
    // Names must follow group order, and empty files contribute none.
    QCOMPARE(names, expectedNames);
}

void TestDump::sourceChoosesTheArchive_data()
{
    // The arguments name {game} (a game folder with three patch folders,
    // each archive's Natives constant named after its folder) or {archive}
    // (the archive of Base99999 itself).
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("constant");

    // The newest is chosen by the number in the folder name. As plain text, "Base99999" would sort
    // last and be taken instead of Base100000.
    QTest::newRow("game folder: the newest patch, by build number")
        << QStringList{"--source", "{game}", "--group", "0"} << "c_Base100000";
    // --version picks a patch folder by its name.
    QTest::newRow("game folder and a version")
        << QStringList{"--source", "{game}", "--version", "Base99999", "--group", "0"} << "c_Base99999";
    // --archive accepts a game folder as well.
    QTest::newRow("game folder through --archive")
        << QStringList{"--archive", "{game}", "--group", "0"} << "c_Base100000";
    // A single archive is read as it is, whatever folder it sits in.
    QTest::newRow("archive file")
        << QStringList{"--source", "{archive}", "--group", "0"} << "c_Base99999";
    QTest::newRow("archive file through --archive")
        << QStringList{"--archive", "{archive}", "--group", "0"} << "c_Base99999";
}

void TestDump::sourceChoosesTheArchive()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, constant);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString game = work.filePath("game");
    // Neither the first nor the last folder made is the newest, so creation order cannot decide
    // the pick.
    for (const QString patch : {"Base99999", "Base100000", "Base20000"}) {
        const QString folder = game + "/Versions/" + patch;
        QVERIFY(QDir().mkpath(folder));
        // Each archive's only constant names its folder, so the printed name shows which archive
        // was read.
        const QByteArray text = QStringLiteral("const int c_%1 = 1;\r\n").arg(patch).toLatin1();
        const QString archive = MakeArchive(folder, {{GameInnerName("natives.galaxy"), text}});
        // MakeArchive must name the archive patch.SC2Archive in the given folder, the path
        // {archive} relies on.
        QCOMPARE(archive, folder + "/patch.SC2Archive");
    }
    QVERIFY(WriteFileBytes(game + "/StarCraft II.exe", QByteArray()));
    for (QString &argument : arguments) {
        argument.replace("{game}", game);
        // {archive} is Base99999's archive.
        argument.replace("{archive}", game + "/Versions/Base99999/patch.SC2Archive");
    }

    const ProgramRun run = RunDump(arguments, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    // The output is one record; trimming its newline lets it parse as a single JSON document.
    QCOMPARE(QJsonDocument::fromJson(run.Out.trimmed()).object().value("name").toString(), constant);
}

void TestDump::dataFolderSource_data()
{
    // Each row lays out its folder under "src" in the work folder: "file=text"
    // entries, relative paths; an empty text makes an empty file.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("err");

    // The lower-case mirror layout with a BuildId.txt; the first record is c_Data.
    QTest::newRow("the mirror's layout, in lower case")
        << QStringList{"mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy=const int c_Data = 1;\r\n",
                       "mods/core.sc2mod/base.sc2data/BuildId.txt=B1\r\n"}
        << 0 << 0 << "c_Data" << "";
    // Gone.galaxy is named but absent. This gives one warning naming the TriggerLibs folder and
    // exit status 0, and the rest of Game Data is still read; unit.galaxy is found under the name
    // Unit.galaxy.
    QTest::newRow("the include list names a missing file")
        << QStringList{"TriggerLibs/natives.galaxy=native void A();\r\n",
                       "TriggerLibs/GameData/GameDataAllNatives.galaxy="
                       "include \"TriggerLibs/GameData/Unit.galaxy\"\r\ninclude \"TriggerLibs/GameData/Gone.galaxy\"\r\n",
                       "TriggerLibs/GameData/unit.galaxy=const int c_gameCatalogUnit = 1;\r\n"}
        << 2 << 0 << "c_gameCatalogUnit" << "quillmark-dump: \"Gone.galaxy\" is not in the data folder \"{triggerlibs}\"\n";
    // The executable, a patch folder and SC2Data mark a CASC install. The run ends with exit
    // status 1 and no records, so firstName is empty.
    QTest::newRow("a game that keeps its files in CASC storage")
        << QStringList{"StarCraft II.exe=", "Versions/Base1/SC2_x64.exe=", "SC2Data/data.000="}
        << 0 << 1 << "" << "quillmark-dump: This StarCraft II keeps its files in CASC storage, which Quillmark cannot read. "
                              "Choose a folder of extracted game data with \"set sc2 dir\", such as a copy of the public "
                              "game-data mirror.\n";
}

void TestDump::dataFolderSource()
{
    QFETCH(QStringList, files);
    QFETCH(int, group);
    QFETCH(int, exitCode);
    QFETCH(QString, firstName);
    QFETCH(QString, err);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString source = work.filePath("src");
    for (const QString &entry : files) {
        // The text before the first = is the path under src.
        const QString path = source + u'/' + entry.section(u'=', 0, 0);
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        // section(u'=', 1) keeps everything after the first =, so "const int c_Data = 1;" keeps
        // its own " = 1", and "StarCraft II.exe=" writes an empty file.
        QVERIFY(WriteFileBytes(path, entry.section(u'=', 1).toLatin1()));
    }
    err.replace("{triggerlibs}", source + "/TriggerLibs");

    const ProgramRun run = RunDump({"--source", source, "--group", QString::number(group)}, work.path());
    QVERIFY(run.Finished);
    // stderr is compared whole, so any warning beyond the expected one fails.
    QCOMPARE(QString::fromUtf8(run.Err), err);
    QCOMPARE(run.ExitCode, exitCode);
    // With no output, indexOf gives -1 and left(-1) the whole empty array. The empty document then
    // yields an empty name, which matches the CASC row's empty firstName.
    const QByteArray first = run.Out.left(run.Out.indexOf('\n'));
    QCOMPARE(QJsonDocument::fromJson(first).object().value("name").toString(), firstName);
}

void TestDump::repositoryVersions_data()
{
    // A bare repository of two builds: Grows and c_v change in B2, Added
    // comes with it. "{c1:10}" is the start of commit 1's id.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("err");

    // keep has no closing brace, so each row appends either "}" or its history fields.
    const QByteArray keep = R"j({"kind":"function","index":0,"native":true,"name":"Keep","declaration":"void Keep ()","body":"","section":"natives")j";
    // By label: the B1 declarations without history fields; constants keep an index sequence of
    // their own, starting at 0.
    QTest::newRow("a label") << QStringList{"--version", "B1"} << 0
                             << QByteArray(keep + "}\n"
                                           R"j({"kind":"function","index":1,"native":true,"name":"Grows","declaration":"void Grows (int a)","body":"","section":"natives"})j" "\n"
                                           R"j({"kind":"constant","index":0,"name":"c_v","declaration":"int c_v = 1","section":"natives"})j" "\n")
                             << "";
    // {c1:10} resolves to B2. --history adds "since", the first label holding the declaration, and
    // "changed", the later labels where it differs: Grows is since B1 and changed in B2, Added
    // since B2.
    QTest::newRow("the start of a commit id, with the history")
        << QStringList{"--version", "{c1:10}", "--history"} << 0
        << QByteArray(keep + R"j(,"since":"B1","changed":[]})j" "\n"
                      R"j({"kind":"function","index":1,"native":true,"name":"Grows","declaration":"void Grows (int a, int b)","body":"","section":"natives","since":"B1","changed":["B2"]})j" "\n"
                      R"j({"kind":"function","index":2,"native":true,"name":"Added","declaration":"void Added ()","body":"","section":"natives","since":"B2","changed":[]})j" "\n"
                      R"j({"kind":"constant","index":0,"name":"c_v","declaration":"int c_v = 2","section":"natives","since":"B1","changed":["B2"]})j" "\n")
        << "";
    // An unknown label gives exit status 1 and no output; repositoryVersions fills in {repo}.
    QTest::newRow("an unknown label") << QStringList{"--version", "B9"} << 1 << QByteArray()
                                      << "quillmark-dump: no version \"B9\" in \"{repo}\"; it holds B1, B2\n";
}

void TestDump::repositoryVersions()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    QTemporaryDir work;
    // Both commits use the mirror layout, with BuildId.txt giving each commit its label.
    const QString natives = QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs/natives.galaxy");
    const QString buildId = QStringLiteral("mods/core.sc2mod/base.sc2data/BuildId.txt");
    GitFixture fixture(work.filePath("repo"), true);
    // B2 widens Grows, adds Added and sets c_v to 2; Keep stays the same.
    const QStringList ids{
        fixture.Commit({{buildId, "B1\n"}, {natives, "native void Keep ();\r\nnative void Grows (int a);\r\nconst int c_v = 1;\r\n"}},
                       1577880000),
        fixture.Commit({{buildId, "B2\n"},
                        {natives, "native void Keep ();\r\nnative void Grows (int a, int b);\r\nnative void Added ();\r\n"
                                  "const int c_v = 2;\r\n"}},
                       1577880000 + 86400)};
    // A failed commit gives an empty id.
    QVERIFY2(fixture.Ok() && !ids.contains(QString()), qPrintable(fixture.Error()));
    for (QString &option : options)
        option.replace("{c1:10}", ids[1].left(10));

    // --log sends the parse log into work; GitDir() names the repository folder the tool reads.
    const ProgramRun run =
        RunDump(options + QStringList{"--source", fixture.GitDir(), "--group", "0", "--log", work.path()}, work.path());
    QVERIFY(run.Finished);
    // {repo} becomes GitDir(); an empty err means stderr must be empty.
    QCOMPARE(QString::fromLocal8Bit(run.Err), QString(err).replace("{repo}", fixture.GitDir()));
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, out);
}

void TestDump::meaningFields()
{
    // A data folder with a definition file and English trigger texts: the
    // new fields after the old ones, each only when it says something.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString mod = work.filePath("src/mods/core.sc2mod/");
    const QString libs = mod + "base.sc2data/TriggerLibs/";
    // The comment block above the declarations gives all three the section Units. "// unit
    // creation" becomes the notes of both functions but not of c_one, which follows a blank line,
    // and the trailing comment becomes UnitCreate's remark.
    QVERIFY(WriteFileBytes(libs + "natives.galaxy",
                           "//----------\r\n// Units\r\n//----------\r\n// unit creation\r\n"
                           "native unitgroup UnitCreate (int count, string type); // Blizzard maps only\r\n"
                           "native void Plain ();\r\n\r\nconst int c_one = 1;\r\n"));
    // A NativeLib function with a body, which group 1 reports.
    QVERIFY(WriteFileBytes(libs + "NativeLib.galaxy", "void libNtve_gf_ShowHide (bool show) {\r\n}\r\n"));
    // Element 00000001 is the native UnitCreate with parameters 00000011 and 00000012; element
    // 00000002 has no content.
    QVERIFY(WriteFileBytes(libs + "NativeLib.TriggerLib",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TriggerData>\r\n<Library Id=\"Ntve\">\r\n"
                           "<Element Type=\"FunctionDef\" Id=\"00000001\"><FlagNative/><Identifier>UnitCreate</Identifier>"
                           "<Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000011\"/>"
                           "<Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000012\"/></Element>\r\n"
                           "<Element Type=\"FunctionDef\" Id=\"00000002\"/>\r\n</Library>\r\n</TriggerData>\r\n"));
    // Texts are keyed by kind, field and lib_Ntve_ plus an element id; parameter 00000012 gets no
    // name.
    QVERIFY(WriteFileBytes(mod + "enus.sc2data/LocalizedData/TriggerStrings.txt",
                           "\xEF\xBB\xBF" "FunctionDef/Name/lib_Ntve_00000001=Create \"Units\"\r\n"
                           "FunctionDef/Grammar/lib_Ntve_00000001=Create ~count~ ~type|Unit Type~\r\n"
                           "FunctionDef/Hint/lib_Ntve_00000001=Creates \xEC\x9C\xA0\xEB\x8B\x9B\\units\r\n"
                           "ParamDef/Name/lib_Ntve_00000011=Count\r\n"
                           "FunctionDef/Name/lib_Ntve_00000002=Show/Hide\r\n"));

    // On any failure the lambda returns "failed: " followed by stderr instead of the records, so
    // QCOMPARE shows the tool's error.
    auto dump = [&](int group) {
        const ProgramRun run = RunDump({"--source", work.filePath("src"), "--group", QString::number(group)}, work.path());
        return run.Finished && run.ExitCode == 0 && run.Err.isEmpty() ? run.Out : QByteArray("failed: " + run.Err);
    };
    // In grammar, "~count~" becomes the parameter's name Count and "~type|Unit Type~" the text
    // after |. params lists names by position, with "" for 00000012. The title keeps its quotes
    // and the hint its backslash, both escaped in JSON.
    QCOMPARE(dump(0),
             QByteArray("{\"kind\":\"function\",\"index\":0,\"native\":true,\"name\":\"UnitCreate\","
                        "\"declaration\":\"unitgroup UnitCreate (int count, string type)\",\"body\":\"\","
                        "\"section\":\"Units\",\"notes\":\"unit creation\",\"remark\":\"Blizzard maps only\","
                        "\"title\":\"Create \\\"Units\\\"\",\"grammar\":\"Create Count Unit Type\","
                        "\"hint\":\"Creates \xEC\x9C\xA0\xEB\x8B\x9B\\\\units\",\"params\":[\"Count\",\"\"]}\n"
                        "{\"kind\":\"function\",\"index\":1,\"native\":true,\"name\":\"Plain\","
                        "\"declaration\":\"void Plain ()\",\"body\":\"\",\"section\":\"Units\",\"notes\":\"unit creation\"}\n"
                        "{\"kind\":\"constant\",\"index\":0,\"name\":\"c_one\",\"declaration\":\"int c_one = 1\","
                        "\"section\":\"Units\"}\n"));
    // The declaration keeps the space before the brace, and the body's CRLF becomes "\n". The
    // section is the file's name, and the title is the Name text of element 00000002.
    QCOMPARE(dump(1),
             QByteArray("{\"kind\":\"function\",\"index\":0,\"native\":false,\"name\":\"libNtve_gf_ShowHide\","
                        "\"declaration\":\"void libNtve_gf_ShowHide (bool show) \",\"body\":\"{\\n}\","
                        "\"section\":\"NativeLib\",\"title\":\"Show/Hide\"}\n"));
}

void TestDump::logFolder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("logName");
    // A loose file's log is named after it, doors.log.
    QTest::newRow("loose files") << QStringList{Fixture("doors.galaxy")} << "doors.log";
    // A group's log is named after the group, Natives.log.
    QTest::newRow("a group") << QStringList{"--source", "{archive}", "--group", "0"} << "Natives.log";
}

void TestDump::logFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, logName);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString archive = MakeArchive(work.path(), {{GameInnerName("natives.galaxy"), ReadFileBytes(Fixture("doors.galaxy"))}});
    QVERIFY(!archive.isEmpty());
    const QString logs = work.filePath("logs");
    QVERIFY(QDir().mkpath(logs));
    QVERIFY(QDir().mkpath(work.filePath("run")));
    // replaceInStrings puts the archive path into every argument that names {archive}.
    arguments.replaceInStrings("{archive}", archive);

    QVERIFY(QDir().mkpath(work.filePath("plain")));

    // The same log as a run without --log leaves in its current directory.
    const ProgramRun plain = RunDump(arguments, work.filePath("plain"));
    QVERIFY(plain.Finished);
    QCOMPARE(plain.ExitCode, 0);
    // The log of the run without --log is the reference for the one written with it.
    const QByteArray expected = ReadFileBytes(work.filePath("plain/" + logName));
    QVERIFY(!expected.isEmpty());

    // --log goes before the other arguments, and the run starts in an empty folder of its own.
    const ProgramRun run = RunDump(QStringList{"--log", logs} + arguments, work.filePath("run"));
    QVERIFY(run.Finished);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    // --log changes only where the log goes, not what is printed.
    QCOMPARE(run.Out, plain.Out);
    QCOMPARE(ReadFileBytes(logs + u'/' + logName), expected);
    // No file may appear in the current directory when --log is given.
    QCOMPARE(QDir(work.filePath("run")).entryList(QDir::Files), QStringList());
}

void TestDump::readerFailureIsNoResult_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("cause");

    // Each fault is paired with the cause text it must produce, always at natives.galaxy, the
    // archive's only file.
    QTest::newRow("the reader crashes") << QByteArray("crash-after:0") << "the reader crashed (signal 11) at natives.galaxy";
    QTest::newRow("the reader exits with a failure") << QByteArray("exit-after:0")
                                                     << "the reader failed (exit status 3) at natives.galaxy";
    QTest::newRow("the reader writes garbage") << QByteArray("garbage-after:0")
                                               << "the reader wrote something unreadable at natives.galaxy";
}

// A reader that fails prints no records and no "not in the archive" warning:
// one line naming the cause, and exit status 1.
void TestDump::readerFailureIsNoResult()
{
    QFETCH(QByteArray, fault);
    QFETCH(QString, cause);

    QTemporaryDir work;
    const QString dump = CopyWithFakeReader(QStringLiteral(QUILLMARK_DUMP), work.path());
    QVERIFY(!dump.isEmpty());
    const QString archive = MakeArchive(work.path(), {{GameInnerName("natives.galaxy"), ReadFileBytes(Fixture("doors.galaxy"))}});
    QVERIFY(!archive.isEmpty());
    // The fault is passed through FakeReaderFault as RunProgram's fourth argument; the copy made
    // in work is what runs.
    const ProgramRun run = RunProgram(dump, {"--source", archive, "--group", "0"}, work.path(), FakeReaderFault(fault));
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(run.Out, QByteArray());
    // The whole stderr is one line carrying the row's cause and "0 of 1".
    QCOMPARE(QString::fromLocal8Bit(run.Err),
             QStringLiteral("quillmark-dump: Reading \"%1\" failed: %2; 0 of 1 files were read.\n").arg(archive, cause));
}

void TestDump::damagedArchiveIsNoResult_data()
{
    // sums picks which checksum the archive carries: "none", "sectors", "md5" or "crc32".
    QTest::addColumn<QString>("sums");
    QTest::addColumn<bool>("compressed");
    // at is the byte offset to damage, and mask holds the bits to flip there.
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("cause");

    // natives.galaxy is the first file: its data, or its sector offsets, start at 32.
    QTest::newRow("read short") << "none" << true << 32 << 0xff << "damaged (0 of {size} bytes)";
    // With sector checksums on, one bit at offset 50 is flipped.
    QTest::newRow("a sector's checksum") << "sectors" << true << 50 << 0x01 << "damaged (a sector fails its checksum)";
    // Stored data with an MD5 in (attributes): one bit at offset 40 is flipped.
    QTest::newRow("the MD5 of (attributes)") << "md5" << false << 40 << 0x01
                                             << "damaged (its MD5 differs from (attributes))";
    QTest::newRow("the CRC32 of (attributes)") << "crc32" << false << 40 << 0x01
                                               << "damaged (its CRC32 differs from (attributes))";
}

// An archive whose file the reader names damaged prints no records: one line
// naming the file and the check it failed, and exit status 1.
void TestDump::damagedArchiveIsNoResult()
{
    QFETCH(QString, sums);
    QFETCH(bool, compressed);
    QFETCH(int, at);
    QFETCH(int, mask);
    QFETCH(QString, cause);

    QTemporaryDir work;
    const QByteArray natives = ReadFileBytes(Fixture("doors.galaxy"));
    MpqArchiveOptions options;
    // Md5 and Crc32 are each set only by their own row.
    options.Md5 = sums == u"md5";
    options.Crc32 = sums == u"crc32";
    // The fields are the inner name, the bytes, the compression flag, the Zlib method and whether
    // sector checksums are written.
    const QString archive = MakeArchive(
        work.path(), {{GameInnerName("natives.galaxy"), natives, compressed, MpqCompression::Zlib, sums == u"sectors"}},
        options);
    QVERIFY(!archive.isEmpty());
    // The undamaged archive must first read cleanly with records, so the later failure comes from
    // the flipped bits alone.
    const ProgramRun sound = RunDump({"--source", archive, "--group", "0"}, work.path());
    QCOMPARE(sound.ExitCode, 0);
    QVERIFY(!sound.Out.isEmpty());

    QByteArray bytes = ReadFileBytes(archive);
    // XOR with the mask flips exactly the mask's bits: 0x01 the lowest bit, 0xff all eight.
    bytes[at] = char(bytes[at] ^ mask);
    QVERIFY(WriteFileBytes(archive, bytes));
    const ProgramRun run = RunDump({"--source", archive, "--group", "0"}, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(run.Out, QByteArray());
    // {size} becomes natives.size(), the byte count of doors.galaxy.
    QCOMPARE(QString::fromLocal8Bit(run.Err),
             QStringLiteral("quillmark-dump: Reading \"%1\" failed: natives.galaxy: %2; 0 of 1 files were read.\n")
                 .arg(archive, QString(cause).replace("{size}", QString::number(natives.size()))));
}

// A pipe named as a loose file is refused at once, never waited on.
void TestDump::pipeGivenAsAFile()
{
#ifdef Q_OS_UNIX
    QTemporaryDir work;
    const QString pipe = work.filePath("natives.galaxy");
    // mkfifo makes a named pipe readable and writable by its owner only. Opening it to read would
    // wait for a writer that never comes, so Finished shows the tool did not open it.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const ProgramRun run = RunDump({pipe}, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 1);
    // This is the same message as for a folder given as a file.
    QCOMPARE(QString::fromLocal8Bit(run.Err),
             QStringLiteral("quillmark-dump: Reading \"%1\" failed: not a regular file; 0 of 1 files were read.\n").arg(pipe));
#else
    // Other systems skip this test.
    QSKIP("pipes in the file system are a POSIX matter");
#endif
}

QUILLMARK_TEST(TestDump)
#include "tst_dump.moc"
