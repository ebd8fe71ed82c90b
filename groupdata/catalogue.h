#pragma once

#include <QString>
#include <QStringList>

// The archive every group is read from, inside a patch folder of the game.
extern const QString ArchiveFileName;

// Name of group n (0 "Natives", 1 "Triggers", 2 "Game Data").
QString GroupName(int n);

// The files of group n in reading order, relative to TriggerLibsPath
// ("natives.galaxy"; "NativeLib.galaxy"; the 18 files under "GameData\").
QStringList GroupFiles(int n);

// Folder inside the game archive that holds the declaration files.
extern const QString DefaultTriggerLibsPath;   // "Mods\Core.SC2Mod\Base.SC2Data\TriggerLibs\"

// The inner name of a catalogue name, for instance
// "...\TriggerLibs\GameData\Abil.galaxy" for "GameData\Abil.galaxy".
QString InnerNameFor(const QString &triggerLibsPath, const QString &catalogueName);

