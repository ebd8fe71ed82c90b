#pragma once

// What a path names, decided once for the window and every tool: an MPQ
// archive, a game folder with its patch versions, a folder of extracted game
// data (with the builds of its git history), a bare repository of such data,
// or one Galaxy file; and, for each version it holds, where that version's
// files are read from.

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

enum class SourceKind { Archive, GameFolder, DataFolder, Repository, GalaxyFile };

// Where one version's files are read from.
struct GroupSource
{
    enum class From {
        Nothing,    // a version whose files cannot be read here (CASC storage)
        Archive,    // Path: the archive; InnerFolder: the folder of the files inside it, ending with "\"
        DataFolder, // Path: the data folder; InnerFolder: its TriggerLibs folder, relative to it
        Commit,     // Path: a data folder in a git work tree, or a bare repository; Commit: the commit
                    // whose files are read as that data folder's, its TriggerLibs folder found in it
        LooseFiles, // Files: Galaxy files on disk, read as one group
    };
    From Kind = From::Nothing;
    QString Path;
    QString InnerFolder;
    QStringList Files;
    QString Commit = QString(); // 40 hex digits
};

// One version a source holds.
struct SourceVersion
{
    QString Label;  // the build label, or the patch folder's name: "Base75689", "B65895"
    // What the settings store to choose it again: a patch folder's name, a
    // commit id; empty for a data folder as it stands.
    QString Key;
    GroupSource Files;
    QString Notice; // said when the version is chosen, such as the CASC message
    QString Date = QString(); // a version from history: its commit's author date, "2020-07-29"
    // False for the version from history that the folder as it stands
    // already shows: HEAD's own, when the folder holds its build label.
    bool Offered = true;
};

struct Source
{
    SourceKind Kind = SourceKind::Archive;
    QString Path;                  // the path as resolved, absolute
    // Oldest first: a game folder's patch versions in name order; a data
    // folder's versions from its history, then the folder as it stands; a
    // bare repository's versions, then HEAD's commit standing in for the
    // folder it has not.
    QList<SourceVersion> Versions;
    QString Notice;                // said of a game folder without versions: CASC storage, or no patch folder
    // The history, when the versions come from one: HEAD's commit id.
    QString Head = QString();
    // One line saying why a data folder in a git repository has no versions
    // from its history (a shallow clone, a repository that cannot be read),
    // or why they end early; empty otherwise, and for a folder that the
    // repository around it does not track.
    QString HistoryNote = QString();
};

// Why a path names no source, one line for the user.
struct SourceError
{
    QString Message;
};

// What the absolute path names. A folder that holds the game with a patch
// archive is a game folder; one that holds a data folder's files is a data
// folder (also when the game is there without patch archives), with the
// versions of its history when its path is tracked in HEAD of its git work
// tree; a bare repository whose HEAD holds a data folder's files is a
// repository; any other game folder (a CASC install) is a game folder whose
// versions have nothing to read. A file is a Galaxy file when its name ends
// in ".galaxy" (case ignored), else an archive.
std::variant<Source, SourceError> ResolveSource(const QString &path);

// The version that wanted names: the newest whose Key equals it, else the
// newest whose Label does; in a history, else the one whose commit id is it
// or starts with it (at least four hex digits, naming one version only).
// The newest when wanted is empty; -1 when there is none.
int FindVersion(const Source &source, const QString &wanted);

// The version a tool reads: the one --version names (or the newest), or why
// there is none to read ("no patch folder "Base1" in "<dir>Versions"", the
// labels a history holds, the CASC message).
std::variant<GroupSource, SourceError> VersionToRead(const Source &source, const QString &wanted);

// Whether the version chooser lists the source's versions newest first (a
// history), not oldest first (a game folder's patch folders).
bool ListsNewestFirst(const Source &source);

// What the version chooser shows for a version: its label, and for a
// version from history its date, "B80949 (2020-07-29)".
QString ChooserText(const SourceVersion &version);
