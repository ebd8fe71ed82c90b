// quillmark-dump run as a process: its JSON Lines and parse log against golden
// files, the archive routes against the loose-file route, and its failures.
#include "sources/catalogue.h"
#include "sources/records.h"
#include "support/mpqfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include "app/globals.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString DumpProgram = QStringLiteral(QUILLMARK_DUMP);
const QString DataDir = QStringLiteral(QUILLMARK_DUMP_DATA);
const QString ActualDir = QStringLiteral(QUILLMARK_DUMP_ACTUAL);

QString Fixture(const QString &name)
{
    return DataDir + QStringLiteral("/fixtures/") + name;
}

struct Run
{
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

Run RunDump(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(DumpProgram, arguments);
    Run run;
    run.Finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// Compares bytes with a golden file; on a difference the actual bytes are
// written to the build folder and the failure shows a unified diff.
void CompareWithGolden(const QByteArray &actual, const QString &goldenName)
{
    const QString goldenPath = DataDir + QStringLiteral("/expected/") + goldenName;
    const QByteArray expected = ReadFileBytes(goldenPath);
    QVERIFY2(!expected.isEmpty(), qPrintable("golden file missing: " + goldenPath));
    if (actual == expected)
        return;
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    const QString actualPath = ActualDir + u'/' + tag + u'-' + goldenName.chopped(int(strlen(".expected")));
    QVERIFY(WriteFileBytes(actualPath, actual));
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), goldenPath, actualPath});
    diff.waitForFinished(10000);
    QFAIL(qPrintable(QStringLiteral("output differs from %1; actual output in %2\n%3")
                         .arg(goldenPath, actualPath, QString::fromUtf8(diff.readAllStandardOutput()))));
}

// Each line of the output must be a JSON object on its own.
void VerifyJsonLines(const QByteArray &out)
{
    QVERIFY(out.endsWith('\n'));
    const QList<QByteArray> lines = out.chopped(1).split('\n');
    for (const QByteArray &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(),
                 qPrintable(QStringLiteral("not a JSON object (%1): %2").arg(error.errorString(), QString::fromUtf8(line))));
    }
}

} // namespace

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
};

void TestDump::goldenOutput_data()
{
    QTest::addColumn<bool>("fromArchive");
    QTest::newRow("two loose files") << false;
    QTest::newRow("two files out of an archive by inner name") << true;
}

void TestDump::goldenOutput()
{
    QFETCH(bool, fromArchive);
    QTemporaryDir work;
    QVERIFY(work.isValid());

    QStringList arguments;
    if (fromArchive) {
        // One compressed, one stored, in folders of their own, as the game names them.
        QTemporaryDir archiveDir;
        QVERIFY(archiveDir.isValid());
        const QString archive = MakeArchive(archiveDir.path(), {
            {QStringLiteral("Mods\\Doors.SC2Mod\\doors.galaxy"), ReadFileBytes(Fixture("doors.galaxy")), true},
            {QStringLiteral("Other\\more.galaxy"), ReadFileBytes(Fixture("more.galaxy")), false},
        });
        QVERIFY(!archive.isEmpty());
        QVERIFY(QFile::copy(archive, work.filePath("game.SC2Archive")));
        arguments = QStringList{"--archive", work.filePath("game.SC2Archive"),
                                "Mods\\Doors.SC2Mod\\doors.galaxy", "Other\\more.galaxy"};
    } else {
        arguments = QStringList{Fixture("doors.galaxy"), Fixture("more.galaxy")};
    }

    const Run run = RunDump(arguments, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.Err, QByteArray());
    QCOMPARE(run.ExitCode, 0);
    CompareWithGolden(run.Out, "doors.jsonl.expected");
    VerifyJsonLines(run.Out);
    CompareWithGolden(ReadFileBytes(work.filePath("doors.log")), "doors.log.expected");
}

void TestDump::groupFromArchiveMatchesLooseFiles_data()
{
    QTest::addColumn<int>("group");
    QTest::newRow("group 0, Natives") << int(NativesGroup);
    QTest::newRow("group 1, Triggers") << int(TriggersGroup);
    QTest::newRow("group 2, Game Data, 18 files") << int(GameDataGroup);
}

void TestDump::groupFromArchiveMatchesLooseFiles()
{
    QFETCH(int, group);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString looseDir = work.filePath("loose");
    const QString archiveWork = work.filePath("archive");
    QVERIFY(QDir().mkpath(archiveWork));

    // Every file of the group, each with declarations of its own, in the
    // archive under its game name and on disk under its plain name.
    QVector<MpqEntry> entries;
    QStringList looseFiles;
    const QStringList files = GroupFiles(group);
    for (qsizetype k = 0; k < files.size(); ++k) {
        const QString plain = files[k].section(u'\\', -1);
        const QString base = plain.section(u'.', 0, 0);
        const QByteArray own = QStringLiteral("const int c_%1 = %2;\r\nnative void %1Run();\r\n").arg(base).arg(k).toLatin1();
        const QByteArray bytes = own + ReadFileBytes(Fixture(k % 2 ? "more.galaxy" : "doors.galaxy"));
        entries.append({GameInnerName(files[k]), bytes, k % 3 != 1});
        QVERIFY(WriteFileBytes(looseDir + u'/' + plain, bytes));
        looseFiles << looseDir + u'/' + plain;
    }
    const QString archive = MakeArchive(work.path(), entries);
    QVERIFY(!archive.isEmpty());

    const Run fromArchive = RunDump({"--archive", archive, "--group", QString::number(group)}, archiveWork);
    QVERIFY(fromArchive.Finished);
    QCOMPARE(fromArchive.Err, QByteArray());
    QCOMPARE(fromArchive.ExitCode, 0);
    const Run fromDisk = RunDump(looseFiles, looseDir);
    QVERIFY(fromDisk.Finished);
    QCOMPARE(fromDisk.ExitCode, 0);

    QCOMPARE(fromArchive.Out, fromDisk.Out);
    const QString firstBase = files.first().section(u'\\', -1).section(u'.', 0, 0);
    const QByteArray archiveLog = ReadFileBytes(archiveWork + u'/' + GroupName(group) + ".log");
    QVERIFY(!archiveLog.isEmpty());
    QCOMPARE(archiveLog, ReadFileBytes(looseDir + u'/' + firstBase + ".log"));
    // The last file's own declarations made it through.
    const QString lastBase = files.last().section(u'\\', -1).section(u'.', 0, 0);
    QVERIFY(fromArchive.Out.contains(QStringLiteral("\"name\":\"%1Run\"").arg(lastBase).toLatin1()));
    QVERIFY(fromArchive.Out.contains(QStringLiteral("\"name\":\"c_%1\"").arg(lastBase).toLatin1()));
}

void TestDump::stats()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const Run run = RunDump({"--stats", Fixture("doors.galaxy"), Fixture("more.galaxy")}, work.path());
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, 0);
    CompareWithGolden(run.Out, "doors.jsonl.expected");

    const QStringList lines = QString::fromUtf8(run.Err).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    // The first file's 17 lines up to its NUL and the second's 7, each file
    // under its marker line.
    QCOMPARE(lines.mid(0, 3), QStringList({"lines: 26", "functions: 6", "constants: 3"}));
    const QRegularExpression time(QStringLiteral("^(read|parse): \\d+\\.\\d{3} ms$"));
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
    QTest::newRow("missing file")
        << QStringList{"{fixtures}/none.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"{fixtures}/none.galaxy\": ";
    QTest::newRow("second file missing")
        << QStringList{doors, "{fixtures}/none.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"{fixtures}/none.galaxy\": ";
    QTest::newRow("folder given as a file")
        << QStringList{"{fixtures}"} << false << 1 << "quillmark-dump: cannot read \"{fixtures}\": it is a folder";
    QTest::newRow("log cannot be created")
        << QStringList{doors} << true << 1 << "quillmark-dump: Cannot create file \"{work}/doors.log\". ";
    QTest::newRow("archive missing")
        << QStringList{"--archive", "{work}/none.SC2Archive", "x.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"x.galaxy\" from the archive \"{work}/none.SC2Archive\"";
    QTest::newRow("inner file missing")
        << QStringList{"--archive", "{archive}", "Mods\\none.galaxy"} << false << 1
        << "quillmark-dump: cannot read \"Mods\\none.galaxy\" from the archive \"{archive}\"";
    QTest::newRow("group file missing from the archive")
        << QStringList{"--archive", "{archive}", "--group", "2"} << false << 1
        << "quillmark-dump: cannot read \"Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\GameData\\Abil.galaxy\" "
           "from the archive \"{archive}\"";
    QTest::newRow("no files") << QStringList{} << false << 2 << "quillmark-dump: no files given";
    QTest::newRow("only options") << QStringList{"--stats"} << false << 2 << "quillmark-dump: no files given";
    QTest::newRow("group without archive")
        << QStringList{"--group", "0"} << false << 2 << "quillmark-dump: --group needs --archive";
    QTest::newRow("group out of range")
        << QStringList{"--archive", "{archive}", "--group", "3"} << false << 2
        << "quillmark-dump: --group takes 0, 1 or 2, not \"3\"";
    QTest::newRow("group and file names")
        << QStringList{"--archive", "{archive}", "--group", "0", "x.galaxy"} << false << 2
        << "quillmark-dump: --group takes no file names";
    QTest::newRow("archive without a value")
        << QStringList{"--archive"} << false << 2 << "quillmark-dump: --archive needs a value";
    QTest::newRow("unknown option")
        << QStringList{"--bogus", doors} << false << 2 << "quillmark-dump: unknown option \"--bogus\"";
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
    QTemporaryDir archiveDir;
    QVERIFY(archiveDir.isValid());
    const QString archive = MakeArchive(archiveDir.path(), {{GameInnerName("natives.galaxy"), ReadFileBytes(Fixture("doors.galaxy"))}});
    QVERIFY(!archive.isEmpty());
    if (folderAtLogPath)
        QVERIFY(QDir(workPath).mkdir("doors.log"));

    auto expand = [&](QString text) {
        return text.replace("{fixtures}", DataDir + "/fixtures").replace("{work}", workPath).replace("{archive}", archive);
    };
    for (QString &argument : arguments)
        argument = expand(argument);

    const Run run = RunDump(arguments, workPath);
    QVERIFY(run.Finished);
    QCOMPARE(run.ExitCode, exitCode);
    QCOMPARE(run.Out, QByteArray());
    const QString err = QString::fromLocal8Bit(run.Err);
    const QString expected = expand(message);
    QVERIFY2(err.startsWith(expected), qPrintable(QStringLiteral("stderr: %1\nexpected to begin with: %2").arg(err, expected)));
    if (exitCode == 1) {
        // One line only, naming its cause.
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY(err.endsWith(u'\n'));
        QVERIFY2(err.size() > expected.size() + 1 || !expected.endsWith(u' '), "the cause is missing");
    } else {
        QVERIFY(err.contains("usage: quillmark-dump"));
    }
    QVERIFY(!QFileInfo(workPath + "/doors.log").isFile());
}

QUILLMARK_TEST(TestDump)
#include "tst_dump.moc"
