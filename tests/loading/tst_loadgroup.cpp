// Loading one group record from a source: what the load reports about the
// archive and the files it did not read, and where the parse log goes.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/grouploading.h"

#include "support/mpqfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLoadGroup : public QObject
{
    Q_OBJECT

private slots:
    void reportsFilesNotRead_data()
    {
        // The group, the catalogue names the archive lacks, the ones it holds
        // empty, and whether there is an archive at all.
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<bool>("archive");

        QTest::newRow("every file there") << 0 << QStringList{} << QStringList{} << true;
        QTest::newRow("the one file of Triggers absent") << 1 << QStringList{"NativeLib.galaxy"} << QStringList{} << true;
        QTest::newRow("first and last of Game Data absent")
            << 2 << QStringList{"GameData\\Abil.galaxy", "GameData\\Water.galaxy"} << QStringList{} << true;
        QTest::newRow("empty files are read")
            << 2 << QStringList{"GameData\\Loot.galaxy"} << QStringList{"GameData\\Abil.galaxy", "GameData\\Unit.galaxy"} << true;
        QTest::newRow("no archive") << 2 << GroupFiles(2) << QStringList{} << false;
    }

    void reportsFilesNotRead()
    {
        QFETCH(int, group);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, empty);
        QFETCH(bool, archive);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVector<MpqEntry> entries{{QStringLiteral("unrelated.txt"), "x", true}};
        QStringList expectedLines;
        for (const QString &name : GroupFiles(group)) {
            expectedLines << QStringLiteral("//QMFILE:") + name.section(u'\\', -1);
            if (absent.contains(name))
                continue;
            QByteArray text;
            if (!empty.contains(name)) {
                const QString constant = QStringLiteral("const int c_%1 = 1;").arg(name.section(u'\\', -1).section(u'.', 0, 0));
                text = constant.toLatin1() + "\r\n";
                expectedLines << constant;
            }
            entries.append({GameInnerName(name), text, true});
        }
        const QString path = archive ? MakeArchive(dir.path(), entries) : dir.filePath(QStringLiteral("none.SC2Archive"));
        QVERIFY(!path.isEmpty());

        GFile record(GroupName(group));
        const GroupLoadResult result = LoadGroup(record, group, {path, DefaultTriggerLibsPath, QStringLiteral(QUILLMARK_READER), {}}, dir.path(), {});
        QCOMPARE(result.ArchiveOpened, archive);
        QCOMPARE(result.FilesNotRead, absent);
        QVERIFY(record.Loaded);
        QCOMPARE(record.Lines, expectedLines);
    }

    // The log goes into the folder given, or the current directory without one.
    void parseLogFolder_data()
    {
        QTest::addColumn<bool>("folderGiven");
        QTest::newRow("folder given") << true;
        QTest::newRow("no folder") << false;
    }

    void parseLogFolder()
    {
        QFETCH(bool, folderGiven);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("cwd"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("logs"))));
        ScopedCurrentDir cwd(dir.filePath(QStringLiteral("cwd")));
        const QString archive = MakeArchive(dir.path(), {{GameInnerName(QStringLiteral("NativeLib.galaxy")),
                                                           "void Run ()\r\n{\r\n}\r\n"}});
        QVERIFY(!archive.isEmpty());

        GFile record(GroupName(TriggersGroup));
        const QString logs = folderGiven ? dir.filePath(QStringLiteral("logs")) : QString();
        LoadGroup(record, TriggersGroup, {archive, DefaultTriggerLibsPath, QStringLiteral(QUILLMARK_READER), {}}, logs, {});
        QCOMPARE(record.LastFunction, 0);
        const QString inLogs = dir.filePath(QStringLiteral("logs/Triggers.log"));
        const QString inCwd = dir.filePath(QStringLiteral("cwd/Triggers.log"));
        QCOMPARE(ReadFileBytes(folderGiven ? inLogs : inCwd), QByteArray("adding non native Run\r\n"));
        QVERIFY(!QFile::exists(folderGiven ? inCwd : inLogs));
    }
};

QUILLMARK_TEST(TestLoadGroup)
#include "tst_loadgroup.moc"
