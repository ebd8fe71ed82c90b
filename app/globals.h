#pragma once

#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/grouploading.h"
#include "loading/source.h"
#include "parser/declparser.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

// Module-wide state of the window. Each global holds its load value after
// ResetGlobals(), so a test can start from the state the program starts in.

// The platform's path separator, used wherever a folder text is formed.
// Names inside the game archive always use "\" instead.
extern const QString PathSeparator;

// Full path of the settings file: the executable's folder + separator + "settings.ini".
extern QString SettingsPath;
// Folder inside the game archive that holds the declaration files.
extern QString TriggerLibsPath;
// Game installation folder, ending with the separator; empty when unknown.
extern QString GameDir;
// How GameDir was found: 0 not found, 1 registry, 2 settings file or user choice.
extern int GameDirSource;
// "Versions" + separator + patch folder + separator, relative to GameDir.
extern QString VersionPath;
// Where the parse logs and the folder "Galaxy" go: the folder the program
// was started in, or an installed copy's data folder.
extern QString WorkFolder;
// The program that reads the game archive: quillmark-reader beside this one.
extern QString ReaderPath;
// Where the since-index of a git history is kept between runs: the user's
// cache folder.
extern QString CacheFolder;
// The commit of the version chosen from a git history; empty for a folder
// as it stands, a bare repository's HEAD and every other source.
extern QString ChosenCommit;
// The source GameDir named when its versions were last listed, so that a
// load need not read a history again; nothing before that.
extern std::optional<Source> ListedSource;

// The group table: room for ten, slots 0 to 2 used, empty until the groups
// are created. Records live until the program ends.
extern std::array<std::unique_ptr<GFile>, 10> Groups;

// Position of the declaration last shown, in its group's Constants or
// Functions; 0 at start.
extern int SelectedIndex;

// The group at number n, or nullptr when n is out of range or the slot is empty.
GFile *GroupAt(int n);

// GameDir + VersionPath + "patch.SC2Archive", from the globals' values now.
QString GroupArchivePath();

// Where groups come from now: the version ChosenCommit or VersionPath names
// of the source GameDir names, an archive's files under TriggerLibsPath.
// Formed anew for every load, so a folder chosen during the run is used by
// groups loaded after it; the source is ListedSource while that is
// GameDir's. A folder that names no source reads as GroupArchivePath().
GroupSource CurrentGroupSource();

// Loads group n, when it exists and is not loaded yet, from
// CurrentGroupSource(), as a load of its own; the parse log goes to
// WorkFolder, and the trigger texts are read in the locale [General]
// Locale names.
GroupLoadResult LoadGroup(int n, const ProgressSink &progress);

// Loads the groups ns that exist, in that order, as one load (LoadGroups):
// one budget, one reading of the trigger texts, one opening of a commit's
// repository, let go afterwards. One result for each group that exists.
std::vector<GroupLoadResult> LoadGroups(const QList<int> &ns, const ProgressSink &progress);

// Puts every global of the program back to its load value, the group table
// and the selected index included (the window resets its list maps itself).
// Call before the first window.
void ResetGlobals();
