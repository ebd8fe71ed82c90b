#pragma once

#include "settings/storagefolders.h"

#include <QString>

// The folders of this run: the executable's own folder for a portable copy,
// the user's configuration and data folders for an installed one.
StorageFolders StorageFoldersOfThisRun();

// Creates the folders and points SettingsPath at the settings file and
// WorkFolder at the folder for logs and exports: an installed copy's data
// folder, or startFolder (the folder the program was started in) for a
// portable one. The current directory is never changed.
void UseStorageFolders(const StorageFolders &folders, const QString &startFolder);
