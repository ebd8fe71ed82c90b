// The detail view's core: finding the record behind a row, its label, and the
// colouring of a declaration as runs of one style.
#include "support/testmain.h"

#include "browser/declist.h"
#include "browser/detail.h"
#include "groupdata/records.h"
#include "groupdata/triggertexts.h"
#include "loading/triggertexts.h"

#include <QTest>

#include <array>
#include <memory>

namespace {

// The groups a test arranges, by number; a slot may stay empty.
std::array<std::unique_ptr<GFile>, 10> Groups;

// Turns a group number from the test data into the arranged group, or null when the number is
// outside the array (the "no group" row passes -1) or the slot was left empty (slot 3); the range
// test runs before the size_t cast, so a negative number never wraps into a huge index.
GFile *GroupAt(int n)
{
    return n >= 0 && n < int(Groups.size()) ? Groups[size_t(n)].get() : nullptr;
}

// Maps each RunStyle to the word the expected run strings use, so a failing comparison prints
// readable styles instead of numbers.
QString StyleName(RunStyle style)
{
    switch (style) {
    case RunStyle::Default:
        return QStringLiteral("default");
    case RunStyle::TypeWord:
        return QStringLiteral("navy-bold");
    case RunStyle::Name:
        return QStringLiteral("purple");
    }
    // Reached only for a value outside the three listed styles; "unknown" matches no expected
    // string, so such a run fails the comparison.
    return QStringLiteral("unknown");
}

// Runs as "navy-bold 0+4 default 4+1 ...".
QString RunsAsText(const std::vector<ColourRun> &runs)
{
    // Each run adds one "style start+length" part, so a TypeWord run at 0 of length 4 gives
    // "navy-bold 0+4"; no runs give an empty string, which the empty-text rows expect.
    QStringList parts;
    for (const ColourRun &run : runs)
        parts << QStringLiteral("%1 %2+%3").arg(StyleName(run.Style)).arg(run.Start).arg(run.Length);
    return parts.join(u' ');
}

// A view as "position|name|declaration|label|record" or "none" without a record.
QString ViewAsText(const DeclarationView &view)
{
    // Without a record, the view must also be blank in position, name, declaration and label. Any
    // leftover value yields "none, but filled", which no row expects, so a half-cleared view fails
    // instead of passing as "none".
    if (!view.HasRecord) {
        const bool blank = view.Position == 0 && view.Name.isEmpty() && view.Declaration.isEmpty()
            && view.Label.isEmpty();
        return blank ? QStringLiteral("none") : QStringLiteral("none, but filled");
    }
    // The three strings go in through one multi-argument arg call, which fills their markers in a
    // single pass, so a "%" inside a name or declaration is not taken as a further marker.
    return QStringLiteral("%1|%2|%3|%4").arg(view.Position).arg(view.Name, view.Declaration, view.Label);
}

// Rebuilds the groups the find rows use. Group 0 holds five functions and three constants, with
// last indices 4 and 2; group 1 has counts that disagree with its records; group 2 has a name and
// nothing else. Every other slot stays empty from init.
void MakeGroups()
{
    Groups[0] = std::make_unique<GFile>(QStringLiteral("Natives"));
    GFile &natives = *Groups[0];
    // The first argument marks a native: the rows expect the label "native function" for these and
    // "function" for the ones added with false, which also carry a body.
    natives.AddFunction(true, u"UnitKill", u"void UnitKill (unit u)", {});
    natives.AddFunction(true, u"DoorIsOpen", u"bool DoorIsOpen (int door)", {});
    natives.AddFunction(false, u"ResetDoors", u"void ResetDoors ()", u"\n{\n}");
    // A second DoorIsOpen, at index 3; the lookup must return index 1, the first of the two, with
    // its one-parameter declaration.
    natives.AddFunction(false, u"DoorIsOpen", u"bool DoorIsOpen (int door, bool again)", u"{ return true; }");
    // Differs from DoorIsOpen only in case; the "names compare with case" row finds it at index 4,
    // and "DOORISOPEN" matches neither spelling.
    natives.AddFunction(true, u"doorisopen", u"bool doorisopen ()", {});
    // The last index searched, inclusive; with five functions, 4 makes every one of them
    // reachable.
    natives.LastFunction = 4;
    natives.AddConstant(u"c_unitMax", u"int c_unitMax = 64");
    natives.AddConstant(u"c_doorCount", u"int c_doorCount = 12");
    // Same name as index 1 but a different value; the lookup must stop at index 1 and show "= 12".
    natives.AddConstant(u"c_doorCount", u"int c_doorCount = 13");
    natives.LastConstant = 2;

    // Loaded, but its last function lies beyond its count.
    Groups[1] = std::make_unique<GFile>(QStringLiteral("Triggers"));
    GFile &triggers = *Groups[1];
    triggers.AddFunction(false, u"TriggerAdd", u"void TriggerAdd ()", u"{}");
    triggers.AddFunction(false, u"TriggerHidden", u"void TriggerHidden ()", u"{}");
    // Only index 0 is searched, so TriggerHidden at index 1 is never found and its row falls back
    // to TriggerAdd at position 0.
    triggers.LastFunction = 0;
    triggers.LastConstant = 7; // more than it holds

    // Group 2 gets no records and no counts, and its row expects "none".
    Groups[2] = std::make_unique<GFile>(QStringLiteral("Game Data"));
}

} // namespace

class TestDetailView : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before each data row of each test, so every row starts with all ten slots
    // empty and find rebuilds them.
    void init()
    {
        for (auto &slot : Groups)
            slot.reset();
    }

    // Each row gives a group number, a kind, the list row's text and the expected view text. A
    // miss inside a group still yields a record: the first one, at position 0. A missing or empty
    // group, an unknown kind, or a group with no records of the kind yields "none".
    void find_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("view");

        QTest::newRow("native function")
            << 0 << KindFunction << "UnitKill" << "0|UnitKill|void UnitKill (unit u)|native function";
        QTest::newRow("function with a body")
            << 0 << KindFunction << "ResetDoors" << "2|ResetDoors|void ResetDoors ()|function";
        QTest::newRow("first of two equal names")
            << 0 << KindFunction << "DoorIsOpen" << "1|DoorIsOpen|bool DoorIsOpen (int door)|native function";
        QTest::newRow("names compare with case")
            << 0 << KindFunction << "doorisopen" << "4|doorisopen|bool doorisopen ()|native function";
        // The text differs from "doorisopen" only in case, so nothing matches and the view falls
        // back to the record at position 0.
        QTest::newRow("not found gives position 0")
            << 0 << KindFunction << "DOORISOPEN" << "0|UnitKill|void UnitKill (unit u)|native function";
        // The row text is compared as given, without trimming, so the trailing blank makes it
        // miss.
        QTest::newRow("trailing blank does not match")
            << 0 << KindFunction << "ResetDoors " << "0|UnitKill|void UnitKill (unit u)|native function";
        QTest::newRow("empty row text")
            << 0 << KindFunction << "" << "0|UnitKill|void UnitKill (unit u)|native function";
        QTest::newRow("constant")
            << 0 << KindConstant << "c_unitMax" << "0|c_unitMax|int c_unitMax = 64|constant";
        QTest::newRow("first of two equal constants")
            << 0 << KindConstant << "c_doorCount" << "1|c_doorCount|int c_doorCount = 12|constant";
        // A function's name is not looked up among constants; the miss falls back to the first
        // constant.
        QTest::newRow("constant not found gives position 0")
            << 0 << KindConstant << "UnitKill" << "0|c_unitMax|int c_unitMax = 64|constant";
        QTest::newRow("a name past the count is not searched")
            << 1 << KindFunction << "TriggerHidden" << "0|TriggerAdd|void TriggerAdd ()|function";
        // LastConstant is 7, but the group holds no constants, so even the fallback to position 0
        // has nothing to show.
        QTest::newRow("count past the records, none to show") << 1 << KindConstant << "c_x" << "none";
        QTest::newRow("group never loaded") << 2 << KindFunction << "UnitKill" << "none";
        QTest::newRow("empty slot") << 3 << KindFunction << "UnitKill" << "none";
        QTest::newRow("no group") << -1 << KindConstant << "c_unitMax" << "none";
        // 0 is neither KindFunction nor KindConstant.
        QTest::newRow("no kind") << 0 << 0 << "UnitKill" << "none";
    }

    // MakeGroups runs after init has emptied the slots, so each row sees the same freshly made
    // groups.
    void find()
    {
        QFETCH(int, group);
        QFETCH(int, kind);
        QFETCH(QString, row);
        QFETCH(QString, view);
        MakeGroups();
        QCOMPARE(ViewAsText(FindDeclaration(GroupAt(group), kind, row)), view);
    }

    // Source holds three text indices, read back as Section, Notes and Remark. The trigger texts
    // come from the bytes linked through LinkTriggerTexts and reach the view as Trigger.
    void meaning()
    {
        // What the source and the trigger texts say comes with the view.
        GFile group(QStringLiteral("Natives"));
        group.AddFunction(true, u"ModI", u"int ModI (int x, int m)", {});
        group.AddFunction(true, u"AchievementAward", u"void AchievementAward (int player, string name)", {});
        group.AddConstant(u"c_unitFlagHero", u"int c_unitFlagHero = 12");
        // Each Source part is an index from AddText; {} leaves that part unset, and the view shows
        // it as an empty string. The notes keep their line feed.
        group.Functions[0].Source = {group.AddText(u"Math"), group.AddText(u"General math\nsecond line"), {}};
        group.Functions[1].Source = {group.AddText(u"Achievements"), {}, group.AddText(u"Blizzard maps only")};
        group.Constants[0].Source = {group.AddText(u"Unit"), group.AddText(u"EUnitFlag"), {}};
        // Last indices 1 and 0 cover both functions and the one constant; a lower value would hide
        // a record from FindDeclaration.
        group.LastFunction = 1;
        group.LastConstant = 0;
        // Each line is "key=value" ended by CR LF. The first title holds non-ASCII bytes in UTF-8,
        // and the title check below expects them decoded as UTF-8.
        LinkTriggerTexts(group, TriggerTextsFromBytes("FunctionDef/Name/lib_Ntve_1=Mod\xC3\xBCI\r\n"
                                                      "FunctionDef/Name/lib_Ntve_2=Mod I\r\n"
                                                      "FunctionDef/Grammar/lib_Ntve_2=~x~ mod ~m|Divisor~\r\n"
                                                      "FunctionDef/Hint/lib_Ntve_2=The remainder.\r\n",
                                                      std::nullopt));

        const DeclarationView mod = FindDeclaration(&group, KindFunction, QStringLiteral("ModI"));
        QCOMPARE(QStringList({mod.Section, mod.Notes, mod.Remark}), QStringList({"Math", "General math\nsecond line", ""}));
        QVERIFY(mod.Native);
        QCOMPARE(mod.Trigger.Title, QString::fromUtf8("Mod\xC3\xBCI"));
        QCOMPARE(mod.Trigger.Grammar, QString());
        QVERIFY(mod.Trigger.Hint.isEmpty());

        const DeclarationView award = FindDeclaration(&group, KindFunction, QStringLiteral("AchievementAward"));
        QCOMPARE(QStringList({award.Section, award.Notes, award.Remark}),
                 QStringList({"Achievements", "", "Blizzard maps only"}));
        // The lib_Ntve_2 entries do not reach AchievementAward: its title, grammar and hint all
        // stay empty.
        QCOMPARE(QStringList({award.Trigger.Title, award.Trigger.Grammar, award.Trigger.Hint}), QStringList({"", "", ""}));

        const DeclarationView hero = FindDeclaration(&group, KindConstant, QStringLiteral("c_unitFlagHero"));
        QCOMPARE(QStringList({hero.Section, hero.Notes, hero.Remark}), QStringList({"Unit", "EUnitFlag", ""}));
        // AddConstant takes no native flag, and the constant's view is not native.
        QVERIFY(!hero.Native);
        // A constant carries no trigger texts at all: no title, no grammar parts and no
        // parameters.
        QVERIFY(hero.Trigger.Title.isEmpty() && hero.Trigger.GrammarParts.empty() && hero.Trigger.Params.isEmpty());
    }

    // The rows show that the phrase is found regardless of letter case and with other words around
    // it, while an unrelated remark or an empty one is not marked.
    void blizzardOnlyRemark_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<bool>("standsOut");
        QTest::newRow("as the game writes it") << "Blizzard maps only" << true;
        QTest::newRow("in other words around it") << "Note: blizzard MAPS only, for now" << true;
        QTest::newRow("another remark") << "how many" << false;
        QTest::newRow("none") << "" << false;
    }

    void blizzardOnlyRemark()
    {
        QFETCH(QString, remark);
        QFETCH(bool, standsOut);
        QCOMPARE(IsBlizzardOnlyRemark(remark), standsOut);
    }

    // Words are split at blanks, tabs, "(", ")" and ","; the first word is the type (navy-bold),
    // the second the name (purple), and the rest is default. For a function, the word after a "("
    // or "," that follows the name, and any blanks after it, is a parameter type. Empty words give
    // no run: "void f ()" yields 0+4, 4+1, 5+1 and 6+3.
    void colour_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");

        // "bool" 0+4, blank 4+1, "DoorIsOpen" 5+10, " (" 15+2, "int" 17+3, " door, " 20+7, "bool"
        // 27+4 and " ignoreLocks)" 31+13, which ends at 44, the text's length.
        QTest::newRow("function with parameters")
            << KindFunction << "bool DoorIsOpen (int door, bool ignoreLocks)"
            << "navy-bold 0+4 default 4+1 purple 5+10 default 15+2 navy-bold 17+3 default 20+7 "
               "navy-bold 27+4 default 31+13";
        // As a constant, the same text stops colouring after the name: everything from 15 to the
        // end, 29 characters, is default.
        QTest::newRow("the same text as a constant")
            << KindConstant << "bool DoorIsOpen (int door, bool ignoreLocks)"
            << "navy-bold 0+4 default 4+1 purple 5+10 default 15+29";
        QTest::newRow("constant")
            << KindConstant << "int c_doorCount = 12" << "navy-bold 0+3 default 3+1 purple 4+11 default 15+5";
        // Without "(", a function gets no parameter types, so it colours exactly as the constant
        // above.
        QTest::newRow("constant text as a function")
            << KindFunction << "int c_doorCount = 12" << "navy-bold 0+3 default 3+1 purple 4+11 default 15+5";
        // The type is the empty text before the two blanks, so no type run is made and "bool"
        // becomes the name at 2+4; "int" after "(" is still a parameter type at 19+3.
        QTest::newRow("leading blanks, function")
            << KindFunction << "  bool DoorIsOpen (int door)"
            << "default 0+2 purple 2+4 default 6+13 navy-bold 19+3 default 22+6";
        QTest::newRow("leading blanks, constant")
            << KindConstant << "  bool DoorIsOpen (int door)" << "default 0+2 purple 2+4 default 6+22";
        QTest::newRow("no parameters") << KindFunction << "void f ()"
                                       << "navy-bold 0+4 default 4+1 purple 5+1 default 6+3";
        QTest::newRow("empty text") << KindFunction << "" << "";
        QTest::newRow("empty constant text") << KindConstant << "" << "";
        QTest::newRow("tabs as blanks, constant")
            << KindConstant << "int\tc_x\t=\t1" << "navy-bold 0+3 default 3+1 purple 4+3 default 7+4";
        QTest::newRow("tab after bracket and comma")
            << KindFunction << "void f(\tint a,\tfixed b)"
            << "navy-bold 0+4 default 4+1 purple 5+1 default 6+2 navy-bold 8+3 default 11+4 "
               "navy-bold 15+5 default 20+3";
        QTest::newRow("bracket right after the name")
            << KindFunction << "void f(int a)" << "navy-bold 0+4 default 4+1 purple 5+1 default 6+1 "
                                                  "navy-bold 7+3 default 10+3";
        QTest::newRow("one word only") << KindFunction << "Door" << "navy-bold 0+4";
        // Type and name are both empty, and empty runs are left out, so the lone "(" forms a
        // single default run.
        QTest::newRow("one separator only") << KindFunction << "(" << "default 0+1";
        // The comma ends an empty type, "a" is the name, and " b" stays default, because a
        // parameter type only follows a "(" or comma that comes after the name.
        QTest::newRow("leading comma goes to the name, not a parameter")
            << KindFunction << ",a b" << "default 0+1 purple 1+1 default 2+2";
        // ")" ends the name "f", and the "x" after it is not coloured.
        QTest::newRow("closing bracket ends the name")
            << KindFunction << "int f)x" << "navy-bold 0+3 default 3+1 purple 4+1 default 5+2";
        // A line feed does not split words, so "int\nx" is one five-character type and "y" is the
        // name.
        QTest::newRow("line feed is a word character")
            << KindFunction << "int\nx y" << "navy-bold 0+5 default 5+1 purple 6+1";
        // Square brackets, braces, "=", digits and "_" stay inside words, so "int[2]" is the type
        // at 0+6.
        QTest::newRow("other punctuation belongs to words")
            << KindFunction << "int[2] a_b = {1}" << "navy-bold 0+6 default 6+1 purple 7+3 default 10+6";
        // The three blanks after the comma join " a," in the default run 11+6, and "bool" still
        // counts as a parameter type at 17+4.
        QTest::newRow("blanks after a comma keep the parameter type")
            << KindFunction << "void f (int a,   bool b)"
            << "navy-bold 0+4 default 4+1 purple 5+1 default 6+2 navy-bold 8+3 default 11+6 "
               "navy-bold 17+4 default 21+3";
    }

    // Compares the runs as text, then checks their shape without relying on the expected string.
    void colour()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, runs);
        const std::vector<ColourRun> actual = ColourRuns(kind, text);
        QCOMPARE(RunsAsText(actual), runs);

        // The runs cover the text exactly, in order, and no two neighbours share a style.
        int next = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            QCOMPARE(actual[i].Start, next);
            QVERIFY(actual[i].Length > 0);
            if (i > 0)
                QVERIFY(actual[i].Style != actual[i - 1].Style);
            next += actual[i].Length;
        }
        // The lengths must add up to the text's length: for "void f ()", 4+1+1+3 gives 9; with
        // empty text there are no runs, and 0 matches.
        QCOMPARE(next, int(text.size()));
    }
};

QUILLMARK_TEST(TestDetailView)
#include "tst_detail.moc"
