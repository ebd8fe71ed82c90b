#pragma once

#include <QString>
#include <functional>

// Where the program keeps what it writes: the settings file, and the folder
// that receives the parse logs and the exported files ("Galaxy").
struct StorageFolders
{
    QString SettingsFile;
    // Empty: the current directory, as the user started the program.
    QString WorkFolder;

    bool operator==(const StorageFolders &) const = default;
};

// A copy of the program whose own folder is writable, or already holds
// settings.ini, is portable: settings beside the executable, logs and exports
// in the current directory. Any other copy is installed (a read-only prefix
// such as /usr): settings under configFolder, logs and exports under
// dataFolder, so a start from the desktop menu writes nothing into the home
// folder itself. canWrite tells whether files can be created in a folder.
StorageFolders ChooseStorageFolders(const QString &exeDir,
                                    const std::function<bool(const QString &folder)> &canWrite,
                                    const QString &configFolder, const QString &dataFolder);

// True when a file can be created in the folder: tried with a temporary file,
// since permission bits do not tell about read-only mounts.
bool FolderAcceptsFiles(const QString &folder);
