#include "base/errors.h"
#include "groupdata/records.h"
#include "parser/declparser.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>


namespace {

QString Visible(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
}

// Every record of a parsed group as one readable line, functions first:
// "native|Name|Declaration|Body", "function|...", "const|Name|Declaration".
QStringList RecordLines(const GFile &group)
{
    QStringList lines;
    for (int k = 0; k <= group.LastFunction; ++k) {
        const GFunction &f = group.Functions.at(size_t(k));
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(f.Native ? u"native" : u"function", Visible(group.Text(f.Name)), Visible(group.Text(f.Declaration)),
                          Visible(group.Text(f.Body)));
    }
    for (int k = 0; k <= group.LastConstant; ++k) {
        const GConstant &c = group.Constants.at(size_t(k));
        lines << QStringLiteral("const|%1|%2").arg(Visible(group.Text(c.Name)), Visible(group.Text(c.Declaration)));
    }
    return lines;
}

QByteArray LogBytes(const QStringList &entries)
{
    QByteArray bytes;
    for (const QString &entry : entries)
        bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

// Parses lines as the group name and hands back the group, the progress
// lines and the log's entries as the loader writes them.
struct ParseResult
{
    GFile group{QString()};
    QStringList progress;
    QByteArray log;
};

void Parse(ParseResult &result, const QString &name, const QStringList &lines)
{
    result.group.Name = name;
    result.group.Lines = lines;
    ParseGroup(result.group, [&result](const QString &line) { result.progress << line; },
               [&result](QByteArrayView entry) {
                   result.log += entry;
                   result.log += "\r\n";
               });
}

} // namespace

class TestDeclParser : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void edgeCases_data();
    void edgeCases();
    void manyDeclarationsAllRecorded();
    void duplicateNamesMergeIntoTheFirst();
    void logIsUtf8WithoutByteOrderMark();
    void worksWithoutASink();
};

void TestDeclParser::workedExample()
{
    const QStringList lines = {
        "//QMFILE:doors.galaxy",
        "include lib/doors",
        "",
        "native bool     DoorIsOpen (int door, bool ignoreLocks);",
        "const int c_doorCount = 12; // how many",
        "int g_lastDoor = 0;",
        "void ResetDoors (int first, int last);",
        "void ResetDoors (int first, int last)",
        "{",
        "    int i = first;",
        "",
        "    while (i <= last) { CloseDoor(i); i += 1; }",
        "}",
        "bool DoorIsLocked(int door) { return false; } // trailing",
        "native void CloseDoor (",
        "    int door",
        ");",
    };
    ParseResult result;
    Parse(result, "Natives", lines);
    if (QTest::currentTestFailed())
        return;

    const QStringList expected = {
        "native|DoorIsOpen|bool DoorIsOpen (int door, bool ignoreLocks)|",
        "function|ResetDoors|void ResetDoors (int first, int last)|"
        "\\n{\\nint i = first;\\nwhile (i <= last) { CloseDoor(i); i += 1; }\\n}",
        "function|DoorIsLocked|bool DoorIsLocked (int door) |{ return false; }",
        "native|CloseDoor|void CloseDoor (int door)|",
        "const|c_doorCount|int c_doorCount = 12",
    };
    QCOMPARE(RecordLines(result.group), expected);
    QCOMPARE(result.group.LastFunction, 3);
    QCOMPARE(result.group.LastConstant, 0);
    QCOMPARE(result.group.Functions.size(), size_t(4));
    QCOMPARE(result.group.Constants.size(), size_t(1));
    QCOMPARE(result.log, QByteArray("adding non native ResetDoors\r\n"
                                    "adding non native ResetDoors\r\n"
                                    "adding non native DoorIsLocked\r\n"));
    QCOMPARE(result.progress, QStringList({"parsing Natives:", "found 4 functions", "found 1 constants"}));
    QCOMPARE(result.group.Lines, lines);
}

void TestDeclParser::edgeCases_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("two declarations on one line: only the first")
        << QStringList{"const int a = 1; const int b = 2;"}
        << QStringList{"const|a|int a = 1"} << QStringList{};
    QTest::newRow("comment inside an open head joins the declaration")
        << QStringList{"native void F (int a, // first", "    int b);"}
        << QStringList{"native|F|void F (int a, // firstint b)|"} << QStringList{};
    QTest::newRow("comment line between head and body joins the head")
        << QStringList{"void F()", "// about F", "{", "}"}
        << QStringList{"function|F|void F ()// about F|\\n{\\n}"} << QStringList{"adding non native F"};
    QTest::newRow("comment, include and marker lines inside a body stay")
        << QStringList{"void F() {", "  // note", "include x", "//QMFILE:b.galaxy", "}"}
        << QStringList{"function|F|void F () |{\\n// note\\ninclude x\\n//QMFILE:b.galaxy\\n}"}
        << QStringList{"adding non native F"};
    QTest::newRow("blank lines never reach a body")
        << QStringList{"void F() {", "", " \t ", "a;", "}"}
        << QStringList{"function|F|void F () |{\\na;\\n}"} << QStringList{"adding non native F"};
    QTest::newRow("indented comment and marker lines are passed over")
        << QStringList{"//QMFILE:a.galaxy", "   // native void Hidden();", "\tinclude \"x\"", "native void G();"}
        << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("a line beginning with include is passed over whole")
        << QStringList{"included int F(int a);", "native void G();"}
        << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("include test is case-sensitive")
        << QStringList{"Include(1);"}
        << QStringList{"function||Include  (1)|"} << QStringList{"adding non native "};
    QTest::newRow("body lines keep trailing blanks, lose leading ones")
        << QStringList{"void F() {", "   a;  ", "\t}  x();"}
        << QStringList{"function|F|void F () |{\\na;  \\n}"} << QStringList{"adding non native F"};
    QTest::newRow("native prototype takes a later body")
        << QStringList{"native void F();", "void F() {", "  x();", "}"}
        << QStringList{"native|F|void F ()|{\\nx();\\n}"} << QStringList{"adding non native F"};
    QTest::newRow("non-native prototype twice: one record, two log lines")
        << QStringList{"void F(int a);", "void F(int b);"}
        << QStringList{"function|F|void F (int a)|"}
        << QStringList{"adding non native F", "adding non native F"};
    QTest::newRow("native prototype twice: two records")
        << QStringList{"native void F(int a);", "native void F(int b);"}
        << QStringList{"native|F|void F (int a)|", "native|F|void F (int b)|"} << QStringList{};
    QTest::newRow("later prototype keeps an earlier body")
        << QStringList{"void F() { a; }", "void F();"}
        << QStringList{"function|F|void F () |{ a; }"}
        << QStringList{"adding non native F", "adding non native F"};
    QTest::newRow("later body replaces an earlier body")
        << QStringList{"void F() { a; }", "void F() { b; }"}
        << QStringList{"function|F|void F () |{ b; }"}
        << QStringList{"adding non native F", "adding non native F"};
    QTest::newRow("keyword glued to more letters is a type")
        << QStringList{"void nativeX (int a);"}
        << QStringList{"function|nativeX|void nativeX (int a)|"} << QStringList{"adding non native nativeX"};
    QTest::newRow("capitalised Native is a type, the line is dropped")
        << QStringList{"Native void X();"} << QStringList{} << QStringList{};
    QTest::newRow("keyword in second place is a name")
        << QStringList{"int native(int a);"}
        << QStringList{"function|native|int native (int a)|"} << QStringList{"adding non native native"};
    QTest::newRow("const function is a non-native function that takes a body")
        << QStringList{"const int F(int a);", "int F(int a) { return a; }"}
        << QStringList{"function|F|int F (int a)|{ return a; }"}
        << QStringList{"adding non native F", "adding non native F"};
    QTest::newRow("value without const, native with a value, const without one: dropped")
        << QStringList{"native int x = 5;", "int y = 5;", "const int z;"} << QStringList{} << QStringList{};
    QTest::newRow("blank before the equals sign only")
        << QStringList{"const int c_y =5;"} << QStringList{"const|c_y|int c_y =5"} << QStringList{};
    QTest::newRow("equals glued to the name ends the name")
        << QStringList{"const int c_x=5;", "const int c_z= 5;"}
        << QStringList{"const|c_x|int c_x =5", "const|c_z|int c_z = 5"} << QStringList{};
    QTest::newRow("game line: equals glued to the name, parenthesised value")
        << QStringList{"const int c_animBracketStartFlagNoMismatchQueryProps= (1 << 7);"}
        << QStringList{"const|c_animBracketStartFlagNoMismatchQueryProps|int c_animBracketStartFlagNoMismatchQueryProps = (1 << 7)"}
        << QStringList{};
    QTest::newRow("game line: equals glued to the name, plain value")
        << QStringList{"const int c_playerStateAlwaysShowUnitTooltip= 19;"}
        << QStringList{"const|c_playerStateAlwaysShowUnitTooltip|int c_playerStateAlwaysShowUnitTooltip = 19"}
        << QStringList{};
    QTest::newRow("equals glued to a function's name: no function, no log line")
        << QStringList{"int F= (1);", "native void G();"} << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("equals as the line's last character continues the constant")
        << QStringList{"const int c_w=", "5;"} << QStringList{"const|c_w|int c_w =5"} << QStringList{};
    QTest::newRow("braced constant value is not stored, the following ; is not read")
        << QStringList{"const point p = {1, 2};", "const int n = 1;"}
        << QStringList{"const|p|point p = ", "const|n|int n = 1"} << QStringList{};
    QTest::newRow("braced constant value over several lines")
        << QStringList{"const point p = {", "  1, {2}", "};"}
        << QStringList{"const|p|point p = "} << QStringList{};
    QTest::newRow("array type: empty name, dropped")
        << QStringList{"const int[3] c_arr = 1;"} << QStringList{} << QStringList{};
    QTest::newRow("tabs count as blanks, one blank is kept")
        << QStringList{"native\tint\tH\t(int a);"} << QStringList{"native|H|int H (int a)|"} << QStringList{};
    QTest::newRow("many blanks collapse to one")
        << QStringList{"  const   int   c  =  1 ;"} << QStringList{"const|c|int c =  1 "} << QStringList{};
    QTest::newRow("head broken before the parenthesis: empty type and name")
        << QStringList{"native void Foo", "(int a);"}
        << QStringList{"function||  (int a)|"} << QStringList{"adding non native "};
    QTest::newRow("head broken after the type: empty name")
        << QStringList{"native void", "F(int a);"}
        << QStringList{"function||F  (int a)|"} << QStringList{"adding non native "};
    QTest::newRow("calls have an empty name and merge with each other")
        << QStringList{"Foo(1);", "Bar(2);"}
        << QStringList{"function||Foo  (1)|"} << QStringList{"adding non native ", "adding non native "};
    QTest::newRow("call with a block gives the first empty-named record its body")
        << QStringList{"Foo(1);", "Bar(2) { z; }"}
        << QStringList{"function||Foo  (1)|{ z; }"} << QStringList{"adding non native ", "adding non native "};
    QTest::newRow("struct definition adds nothing and disturbs nothing")
        << QStringList{"struct S {", "  int a;", "};", "native void G();"}
        << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("unbalanced body at the end adds nothing")
        << QStringList{"native void G();", "void F() {", "  if (a) {", "}"}
        << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("head open at the end adds nothing")
        << QStringList{"native void F(", "int a"} << QStringList{} << QStringList{};
    QTest::newRow("braces inside strings count")
        << QStringList{"void F() {", "Print(\"}\"); x();", "}"}
        << QStringList{"function|F|void F () |{\\nPrint(\"}"} << QStringList{"adding non native F"};
    QTest::newRow("brace opening a body on its own line starts with a line feed")
        << QStringList{"void F()", "  {  a; }"}
        << QStringList{"function|F|void F ()|\\n{  a; }"} << QStringList{"adding non native F"};
    QTest::newRow("body closing on a line of its own")
        << QStringList{"int F(int a) {", "  if (a) {", "    return 1;", "  }", "  return 0;", "}"}
        << QStringList{"function|F|int F (int a) |{\\nif (a) {\\nreturn 1;\\n}\\nreturn 0;\\n}"}
        << QStringList{"adding non native F"};
    QTest::newRow("variables, arrays and other lines are dropped")
        << QStringList{"int g_x;", "int[4] g_a;", "bool b", "x = 1;", "return;"} << QStringList{} << QStringList{};
    QTest::newRow("one-character lines")
        << QStringList{"x", ";", "{", "native void G();"} << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("empty group") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("only comments and blanks") << QStringList{"// a", "", "   ", "include b"} << QStringList{}
                                              << QStringList{};
}

void TestDeclParser::edgeCases()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, records);
    QFETCH(QStringList, log);

    ParseResult result;
    Parse(result, "Edge", lines);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(RecordLines(result.group), records);
    QCOMPARE(result.log, LogBytes(log));
    QCOMPARE(result.group.Functions.size(), size_t(result.group.LastFunction + 1));
    QCOMPARE(result.group.Constants.size(), size_t(result.group.LastConstant + 1));
    int functions = 0;
    int constants = 0;
    for (const QString &record : records)
        (record.startsWith("const|") ? constants : functions) += 1;
    QCOMPARE(result.progress, QStringList({"parsing Edge:", QStringLiteral("found %1 functions").arg(functions),
                                           QStringLiteral("found %1 constants").arg(constants)}));
}

void TestDeclParser::manyDeclarationsAllRecorded()
{
    // Well past the 2,000 a fixed table would hold, of each kind.
    const int count = 2600;
    QStringList lines;
    QStringList expected;
    QStringList expectedConstants;
    QStringList expectedLog;
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("F%1").arg(k);
        if (k % 3 == 0) {
            lines << QStringLiteral("native int %1(int a);").arg(name);
            expected << QStringLiteral("native|%1|int %1 (int a)|").arg(name);
        } else {
            lines << QStringLiteral("int %1(int a)").arg(name) << "{" << QStringLiteral("    return %1;").arg(k) << "}";
            expected << QStringLiteral("function|%1|int %1 (int a)|\\n{\\nreturn %2;\\n}").arg(name).arg(k);
            expectedLog << "adding non native " + name;
        }
        lines << QStringLiteral("const int c_%1 = %1;").arg(k);
        expectedConstants << QStringLiteral("const|c_%1|int c_%1 = %1").arg(k);
    }
    expected += expectedConstants;

    ParseResult result;
    Parse(result, "Natives", lines);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.group.LastFunction, count - 1);
    QCOMPARE(result.group.LastConstant, count - 1);
    QCOMPARE(result.group.Functions.size(), size_t(count));
    QCOMPARE(result.group.Constants.size(), size_t(count));
    QCOMPARE(RecordLines(result.group), expected);
    QCOMPARE(result.log, LogBytes(expectedLog));
    QCOMPARE(result.progress.mid(1), QStringList({"found 2600 functions", "found 2600 constants"}));
}

void TestDeclParser::duplicateNamesMergeIntoTheFirst()
{
    // Definitions merge into the first record of their name, even when
    // several records share it, and whatever came between.
    QStringList lines = {"native void F(int a);", "native void F(int b);"};
    for (int k = 0; k < 50; ++k)
        lines << QStringLiteral("native void G%1();").arg(k);
    lines << "void F() { y(); }" << "void G49() { z(); }";
    ParseResult result;
    Parse(result, "Dup", lines);
    if (QTest::currentTestFailed())
        return;
    const QStringList records = RecordLines(result.group);
    QCOMPARE(records.size(), 52);
    QCOMPARE(records.at(0), "native|F|void F (int a)|{ y(); }");
    QCOMPARE(records.at(1), "native|F|void F (int b)|");
    QCOMPARE(records.at(51), "native|G49|void G49 ()|{ z(); }");
    QCOMPARE(result.log, LogBytes({"adding non native F", "adding non native G49"}));
}

void TestDeclParser::logIsUtf8WithoutByteOrderMark()
{
    ParseResult result;
    Parse(result, QStringLiteral("Gr\u00FCn"), {QStringLiteral("void \u00DCber\u20AC(int a);")});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(result.log, QByteArray("adding non native \xC3\x9C" "ber\xE2\x82\xAC\r\n"));
    QCOMPARE(RecordLines(result.group), QStringList{QStringLiteral("function|\u00DCber\u20AC|void \u00DCber\u20AC (int a)|")});
}

void TestDeclParser::worksWithoutASink()
{
    GFile group("Quiet");
    group.Lines = {"native void F();"};
    ParseGroup(group, ProgressSink());
    QCOMPARE(RecordLines(group), QStringList{"native|F|void F ()|"});
}

QUILLMARK_TEST(TestDeclParser)
#include "tst_declparser.moc"
