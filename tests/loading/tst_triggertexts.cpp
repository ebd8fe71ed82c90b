// The game's trigger texts: the strings file, the definition file, how both
// are found beside a data folder, and how their texts reach the records.
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "groupdata/triggertexts.h"
#include "gamefolder/datafolder.h"
#include "loading/grouploading.h"
#include "loading/triggertexts.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Turns CR and LF into visible escapes, so a value "a\r\n" prints as "a\\r\\n" and line ends show
// up in a failed comparison.
QString Visible(QString text)
{
    return text.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
}

// Each entry of a strings file as "Kind key=value".
QStringList EntryLines(const TriggerStrings &strings)
{
    // entry.What is used as the index, so What values 0 to 3 print as these four names in this
    // order; any other value would read past the array.
    static const char *const kinds[] = {"Name", "Grammar", "Hint", "Param"};
    QStringList lines;
    for (const TriggerStrings::Entry &entry : strings.Entries) {
        // Key and value are slices of the parsed bytes. The value is decoded as UTF-8, so the
        // expected lines are written in UTF-8 whatever the encoding of the source file was.
        lines << QStringLiteral("%1 %2=%3")
                     .arg(QString::fromLatin1(kinds[entry.What]), QString::fromUtf8(strings.Bytes(entry.Key())),
                          Visible(QString::fromUtf8(strings.Bytes(entry.Value()))));
    }
    return lines;
}

// Each definition as "Library Id identifier native? param,param".
QStringList DefinitionLines(const std::vector<TriggerDefinition> &definitions)
{
    QStringList lines;
    // A definition without an identifier prints "-". trimmed() removes the trailing space left
    // when there are no parameters, which gives lines such as "Ntve 1 -".
    for (const TriggerDefinition &d : definitions) {
        QStringList params;
        for (const TriggerDefinition::Param &p : d.Params)
            params << p.Library + u':' + p.Id;
        lines << QStringLiteral("%1 %2 %3%4 %5")
                     .arg(d.Library, d.Id, d.Identifier.isEmpty() ? QStringLiteral("-") : d.Identifier,
                          d.Native ? QStringLiteral(" native") : QString(), params.join(u','))
                     .trimmed();
    }
    return lines;
}

// A group of functions made by hand: "native Name" or "Name" each.
GFile MakeGroup(const QStringList &functions)
{
    GFile group(QStringLiteral("Triggers"));
    for (const QString &f : functions) {
        // The "native " prefix is 7 characters, which mid(7) strips to leave the bare name; every
        // function gets the signature "void Name ()" and an empty last field.
        const bool native = f.startsWith(u"native ");
        const QString name = native ? f.mid(7) : f;
        group.AddFunction(native, name, QStringLiteral("void ") + name + QStringLiteral(" ()"), QString());
    }
    // LastFunction is set to the last index so that LinkTriggerTexts and LinkedLines, which stop
    // at LastFunction, see every function made here.
    group.LastFunction = int(group.Functions.size()) - 1;
    return group;
}

// Each function of the group: its name, then, when texts are linked,
// "|Name|Grammar as shown|Hint|param,param".
QStringList LinkedLines(const GFile &group)
{
    // Functions up to LastFunction are printed in order. A Trigger of -1 means no texts were
    // linked, and the line is the bare name. Params are joined with commas, so an unnamed
    // parameter leaves an empty slot, as in "In Count,".
    QStringList lines;
    for (int k = 0; k <= group.LastFunction; ++k) {
        const GFunction &f = group.Functions[size_t(k)];
        QString line = group.Text(f.Name);
        if (f.Trigger >= 0) {
            const TriggerView view = TriggerViewOf(group, f);
            line += QStringLiteral("|%1|%2|%3|%4").arg(view.Title, view.Grammar, view.Hint, view.Params.join(u','));
        }
        lines << line;
    }
    return lines;
}

// A definition file of one library, its elements given as XML.
QByteArray Definitions(const QByteArray &elements, const QByteArray &library = "Ntve")
{
    // Wraps the elements in a TriggerData document with one Library of the given ID and a Root
    // that lists function 00000001; the Root item itself never shows up as a definition in the
    // expected lines.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TriggerData>\r\n    <Library Id=\"" + library + "\">\r\n"
           "        <Root>\r\n            <Item Type=\"FunctionDef\" Library=\"" + library + "\" Id=\"00000001\"/>\r\n"
           "        </Root>\r\n" + elements + "    </Library>\r\n</TriggerData>\r\n";
}

// One native action with two parameters. The second has no Library attribute, yet the expected
// output prints "Ntve:00000012", so it takes the library of the element that encloses it.
const QByteArray NativeUnitCreate =
    "        <Element Type=\"FunctionDef\" Id=\"00000001\">\r\n"
    "            <FlagNative/>\r\n"
    "            <FlagAction/>\r\n"
    "            <Identifier>UnitCreate</Identifier>\r\n"
    "            <Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000011\"/>\r\n"
    "            <Parameter Type=\"ParamDef\" Id=\"00000012\"/>\r\n"
    "        </Element>\r\n";

} // namespace

class TestTriggerTexts : public QObject
{
    Q_OBJECT

private slots:
    void strings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("entries");

        // The byte-order mark is stripped and CR LF ends each line; the hint's non-ASCII bytes
        // have to come through unchanged.
        QTest::newRow("UTF-8 with a byte-order mark, CR LF")
            << QByteArray("\xEF\xBB\xBF" "FunctionDef/Name/lib_Ntve_00000001=Convert Integer To Real\r\n"
                          "FunctionDef/Grammar/lib_Ntve_00000001=Real(~val|Integer~)\r\n"
                          "FunctionDef/Hint/lib_Ntve_00000001=Converts \xC3\xA9 \xE2\x86\x92 real.\r\n"
                          "ParamDef/Name/lib_Ntve_00000011=Value\r\n")
            << QStringList{"Name lib_Ntve_00000001=Convert Integer To Real",
                           "Grammar lib_Ntve_00000001=Real(~val|Integer~)",
                           QString::fromUtf8("Hint lib_Ntve_00000001=Converts \xC3\xA9 \xE2\x86\x92 real."),
                           "Param lib_Ntve_00000011=Value"};
        // The expected texts are given as UTF-8 literals, so the row checks that bytes which are
        // not valid UTF-8 are decoded by the other rule and stored as UTF-8.
        QTest::newRow("Windows-1252 when the file is not UTF-8")
            << QByteArray("FunctionDef/Name/lib_Ntve_1=Caf\xE9 \x80\nFunctionDef/Hint/lib_Ntve_1=\xE2\x86\x92\n")
            << QStringList{QString::fromUtf8("Name lib_Ntve_1=Caf\xC3\xA9 \xE2\x82\xAC"),
                           QString::fromUtf8("Hint lib_Ntve_1=\xC3\xA2\xE2\x80\xA0\xE2\x80\x99")};
        // A line without "=" is dropped. The first "=" splits key from value, so later ones stay
        // in the value, and an empty value still makes an entry.
        QTest::newRow("a key without = is skipped; the first = splits")
            << QByteArray("FunctionDef/Name/lib_Ntve_1\r\nFunctionDef/Hint/lib_Ntve_1=a = b=c\r\nFunctionDef/Grammar/lib_Ntve_1=\r\n")
            << QStringList{"Hint lib_Ntve_1=a = b=c", "Grammar lib_Ntve_1="};
        // A lone CR ends a line just as LF does, and a last line without a line end is kept.
        QTest::newRow("lone CR and LF end lines; no line end at the end")
            << QByteArray("FunctionDef/Name/lib_Ntve_1=A\rFunctionDef/Name/lib_Ntve_2=B\nParamDef/Name/lib_Ntve_3=C")
            << QStringList{"Name lib_Ntve_1=A", "Name lib_Ntve_2=B", "Param lib_Ntve_3=C"};
        // Only the exact, case-sensitive prefixes FunctionDef/ and ParamDef/, followed by a known
        // kind, are kept; a leading space rejects a line. The library part is not filtered, so the
        // Chal entry stays.
        QTest::newRow("other keys are left out, prefixes are exact")
            << QByteArray("Category/Name/lib_Ntve_1=Melee\r\nParam/Value/lib_Ntve_2=1\r\nFunctionDef/Label/lib_Ntve_3=x\r\n"
                          "functiondef/Name/lib_Ntve_4=x\r\n ParamDef/Name/lib_Ntve_5=x\r\nParamDef/Name/lib_Chal_6=Count\r\n")
            << QStringList{"Param lib_Chal_6=Count"};
        // Both an empty file and a file holding only the byte-order mark give no entries and no
        // error.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList{};
    }

    void strings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, entries);
        QCOMPARE(EntryLines(ParseTriggerStrings(bytes)), entries);
    }

    void definitions_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("definitions");

        // F247156C has no Identifier, so it prints "-". Of its parameters, only the ParamDef stays
        // and the Variable is dropped. FunctionCall and ParamDef elements are not definitions and
        // are not listed.
        QTest::newRow("identifiers, natives and parameters")
            << Definitions(NativeUnitCreate
                           + "        <Element Type=\"ParamDef\" Id=\"00000011\">\r\n"
                             "            <ParamType><Type Value=\"int\"/></ParamType>\r\n"
                             "        </Element>\r\n"
                             "        <Element Type=\"FunctionDef\" Id=\"F247156C\">\r\n"
                             "            <FunctionCall Type=\"FunctionCall\" Library=\"Ntve\" Id=\"AAAA0001\"/>\r\n"
                             "            <Parameter Type=\"ParamDef\" Library=\"Chal\" Id=\"0000002A\"/>\r\n"
                             "            <Parameter Type=\"Variable\" Library=\"Ntve\" Id=\"0000002B\"/>\r\n"
                             "        </Element>\r\n"
                             "        <Element Type=\"FunctionCall\" Id=\"AAAA0001\">\r\n"
                             "            <FunctionDef Type=\"FunctionDef\" Library=\"Ntve\" Id=\"00000001\"/>\r\n"
                             "        </Element>\r\n")
            << QStringList{"Ntve 00000001 UnitCreate native Ntve:00000011,Ntve:00000012", "Ntve F247156C - Chal:0000002A"};
        // Elements outside any Library are ignored, each Library keeps its own ID, and identifier
        // text is trimmed of surrounding spaces.
        QTest::newRow("every library, and nothing outside one")
            << QByteArray("<TriggerData>\n<Element Type=\"FunctionDef\" Id=\"0\"/>\n"
                          "<Library Id=\"Ntve\"><Element Type=\"FunctionDef\" Id=\"1\"/></Library>\n"
                          "<Element Type=\"FunctionDef\" Id=\"2\"/>\n"
                          "<Library Id=\"Chal\"><Element Type=\"FunctionDef\" Id=\"3\">"
                          "<Identifier>  Spaced  </Identifier></Element></Library>\n</TriggerData>\n")
            << QStringList{"Ntve 1 -", "Chal 3 Spaced"};
        const QByteArray whole = Definitions(NativeUnitCreate
                                             + "        <Element Type=\"FunctionDef\" Id=\"00000002\">\r\n"
                                               "            <Identifier>Second</Identifier>\r\n"
                                               "            <Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000021\"/>\r\n"
                                               "            <Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000022\"/>\r\n"
                                               "        </Element>\r\n");
        // The cut falls just before the second parameter of 00000002, so that element is kept with
        // only the parameter read before the cut.
        QTest::newRow("cut off inside an element: what was read before")
            << whole.left(whole.indexOf("Library=\"Ntve\" Id=\"00000022\""))
            << QStringList{"Ntve 00000001 UnitCreate native Ntve:00000011,Ntve:00000012",
                           "Ntve 00000002 Second Ntve:00000021"};
        // Element 1 is still open when </Library> arrives. Reading stops there, so element 1 is
        // kept and element 2 is never reached.
        QTest::newRow("mismatched tags stop the reading")
            << QByteArray("<TriggerData><Library Id=\"Ntve\"><Element Type=\"FunctionDef\" Id=\"1\"></Library>"
                          "<Element Type=\"FunctionDef\" Id=\"2\"/></TriggerData>")
            << QStringList{"Ntve 1 -"};
        // A strings file given as definitions is not XML and yields nothing, with no error.
        QTest::newRow("not XML at all") << QByteArray("FunctionDef/Name/lib_Ntve_1=A\r\n") << QStringList{};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
    }

    void definitions()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, definitions);
        QCOMPARE(DefinitionLines(ParseTriggerDefinitions(xml)), definitions);
    }

    void linkingThroughDefinitions()
    {
        // Definitions give UnitCreate by identifier, F247156C with no identifier, two elements
        // both named Other, and 00000006 as a native with no identifier. This checks matching by
        // identifier and by a Name string with spaces and punctuation dropped.
        const QByteArray xml = Definitions(
            NativeUnitCreate
            + "        <Element Type=\"FunctionDef\" Id=\"F247156C\">\r\n"
              "            <Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000031\"/>\r\n"
              "            <Parameter Type=\"ParamDef\" Library=\"Ntve\" Id=\"00000032\"/>\r\n"
              "        </Element>\r\n"
              "        <Element Type=\"FunctionDef\" Id=\"00000004\"><Identifier>Other</Identifier></Element>\r\n"
              "        <Element Type=\"FunctionDef\" Id=\"00000005\"><Identifier>Other</Identifier></Element>\r\n"
              "        <Element Type=\"FunctionDef\" Id=\"00000006\"><FlagNative/></Element>\r\n");
        // 00000011 has two Name lines; the expected "In Count" shows that the first line wins and
        // "Shadowed" is ignored.
        const QByteArray strings =
            "FunctionDef/Name/lib_Ntve_00000001=Create Units\r\n"
            "FunctionDef/Grammar/lib_Ntve_00000001=Create ~inCount~ ~inType|Unit~ for ~player~\r\n"
            "FunctionDef/Hint/lib_Ntve_00000001=Creates units.\r\n"
            "ParamDef/Name/lib_Ntve_00000011=In Count\r\n"
            "ParamDef/Name/lib_Ntve_00000011=Shadowed\r\n"
            "FunctionDef/Name/lib_Ntve_F247156C=Create Units With Default Facing\r\n"
            "FunctionDef/Grammar/lib_Ntve_F247156C=Create ~type~ facing ~p|Point~\r\n"
            "ParamDef/Name/lib_Ntve_00000031=P\r\n"
            "ParamDef/Name/lib_Ntve_00000032=Type\r\n"
            "FunctionDef/Name/lib_Ntve_00000004=First Other\r\n"
            "FunctionDef/Name/lib_Ntve_00000005=Second Other\r\n"
            "FunctionDef/Name/lib_Ntve_00000006=Turn/Off Things!\r\n";
        // UnitCreate is listed twice: only the first record is linked. NotDefined has no
        // definition, and a library-style name without the libNtve_gf_ prefix gets nothing.
        GFile group = MakeGroup({"native UnitCreate", "libNtve_gf_CreateUnitsWithDefaultFacing", "libNtve_gf_Other",
                                 "native TurnOffThings", "native UnitCreate", "native NotDefined", "CreateUnitsWithDefaultFacing"});
        LinkTriggerTexts(group, TriggerTextsFromBytes(strings, xml));
        // Tracing the grammar: ~inCount~ matches "In Count" ignoring case and the space,
        // ~inType|Unit~ has no such parameter and shows "Unit", and ~player~ falls back to its
        // name. 00000012 has no Name, which gives "In Count,". Of the two elements named Other,
        // the first wins.
        QCOMPARE(LinkedLines(group),
                 QStringList({"UnitCreate|Create Units|Create In Count Unit for player|Creates units.|In Count,",
                              "libNtve_gf_CreateUnitsWithDefaultFacing|Create Units With Default Facing|"
                              "Create Type facing P||P,Type",
                              "libNtve_gf_Other|First Other|||", "TurnOffThings|Turn/Off Things!|||", "UnitCreate",
                              "NotDefined", "CreateUnitsWithDefaultFacing"}));
        // Four records got texts: UnitCreate, the facing function, Other and TurnOffThings.
        QCOMPARE(group.TriggerTexts.size(), size_t(4));
    }

    void linkingByTheNameRule()
    {
        // No definitions are given, so linking rests only on Name strings. Two keys reduce to the
        // same name (00000002 and 00000003), one key appears twice (00000005), and one key belongs
        // to another library (Chal).
        const QByteArray strings =
            "FunctionDef/Name/lib_Ntve_00000001=Cinematic Mode\r\n"
            "FunctionDef/Grammar/lib_Ntve_00000001=Turn cinematic mode ~onOff~\r\n"
            "FunctionDef/Name/lib_Ntve_00000002=Create Units With Default Facing\r\n"
            "FunctionDef/Hint/lib_Ntve_00000002=Creates units using the default facing.\r\n"
            "FunctionDef/Name/lib_Ntve_00000003=Create Units (With) Default Facing\r\n"
            "FunctionDef/Hint/lib_Ntve_00000003=The second key of that name.\r\n"
            "FunctionDef/Name/lib_Chal_00000004=Bar\r\n"
            "FunctionDef/Name/lib_Ntve_00000005=Unit Create\r\n"
            "FunctionDef/Name/lib_Ntve_00000005=Later Line Of The Same Key\r\n"
            "ParamDef/Name/lib_Ntve_00000011=On Off\r\n";
        // The natives text has one declaration with odd spacing and tabs and one that is commented
        // out; the results below show only the first two count as declared natives.
        const QByteArray natives = "native void CinematicMode (playergroup players, bool on);\r\n"
                                   "  native\tunit   UnitCreate(string type);\r\n"
                                   "// native void CommentedOut ();\r\n";

        // The natives: the natives.galaxy beside them, or their own.
        GFile nativesGroup = MakeGroup({"native CinematicMode", "native UnitCreate", "native Bar", "native Other"});
        // With empty natives text, the group's own natives are the natives. CinematicMode and
        // UnitCreate link, the second taking the first line of 00000005. Bar's key is in the Chal
        // library and does not link.
        LinkTriggerTexts(nativesGroup, TriggerTextsFromBytes(strings, std::nullopt, QByteArray()));
        QCOMPARE(LinkedLines(nativesGroup),
                 QStringList({"CinematicMode|Cinematic Mode|Turn cinematic mode onOff||", "UnitCreate|Unit Create|||",
                              "Bar", "Other"}));

        // The library: a name a native takes is not its own.
        GFile library = MakeGroup({"libNtve_gf_CinematicMode", "libNtve_gf_CreateUnitsWithDefaultFacing",
                                   "libNtve_gf_Bar", "libNtve_gf_UnitCreate", "libNtve_gf_CommentedOut",
                                   "CreateUnitsWithDefaultFacing"});
        // CinematicMode and UnitCreate are declared natives, so the library functions of those
        // names stay unlinked. The facing function takes 00000002, the first key whose name
        // reduces to it.
        LinkTriggerTexts(library, TriggerTextsFromBytes(strings, std::nullopt, natives));
        QCOMPARE(LinkedLines(library),
                 QStringList({"libNtve_gf_CinematicMode",
                              "libNtve_gf_CreateUnitsWithDefaultFacing|Create Units With Default Facing||"
                              "Creates units using the default facing.|",
                              "libNtve_gf_Bar", "libNtve_gf_UnitCreate", "libNtve_gf_CommentedOut",
                              "CreateUnitsWithDefaultFacing"}));

        // Without natives.galaxy only the group's own natives come first.
        GFile mixed = MakeGroup({"libNtve_gf_CinematicMode", "native CinematicMode", "libNtve_gf_UnitCreate"});
        // The native CinematicMode takes the name although a library function comes before it in
        // the list; libNtve_gf_UnitCreate links because no native UnitCreate exists here.
        LinkTriggerTexts(mixed, TriggerTextsFromBytes(strings, std::nullopt, QByteArray()));
        QCOMPARE(LinkedLines(mixed), QStringList({"libNtve_gf_CinematicMode",
                                                  "CinematicMode|Cinematic Mode|Turn cinematic mode onOff||",
                                                  "libNtve_gf_UnitCreate|Unit Create|||"}));
    }

    void linkingReplacesAndBounds()
    {
        // After the first link, A and B each hold texts.
        GFile group = MakeGroup({"native A", "native B"});
        LinkTriggerTexts(group, TriggerTextsFromBytes("FunctionDef/Name/lib_Ntve_1=A\r\nFunctionDef/Name/lib_Ntve_2=B\r\n",
                                                      std::nullopt));
        QCOMPARE(group.TriggerTexts.size(), size_t(2));
        // Only records up to the count are linked, and a new link replaces the old.
        group.LastFunction = 0;
        // With LastFunction at 0, only A is looked at, and it now takes key 8 with its hint. B is
        // outside the range, yet its old link is cleared too, so a new link drops every old one.
        LinkTriggerTexts(group, TriggerTextsFromBytes("FunctionDef/Name/lib_Ntve_7=B\r\nFunctionDef/Name/lib_Ntve_8=A\r\n"
                                                      "FunctionDef/Hint/lib_Ntve_8=Again\r\n",
                                                      std::nullopt));
        QCOMPARE(group.TriggerTexts.size(), size_t(1));
        QCOMPARE(group.Functions[1].Trigger, -1);
        QCOMPARE(LinkedLines(group), QStringList({"A|A||Again|"}));
        // No strings: no texts.
        LinkTriggerTexts(group, TriggerTextsFromBytes(QByteArray(), std::nullopt));
        QCOMPARE(group.TriggerTexts.size(), size_t(0));
        QCOMPARE(group.Functions[0].Trigger, -1);
        QVERIFY(group.TriggerBytes.isEmpty());
    }

    void grammar_data()
    {
        QTest::addColumn<QString>("grammar");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("pieces");

        // A placeholder matches a parameter ignoring case and any character that is not part of an
        // identifier, and then shows the parameter's own spelling; a matching parameter wins over
        // the text after "|".
        QTest::newRow("names by the parameter, ignoring case and what is not an identifier")
            << "Create ~Count~ ~type|Unit~ for player ~PLAYER~" << QStringList{"Type", "Player", "Co-unt"}
            << "Create [Co-unt] [Type] for player [Player]";
        QTest::newRow("placeholders in another order than the parameters")
            << "~b~ then ~a~" << QStringList{"A", "B"} << "[B] then [A]";
        // With no matching parameter, a placeholder shows its text after "|", or its name when it
        // has no text.
        QTest::newRow("without the parameter: the text, else the name")
            << "Real(~val|Integer~) with ~prec~ places" << QStringList{} << "Real([Integer]) with [prec] places";
        // The unnamed first parameter never matches, so ~a|Fallback~ finds "A" at index 1 and
        // shows it instead of the text.
        QTest::newRow("a parameter without a name stands for nothing")
            << "~a|Fallback~" << QStringList{QString(), "A"} << "[A]";
        QTest::newRow("an empty text falls back to the name") << "~val|~" << QStringList{} << "[val]";
        // The closed ~b~ becomes a piece; the unclosed "~d" stays in the plain text, tilde
        // included.
        QTest::newRow("a ~ that is not closed stays") << "a ~b~ c ~d" << QStringList{} << "a [b] c ~d";
        QTest::newRow("placeholders side by side") << "~a~~b~" << QStringList{"a"} << "[a][b]";
        QTest::newRow("no placeholder") << "Empty region" << QStringList{"x"} << "Empty region";
        QTest::newRow("empty") << "" << QStringList{} << "";
    }

    void grammar()
    {
        QFETCH(QString, grammar);
        QFETCH(QStringList, params);
        QFETCH(QString, pieces);
        QString shown;
        const std::vector<GrammarPiece> parts = GrammarPieces(grammar, params);
        // Parameter pieces print in brackets so the check shows where each piece starts. The check
        // inside the loop also requires that no two plain-text pieces come in a row.
        for (size_t i = 0; i < parts.size(); ++i) {
            shown += parts[i].Parameter ? u'[' + parts[i].Text + u']' : parts[i].Text;
            // Plain text comes in one piece between parameters.
            if (i > 0)
                QVERIFY(parts[i].Parameter || parts[i - 1].Parameter);
        }
        QCOMPARE(shown, pieces);
    }

    void findingFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("strings");
        QTest::addColumn<QString>("definitions");

        // Every path below is relative to the temporary folder. The search starts from the folder
        // of the first file, here the TriggerLibs folder under base.sc2data.
        const QString libs = "mods/core.sc2mod/base.sc2data/TriggerLibs/";
        // Folder and file names match regardless of letter case, and the found paths keep the
        // letter case that is on disk.
        QTest::newRow("the mirror's layout, letter case ignored")
            << QStringList{libs + "natives.galaxy", "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt",
                           libs + "nativelib.triggerlib"}
            << "enUS" << "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt" << libs + "nativelib.triggerlib";
        QTest::newRow("the locale the settings name")
            << QStringList{libs + "natives.galaxy", "mods/core.sc2mod/enUS.SC2Data/LocalizedData/TriggerStrings.txt",
                           "mods/core.sc2mod/DEDE.sc2data/localizeddata/triggerstrings.TXT"}
            << "deDE" << "mods/core.sc2mod/DEDE.sc2data/localizeddata/triggerstrings.TXT" << "";
        // A named locale with no strings file finds nothing; it does not fall back to enUS.
        QTest::newRow("a locale that is not there") << QStringList{libs + "natives.galaxy",
                                                                  "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt"}
                                                    << "frFR" << "" << "";
        // An empty locale and a locale containing "..", which would leave the mod folder, both
        // fall back to enUS.
        QTest::newRow("no locale named: enUS")
            << QStringList{libs + "natives.galaxy", "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt"}
            << "" << "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt" << "";
        QTest::newRow("a locale that would leave the folder: enUS")
            << QStringList{libs + "natives.galaxy", "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt"}
            << "../enus" << "mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt" << "";
        // With no .TriggerLib file, the .SC2Lib file is taken as the definitions.
        QTest::newRow("2010's definition file")
            << QStringList{libs + "natives.galaxy", libs + "NativeLib.SC2Lib"} << "enUS" << "" << libs + "NativeLib.SC2Lib";
        // Strings are found only when TriggerLibs sits under base.sc2data of a mod; a strings file
        // beside a bare TriggerLibs folder is not used.
        QTest::newRow("TriggerLibs outside base.sc2data: no strings")
            << QStringList{"TriggerLibs/natives.galaxy", "enus.sc2data/LocalizedData/TriggerStrings.txt"} << "enUS" << ""
            << "";
    }

    void findingFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, locale);
        QFETCH(QString, strings);
        QFETCH(QString, definitions);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Each file holds one byte only; finding goes by names, so the content does not matter.
        for (const QString &file : files)
            QVERIFY(WriteFileBytes(dir.filePath(file), "x"));
        DiskDataFiles data(dir.path());
        // QFileInfo::path() drops the file name, so the first file gives the folder the search
        // starts from.
        const TriggerTextFiles found = FindTriggerTextFiles(data, QFileInfo(files.first()).path(), locale);
        QCOMPARE(found.Strings, strings);
        QCOMPARE(found.Definitions, definitions);
    }

    void archiveNames()
    {
        // An empty locale gives enUS. Archive names use backslashes and fixed letter case, unlike
        // the case-blind search on disk.
        QCOMPARE(ArchiveTriggerStringsName(QString()),
                 QStringLiteral("Mods\\Core.SC2Mod\\enUS.SC2Data\\LocalizedData\\TriggerStrings.txt"));
        QCOMPARE(ArchiveTriggerStringsName(QStringLiteral("koKR")),
                 QStringLiteral("Mods\\Core.SC2Mod\\koKR.SC2Data\\LocalizedData\\TriggerStrings.txt"));
        // Both definition names are tried, .TriggerLib before .SC2Lib.
        QCOMPARE(ArchiveTriggerDefinitionNames(),
                 QStringList({"Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\NativeLib.TriggerLib",
                              "Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\NativeLib.SC2Lib"}));
    }

    // A data folder's groups loaded as the program loads them: the texts
    // linked, or, when the strings cannot be read, nothing and no error.
    void loadingADataFolder_data()
    {
        QTest::addColumn<QByteArray>("strings");   // empty: no file; "<folder>": a folder in its place
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QStringList>("natives");
        QTest::addColumn<QStringList>("library");

        // Keys 1 and 3 share a name. The native DoorIsOpen takes it, and libNtve_gf_DoorIsOpen
        // stays unlinked because a native holds that name.
        const QByteArray strings = "FunctionDef/Name/lib_Ntve_1=Door Is Open\r\nFunctionDef/Name/lib_Ntve_2=Reset Doors\r\n"
                                   "FunctionDef/Name/lib_Ntve_3=Door Is Open\r\n";
        const QStringList linkedNatives{"DoorIsOpen|Door Is Open|||", "CloseDoor"};
        const QStringList linkedLibrary{"libNtve_gf_ResetDoors|Reset Doors|||", "libNtve_gf_DoorIsOpen"};
        QTest::newRow("each load reads the texts") << strings << false << linkedNatives << linkedLibrary;
        QTest::newRow("the loads share one reading") << strings << true << linkedNatives << linkedLibrary;
        QTest::newRow("no strings file") << QByteArray() << false << QStringList{"DoorIsOpen", "CloseDoor"}
                                         << QStringList{"libNtve_gf_ResetDoors", "libNtve_gf_DoorIsOpen"};
        QTest::newRow("a folder where the strings should be")
            << QByteArray("<folder>") << true << QStringList{"DoorIsOpen", "CloseDoor"}
            << QStringList{"libNtve_gf_ResetDoors", "libNtve_gf_DoorIsOpen"};
    }

    void loadingADataFolder()
    {
        QFETCH(QByteArray, strings);
        QFETCH(bool, shared);
        QFETCH(QStringList, natives);
        QFETCH(QStringList, library);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString innerFolder = QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs");
        const QString libs = dir.filePath(innerFolder);
        const QString stringsPath = dir.filePath("mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt");
        QVERIFY(WriteFileBytes(libs + "/natives.galaxy", "native bool DoorIsOpen (int door);\r\nnative void CloseDoor ();\r\n"));
        QVERIFY(WriteFileBytes(libs + "/NativeLib.galaxy",
                               "void libNtve_gf_ResetDoors () {\r\n}\r\nvoid libNtve_gf_DoorIsOpen () {\r\n}\r\n"));
        // "<folder>" puts a folder at the strings path; the loads below are not wrapped in try, so
        // they must not throw.
        if (strings == "<folder>")
            QVERIFY(QDir().mkpath(stringsPath));
        else if (!strings.isEmpty())
            QVERIFY(WriteFileBytes(stringsPath, strings));

        TriggerTextsCache cache;
        const GroupSource source{GroupSource::From::DataFolder, dir.path(), innerFolder, {}};
        // The cache is passed only in the shared rows; otherwise each LoadGroup reads the strings
        // file itself.
        LoadContext context{QString(), dir.path(), nullptr, QString(), shared ? &cache : nullptr};
        GFile nativesGroup(QStringLiteral("Natives"));
        LoadGroup(nativesGroup, NativesGroup, source, context, {});
        // The shared texts were read once: a change of the file afterwards is not seen.
        if (shared && !strings.isEmpty() && strings != "<folder>")
            QVERIFY(WriteFileBytes(stringsPath, "FunctionDef/Name/lib_Ntve_9=Close Door\r\n"));
        GFile libraryGroup(QStringLiteral("Triggers"));
        LoadGroup(libraryGroup, TriggersGroup, source, context, {});
        QCOMPARE(LinkedLines(nativesGroup), natives);
        QCOMPARE(LinkedLines(libraryGroup), library);

        // Another locale is read anew.
        if (shared) {
            QVERIFY(WriteFileBytes(dir.filePath("mods/core.sc2mod/dede.sc2data/LocalizedData/TriggerStrings.txt"),
                                   "FunctionDef/Name/lib_Ntve_1=Door Is Open\r\n"
                                   "FunctionDef/Hint/lib_Ntve_1=T\xC3\xBCr ist offen\r\n"));
            // With the locale changed, the shared cache reads the deDE file, whose hint then
            // appears on DoorIsOpen.
            context.Locale = QStringLiteral("deDE");
            GFile again(QStringLiteral("Natives"));
            LoadGroup(again, NativesGroup, source, context, {});
            QCOMPARE(LinkedLines(again).first(), QString::fromUtf8("DoorIsOpen|Door Is Open||T\xC3\xBCr ist offen|"));
        }

        // A load that links no texts, as the diff loads, leaves every function without them.
        context.LinkTexts = false;
        GFile unlinked(QStringLiteral("Natives"));
        LoadGroup(unlinked, NativesGroup, source, context, {});
        QCOMPARE(unlinked.LastFunction, nativesGroup.LastFunction);
        QVERIFY(unlinked.TriggerTexts.empty());
        for (int k = 0; k <= unlinked.LastFunction; ++k)
            QCOMPARE(unlinked.Functions[size_t(k)].Trigger, -1);
    }
};

QUILLMARK_TEST(TestTriggerTexts)
#include "tst_triggertexts.moc"
