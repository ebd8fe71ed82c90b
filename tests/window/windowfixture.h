#pragma once

#include "support/window/fixturegame.h"
#include "support/window/recordingplatform.h"
#include "support/testfiles.h"

#include "app/application.h"
#include "app/declarationlist.h"
#include "app/globals.h"
#include "app/unit1.h"

#include <QTemporaryDir>
#include <QTest>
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
