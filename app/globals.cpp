#include "app/globals.h"

#include "gamefolder/datafolder.h"
#include "gamefolder/gamedir.h"
#include "groupdata/records.h"
#include "loading/archive.h"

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
    if (!HoldsGameExecutable(GameDir))
        source.DataFolder = FindTriggerLibs(GameDir).value_or(QString());
    return source;
}

void LoadGroup(int n, const ProgressSink &progress)
{
    if (GFile *group = GroupAt(n))
        LoadGroup(*group, n, CurrentGroupSource(), QString(), progress);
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
