#pragma once

// Folders of extracted game data: a checkout of the public game-data mirror,
// or the TriggerLibs files pulled out of a CASC install with an extraction
// tool. Such folders come from Windows tools and mirrors that change letter
// case between builds, so every name here is looked up ignoring case.

#include "base/pathlookup.h"
#include "base/safefile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The largest declaration file read; the game's are well under 1 MB.
inline constexpr qint64 MaxDataFileBytes = qint64(64) * 1024 * 1024;
// The most of BuildId.txt read: its first line names the build.
inline constexpr qint64 MaxBuildIdBytes = 1024;

// Where the files of a data folder are: a folder on disk, or a commit of a
// repository. Paths are relative to the data folder, components separated
// by "/" and matched ignoring case; "" is the data folder itself.
class DataFiles
{
public:
    virtual ~DataFiles();
    // The real relative path of a file or folder, found ignoring case.
    virtual std::optional<QString> Find(const QString &relative, EntryWanted wanted) = 0;
    // A file's bytes (relative as Find gave it), at most maxBytes.
    virtual FileBytes Read(const QString &relative, qint64 maxBytes) = 0;
    // The first line of a file, reading at most maxBytes of it.
    virtual std::optional<QByteArray> ReadFirstLine(const QString &relative, qint64 maxBytes);
    // The name of the folder that holds relative ("" for the data folder's own).
    virtual QString ParentName(const QString &relative) = 0;
};

// A data folder on disk.
class DiskDataFiles : public DataFiles
{
public:
    explicit DiskDataFiles(QString folder);
    std::optional<QString> Find(const QString &relative, EntryWanted wanted) override;
    FileBytes Read(const QString &relative, qint64 maxBytes) override;
    std::optional<QByteArray> ReadFirstLine(const QString &relative, qint64 maxBytes) override;
    QString ParentName(const QString &relative) override;
    // The full path of a relative path.
    QString PathOf(const QString &relative) const;

private:
    QString folder_;
    PathLookup lookup_;
};

// A data folder as found: the folder that was named, the TriggerLibs folder
// inside it and the label the build is shown under.
struct DataFolder
{
    QString Folder;       // as given
    QString TriggerLibs;  // the real path of its TriggerLibs folder
    QString BuildLabel;   // "B65895", or the folder's name when no BuildId.txt says it
};

// The TriggerLibs folder of the data: the first of
// mods/core.sc2mod/base.sc2data/TriggerLibs, base.sc2data/TriggerLibs,
// TriggerLibs and the data folder itself that holds natives.galaxy or
// NativeLib.galaxy, as a relative path. Nothing when none does.
std::optional<QString> FindTriggerLibs(DataFiles &files);
std::optional<QString> FindTriggerLibs(const QString &folder);   // the full path

// The first line of BuildId.txt beside the TriggerLibs folder (at most
// 1 KB of it is read), else the name of the folder that holds TriggerLibs.
QString BuildLabelOf(DataFiles &files, const QString &triggerLibs);

// folder read as a data folder; nothing when it is not one.
std::optional<DataFolder> FindDataFolder(const QString &folder);

// The names, relative to the TriggerLibs folder and separated by "/", that
// make up group n of a data folder, in reading order:
//   0  natives.galaxy
//   1  NativeLib_h.galaxy when present, then NativeLib.galaxy
//   2  what GameData/GameDataAllNatives.galaxy includes, in its order; the
//      18 files of the archive catalogue when that file cannot be read.
QStringList DataFolderGroupFiles(DataFiles &files, const QString &triggerLibs, int n);
QStringList DataFolderGroupFiles(const QString &triggerLibs, int n);   // a TriggerLibs folder on disk

// The names included by the text of GameDataAllNatives.galaxy, in order:
// each line include "TriggerLibs/GameData/<name>" gives "GameData/<name>".
QStringList IncludedGameDataFiles(const QByteArray &includeList);

// The name a marker line shows for a name of DataFolderGroupFiles: the part
// after its last "/".
QString DataFileMarkerName(const QString &name);

// A game folder whose chosen version keeps no patch.SC2Archive while the
// folder holds SC2Data/: the files live in CASC storage, which is not read.
// versionFolder is the chosen Versions folder's name, empty for none.
bool IsCascInstall(const QString &gameDir, const QString &versionFolder);

// What a folder the user named holds. A folder that holds the game but no
// patch archive (a CASC install) and also a data folder's files is a data
// folder: the files it holds can be read, the game's cannot.
enum class SourceFolderKind { Neither, GameFolder, DataFolder };
SourceFolderKind ClassifySourceFolder(const QString &folder);

// The text shown when a game folder keeps its files in CASC storage.
extern const QString CascMessage;

// The text shown when a path the user named holds neither kind.
QString NeitherGameNorDataMessage(const QString &path);
