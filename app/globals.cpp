/*
 * Holds the window's shared state and turns it into the parameters of each group load.
 * CurrentGroupSource resolves the source GameDir names, reusing ListedSource when its path
 * matches. It then picks the version that ChosenCommit or VersionPath names. LoadGroup and
 * LoadGroups pass that source, the reader, the work folder and the settings file's locale to the
 * loaders. ResetGlobals gives every global its start value.
 */
#include "app/globals.h"

#include "groupdata/records.h"
#include "loading/archive.h"
#include "loading/triggertexts.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

const QString PathSeparator = QDir::separator();

QString SettingsPath;
QString TriggerLibsPath;
QString GameDir;
int GameDirSource = 0;
QString VersionPath;
QString WorkFolder;
QString ReaderPath;
QString CacheFolder;
QString ChosenCommit;
std::optional<Source> ListedSource;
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

GroupSource CurrentGroupSource()
{
    // GameDir ends with a separator; cleanPath drops it and folds . and .. before the exact,
    // case-sensitive comparison with ListedSource's path and before the resolve.
    const QString folder = QDir::cleanPath(GameDir);
    // Declared out here because source may point into it after the branch.
    std::variant<Source, SourceError> resolved = SourceError{};
    const Source *source = nullptr;
    if (ListedSource && ListedSource->Path == folder) {
        source = &*ListedSource;
    } else {
        resolved = ResolveSource(folder);
        source = std::get_if<Source>(&resolved);
    }
    if (source) {
        // A chosen commit wins; otherwise the last folder of VersionPath is used, so
        // Versions/Base5/ asks for Base5. The text is empty when neither is set.
        const QString wanted = !ChosenCommit.isEmpty() ? ChosenCommit
                               : VersionPath.isEmpty() ? QString()
                                                       : QDir(VersionPath).dirName();
        const int version = FindVersion(*source, wanted);
        if (version >= 0) {
            GroupSource files = source->Versions[version].Files;
            if (files.Kind == GroupSource::From::Archive)
                files.InnerFolder = TriggerLibsPath;
            return files;
        }
        // A CASC install without versions: its notice says why nothing is read.
        if (!source->Notice.isEmpty())
            return {};
    }
    return {GroupSource::From::Archive, GroupArchivePath(), TriggerLibsPath, {}};
}

namespace {

QString SettingsLocale()
{
    // Read afresh on every load, so a changed Locale key takes effect from the next load.
    return IniFile(SettingsPath).ReadString(QStringLiteral("General"), QStringLiteral("Locale"), DefaultLocale);
}

} // namespace

GroupLoadResult LoadGroup(int n, const ProgressSink &progress)
{
    GFile *group = GroupAt(n);
    if (!group)
        return {};
    return LoadGroup(*group, n, CurrentGroupSource(), {ReaderPath, WorkFolder, nullptr, SettingsLocale()}, progress);
}

std::vector<GroupLoadResult> LoadGroups(const QList<int> &ns, const ProgressSink &progress)
{
    std::vector<GFile *> groups;
    QList<int> existing;
    // Numbers with no group are skipped, keeping existing in step with groups.
    for (const int n : ns) {
        if (GFile *group = GroupAt(n)) {
            groups.push_back(group);
            existing << n;
        }
    }
    // One load: the groups share its deadline and byte budget, one reading
    // of the trigger texts and one opening of a commit's repository.
    LoadBudget budget;
    // budget and texts live on this stack frame and end when the call returns.
    TriggerTextsCache texts;
    return LoadGroups(groups, existing, CurrentGroupSource(),
                      {ReaderPath, WorkFolder, &budget, SettingsLocale(), &texts, nullptr}, progress);
}

void ResetGlobals()
{
    SettingsPath = QDir::toNativeSeparators(ExecutableFolder()) + PathSeparator + QStringLiteral("settings.ini");
    TriggerLibsPath = DefaultTriggerLibsPath;
    GameDir.clear();
    GameDirSource = 0;
    VersionPath.clear();
    WorkFolder = QDir::currentPath();
    ReaderPath = ReaderProgramIn(ExecutableFolder());
    // CacheLocation includes the application name, which main sets before calling this.
    CacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    ChosenCommit.clear();
    ListedSource.reset();
    for (auto &slot : Groups)
        slot.reset();
    SelectedIndex = 0;
}
