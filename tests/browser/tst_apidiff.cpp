#include "browser/apidiff.h"
#include "groupdata/records.h"

#include "support/testfiles.h"
#include "support/testmain.h"

#include <QTest>

namespace {

// A parsed group from records written "native|Name|Declaration",
// "function|Name|Declaration" or "const|Name|Declaration", in array order.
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

QStringList JsonLines(const std::vector<ApiChange> &changes)
{
    QStringList lines;
    for (const ApiChange &change : changes)
        lines << QString::fromUtf8(ApiChangeJson(QStringLiteral("Natives"), change)).chopped(1);
    return lines;
}

} // namespace

class TestApiDiff : public QObject
{
    Q_OBJECT

private slots:
    void diff_data();
    void diff();
    void collapseBlanks_data();
    void collapseBlanks();
    void text_data();
    void text();
    void countsAndSummary();
};

void TestApiDiff::diff_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("expected");

    const QString added = QStringLiteral(R"({"group":"Natives","change":"added","kind":"%1","native":%2,"name":"%3","old":null,"new":"%4"})");
    const QString removed = QStringLiteral(R"({"group":"Natives","change":"removed","kind":"%1","native":%2,"name":"%3","old":"%4","new":null})");
    const QString changed = QStringLiteral(R"({"group":"Natives","change":"changed","kind":"%1","native":%2,"name":"%3","old":"%4","new":"%5"})");

    QTest::newRow("same records: nothing")
        << QStringList{"native|F|void F (int a)", "const|c|int c = 1"}
        << QStringList{"const|c|int c = 1", "native|F|void F (int a)"} << QStringList{};
    QTest::newRow("added and removed, both kinds")
        << QStringList{"native|Gone|void Gone ()", "const|c_gone|int c_gone = 1"}
        << QStringList{"function|New|int New (int a)", "const|c_new|fixed c_new = 2.0"}
        << QStringList{removed.arg("function", "true", "Gone", "void Gone ()"),
                       added.arg("function", "false", "New", "int New (int a)"),
                       removed.arg("constant", "false", "c_gone", "int c_gone = 1"),
                       added.arg("constant", "false", "c_new", "fixed c_new = 2.0")};
    QTest::newRow("changed declaration")
        << QStringList{"native|F|void F (int a)", "const|c|int c = 1"}
        << QStringList{"native|F|void F (int a, int b)", "const|c|int c = 2"}
        << QStringList{changed.arg("function", "true", "F", "void F (int a)", "void F (int a, int b)"),
                       changed.arg("constant", "false", "c", "int c = 1", "int c = 2")};
    QTest::newRow("blank runs and ends do not count")
        << QStringList{"native|F|void F (int a,  int b) ", "const|c|int\tc = 1"}
        << QStringList{"native|F|\tvoid F (int a,\t int b)", "const|c|int c =  1"} << QStringList{};
    QTest::newRow("a blank where none was counts")
        << QStringList{"native|F|void F (int a,int b)"} << QStringList{"native|F|void F (int a, int b)"}
        << QStringList{changed.arg("function", "true", "F", "void F (int a,int b)", "void F (int a, int b)")};
    QTest::newRow("Native flag change, the new flag is given")
        << QStringList{"native|F|void F ()", "function|G|void G ()"}
        << QStringList{"function|F|void F ()", "native|G|void G ()"}
        << QStringList{changed.arg("function", "false", "F", "void F ()", "void F ()"),
                       changed.arg("function", "true", "G", "void G ()", "void G ()")};
    QTest::newRow("first record of a duplicated name counts, old side")
        << QStringList{"native|F|void F ()", "native|F|void F (int a)"} << QStringList{"native|F|void F ()"}
        << QStringList{};
    QTest::newRow("first record of a duplicated name counts, new side")
        << QStringList{"const|c|int c = 1"} << QStringList{"const|c|int c = 2", "const|c|int c = 1"}
        << QStringList{changed.arg("constant", "false", "c", "int c = 1", "int c = 2")};
    QTest::newRow("kind is part of the key")
        << QStringList{"native|X|int X ()"} << QStringList{"const|X|int X = 1"}
        << QStringList{removed.arg("function", "true", "X", "int X ()"),
                       added.arg("constant", "false", "X", "int X = 1")};
    // Names are Windows-1252 text: the euro sign is byte 0x80 there but
    // U+20AC as text, so it sorts after the y with diaeresis (0xFF).
    QTest::newRow("functions before constants, each by UTF-16 code units")
        << QStringList{}
        << QStringList{"const|A|int A = 1", "function|b|void b ()", QString::fromUtf8("function|\u20AC|void x ()"),
                       "function|B|void B ()", QString::fromUtf8("function|\u00FF|void y ()"), "function|_|void _ ()"}
        << QStringList{added.arg("function", "false", "B", "void B ()"),
                       added.arg("function", "false", "_", "void _ ()"),
                       added.arg("function", "false", "b", "void b ()"),
                       added.arg("function", "false", QString::fromUtf8("\u00FF"), "void y ()"),
                       added.arg("function", "false", QString::fromUtf8("\u20AC"), "void x ()"),
                       added.arg("constant", "false", "A", "int A = 1")};
    QTest::newRow("JSON escapes quotes, backslashes and tabs")
        << QStringList{} << QStringList{"const|c_s|string c_s = \"a\\b\"\t"}
        << QStringList{added.arg("constant", "false", "c_s", R"(string c_s = \"a\\b\"\t)")};
}

void TestApiDiff::diff()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, expected);
    QCOMPARE(Bracketed(JsonLines(DiffGroups(MakeGroup(before), MakeGroup(after)))), Bracketed(expected));
}

void TestApiDiff::collapseBlanks_data()
{
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<QString>("expected");

    QTest::newRow("runs of spaces and tabs") << "int  F\t(int a, \t int b)" << "int F (int a, int b)";
    QTest::newRow("ends trimmed") << " \tvoid F () \t" << "void F ()";
    QTest::newRow("only blanks") << " \t " << "";
    QTest::newRow("other white space is kept") << "int\u00a0F\n" << "int\u00a0F\n";
}

void TestApiDiff::collapseBlanks()
{
    QFETCH(QString, declaration);
    QFETCH(QString, expected);
    QCOMPARE(CollapseBlanks(declaration), expected);
}

void TestApiDiff::text_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("expected");

    QTest::newRow("added") << QStringList{} << QStringList{"native|F|void F (int a)"} << "+ F  void F (int a)\n";
    QTest::newRow("removed") << QStringList{"const|c|int c = 1"} << QStringList{} << "- c  int c = 1\n";
    QTest::newRow("changed") << QStringList{"native|F|void F ()"} << QStringList{"native|F|void F (int %1)"}
                             << "~ F\n    void F ()\n    void F (int %1)\n";
}

void TestApiDiff::text()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, expected);
    const auto changes = DiffGroups(MakeGroup(before), MakeGroup(after));
    QCOMPARE(changes.size(), size_t(1));
    QCOMPARE(ApiChangeText(changes.front()), expected);
}

void TestApiDiff::countsAndSummary()
{
    const auto changes = DiffGroups(
        MakeGroup({"native|Gone|void Gone ()", "native|F|void F ()", "const|c|int c = 1", "const|d|int d = 1"}),
        MakeGroup({"native|F|void F (int a)", "function|New|void New ()", "const|c|int c = 1", "const|e|int e = 1"}));
    const ApiChangeCounts counts = CountChanges(changes);
    QCOMPARE(counts.Added, 2);
    QCOMPARE(counts.Removed, 2);
    QCOMPARE(counts.Changed, 1);
    QCOMPARE(ApiSummaryLine(QStringLiteral("Game Data"), counts), QStringLiteral("Game Data: 2 added, 2 removed, 1 changed"));
}

QUILLMARK_TEST(TestApiDiff)
#include "tst_apidiff.moc"
