#include "app/unit1.h"

#include "app/contrast.h"
#include "app/declarationlist.h"
#include "app/globals.h"
#include "app/platform.h"
#include "base/errors.h"
#include "browser/apidiff.h"
#include "browser/declist.h"
#include "browser/detail.h"
#include "browser/export.h"
#include "browser/sinceindex.h"
#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "gamefolder/registry.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/triggertexts.h"
#include "loading/source.h"
#include "loading/triggertexts.h"
#include "settings/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <climits>

TForm1 *Form1 = nullptr;

const QStringList NoSourceNotes = {
    QStringLiteral("No StarCraft II folder is chosen: choose the game's folder, or a folder of its game data, "
                   "with \"set sc2 dir\"."),
    QStringLiteral("To get game data: git clone --depth 1 https://github.com/Talv/sc2-data-trigger.git"),
};

std::vector<int> ListGroup;
std::vector<int> ListKind;
int ListLast = -1;

namespace {

QTextCharFormat DefaultFormat()
{
    QTextCharFormat format;
    format.setFont(Form1->Memo1->font());
    format.setForeground(QColor(Qt::black));
    format.setFontWeight(QFont::Normal);
    return format;
}

// The source a folder names, when it is one the window reads: a game folder,
// a folder of extracted game data, or a bare repository of such data.
std::optional<Source> FolderSource(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    Form1->StartGitFor(folder);
    auto resolved = ResolveSource(QDir::cleanPath(folder));
    Source *source = std::get_if<Source>(&resolved);
    if (!source || (source->Kind != SourceKind::GameFolder && source->Kind != SourceKind::DataFolder
                    && source->Kind != SourceKind::Repository))
        return std::nullopt;
    return std::move(*source);
}

// What the window says of a folder it does not read, shown as the user
// named it: that it holds neither kind, or why the git repository it is
// cannot be read (a shallow bare clone).
QString RefusalMessage(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    if (QFileInfo(clean).isDir()) {
        Form1->StartGitFor(clean);
        const auto resolved = ResolveSource(clean);
        const SourceError *error = std::get_if<SourceError>(&resolved);
        if (error && error->Message != NeitherGameNorDataMessage(clean))
            return error->Message;
    }
    return NeitherGameNorDataMessage(folder);
}

// The folder as GameDir holds it: native separators, one at the end.
QString AsGameDir(const QString &folder)
{
    QString dir = QDir::toNativeSeparators(folder);
    if (!dir.endsWith(PathSeparator))
        dir += PathSeparator;
    return dir;
}


const QString GeneralSection = QStringLiteral("General");
const QString WindowSection = QStringLiteral("Window");

// The smallest window, and the places of the list, the pane and the label
// above the pane in it; everything else keeps its place at any size.
constexpr QSize SmallestSize(431, 460);
constexpr QRect ListPlace(198, 8, 225, 370);
constexpr QRect PanePlace(1, 384, 422, 73);
constexpr QPoint LabelPlace(8, 365);
// The version chooser in its frame, and the frame's own edge beside the
// controls it holds.
constexpr QRect ComboBoxPlace(11, 17, 111, 21);
constexpr int FrameInset = 3;
// The window was drawn for an 11-pixel font; a larger desktop font wins.
constexpr int DrawnFontPixels = 11;
// Between the left column and the list.
constexpr int ColumnGap = 2;

QString FileSection(int n)
{
    return QStringLiteral("File") + QString::number(n);
}

// Sets a check box as the program and runs its handler when the state changes,
// as a click would. The handler runs here, not through the toolkit's signal,
// so an error it raises ends the calling operation too.
void SetCheckBox(QCheckBox *box, bool checked, void (TForm1::*handler)())
{
    if (box->isChecked() == checked)
        return;
    {
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    (Form1->*handler)();
}

int SelectedRow()
{
    return Form1->ListBox1->selectedRow();
}


// Wine ships a Tahoma of the same metrics; on Linux it keeps the captions
// inside their fixed places where the nearest sans face would be wider.
void EnsureTahoma()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        return;
    for (const char *path : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/fonts/truetype/wine/tahoma.ttf"}) {
        if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) >= 0) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(path).replace("tahoma.ttf", "tahomabd.ttf"));
            return;
        }
    }
}

int FontPixels()
{
    return std::max(DrawnFontPixels, QFontInfo(QApplication::font()).pixelSize());
}

// How wide a control must be to show its whole caption: for check boxes and
// radio buttons, up to the caption's last inked pixel (the style's own size
// adds room for a focus frame that may be clipped); for buttons, the style's size.
int CaptionWidth(const QAbstractButton *button)
{
    const bool checkBox = qobject_cast<const QCheckBox *>(button);
    if (!checkBox && !qobject_cast<const QRadioButton *>(button))
        return button->sizeHint().width();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.rect = QRect(0, 0, 4 * button->sizeHint().width(), button->height());
    const QRect caption = button->style()->subElementRect(
        checkBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
    return caption.left() + button->fontMetrics().boundingRect(button->text()).right() + 1;
}

template <typename T>
T *Place(T *control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
    return control;
}

} // namespace

TForm1::TForm1(Platform &platform, const QString &commandLinePath, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      platform_(platform),
      commandLinePath_(commandLinePath)
{
    ResetListMaps();
    BuildControls();
    FollowDesktop();
    BindHandlers();
    Form1 = this;
    RunStartUp();
}

TForm1::~TForm1()
{
    // The build's thread reaches this window; it ends before the window does.
    StopSinceBuild();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::BuildControls()
{
    setWindowTitle(QStringLiteral("Quillmark"));
    setMinimumSize(SmallestSize);
    resize(SmallestSize);

    // Tahoma where it exists, the nearest sans face elsewhere.
    EnsureTahoma();
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPixelSize(DrawnFontPixels);
    setFont(windowFont);

    SpeedButton1 = Place(new QToolButton(this), 118, 332, 74, 24);
    SpeedButton1->setText(QStringLiteral("load natives"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton1->hide();

    Label1 = Place(new QLabel(this), LabelPlace.x(), LabelPlace.y(), 3, 13);

    Memo1 = Place(new QTextEdit(this), PanePlace.x(), PanePlace.y(), PanePlace.width(), PanePlace.height());
    Memo1->setReadOnly(true);
    Memo1->setAcceptRichText(false);
    Memo1->setFocusPolicy(Qt::ClickFocus);
    QFont memoFont(QStringLiteral("Courier New"));
    memoFont.setStyleHint(QFont::TypeWriter);
    memoFont.setFixedPitch(true);
    memoFont.setPixelSize(DrawnFontPixels);
    Memo1->setFont(memoFont);
    // The declaration colours are dark, so the pane stays white under a
    // dark desktop theme too.
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Text, Qt::black);
    memoPalette.setColor(QPalette::Base, Qt::white);
    Memo1->setPalette(memoPalette);

    Edit1 = Place(new QLineEdit(this), 18, 8, 153, 21);

    ListBox1 = Place(new DeclarationListView(this), ListPlace.x(), ListPlace.y(), ListPlace.width(), ListPlace.height());

    GroupBox1 = Place(new QGroupBox(QStringLiteral("File"), this), 7, 104, 185, 85);
    SpeedButton4 = Place(new QToolButton(GroupBox1), 11, 53, 71, 22);
    SpeedButton4->setText(QStringLiteral("view source"));
    SpeedButton4->setAutoRaise(true);
    SpeedButton4->setFocusPolicy(Qt::NoFocus);
    SpeedButton5 = Place(new QToolButton(GroupBox1), 104, 60, 78, 22);
    SpeedButton5->setText(QStringLiteral("add custom"));
    SpeedButton5->setAutoRaise(true);
    SpeedButton5->setFocusPolicy(Qt::NoFocus);
    SpeedButton5->hide();
    ComboBox1 = Place(new QComboBox(GroupBox1), 12, 17, 110, 21);
    CheckBox3 = Place(new QCheckBox(QStringLiteral("load"), GroupBox1), 145, 19, 17, 17);
    CheckBox3->setToolTip(QStringLiteral("Read this group's declarations, now and at every start"));
    SpeedButton4->setToolTip(QStringLiteral("Open the whole text of this group in your editor"));

    GroupBox2 = Place(new QGroupBox(QStringLiteral("Options"), this), 7, 195, 185, 110);
    SpeedButton3 = Place(new QToolButton(GroupBox2), 11, 53, 71, 22);
    SpeedButton3->setText(QStringLiteral("set sc2 dir"));
    SpeedButton3->setAutoRaise(true);
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
    ComboBox2 = Place(new QComboBox(GroupBox2), ComboBoxPlace.x(), ComboBoxPlace.y(), ComboBoxPlace.width(),
                      ComboBoxPlace.height());
    Edit2 = Place(new QLineEdit(GroupBox2), 3, 83, 179, 21);
    Edit2->setEnabled(false);
    SpeedButton3->setToolTip(QStringLiteral("Choose the StarCraft II folder, or a folder of its game data, and read it"));
    ComboBox2->setToolTip(QStringLiteral("The game version to read"));
    Edit2->setToolTip(QStringLiteral("The folder being read: the game's, or one of its game data"));

    RadioButton1 = Place(new QRadioButton(QStringLiteral("functions"), this), 21, 35, 71, 17);
    RadioButton1->setChecked(true);
    RadioButton2 = Place(new QRadioButton(QStringLiteral("constants"), this), 98, 35, 71, 17);
    CheckBox1 = Place(new QCheckBox(QStringLiteral("copy selected to clipboard"), this), 21, 81, 153, 17);
    CheckBox2 = Place(new QCheckBox(QStringLiteral("sort by name"), this), 21, 58, 84, 17);
    // In the free band below the options, where no other control moves.
    CheckBox4 = Place(new QCheckBox(QStringLiteral("search names and hints"), this), 21, 313, 160, 17);
    CheckBox4->setToolTip(QStringLiteral("Also find functions by the game's trigger name and hint"));

    // Present on the window, never shown.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->hide();

    setTabOrder(Edit1, ListBox1);
    setTabOrder(ListBox1, ComboBox1);
    setTabOrder(ComboBox1, CheckBox3);
    setTabOrder(CheckBox3, ComboBox2);
    setTabOrder(ComboBox2, Edit2);
    setTabOrder(Edit2, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);
    setTabOrder(CheckBox2, CheckBox4);
}

void TForm1::FollowDesktop()
{
    // The places to widen from, taken once: the captioned controls and the
    // frames of the left column as BuildControls put them.
    if (places_.isEmpty()) {
        for (QWidget *control : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<QAbstractButton *>(control) || qobject_cast<QGroupBox *>(control))
                places_.insert(control, control->geometry());
        }
        for (QGroupBox *frame : findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly)) {
            for (QAbstractButton *button : frame->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
                places_.insert(button, button->geometry());
        }
    }

    const int pixels = FontPixels();
    QFont windowFont = font();
    windowFont.setPixelSize(pixels);
    setFont(windowFont);
    QFont memoFont = Memo1->font();
    memoFont.setPixelSize(pixels);
    Memo1->setFont(memoFont);

    // Themes hand Qt some colours too faint to read; the pane keeps its own.
    setPalette(WithReadableText(QApplication::palette()));

    FitCaptions();
}

void TForm1::FitCaptions()
{
    int columnRight = GroupBox1->x() + places_.value(GroupBox1).width();
    for (auto it = places_.cbegin(); it != places_.cend(); ++it) {
        auto *button = qobject_cast<QAbstractButton *>(it.key());
        if (!button || button->isHidden())
            continue;
        const QRect place = it.value();
        const int width = std::max(place.width(), CaptionWidth(button));
        button->resize(width, place.height());
        // A control in a frame needs the frame's line beyond it.
        QWidget *holder = button->parentWidget();
        const int right = holder == this ? place.left() + width : holder->x() + place.left() + width + 1;
        columnRight = std::max(columnRight, right);
    }
    for (QGroupBox *frame : findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly)) {
        const QRect place = places_.value(frame);
        frame->resize(std::max(place.width(), columnRight - place.left()), place.height());
    }
    listLeft_ = std::max(ListPlace.left(), columnRight + ColumnGap);
    FitVersionChooser();
    LayOut();
}

void TForm1::FitVersionChooser()
{
    // Its longest version whole ("B80949 (2020-07-29)"), as far as its frame
    // allows; the open list shows every version whole.
    int widest = 0;
    for (int i = 0; i < ComboBox2->count(); ++i)
        widest = std::max(widest, ComboBox2->fontMetrics().horizontalAdvance(ComboBox2->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(ComboBox2);
    const int wanted =
        ComboBox2->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, ComboBox2->fontMetrics().height()), ComboBox2)
            .width();
    const int room = GroupBox2->width() - ComboBoxPlace.left() - FrameInset;
    ComboBox2->resize(std::clamp(wanted, ComboBoxPlace.width(), std::max(room, ComboBoxPlace.width())),
                      ComboBoxPlace.height());
    ComboBox2->view()->setMinimumWidth(wanted);
}

void TForm1::LayOut()
{
    // The list and the pane take every pixel beyond the smallest window:
    // all of the width each, the height in equal parts.
    const QSize extra = (size() - SmallestSize).expandedTo(QSize(0, 0));
    const int listShare = extra.height() / 2;
    ListBox1->setGeometry(QRect(QPoint(listLeft_, ListPlace.top()),
                                ListPlace.bottomRight() + QPoint(extra.width(), listShare)));
    Label1->move(LabelPlace + QPoint(0, listShare));
    Memo1->setGeometry(PanePlace.adjusted(0, listShare, extra.width(), extra.height()));
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TForm1::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The desktop changed its font or its theme while the program runs.
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::ApplicationPaletteChange)
        FollowDesktop();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    Guarded([this] { StorePlacement(); });
    QWidget::closeEvent(event);
}

void TForm1::StorePlacement()
{
    // The size and place the window returns to from maximised.
    const QRect place = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    StoreSettings([&](IniFile &settings) {
        settings.WriteInteger(WindowSection, QStringLiteral("Left"), place.left());
        settings.WriteInteger(WindowSection, QStringLiteral("Top"), place.top());
        settings.WriteInteger(WindowSection, QStringLiteral("Width"), place.width());
        settings.WriteInteger(WindowSection, QStringLiteral("Height"), place.height());
        settings.WriteBool(WindowSection, QStringLiteral("Maximized"), isMaximized());
    });
}

void TForm1::StoreSettings(const std::function<void(IniFile &)> &write)
{
    // Said once, at start-up: the settings of this run are not kept.
    if (!settingsNotKept_.isEmpty())
        return;
    IniFile settings(SettingsPath);
    write(settings);
}

void TForm1::ShowPlaced()
{
    const IniFile settings(SettingsPath);
    const auto read = [&settings](const char *key, int def) {
        return settings.ReadInteger(WindowSection, QString::fromLatin1(key), def);
    };
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect desktop = primary ? primary->availableGeometry() : QRect(QPoint(0, 0), SmallestSize);

    // Never smaller than the smallest window, never larger than the screen
    // (a stored size may come from a larger one).
    QSize size(read("Width", SmallestSize.width()), read("Height", SmallestSize.height()));
    size = size.boundedTo(desktop.size()).expandedTo(SmallestSize);
    const QPoint topLeft(read("Left", INT_MIN), read("Top", INT_MIN));
    QRect place(QPoint(0, 0), size);

    // A place on a screen no longer there, or too little of it on one to
    // take hold of, gives way to the middle of the main screen.
    bool reachable = false;
    if (topLeft.x() != INT_MIN && topLeft.y() != INT_MIN) {
        place.moveTopLeft(topLeft);
        for (const QScreen *screen : QGuiApplication::screens()) {
            const QRect shared = screen->availableGeometry().intersected(place);
            reachable = reachable || (shared.width() >= 100 && shared.height() >= 50);
        }
    }
    if (!reachable)
        place.moveCenter(desktop.center());

    setGeometry(place);
    if (settings.ReadBool(WindowSection, QStringLiteral("Maximized"), false))
        showMaximized();
    else
        show();
}

void TForm1::BindHandlers()
{
    auto bind = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };

    // A row chosen with the mouse or the keyboard shows its declaration; the
    // program's own refills run with the list's signals blocked. A click on
    // the row that is already selected shows it again.
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        selectionChangedByPress_ = true;
        if (SelectedRow() >= 0)
            Guarded([this] { ListBox1Click(); });
    });
    connect(ListBox1, &QAbstractItemView::clicked, this, [this] {
        if (!selectionChangedByPress_)
            Guarded([this] { ListBox1Click(); });
    });
    ListBox1->viewport()->installEventFilter(this);
    ListBox1->installEventFilter(this);
    Edit1->installEventFilter(this);
    bind(ListBox1, &QAbstractItemView::doubleClicked, &TForm1::ListBox1DblClick);

    bind(Edit1, &QLineEdit::textChanged, &TForm1::Edit1Change);
    bind(SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Guarded([this] { RadioButton1Click(); });
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            Guarded([this] { RadioButton2Click(); });
    });
    bind(ComboBox1, &QComboBox::activated, &TForm1::ComboBox1Select);
    bind(SpeedButton4, &QToolButton::clicked, &TForm1::SpeedButton4Click);
    bind(SpeedButton3, &QToolButton::clicked, &TForm1::SpeedButton3Click);
    bind(SpeedButton5, &QToolButton::clicked, &TForm1::SpeedButton5Click);
    bind(CheckBox2, &QCheckBox::toggled, &TForm1::CheckBox2Click);
    bind(CheckBox1, &QCheckBox::toggled, &TForm1::CheckBox1Click);
    bind(CheckBox3, &QCheckBox::toggled, &TForm1::CheckBox3Click);
    bind(CheckBox4, &QCheckBox::toggled, &TForm1::CheckBox4Click);
    bind(ComboBox2, &QComboBox::activated, &TForm1::ComboBox2Select);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonPress)
        selectionChangedByPress_ = false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Down leaves the search box for the list's first row, which shows it.
        if (watched == Edit1 && key == Qt::Key_Down && ListBox1->model()->rowCount() > 0) {
            ListBox1->setFocus(Qt::OtherFocusReason);
            ListBox1->setCurrentIndex(ListBox1->model()->index(0, 0));
            return true;
        }
        // Return on a row opens it, as a double-click does.
        if (watched == ListBox1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Guarded([this] { ListBox1DblClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::Guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const QuillmarkError &error) {
        platform_.ShowError(ErrorBoxText(error.Message()));
    } catch (const std::exception &error) {
        platform_.ShowError(ErrorBoxText(QString::fromLocal8Bit(error.what())));
    } catch (...) {
        platform_.ShowError(QString());
    }
}

// The folder named on the command line, when it holds either kind, else
// the game-folder look-up of the settings and the registry.
void TForm1::LookUpSourceFolder(IniFile &settings)
{
    if (!commandLinePath_.isEmpty()) {
        if (FolderSource(commandLinePath_)) {
            GameDir = AsGameDir(commandLinePath_);
            GameDirSource = 2;
            return;
        }
        platform_.ShowMessage(RefusalMessage(commandLinePath_));
    }
    const GameDirFound found = LookUpGameDir(settings, platform_.Registry());
    GameDir = found.Dir;
    GameDirSource = found.Source;
}

static // Why the lists of the source may be empty: a game that keeps its files in
// CASC storage, a game folder without patch folders; and why a folder's
// history gives no versions.
QStringList NotesAboutTheSource()
{
    QStringList notes;
    if (!Form1->SettingsNotKept().isEmpty())
        notes << Form1->SettingsNotKept();
    if (!Form1->SourceNotice().isEmpty())
        notes << Form1->SourceNotice();
    if (!Form1->HistoryNote().isEmpty())
        notes << Form1->HistoryNote();
    return notes;
}

void TForm1::RunStartUp()
{
    IniFile settings(SettingsPath);

    LookUpSourceFolder(settings);

    if (!settings.ReadBool(GeneralSection, QStringLiteral("run"), false)) {
        // A settings file that cannot be written costs its keeping, not the
        // run: the program goes on with what it read and its defaults.
        try {
            settings.WriteBool(GeneralSection, QStringLiteral("run"), true);
            settings.WriteBool(FileSection(0), QStringLiteral("load"), true);
            settings.WriteBool(FileSection(1), QStringLiteral("load"), true);
            settings.WriteBool(FileSection(2), QStringLiteral("load"), true);
        } catch (const QuillmarkError &error) {
            settingsNotKept_ = SettingsNotKeptMessage(error.Message());
        }
    }

    if (GameDirSource == 0 || !FolderSource(GameDir)) {
        GameDirSource = 0;
        platform_.ShowMessage(NoGameDirMessage);
        ChooseGameDir();
    }

    if (GameDirSource > 0) {
        ReloadSource();
    } else {
        Report.SourceNotes = NotesAboutTheSource() + NoSourceNotes;
        ShowReport();
    }

    SetCheckBox(CheckBox1, settings.ReadBool(GeneralSection, QStringLiteral("CopySelected"), false),
                &TForm1::CheckBox1Click);
    SetCheckBox(CheckBox2, settings.ReadBool(GeneralSection, QStringLiteral("SortByName"), false),
                &TForm1::CheckBox2Click);
    SetCheckBox(CheckBox4, settings.ReadBool(GeneralSection, QStringLiteral("SearchTexts"), false),
                &TForm1::CheckBox4Click);

    ResetDetailStyle();
}

// ---------------------------------------------------------------------------
// Handlers

void TForm1::ListBox1Click()
{
    ShowDeclaration();
}

void TForm1::Edit1Change()
{
    RefreshList(Edit1->text());
}

void TForm1::SpeedButton1Click()
{
    RefreshList(QString());
}

void TForm1::RadioButton1Click()
{
    RefreshList(Edit1->text());
}

void TForm1::RadioButton2Click()
{
    RefreshList(Edit1->text());
}

void TForm1::ComboBox1Select()
{
    SelectGroup(ComboBox1->currentIndex());
}

void TForm1::SpeedButton4Click()
{
    const GFile *group = GroupAt(ComboBox1->currentIndex());
    if (!group)
        return;
    // A group not read has no text to open; the pane says how to read it.
    if (!group->Loaded) {
        ShowReport();
        return;
    }
    OpenGroupFile(*group, platform_, WorkFolder);
}

void TForm1::SpeedButton3Click()
{
    if (ChooseGameDir())
        ReloadSource();
}

void TForm1::SpeedButton5Click()
{
}

void TForm1::ListBox1DblClick()
{
    OpenFunctionSource();
}

void TForm1::CheckBox2Click()
{
    StoreSettings([this](IniFile &settings) {
        settings.WriteBool(GeneralSection, QStringLiteral("SortByName"), CheckBox2->isChecked());
    });
    RefreshList(Edit1->text());
}

void TForm1::CheckBox1Click()
{
    StoreSettings([this](IniFile &settings) {
        settings.WriteBool(GeneralSection, QStringLiteral("CopySelected"), CheckBox1->isChecked());
    });
}

void TForm1::CheckBox3Click()
{
    const int n = ComboBox1->currentIndex();
    GFile *group = GroupAt(n);
    if (!group) {
        // Without groups there is nothing to load; the box does not keep a tick
        // that would promise otherwise.
        SetCheckBox(CheckBox3, false, &TForm1::CheckBox3Click);
        return;
    }
    group->Load = CheckBox3->isChecked();
    StoreSettings([&](IniFile &settings) { settings.WriteBool(FileSection(n), QStringLiteral("load"), group->Load); });
    if (group->Load) {
        const GroupLoadResult result = LoadGroup(n, AppendMemoLine);
        if (result.Failure)
            Report.SourceNotes << result.Failure->Line();
        SelectGroup(n);
        ShowReport();
    }
}

void TForm1::StartGitFor(const QString &path)
{
    if (!gitSession_ && MayLieInRepository(path))
        gitSession_.emplace();
}

void TForm1::CheckBox4Click()
{
    StoreSettings([this](IniFile &settings) {
        settings.WriteBool(GeneralSection, QStringLiteral("SearchTexts"), CheckBox4->isChecked());
    });
    RefreshList(Edit1->text());
}

void TForm1::ComboBox2Select()
{
    // A version without a key (a data folder's one build) stores nothing,
    // unless it takes the place of a version from the folder's history.
    const QString key = ComboBox2->currentData().toString();
    if (key.isEmpty() && ChosenCommit.isEmpty())
        return;
    StoreSettings([&key](IniFile &settings) { settings.WriteString(QStringLiteral("SC2"), QStringLiteral("PatchVersion"), key); });
    ReloadSource();
}

// ---------------------------------------------------------------------------
// Operations

void ResetListMaps()
{
    ListGroup.clear();
    ListKind.clear();
    ListLast = -1;
}

QString SettingsNotKeptMessage(const QString &cause)
{
    return QStringLiteral("The settings of this run will not be kept: %1").arg(cause);
}

QString NotLoadedMessage(const QString &groupName)
{
    return QStringLiteral("%1 is not loaded: tick \"load\" to read it.").arg(groupName);
}

void ReloadSource()
{
    TForm1 *form = Form1;
    const int current = std::clamp(form->ComboBox1->currentIndex(), 0, GroupCount - 1);
    // Nothing may point into the old groups once they are gone.
    {
        const QSignalBlocker viewBlocker(form->ListBox1);
        const QSignalBlocker selectionBlocker(form->ListBox1->selectionModel());
        form->ListBox1->Show(nullptr, 0, {});
    }
    form->ListBox1->ForgetWidths();
    ResetListMaps();
    form->ComboBox1->clear();
    form->ComboBox2->clear();
    for (auto &slot : Groups)
        slot.reset();
    form->Report = PaneReport();

    LoadPatchVersions();
    form->Edit2->setText(GameDir);
    form->Report.SourceNotes = NotesAboutTheSource();
    CreateGroups();
    SelectGroup(current);
    ShowReport();
}

void ShowReport()
{
    TForm1 *form = Form1;
    QStringList lines = form->Report.SourceNotes;
    const GFile *group = GroupAt(form->ComboBox1->currentIndex());
    if (group && !group->Loaded)
        lines << NotLoadedMessage(group->Name);
    lines << form->Report.LoadLines;

    form->Memo1->clear();
    form->Label1->clear();
    QTextCursor cursor(form->Memo1->document());
    cursor.insertText(lines.join(u'\n'), DefaultFormat());
    form->Report.Shown = true;
    // From the first line: the notes about the source come first.
    ResetDetailStyle();
}

void CreateGroupRecord(int n)
{
    // A new record may take the place of one whose names were measured.
    Form1->ListBox1->ForgetWidths();
    Groups[n] = std::make_unique<GFile>(GroupName(n));
    Form1->ComboBox1->addItem(Groups[n]->Name);
}

void CreateGroups()
{
    for (int n = 0; n < GroupCount; ++n)
        CreateGroupRecord(n);
    {
        IniFile settings(SettingsPath);
        for (int n = 0; n < GroupCount; ++n)
            Groups[n]->Load = settings.ReadBool(FileSection(n), QStringLiteral("load"), true);
    }
    // One load; a group loaded later reads its own. What failed is said
    // with the notes about the source, before the parser's lines.
    QList<int> toLoad;
    for (int n = 0; n < GroupCount; ++n) {
        if (Groups[n]->Load)
            toLoad << n;
    }
    for (const GroupLoadResult &result : LoadGroups(toLoad, AppendMemoLine)) {
        if (result.Failure)
            Form1->Report.SourceNotes << result.Failure->Line();
    }
}

void RefreshList(const QString &search)
{
    const int g = Form1->ComboBox1->currentIndex();
    const int kind = Form1->RadioButton1->isChecked()   ? KindFunction
                     : Form1->RadioButton2->isChecked() ? KindConstant
                                                        : 0;
    const GFile *group = GroupAt(g);
    std::vector<int> rows =
        ListRows(group, kind, search, Form1->CheckBox2->isChecked(), Form1->CheckBox4->isChecked());

    // The maps keep their capacity from one keystroke to the next.
    ListLast = int(rows.size()) - 1;
    ListGroup.assign(rows.size(), g);
    ListKind.assign(rows.size(), kind);

    // A refill is the program's own doing: it shows no declaration.
    DeclarationListView *list = Form1->ListBox1;
    const QSignalBlocker viewBlocker(list);
    const QSignalBlocker selectionBlocker(list->selectionModel());
    list->Show(group, kind, std::move(rows));
}

void SelectGroup(int n)
{
    Form1->ComboBox1->setCurrentIndex(n);
    const GFile *group = GroupAt(n);
    if (group)
        SetCheckBox(Form1->CheckBox3, group->Load, &TForm1::CheckBox3Click);
    RefreshList(Form1->Edit1->text());
    // A group not loaded says so in the pane; a report on show follows the group.
    if (group && (!group->Loaded || Form1->Report.Shown))
        ShowReport();
}

bool ChooseGameDir()
{
    // The dialog opens where the game is believed to be, else at home.
    const QString start = !GameDir.isEmpty() && QFileInfo(GameDir).isDir() ? GameDir : QDir::homePath();
    const std::optional<QString> folder = Form1->Services().ChooseFolder(ChooseFolderTitle, start);
    if (!folder)
        return false;
    const QString candidate = AsGameDir(*folder);
    if (!FolderSource(candidate)) {
        Form1->Services().ShowMessage(RefusalMessage(*folder));
        return false;
    }
    GameDir = candidate;
    GameDirSource = 2;
    Form1->Edit2->setText(GameDir);
    Form1->StoreSettings([&candidate](IniFile &settings) {
        settings.WriteString(QStringLiteral("SC2"), QStringLiteral("CustomPath"), candidate);
    });
    return true;
}

void LoadPatchVersions()
{
    // Each version is listed by its label and keeps its key (a patch
    // folder's name, a commit id) as the item's data; a data folder as it
    // stands is shown by its build label, which has no key.
    ListedSource = FolderSource(GameDir);
    ChosenCommit.clear();
    Form1->historyNote_.clear();
    if (!ListedSource)
        return;
    const Source &source = *ListedSource;
    QList<int> offered;
    QStringList keys;
    for (qsizetype i = 0; i < source.Versions.size(); ++i) {
        if (source.Versions[i].Offered) {
            offered << int(i);
            keys << source.Versions[i].Key;
        }
    }
    // The stored key, else the newest: patch folders are listed oldest
    // first, a history newest first.
    IniFile settings(SettingsPath);
    const int chosen = ChoosePatchPosition(keys, settings);
    const bool newestFirst = ListsNewestFirst(source);
    const auto listed = [&](qsizetype i) { return newestFirst ? offered.size() - 1 - i : i; };
    for (qsizetype i = 0; i < offered.size(); ++i) {
        const SourceVersion &version = source.Versions[offered[listed(i)]];
        Form1->ComboBox2->addItem(ChooserText(version), version.Key);
    }
    Form1->ComboBox2->setCurrentIndex(chosen >= 0 ? int(listed(chosen)) : -1);
    Form1->FitVersionChooser();
    const SourceVersion *version = chosen >= 0 ? &source.Versions[offered[chosen]] : nullptr;
    const QString key = version ? version->Key : QString();
    VersionPath = source.Kind == SourceKind::GameFolder ? VersionPathFor(key) : QString();
    ChosenCommit = version && version->Files.Kind == GroupSource::From::Commit ? key : QString();
    // Why nothing can be read, when that is so (a CASC install).
    Form1->sourceNotice_ = version ? version->Notice : source.Notice;
    Form1->historyNote_ = source.HistoryNote;
}

void ShowDeclaration()
{
    const int r = SelectedRow();
    if (r < 0 || r > ListLast)
        return;
    const int g = ListGroup[r];
    const int k = ListKind[r];
    const QString t = Form1->ListBox1->text(r);

    Form1->Memo1->clear();
    Form1->Report.Shown = false;
    const DeclarationView view = FindDeclaration(GroupAt(g), k, t);
    ColourDeclaration(k, view.Declaration);
    ShowMeaning(view);
    ShowSince(k, view.Name);
    // The pane, the label and the index describe the shown declaration before
    // the clipboard is touched, so a clipboard failure leaves them consistent
    // and a double-click still opens the function on the row.
    Form1->Label1->setText(view.Label);
    Form1->Label1->adjustSize();
    SelectedIndex = view.Position;
    if (Form1->CheckBox1->isChecked())
        CopyToClipboard(view.Name);
}

void ColourDeclaration(int kind, const QString &text)
{
    QTextCursor cursor = Form1->Memo1->textCursor();
    const QTextCharFormat plain = DefaultFormat();
    for (const ColourRun &run : ColourRuns(kind, text)) {
        QTextCharFormat format = plain;
        switch (run.Style) {
        case RunStyle::TypeWord:
            format.setForeground(QColor(0x00, 0x00, 0x80));
            format.setFontWeight(QFont::Bold);
            break;
        case RunStyle::Name:
            format.setForeground(QColor(0x80, 0x00, 0x80));
            break;
        case RunStyle::Default:
            break;
        }
        cursor.insertText(text.mid(run.Start, run.Length), format);
    }
    Form1->Memo1->setTextCursor(cursor);
}

void ShowMeaning(const DeclarationView &view)
{
    QTextEdit *memo = Form1->Memo1;
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    const QTextCharFormat plain = DefaultFormat();
    // Each text on lines of its own below what the pane holds.
    auto addLines = [&cursor, &plain](const QString &text, const QTextCharFormat &format = QTextCharFormat()) {
        cursor.insertBlock();
        cursor.insertText(text, format.isEmpty() ? plain : format);
    };

    const TriggerView &trigger = view.Trigger;
    if (!trigger.Title.isEmpty()) {
        QTextCharFormat bold = plain;
        bold.setFontWeight(QFont::Bold);
        addLines(trigger.Title, bold);
    }
    if (!trigger.GrammarParts.empty()) {
        cursor.insertBlock();
        QTextCharFormat italic = plain;
        italic.setFontItalic(true);
        for (const GrammarPiece &piece : trigger.GrammarParts)
            cursor.insertText(piece.Text, piece.Parameter ? italic : plain);
    }
    if (!trigger.Hint.isEmpty())
        addLines(trigger.Hint);
    if (!view.Section.isEmpty())
        addLines(QStringLiteral("section: ") + view.Section);
    if (!view.Notes.isEmpty()) {
        // As comments read in an editor.
        QTextCharFormat comment = plain;
        comment.setForeground(QColor(0x00, 0x80, 0x00));
        addLines(view.Notes, comment);
    }
    if (!view.Remark.isEmpty()) {
        QTextCharFormat remark = plain;
        if (IsBlizzardOnlyRemark(view.Remark)) {
            remark.setForeground(QColor(0xC0, 0x00, 0x00));
            remark.setFontWeight(QFont::Bold);
        }
        addLines(QStringLiteral("remark: ") + view.Remark, remark);
    }
    // The declaration stays in sight.
    memo->moveCursor(QTextCursor::Start);
}

void ShowSince(int kind, const QString &name)
{
    TForm1 *form = Form1;
    TForm1::Since &since = form->since_;
    since.Start = -1;
    if (!ListedSource || ListedSource->Head.isEmpty() || name.isEmpty())
        return;
    since.Kind = kind;
    since.Name = name;
    since.Start = form->Memo1->document()->characterCount() - 1;
    // Once per repository and HEAD for the run; a build that failed is
    // tried again at the next start.
    if (since.Folder != ListedSource->Path || since.Head != ListedSource->Head)
        form->StartSinceBuild();
    form->WriteSinceLines();
}

void TForm1::StartSinceBuild()
{
    StopSinceBuild();
    since_.Folder = ListedSource->Path;
    since_.Head = ListedSource->Head;
    since_.Building = true;
    since_.Done = 0;
    since_.Total = 0;
    since_.Built = SinceIndexBuilt();
    const int generation = ++since_.Generation;
    sinceStop_ = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> stop = sinceStop_;
    const QString folder = since_.Folder;
    const QString cache = CacheFolder;
    // The core works synchronously; what it tells reaches the window as
    // queued calls, which are dropped should the window be gone by then.
    sinceThread_.reset(QThread::create([this, generation, stop, folder, cache] {
        SinceIndexBuilt built = SinceIndexFor(folder, cache, [&](int done, int total) {
            QMetaObject::invokeMethod(this, [this, generation, done, total] { SinceProgressed(generation, done, total); },
                                      Qt::QueuedConnection);
            return !stop->load();
        });
        QMetaObject::invokeMethod(this, [this, generation, built = std::move(built)] { SinceFinished(generation, built); },
                                  Qt::QueuedConnection);
    }));
    sinceThread_->start(QThread::LowPriority);
}

void TForm1::StopSinceBuild()
{
    if (!sinceThread_)
        return;
    sinceStop_->store(true);
    sinceThread_->wait();
    sinceThread_.reset();
    since_.Building = false;
}

void TForm1::SinceProgressed(int generation, int done, int total)
{
    if (generation != since_.Generation || !since_.Building)
        return;
    since_.Done = done;
    since_.Total = total;
    WriteSinceLines();
}

void TForm1::SinceFinished(int generation, const SinceIndexBuilt &built)
{
    if (generation != since_.Generation)
        return;
    if (sinceThread_) {
        sinceThread_->wait();
        sinceThread_.reset();
    }
    since_.Building = false;
    since_.Built = built;
    WriteSinceLines();
}

void TForm1::WriteSinceLines()
{
    // Only below a declaration of the source the index is read for.
    if (Report.Shown || since_.Start < 0 || !ListedSource || ListedSource->Path != since_.Folder)
        return;
    QStringList lines;
    if (since_.Building) {
        lines << (since_.Total > 0 ? QStringLiteral("Since when: reading the history, %1 of %2 versions…")
                                         .arg(since_.Done)
                                         .arg(since_.Total)
                                   : QStringLiteral("Since when: reading the history…"));
    } else if (since_.Built.Index) {
        const ApiRecordKind kind = since_.Kind == KindFunction ? ApiRecordKind::Function : ApiRecordKind::Constant;
        lines << SinceLines(*since_.Built.Index, kind, since_.Name) << since_.Built.LeftOut;
    } else if (!since_.Built.Failure.isEmpty()) {
        lines << QStringLiteral("Since when: ") + since_.Built.Failure;
    }
    QTextDocument *document = Memo1->document();
    QTextCursor cursor(document);
    cursor.setPosition(std::min(since_.Start, document->characterCount() - 1));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    for (const QString &line : lines) {
        cursor.insertBlock();
        cursor.insertText(line, DefaultFormat());
    }
}

void CopyToClipboard(const QString &text)
{
    Form1->Services().SetClipboardText(text);
}

void ResetDetailStyle()
{
    QTextCursor cursor = Form1->Memo1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    Form1->Memo1->setTextCursor(cursor);
    Form1->Memo1->setCurrentCharFormat(DefaultFormat());
}

void OpenFunctionSource()
{
    const int r = SelectedRow();
    if (r < 0 || r > ListLast)
        return;
    const int g = ListGroup[r];
    if (ListKind[r] != KindFunction)
        return;
    const GFile *group = GroupAt(g);
    if (!group || SelectedIndex < 0 || SelectedIndex > group->LastFunction)
        return;
    const GFunction &function = group->Functions[SelectedIndex];
    if (function.Native) {
        const QString message =
            QStringLiteral("%1 is built into the game: it has no Galaxy source.").arg(group->Text(function.Name));
        // Said once, however often the row is opened.
        if (Form1->Memo1->document()->lastBlock().text() != message)
            AppendPaneLine(message);
        return;
    }
    OpenFunctionFile(*group, function, Form1->Services(), WorkFolder);
}

void AppendMemoLine(const QString &line)
{
    Form1->Report.LoadLines << line;
    AppendPaneLine(line);
}

void AppendPaneLine(const QString &line)
{
    QTextEdit *memo = Form1->Memo1;
    QTextCursor cursor(memo->document());
    cursor.movePosition(QTextCursor::End);
    if (!memo->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line, DefaultFormat());
}
