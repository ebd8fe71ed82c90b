// Since when a declaration exists and where it changed, across versions
// given as groups of records; and the cache file the index is kept in.
#include "browser/sinceindex.h"
#include "groupdata/records.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A parsed group from records "native|Name|Declaration",
// "function|Name|Declaration" or "const|Name|Declaration".
GFile MakeGroup(const QStringList &records)
{
    GFile group(QStringLiteral("G"));
    for (const QString &record : records) {
        const QString kind = record.section(u'|', 0, 0);
        const QString name = record.section(u'|', 1, 1);
        const QString declaration = record.section(u'|', 2);
        if (kind == u"const")
            group.AddConstant(name, declaration);
        else
            group.AddFunction(kind == u"native", name, declaration, QString());
    }
    group.LastFunction = int(group.Functions.size()) - 1;
    group.LastConstant = int(group.Constants.size()) - 1;
    return group;
}

// Versions "B1", "B2", ... of the groups given, oldest first.
SinceIndex MakeIndex(const QList<QList<QStringList>> &versions)
{
    SinceIndexBuild build;
    for (qsizetype v = 0; v < versions.size(); ++v) {
        std::vector<GFile> groups;
        for (const QStringList &records : versions[v])
            groups.push_back(MakeGroup(records));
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
    for (const auto &[kind, entries] : {std::pair{QStringLiteral("function"), &index.Functions},
                                        std::pair{QStringLiteral("constant"), &index.Constants}}) {
        for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
            QString line = QStringLiteral("%1 %2: %3").arg(kind, it.key()).arg(it->Since);
            for (const int changed : it->Changed)
                line += QStringLiteral(" %1").arg(changed);
            lines << line;
        }
    }
    lines.sort();
    return lines;
}

const QString Head = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

} // namespace

class TestSinceIndex : public QObject
{
    Q_OBJECT

private slots:
    void since_data();
    void since();
    void cache_data();
    void cache();
    void cacheFolders();
};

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
    QTest::newRow("changed in two versions")
        << Versions{{{"native|F|void F ()"}, {}}, {{"native|F|void F (int a)"}, {}}, {{"native|F|void F (int a)"}, {}},
                    {{"native|F|int F (int a)"}, {}}}
        << "function F" << QStringList{"In every version here", "Changed in B2, B4"};
    QTest::newRow("a value change counts")
        << Versions{{{"const|c|int c = 1"}, {}}, {{"const|c|int c = 2"}, {}}} << "constant c"
        << QStringList{"In every version here", "Changed in B2"};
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
    QTest::newRow("gone and back: compared with the last declaration seen")
        << Versions{{{}, {}}, {{"native|F|void F ()"}, {}}, {{}, {}}, {{"native|F|void F ()"}, {}},
                    {{}, {}}, {{"native|F|void F (int a)"}, {}}}
        << "function F" << QStringList{"Since B2", "Changed in B6"};
    QTest::newRow("held by two groups: the first group's record counts")
        << Versions{{{"native|F|void F ()"}, {"function|F|void F (int a)"}}, {{}, {"function|F|void F (int a)"}}}
        << "function F" << QStringList{"In every version here", "Changed in B2"};
    QTest::newRow("held twice in a group: the first record counts")
        << Versions{{{"const|c|int c = 1", "const|c|int c = 2"}, {}}, {{"const|c|int c = 1"}, {}}} << "constant c"
        << QStringList{"In every version here"};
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
    const ApiRecordKind kind = name.startsWith(u"function") ? ApiRecordKind::Function : ApiRecordKind::Constant;
    QCOMPARE(SinceLines(index, kind, name.section(u' ', 1)), expected);
}

void TestSinceIndex::cache_data()
{
    // The file as saved, with one text replaced, loaded for a HEAD.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("head");
    QTest::addColumn<bool>("loads");

    QTest::newRow("as saved") << QByteArray() << QByteArray() << Head << true;
    QTest::newRow("for another HEAD") << QByteArray() << QByteArray() << QString(Head).replace(u'0', u'1') << false;
    QTest::newRow("of another format") << QByteArray("\"format\":1") << QByteArray("\"format\":2") << Head << false;
    QTest::newRow("not JSON") << QByteArray("{") << QByteArray("[") << Head << false;
    QTest::newRow("a version out of range") << QByteArray("[0,1]") << QByteArray("[0,2]") << Head << false;
    QTest::newRow("versions out of order") << QByteArray("[0,1]") << QByteArray("[1,0]") << Head << false;
    QTest::newRow("a version that is no whole number") << QByteArray("[0,1]") << QByteArray("[0,0.5]") << Head << false;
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
    const SinceIndex index = MakeIndex({{{"native|F|void F ()"}, {}}, {{"native|F|void F (int a)", "const|c|int c = 1"}, {}}});
    QCOMPARE(Entries(index), (QStringList{"constant c: 1", "function F: 0 1"}));
    QTemporaryDir root;
    const QString path = root.filePath("since.json");
    SaveSinceIndex(path, Head, index);
    QByteArray bytes = ReadFileBytes(path);
    QVERIFY2(bytes.contains(from), bytes.constData());
    QVERIFY(WriteFileBytes(path, bytes.replace(from, to)));

    const std::optional<SinceIndex> loaded = LoadSinceIndex(path, head);
    QCOMPARE(loaded.has_value(), loads);
    if (loaded) {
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
    SaveSinceIndex(path, Head, MakeIndex({{{"const|c|int c = 1"}}}));
    QVERIFY(LoadSinceIndex(path, Head));
    QVERIFY(QDir().mkpath(root.filePath("folder.json")));
    QVERIFY(!LoadSinceIndex(root.filePath("folder.json"), Head));

    // One file per HEAD and tracked folder.
    QVERIFY(SinceCacheFileName(Head, QString()).startsWith("since-" + Head + "-"));
    QVERIFY(SinceCacheFileName(Head, QString()) != SinceCacheFileName(Head, QStringLiteral("data")));
}

QUILLMARK_TEST(TestSinceIndex)
#include "tst_sinceindex.moc"
