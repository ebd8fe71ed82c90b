#include "gamefolder/datafolder.h"

#include "groupdata/catalogue.h"
#include "groupdata/records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

const QString CascMessage = QStringLiteral(
    "This StarCraft II keeps its files in CASC storage, which Quillmark cannot read. "
    "Choose a folder of extracted game data with \"set sc2 dir\", such as a copy of the "
    "public game-data mirror.");

QString NeitherGameNorDataMessage(const QString &path)
{
    return QStringLiteral("\"%1\" holds neither StarCraft II nor its game data").arg(path);
}

namespace {

// Far above any declaration file the game ships; a bigger file is not read.
constexpr qint64 MaxFileSize = qint64(256) * 1024 * 1024;

const QString NativesFile = QStringLiteral("natives.galaxy");
const QString NativeLibFile = QStringLiteral("NativeLib.galaxy");
const QString NativeLibHeaderFile = QStringLiteral("NativeLib_h.galaxy");
const QString GameDataFolder = QStringLiteral("GameData");
const QString IncludeListFile = QStringLiteral("GameDataAllNatives.galaxy");
const QString BuildIdFile = QStringLiteral("BuildId.txt");

// A build label is one short line; a bigger first line is cut here.
constexpr qsizetype MaxBuildIdLine = 1024;

// Where the TriggerLibs folder may sit inside a data folder, in the order tried.
const QStringList TriggerLibsCandidates = {
    QStringLiteral("mods/core.sc2mod/base.sc2data/TriggerLibs"),
    QStringLiteral("base.sc2data/TriggerLibs"),
    QStringLiteral("TriggerLibs"),
    QString(),
};

// Follows a "/"-separated relative path from folder, each component found
// ignoring case; the last one a folder or a file as asked.
std::optional<QString> ResolveIgnoringCase(const QString &folder, const QString &relative, bool lastIsFolder)
{
    QString path = folder;
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool isLast = i + 1 == parts.size();
        const auto found = FindIgnoringCase(path, parts[i], isLast ? lastIsFolder : true);
        if (!found)
            return std::nullopt;
        path = *found;
    }
    return path;
}

// The whole of a regular file, or nothing. A pipe or device at the path is
// refused before it is opened for reading, so that nothing waits on it.
std::optional<QByteArray> ReadRegularFile(const QString &path)
{
#ifdef Q_OS_UNIX
    // Opening a pipe without O_NONBLOCK waits for a writer; checking the type
    // on the open descriptor leaves no gap for the file to be swapped.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > MaxFileSize) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxFileSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
#endif
    QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize)
        return std::nullopt;
    return bytes;
}

// A folder on disk seen through the look-up the rules take.
DataFolderLookup OnDisk(const QString &folder)
{
    return {[folder](const QString &relative) { return ResolveIgnoringCase(folder, relative, false).has_value(); },
            [folder](const QString &relative) -> std::optional<QByteArray> {
                if (const auto path = ResolveIgnoringCase(folder, relative, false))
                    return ReadRegularFile(*path);
                return std::nullopt;
            }};
}

} // namespace

std::optional<QString> FindIgnoringCase(const QString &folder, const QString &name, bool wantFolder)
{
    if (name.isEmpty())
        return std::nullopt;
    const QDir dir(folder);
    const QFileInfo exact(dir.filePath(name));
    if (exact.fileName() == name && (wantFolder ? exact.isDir() : exact.isFile()))
        return exact.filePath();
    const QDir::Filters filters = (wantFolder ? QDir::Dirs : QDir::Files) | QDir::NoDotAndDotDot | QDir::Hidden;
    for (const QString &entry : dir.entryList(filters, QDir::Name)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return std::nullopt;
}

std::optional<QString> FindTriggerLibs(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    const auto candidate = FindTriggerLibsWith(OnDisk(folder));
    if (!candidate)
        return std::nullopt;
    return candidate->isEmpty() ? QDir(folder).path() : ResolveIgnoringCase(folder, *candidate, true);
}

std::optional<QString> FindTriggerLibsWith(const DataFolderLookup &folder)
{
    for (const QString &candidate : TriggerLibsCandidates) {
        const QString prefix = candidate.isEmpty() ? QString() : candidate + u'/';
        if (folder.FileExists(prefix + NativesFile) || folder.FileExists(prefix + NativeLibFile))
            return candidate;
    }
    return std::nullopt;
}

QString BuildLabelFromText(QByteArrayView buildId)
{
    const QByteArrayView head = buildId.first(std::min<qsizetype>(buildId.size(), MaxBuildIdLine));
    const qsizetype end = head.indexOf('\n');
    return QString::fromUtf8(end < 0 ? head : head.first(end)).trimmed();
}

std::optional<QString> BuildIdPathFor(const QString &triggerLibs)
{
    if (triggerLibs.isEmpty())
        return std::nullopt;
    const qsizetype slash = triggerLibs.lastIndexOf(u'/');
    return slash < 0 ? BuildIdFile : triggerLibs.left(slash + 1) + BuildIdFile;
}

QString BuildLabelFor(const QString &triggerLibs)
{
    const QFileInfo parent(QFileInfo(QDir::cleanPath(QDir(triggerLibs).absolutePath())).path());
    if (const auto buildId = FindIgnoringCase(parent.filePath(), BuildIdFile, false)) {
        if (const auto bytes = ReadRegularFile(*buildId)) {
            const QString first = BuildLabelFromText(*bytes);
            if (!first.isEmpty())
                return first;
        }
    }
    return parent.fileName();
}

std::optional<DataFolder> FindDataFolder(const QString &folder)
{
    const auto triggerLibs = FindTriggerLibs(folder);
    if (!triggerLibs)
        return std::nullopt;
    return DataFolder{folder, *triggerLibs, BuildLabelFor(*triggerLibs)};
}

QStringList IncludedGameDataFiles(const QByteArray &includeList)
{
    // The game writes forward slashes; a hand-made list may use backslashes.
    static const QRegularExpression include(
        QStringLiteral(R"re(^\s*include\s+"TriggerLibs[/\\]GameData[/\\]([^"/\\]+)")re"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    const QString text = QString::fromLatin1(includeList);
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QRegularExpressionMatch match = include.match(line);
        if (match.hasMatch())
            names.append(GameDataFolder + u'/' + match.captured(1));
    }
    return names;
}

QStringList DataFolderGroupFiles(const QString &triggerLibs, int n)
{
    return DataFolderGroupFilesWith(OnDisk(triggerLibs), n);
}

QStringList DataFolderGroupFilesWith(const DataFolderLookup &triggerLibs, int n)
{
    switch (n) {
    case NativesGroup:
        return {NativesFile};
    case TriggersGroup:
        if (triggerLibs.FileExists(NativeLibHeaderFile))
            return {NativeLibHeaderFile, NativeLibFile};
        return {NativeLibFile};
    case GameDataGroup: {
        if (const auto bytes = triggerLibs.ReadFile(GameDataFolder + u'/' + IncludeListFile))
            return IncludedGameDataFiles(*bytes);
        QStringList names;
        for (QString name : GroupFiles(GameDataGroup))
            names.append(name.replace(u'\\', u'/'));
        return names;
    }
    }
    return {};
}

QList<std::optional<QByteArray>> ReadDataFolderFiles(const QString &triggerLibs, const QStringList &names)
{
    QList<std::optional<QByteArray>> files;
    files.reserve(names.size());
    // Names mostly share the GameData folder: resolve it once, then look each
    // file up in one listing of it rather than one listing per file.
    struct Listing
    {
        QHash<QString, QString> exact;
        QHash<QString, QString> lower;  // first in name order, as FindIgnoringCase picks
    };
    QHash<QString, Listing> listings;
    for (const QString &name : names) {
        const qsizetype slash = name.lastIndexOf(u'/');
        const QString folderPart = slash < 0 ? QString() : name.left(slash);
        const QString filePart = name.mid(slash + 1);
        auto listing = listings.find(folderPart);
        if (listing == listings.end()) {
            Listing entries;
            const auto folder = folderPart.isEmpty() ? std::optional<QString>(triggerLibs)
                                                     : ResolveIgnoringCase(triggerLibs, folderPart, true);
            if (folder) {
                const QDir dir(*folder);
                // System: pipes and devices are listed too, and then refused
                // by the reading, exactly like an unreadable file.
                for (const QString &entry : dir.entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
                    entries.exact.insert(entry, dir.filePath(entry));
                    if (!entries.lower.contains(entry.toLower()))
                        entries.lower.insert(entry.toLower(), dir.filePath(entry));
                }
            }
            listing = listings.insert(folderPart, entries);
        }
        QString path = listing->exact.value(filePart);
        if (path.isEmpty())
            path = listing->lower.value(filePart.toLower());
        files.append(path.isEmpty() ? std::nullopt : ReadRegularFile(path));
    }
    return files;
}

QString DataFileMarkerName(const QString &name)
{
    return name.mid(name.lastIndexOf(u'/') + 1);
}

bool IsCascInstall(const QString &gameDir, const QString &versionFolder)
{
    if (gameDir.isEmpty() || !FindIgnoringCase(gameDir, QStringLiteral("SC2Data"), true))
        return false;
    if (versionFolder.isEmpty())
        return true;
    const auto version = ResolveIgnoringCase(gameDir, QStringLiteral("Versions/") + versionFolder, true);
    return !version || !QFileInfo(QDir(*version).filePath(ArchiveFileName)).isFile();
}

SourceFolderKind ClassifySourceFolder(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return SourceFolderKind::Neither;
    if (QFileInfo(QDir(folder).filePath(QStringLiteral("StarCraft II.exe"))).isFile())
        return SourceFolderKind::GameFolder;
    if (FindTriggerLibs(folder))
        return SourceFolderKind::DataFolder;
    return SourceFolderKind::Neither;
}
