#pragma once

#include <QString>
#include <QStringList>

class IniFile;
class Platform;

// Registry keys (under HKEY_LOCAL_MACHINE) that may hold the game's folder,
// tried in this order, and the value that holds it.
extern const QString RegistryKeyWow64;
extern const QString RegistryKeyNative;
extern const QString InstallPathValue;

// The message shown when no valid game folder is known.
extern const QString NoGameDirMessage;
// Title of the folder dialog.
extern const QString ChooseFolderTitle;

// Sets GameDir and GameDirSource from [SC2] CustomPath when present (the
// registry is then not consulted, even for an empty text), else from the
// registry's InstallPath, else leaves them empty and 0.
void LookUpGameDir(IniFile &settings, Platform &platform);

// True when GameDirSource is not 0 and GameDir + "StarCraft II.exe" is a file.
bool GameDirIsValid();

// True when folder + "StarCraft II.exe" is a file (a link to one counts).
bool HoldsGameExecutable(const QString &folder);

// The patch folders of the game: the folders under GameDir + "Versions"
// whose names begin with "Base" (letter case ignored), hidden entries
// skipped, in ascending order of name.
QStringList FindPatchFolders(const QString &gameDir);

// The position of the patch folder to use: the first entry equal to the stored
// [SC2] PatchVersion (case-sensitive), else the last entry, -1 when none.
int ChoosePatchPosition(const QStringList &folders, IniFile &settings);

// VersionPath for a patch folder name (empty for none): "Versions" + sep + name + sep.
QString VersionPathFor(const QString &folderName);
