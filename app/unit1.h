#pragma once

#include <QWidget>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextEdit;
class QToolButton;
class IniFile;
class Platform;
class DeclarationListView;

// The main window. It builds its controls, runs the start-up sequence and
// binds each control's event to its handler; the handlers read the controls,
// call the core and show what it returns.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    // Builds the window and runs the start-up sequence: find the game, write
    // the first-run defaults, ask for the folder when needed, list the patch
    // versions, load the enabled groups, show the first list and set the two
    // options from the settings. Errors of the sequence pass to the caller.
    // commandLinePath: a game folder or data folder named on the command
    // line, used for this run in place of the settings and the registry.
    explicit TForm1(Platform &platform, const QString &commandLinePath = QString(), QWidget *parent = nullptr);
    ~TForm1() override;

    Platform &Services() const { return platform_; }

    QLineEdit *Edit1 = nullptr;
    DeclarationListView *ListBox1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    QToolButton *SpeedButton3 = nullptr;
    QToolButton *SpeedButton4 = nullptr;
    QRadioButton *RadioButton1 = nullptr;
    QRadioButton *RadioButton2 = nullptr;
    QToolButton *SpeedButton5 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QLabel *Label1 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QFileDialog *OpenDialog1 = nullptr;

public slots:
    void ListBox1Click();
    void Edit1Change();
    void SpeedButton1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void ComboBox1Select();
    void SpeedButton4Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void ListBox1DblClick();
    void CheckBox2Click();
    void CheckBox1Click();
    void CheckBox3Click();
    void ComboBox2Select();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
    void BindHandlers();
    void RunStartUp();
    void LookUpSourceFolder(IniFile &settings);
    friend void LoadPatchVersions();
    friend void CreateGroups();
    // Runs a handler the toolkit invoked; an error escaping it is shown in
    // the error box and the window carries on.
    void Guarded(const std::function<void()> &handler);

    Platform &platform_;
    QString commandLinePath_;
    // What the chosen version's source says of itself (the CASC message),
    // shown first in the pane.
    QString sourceNotice_;
    // Set when the selection changed during the current mouse press, so the
    // click that ends the press does not show the row a second time.
    bool selectionChangedByPress_ = false;
};

// The one main window; set before its start-up sequence runs.
extern TForm1 *Form1;

// The list maps: for every row the last refresh added (in the order added),
// its group and kind. ListLast is the last filled entry, -1 for an empty list.
extern std::vector<int> ListGroup;
extern std::vector<int> ListKind;
extern int ListLast;

// Back to the load state: empty maps, ListLast -1.
void ResetListMaps();

// Operations of the window module. They reach the controls through Form1.

// Creates group n's record with its name and lists the name in ComboBox1.
void CreateGroupRecord(int n);
// Creates the three groups, reads their load settings and loads the enabled ones.
void CreateGroups();
// Rebuilds ListBox1 and the list maps from the current group, the kind, the
// search text and the sorting option.
void RefreshList(const QString &search);
// Makes group n current: selects it in ComboBox1, sets CheckBox3 to its Load
// flag (running CheckBox3Click when that changes the box) and refreshes the list.
void SelectGroup(int n);
// Asks for the game folder; stores it when it holds the game. True on success.
bool ChooseGameDir();
// Lists the patch folders in ComboBox2, selects the stored or the last one
// and sets VersionPath.
void LoadPatchVersions();
// Shows the declaration of the selected row in Memo1 and Label1.
void ShowDeclaration();
// Appends the declaration text, coloured for the kind, at Memo1's caret.
void ColourDeclaration(int kind, const QString &text);
// Puts the text on the clipboard through the platform.
void CopyToClipboard(const QString &text);
// Caret to the start of Memo1 and the insertion style back to the default.
void ResetDetailStyle();
// Writes the selected non-native function to a file and opens it.
void OpenFunctionSource();
// Appends one line to Memo1 in the default style (the parser's progress lines).
void AppendMemoLine(const QString &line);
