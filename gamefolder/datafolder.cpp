/*
 * Finds and reads folders of extracted game data through the DataFiles interface, so the same
 * search works on a folder on disk (DiskDataFiles, which resolves names ignoring case through its
 * PathLookup) or on any other DataFiles. FindTriggerLibs tries the candidate locations in order
 * and takes the first that holds a declarations file; BuildLabelOf and DataFolderGroupFiles then
 * work relative to the path it returns, where "" is the data folder itself. FindDataFolder joins
 * these for a folder on disk, and ClassifySourceFolder decides whether a folder the user named is
 * a game install, a data folder or neither.
 */
#include "gamefolder/datafolder.h"

#include "gamefolder/gamedir.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

const QString CascMessage = QStringLiteral(
    "This StarCraft II keeps its files in CASC storage, which Quillmark cannot read. "
    "Choose a folder of extracted game data with \"set sc2 dir\", such as a copy of the "
    "public game-data mirror.");

QString NeitherGameNorDataMessage(const QString &path)
{
    return QStringLiteral("\"%1\" holds neither StarCraft II nor its game data").arg(path);
}

namespace {

const QString NativesFile = QStringLiteral("natives.galaxy");
const QString NativeLibFile = QStringLiteral("NativeLib.galaxy");
const QString NativeLibHeaderFile = QStringLiteral("NativeLib_h.galaxy");
const QString GameDataFolder = QStringLiteral("GameData");
const QString IncludeListFile = QStringLiteral("GameDataAllNatives.galaxy");

// Where the TriggerLibs folder may sit inside a data folder, in the order tried.
const QStringList TriggerLibsCandidates = {
    QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs"),
    QStringLiteral("base.sc2data/TriggerLibs"),
    QStringLiteral("TriggerLibs"),
    QString(),
};

// An empty folder is the data folder itself, so "" and "natives.galaxy" give "natives.galaxy"
// rather than "/natives.galaxy".
QString Joined(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

bool HoldsDeclarations(DataFiles &files, const QString &folder)
{
    return files.Find(Joined(folder, NativesFile), EntryWanted::File)
        || files.Find(Joined(folder, NativeLibFile), EntryWanted::File);
}

// "a/b/TriggerLibs" gives "a/b"; a name without a slash, such as "TriggerLibs", gives "", the data
// folder.
QString ParentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace

DataFiles::~DataFiles() = default;

// Reads up to maxBytes in full and then cuts out the first line; a failed read gives nothing.
std::optional<QByteArray> DataFiles::ReadFirstLine(const QString &relative, qint64 maxBytes)
{
    const FileBytes read = Read(relative, maxBytes);
    if (!read.Read())
        return std::nullopt;
    return FirstLineOf(read.Bytes, maxBytes);
}

DiskDataFiles::DiskDataFiles(QString folder)
    : folder_(std::move(folder))
{
}

QString DiskDataFiles::PathOf(const QString &relative) const
{
    return relative.isEmpty() ? folder_ : QDir(folder_).filePath(relative);
}

std::optional<QString> DiskDataFiles::Find(const QString &relative, EntryWanted wanted)
{
    // The empty path is the data folder, which exists as a folder but never as a file.
    if (relative.isEmpty())
        return wanted == EntryWanted::File ? std::nullopt : std::optional<QString>(QString());
    const auto found = lookup_.Resolve(folder_, relative, wanted);
    if (!found)
        return std::nullopt;
    // The lookup gives a full path in the real letter case; making it relative again lets callers
    // hand it back to Read, Find or Joined.
    return QDir(folder_).relativeFilePath(*found);
}

FileBytes DiskDataFiles::Read(const QString &relative, qint64 maxBytes)
{
    return ReadRegularFile(PathOf(relative), maxBytes);
}

std::optional<QByteArray> DiskDataFiles::ReadFirstLine(const QString &relative, qint64 maxBytes)
{
    return ::ReadFirstLine(PathOf(relative), maxBytes);
}

QString DiskDataFiles::ParentName(const QString &relative)
{
    // Cleaning the absolute path first settles "." and ".." so that dir() names the real holder:
    // "base.sc2data/TriggerLibs" gives "base.sc2data", and "" gives the name of the folder above
    // the data folder.
    return QFileInfo(QDir::cleanPath(QDir(PathOf(relative)).absolutePath())).dir().dirName();
}

std::optional<QString> FindTriggerLibs(DataFiles &files)
{
    for (const QString &candidate : TriggerLibsCandidates) {
        // The empty candidate resolves whenever the data folder exists, so it comes last, as the
        // fallback.
        const auto folder = files.Find(candidate, EntryWanted::Folder);
        if (folder && HoldsDeclarations(files, *folder))
            return folder;
    }
    return std::nullopt;
}

std::optional<QString> FindTriggerLibs(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    DiskDataFiles files(folder);
    const auto found = FindTriggerLibs(files);
    if (!found)
        return std::nullopt;
    // An empty result is the data folder itself, returned in QDir's form of the path as given.
    return found->isEmpty() ? QDir(folder).path() : files.PathOf(*found);
}

QString BuildLabelOf(DataFiles &files, const QString &triggerLibs)
{
    // BuildId.txt stands beside TriggerLibs, above the data folder when it
    // is its own TriggerLibs folder.
    const QString parent = triggerLibs.isEmpty() ? QStringLiteral("..") : ParentOf(triggerLibs);
    // For "base.sc2data/TriggerLibs" this looks up "base.sc2data/BuildId.txt", ignoring case.
    if (const auto buildId = files.Find(Joined(parent, QStringLiteral("BuildId.txt")), EntryWanted::File)) {
        if (const auto line = files.ReadFirstLine(*buildId, MaxBuildIdBytes)) {
            const QString first = QString::fromUtf8(*line).trimmed();
            // A blank or whitespace-only first line falls back to the folder name, as does a
            // missing or unreadable file.
            if (!first.isEmpty())
                return first;
        }
    }
    return files.ParentName(triggerLibs);
}

std::optional<DataFolder> FindDataFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    DiskDataFiles files(folder);
    const auto triggerLibs = FindTriggerLibs(files);
    if (!triggerLibs)
        return std::nullopt;
    return DataFolder{folder, triggerLibs->isEmpty() ? QDir(folder).path() : files.PathOf(*triggerLibs),
                      BuildLabelOf(files, *triggerLibs)};
}

QStringList IncludedGameDataFiles(const QByteArray &includeList)
{
    // The game writes forward slashes; a hand-made list may use backslashes.
    static const QRegularExpression include(
        QStringLiteral(R"re(^\s*include\s+"TriggerLibs[/\\]GameData[/\\]([^"/\\]+)")re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // Latin-1 decoding accepts any bytes, and the match reads only the start of each line up to
    // the closing quote, so a "\r" left by Windows line ends does no harm.
    const QString text = QString::fromLatin1(includeList);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QRegularExpressionMatch match = include.match(line);
        // The capture allows no slash, so an include of a deeper path is skipped: include
        // "TriggerLibs/GameData/AbilData.galaxy" gives "GameData/AbilData.galaxy".
        if (match.hasMatch())
            names.append(GameDataFolder + u'/' + match.captured(1));
    }
    return names;
}

QStringList DataFolderGroupFiles(DataFiles &files, const QString &triggerLibs, int n)
{
    // Any n other than the three groups gives an empty list.
    switch (n) {
    case NativesGroup:
        return {NativesFile};
    case TriggersGroup:
        if (files.Find(Joined(triggerLibs, NativeLibHeaderFile), EntryWanted::File))
            return {NativeLibHeaderFile, NativeLibFile};
        return {NativeLibFile};
    case GameDataGroup: {
        const auto list = files.Find(Joined(triggerLibs, GameDataFolder + u'/' + IncludeListFile), EntryWanted::File);
        if (list) {
            const FileBytes read = files.Read(*list, MaxDataFileBytes);
            // A list that is missing or cannot be read falls through to the catalogue's names,
            // whose backslashes are turned into slashes.
            if (read.Read())
                return IncludedGameDataFiles(read.Bytes);
        }
        QStringList names;
        for (QString name : GroupFiles(GameDataGroup))
            names.append(name.replace(u'\\', u'/'));
        return names;
    }
    }
    return {};
}

QStringList DataFolderGroupFiles(const QString &triggerLibs, int n)
{
    // The TriggerLibs folder is itself the data folder here, so the names are looked up under "".
    DiskDataFiles files(triggerLibs);
    return DataFolderGroupFiles(files, QString(), n);
}

QString DataFileMarkerName(const QString &name)
{
    // With no slash, lastIndexOf gives -1 and the whole name is kept.
    return name.mid(name.lastIndexOf(u'/') + 1);
}

bool IsCascInstall(const QString &gameDir, const QString &versionFolder)
{
    if (gameDir.isEmpty() || !FindIgnoringCase(gameDir, QStringLiteral("SC2Data"), EntryWanted::Folder))
        return false;
    // With SC2Data present and no version chosen, the install counts as CASC; a chosen version
    // that is missing or lacks the archive counts too.
    if (versionFolder.isEmpty())
        return true;
    const auto version = ResolveIgnoringCase(gameDir, QStringLiteral("Versions/") + versionFolder, EntryWanted::Folder);
    return !version || !QFileInfo(QDir(*version).filePath(ArchiveFileName)).isFile();
}

SourceFolderKind ClassifySourceFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return SourceFolderKind::Neither;
    // HoldsGameExecutable appends the executable's name directly, so the folder needs its trailing
    // slash.
    const bool game = HoldsGameExecutable(folder + u'/');
    if (game) {
        const QString gameDir = folder + u'/';
        // A game with any version holding a patch archive is a game folder even if data files are
        // present; otherwise data files win, and a game without archive or data stays a game
        // folder.
        for (const QString &version : FindPatchFolders(gameDir)) {
            if (QFileInfo(gameDir + QStringLiteral("Versions/") + version + u'/' + ArchiveFileName).isFile())
                return SourceFolderKind::GameFolder;
        }
    }
    if (FindTriggerLibs(folder))
        return SourceFolderKind::DataFolder;
    return game ? SourceFolderKind::GameFolder : SourceFolderKind::Neither;
}
