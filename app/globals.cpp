#include "app/globals.h"

#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "groupdata/records.h"
#include "loading/archive.h"
#include "loading/triggertexts.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>

const QString PathSeparator = QDir::separator();

QString SettingsPath;
QString TriggerLibsPath;
QString GameDir;
int GameDirSource = 0;
QString VersionPath;
std::array<std::unique_ptr<GFile>, 10> Groups;
int SelectedIndex = 0;

namespace {

// Without an application object (some tools) the current directory stands in.
QString ExecutableFolder()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

} // namespace

GFile *GroupAt(int n)
{
    if (n < 0 || n >= int(Groups.size()))
        return nullptr;
    return Groups[n].get();
}

QString GroupArchivePath()
{
    return GameDir + VersionPath + ArchiveFileName;
}

QString ReaderProgram()
{
    return ReaderProgramIn(ExecutableFolder());
}

GroupSource CurrentGroupSource()
{
    GroupSource source{GroupArchivePath(), TriggerLibsPath, ReaderProgram(), {}};
    // A folder of extracted game data, rather than the game itself.
    if (!HoldsGameExecutable(GameDir)) {
        source.DataFolder = FindTriggerLibs(GameDir).value_or(QString());
        // Its trigger texts in the language the settings name.
        if (!source.DataFolder.isEmpty())
            source.Locale = IniFile(SettingsPath).ReadString(QStringLiteral("General"), QStringLiteral("Locale"), DefaultLocale);
    }
    return source;
}

void LoadGroup(int n, const ProgressSink &progress, TriggerTextsCache *textsCache)
{
    if (GFile *group = GroupAt(n)) {
        GroupSource source = CurrentGroupSource();
        source.TextsCache = textsCache;
        LoadGroup(*group, n, source, QString(), progress);
    }
}

void ResetGlobals()
{
    SettingsPath = QDir::toNativeSeparators(ExecutableFolder()) + PathSeparator + QStringLiteral("settings.ini");
    TriggerLibsPath = DefaultTriggerLibsPath;
    GameDir.clear();
    GameDirSource = 0;
    VersionPath.clear();
    for (auto &slot : Groups)
        slot.reset();
    SelectedIndex = 0;
}
