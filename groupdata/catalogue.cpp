/*
 * Names the three source groups and lists, in reading order, the declaration files each is read
 * from, as paths relative to the trigger-library folder. InnerNameFor joins such a path to that
 * folder to give the file's name inside the game archive. The group number selects the case in
 * each switch, so a number other than NativesGroup, TriggersGroup or GameDataGroup gives an empty
 * name and no files.
 */
#include "groupdata/catalogue.h"

#include "groupdata/records.h"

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
    // Game Data is the only group made of several files, all under "GameData\".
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
    // This is plain concatenation: triggerLibsPath must already end with "\", as
    // DefaultTriggerLibsPath does, or the two parts run together.
    return triggerLibsPath + catalogueName;
}
