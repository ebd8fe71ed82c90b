// Since when a declaration exists and where it changed, across versions
// given as groups of records and across a repository's history; and the
// cache file the index is kept in.
#include "browser/sinceindex.h"
#include "groupdata/records.h"

#include "support/gitfixtures.h"
#include "support/groupfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Versions "B1", "B2", ... of the groups given, oldest first.
SinceIndex MakeIndex(const QList<QList<QStringList>> &versions)
{
    // Each position v in versions becomes a version labelled "B<v+1>" with commit "c<v+1>", so the
    // third entry is added as B3 with commit c3; AddSinceVersion is called oldest first.
    SinceIndexBuild build;
    for (qsizetype v = 0; v < versions.size(); ++v) {
        // The groups vector lives only for one pass of the loop, so the pointers taken from it
        // must be handed to AddSinceVersion before the pass ends.
        std::vector<GFile> groups;
        for (const QStringList &records : versions[v])
            groups.push_back(MakeGroup(records));
        // The pointers are collected only after groups is fully filled, because a push_back that
        // reallocates would leave earlier addresses dangling.
        std::vector<const GFile *> pointers;
        for (const GFile &group : groups)
            pointers.push_back(&group);
        AddSinceVersion(build, {QStringLiteral("B%1").arg(v + 1), QStringLiteral("c%1").arg(v + 1)}, pointers);
    }
    return build.Index;
}

// Every entry of the index as "kind name: since changed...".
QStringList Entries(const SinceIndex &index)
{
    QStringList lines;
    // Functions and constants are walked with the word that names their kind; entries points at
    // the matching map of the index.
    for (const auto &[kind, entries] : {std::pair{QStringLiteral("function"), &index.Functions},
                                        std::pair{QStringLiteral("constant"), &index.Constants}}) {
        for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
            // Since and each Changed value are positions in the version list counted from 0, so an
            // entry added with the first version and changed in the second prints as "function F:
            // 0 1".
            QString line = QStringLiteral("%1 %2: %3").arg(kind, it.key()).arg(it->Since);
            for (const int changed : it->Changed)
                line += QStringLiteral(" %1").arg(changed);
            lines << line;
        }
    }
    // Sorting makes the result independent of map order and of the order the two kinds are walked.
    lines.sort();
    return lines;
}

// Forty hexadecimal digits, the shape of a git commit id; cache files are saved and looked up for
// this HEAD.
const QString Head = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// One build of a repository in the mirror's layout: its natives, its
// library and one Game Data file.
GitFiles Build(const QByteArray &label, const QByteArray &natives, const QByteArray &library, const QByteArray &gameData)
{
    // Every file of a build sits under this TriggerLibs folder, apart from BuildId.txt, which
    // holds the label followed by a newline.
    const QString t = QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs/");
    // GameDataAllNatives.galaxy holds only an include of GameData/Unit.galaxy, and Unit.galaxy
    // carries the gameData text.
    return {{QStringLiteral("mods/core.sc2mod/base.sc2data/BuildId.txt"), label + "\n"},
            {t + "natives.galaxy", natives},
            {t + "NativeLib.galaxy", library},
            {t + "GameData/GameDataAllNatives.galaxy", "include \"TriggerLibs/GameData/Unit.galaxy\"\r\n"},
            {t + "GameData/Unit.galaxy", gameData}};
}

// A bare repository of three builds and a commit between them that keeps
// its label: Added comes with B2, Grows and c_v change in B2, and Grows
// moves to the library in B3 as it was. The ids of the four commits.
QStringList MakeHistory(GitFixture &fixture)
{
    // Commit times are given in seconds since the epoch and start here.
    constexpr qint64 FirstDay = 1577880000;
    const QList<GitFiles> builds{
        Build("B1", "native void Keep ();\r\nnative void Grows (int a);\r\n", "", "const int c_v = 1;\r\n"),
        Build("B1", "native void Keep ();\r\nnative void Grows (int a);\r\n", "void libFix () {\r\n}\r\n",
              "const int c_v = 1;\r\n"),
        Build("B2", "native void Keep ();\r\nnative void Grows (int a, int b);\r\nnative void Added ();\r\n", "",
              "const int c_v = 2;\r\n"),
        Build("B3", "native void Keep ();\r\nnative void Added ();\r\n", "native void Grows (int a, int b);\r\n",
              "const int c_v = 2;\r\n\r\n"),
    };
    QStringList ids;
    for (const GitFiles &files : builds)
        ids << fixture.Commit(files, FirstDay + ids.size() * 86400);
    return ids;
}

// What the detail view adds for each name, one line per name.
QStringList Described(const SinceIndex &index)
{
    QStringList lines;
    // A name with no lines, such as libFix, joins to an empty string, giving "libFix: ".
    for (const char *name : {"Keep", "Grows", "Added", "libFix"})
        lines << QString::fromLatin1(name) + QStringLiteral(": ") + SinceLines(index, ApiRecordKind::Function, name).join(u'|');
    lines << QStringLiteral("c_v: ") + SinceLines(index, ApiRecordKind::Constant, QStringLiteral("c_v")).join(u'|');
    return lines;
}

} // namespace

// Each slot named with _data fills the table of rows for the slot of the same name without it, as
// QtTest expects.
class TestSinceIndex : public QObject
{
    Q_OBJECT

private slots:
    void since_data();
    void since();
    void cache_data();
    void cache();
    void cacheFolders();
    void fromHistory_data();
    void fromHistory();
    void buildStopsWhenAsked();
    void keptForHead();
};

// A version is a list of groups given as record strings of the form "kind|name|declaration"; the
// name column is "function <name>" or "constant <name>".
void TestSinceIndex::since_data()
{
    // Each version's groups (Natives, Triggers), the name asked for, and what the detail view adds.
    QTest::addColumn<QList<QList<QStringList>>>("versions");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    using Versions = QList<QList<QStringList>>;
    QTest::newRow("in every version, unchanged")
        << Versions{{{"native|F|void F ()"}, {}}, {{"native|F|void F ()"}, {}}} << "function F"
        << QStringList{"In every version here"};
    QTest::newRow("since the second version")
        << Versions{{{}, {}}, {{"native|F|void F ()"}, {}}, {{"native|F|void F ()"}, {}}} << "function F"
        << QStringList{"Since B2"};
    // F gains a parameter in B2, stays the same in B3 and changes its return type in B4, so only
    // B2 and B4 count as changes.
    QTest::newRow("changed in two versions")
        << Versions{{{"native|F|void F ()"}, {}}, {{"native|F|void F (int a)"}, {}}, {{"native|F|void F (int a)"}, {}},
                    {{"native|F|int F (int a)"}, {}}}
        << "function F" << QStringList{"In every version here", "Changed in B2, B4"};
    QTest::newRow("a value change counts")
        << Versions{{{"const|c|int c = 1"}, {}}, {{"const|c|int c = 2"}, {}}} << "constant c"
        << QStringList{"In every version here", "Changed in B2"};
    // The second declaration differs from the first only in spaces and a tab.
    QTest::newRow("blanks do not count")
        << Versions{{{"native|F|void F (int a)"}, {}}, {{"native|F|void  F\t(int a) "}, {}}} << "function F"
        << QStringList{"In every version here"};
    QTest::newRow("the Native flag counts")
        << Versions{{{"native|F|void F ()"}, {}}, {{"function|F|void F ()"}, {}}} << "function F"
        << QStringList{"In every version here", "Changed in B2"};
    QTest::newRow("a move to another group does not count")
        << Versions{{{}, {}}, {{"const|c|int c = 1"}, {}}, {{}, {"const|c|int c = 1"}}} << "constant c"
        << QStringList{"Since B2"};
    QTest::newRow("moved and changed counts")
        << Versions{{{"const|c|int c = 1"}, {}}, {{}, {"const|c|int c = 3"}}} << "constant c"
        << QStringList{"In every version here", "Changed in B2"};
    // F is present in B2, missing in B3, present again in B4 with the same declaration, missing in
    // B5, and back with a parameter in B6; only B6 differs from the last declaration seen.
    QTest::newRow("gone and back: compared with the last declaration seen")
        << Versions{{{}, {}}, {{"native|F|void F ()"}, {}}, {{}, {}}, {{"native|F|void F ()"}, {}},
                    {{}, {}}, {{"native|F|void F (int a)"}, {}}}
        << "function F" << QStringList{"Since B2", "Changed in B6"};
    // In B1 the Natives group has void F () and the Triggers group has F (int a); B2 keeps only
    // the Triggers record, so the record compared in B1 is the Natives one and B2 counts as a
    // change.
    QTest::newRow("held by two groups: the first group's record counts")
        << Versions{{{"native|F|void F ()"}, {"function|F|void F (int a)"}}, {{}, {"function|F|void F (int a)"}}}
        << "function F" << QStringList{"In every version here", "Changed in B2"};
    QTest::newRow("held twice in a group: the first record counts")
        << Versions{{{"const|c|int c = 1", "const|c|int c = 2"}, {}}, {{"const|c|int c = 1"}, {}}} << "constant c"
        << QStringList{"In every version here"};
    // X is a function in B1 and a constant in B2, so as a constant it only starts in B2.
    QTest::newRow("the kind is part of the name")
        << Versions{{{"native|X|int X ()"}, {}}, {{"const|X|int X = 1"}, {}}} << "constant X"
        << QStringList{"Since B2"};
    QTest::newRow("a name no version holds") << Versions{{{"native|F|void F ()"}, {}}} << "function G"
                                             << QStringList{};
}

void TestSinceIndex::since()
{
    QFETCH(QList<QList<QStringList>>, versions);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    const SinceIndex index = MakeIndex(versions);
    // The first word chooses the kind and section(u' ', 1) takes the name: "constant c" asks for
    // the constant named c.
    const ApiRecordKind kind = name.startsWith(u"function") ? ApiRecordKind::Function : ApiRecordKind::Constant;
    QCOMPARE(SinceLines(index, kind, name.section(u' ', 1)), expected);
}

// Empty from and to leave the saved file unchanged; every other row swaps one piece of the saved
// JSON for a broken or different one.
void TestSinceIndex::cache_data()
{
    // The file as saved, with one text replaced, loaded for a HEAD.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("head");
    QTest::addColumn<bool>("loads");

    QTest::newRow("as saved") << QByteArray() << QByteArray() << Head << true;
    // Turning every 0 into 1 keeps the length of a commit id but names a different HEAD.
    QTest::newRow("for another HEAD") << QByteArray() << QByteArray() << QString(Head).replace(u'0', u'1') << false;
    QTest::newRow("of another format") << QByteArray("\"format\":1") << QByteArray("\"format\":2") << Head << false;
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("[") << Head << false;
    // "[0,1]" is F's Since and Changed in the saved index; "[0,2]" points at a third version when
    // only two were saved.
    QTest::newRow("a version out of range") << QByteArray("[0,1]") << QByteArray("[0,2]") << Head << false;
    QTest::newRow("versions out of order") << QByteArray("[0,1]") << QByteArray("[1,0]") << Head << false;
    QTest::newRow("a version that is no whole number") << QByteArray("[0,1]") << QByteArray("[0,0.5]") << Head << false;
    // "\"c\":[1]" is constant c with Since 1; the rows replace it with an empty list or a bare
    // number.
    QTest::newRow("an entry without versions") << QByteArray("\"c\":[1]") << QByteArray("\"c\":[]") << Head << false;
    QTest::newRow("an entry that is no list") << QByteArray("\"c\":[1]") << QByteArray("\"c\":1") << Head << false;
    QTest::newRow("a version without its commit") << QByteArray("[\"B2\",\"c2\"]") << QByteArray("[\"B2\"]") << Head
                                                  << false;
}

void TestSinceIndex::cache()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, head);
    QFETCH(bool, loads);
    // F is in both versions and changes in the second, while c appears only in the second, which
    // gives the two entries checked next.
    const SinceIndex index = MakeIndex({{{"native|F|void F ()"}, {}}, {{"native|F|void F (int a)", "const|c|int c = 1"}, {}}});
    QCOMPARE(Entries(index), (QStringList{"constant c: 1", "function F: 0 1"}));
    QTemporaryDir root;
    const QString path = root.filePath("since.json");
    SaveSinceIndex(path, Head, index);
    QByteArray bytes = ReadFileBytes(path);
    // The message prints the file when the text to replace is missing, so a change in the saved
    // layout fails the row instead of leaving the file as saved.
    QVERIFY2(bytes.contains(from), bytes.constData());
    QVERIFY(WriteFileBytes(path, bytes.replace(from, to)));

    // A file loads only when its HEAD matches and every checked part holds up; otherwise the
    // optional is empty.
    const std::optional<SinceIndex> loaded = LoadSinceIndex(path, head);
    QCOMPARE(loaded.has_value(), loads);
    if (loaded) {
        // A load must return the same entries and the labels and commits of both versions as
        // saved.
        QCOMPARE(Entries(*loaded), Entries(index));
        QCOMPARE(loaded->Versions.size(), size_t(2));
        QCOMPARE(loaded->Versions[1].Label, QStringLiteral("B2"));
        QCOMPARE(loaded->Versions[1].Commit, QStringLiteral("c2"));
    }
}

void TestSinceIndex::cacheFolders()
{
    QTemporaryDir root;
    // Missing folders are made; a missing file or a folder in its place loads nothing.
    const QString path = root.filePath("cache/quillmark/") + SinceCacheFileName(Head, QString());
    QVERIFY(!LoadSinceIndex(path, Head));
    // One version with a single group holding c; saving has to create the missing folders for the
    // load after it to succeed.
    SaveSinceIndex(path, Head, MakeIndex({{{"const|c|int c = 1"}}}));
    QVERIFY(LoadSinceIndex(path, Head));
    // A folder named like a cache file is made so that the load has to reject something that is
    // not a file.
    QVERIFY(QDir().mkpath(root.filePath("folder.json")));
    QVERIFY(!LoadSinceIndex(root.filePath("folder.json"), Head));

    // One file per HEAD and tracked folder.
    QVERIFY(SinceCacheFileName(Head, QString()).startsWith("since-" + Head + "-"));
    QVERIFY(SinceCacheFileName(Head, QString()) != SinceCacheFileName(Head, QStringLiteral("data")));
}


// The two B1 commits count as one version, so three versions are read from four commits.
void TestSinceIndex::fromHistory_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every version read")
        << false
        << QStringList{"Keep: In every version here", "Grows: In every version here|Changed in B2",
                       "Added: Since B2", "libFix: ", "c_v: In every version here|Changed in B2"};
    // Read in part, its names would count as gone and back.
    QTest::newRow("a version with a damaged object is left out")
        << true
        << QStringList{"Keep: In every version here", "Grows: In every version here|Changed in B3",
                       "Added: Since B3", "libFix: ", "c_v: In every version here|Changed in B3"};
}

void TestSinceIndex::fromHistory()
{
    QFETCH(bool, damaged);
    QFETCH(QStringList, expected);
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    const QStringList ids = MakeHistory(fixture);
    QVERIFY2(fixture.Ok(), qPrintable(fixture.Error()));
    if (damaged) {
        // Only the B2 commit holds this Unit.galaxy text; B3's ends with an extra blank line and
        // is a different blob, so damaging this blob hits B2 alone.
        const QString unit = fixture.BlobId("const int c_v = 2;\r\n");
        QVERIFY(DamageObjectFile(fixture.LooseObjectPath(unit), "garbage"));
    }

    QStringList progress;
    // The callback receives done and total for each version and returns true to go on.
    const SinceIndexBuilt built = BuildSinceIndex(fixture.GitDir(), [&](int done, int total) {
        progress << QStringLiteral("%1/%2").arg(done).arg(total);
        return true;
    });
    QVERIFY2(built.Index, qPrintable(built.Failure));
    QCOMPARE(built.Head, ids.last());
    QCOMPARE(progress, (QStringList{"1/3", "2/3", "3/3"}));
    QCOMPARE(Described(*built.Index), expected);
    QCOMPARE(built.LeftOut.size(), damaged ? 1 : 0);
    if (damaged) {
        // The left-out message names the version and says the object is damaged.
        QVERIFY2(built.LeftOut.first().startsWith("Since and changed leave out B2: ")
                     && built.LeftOut.first().contains("damaged"),
                 qPrintable(built.LeftOut.first()));
        QCOMPARE(built.Index->Versions.size(), size_t(2));
    } else {
        QCOMPARE(built.Index->Versions.size(), size_t(3));
        // Versions[1] is B2, whose commit is the third one made, because the second commit kept
        // the label B1.
        QCOMPARE(built.Index->Versions[1].Commit, ids[2]);
    }
}

void TestSinceIndex::buildStopsWhenAsked()
{
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    MakeHistory(fixture);
    int calls = 0;
    // The callback returns true on its first call and false on its second, so the build stops
    // after two calls with no index and the failure "stopped".
    const SinceIndexBuilt stopped = BuildSinceIndex(fixture.GitDir(), [&](int, int) { return ++calls < 2; });
    QCOMPARE(calls, 2);
    QVERIFY(!stopped.Index);
    QCOMPARE(stopped.Failure, QStringLiteral("stopped"));

    // A folder without a history says so.
    QVERIFY(QDir().mkpath(root.filePath("plain")));
    // An empty callback is passed; the folder has no git history, so the build fails before
    // reading any version.
    const SinceIndexBuilt none = BuildSinceIndex(root.filePath("plain"), {});
    QVERIFY(!none.Index);
    QVERIFY2(none.Failure.contains("has no git history"), qPrintable(none.Failure));
}

void TestSinceIndex::keptForHead()
{
    QTemporaryDir root;
    GitFixture fixture(root.filePath("mirror.git"), true);
    QStringList ids = MakeHistory(fixture);
    const QString cache = root.filePath("cache");
    int built = 0;
    // Each build reports done == 1 once, so built counts how many times an index was built instead
    // of read back.
    const SinceProgress counting = [&](int done, int) {
        built += done == 1 ? 1 : 0;
        return true;
    };

    // The first call builds the index and saves it in the cache folder under a name made from the
    // current HEAD.
    const SinceIndexBuilt first = SinceIndexFor(fixture.GitDir(), cache, counting);
    QVERIFY(first.Index);
    QCOMPARE(built, 1);
    const QString file = QDir(cache).filePath(SinceCacheFileName(ids.last(), QString()));
    QVERIFY(QFileInfo::exists(file));
    // Read back, not built again.
    const SinceIndexBuilt again = SinceIndexFor(fixture.GitDir(), cache, counting);
    QCOMPARE(built, 1);
    QVERIFY(again.Index);
    QCOMPARE(Described(*again.Index), Described(*first.Index));
    QCOMPARE(again.Head, ids.last());

    // A new HEAD is built anew, and kept beside the old one.
    ids << fixture.Commit(Build("B4", "native void Keep (int a);\r\n", "", ""), 1577880000 + 9 * 86400);
    const SinceIndexBuilt moved = SinceIndexFor(fixture.GitDir(), cache, counting);
    QCOMPARE(built, 2);
    QVERIFY(moved.Index);
    QCOMPARE(SinceLines(*moved.Index, ApiRecordKind::Function, "Keep"),
             (QStringList{"In every version here", "Changed in B4"}));
    // The file for the new HEAD exists after the rebuild.
    QVERIFY(QFileInfo::exists(QDir(cache).filePath(SinceCacheFileName(ids.last(), QString()))));

    // An index with a version left out is not kept: the next run tries again.
    ids << fixture.Commit(Build("B5", "native void Keep (int a);\r\nnative void Later ();\r\n", "", ""),
                          1577880000 + 10 * 86400);
    QVERIFY2(fixture.Ok(), qPrintable(fixture.Error()));
    // This blob is B4's natives text, which B5 does not share, so only B4 can be read in part; B5
    // adds Later to make a new HEAD.
    QVERIFY(DamageObjectFile(fixture.LooseObjectPath(fixture.BlobId("native void Keep (int a);\r\n")), "garbage"));
    const SinceIndexBuilt damaged = SinceIndexFor(fixture.GitDir(), cache, counting);
    QCOMPARE(built, 3);
    QVERIFY(damaged.Index);
    QCOMPARE(damaged.LeftOut.size(), 1);
    // The index is still returned, with one version left out, but no cache file is written for
    // this HEAD.
    QVERIFY(!QFileInfo::exists(QDir(cache).filePath(SinceCacheFileName(ids.last(), QString()))));
}

QUILLMARK_TEST(TestSinceIndex)
#include "tst_sinceindex.moc"
