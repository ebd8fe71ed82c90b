#pragma once

// Folders of extracted game data: a checkout of the public game-data mirror,
// or the TriggerLibs files pulled out of a CASC install with an extraction
// tool. Such folders come from Windows tools and mirrors that change letter
// case between builds, so every name here is looked up ignoring case.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A data folder as found: the folder that was named, the TriggerLibs folder
// inside it and the label the build is shown under.
struct DataFolder
{
    QString Folder;       // as given
    QString TriggerLibs;  // the real path of its TriggerLibs folder
    QString BuildLabel;   // "B65895", or the folder's name when no BuildId.txt says it
};

// The entry of folder whose name equals name ignoring case: the exact name
// when it exists, else the first match in name order. Only folders when
// wantFolder, only files otherwise. The full path, or nothing.
std::optional<QString> FindIgnoringCase(const QString &folder, const QString &name, bool wantFolder);

// The TriggerLibs folder of folder: the first of
// mods/core.sc2mod/base.sc2data/TriggerLibs, base.sc2data/TriggerLibs,
// TriggerLibs and the folder itself that holds natives.galaxy or
// NativeLib.galaxy. Nothing when none does.
std::optional<QString> FindTriggerLibs(const QString &folder);

// The first line of BuildId.txt beside the TriggerLibs folder, else the name
// of the folder that holds it.
QString BuildLabelFor(const QString &triggerLibs);

// The rules above for a data folder that is not on disk (a commit of a git
// repository, say), through a look-up of its own. Paths are relative and
// separated by "/"; the look-up matches each component ignoring case.
struct DataFolderLookup
{
    std::function<bool(const QString &relativeFile)> FileExists;
    // The file's bytes, or nothing when it is missing or cannot be read.
    std::function<std::optional<QByteArray>(const QString &relativeFile)> ReadFile;
};

// The TriggerLibs folder relative to the data folder, by the order of
// FindTriggerLibs ("" for the folder itself); nothing when none holds
// natives.galaxy or NativeLib.galaxy.
std::optional<QString> FindTriggerLibsWith(const DataFolderLookup &folder);

// The label a BuildId.txt gives: its first line (at most 1 KB of it),
// trimmed; empty when that line is.
QString BuildLabelFromText(QByteArrayView buildId);

// Where BuildId.txt lies for a TriggerLibs folder: beside it, as a path
// relative to the same folder as triggerLibs; nothing when triggerLibs is
// that folder itself (BuildId.txt would lie above it).
std::optional<QString> BuildIdPathFor(const QString &triggerLibs);

// folder read as a data folder; nothing when it is not one.
std::optional<DataFolder> FindDataFolder(const QString &folder);

// The names, relative to the TriggerLibs folder and separated by "/", that
// make up group n of a data folder, in reading order:
//   0  natives.galaxy
//   1  NativeLib_h.galaxy when present, then NativeLib.galaxy
//   2  what GameData/GameDataAllNatives.galaxy includes, in its order; the
//      18 files of the archive catalogue when that file cannot be read.
QStringList DataFolderGroupFiles(const QString &triggerLibs, int n);

// The same, with the TriggerLibs folder seen through a look-up whose paths
// are relative to it.
QStringList DataFolderGroupFilesWith(const DataFolderLookup &triggerLibs, int n);

// The names included by the text of GameDataAllNatives.galaxy, in order:
// each line include "TriggerLibs/GameData/<name>" gives "GameData/<name>".
QStringList IncludedGameDataFiles(const QByteArray &includeList);

// The bytes of each named file (relative to triggerLibs, each component
// found ignoring case), in order; nothing for a file that is missing, is not
// a regular file or cannot be read. Never waits on a pipe or a device.
QList<std::optional<QByteArray>> ReadDataFolderFiles(const QString &triggerLibs, const QStringList &names);

// The name a marker line shows for a name of DataFolderGroupFiles: the part
// after its last "/".
QString DataFileMarkerName(const QString &name);

// A game folder whose chosen version keeps no patch.SC2Archive while the
// folder holds SC2Data/: the files live in CASC storage, which is not read.
// versionFolder is the chosen Versions folder's name, empty for none.
bool IsCascInstall(const QString &gameDir, const QString &versionFolder);

// What a path the user named holds.
enum class SourceFolderKind { Neither, GameFolder, DataFolder };
SourceFolderKind ClassifySourceFolder(const QString &folder);

// The text shown when a game folder keeps its files in CASC storage.
extern const QString CascMessage;

// The text shown when a path named on the command line holds neither kind.
QString NeitherGameNorDataMessage(const QString &path);
