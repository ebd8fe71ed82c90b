#pragma once

#include "browser/sinceindex.h"
#include "loading/gitrepository.h"

#include <QHash>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextEdit;
class QThread;
class QToolButton;
class IniFile;
class Platform;
class DeclarationListView;
struct DeclarationView;

// What the pane shows while it shows no declaration: the notes about the
// source first (why its lists may be empty), then whether the current group
// is loaded, then the lines of the group loads.
struct PaneReport
{
    QStringList SourceNotes;
    QStringList LoadLines;
    // False while the pane shows a declaration instead.
    bool Shown = true;
};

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
    // What the chosen version's source says of itself, empty for nothing.
    const QString &SourceNotice() const { return sourceNotice_; }
    // Why the folder's git history gives no versions, or fewer; empty for nothing.
    const QString &HistoryNote() const { return historyNote_; }
    // Why the settings of this run are not kept, empty while they are.
    const QString &SettingsNotKept() const { return settingsNotKept_; }
    // Writes settings, unless the run already said they are not kept.
    void StoreSettings(const std::function<void(IniFile &)> &write);
    // Keeps libgit2 started for the run from before path is first resolved,
    // when path may lie in a git repository: resolving, loading builds and
    // the since-index each open the repository, and libgit2 reads the
    // system's certificates every time it starts.
    void StartGitFor(const QString &path);

    // Places the window where the last run left it ([Window] in the
    // settings), in the middle of the screen when nothing usable is stored,
    // and shows it, maximised when it was.
    void ShowPlaced();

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
    QCheckBox *CheckBox4 = nullptr;
    QLabel *Label1 = nullptr;
    QTextEdit *Memo1 = nullptr;
    QFileDialog *OpenDialog1 = nullptr;

    PaneReport Report;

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
    void CheckBox4Click();
    void ComboBox2Select();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void BuildControls();
    void BindHandlers();
    // The desktop's font size and colours, and the places that follow from them.
    void FollowDesktop();
    // Widens each control to its caption, the frames to what they hold and
    // the left column to its controls, then lays the window out.
    void FitCaptions();
    // Widens the version chooser to its longest version, within its frame.
    void FitVersionChooser();
    // Gives the list and the pane the room beyond the smallest window.
    void LayOut();
    void StorePlacement();
    void RunStartUp();
    void LookUpSourceFolder(IniFile &settings);
    friend void LoadPatchVersions();
    friend void CreateGroups();
    friend void ShowSince(int kind, const QString &name);
    // Starts building the since-index of the listed source's history on a
    // thread of its own, after stopping one that is running.
    void StartSinceBuild();
    void StopSinceBuild();
    // What the build of generation told: its progress, then its end.
    void SinceProgressed(int generation, int done, int total);
    void SinceFinished(int generation, const SinceIndexBuilt &built);
    // Writes the since lines for the shown declaration below what the pane
    // holds, in place of those written before.
    void WriteSinceLines();
    // Runs a handler the toolkit invoked; an error escaping it is shown in
    // the error box and the window carries on.
    void Guarded(const std::function<void()> &handler);

    Platform &platform_;
    QString commandLinePath_;
    // What the chosen version's source says of itself (the CASC message),
    // shown first in the pane.
    QString sourceNotice_;
    // Why the folder's history gives no versions (a shallow clone), shown
    // with the notes about the source.
    QString historyNote_;
    // Started before the first folder that may lie in a repository is
    // resolved, and kept for the run: libgit2 then starts once.
    std::optional<GitLibrarySession> gitSession_;
    // The since-index of a history: built once per repository and HEAD, on
    // a thread of its own, for the declarations shown while it is read.
    struct Since
    {
        QString Folder;  // the source's path, and the HEAD it was read at
        QString Head;
        int Generation = 0;
        bool Building = false;
        int Done = 0;
        int Total = 0;
        SinceIndexBuilt Built;
        // The declaration shown, and where its since lines begin in the pane.
        int Kind = 0;
        QString Name;
        int Start = -1;
    } since_;
    std::unique_ptr<QThread> sinceThread_;
    std::shared_ptr<std::atomic<bool>> sinceStop_;
    // Set when the first-run settings could not be written: the run goes
    // on without keeping any.
    QString settingsNotKept_;
    // Where the captioned controls and frames stand in the smallest window
    // at the 11-pixel font, before FitCaptions widens them.
    QHash<QWidget *, QRect> places_;
    // Where the list begins: right of the left column.
    int listLeft_ = 0;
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

// "The settings of this run will not be kept: <cause>"
QString SettingsNotKeptMessage(const QString &cause);

// Operations of the window module. They reach the controls through Form1.

// Creates group n's record with its name and lists the name in ComboBox1.
void CreateGroupRecord(int n);
// Creates the three groups, reads their load settings and loads the enabled ones.
void CreateGroups();
// The pane's note for a group that is not loaded.
QString NotLoadedMessage(const QString &groupName);
// The pane's notes when no folder was chosen: how to choose one, and where
// to get game data.
extern const QStringList NoSourceNotes;

// Builds everything that depends on the game folder anew, from GameDir: the
// version list, the groups (loading the enabled ones), the list and the
// pane's report; the current group stays current.
void ReloadSource();
// Shows the report in Memo1, from its first line.
void ShowReport();

// Rebuilds ListBox1 and the list maps from the current group, the kind, the
// search text, the sorting option and whether trigger texts are searched.
void RefreshList(const QString &search);
// Makes group n current: selects it in ComboBox1, sets CheckBox3 to its Load
// flag (running CheckBox3Click when that changes the box) and refreshes the list.
void SelectGroup(int n);
// Asks for the game folder; stores it when it holds the game or its game
// data, and says so when it holds neither. True when a folder was stored.
bool ChooseGameDir();
// Lists the patch folders in ComboBox2, selects the stored or the last one
// and sets VersionPath.
void LoadPatchVersions();
// Shows the declaration of the selected row in Memo1 and Label1.
void ShowDeclaration();
// Appends the declaration text, coloured for the kind, at Memo1's caret.
void ColourDeclaration(int kind, const QString &text);
// Appends, below the declaration, what is known of its meaning: the trigger
// Name (bold), Grammar (parameters in italics) and Hint, then the section,
// the notes and the remark.
void ShowMeaning(const DeclarationView &view);
// Appends, for a source with a git history, since when the declaration of
// that kind and name exists and the versions it changed in; while the
// history is being read, how far that has come, replaced as it goes on.
void ShowSince(int kind, const QString &name);
// Puts the text on the clipboard through the platform.
void CopyToClipboard(const QString &text);
// Caret to the start of Memo1 and the insertion style back to the default.
void ResetDetailStyle();
// Writes the selected non-native function to a file and opens it; for a
// native, says in Memo1 that it has no Galaxy source.
void OpenFunctionSource();
// Adds one line to the report's load lines and to Memo1 (the parser's
// progress lines).
void AppendMemoLine(const QString &line);
// Adds one line to Memo1 only: said once, not part of the load report.
void AppendPaneLine(const QString &line);
