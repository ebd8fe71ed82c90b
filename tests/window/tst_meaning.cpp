/*
 * Starts the program on a generated data folder with chosen settings. It then checks what a
 * selected declaration shows in Memo1 and Label1, and how CheckBox4 makes the list filter also
 * match trigger names and hints and is saved as SearchTexts. It also checks how Locale picks the
 * text file and what a double-click opens. StartWith builds the folder and settings before
 * StartProgram, sets f only when the start succeeds and waits for the window, while cleanup drops
 * both; StyledLines turns text formats into markers so pane contents compare as plain strings.
 */
#include "windowfixture.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

// A data folder in the mirror's layout with the game's trigger texts in
// English and German, but no definition file: the texts follow the name rule.
QString MakeDataFolder(const QString &root)
{
    const QString folder = root + QStringLiteral("/sc2-data");
    const QString mod = folder + QStringLiteral("/mods/core.sc2mod/");
    const QString t = mod + QStringLiteral("base.sc2data/TriggerLibs/");
    // The writes are chained with &&, so the first failure stops the rest and the function returns
    // an empty string.
    const bool written =
        WriteFileBytes(t + "natives.galaxy",
                       "//--------------------------------------------------------------------------------------------------\r\n"
                       "// Achievements\r\n"
                       "//--------------------------------------------------------------------------------------------------\r\n"
                       "// Awarding\r\n"
                       "// Note: the player must be human\r\n"
                       "native void AchievementAward (int player, string name);     //  Blizzard maps only\r\n"
                       "const int c_achievementCount = 3;\r\n"
                       "native void UnitKill (unit inUnit);\r\n")
        && WriteFileBytes(t + "NativeLib.galaxy",
                          "void libNtve_gf_Unrelated () {\r\n}\r\n"
                          "\r\n"
                          "//--------------------------------------------------------------------------------------------------\r\n"
                          "// Creates units facing their default way\r\n"
                          "void libNtve_gf_CreateUnitsWithDefaultFacing (int lp_count, string lp_type) {\r\n"
                          "    // Variable Declarations\r\n"
                          "    fixed lv_angle;\r\n"
                          "\r\n"
                          "    UnitKill(null);\r\n"
                          "}\r\n")
        && WriteFileBytes(mod + "enus.sc2data/LocalizedData/TriggerStrings.txt",
                          "\xEF\xBB\xBF" "FunctionDef/Name/lib_Ntve_00000001=Achievement Award\r\n"
                          "FunctionDef/Grammar/lib_Ntve_00000001=Award ~name|Achievement~ to ~player~\r\n"
                          "FunctionDef/Hint/lib_Ntve_00000001=Awards an achievement.\r\n"
                          "FunctionDef/Name/lib_Ntve_F247156C=Create Units With Default Facing\r\n"
                          "FunctionDef/Hint/lib_Ntve_F247156C=Creates units using the default facing angle.\r\n"
                          "FunctionDef/Name/lib_Ntve_00000003=Unit Kill\r\n"
                          "FunctionDef/Hint/lib_Ntve_00000003=Kills the unit at once.\r\n")
        && WriteFileBytes(mod + "dede.sc2data/LocalizedData/TriggerStrings.txt",
                          "FunctionDef/Name/lib_Ntve_00000001=Achievement-Award\r\n"
                          "FunctionDef/Hint/lib_Ntve_00000001=Vergibt einen Erfolg (\xC3\xBC).\r\n");
    return written ? folder : QString();
}

// The plain text of each of Memo1's lines with how it is drawn, a fragment at
// a time: "text" plain (any colour), "*text*" bold, "/text/" italic, "!text!"
// red and bold.
QStringList StyledLines(const QTextEdit *memo)
{
    QStringList lines;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        QString line;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool bold = format.fontWeight() >= QFont::Bold;
            const QColor colour = format.foreground().color();
            QString text = fragment.text();
            // The checks run in this order, so a red bold fragment shows as !…! rather than *…*,
            // and an italic bold one shows as /…/.
            if (colour.red() > 0x80 && colour.green() == 0 && bold)
                text = u'!' + text + u'!';
            else if (format.fontItalic())
                text = u'/' + text + u'/';
            else if (bold)
                text = u'*' + text + u'*';
            line += text;
        }
        lines << line;
    }
    return lines;
}

} // namespace

// What a declaration means: the section, notes and remark of its source and
// the game's trigger texts, in the pane, in the search and in the editor.
class MeaningTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowRun> run;
    TForm1 *f = nullptr;

    // The data folder and settings file are written into run's folder before StartProgram reads
    // them; f stays null when any step fails.
    bool StartWith(const QByteArray &settings)
    {
        run = std::make_unique<WindowRun>();
        const QString data = MakeDataFolder(run->dir.path());
        if (data.isEmpty() || !run->WriteSettings(settings))
            return false;
        run->form = StartProgram(run->platform, data);
        f = run->form.get();
        if (!f)
            return false;
        f->show();
        return QTest::qWaitForWindowExposed(f);
    }

    int RowOf(const QString &name) const
    {
        const auto found = f->ListBox1->findItems(name, Qt::MatchExactly);
        // Returns -1 when no item has exactly this name.
        return found.isEmpty() ? -1 : f->ListBox1->row(found.first());
    }

    void ChooseGroup(int n)
    {
        f->ComboBox1->setCurrentIndex(n);
        // The selection handler is called directly after the index is set.
        f->ComboBox1Select();
    }

private slots:
    void cleanup()
    {
        run.reset();
        f = nullptr;
    }

    // The dashed rules around "Achievements" give the section, the comment lines just above the
    // native give its notes, and its trailing comment gives the red remark, as the expected lines
    // show.
    void paneShowsTheMeaning()
    {
        // run=1 together with load=1 for File0 and File1 loads groups 0 and 1 at start.
        QVERIFY(StartWith("[General]\nrun=1\n[File0]\nload=1\n[File1]\nload=1\n"));
        ClickRow(f->ListBox1, RowOf("AchievementAward"));
        // Grammar placeholders are shown in italics: "~name|Achievement~" shows the text after the
        // bar, and "~player~" shows the bare word.
        QCOMPARE(StyledLines(f->Memo1),
                 QStringList({"*void* AchievementAward (*int* player, *string* name)", "*Achievement Award*",
                              "Award /Achievement/ to /player/", "Awards an achievement.", "section: Achievements",
                              "Awarding", "Note: the player must be human", "!remark: Blizzard maps only!"}));
        // The declaration keeps its first line and its colours.
        QCOMPARE(f->Memo1->document()->firstBlock().text(), QStringLiteral("void AchievementAward (int player, string name)"));
        // The first fragment, the type word, is drawn in navy: 0x80 blue with no red or green.
        QCOMPARE(f->Memo1->document()->firstBlock().begin().fragment().charFormat().foreground().color(),
                 QColor(0, 0, 0x80));
        QCOMPARE(f->Label1->text(), QStringLiteral("native function"));

        // A constant: its section alone; the notes applied to functions.
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        ClickRow(f->ListBox1, RowOf("c_achievementCount"));
        QCOMPARE(StyledLines(f->Memo1), QStringList({"*int* c_achievementCount = 3", "section: Achievements"}));
    }

    void searchingNamesAndHints()
    {
        QVERIFY(StartWith("[General]\nrun=1\n[File0]\nload=1\n[File1]\nload=1\n"));
        QVERIFY(!f->CheckBox4->isChecked());
        ChooseGroup(1);
        QTest::keyClicks(f->Edit1, "default facing");
        // With names only, "default facing" matches nothing, because the function name has no
        // space between the words.
        QCOMPARE(Rows(f->ListBox1), QStringList());

        QTest::mouseClick(f->CheckBox4, Qt::LeftButton);
        // With texts searched, the trigger name "Create Units With Default Facing" matches despite
        // the different case, and the choice is saved at once.
        QCOMPARE(Rows(f->ListBox1), QStringList({"libNtve_gf_CreateUnitsWithDefaultFacing"}));
        QVERIFY(run->Settings().contains("SearchTexts=1"));

        // By the Hint, in the natives.
        ChooseGroup(0);
        f->Edit1->clear();
        QTest::keyClicks(f->Edit1, "at once");
        // Only UnitKill's hint contains "at once".
        QCOMPARE(Rows(f->ListBox1), QStringList({"UnitKill"}));

        QTest::mouseClick(f->CheckBox4, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1), QStringList());
        QVERIFY(run->Settings().contains("SearchTexts=0"));
    }

    void searchingNamesAndHintsIsRemembered()
    {
        // SearchTexts=1 restores the option, and File1 load=0 leaves group 1 unloaded at start.
        QVERIFY(StartWith("[General]\nrun=1\nSearchTexts=1\n[File0]\nload=1\n[File1]\nload=0\n"));
        QVERIFY(f->CheckBox4->isChecked());
        QTest::keyClicks(f->Edit1, "an achievement");
        QCOMPARE(Rows(f->ListBox1), QStringList({"AchievementAward"}));

        // A group loaded later reads the texts for itself.
        ChooseGroup(1);
        // CheckBox3 loads the chosen group and its texts are read then, so its hint becomes
        // searchable.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        f->Edit1->clear();
        QTest::keyClicks(f->Edit1, "facing angle");
        QCOMPARE(Rows(f->ListBox1), QStringList({"libNtve_gf_CreateUnitsWithDefaultFacing"}));
    }

    void theLocaleTheSettingsName()
    {
        // Locale=deDE selects the text file in the dede folder instead of the enus one.
        QVERIFY(StartWith("[General]\nrun=1\nLocale=deDE\n[File0]\nload=1\n"));
        ClickRow(f->ListBox1, RowOf("AchievementAward"));
        // The German file has no grammar, so the hint comes right after the name.
        QCOMPARE(StyledLines(f->Memo1).mid(1, 2),
                 QStringList({"*Achievement-Award*", QString::fromUtf8("Vergibt einen Erfolg (\xC3\xBC).")}));
        // No German texts for the unit: nothing below but its section.
        ClickRow(f->ListBox1, RowOf("UnitKill"));
        // The English hint for UnitKill is not used in place of the missing German one.
        QCOMPARE(StyledLines(f->Memo1), QStringList({"*void* UnitKill (*unit* inUnit)", "section: Achievements"}));
    }

    void openingAFunctionAsWritten()
    {
        QVERIFY(StartWith("[General]\nrun=1\n[File0]\nload=1\n[File1]\nload=1\n"));
        ChooseGroup(1);
        QByteArray opened;
        // Records the contents of the file the program asks the platform to open.
        run->platform.OnOpen = [&](const QString &path) { opened = ReadFileBytes(path); };
        DoubleClickRow(f->ListBox1, RowOf("libNtve_gf_CreateUnitsWithDefaultFacing"));
        // The file holds the function from its dashed rule and comment through its closing brace,
        // with CRLF line ends, and leaves out the unrelated function and the blank line before it.
        QCOMPARE(opened,
                 QByteArray("//--------------------------------------------------------------------------------------------------\r\n"
                            "// Creates units facing their default way\r\n"
                            "void libNtve_gf_CreateUnitsWithDefaultFacing (int lp_count, string lp_type) {\r\n"
                            "    // Variable Declarations\r\n"
                            "    fixed lv_angle;\r\n"
                            "\r\n"
                            "    UnitKill(null);\r\n"
                            "}\r\n"));
        // No recorded call starts with "error".
        QVERIFY(run->CallsStartingWith("error").isEmpty());
    }
};

QUILLMARK_TEST(MeaningTest)
#include "tst_meaning.moc"
