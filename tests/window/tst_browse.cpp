/*
 * Drives the main window through simulated clicks and keys, then checks what the list, label,
 * detail pane, stored settings and recorded platform calls show. Restart builds a fresh WindowRun
 * on the test game and points f at its form. init calls it before every slot and cleanup destroys
 * it afterwards, so each slot works on its own window. MemoRuns flattens the pane's formatting
 * into comparable text, and FilesUnder lists a folder so two listings can show that nothing was
 * written. The private helpers click rows and pick groups the way a user would.
 */
#include "windowfixture.h"
#include "support/testmain.h"
#include "support/textreference.h"

#include "browser/declist.h"
#include "browser/detail.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Memo1's text as runs of one style: "navy-bold 0+4 default 4+1 purple 5+10 ...".
QString MemoRuns(const QTextEdit *memo)
{
    // Each run is written as style, start and length, with starts counted from the document's
    // beginning: the position inside the block plus the lengths of all earlier blocks.
    QStringList runs;
    int offset = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor colour = format.foreground().color();
            // Any weight at or above QFont::Bold counts as bold, so heavier weights read as bold
            // too.
            const bool bold = format.fontWeight() >= QFont::Bold;
            // Only three colours get names; any other prints as its hex name so an unexpected
            // colour still fails readably. A fragment with no foreground set reads as black here,
            // because a default QBrush's colour is black.
            QString style = colour == QColor(0, 0, 0x80) ? "navy"
                            : colour == QColor(0x80, 0, 0x80) ? "purple"
                            : colour == QColor(Qt::black) ? "default"
                                                           : colour.name();
            if (bold)
                style += "-bold";
            runs << QStringLiteral("%1 %2+%3").arg(style).arg(offset + fragment.position() - block.position())
                        .arg(fragment.length());
        }
        // A block's length includes its separator. For example, after the 20-character line "int
        // c_doorCount = 12" the next line starts at 21.
        offset += block.length();
    }
    return runs.join(u' ');
}

// Lists every file and folder below dir, hidden ones included, as paths relative to dir.
QStringList FilesUnder(const QString &dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    // Sorting makes the result independent of the iterator's order, so two listings compare equal
    // whenever the same entries exist.
    files.sort();
    return files;
}

} // namespace

// Using the window as a reader does: searching, switching, sorting, reading a
// declaration, copying its name, and opening sources.
class BrowseTest : public QObject
{
    Q_OBJECT

private:
    // Owns the window under test; f points into it and is only usable while run holds it.
    std::unique_ptr<WindowRun> run;
    TForm1 *f = nullptr;

    // The leading :: reaches the free helpers of the same name rather than these members.
    void ClickRow(int row) { ::ClickRow(f->ListBox1, row); }
    void DoubleClickRow(int row) { ::DoubleClickRow(f->ListBox1, row); }

    // Returns -1 when no row matches exactly; with duplicate names it returns the first matching
    // row.
    int RowOf(const QString &name) const
    {
        const auto found = f->ListBox1->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : f->ListBox1->row(found.first());
    }

    // Home then n Down presses land on index n, counting from the first item. The final check
    // fails when the combo has fewer than n+1 items, because Down stops at the last one.
    void ChooseGroup(int n)
    {
        f->ComboBox1->setFocus();
        QTest::keyClick(f->ComboBox1, Qt::Key_Home);
        for (int i = 0; i < n; ++i)
            QTest::keyClick(f->ComboBox1, Qt::Key_Down);
        QCOMPARE(f->ComboBox1->currentIndex(), n);
    }

    QStringList CallsStartingWith(const QString &prefix) const { return run->CallsStartingWith(prefix); }

    // A new run on the test's game, from the settings given (none: a first start).
    void Restart(const QByteArray &settings = QByteArray())
    {
        // The old run is destroyed before the new one is made, so two runs never exist at once.
        run.reset();
        run = std::make_unique<WindowRun>();
        // With empty settings no settings file is written, which is the first-start case.
        if (!settings.isEmpty())
            QVERIFY(run->WriteSettings(settings));
        QMap<QString, QByteArray> files = SmallGameFiles();
        // Three declarations are appended to the library: two declarations of Twin for the
        // equal-names case, a function whose name and body hold bytes above 0x7F for the encoding
        // case, and one overlong name for the list-width case.
        files["NativeLib.galaxy"] += "void Twin (int a);\r\nnative void Twin (string s);\r\n"
                                     "void caf\xe9 () { Print(\"\xe9t\xe9\"); }\r\n"
                                     "void libNtve_gf_ConvertTargetFilterToString_WithAVeryLongNameIndeed (int a);\r\n";
        QVERIFY(run->StartShown(files));
        f = run->form.get();
    }

    // Group 2 ([File2]) starts unloaded, so the tests can tick its load box themselves.
    static QByteArray GameDataOff() { return "[General]\r\nrun=1\r\n[File2]\r\nload=0\r\n"; }

private slots:
    void init() { Restart(); }

    void cleanup()
    {
        run.reset();
        f = nullptr;
    }

    // constants picks which radio button is clicked; rows is the expected list in declaration
    // order. A single letter matches only the first letter of a function name: alphaSetup holds a
    // u but is left out for "u". For constants, and for longer text, the match can be anywhere,
    // and letter case is ignored.
    void searching_data()
    {
        QTest::addColumn<bool>("constants");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("functions, empty") << false << "" << QStringList{"DoorIsOpen", "CloseDoor", "UnitCreate", "alphaSetup", "Zeta"};
        QTest::newRow("functions, one letter begins the name") << false << "u" << QStringList{"UnitCreate"};
        QTest::newRow("constants, one letter anywhere") << true << "u" << QStringList{"c_doorCount", "c_unitLimit"};
        QTest::newRow("letter case ignored") << false << "OPEN" << QStringList{"DoorIsOpen"};
        QTest::newRow("a blank begins no name") << false << " " << QStringList{};
        QTest::newRow("two letters anywhere") << false << "se" << QStringList{"CloseDoor", "alphaSetup"};
        QTest::newRow("nothing matches") << true << "xyz" << QStringList{};
    }

    void searching()
    {
        QFETCH(bool, constants);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        QTest::mouseClick(constants ? f->RadioButton2 : f->RadioButton1, Qt::LeftButton);
        QTest::keyClicks(f->Edit1, search);
        QCOMPARE(Rows(f->ListBox1), rows);
        // The test expects ListLast to be the last row's index, so it is -1 for an empty list.
        QCOMPARE(ListLast, rows.size() - 1);
    }

    // "oo" stays in the search box while the kind and the group change, and each new list is
    // filtered by it. In group 1 no constant contains it and two functions do.
    void switchingKeepsTheSearchText()
    {
        QTest::keyClicks(f->Edit1, "oo");
        QCOMPARE(Rows(f->ListBox1), QStringList({"DoorIsOpen", "CloseDoor"}));
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1), QStringList({"c_doorCount"}));
        ChooseGroup(1);
        QCOMPARE(f->Edit1->text(), QStringLiteral("oo"));
        QCOMPARE(Rows(f->ListBox1), QStringList());
        QTest::mouseClick(f->RadioButton1, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1), QStringList({"ResetDoors", "DoorIsLocked"}));
    }

    void sortingByName()
    {
        QTest::mouseClick(f->CheckBox2, Qt::LeftButton);
        // The order ignores letter case, so alphaSetup comes before CloseDoor.
        QCOMPARE(Rows(f->ListBox1), QStringList({"alphaSetup", "CloseDoor", "DoorIsOpen", "UnitCreate", "Zeta"}));
        // The setting is stored as soon as the box is clicked.
        QVERIFY(run->Settings().contains("SortByName=1"));

        // The row's own declaration is shown, whatever its place in the arrays.
        ClickRow(4);
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("void Zeta ()\nsection: natives"));
        QCOMPARE(SelectedIndex, 4);
        ClickRow(0);
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("void alphaSetup (int a)\nsection: natives"));
        // SelectedIndex is the declaration's place in the record arrays, not its row. Zeta sits at
        // row 4 and index 4, while alphaSetup moves to row 0 but keeps index 3.
        QCOMPARE(SelectedIndex, 3);

        QTest::mouseClick(f->CheckBox2, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1).first(), QStringLiteral("DoorIsOpen"));
        QVERIFY(run->Settings().contains("SortByName=0"));
    }

    void loadingAGroupWithItsBox()
    {
        Restart(GameDataOff());
        // A row is selected first so the check below shows that choosing an unloaded group clears
        // the label.
        ClickRow(0);
        QCOMPARE(f->Label1->text(), QStringLiteral("native function"));
        ChooseGroup(2);
        QVERIFY(!f->CheckBox3->isChecked());
        QCOMPARE(f->ListBox1->count(), 0);
        // The pane says why the list is empty, in place of the declaration.
        QCOMPARE(f->Memo1->toPlainText(),
                 QStringLiteral("Game Data is not loaded: tick \"load\" to read it.\n"
                                "parsing Natives:\nfound 5 functions\nfound 2 constants\n"
                                "parsing Triggers:\nfound 6 functions\nfound 1 constants"));
        QCOMPARE(f->Label1->text(), QString());
        // Another group, loaded: the pane still reports, without the line.
        ChooseGroup(1);
        QVERIFY(!f->Memo1->toPlainText().contains("not loaded"));
        ChooseGroup(2);

        // Ticking the box loads group 2 at once and stores load=1 for it.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QVERIFY(Groups[2]->Loaded);
        QVERIFY(run->Settings().contains("[File2]\r\nload=1"));
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        QCOMPARE(Rows(f->ListBox1), QStringList({"c_abilAttack", "c_abilMove"}));
        // The pane gains the new group's parse report, and its two constants are exactly the two
        // rows listed.
        QVERIFY(f->Memo1->toPlainText().endsWith("parsing Game Data:\nfound 0 functions\nfound 2 constants"));
        QVERIFY(!f->Memo1->toPlainText().contains("not loaded"));

        // Unticking keeps what was loaded and only changes the setting.
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        QVERIFY(run->Settings().contains("[File2]\r\nload=0"));
        QCOMPARE(Rows(f->ListBox1).size(), 2);
        QTest::mouseClick(f->CheckBox3, Qt::LeftButton);
        // Re-ticking an already loaded group does not parse it again, so its report appears only
        // once.
        QCOMPARE(f->Memo1->toPlainText().count("parsing Game Data:"), 1);
    }

    // The runs show types in bold navy, names in purple and the rest in default. In the constant
    // row, "int" is 0+3 and c_doorCount is 4+11. The "function" row's first line ends in a space,
    // making it 29 characters, so its section line starts at 30.
    void showingDeclarations_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("constants");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::addColumn<int>("index");
        // The declaration coloured on the first line as ever, its section
        // (here the file's name) below.
        QTest::newRow("constant") << 0 << true << "c_doorCount" << "constant" << "int c_doorCount = 12\nsection: natives"
                                  << "navy-bold 0+3 default 3+1 purple 4+11 default 15+5 default 21+16" << 0;
        QTest::newRow("native function") << 0 << false << "DoorIsOpen" << "native function"
                                         << "bool DoorIsOpen (int door, bool ignoreLocks)\nsection: natives"
                                         << "navy-bold 0+4 default 4+1 purple 5+10 default 15+2 navy-bold 17+3 "
                                            "default 20+7 navy-bold 27+4 default 31+13 default 45+16"
                                         << 0;
        QTest::newRow("function") << 1 << false << "DoorIsLocked" << "function"
                                  << "bool DoorIsLocked (int door) \nsection: NativeLib"
                                  << "navy-bold 0+4 default 4+1 purple 5+12 default 17+2 navy-bold 19+3 default 22+7 "
                                     "default 30+18"
                                  << 1;
        QTest::newRow("equal names: the first") << 1 << false << "Twin" << "function"
                                                << "void Twin (int a)\nsection: NativeLib"
                                                << "navy-bold 0+4 default 4+1 purple 5+4 default 9+2 navy-bold 11+3 "
                                                   "default 14+3 default 18+18"
                                                << 2;
    }

    void showingDeclarations()
    {
        QFETCH(int, group);
        QFETCH(bool, constants);
        QFETCH(QString, row);
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QFETCH(int, index);

        ChooseGroup(group);
        QTest::mouseClick(constants ? f->RadioButton2 : f->RadioButton1, Qt::LeftButton);
        const QModelIndexList items = f->ListBox1->findItems(row, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        // Every row of that name shows the same, first record.
        for (const QModelIndex &item : items) {
            ClickRow(f->ListBox1->row(item));
            QCOMPARE(f->Label1->text(), label);
            QCOMPARE(f->Memo1->toPlainText(), text);
            QCOMPARE(MemoRuns(f->Memo1), runs);
            QCOMPARE(SelectedIndex, index);
        }
        // Without CopySelected ticked, a click puts nothing on the clipboard.
        QVERIFY(CallsStartingWith("clipboard").isEmpty());
    }

    void copyingNames()
    {
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        QVERIFY(run->Settings().contains("CopySelected=1"));
        ClickRow(RowOf("CloseDoor"));
        ClickRow(RowOf("Zeta"));
        // Each click copies its own name, and the clipboard keeps only the last one.
        QCOMPARE(CallsStartingWith("clipboard"), QStringList({"clipboard: CloseDoor", "clipboard: Zeta"}));
        QCOMPARE(run->platform.Clipboard, QStringLiteral("Zeta"));

        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        ClickRow(RowOf("CloseDoor"));
        // After unticking, a further click adds no clipboard call, so the count stays at 2.
        QCOMPARE(CallsStartingWith("clipboard").size(), 2);
    }

    void clipboardFailure()
    {
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        run->platform.ClipboardFailure = QStringLiteral("Access is denied");
        ClickRow(RowOf("alphaSetup"));
        // A clipboard failure is reported as an error call, built from the platform's message.
        QCOMPARE(run->platform.Calls.last(), QStringLiteral("error: Cannot open clipboard: Access is denied."));
        // The declaration is shown and remembered all the same.
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("void alphaSetup (int a)\nsection: natives"));
        QCOMPARE(f->Label1->text(), QStringLiteral("function"));
        QCOMPARE(SelectedIndex, 3);
    }

    void openingAFunction()
    {
        ChooseGroup(1);
        // What each opened file held at the moment it was opened.
        QMap<QString, QByteArray> opened;
        // The bytes are captured at the moment of opening, so comparing them with the file
        // afterwards shows it was neither removed nor rewritten once open returned.
        run->platform.OnOpen = [&](const QString &path) { opened[path] = ReadFileBytes(path); };
        // Each opened function is written to its own file under Galaxy in the run's folder, named
        // after the function.
        const QString path = QDir(run->dir.path()).filePath("Galaxy/ResetDoors.galaxy");

        // As written: its indentation kept.
        DoubleClickRow(RowOf("ResetDoors"));
        QCOMPARE(opened.value(path),
                 QByteArray("void ResetDoors (int first, int last)\r\n{\r\n    int i = first;\r\n}\r\n"));
        QCOMPARE(CallsStartingWith("open"), QStringList({"open: " + path}));
        // Kept for the editor, and the window never waited on it.
        QCOMPARE(ReadFileBytes(path), opened.value(path));

        // Windows-1252 out, as it came in.
        const QString cafe = QDir(run->dir.path()).filePath(QString::fromLatin1("Galaxy/caf\xe9.galaxy"));
        // The name, the file name and the file contents keep the same single bytes as the
        // declaration did in the source.
        DoubleClickRow(RowOf(QString::fromLatin1("caf\xe9")));
        QCOMPARE(opened.value(cafe), QByteArray("void caf\xe9 () { Print(\"\xe9t\xe9\"); }\r\n"));
        QVERIFY(QFile::exists(cafe));
        QVERIFY(CallsStartingWith("error").isEmpty());
    }

    void openingANativeSaysItHasNoSource()
    {
        const QString said = QStringLiteral("DoorIsOpen is built into the game: it has no Galaxy source.");
        DoubleClickRow(RowOf("DoorIsOpen"));
        // The no-source line is appended below the declaration and its section.
        QCOMPARE(f->Memo1->toPlainText(), "bool DoorIsOpen (int door, bool ignoreLocks)\nsection: natives\n" + said);
        // Said once, however often it is opened.
        DoubleClickRow(RowOf("DoorIsOpen"));
        QCOMPARE(f->Memo1->toPlainText().count(said), 1);

        // A constant opens nothing and says nothing.
        QTest::mouseClick(f->RadioButton2, Qt::LeftButton);
        DoubleClickRow(RowOf("c_doorCount"));
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("int c_doorCount = 12\nsection: natives"));
        QVERIFY(CallsStartingWith("open").isEmpty());
        // Double-clicking a constant does not even create the Galaxy folder.
        QVERIFY(!QDir(run->dir.path()).exists("Galaxy"));
    }

    void viewingAGroupSource()
    {
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        const QString path = QDir(run->dir.path()).filePath("Galaxy/natives.galaxy");
        // Each click writes and opens the file again; neither click is skipped.
        QCOMPARE(CallsStartingWith("open"), QStringList({"open: " + path, "open: " + path}));
        // The file holds group 0's lines joined and ANSI-encoded, beginning with a line that names
        // the file.
        QCOMPARE(ReadFileBytes(path), EncodeAnsi(JoinLines(Groups[0]->Lines.ToStringList())));
        QVERIFY(ReadFileBytes(path).startsWith("//QMFILE:natives.galaxy\r\ninclude"));
    }

    void nothingToOpenWith_data()
    {
        QTest::addColumn<bool>("viewSource");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("view source") << true << "natives.galaxy";
        QTest::newRow("double-clicked function") << false << "ResetDoors.galaxy";
    }

    void nothingToOpenWith()
    {
        QFETCH(bool, viewSource);
        QFETCH(QString, fileName);
        run->platform.OpenFails = true;
        if (viewSource) {
            QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        } else {
            ChooseGroup(1);
            DoubleClickRow(RowOf("ResetDoors"));
        }
        // The error names the path with native separators.
        const QString path = QDir::toNativeSeparators(QDir(run->dir.path()).filePath("Galaxy/" + fileName));
        QCOMPARE(run->platform.Calls.last(),
                 "error: Cannot open \"" + path + "\": no program is set to open .galaxy files.");
        // The file is still written even though no program could open it.
        QVERIFY(QFile::exists(path));
    }

    void viewingAGroupNeverLoaded()
    {
        Restart(GameDataOff());
        ChooseGroup(0);
        ClickRow(0);
        ChooseGroup(2);
        // The pane is cleared first, so any text found afterwards must come from this click.
        f->Memo1->clear();
        // The file listing and the call count are taken just before the click, so the checks below
        // show the click added neither.
        const QStringList before = FilesUnder(run->dir.path());
        const int calls = int(run->platform.Calls.size());
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        // The pane says so, and nothing is written or opened.
        QVERIFY2(f->Memo1->toPlainText().startsWith(QStringLiteral("Game Data is not loaded: tick \"load\" to read it.\n")),
                 qPrintable(f->Memo1->toPlainText()));
        QCOMPARE(run->platform.Calls.size(), calls);
        QCOMPARE(FilesUnder(run->dir.path()), before);
    }

    // A name wider than the list is shown whole: the rows are as wide as it
    // and the list scrolls sideways; each row's tooltip is its declaration.
    void wholeNames()
    {
        ChooseGroup(1);
        const QString name = QStringLiteral("libNtve_gf_ConvertTargetFilterToString_WithAVeryLongNameIndeed");
        const int row = RowOf(name);
        QVERIFY(row >= 0);
        const QModelIndex index = f->ListBox1->item(row);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), QStringLiteral("void %1 (int a)").arg(name));
        QCOMPARE(f->ListBox1->item(RowOf("ResetDoors")).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("void ResetDoors (int first, int last)"));
        // The name must be wider than the viewport, or the scrolling checks below would prove
        // nothing.
        const int wide = f->ListBox1->fontMetrics().horizontalAdvance(name);
        QVERIFY(wide > f->ListBox1->viewport()->width());
        QVERIFY2(f->ListBox1->visualRect(index).width() >= wide, qPrintable(QString::number(wide)));
        QVERIFY(f->ListBox1->horizontalScrollBar()->isVisible());
        QVERIFY(f->ListBox1->horizontalScrollBar()->maximum() >= wide - f->ListBox1->viewport()->width());

        // With the long name filtered out, the rows fit and the bar goes.
        QTest::keyClicks(f->Edit1, "door");
        QCOMPARE(Rows(f->ListBox1), QStringList({"ResetDoors", "DoorIsLocked"}));
        // QTRY_VERIFY polls, because the bar's visibility changes only after the list lays itself
        // out again.
        QTRY_VERIFY(!f->ListBox1->horizontalScrollBar()->isVisible());

        // A wider window shows it without the bar.
        f->Edit1->clear();
        // The window grows by the name's width before the bar is polled again.
        f->resize(431 + wide, 460);
        QTRY_VERIFY(!f->ListBox1->horizontalScrollBar()->isVisible());
    }
};

QUILLMARK_TEST(BrowseTest)
#include "tst_browse.moc"
