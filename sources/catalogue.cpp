/*
 * Finds the files that make up each of the three groups and loads a group's text, either out of
 * the archive through the reader program or from an extracted data folder, and then has it parsed.
 * LoadGroup picks the source. ReadGroupText turns catalogue names into inner names and asks
 * ReadArchiveFiles for all of them in one call. It then appends each delivered file, or a bare
 * marker line for a file that did not arrive. A group's Loaded flag decides whether a call does
 * anything at all.
 */
#include "sources/catalogue.h"

#include "sources/archive.h"
#include "sources/foldertext.h"
#include "sources/records.h"
#include "sources/textlines.h"

#include <optional>
#include <vector>

const QString ArchiveFileName = QStringLiteral("patch.SC2Archive");
// Ends in a backslash because InnerNameFor joins it to a catalogue name with no separator of its
// own.
const QString DefaultTriggerLibsPath = QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\");

QString GroupName(int n)
{
    switch (n) {
    case NativesGroup: return QStringLiteral("Natives");
    case TriggersGroup: return QStringLiteral("Triggers");
    case GameDataGroup: return QStringLiteral("Game Data");
    }
    // Any number outside the three groups names nothing.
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


GroupLoadResult ReadGroupText(TextLines &lines, const GroupSource &source, const QStringList &files)
{
    QStringList innerNames;
    for (const QString &file : files)
        innerNames.append(InnerNameFor(source.TriggerLibsPath, file));
    ArchiveFiles read = ReadArchiveFiles(source.ReaderProgram, source.ArchivePath, innerNames);

    GroupLoadResult result;
    result.ArchiveOpened = read.ArchiveOpened;
    // Each file's bytes are kept as they came, split where they are; a file
    // not delivered leaves its marker line alone.
    for (qsizetype i = 0; i < files.size(); ++i) {
        // read.Files holds one entry per inner name, so index i matches both files[i] and
        // innerNames[i].
        if (std::optional<QByteArray> &bytes = read.Files[size_t(i)]) {
            lines.AppendFile(innerNames[i], std::move(*bytes));
        } else {
            lines.AppendMarker(innerNames[i]);
            // The caller gets the catalogue name, such as "GameData\Abil.galaxy", not the inner
            // name.
            result.FilesNotRead.append(files[i]);
        }
    }
    return result;
}

GroupLoadResult LoadGroup(GFile &group, int n, const GroupSource &source, const QString &logFolder,
                          const ProgressSink &progress)
{
    // A group that is already loaded is not read again and reports its archive as opened with
    // nothing missing.
    if (group.Loaded)
        return {true, {}};
    // A load that failed before (the parse log could not be created) left its
    // text behind; start afresh so that a retry does not hold every file twice.
    group.Lines.clear();
    GroupLoadResult result;
    if (!source.DataFolder.isEmpty()) {
        // A folder of extracted game data is read file by file.
        result.ArchiveOpened = true;
        result.FilesNotRead = ReadDataFolderGroupText(group.Lines, source.DataFolder, n);
    } else {
        result = ReadGroupText(group.Lines, source, GroupFiles(n));
    }
    ParseGroup(group, progress, logFolder);
    // Set only after ParseGroup has returned, so a parse that does not complete leaves the group
    // unloaded and a later call tries again.
    group.Loaded = true;
    return result;
}
