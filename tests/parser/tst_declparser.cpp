/*
 * Tests ParseGroup by giving a GFile a list of source lines, running the parser, and comparing the
 * records it builds with expected strings. Parse collects the progress lines and log entries
 * through two lambdas, and RecordLines, NotesLines and the line-place loop in sourceLines flatten
 * the parsed records into pipe-separated text. Most slots are data-driven: each _data slot fills a
 * table, and its twin fetches one row, parses it into a fresh ParseResult and compares. Every test
 * parses first and returns early if parsing already marked the test failed, so no comparison runs
 * on a broken result.
 */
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

// Takes the text by value and rewrites its own copy, turning each line feed into the two
// characters backslash-n and each tab into backslash-t, so a multi-line body fits in one expected
// literal: a body "{" LF "}" reads as "{\n}".
QString Visible(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
}

// Every record of a parsed group as one readable line, functions first:
// "native|Name|Declaration|Body", "function|...", "const|Name|Declaration".
QStringList RecordLines(const GFile &group)
{
    // LastFunction and LastConstant are indices of the last record, not counts. An empty group has
    // no records, so the inclusive loops below run zero times.
    QStringList lines;
    for (int k = 0; k <= group.LastFunction; ++k) {
        const GFunction &f = group.Functions.at(size_t(k));
        // Native chooses the first field. A prototype without a body leaves the last field empty,
        // so its line ends in "|", as in "native|F|void F ()|".
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(f.Native ? u"native" : u"function", Visible(group.Text(f.Name)), Visible(group.Text(f.Declaration)),
                          Visible(group.Text(f.Body)));
    }
    // Constants are listed after all functions, whatever their order in the source, and every
    // expected list is written in that order.
    for (int k = 0; k <= group.LastConstant; ++k) {
        const GConstant &c = group.Constants.at(size_t(k));
        lines << QStringLiteral("const|%1|%2").arg(Visible(group.Text(c.Name)), Visible(group.Text(c.Declaration)));
    }
    return lines;
}

// What the source says of each record, functions first:
// "Name|section|notes|remark", line feeds in the notes shown as "\n".
QStringList NotesLines(const GFile &group)
{
    // Only the notes go through Visible, because they are the only field the tests expect to span
    // several lines; section and remark are compared as they stand.
    QStringList lines;
    // One helper serves both kinds of record, since functions and constants both carry a name span
    // and a SourceNotes.
    auto add = [&](TextSpan name, const SourceNotes &notes) {
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(group.Text(name), group.Text(notes.Section), Visible(group.Text(notes.Notes)),
                          group.Text(notes.Remark));
    };
    for (int k = 0; k <= group.LastFunction; ++k)
        add(group.Functions.at(size_t(k)).Name, group.Functions.at(size_t(k)).Source);
    for (int k = 0; k <= group.LastConstant; ++k)
        add(group.Constants.at(size_t(k)).Name, group.Constants.at(size_t(k)).Source);
    return lines;
}

// Builds the log the sink in Parse would write for these entries: each entry as UTF-8 followed by
// CR LF. An empty list gives an empty array, which is what a group with no non-native declarations
// logs.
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
    // Starts with an empty group name; Parse sets the real name before parsing.
    GFile group{QString()};
    QStringList progress;
    QByteArray log;
};

// Fills the group's name and lines, then runs ParseGroup with a progress callback and a log
// callback. The result is filled through the reference, so the caller owns one ParseResult per run
// and must not reuse it across runs.
void Parse(ParseResult &result, const QString &name, const QStringList &lines)
{
    result.group.Name = name;
    result.group.Lines = lines;
    // Each progress line is kept whole in order; the tests expect "parsing <name>:" first, then
    // the function count, then the constant count.
    ParseGroup(result.group, [&result](const QString &line) { result.progress << line; },
               [&result](QByteArrayView entry) {
                   result.log += entry;
                   // The CR LF comes from this sink, not from the parser; the entry itself carries
                   // no line end, which is why LogBytes adds the same two bytes per entry.
                   result.log += "\r\n";
               });
}

} // namespace

// Each slot below is one Qt test; a slot named with _data supplies the rows for the slot of the
// same name without it.
class TestDeclParser : public QObject
{
    Q_OBJECT

private slots:
    void workedExample();
    void edgeCases_data();
    void edgeCases();
    void notes_data();
    void notes();
    void sourceLines_data();
    void sourceLines();
    void manyDeclarationsAllRecorded();
    void duplicateNamesMergeIntoTheFirst();
    void logIsUtf8WithoutByteOrderMark();
    void worksWithoutASink();
};

// One small source file that exercises most rules together: a file marker, an include, blank
// lines, a native prototype with runs of blanks, a constant with a remark, a global variable, a
// prototype followed by its definition, a one-line body and a native head spread over three lines.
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
    // Parsing runs through the test framework, so a failure already recorded there makes every
    // comparison below meaningless; returning keeps the report to the first cause.
    if (QTest::currentTestFailed())
        return;

    // The expected records show the rules at work: the keywords native and const are dropped, runs
    // of blanks shrink to one and a blank is put before "(", the ";" and any remark stay out, and
    // the global int g_lastDoor gives no record. ResetDoors keeps its prototype's declaration and
    // takes the later body, which starts with "\n" because its brace opens a line of its own.
    // DoorIsLocked's declaration keeps the blank that stood before "{".
    const QStringList expected = {
        "native|DoorIsOpen|bool DoorIsOpen (int door, bool ignoreLocks)|",
        "function|ResetDoors|void ResetDoors (int first, int last)|"
        "\\n{\\nint i = first;\\nwhile (i <= last) { CloseDoor(i); i += 1; }\\n}",
        "function|DoorIsLocked|bool DoorIsLocked (int door) |{ return false; }",
        "native|CloseDoor|void CloseDoor (int door)|",
        "const|c_doorCount|int c_doorCount = 12",
    };
    QCOMPARE(RecordLines(result.group), expected);
    // Index 3 means four function records, ResetDoors counted once.
    QCOMPARE(result.group.LastFunction, 3);
    QCOMPARE(result.group.LastConstant, 0);
    QCOMPARE(result.group.Functions.size(), size_t(4));
    QCOMPARE(result.group.Constants.size(), size_t(1));
    // Every non-native function declaration is logged, the prototype and the definition of
    // ResetDoors alike, even though they merge into one record; natives and constants are never
    // logged.
    QCOMPARE(result.log, QByteArray("adding non native ResetDoors\r\n"
                                    "adding non native ResetDoors\r\n"
                                    "adding non native DoorIsLocked\r\n"));
    QCOMPARE(result.progress, QStringList({"parsing Natives:", "found 4 functions", "found 1 constants"}));
    // The parser must leave the input lines as they were.
    QCOMPARE(result.group.Lines, lines);
}

// The log column holds entries without line ends; edgeCases turns them into bytes with LogBytes.
void TestDeclParser::edgeCases_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("log");

    // Parsing stops at the first ";", so b is never seen.
    QTest::newRow("two declarations on one line: only the first")
        << QStringList{"const int a = 1; const int b = 2;"}
        << QStringList{"const|a|int a = 1"} << QStringList{};
    // A comment inside an unfinished head is joined to it as text without a line feed, and the
    // next line loses its leading blanks: "int a, // first" plus "int b)" gives "int a, //
    // firstint b".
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
    // "Include(1);" is read as a call: type "Include", empty name, then "(1)", joined by single
    // blanks. That gives "Include" + " " + "" + " " + "(1)", hence the two blanks.
    QTest::newRow("include test is case-sensitive")
        << QStringList{"Include(1);"}
        << QStringList{"function||Include  (1)|"} << QStringList{"adding non native "};
    // Text after the closing brace on its line is dropped, so "  x();" is lost along with the
    // leading tab.
    QTest::newRow("body lines keep trailing blanks, lose leading ones")
        << QStringList{"void F() {", "   a;  ", "\t}  x();"}
        << QStringList{"function|F|void F () |{\\na;  \\n}"} << QStringList{"adding non native F"};
    // A definition merges into a native prototype of the same name: the record stays native but
    // takes the body, and the definition is still logged.
    QTest::newRow("native prototype takes a later body")
        << QStringList{"native void F();", "void F() {", "  x();", "}"}
        << QStringList{"native|F|void F ()|{\\nx();\\n}"} << QStringList{"adding non native F"};
    // Two non-native prototypes of one name give one record holding the first declaration, yet
    // both are logged.
    QTest::newRow("non-native prototype twice: one record, two log lines")
        << QStringList{"void F(int a);", "void F(int b);"}
        << QStringList{"function|F|void F (int a)|"}
        << QStringList{"adding non native F", "adding non native F"};
    // Natives never merge with each other; each prototype keeps its own record.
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
    // The keyword counts only as a whole word, so "nativeX" is a plain name.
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
    // A value needs const; a native with a value and a const without one are both dropped.
    QTest::newRow("value without const, native with a value, const without one: dropped")
        << QStringList{"native int x = 5;", "int y = 5;", "const int z;"} << QStringList{} << QStringList{};
    QTest::newRow("blank before the equals sign only")
        << QStringList{"const int c_y =5;"} << QStringList{"const|c_y|int c_y =5"} << QStringList{};
    // An equals sign glued to the name ends the name, and a blank is put before it. Any blank
    // after it is kept: "c_x=5" gives "c_x =5", "c_z= 5" gives "c_z = 5".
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
    // The same gluing on a function line yields neither a record nor a log line, and the next line
    // is parsed normally.
    QTest::newRow("equals glued to a function's name: no function, no log line")
        << QStringList{"int F= (1);", "native void G();"} << QStringList{"native|G|void G ()|"} << QStringList{};
    // An equals sign ending the line carries the constant on; the next line is joined without a
    // blank: "c_w =" and "5" give "c_w =5".
    QTest::newRow("equals as the line's last character continues the constant")
        << QStringList{"const int c_w=", "5;"} << QStringList{"const|c_w|int c_w =5"} << QStringList{};
    // A braced value is skipped through its matching closing brace; the declaration keeps only
    // "point p = ", and the ";" after the brace is not read as the end of anything.
    QTest::newRow("braced constant value is not stored, the following ; is not read")
        << QStringList{"const point p = {1, 2};", "const int n = 1;"}
        << QStringList{"const|p|point p = ", "const|n|int n = 1"} << QStringList{};
    QTest::newRow("braced constant value over several lines")
        << QStringList{"const point p = {", "  1, {2}", "};"}
        << QStringList{"const|p|point p = "} << QStringList{};
    // A bracketed array type leaves the name empty, and a constant with an empty name is dropped.
    QTest::newRow("array type: empty name, dropped")
        << QStringList{"const int[3] c_arr = 1;"} << QStringList{} << QStringList{};
    QTest::newRow("tabs count as blanks, one blank is kept")
        << QStringList{"native\tint\tH\t(int a);"} << QStringList{"native|H|int H (int a)|"} << QStringList{};
    // Blanks shrink only in the part before the equals sign; the value keeps its own blanks: "c  =
    // 1 ;" becomes "c =  1 ".
    QTest::newRow("many blanks collapse to one")
        << QStringList{"  const   int   c  =  1 ;"} << QStringList{"const|c|int c =  1 "} << QStringList{};
    // A head broken before "(" loses its type and name and becomes a call-like function with both
    // empty, so it is logged with an empty name.
    QTest::newRow("head broken before the parenthesis: empty type and name")
        << QStringList{"native void Foo", "(int a);"}
        << QStringList{"function||  (int a)|"} << QStringList{"adding non native "};
    QTest::newRow("head broken after the type: empty name")
        << QStringList{"native void", "F(int a);"}
        << QStringList{"function||F  (int a)|"} << QStringList{"adding non native "};
    // Calls all carry the empty name, so the second merges into the first and only adds a log
    // line.
    QTest::newRow("calls have an empty name and merge with each other")
        << QStringList{"Foo(1);", "Bar(2);"}
        << QStringList{"function||Foo  (1)|"} << QStringList{"adding non native ", "adding non native "};
    // A call followed by a block hands the body to the first empty-named record, just as a
    // definition does for its prototype.
    QTest::newRow("call with a block gives the first empty-named record its body")
        << QStringList{"Foo(1);", "Bar(2) { z; }"}
        << QStringList{"function||Foo  (1)|{ z; }"} << QStringList{"adding non native ", "adding non native "};
    QTest::newRow("struct definition adds nothing and disturbs nothing")
        << QStringList{"struct S {", "  int a;", "};", "native void G();"}
        << QStringList{"native|G|void G ()|"} << QStringList{};
    // A body still open when the lines run out, or a head still open as in the next row, never
    // becomes a record.
    QTest::newRow("unbalanced body at the end adds nothing")
        << QStringList{"native void G();", "void F() {", "  if (a) {", "}"}
        << QStringList{"native|G|void G ()|"} << QStringList{};
    QTest::newRow("head open at the end adds nothing")
        << QStringList{"native void F(", "int a"} << QStringList{} << QStringList{};
    // Braces are counted without regard to quotes, so the brace inside the string closes the body;
    // the rest of that line and the final "}" are dropped.
    QTest::newRow("braces inside strings count")
        << QStringList{"void F() {", "Print(\"}\"); x();", "}"}
        << QStringList{"function|F|void F () |{\\nPrint(\"}"} << QStringList{"adding non native F"};
    // A body whose brace opens its line starts with a line feed, and the declaration then carries
    // no trailing blank.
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
    // An empty group still reports zero counts in its progress lines.
    QTest::newRow("empty group") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("only comments and blanks") << QStringList{"// a", "", "   ", "include b"} << QStringList{}
                                              << QStringList{};
}

// Checks each row on four points: the records, the exact log bytes, the rule that each table's
// size is its last index plus one, and the progress counts.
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

// Each notes row gives "Name|section|notes|remark". The section starts as the file marker's name
// without its extension and changes at a heading set between two banner lines. The notes are the
// run of comment lines before a declaration, with "//" and leading blanks stripped, joined by line
// feeds. The remark is the line comment after the declaration's ";".
void TestDeclParser::notes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("notes");

    // A banner: "//" followed by dashes. As a later row shows, ten or more dashes make a banner
    // and nine do not.
    const QString dashes = "//--------------------------------------------------------------------------------------------------";
    // Declarations before the first heading take the marker's name "natives". After the Math
    // heading, "General math" applies to each following declaration across blank lines until the
    // next comment run, which starts a new block.
    QTest::newRow("natives.galaxy: the Math section and its general math")
        << QStringList{"//QMFILE:natives.galaxy",
                       "native bool     MarkerGetMismatchFlag (marker m, int flag);",
                       "",
                       dashes,
                       "// Math",
                       dashes,
                       "// General math",
                       "native fixed Floor (fixed x);",
                       "native int PowI (fixed x, fixed power);",
                       "",
                       "native int   ModI (int x, int m);",
                       "",
                       "// Trigonometry",
                       "// Note: All angles are in degrees",
                       "native fixed Sin (fixed degrees);"}
        << QStringList{"MarkerGetMismatchFlag|natives||", "Floor|Math|General math|", "PowI|Math|General math|",
                       "ModI|Math|General math|", "Sin|Math|Trigonometry\\nNote: All angles are in degrees|"};
    // Continuation lines lose the blanks after "//", and the lone "//" ending each run adds
    // nothing at the end of the notes.
    QTest::newRow("natives.galaxy: the Board sorting note block")
        << QStringList{"//QMFILE:natives.galaxy",
                       "native void         BoardItemSetProgressColor (int inBoard, int inCol, int inRow, color inColor, int inStep);",
                       "",
                       "// Board sorting",
                       "// Note: inPriority defines multi-column sorting behavior.  If two items are identical, the next",
                       "//       sort priority is used (lowest priority value comes first).  inPriority should range",
                       "//       from 1 to the number of columns.",
                       "//",
                       "native void         BoardSort (int inBoard, int inCol, bool inAscending, int inPriority);",
                       "",
                       "// Automatic player column",
                       "// Note: Once a player column has been added, the \"row\" values passed in to the functions above",
                       "//       should be the player id instead.",
                       "//",
                       "native void         BoardSetPlayerColumn (int inBoard, int inCol, bool inGroupByTeams);"}
        << QStringList{"BoardItemSetProgressColor|natives||",
                       "BoardSort|natives|Board sorting\\nNote: inPriority defines multi-column sorting behavior.  "
                       "If two items are identical, the next\\nsort priority is used (lowest priority value comes first).  "
                       "inPriority should range\\nfrom 1 to the number of columns.|",
                       "BoardSetPlayerColumn|natives|Automatic player column\\nNote: Once a player column has been added, "
                       "the \"row\" values passed in to the functions above\\nshould be the player id instead.|"};
    // The remark loses leading and trailing blanks but keeps any later "//": "//a //b  " becomes
    // "a //b". The constant takes the Achievements section while still being listed after the
    // functions.
    QTest::newRow("natives.galaxy: AchievementAward and its remark")
        << QStringList{"//QMFILE:natives.galaxy",
                       dashes, "// Achievements", dashes,
                       "native void AchievementAward (int player, string name);     //  Blizzard maps only",
                       "native text AchievementPercentText (int player, string category); // Blizzard maps only",
                       "const int c_achievementCount = 3;//a //b  ",
                       "native void AchievementPanelSetVisible (playergroup players, bool visible);"}
        << QStringList{"AchievementAward|Achievements||Blizzard maps only",
                       "AchievementPercentText|Achievements||Blizzard maps only",
                       "AchievementPanelSetVisible|Achievements||", "c_achievementCount|Achievements||a //b"};
    // A blank line followed by another comment run starts a new block, so the generated header
    // applies to nothing. Each "//  E..." line applies to the constants after it, and the section
    // becomes "Unit" from the marker.
    QTest::newRow("Unit.galaxy: the EUnitFlag run, the generated header applies to nothing")
        << QStringList{"//QMFILE:Unit.galaxy",
                       "//GENERATED CODE====================================================================================",
                       "//  ",
                       "//  Copyright Blizzard Entertainment 2003+",
                       "//  ",
                       "//  Unit.galaxy generated from Unit.xml using GalaxyHeader.xtc",
                       "//  ",
                       "//GENERATED CODE====================================================================================",
                       "",
                       "//  EClassIdCUnit",
                       "const int c_classIdCUnit = 0;",
                       "const string c_classIdCUnitName = \"CUnit\";",
                       "",
                       "//  EUnitFlag",
                       "const int c_unitFlagBounce = 0;",
                       "const int c_unitFlagUncursorable = 11;",
                       "const int c_unitFlagHero = 12;"}
        << QStringList{"c_classIdCUnit|Unit|EClassIdCUnit|", "c_classIdCUnitName|Unit|EClassIdCUnit|",
                       "c_unitFlagBounce|Unit|EUnitFlag|", "c_unitFlagUncursorable|Unit|EUnitFlag|",
                       "c_unitFlagHero|Unit|EUnitFlag|"};
    // A declaration of a different kind from the block's first ends the block, so the natives and
    // the constant after them get no notes.
    QTest::newRow("a declaration of the other kind ends a block")
        << QStringList{"//QMFILE:natives.galaxy",
                       "// kill display values",
                       "const int c_killDisplayDefault = 0;",
                       "const int c_killDisplayNever = 2;",
                       "",
                       "native unitgroup UnitCreate (",
                       "    int inCount,",
                       "    fixed inFacing",
                       ");",
                       "native unit UnitLastCreated ();",
                       "const int c_after = 1;"}
        << QStringList{"UnitCreate|natives||", "UnitLastCreated|natives||",
                       "c_killDisplayDefault|natives|kill display values|", "c_killDisplayNever|natives|kill display values|",
                       "c_after|natives||"};
    // The block goes to A, is ended by c_b, which is a constant, and is not taken up again by C.
    QTest::newRow("a block applies to the kind of its first declaration")
        << QStringList{"// about functions", "native void A ();", "const int c_b = 1;", "native void C ();"}
        << QStringList{"A||about functions|", "C|||", "c_b|||"};
    // Of several headings, the last one before a declaration names the section. The contents list
    // gives no notes, being followed by a banner. Inside the long note the first and middle empty
    // lines are kept as line feeds and the last one is not, so the notes begin with "\n".
    QTest::newRow("the contents heading, its list, then a heading over a long note")
        << QStringList{"//QMFILE:natives.galaxy",
                       "//==================================================================================================",
                       "// Native Function Prototypes",
                       "//==================================================================================================",
                       "include \"TriggerLibs/GameData/GameDataAllNatives.galaxy\"",
                       "",
                       dashes, "// Contents", dashes,
                       "// - About Types",
                       "// - Common",
                       "//",
                       dashes, "// About Types", dashes,
                       "//",
                       "// -- Complex types and automatic deletion --",
                       "// ",
                       "//      abilcmd, bank",
                       "//",
                       "",
                       "native void First ();"}
        << QStringList{"First|About Types|\\n-- Complex types and automatic deletion --\\n\\nabilcmd, bank|"};
    // A banner with no heading after it starts no section and ends any block before it, so
    // PurchaseCategoryCreate and PurchaseLast get no notes. "Purchase events", having no closing
    // banner, is a note rather than a heading.
    QTest::newRow("lone banners start no section and end the block before them")
        << QStringList{"//QMFILE:natives.galaxy",
                       dashes, "// Purchase", dashes,
                       "// item ids",
                       "const int c_invalidPurchaseItemId = 0;",
                       dashes,
                       "native int PurchaseCategoryCreate (playergroup inPlayerGroup, int inSlot);",
                       dashes,
                       "// Purchase events",
                       "native void TriggerAddEventPurchaseMade (trigger t, int player, int inPurchaseItemId);",
                       "// about the next",
                       "//==========",
                       "",
                       "native void PurchaseLast ();"}
        << QStringList{"PurchaseCategoryCreate|Purchase||", "TriggerAddEventPurchaseMade|Purchase|Purchase events|",
                       "PurchaseLast|Purchase||", "c_invalidPurchaseItemId|Purchase|item ids|"};
    // A heading's title is its first line with text, trimmed, so "// second" is dropped. The
    // nine-dash line that follows is no banner and becomes the note "---------".
    QTest::newRow("a heading titles by its first line that says anything; nine dashes are no banner")
        << QStringList{"//----------", "//", "//   Library: Built-In  ", "// second", "//----------",
                       "//---------",
                       "native void A ();"}
        << QStringList{"A|Library: Built-In|---------|"};
    // A banner may mix dashes and equals signs and carry blanks around them. A heading made only
    // of "//" sets an empty section, which B gets.
    QTest::newRow("banners of dashes and equals, blanks around, and a heading without text")
        << QStringList{"//  =====-----=====  ", "// Mixed", "//----------", "native void A ();",
                       "//----------", "//", "//----------", "native void B ();"}
        << QStringList{"A|Mixed||", "B|||"};
    // Each marker resets the section to that file's name, dropping the extension whatever its
    // case: "Abil.GALAXY" gives "Abil".
    QTest::newRow("each file starts afresh")
        << QStringList{"//QMFILE:NativeLib_h.galaxy",
                       dashes, "// Library: Built-In", dashes,
                       "// Function Declarations",
                       "void libNtve_gf_A ();",
                       "//QMFILE:NativeLib.galaxy",
                       "void libNtve_gf_B () {",
                       "}",
                       "//QMFILE:Abil.GALAXY",
                       "const int c_abil = 1;"}
        << QStringList{"libNtve_gf_A|Library: Built-In|Function Declarations|", "libNtve_gf_B|NativeLib||",
                       "c_abil|Abil||"};
    QTest::newRow("a block spans a file's marker line no more than a section does")
        << QStringList{"//QMFILE:a.galaxy", "// trailing", "//QMFILE:b.galaxy", "native void A ();"}
        << QStringList{"A|b||"};
    // Comment lines inside a body or an open head neither start a block nor end one, so "before F"
    // still reaches G and H.
    QTest::newRow("comment lines inside a head or a body are no notes")
        << QStringList{"// before F",
                       "void F () {",
                       "    // inside",
                       "}",
                       "native void G (int a, // first",
                       "// between",
                       "    int b);",
                       "native void H ();"}
        << QStringList{"F||before F|", "G||before F|", "H||before F|"};
    // When a definition merges into a prototype, the record keeps the section, notes and remark of
    // the prototype's line. The "defined" block then passes on to G, and "}; // no remark" gives
    // no remark because G's declaration did not end at a ";".
    QTest::newRow("a merged function keeps what its first line had")
        << QStringList{"//QMFILE:NativeLib_h.galaxy", "// declared", "void F (); // first", "//QMFILE:NativeLib.galaxy",
                       "// defined", "void F () { // a comment after a brace", "}", "void G () {", "}; // no remark"}
        << QStringList{"F|NativeLib_h|declared|first", "G|NativeLib|defined|"};
    // Only a "//" comment on the line holding the ";" that ends the head counts as a remark; a
    // block comment or a comment inside the head does not.
    QTest::newRow("a remark comes after the semicolon on its line only")
        << QStringList{"native void A ()", "; // on the semicolon's line", "native void B (); /* not a line comment */",
                       "native void C ( // inside", ");"}
        << QStringList{"A|||on the semicolon's line", "B|||", "C|||"};
    // Blank lines and include lines do not end a block, but a newer comment run replaces the older
    // one.
    QTest::newRow("a block applies across blank lines and include lines, the last one counts")
        << QStringList{"// old", "", "// new", "", "include \"x\"", "", "native void A ();", "native void B ();"}
        << QStringList{"A||new|", "B||new|"};
}

void TestDeclParser::notes()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, notes);

    ParseResult result;
    Parse(result, "Natives", lines);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(NotesLines(result.group), notes);
}

// Each place reads "Name first+count": the zero-based index of the head's line and the number of
// lines through the closing brace. In the first row F spans indices 2 to 6, blank line included,
// so "2+5", while prototypes stay "0+0".
void TestDeclParser::sourceLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("places");

    QTest::newRow("bodies from the head's line to the closing brace's; prototypes none")
        << QStringList{"native void N ();", "// F", "void F ()", "{", "", "    x();", "}", "void P ();",
                       "  int G () { return 1; }"}
        << QStringList{"N 0+0", "F 2+5", "P 0+0", "G 8+1"};
    // The definition at index 3 spans two lines, and those lines go to the record made by the
    // prototype at index 1.
    QTest::newRow("a definition gives its lines to the prototype's record")
        << QStringList{"//QMFILE:NativeLib_h.galaxy", "void F ();", "//QMFILE:NativeLib.galaxy", "void F () {", "}"}
        << QStringList{"F 3+2"};
}

void TestDeclParser::sourceLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, places);

    ParseResult result;
    Parse(result, "Triggers", lines);
    if (QTest::currentTestFailed())
        return;
    QStringList actual;
    for (int k = 0; k <= result.group.LastFunction; ++k) {
        const GFunction &f = result.group.Functions.at(size_t(k));
        actual << QStringLiteral("%1 %2+%3").arg(result.group.Text(f.Name)).arg(f.FirstLine).arg(f.LineCount);
    }
    QCOMPARE(actual, places);
}

void TestDeclParser::manyDeclarationsAllRecorded()
{
    // Well past the 2,000 a fixed table would hold, of each kind.
    const int count = 2600;
    QStringList lines;
    QStringList expected;
    QStringList expectedConstants;
    QStringList expectedLog;
    // Every third name (k = 0, 3, ..., 2598) is a native prototype, 867 in all. The other 1733 are
    // four-line definitions, each logged, and each declaration is followed by a constant, so both
    // tables reach 2600.
    for (int k = 0; k < count; ++k) {
        const QString name = QStringLiteral("F%1").arg(k);
        if (k % 3 == 0) {
            lines << QStringLiteral("native int %1(int a);").arg(name);
            expected << QStringLiteral("native|%1|int %1 (int a)|").arg(name);
        } else {
            lines << QStringLiteral("int %1(int a)").arg(name) << "{" << QStringLiteral("    return %1;").arg(k) << "}";
            // A definition whose brace stands on its own line yields a body that starts with "\n",
            // and "    return k;" loses its indent.
            expected << QStringLiteral("function|%1|int %1 (int a)|\\n{\\nreturn %2;\\n}").arg(name).arg(k);
            expectedLog << "adding non native " + name;
        }
        lines << QStringLiteral("const int c_%1 = %1;").arg(k);
        expectedConstants << QStringLiteral("const|c_%1|int c_%1 = %1").arg(k);
    }
    // The expected constants go after all functions, matching the order RecordLines uses.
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
    // mid(1) skips the "parsing Natives:" line, leaving only the two counts.
    QCOMPARE(result.progress.mid(1), QStringList({"found 2600 functions", "found 2600 constants"}));
}

void TestDeclParser::duplicateNamesMergeIntoTheFirst()
{
    // Definitions merge into the first record of their name, even when
    // several records share it, and whatever came between.
    QStringList lines = {"native void F(int a);", "native void F(int b);"};
    // Fifty more natives sit between the duplicates and the definitions, so the merge has to find
    // the first F past them.
    for (int k = 0; k < 50; ++k)
        lines << QStringLiteral("native void G%1();").arg(k);
    lines << "void F() { y(); }" << "void G49() { z(); }";
    ParseResult result;
    Parse(result, "Dup", lines);
    if (QTest::currentTestFailed())
        return;
    const QStringList records = RecordLines(result.group);
    // Two F records plus G0 to G49 give 52; G49 is at index 51 because the two F records come
    // first.
    QCOMPARE(records.size(), 52);
    QCOMPARE(records.at(0), "native|F|void F (int a)|{ y(); }");
    QCOMPARE(records.at(1), "native|F|void F (int b)|");
    QCOMPARE(records.at(51), "native|G49|void G49 ()|{ z(); }");
    // Only the two definitions are logged, since every prototype here is native.
    QCOMPARE(result.log, LogBytes({"adding non native F", "adding non native G49"}));
}

void TestDeclParser::logIsUtf8WithoutByteOrderMark()
{
    ParseResult result;
    // The group name, a non-ASCII function name and the euro sign test that names pass through to
    // the log and the records unchanged.
    Parse(result, QStringLiteral("Gr\u00FCn"), {QStringLiteral("void \u00DCber\u20AC(int a);")});
    if (QTest::currentTestFailed())
        return;
    // U+00DC is C3 9C and U+20AC is E2 82 AC in UTF-8, with no byte order mark before the first
    // entry. The literal is split after "\x9C" because a hex escape would otherwise go on to read
    // the hex digits "b" and "e" of "ber".
    QCOMPARE(result.log, QByteArray("adding non native \xC3\x9C" "ber\xE2\x82\xAC\r\n"));
    QCOMPARE(RecordLines(result.group), QStringList{QStringLiteral("function|\u00DCber\u20AC|void \u00DCber\u20AC (int a)|")});
}

void TestDeclParser::worksWithoutASink()
{
    // Builds the group by hand instead of using Parse, so no collector of progress lines or log
    // entries is given.
    GFile group("Quiet");
    group.Lines = {"native void F();"};
    // A default ProgressSink and no log callback must still let ParseGroup build the records.
    ParseGroup(group, ProgressSink());
    QCOMPARE(RecordLines(group), QStringList{"native|F|void F ()|"});
}

// The moc output included below is needed because this Q_OBJECT class is declared in a .cpp file,
// and without it the slots could not be found.
QUILLMARK_TEST(TestDeclParser)
#include "tst_declparser.moc"
