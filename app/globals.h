#pragma once

#include <QString>

// Module-wide state of the program. Each global holds its load value after
// ResetGlobals(), so a test can start from the state the program starts in.

// The platform's path separator, used wherever a folder text is formed.
// Names inside the game archive always use "\" instead.
extern const QString PathSeparator;

// Full path of the settings file: the executable's folder + separator + "settings.ini".
extern QString SettingsPath;
// Folder inside the game archive that holds the declaration files.
extern QString TriggerLibsPath;
// Game installation folder, ending with the separator; empty when unknown.
extern QString GameDir;
// How GameDir was found: 0 not found, 1 registry, 2 settings file or user choice.
extern int GameDirSource;
// "Versions" + separator + patch folder + separator, relative to GameDir.
extern QString VersionPath;

// Puts every global of the program back to its load value, the group table,
// the list maps and the selected index included. Call before the first window.
void ResetGlobals();
