#pragma once

#include <QString>
#include <QStringList>

class IniFile;
class RegistryReader;

// Registry keys (under HKEY_LOCAL_MACHINE) that may hold the game's folder,
// tried in this order, and the value that holds it.
extern const QString RegistryKeyWow64;
extern const QString RegistryKeyNative;
extern const QString InstallPathValue;

// The message shown when no valid game folder is known.
extern const QString NoGameDirMessage;
// Title of the folder dialog.
extern const QString ChooseFolderTitle;

// A game folder and how it was found.
struct GameDirFound
{
    QString Dir;      // the folder as found, empty when unknown
    int Source = 0;   // 0 not found, 1 registry, 2 settings file or user choice
};

// The game folder from [SC2] CustomPath when present (the registry is then
// not consulted, even for an empty text), else from the registry's
// InstallPath, else an empty folder with source 0.
GameDirFound LookUpGameDir(IniFile &settings, RegistryReader &registry);

// The registry's part of that look-up: InstallPath under the first location
// whose key exists (the second counts only when the first key is missing).
GameDirFound GameDirFromRegistry(RegistryReader &registry);

// True when the source is not 0 and dir + "StarCraft II.exe" is a file.
bool GameDirIsValid(const QString &dir, int source);

// True when folder + "StarCraft II.exe" is a file (a link to one counts).
bool HoldsGameExecutable(const QString &folder);

// The patch folders of the game: the folders under gameDir + "Versions"
// whose names begin with "Base" (letter case ignored), hidden entries
// skipped, in ascending order of name.
QStringList FindPatchFolders(const QString &gameDir);

// The position of the patch folder to use: the first entry equal to the stored
// [SC2] PatchVersion (case-sensitive), else the last entry, -1 when none.
int ChoosePatchPosition(const QStringList &folders, IniFile &settings);

// VersionPath for a patch folder name (empty for none): "Versions" + sep + name + sep.
QString VersionPathFor(const QString &folderName);
