#include "app/globals.h"

#include "browser/declist.h"
#include "browser/detail.h"
#include "sources/records.h"

#include <QCoreApplication>
#include <QDir>

const QString PathSeparator = QDir::separator();

QString SettingsPath;
QString TriggerLibsPath;
QString GameDir;
int GameDirSource = 0;
QString VersionPath;

void ResetGlobals()
{
    // Without an application object (some tools) the current directory stands in.
    const QString exeDir = QCoreApplication::instance()
        ? QCoreApplication::applicationDirPath()
        : QDir::currentPath();
    SettingsPath = QDir::toNativeSeparators(exeDir) + PathSeparator + QStringLiteral("settings.ini");
    TriggerLibsPath = QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\");
    GameDir.clear();
    GameDirSource = 0;
    VersionPath.clear();
    for (auto &slot : Groups)
        slot.reset();
    ResetListMaps();
    SelectedIndex = 0;
}
