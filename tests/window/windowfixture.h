#pragma once

#include "support/window/fixturegame.h"
#include "support/window/recordingplatform.h"
#include "support/testfiles.h"

#include "app/application.h"
#include "app/declarationlist.h"
#include "app/globals.h"
#include "app/unit1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <memory>
#include <optional>

// One program run for a window test: a temporary folder that holds the
// settings file and is the program's work folder (and the current
// directory), a platform recorder, and the window built through the
// program's own start-up.
struct WindowRun
{
    WindowRun()
    {
        ResetGlobals();
        SettingsPath = dir.path() + QStringLiteral("/settings.ini");
        WorkFolder = dir.path();
        ReaderPath = QStringLiteral(QUILLMARK_READER);
        CacheFolder = dir.path() + QStringLiteral("/cache");
        cwd.emplace(dir.path());
    }

    ~WindowRun()
    {
        form.reset();
        cwd.reset();
    }

    // A game folder with the given files, registered at registry location 1.
    QString AddGameInRegistry(const QMap<QString, QByteArray> &files = SmallGameFiles())
    {
        gameDir = MakeFixtureGame(dir.path(), files);
        RegisterGame(platform, gameDir);
        return gameDir;
    }

    bool WriteSettings(const QByteArray &text)
    {
        return WriteFileBytes(SettingsPath, text);
    }

    QByteArray Settings() const { return ReadFileBytes(SettingsPath); }

    // Runs the start-up; false when it ended with an error and no window.
    bool Start()
    {
        form = StartProgram(platform);
        return form != nullptr;
    }

    // The game in the registry, start-up, and the window shown on screen.
    bool StartShown(const QMap<QString, QByteArray> &files = SmallGameFiles(),
                    const QStringList &patchFolders = {QStringLiteral("Base100")})
    {
        gameDir = MakeFixtureGame(dir.path(), files, patchFolders);
        if (gameDir.isEmpty())
            return false;
        RegisterGame(platform, gameDir);
        if (!Start())
            return false;
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }

    // Closes the window and starts the program again, as a second run of
    // it in the same folders would.
    bool Restart()
    {
        form.reset();
        const QString settings = SettingsPath;
        const QString cache = CacheFolder;
        ResetGlobals();
        SettingsPath = settings;
        WorkFolder = dir.path();
        ReaderPath = QStringLiteral(QUILLMARK_READER);
        CacheFolder = cache;
        platform.Calls.clear();
        return Start();
    }

    // The recorded calls that begin with prefix, in order.
    QStringList CallsStartingWith(const QString &prefix) const
    {
        QStringList calls;
        for (const QString &call : platform.Calls) {
            if (call.startsWith(prefix))
                calls << call;
        }
        return calls;
    }

    QTemporaryDir dir;
    std::optional<ScopedCurrentDir> cwd;
    RecordingPlatform platform;
    QString gameDir;
    std::unique_ptr<TForm1> form;
};

// Clicks (or double-clicks) row r of the list with the mouse.
inline void ClickRow(DeclarationListView *list, int row)
{
    const QRect rect = list->visualRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

inline void DoubleClickRow(DeclarationListView *list, int row)
{
    const QRect rect = list->visualRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// The rows of the list as one line each.
inline QStringList Rows(const DeclarationListView *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->model()->data(list->item(i)).toString();
    return rows;
}

// The last column of button's caption that holds ink, in the window's own
// pixels, drawn in a copy of the control wide enough for any caption.
inline int LastInkedColumn(const QAbstractButton *button)
{
    std::unique_ptr<QAbstractButton> copy;
    if (qobject_cast<const QRadioButton *>(button))
        copy = std::make_unique<QRadioButton>(button->text());
    else
        copy = std::make_unique<QCheckBox>(button->text());
    copy->setFont(button->font());
    copy->setPalette(button->palette());
    copy->resize(4 * button->width() + 200, button->height());
    const QImage image = copy->grab().toImage();
    const QColor background = image.pixelColor(image.width() - 1, 0);
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != background)
                last = x;
        }
    }
    return last < 0 ? -1 : int(std::ceil((last + 1) / image.devicePixelRatio())) - 1;
}

// The captions of the window that are cut short, one line each: a check box
// or radio button whose caption's ink runs past the control, past the frame
// that holds it or into the list; a flat button narrower than its caption.
// checked: how many shown captioned controls were looked at.
inline QStringList CaptionsCut(TForm1 *form, int *checked)
{
    QList<QAbstractButton *> buttons = form->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    for (QGroupBox *frame : form->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly))
        buttons << frame->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    QStringList cut;
    *checked = 0;
    for (QAbstractButton *button : buttons) {
        if (button->isHidden())
            continue;
        ++*checked;
        const QString what = button->text();
        if (qobject_cast<QToolButton *>(button)) {
            if (button->width() < button->sizeHint().width())
                cut << QStringLiteral("%1: %2 wide, needs %3").arg(what).arg(button->width()).arg(button->sizeHint().width());
            continue;
        }
        const int ink = LastInkedColumn(button);
        QWidget *holder = button->parentWidget();
        if (ink < 0 || ink >= button->width())
            cut << QStringLiteral("%1: ink to %2, %3 wide").arg(what).arg(ink).arg(button->width());
        // A frame's own line is its last column.
        else if (holder != form && button->x() + ink >= holder->width() - 1)
            cut << QStringLiteral("%1: ink to %2 in a frame %3 wide").arg(what).arg(button->x() + ink).arg(holder->width());
        else if (holder->mapTo(form, QPoint(button->x() + ink, 0)).x() >= form->ListBox1->x())
            cut << QStringLiteral("%1: ink under the list").arg(what);
        if (holder != form && holder->geometry().right() >= form->ListBox1->x())
            cut << QStringLiteral("%1: its frame under the list").arg(what);
    }
    return cut;
}
