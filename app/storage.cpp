#include "app/storage.h"

#include "app/globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

StorageFolders StorageFoldersOfThisRun()
{
    return ChooseStorageFolders(QCoreApplication::applicationDirPath(),
                                QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                                QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
}

void UseStorageFolders(const StorageFolders &folders, const QString &startFolder)
{
    // A folder that cannot be made shows later, as the error of the first
    // settings write or file export.
    QDir().mkpath(QFileInfo(folders.SettingsFile).absolutePath());
    SettingsPath = folders.SettingsFile;
    WorkFolder = startFolder;
    if (!folders.WorkFolder.isEmpty() && QDir().mkpath(folders.WorkFolder))
        WorkFolder = folders.WorkFolder;
}
