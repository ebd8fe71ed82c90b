#pragma once

#include "settings/storagefolders.h"

// The folders of this run: the executable's own folder for a portable copy,
// the user's configuration and data folders for an installed one.
StorageFolders StorageFoldersOfThisRun();

// Creates the folders, points SettingsPath at the settings file and, for an
// installed copy, makes the work folder the current directory. Anything that
// takes a relative path from the user must resolve it before this runs.
void UseStorageFolders(const StorageFolders &folders);
