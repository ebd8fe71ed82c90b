/*
 * Tests LoadGroup, which reads one group's catalogue files from the archive found through GameDir
 * and VersionPath and stores them in the group's Lines, with a "//QMFILE:" marker before each
 * file. It also parses the group's functions and constants, reports progress to a sink and writes
 * "<Name>.log" in the current folder. Fixture archives come from GameEntries and FileLines, and
 * ExpectedLines and the data rows rebuild the same content from GroupFiles. Every test starts from
 * ResetGlobals, fresh unloaded GFile objects in Groups, a temporary work folder as current
 * directory and GameDir at root/game/.
 */
#include "app/globals.h"
#include "base/errors.h"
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

#include <memory>

namespace {

// The file's name without folders and without ".galaxy": "GameData\Abil.galaxy" gives "Abil".
QString Stem(const QString &catalogueName)
{
    QString stem = catalogueName.section(u'\\', -1);
    // The last seven characters are dropped without checking the suffix, so every name passed in
    // must end in ".galaxy".
    stem.chop(int(QStringLiteral(".galaxy").size()));
    return stem;
}

// The lines a fixture file holds: a comment naming the archive it came from
// (tag), a constant named after the file and, for the two native files, a
// function of each kind.
QStringList FileLines(const QString &catalogueName, const QString &tag)
{
    const QString stem = Stem(catalogueName);
    // The first line carries tag, so archives written with different tags give different Lines;
    // this is how tests tell which archive a group was read from.
    QStringList lines{QStringLiteral("// %1 %2").arg(tag, stem)};
    if (stem == u"natives")
        lines << QStringLiteral("native bool DoorIsOpen(int door);");
    if (stem == u"NativeLib")
        lines << QStringLiteral("void ResetDoors (int first)") << QStringLiteral("{")
              << QStringLiteral("    CloseDoor(first);") << QStringLiteral("}");
    // The constant's value is the stem's length: "natives" gives "const int c_natives = 7;" and
    // "NativeLib" gives 9, matching the data rows of loadsEachGroup.
    lines << QStringLiteral("const int c_%1 = %2;").arg(stem).arg(stem.size());
    return lines;
}

QByteArray FileBytes(const QStringList &lines)
{
    // Lines are joined with CRLF, end with one, and are encoded as Latin-1. ExpectedLines compares
    // the loaded Lines with FileLines directly, so the loader must split them back without line
    // ends and without a trailing empty line.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
}

// Every catalogue file of the three groups but the skipped ones, under
// folder (a TriggerLibs folder inside the archive), tagged.
QVector<MpqEntry> GameEntries(const QString &tag, const QStringList &skipped = {},
                              const QString &folder = QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\"))
{
    QVector<MpqEntry> entries;
    for (int n = 0; n < GroupCount; ++n) {
        for (const QString &name : GroupFiles(n)) {
            if (!skipped.contains(name))
                entries.append({folder + name, FileBytes(FileLines(name, tag)), true});
        }
    }
    return entries;
}

// The Lines a group holds when loaded from an archive made by GameEntries:
// each file's marker line, then its lines unless it is missing.
QStringList ExpectedLines(int n, const QString &tag, const QStringList &missing = {})
{
    QStringList lines;
    for (const QString &name : GroupFiles(n)) {
        // Only the part after the last backslash is used: "GameData\Loot.galaxy" gives
        // "//QMFILE:Loot.galaxy". A missing file keeps its marker, so the next file's marker
        // follows it directly.
        lines << QStringLiteral("//QMFILE:") + name.section(u'\\', -1);
        if (!missing.contains(name))
            lines << FileLines(name, tag);
    }
    return lines;
}

// A group's declarations as readable lines.
QStringList Records(const GFile &group)
{
    QStringList lines;
    // LastFunction and LastConstant hold the last used index, and -1 when the group has none,
    // hence the inclusive bounds.
    for (int i = 0; i <= group.LastFunction; ++i) {
        const GFunction &f = group.Functions[size_t(i)];
        QString body = group.Text(f.Body);
        // Newlines are escaped so each record stays on one line and multi-line bodies can be
        // written as single literals in the data rows.
        body.replace(u'\n', QStringLiteral("\\n"));
        lines << QStringLiteral("%1|%2|%3|%4").arg(f.Native ? QStringLiteral("native") : QStringLiteral("function"), group.Text(f.Name),
                                                         group.Text(f.Declaration), body);
    }
    for (int i = 0; i <= group.LastConstant; ++i) {
        const GConstant &c = group.Constants[size_t(i)];
        lines << QStringLiteral("const|%1|%2").arg(group.Text(c.Name), group.Text(c.Declaration));
    }
    return lines;
}

} // namespace

class TestGroupLoading : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> root_;
    std::unique_ptr<ScopedCurrentDir> cwd_;
    QStringList progress_;
    // Collects every progress line LoadGroup reports so a test can compare the whole sequence;
    // init clears it.
    ProgressSink sink_ = [this](const QString &line) { progress_ << line; };

    // Writes an archive at gameDir + Versions/<patch>/patch.SC2Archive.
    bool WriteGameArchive(const QString &gameDir, const QString &patch, const QVector<MpqEntry> &entries)
    {
        const QString folder = gameDir + QStringLiteral("Versions/") + patch;
        // mkpath creates every missing folder; an empty result from MakeArchive counts as failure.
        return QDir().mkpath(folder) && !MakeArchive(folder, entries).isEmpty();
    }

    QString GameDirNamed(const QString &name) const { return root_->path() + u'/' + name + u'/'; }

private slots:
    void init()
    {
        ResetGlobals();
        root_ = std::make_unique<QTemporaryDir>();
        QVERIFY(root_->isValid());
        // The loader writes "<Name>.log" into the work folder.
        QVERIFY(QDir().mkpath(root_->path() + QStringLiteral("/work")));
        cwd_ = std::make_unique<ScopedCurrentDir>(root_->path() + QStringLiteral("/work"));
        WorkFolder = root_->path() + QStringLiteral("/work");
        for (int n = 0; n < GroupCount; ++n)
            Groups[size_t(n)] = std::make_unique<GFile>(GroupName(n));
        GameDir = GameDirNamed(QStringLiteral("game"));
        VersionPath = QStringLiteral("Versions/Base100/");
        progress_.clear();
    }

    void cleanup()
    {
        cwd_.reset();
        root_.reset();
        ResetGlobals();
    }

    void loadsEachGroup_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("records");

        // The native's declaration drops "native" and the semicolon and gains a space before the
        // parenthesis, so these rows fix the parser's normalised form rather than the source text.
        QTest::newRow("Natives") << 0 << QStringList{
            "native|DoorIsOpen|bool DoorIsOpen (int door)|",
            "const|c_natives|int c_natives = 7",
        };
        // A non-native gives "function", and its body starts with the newline after the
        // declaration and loses the four-space indent before CloseDoor.
        QTest::newRow("Triggers") << 1 << QStringList{
            "function|ResetDoors|void ResetDoors (int first)|\\n{\\nCloseDoor(first);\\n}",
            "const|c_NativeLib|int c_NativeLib = 9",
        };
        // Game Data files hold only constants, one per file, expected in GroupFiles order with the
        // same length-based values.
        QStringList gameData;
        for (const QString &name : GroupFiles(2)) {
            const QString stem = Stem(name);
            gameData << QStringLiteral("const|c_%1|int c_%1 = %2").arg(stem).arg(stem.size());
        }
        QTest::newRow("Game Data, 18 files in catalogue order") << 2 << gameData;
    }

    void loadsEachGroup()
    {
        QFETCH(int, group);
        QFETCH(QStringList, records);

        // The archive holds every group's files, so the checks below also show that only the
        // requested group was read.
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("first"))));
        LoadGroup(group, sink_);

        const GFile &g = *Groups[size_t(group)];
        QVERIFY(g.Loaded);
        QCOMPARE(g.Lines, ExpectedLines(group, QStringLiteral("first")));
        QCOMPARE(Records(g), records);
        int functions = 0;
        int constants = 0;
        // Counts come from the rows: Natives gives 1 function and 1 constant, and Game Data gives
        // 0 functions and one constant per file.
        for (const QString &r : records)
            (r.startsWith(u"const|") ? constants : functions) += 1;
        QCOMPARE(progress_, (QStringList{
            QStringLiteral("parsing %1:").arg(g.Name),
            QStringLiteral("found %1 functions").arg(functions),
            QStringLiteral("found %1 constants").arg(constants),
        }));
        QVERIFY(QFile::exists(g.Name + QStringLiteral(".log")));
        // Loading one group touches no other.
        for (int other = 0; other < GroupCount; ++other) {
            if (other != group) {
                QVERIFY(!Groups[size_t(other)]->Loaded);
                QVERIFY(Groups[size_t(other)]->Lines.isEmpty());
            }
        }
    }

    void missingFileInGameData()
    {
        const QString loot = QStringLiteral("GameData\\Loot.galaxy");
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("first"), {loot})));
        LoadGroup(GameDataGroup, sink_);

        const GFile &g = *Groups[GameDataGroup];
        QVERIFY(g.Loaded);
        QCOMPARE(g.Lines, ExpectedLines(GameDataGroup, QStringLiteral("first"), {loot}));
        const qsizetype marker = g.Lines.indexOf(QStringLiteral("//QMFILE:Loot.galaxy"));
        QVERIFY(marker >= 0);
        // Loot's marker is directly followed by the next catalogue file's marker, so nothing
        // stands in for the absent text.
        QCOMPARE(g.Lines.value(marker + 1), QStringLiteral("//QMFILE:RequirementNode.galaxy"));
        // With one of 18 files missing, 17 constants remain, so the last index is 16.
        QCOMPARE(g.LastConstant, 16);
        QCOMPARE(progress_.value(2), QStringLiteral("found 17 constants"));
    }

    void noArchive_data()
    {
        QTest::addColumn<int>("group");
        QTest::newRow("Natives") << 0;
        QTest::newRow("Triggers") << 1;
        QTest::newRow("Game Data") << 2;
    }

    void noArchive()
    {
        QFETCH(int, group);

        QVERIFY(!QFile::exists(GroupArchivePath()));
        LoadGroup(group, sink_);

        const GFile &g = *Groups[size_t(group)];
        QStringList markers;
        for (const QString &name : GroupFiles(group))
            markers << QStringLiteral("//QMFILE:") + name.section(u'\\', -1);
        // Without an archive every file counts as missing, so only the markers remain.
        QCOMPARE(g.Lines, markers);
        QCOMPARE(g.Lines.size(), group == GameDataGroup ? 18 : 1);
        // A group without its archive still ends up loaded, with no declarations and the usual
        // three progress lines.
        QVERIFY(g.Loaded);
        QCOMPARE(g.LastFunction, -1);
        QCOMPARE(g.LastConstant, -1);
        QCOMPARE(progress_, (QStringList{
            QStringLiteral("parsing %1:").arg(g.Name),
            QStringLiteral("found 0 functions"),
            QStringLiteral("found 0 constants"),
        }));
    }

    void loadedGroupIsNotReadAgain()
    {
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("first"))));
        LoadGroup(NativesGroup, sink_);
        QVERIFY(Groups[NativesGroup]->Loaded);
        const QStringList before = Groups[NativesGroup]->Lines.ToStringList();

        // Another archive in its place, and a log the parser would replace.
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("second"))));
        QVERIFY(WriteFileBytes(QStringLiteral("Natives.log"), "kept\r\n"));
        progress_.clear();
        // Natives is already loaded, so this call must not read the new archive, report progress
        // or rewrite the log.
        LoadGroup(NativesGroup, sink_);

        QCOMPARE(Groups[NativesGroup]->Lines, before);
        QCOMPARE(Groups[NativesGroup]->LastFunction, 0);
        QCOMPARE(progress_, QStringList());
        QCOMPARE(ReadFileBytes(QStringLiteral("Natives.log")), QByteArray("kept\r\n"));
    }

    // The archive path and the names inside it come from the globals as they
    // are when a group is loaded, not when the first group was.
    void pathsTakenAtLoadTime_data()
    {
        QTest::addColumn<QString>("changed");
        QTest::newRow("GameDir") << "GameDir";
        QTest::newRow("VersionPath") << "VersionPath";
        QTest::newRow("TriggerLibsPath") << "TriggerLibsPath";
    }

    void pathsTakenAtLoadTime()
    {
        QFETCH(QString, changed);

        const QString otherFolder = QStringLiteral("Mods\\Other.SC2Mod\\TriggerLibs\\");
        QVector<MpqEntry> first = GameEntries(QStringLiteral("first"));
        // For this row the archive also holds every file under otherFolder tagged "second", so
        // changing TriggerLibsPath alone switches the text that is read.
        if (changed == u"TriggerLibsPath")
            first += GameEntries(QStringLiteral("second"), {}, otherFolder);
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), first));
        // Each change leads to an archive tagged "second": another game folder here, another patch
        // below, or, for TriggerLibsPath, the second folder inside the first archive.
        QVERIFY(WriteGameArchive(GameDirNamed(QStringLiteral("other")), QStringLiteral("Base100"),
                                 GameEntries(QStringLiteral("second"))));
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base200"), GameEntries(QStringLiteral("second"))));

        LoadGroup(NativesGroup, sink_);
        if (changed == u"GameDir")
            GameDir = GameDirNamed(QStringLiteral("other"));
        else if (changed == u"VersionPath")
            VersionPath = QStringLiteral("Versions/Base200/");
        else
            TriggerLibsPath = otherFolder;
        LoadGroup(TriggersGroup, sink_);
        LoadGroup(GameDataGroup, sink_);

        QCOMPARE(Groups[NativesGroup]->Lines, ExpectedLines(NativesGroup, QStringLiteral("first")));
        QCOMPARE(Groups[TriggersGroup]->Lines, ExpectedLines(TriggersGroup, QStringLiteral("second")));
        QCOMPARE(Groups[GameDataGroup]->Lines, ExpectedLines(GameDataGroup, QStringLiteral("second")));
    }

    // A parse log that cannot be created stops the load: the group stays
    // unloaded, and a later load reads its text once, not twice.
    void parseLogFailureLeavesGroupUnloaded()
    {
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("first"))));
        // A folder where the log should go cannot be opened as a file.
        QVERIFY(QDir().mkpath(QStringLiteral("Natives.log")));
        const QString logPath = QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("Natives.log")));

        QString raised;
        try {
            LoadGroup(NativesGroup, sink_);
        } catch (const QuillmarkError &e) {
            raised = e.Message();
        }
        QVERIFY2(raised.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(logPath)), qPrintable(raised));
        const GFile &g = *Groups[NativesGroup];
        QVERIFY(!g.Loaded);
        QCOMPARE(g.LastFunction, -1);
        QCOMPARE(g.LastConstant, -1);
        // No progress line is reported, not even "parsing", so the failure comes before parsing is
        // announced.
        QCOMPARE(progress_, QStringList());

        QVERIFY(QDir().rmdir(QStringLiteral("Natives.log")));
        // With the folder gone, the same call now succeeds and fills the group from the archive.
        LoadGroup(NativesGroup, sink_);
        QVERIFY(g.Loaded);
        QCOMPARE(g.Lines, ExpectedLines(NativesGroup, QStringLiteral("first")));
        QCOMPARE(Records(g), (QStringList{"native|DoorIsOpen|bool DoorIsOpen (int door)|",
                                          "const|c_natives|int c_natives = 7"}));
    }

    void groupThatDoesNotExist_data()
    {
        QTest::addColumn<int>("group");
        // Each row names an index with no group to load; the call must return without reporting or
        // writing anything.
        QTest::newRow("empty slot") << 3;
        QTest::newRow("below the table") << -1;
        QTest::newRow("beyond the table") << 10;
    }

    void groupThatDoesNotExist()
    {
        QFETCH(int, group);
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("first"))));
        LoadGroup(group, sink_);
        QCOMPARE(progress_, QStringList());
        QVERIFY(QDir::current().entryList(QDir::Files).isEmpty());
    }

    void removedGroupIsNotLoaded()
    {
        QVERIFY(WriteGameArchive(GameDir, QStringLiteral("Base100"), GameEntries(QStringLiteral("first"))));
        // An emptied slot must be skipped rather than loaded.
        Groups[TriggersGroup].reset();
        LoadGroup(TriggersGroup, sink_);
        QCOMPARE(progress_, QStringList());
        QVERIFY(!QFile::exists(QStringLiteral("Triggers.log")));
    }
};

QUILLMARK_TEST(TestGroupLoading)
#include "tst_grouploading.moc"
