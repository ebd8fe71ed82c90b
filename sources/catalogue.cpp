#include "sources/catalogue.h"

#include "app/globals.h"
#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "sources/archive.h"
#include "sources/foldertext.h"
#include "sources/records.h"
#include "sources/textlines.h"

#include <QCoreApplication>

const QString ArchiveFileName = QStringLiteral("patch.SC2Archive");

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

QString GroupArchivePath()
{
    return GameDir + VersionPath + ArchiveFileName;
}

QString InnerNameFor(const QString &catalogueName)
{
    return TriggerLibsPath + catalogueName;
}

void ReadGroupText(QStringList &lines, const QString &readerProgram, const QString &archivePath,
                   const QStringList &files)
{
    QStringList innerNames;
    for (const QString &file : files)
        innerNames.append(InnerNameFor(file));
    const ArchiveFiles read = ReadArchiveFiles(readerProgram, archivePath, innerNames);
    // Each file is split on its own; appending its lines is the same as
    // joining both texts and splitting them again, since no line holds a break
    // or a NUL. A file not delivered leaves its marker line alone.
    for (qsizetype i = 0; i < innerNames.size(); ++i) {
        lines.append(MarkerLine(innerNames[i]));
        if (const std::optional<QByteArray> &bytes = read.Files[size_t(i)]) {
            QStringList fileLines;
            SetListText(fileLines, DecodeAnsi(*bytes));
            lines.append(fileLines);
        }
    }
}

void LoadGroup(int n, const ProgressSink &progress)
{
    GFile *group = GroupAt(n);
    if (!group || group->Loaded)
        return;
    // The archive path and the inner names are formed anew for every load, so
    // a folder chosen during the run is used by groups loaded after it. A load
    // that failed before (the parse log could not be created) left its text
    // behind; start afresh so that a retry does not hold every file twice.
    group->Lines.clear();
    // A folder of extracted game data is read file by file; a game folder
    // through its archive.
    const auto triggerLibs = HoldsGameExecutable(GameDir) ? std::nullopt : FindTriggerLibs(GameDir);
    if (triggerLibs)
        ReadDataFolderGroupText(group->Lines, *triggerLibs, n);
    else
        ReadGroupText(group->Lines, ReaderProgramIn(QCoreApplication::applicationDirPath()), GroupArchivePath(),
                      GroupFiles(n));
    ParseGroup(*group, progress);
    group->Loaded = true;
}
