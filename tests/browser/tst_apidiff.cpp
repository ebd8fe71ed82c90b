/*
 * Tests the API comparison between two sets of group records. DiffGroups lists the added, removed,
 * changed and value-changed records of one group. FindMoves pairs a removal in one group with an
 * addition of the same kind and name in another. ApiChangeText, ApiGroupReport, ApiChangeJson and
 * ApiGroupJson render the results. Records are "kind|name|declaration" strings that MakeGroup
 * turns into a GFile, so every expectation is a plain string list. Rows cover output order, blank
 * collapsing by CollapseBlanks, repeated names, value-only constant changes, moves between groups
 * and JSON escaping.
 */
#include "browser/apidiff.h"
#include "groupdata/records.h"

#include "support/groupfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QTest>

namespace {

// Groups "Natives", "Triggers" and "Game Data" from their records, as MakeGroup takes them.
std::vector<GFile> MakeGroups(const QList<QStringList> &groups)
{
    // One GFile per list, in list order, so index g of the result is group g.
    std::vector<GFile> made;
    for (const QStringList &records : groups)
        made.push_back(MakeGroup(records));
    return made;
}

// The report of each group, from the first group to the last, as lines.
QStringList ReportLines(const QList<QStringList> &before, const QList<QStringList> &after)
{
    // Every moves row passes three groups, one per name, in this order.
    static const QStringList names{"Natives", "Triggers", "Game Data"};
    const std::vector<GFile> old = MakeGroups(before);
    const std::vector<GFile> now = MakeGroups(after);
    std::vector<GroupChanges> groups;
    // now is read at the same index, so before and after must hold equally many groups.
    for (size_t g = 0; g < old.size(); ++g)
        groups.push_back({names[qsizetype(g)], DiffGroups(old[g], now[g])});
    // Moves need every group's changes at once: a removal in one group can pair with an addition
    // in another only after all diffs exist.
    FindMoves(groups);
    QString report;
    for (const GroupChanges &group : groups)
        report += ApiGroupReport(group);
    // The report ends each line with a newline; SkipEmptyParts drops the empty piece after the
    // last one and any blank lines.
    return report.split(u'\n', Qt::SkipEmptyParts);
}

// One JSON object per change, each under the group name "Natives" that the diff_data templates
// expect.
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
    void moves_data();
    void moves();
    void moveJson();
    void groupReport();
};

void TestApiDiff::diff_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("expected");

    // Templates filled by arg: kind, native flag, name, then old and new declaration, with null
    // for the side that has none.
    const QString added = QStringLiteral(R"({"group":"Natives","change":"added","kind":"%1","native":%2,"name":"%3","old":null,"new":"%4"})");
    const QString removed = QStringLiteral(R"({"group":"Natives","change":"removed","kind":"%1","native":%2,"name":"%3","old":"%4","new":null})");
    const QString changed = QStringLiteral(R"({"group":"Natives","change":"changed","kind":"%1","native":%2,"name":"%3","old":"%4","new":"%5"})");
    // A value change is always a non-native constant, so only the name and both declarations vary.
    const QString value = QStringLiteral(R"({"group":"Natives","change":"value","kind":"constant","native":false,"name":"%1","old":"%2","new":"%3"})");

    // Record order does not matter: the same records in another order give no changes.
    QTest::newRow("same records: nothing")
        << QStringList{"native|F|void F (int a)", "const|c|int c = 1"}
        << QStringList{"const|c|int c = 1", "native|F|void F (int a)"} << QStringList{};
    // "native" and "function" records both report kind function and differ in the native flag.
    // Output runs functions first, then constants, each by name, so Gone, removed, precedes New,
    // added.
    QTest::newRow("added and removed, both kinds")
        << QStringList{"native|Gone|void Gone ()", "const|c_gone|int c_gone = 1"}
        << QStringList{"function|New|int New (int a)", "const|c_new|fixed c_new = 2.0"}
        << QStringList{removed.arg("function", "true", "Gone", "void Gone ()"),
                       added.arg("function", "false", "New", "int New (int a)"),
                       removed.arg("constant", "false", "c_gone", "int c_gone = 1"),
                       added.arg("constant", "false", "c_new", "fixed c_new = 2.0")};
    // Changing the type before the name is a full change, not a value change, even with an equal
    // value.
    QTest::newRow("changed declaration")
        << QStringList{"native|F|void F (int a)", "const|c|int c = 1"}
        << QStringList{"native|F|void F (int a, int b)", "const|c|fixed c = 1"}
        << QStringList{changed.arg("function", "true", "F", "void F (int a)", "void F (int a, int b)"),
                       changed.arg("constant", "false", "c", "int c = 1", "fixed c = 1")};
    // A value change: the text up to the first "=" matches after blank collapsing, and only what
    // follows differs. "int d=1" and "int  d = 2" both give "int d" before it, and e splits at its
    // first "=" although its string holds another. The reported declarations keep their own
    // blanks.
    QTest::newRow("a constant's value alone")
        << QStringList{"const|c|int c = 1", "const|d|int d=1", "const|e|string e = \"a=b\""}
        << QStringList{"const|c|int c = 2", "const|d|int  d = 2", "const|e|string e = \"a=c\""}
        << QStringList{value.arg("c", "int c = 1", "int c = 2"), value.arg("d", "int d=1", "int  d = 2"),
                       value.arg("e", R"(string e = \"a=b\")", R"(string e = \"a=c\")")};
    // Without "=" on both sides there is no value part, so a pure type swap or a dropped "= 1" is
    // a full change.
    QTest::newRow("a constant without \"=\" has no value to change")
        << QStringList{"const|c|int c", "const|d|int d = 1"} << QStringList{"const|c|fixed c", "const|d|int d"}
        << QStringList{changed.arg("constant", "false", "c", "int c", "fixed c"),
                       changed.arg("constant", "false", "d", "int d = 1", "int d")};
    // Declarations are compared after CollapseBlanks, so extra spaces, tabs and blanks at either
    // end make no change.
    QTest::newRow("blank runs and ends do not count")
        << QStringList{"native|F|void F (int a,  int b) ", "const|c|int\tc = 1"}
        << QStringList{"native|F|\tvoid F (int a,\t int b)", "const|c|int c =  1"} << QStringList{};
    // Collapsing only shortens existing runs; a blank added between "a," and "int" still differs.
    QTest::newRow("a blank where none was counts")
        << QStringList{"native|F|void F (int a,int b)"} << QStringList{"native|F|void F (int a, int b)"}
        << QStringList{changed.arg("function", "true", "F", "void F (int a,int b)", "void F (int a, int b)")};
    // The declarations are equal yet the flag change is reported, with the native value taken from
    // the new side.
    QTest::newRow("Native flag change, the new flag is given")
        << QStringList{"native|F|void F ()", "function|G|void G ()"}
        << QStringList{"function|F|void F ()", "native|G|void G ()"}
        << QStringList{changed.arg("function", "false", "F", "void F ()", "void F ()"),
                       changed.arg("function", "true", "G", "void G ()", "void G ()")};
    // Later records of a repeated name are ignored: the second F, with an int parameter, never
    // shows.
    QTest::newRow("first record of a duplicated name counts, old side")
        << QStringList{"native|F|void F ()", "native|F|void F (int a)"} << QStringList{"native|F|void F ()"}
        << QStringList{};
    // On the new side the first c, "= 2", is compared, so the later "= 1" that matches the old
    // does not hide the change.
    QTest::newRow("first record of a duplicated name counts, new side")
        << QStringList{"const|c|int c = 1"} << QStringList{"const|c|int c = 2", "const|c|int c = 1"}
        << QStringList{value.arg("c", "int c = 1", "int c = 2")};
    // A name under another kind is another record: a native X is removed and a constant X added.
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
    // The quotes, the backslash and the trailing tab come out escaped, and the tab is kept because
    // reported declarations are not trimmed.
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

    // Only spaces and tabs are blanks: any run of them becomes one space.
    QTest::newRow("runs of spaces and tabs") << "int  F\t(int a, \t int b)" << "int F (int a, int b)";
    QTest::newRow("ends trimmed") << " \tvoid F () \t" << "void F ()";
    // Blanks alone collapse to the empty string.
    QTest::newRow("only blanks") << " \t " << "";
    // The no-break space and the newline are not blanks and pass through untouched.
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

    // Added and removed records print as a sign, the name, two spaces and the declaration.
    QTest::newRow("added") << QStringList{} << QStringList{"native|F|void F (int a)"} << "+ F  void F (int a)\n";
    QTest::newRow("removed") << QStringList{"const|c|int c = 1"} << QStringList{} << "- c  int c = 1\n";
    // Changed records take three lines, the name, then the old and new declarations indented four
    // spaces; the %1 in the declaration must come through literally.
    QTest::newRow("changed") << QStringList{"native|F|void F ()"} << QStringList{"native|F|void F (int %1)"}
                             << "~ F\n    - void F ()\n    + void F (int %1)\n";
    // A value change prints just like a full change.
    QTest::newRow("value") << QStringList{"const|c|int c = 1"} << QStringList{"const|c|int c = 2"}
                           << "~ c\n    - int c = 1\n    + int c = 2\n";
}

void TestApiDiff::text()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, expected);
    const auto changes = DiffGroups(MakeGroup(before), MakeGroup(after));
    // Each text row yields exactly one change.
    QCOMPARE(changes.size(), size_t(1));
    QCOMPARE(ApiChangeText(changes.front()), expected);
}

void TestApiDiff::moves_data()
{
    // Records of Natives, Triggers and Game Data before and after.
    QTest::addColumn<QList<QStringList>>("before");
    QTest::addColumn<QList<QStringList>>("after");
    QTest::addColumn<QStringList>("expected");

    // The summary line of a group with nothing to report, its name filled in by arg.
    const QString empty = QStringLiteral("%1: 0 added, 0 removed, 0 changed, 0 values changed, 0 moved");
    // A move is reported once, under the group the record left, as "> F moved to" and the target;
    // the target group shows no addition.
    QTest::newRow("a function moved as it was")
        << QList<QStringList>{{"function|F|void F ()"}, {}, {}} << QList<QStringList>{{}, {"function|F|void F ()"}, {}}
        << QStringList{"Natives: 0 added, 0 removed, 0 changed, 0 values changed, 1 moved", "> F moved to Triggers",
                       empty.arg("Triggers"), empty.arg("Game Data")};
    // Moves can go to an earlier group, and a changed declaration adds the old and new lines under
    // the move.
    QTest::newRow("a constant moved with a new declaration, to an earlier group")
        << QList<QStringList>{{}, {}, {"const|c|int c = 1"}} << QList<QStringList>{{"const|c|int c = 2"}, {}, {}}
        << QStringList{empty.arg("Natives"), empty.arg("Triggers"),
                       "Game Data: 0 added, 0 removed, 0 changed, 0 values changed, 1 moved", "> c moved to Natives",
                       "    - int c = 1", "    + int c = 2"};
    // A native arriving as a function is a changed move although the declarations only differ in a
    // blank that collapsing removes, so both verbatim lines are shown.
    QTest::newRow("a native that arrives as a function has changed")
        << QList<QStringList>{{"native|F|void F ()"}, {}, {}} << QList<QStringList>{{}, {"function|F|void  F ()"}, {}}
        << QStringList{"Natives: 0 added, 0 removed, 0 changed, 0 values changed, 1 moved", "> F moved to Triggers",
                       "    - void F ()", "    + void  F ()", empty.arg("Triggers"), empty.arg("Game Data")};
    // A constant removed and a function added under one name are not paired: a move needs the same
    // kind.
    QTest::newRow("another kind of record is no move")
        << QList<QStringList>{{"const|X|int X = 1"}, {}, {}} << QList<QStringList>{{}, {"function|X|int X ()"}, {}}
        << QStringList{"Natives: 0 added, 1 removed, 0 changed, 0 values changed, 0 moved", "- X  int X = 1",
                       "Triggers: 1 added, 0 removed, 0 changed, 0 values changed, 0 moved", "+ X  int X ()",
                       empty.arg("Game Data")};
    // With additions in two groups the earlier one, Triggers, takes the move and Game Data keeps
    // its own addition.
    QTest::newRow("added to two groups: the first takes the move")
        << QList<QStringList>{{"function|F|void F ()"}, {}, {}}
        << QList<QStringList>{{}, {"function|F|void F ()"}, {"function|F|void F (int a)"}}
        << QStringList{"Natives: 0 added, 0 removed, 0 changed, 0 values changed, 1 moved", "> F moved to Triggers",
                       empty.arg("Triggers"), "Game Data: 1 added, 0 removed, 0 changed, 0 values changed, 0 moved",
                       "+ F  void F (int a)"};
    // With removals in two groups the earlier, Natives, is moved, and Triggers keeps a plain
    // removal.
    QTest::newRow("removed from two groups: the first group moves it")
        << QList<QStringList>{{"function|F|void F ()"}, {"function|F|void F ()"}, {}}
        << QList<QStringList>{{}, {}, {"function|F|void F ()"}}
        << QStringList{"Natives: 0 added, 0 removed, 0 changed, 0 values changed, 1 moved", "> F moved to Game Data",
                       "Triggers: 0 added, 1 removed, 0 changed, 0 values changed, 0 moved", "- F  void F ()",
                       empty.arg("Game Data")};
}

void TestApiDiff::moves()
{
    QFETCH(QList<QStringList>, before);
    QFETCH(QList<QStringList>, after);
    QFETCH(QStringList, expected);
    QCOMPARE(Bracketed(ReportLines(before, after)), Bracketed(expected));
}

void TestApiDiff::moveJson()
{
    // Natives loses F and Triggers gains it: the simplest move, found only after both groups are
    // diffed.
    std::vector<GroupChanges> groups{{"Natives", DiffGroups(MakeGroup({"native|F|void F ()"}), MakeGroup({}))},
                                     {"Triggers", DiffGroups(MakeGroup({}), MakeGroup({"function|F|void F ()"}))}};
    FindMoves(groups);
    // The moved line carries a "to" key naming the target group and ends in a newline; native is
    // false because the new side is a function.
    QCOMPARE(ApiGroupJson(groups[0]),
             QByteArray(R"j({"group":"Natives","change":"moved","kind":"function","native":false,"name":"F","old":"void F ()","new":"void F ()","to":"Triggers"})j" "\n"));
    // The target group's addition is absorbed by the move, so Triggers writes nothing.
    QCOMPARE(ApiGroupJson(groups[1]), QByteArray());
}

void TestApiDiff::groupReport()
{
    // Value changes follow the others, under their own line, in text and JSON alike.
    GroupChanges group{"Natives", DiffGroups(MakeGroup({"native|Gone|void Gone ()", "native|F|void F ()", "const|a|int a = 1",
                                                        "const|b|int b = 1", "const|d|int d = 1"}),
                                             MakeGroup({"native|F|void F (int a)", "function|New|void New ()",
                                                        "const|a|int a = 2", "const|b|fixed b = 1", "const|e|int e = 1"}))};
    // Counts: New and e added, Gone and d removed, F and b changed, a value-changed. Kinds of
    // change interleave by name, functions before constants.
    QCOMPARE(ApiGroupReport(group),
             QStringLiteral("Natives: 2 added, 2 removed, 2 changed, 1 values changed, 0 moved\n"
                            "~ F\n    - void F ()\n    + void F (int a)\n"
                            "- Gone  void Gone ()\n"
                            "+ New  void New ()\n"
                            "~ b\n    - int b = 1\n    + fixed b = 1\n"
                            "- d  int d = 1\n"
                            "+ e  int e = 1\n"
                            "values changed:\n"
                            "~ a\n    - int a = 1\n    + int a = 2\n"));
    QStringList changes;
    // Fields 1 and 4 of each object are change and name, following the key order of the templates,
    // and no comma occurs before the name.
    for (const QByteArray &line : ApiGroupJson(group).split('\n'))
        changes << QString::fromUtf8(line).section(u',', 1, 1) + QString::fromUtf8(line).section(u',', 4, 4);
    // The final empty entry comes from splitting after the last newline.
    QCOMPARE(changes, (QStringList{R"("change":"changed""name":"F")", R"("change":"removed""name":"Gone")",
                                   R"("change":"added""name":"New")", R"("change":"changed""name":"b")",
                                   R"("change":"removed""name":"d")", R"("change":"added""name":"e")",
                                   R"("change":"value""name":"a")", ""}));
}

QUILLMARK_TEST(TestApiDiff)
#include "tst_apidiff.moc"
