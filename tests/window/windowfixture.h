#pragma once

#include "support/fixturegame.h"
#include "support/recordingplatform.h"
#include "support/testfiles.h"

#include "app/application.h"
#include "app/globals.h"
#include "app/unit1.h"

#include <QTemporaryDir>
#include <memory>
#include <optional>

// One program run for a window test: a temporary folder that is the current
// directory and holds the settings file, a platform recorder, and the window
// built through the program's own start-up.
struct WindowRun
{
    WindowRun()
    {
        ResetGlobals();
        SettingsPath = dir.path() + QStringLiteral("/settings.ini");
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

    QTemporaryDir dir;
    std::optional<ScopedCurrentDir> cwd;
    RecordingPlatform platform;
    QString gameDir;
    std::unique_ptr<TForm1> form;
};

// The rows of a list widget as one line each.
#include <QListWidget>
inline QStringList Rows(const QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}
