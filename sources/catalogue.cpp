#include "sources/catalogue.h"

#include "sources/archive.h"
#include "sources/records.h"
#include "sources/textlines.h"

#include <QFileInfo>

#include <optional>
#include <vector>

const QString ArchiveFileName = QStringLiteral("patch.SC2Archive");
const QString DefaultTriggerLibsPath = QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\");

QString GroupName(int n)
{
    switch (n) {
    case NativesGroup: return QStringLiteral("Natives");
    case TriggersGroup: return QStringLiteral("Triggers");
    case GameDataGroup: return QStringLiteral("Game Data");
    }
    return {};
}

QStringList GroupFiles(int n)
{
    switch (n) {
    case NativesGroup: return {QStringLiteral("natives.galaxy")};
    case TriggersGroup: return {QStringLiteral("NativeLib.galaxy")};
    case GameDataGroup:
        return {
            QStringLiteral("GameData\\Abil.galaxy"),
            QStringLiteral("GameData\\AchievementTerm.galaxy"),
            QStringLiteral("GameData\\Actor.galaxy"),
            QStringLiteral("GameData\\AttachMethod.galaxy"),
            QStringLiteral("GameData\\DSP.galaxy"),
            QStringLiteral("GameData\\FoW.galaxy"),
            QStringLiteral("GameData\\Game.galaxy"),
            QStringLiteral("GameData\\Item.galaxy"),
            QStringLiteral("GameData\\Loot.galaxy"),
            QStringLiteral("GameData\\RequirementNode.galaxy"),
            QStringLiteral("GameData\\Reverb.galaxy"),
            QStringLiteral("GameData\\ScoreResult.galaxy"),
            QStringLiteral("GameData\\ScoreValue.galaxy"),
            QStringLiteral("GameData\\Sound.galaxy"),
            QStringLiteral("GameData\\TerrainObject.galaxy"),
            QStringLiteral("GameData\\Unit.galaxy"),
            QStringLiteral("GameData\\Validator.galaxy"),
            QStringLiteral("GameData\\Water.galaxy"),
        };
    }
    return {};
}

QString InnerNameFor(const QString &triggerLibsPath, const QString &catalogueName)
{
    return triggerLibsPath + catalogueName;
}

namespace {

// The files of one request: whether the archive opened, and for each name
// its lines under the marker line, or nothing when the file was not read.
struct FilesRead
{
    bool ArchiveOpened = false;
    std::vector<std::optional<QStringList>> Files;
};

// The one place a group's archive is read. The archive is read in child
// processes of this one for now, so the reader program is not needed yet.
FilesRead ReadFromArchive(const QString &readerProgram, const QString &archivePath, const QStringList &innerNames)
{
    Q_UNUSED(readerProgram);
    FilesRead read;
    read.ArchiveOpened = QFileInfo(archivePath).isFile();
    const QList<QStringList> files = ReadArchiveFiles(archivePath, innerNames);
    read.Files.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        // A file that came back as its marker line alone is either empty or
        // was not read; only a second look tells which.
        QStringList alone;
        if (files[i].size() == 1 && !ReadArchiveFile(alone, archivePath, innerNames[i]))
            read.Files.emplace_back(std::nullopt);
        else
            read.Files.emplace_back(files[i]);
    }
    return read;
}

} // namespace

GroupLoadResult ReadGroupText(QStringList &lines, const GroupSource &source, const QStringList &files)
{
    QStringList innerNames;
    for (const QString &file : files)
        innerNames.append(InnerNameFor(source.TriggerLibsPath, file));
    const FilesRead read = ReadFromArchive(source.ReaderProgram, source.ArchivePath, innerNames);

    GroupLoadResult result;
    result.ArchiveOpened = read.ArchiveOpened;
    // Each file comes as a list of its own; appending its lines is the same as
    // joining both texts and splitting them again, since no line holds a break
    // or a NUL. A file not read leaves its marker line alone.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const std::optional<QStringList> &file = read.Files[size_t(i)];
        if (file) {
            lines.append(*file);
        } else {
            lines.append(MarkerLine(innerNames[i]));
            result.FilesNotRead.append(files[i]);
        }
    }
    return result;
}

GroupLoadResult LoadGroup(GFile &group, int n, const GroupSource &source, const QString &logFolder,
                          const ProgressSink &progress)
{
    if (group.Loaded)
        return {true, {}};
    // A load that failed before (the parse log could not be created) left its
    // text behind; start afresh so that a retry does not hold every file twice.
    group.Lines.clear();
    GroupLoadResult result = ReadGroupText(group.Lines, source, GroupFiles(n));
    ParseGroup(group, progress, logFolder);
    group.Loaded = true;
    return result;
}
