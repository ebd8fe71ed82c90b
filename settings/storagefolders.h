#pragma once

#include <QString>

// Where the program keeps what it writes: the settings file, and the folder
// that receives the parse logs and the exported files ("Galaxy").
struct StorageFolders
{
    QString SettingsFile;
    // Empty: the current directory, as the user started the program.
    QString WorkFolder;

    bool operator==(const StorageFolders &) const = default;
};

// A copy of the program is portable when settings.ini already stands beside
// the executable (set up so on purpose, or written there by an older
// version), or when it runs from its build tree (a CMakeCache.txt in its
// folder or the folder above): settings beside the executable, logs and
// exports in the current directory. Every other copy is installed, wherever
// it lies and whether or not its folder is writable (~/.local/bin is):
// settings under configFolder, logs and exports under dataFolder.
StorageFolders ChooseStorageFolders(const QString &exeDir, const QString &configFolder, const QString &dataFolder);
