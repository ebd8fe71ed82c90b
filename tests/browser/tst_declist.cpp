// The declaration list: the search filter, the rows and maps one refresh
// builds, and the case-insensitive order of a sorted list.
#include "support/testmain.h"

#include "browser/declist.h"
#include "groupdata/records.h"
#include "groupdata/triggertexts.h"
#include "loading/triggertexts.h"

#include <QTest>

#include <array>
#include <memory>

namespace {

// The groups a test works on, as the window keeps its own.
std::array<std::unique_ptr<GFile>, 10> Groups;

// Null for any number outside the table and for an empty slot, which the build rows use for -1, 10
// and slot 3.
GFile *GroupAt(int n)
{
    return n >= 0 && n < int(Groups.size()) ? Groups[size_t(n)].get() : nullptr;
}

} // namespace

namespace {

// A parsed group whose functions and constants bear the given names.
GFile &MakeGroup(int g, const QStringList &functions, const QStringList &constants)
{
    // Replacing the slot destroys whatever group stood there before.
    Groups[g] = std::make_unique<GFile>(QStringLiteral("Group %1").arg(g));
    GFile &group = *Groups[g];
    for (const QString &name : functions)
        group.AddFunction(false, name, QStringLiteral("void ") + name + QStringLiteral(" ()"), {});
    for (const QString &name : constants)
        group.AddConstant(name, QStringLiteral("int ") + name + QStringLiteral(" = 1"));
    // The last indexes cover every record, and are -1 when a kind has none; ListRows follows these
    // over the array sizes, as countsDisagreeingWithTheRecords shows.
    group.LastFunction = int(group.Functions.size()) - 1;
    group.LastConstant = int(group.Constants.size()) - 1;
    // Both flags are set as for a loaded group; the build row for group 1 clears Load afterwards.
    group.Load = true;
    group.Loaded = true;
    return group;
}

// The names on the rows of group g, joined by "|".
QString RowNames(int g, int kind, QStringView search, bool sorted = false, bool searchTexts = false)
{
    // GroupAt may return null; the rows are then empty, so RecordName is never reached.
    const GFile *group = GroupAt(g);
    QStringList names;
    // ListRows yields record indexes in display order; each is turned back into its name, and an
    // empty name leaves an empty field between separators.
    for (const int record : ListRows(group, kind, search, sorted, searchTexts))
        names << RecordName(*group, kind, record);
    return names.join(u'|');
}

} // namespace

// The names as a sorted list shows them, each a constant of one group.
static QStringList SortedByTheList(const QStringList &names)
{
    // Each name is also its declaration, and only the constant count is set.
    GFile group(QStringLiteral("Sorted"));
    for (const QString &name : names)
        group.AddConstant(name, name);
    group.LastConstant = int(group.Constants.size()) - 1;
    QStringList sorted;
    // An empty search with sorted true gives every constant, in the list's sort order.
    for (const int row : ListRows(&group, KindConstant, QString(), true))
        sorted << group.Text(group.Constants[size_t(row)].Name);
    return sorted;
}

class TestDeclarationList : public QObject
{
    Q_OBJECT

private slots:
    // Qt runs this before each test function, so no group from one test reaches the next.
    void init()
    {
        for (auto &slot : Groups)
            slot.reset();
    }

    // Lowering must map each UTF-16 unit to exactly one unit.
    void lowerKeepsLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("ASCII mixed case") << QStringLiteral("DoorIsOpen_2") << QStringLiteral("doorisopen_2");
        QTest::newRow("umlauts") << QStringLiteral("ÄÖÜäöü") << QStringLiteral("äöüäöü");
        // Unicode's full lowercase of İ is i followed by a combining dot, two units; here it must
        // become a single i.
        QTest::newRow("dotted capital I stays one character") << QStringLiteral("İ") << QStringLiteral("i");
        // ß stays ß, one unit, while the ASCII letters around it are lowered.
        QTest::newRow("sharp s is not expanded") << QStringLiteral("STRAßE") << QStringLiteral("straße");
        QTest::newRow("Greek") << QStringLiteral("ΣΑΒ") << QStringLiteral("σαβ");
        QTest::newRow("blanks and signs untouched") << QStringLiteral(" \t(,)=[]") << QStringLiteral(" \t(,)=[]");
    }

    void lowerKeepsLength()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString lower = LowerKeepingLength(text);
        QCOMPARE(lower, expected);
        // The length check holds one unit out for one unit in on every row.
        QCOMPARE(lower.size(), text.size());
    }

    // The rows show the rules: an empty search passes everything; one character matches a function
    // only as its first character and a constant anywhere; longer searches match anywhere in
    // either kind, case-folded, taking blanks, stars and dots literally.
    void filter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("passes");

        QTest::newRow("empty text, function") << "DoorIsOpen" << "" << KindFunction << true;
        QTest::newRow("empty text, constant") << "c_doorCount" << "" << KindConstant << true;
        QTest::newRow("empty text, empty name") << "" << "" << KindFunction << true;

        QTest::newRow("one char, function beginning with it") << "UnitKill" << "u" << KindFunction << true;
        QTest::newRow("one char upper, function beginning lower") << "unitKill" << "U" << KindFunction << true;
        // KillUnit holds u at index 4, but for a function a single character only tests the first.
        QTest::newRow("one char, function holding it later") << "KillUnit" << "u" << KindFunction << false;
        QTest::newRow("one char, constant holding it later") << "KillUnit" << "u" << KindConstant << true;
        QTest::newRow("one char, constant beginning with it") << "UnitMax" << "u" << KindConstant << true;
        QTest::newRow("one char, constant without it") << "c_door" << "u" << KindConstant << false;
        // An empty name passes the empty search but no one-character search.
        QTest::newRow("one char, function with empty name") << "" << "u" << KindFunction << false;
        QTest::newRow("one char, constant with empty name") << "" << "u" << KindConstant << false;

        QTest::newRow("open in DoorIsOpen, function") << "DoorIsOpen" << "open" << KindFunction << true;
        QTest::newRow("open in DoorIsOpen, constant") << "DoorIsOpen" << "open" << KindConstant << true;
        QTest::newRow("upper-case search") << "DoorIsOpen" << "ISOP" << KindFunction << true;
        QTest::newRow("two chars anywhere") << "DoorIsOpen" << "is" << KindFunction << true;
        // Characters must be adjacent: d and n both occur in the name but not together.
        QTest::newRow("two chars not side by side") << "DoorIsOpen" << "dn" << KindFunction << false;
        QTest::newRow("match at the very end") << "DoorIsOpen" << "en" << KindFunction << true;
        QTest::newRow("whole name") << "Door" << "DOOR" << KindFunction << true;
        // A search longer than the name never matches.
        QTest::newRow("search longer than name") << "Do" << "door" << KindFunction << false;
        // "Do" matches two characters and fails at the third; the search must resume from the next
        // position to find door at index 2.
        QTest::newRow("partial match then a real one") << "DoDoor" << "door" << KindFunction << true;

        // A single blank is a one-character search, so the function fails on its first character D
        // while the constant finds its blank anywhere.
        QTest::newRow("a blank, function with a blank inside") << "Door Open" << " " << KindFunction << false;
        QTest::newRow("a blank, constant with a blank inside") << "c door" << " " << KindConstant << true;
        QTest::newRow("a blank, constant without one") << "c_door" << " " << KindConstant << false;
        // Blanks are not trimmed from either end of the search.
        QTest::newRow("leading blank is not trimmed") << "DoorIsOpen" << " open" << KindFunction << false;
        QTest::newRow("trailing blank is not trimmed") << "DoorIsOpen" << "open " << KindFunction << false;
        // There are no wildcards: * and . are matched as themselves.
        QTest::newRow("star is an ordinary character") << "DoorIsOpen" << "d*n" << KindFunction << false;
        QTest::newRow("star found as itself") << "c_a*b" << "*" << KindConstant << true;
        QTest::newRow("dot is an ordinary character") << "DoorIsOpen" << "r.s" << KindFunction << false;

        // Case folding reaches beyond ASCII: Ä and ä are equal in either direction.
        QTest::newRow("umlaut, search upper") << "ärgerMachen" << "Ä" << KindFunction << true;
        QTest::newRow("umlaut, name upper") << "ÄrgerMachen" << "ärger" << KindFunction << true;
        // Names are Windows-1252 text; its letters from 0x80 to 0x9F map
        // beyond Latin-1 and still fold.
        QTest::newRow("Windows-1252 capital Y with diaeresis in the name") << "Ÿes" << "ÿ" << KindFunction << true;
        // Œ folds to œ and is found at index 2 of c_œuvre.
        QTest::newRow("Windows-1252 capital OE in the search") << "c_œuvre" << "Œ" << KindConstant << true;
        // A search may hold what no name can: the dotted capital I is "i".
        QTest::newRow("dotted capital I in the search") << "Istanbul" << "İ" << KindFunction << true;
        // İ folds to the single i, so İST becomes ist and is found inside c_ist.
        QTest::newRow("dotted capital I inside a longer search") << "c_ist" << "İST" << KindConstant << true;
        // Folding is one unit to one unit, so ß never equals ss.
        QTest::newRow("sharp s does not match ss") << "Straße" << "SS" << KindConstant << false;
    }

    // Each row through the list's own walk: a group whose only record of
    // the kind has the name, listed for the search, array order and sorted.
    void filter()
    {
        QFETCH(QString, name);
        QFETCH(QString, search);
        QFETCH(int, kind);
        QFETCH(bool, passes);
        GFile group(QStringLiteral("Filter"));
        if (kind == KindFunction)
            group.AddFunction(false, name, name, QString());
        else
            group.AddConstant(name, name);
        // Both last indexes are set, leaving -1 for the kind that got no record.
        group.LastFunction = int(group.Functions.size()) - 1;
        group.LastConstant = int(group.Constants.size()) - 1;
        // The only record sits at index 0.
        const std::vector<int> expected = passes ? std::vector<int>{0} : std::vector<int>{};
        QCOMPARE(ListRows(&group, kind, search, false), expected);
        // Array and sorted order must agree for a single row.
        QCOMPARE(ListRows(&group, kind, search, true), expected);
    }

    void build_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QString>("rows");

        // Group 0's functions by index are UnitKill, DoorIsOpen, unitCount, KillUnit, an empty
        // name and DoorIsOpen again; the empty name shows as the empty field.
        QTest::newRow("functions, empty search, array order")
            << 0 << KindFunction << "" << false << "UnitKill|DoorIsOpen|unitCount|KillUnit||DoorIsOpen";
        // Sorted, the empty name comes first, the equal names together, and case is ignored:
        // unitCount precedes UnitKill because c precedes k.
        QTest::newRow("functions, empty search, sorted")
            << 0 << KindFunction << "" << true << "|DoorIsOpen|DoorIsOpen|KillUnit|unitCount|UnitKill";
        // u as one character: only functions starting with u or U, so KillUnit is left out.
        QTest::newRow("functions beginning with u") << 0 << KindFunction << "u" << false << "UnitKill|unitCount";
        QTest::newRow("functions beginning with u, sorted")
            << 0 << KindFunction << "u" << true << "unitCount|UnitKill";
        QTest::newRow("constants holding u") << 0 << KindConstant << "u" << false << "c_unitMax|c_doorCount";
        // Constants search anywhere: c_doorCount holds u in Count, the upper-case U still matches,
        // and c_doorCount sorts before c_unitMax.
        QTest::newRow("constants holding u, sorted") << 0 << KindConstant << "U" << true << "c_doorCount|c_unitMax";
        QTest::newRow("constants, empty search") << 0 << KindConstant << "" << false << "c_unitMax|c_doorCount|c door";
        QTest::newRow("constants holding a blank") << 0 << KindConstant << " " << false << "c door";
        QTest::newRow("open in DoorIsOpen, both rows of the name")
            << 0 << KindFunction << "open" << false << "DoorIsOpen|DoorIsOpen";
        // Names are matched one at a time: countkill would span the end of unitCount and the start
        // of KillUnit, so nothing matches.
        QTest::newRow("match at a name's end, not across names")
            << 0 << KindFunction << "killunit" << false << "KillUnit";
        QTest::newRow("no match across two names") << 0 << KindFunction << "countkill" << false << "";
        QTest::newRow("nothing matches") << 0 << KindFunction << "xyz" << false << "";
        QTest::newRow("nothing matches, sorted") << 0 << KindFunction << "xyz" << true << "";
        // Group 1 was loaded and then had Load cleared; its record still lists.
        QTest::newRow("second group, load flag cleared later") << 1 << KindFunction << "" << false << "TriggerAdd";
        // Group 2 exists but holds no records and no load flags.
        QTest::newRow("group created but never loaded") << 2 << KindFunction << "" << true << "";
        QTest::newRow("empty slot") << 3 << KindFunction << "" << false << "";
        // Numbers outside the ten slots give no group and so no rows.
        QTest::newRow("no group at all") << -1 << KindFunction << "" << false << "";
        QTest::newRow("group number past the table") << 10 << KindConstant << "" << false << "";
        // Kind 0 and kind 3 list nothing, sorted or not.
        QTest::newRow("no kind selected") << 0 << 0 << "" << false << "";
        QTest::newRow("unknown kind") << 0 << 3 << "" << true << "";
    }

    void build()
    {
        QFETCH(int, group);
        QFETCH(int, kind);
        QFETCH(QString, search);
        QFETCH(bool, sorted);
        QFETCH(QString, rows);

        // Built anew for each row, since init cleared every slot.
        MakeGroup(0, {"UnitKill", "DoorIsOpen", "unitCount", "KillUnit", "", "DoorIsOpen"},
                  {"c_unitMax", "c_doorCount", "c door"});
        // Loaded, then its load box cleared: its records still list.
        MakeGroup(1, {"TriggerAdd"}, {}).Load = false;
        // A bare group with no records, for the row on group 2.
        Groups[2] = std::make_unique<GFile>(QStringLiteral("Game Data"));

        // The other order and another search first, so that what one list
        // keeps cannot leak into the next.
        QCOMPARE(RowNames(0, KindFunction, u"d", !sorted), QStringLiteral("DoorIsOpen|DoorIsOpen"));
        QCOMPARE(RowNames(group, kind, search, sorted), rows);
    }

    void searchingNamesAndHints_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("searchTexts");
        QTest::addColumn<QString>("rows");

        // default facing matches the linked Name "Create Units With Default Facing", case ignored,
        // but only when searchTexts is on.
        QTest::newRow("by the trigger Name") << KindFunction << "default facing" << false << true
                                             << "libNtve_gf_CreateUnitsWithDefaultFacing";
        QTest::newRow("not without the box") << KindFunction << "default facing" << false << false << "";
        QTest::newRow("by the Hint, letter case ignored") << KindFunction << "AT ONCE" << false << true << "UnitKill";
        // DoorIsOpen matches by name and by its Name text yet appears once; Shut matches only
        // through its Hint "Closes what is open."
        QTest::newRow("by name and by text, each record once")
            << KindFunction << "open" << false << true << "DoorIsOpen|Shut";
        // UnitKill is found through its Hint beginning "Kills" and KillUnit through its name: the
        // one-character rule tests the first character of each text.
        QTest::newRow("one character: the first of the name, the Name or the Hint")
            << KindFunction << "k" << false << true << "UnitKill|KillUnit";
        QTest::newRow("one character, sorted") << KindFunction << "k" << true << true << "KillUnit|UnitKill";
        // The Name and the Hint are searched separately, so "Door Is Open" followed by "True when"
        // never joins into opentrue.
        QTest::newRow("never across the Name and the Hint")
            << KindFunction << "opentrue" << false << true << "";
        // Beyond sits at index 5, past LastFunction 4, so neither its name nor its linked Name is
        // searched.
        QTest::newRow("the texts of records past the count are not searched")
            << KindFunction << "beyond" << false << true << "";
        // Constants carry no trigger texts, and c_zone does not match on its name either.
        QTest::newRow("constants have no texts") << KindConstant << "facing" << false << true << "";
        // Records 0 to 4 in array order; Beyond is left out by the count.
        QTest::newRow("empty search: every row") << KindFunction << "" << false << true
                                                 << "UnitKill|DoorIsOpen|KillUnit|libNtve_gf_CreateUnitsWithDefaultFacing|Shut";
    }

    void searchingNamesAndHints()
    {
        QFETCH(int, kind);
        QFETCH(QString, search);
        QFETCH(bool, sorted);
        QFETCH(bool, searchTexts);
        QFETCH(QString, rows);

        GFile &group = MakeGroup(0, {"UnitKill", "DoorIsOpen", "KillUnit", "libNtve_gf_CreateUnitsWithDefaultFacing",
                                     "Shut", "Beyond"},
                                 {"c_zone"});
        // Only the record whose name starts with lib is not native.
        for (GFunction &f : group.Functions)
            f.Native = !group.Text(f.Name).startsWith(u"lib");
        // Five Name lines and three Hint lines, each a CR LF terminated key=value pair.
        LinkTriggerTexts(group, TriggerTextsFromBytes("FunctionDef/Name/lib_Ntve_1=Unit Kill\r\n"
                                                      "FunctionDef/Hint/lib_Ntve_1=Kills the unit at once.\r\n"
                                                      "FunctionDef/Name/lib_Ntve_2=Door Is Open\r\n"
                                                      "FunctionDef/Hint/lib_Ntve_2=True when it stands open.\r\n"
                                                      "FunctionDef/Name/lib_Ntve_3=Create Units With Default Facing\r\n"
                                                      "FunctionDef/Name/lib_Ntve_4=Shut\r\n"
                                                      "FunctionDef/Hint/lib_Ntve_4=Closes what is open.\r\n"
                                                      "FunctionDef/Name/lib_Ntve_5=Beyond\r\n",
                                                      std::nullopt));
        // Five texts are linked, one for each Name line.
        QCOMPARE(group.TriggerTexts.size(), size_t(5));
        // The last record linked, then left out by the count.
        group.LastFunction = 4;
        QCOMPARE(RowNames(0, kind, search, sorted, searchTexts), rows);
    }

    void rowsPastTwoThousand()
    {
        QStringList functions;
        // Index i holds F followed by 2499 - i in four digits, so the names run from F2499 down to
        // F0000.
        for (int i = 0; i < 2500; ++i)
            functions << QStringLiteral("F%1").arg(2499 - i, 4, 10, QLatin1Char('0'));
        MakeGroup(2, functions, {});

        const std::vector<int> all = ListRows(GroupAt(2), KindFunction, u"", false);
        QCOMPARE(all.size(), size_t(2500));
        // All 2500 rows come back, past two thousand, in array order.
        QCOMPARE(all.back(), 2499);
        const std::vector<int> sorted = ListRows(GroupAt(2), KindFunction, u"", true);
        QCOMPARE(sorted.size(), size_t(2500));
        // Sorting reverses them: index 2499, F0000, comes first and index 0, F2499, last.
        QCOMPARE(sorted.front(), 2499);
        QCOMPARE(sorted.back(), 0);

        // f24 has more than one character and may match anywhere, but F only starts each name, so
        // F2400 to F2499 give 100 rows, F2400 first.
        const std::vector<int> some = ListRows(GroupAt(2), KindFunction, u"f24", true);
        QCOMPARE(some.size(), size_t(100));
        QCOMPARE(RecordName(*GroupAt(2), KindFunction, some.front()), u"F2400");
    }

    void countsDisagreeingWithTheRecords_data()
    {
        QTest::addColumn<int>("lastFunction");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QString>("rows");
        // Group 0 holds C, A and B. A count past the records lists all three, a count of 1 lists
        // indexes 0 and 1, and -1 lists none.
        QTest::newRow("count past the records") << 10 << false << "C|A|B";
        QTest::newRow("count past the records, sorted") << 10 << true << "A|B|C";
        QTest::newRow("count below the records") << 1 << false << "C|A";
        QTest::newRow("count below the records, sorted") << 1 << true << "A|C";
        QTest::newRow("count of none") << -1 << false << "";
        QTest::newRow("count of none, sorted") << -1 << true << "";
    }

    void countsDisagreeingWithTheRecords()
    {
        QFETCH(int, lastFunction);
        QFETCH(bool, sorted);
        QFETCH(QString, rows);
        MakeGroup(0, {"C", "A", "B"}, {}).LastFunction = lastFunction;
        QCOMPARE(RowNames(0, KindFunction, u"", sorted), rows);
    }

    void recordNames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("declaration");
        QTest::newRow("function") << KindFunction << 1 << "B" << "void B ()";
        QTest::newRow("constant") << KindConstant << 0 << "c_x" << "int c_x = 1";
        // Index 2 is past the two functions, -1 lies before any record and kind 0 is no kind: each
        // gives an empty name and declaration.
        QTest::newRow("past the functions") << KindFunction << 2 << "" << "";
        QTest::newRow("negative position") << KindConstant << -1 << "" << "";
        QTest::newRow("no such kind") << 0 << 0 << "" << "";
    }

    void recordNames()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, declaration);
        const GFile &group = MakeGroup(0, {"A", "B"}, {"c_x"});
        QCOMPARE(RecordName(group, kind, index), name);
        QCOMPARE(RecordDeclaration(group, kind, index), declaration);
    }

    void sort_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("sorted");

        QTest::newRow("empty list") << QStringList() << "";
        QTest::newRow("one name") << QStringList{"Zed"} << "Zed";
        // The order ignores case: by raw code units Z (0x5A) would precede a (0x61).
        QTest::newRow("lower case before upper would be wrong")
            << QStringList{"Zed", "alpha"} << "alpha|Zed";
        // Alpha and ALPHA compare equal and keep their array order, indexes 1 and 4; alpha2
        // follows them because a prefix comes first.
        QTest::newRow("mixed case")
            << QStringList{"beta", "Alpha", "alpha2", "Gamma", "ALPHA"} << "Alpha|ALPHA|alpha2|beta|Gamma";
        // Names equal but for case keep their array order either way round, so the sort is stable.
        QTest::newRow("names equal but for case keep their order")
            << QStringList{"door", "DOOR", "Door"} << "door|DOOR|Door";
        QTest::newRow("the same, the other way round")
            << QStringList{"Door", "DOOR", "door"} << "Door|DOOR|door";
        // The identical names b at indexes 0 and 2 end up side by side, after a and A.
        QTest::newRow("identical names stay together")
            << QStringList{"b", "a", "b", "A"} << "a|A|b|b";
        QTest::newRow("a prefix comes first") << QStringList{"DoorIsOpen", "Door"} << "Door|DoorIsOpen";
        // Comparison is on lowered code units: 1 is 0x31, _ is 0x5F and A lowered to a is 0x61, so
        // cA follows c_a; unlowered, A (0x41) would precede _.
        QTest::newRow("digits, then underscore, then letters")
            << QStringList{"c_b", "cA", "c_a", "c1"} << "c1|c_a|c_b|cA";
        // Ö lowers to ö, U+00F6, above z at 0x7A, so Öl sorts last.
        QTest::newRow("letters beyond ASCII after z") << QStringList{"Öl", "zed", "ol"} << "ol|zed|Öl";
        QTest::newRow("upper and lower umlaut are equal") << QStringList{"öb", "Öa"} << "Öa|öb";
        // libNtve_gf_unitA and libNtve_gf_UnitA differ only in case, so their array order, indexes
        // 1 and 3, decides between them.
        QTest::newRow("long names differing late")
            << QStringList{"libNtve_gf_UnitB", "libNtve_gf_unitA", "libNtve_gf_Unit", "libNtve_gf_UnitA"}
            << "libNtve_gf_Unit|libNtve_gf_unitA|libNtve_gf_UnitA|libNtve_gf_UnitB";
        // Names of 3, 4, 5, 7, 8 and 9 units each sort after their prefixes, with case ignored at
        // every length.
        QTest::newRow("lengths around four and eight characters")
            << QStringList{"abcdefghi", "ABCDEFGH", "abcdE", "abcdefg", "abcd", "abc"}
            << "abc|abcd|abcdE|abcdefg|ABCDEFGH|abcdefghi";
        // Œ and œ fold together and, at U+0153, come after o.
        QTest::newRow("Windows-1252 capital and small OE are equal") << QStringList{"œb", "Œa", "oz"} << "oz|Œa|œb";
        // The empty name precedes any other.
        QTest::newRow("empty name first") << QStringList{"a", ""} << "|a";
    }

    // The list's name order, over constants of the names.
    void sort()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, sorted);
        QCOMPARE(SortedByTheList(names).join(u'|'), sorted);
    }

    void sortKeepsEqualNamesInArrayOrder()
    {
        // Equal-but-for-case names must keep their array order through a
        // sort of many names, where an unstable sort would shuffle them.
        QStringList names;
        for (int i = 0; i < 300; ++i) {
            // 600 names in turn: name0, NAME0, name1, NAME1 and so on, keyed by i % 7.
            names << QStringLiteral("name%1").arg(i % 7);
            names << QStringLiteral("NAME%1").arg(i % 7);
        }
        QStringList expected;
        // For each key k in turn, the pairs follow in array order. Since 300 = 7 * 42 + 6, keys 0
        // to 5 occur 43 times and key 6 occurs 42 times.
        for (int k = 0; k < 7; ++k) {
            for (int i = 0; i < 300; ++i) {
                if (i % 7 == k)
                    expected << QStringLiteral("name%1").arg(k) << QStringLiteral("NAME%1").arg(k);
            }
        }
        QCOMPARE(SortedByTheList(names), expected);
    }
};

QUILLMARK_TEST(TestDeclarationList)
#include "tst_declist.moc"
