#pragma once

// What a path names, decided once for the window and every tool: an MPQ
// archive, a game folder with its patch versions, a folder of extracted game
// data, or one Galaxy file; and, for each version it holds, where that
// version's files are read from.

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

enum class SourceKind { Archive, GameFolder, DataFolder, GalaxyFile };

// Where one version's files are read from.
struct GroupSource
{
    enum class From {
        Nothing,    // a version whose files cannot be read here (CASC storage)
        Archive,    // Path: the archive; InnerFolder: the folder of the files inside it, ending with "\"
        DataFolder, // Path: the data folder; InnerFolder: its TriggerLibs folder, relative to it
        LooseFiles, // Files: Galaxy files on disk, read as one group
    };
    From Kind = From::Nothing;
    QString Path;
    QString InnerFolder;
    QStringList Files;
};

// One version a source holds.
struct SourceVersion
{
    QString Label;  // what the version chooser shows: "Base75689", "B65895"
    QString Key;    // what the settings store to choose it again: the patch folder's name
    GroupSource Files;
    QString Notice; // said when the version is chosen, such as the CASC message
};

struct Source
{
    SourceKind Kind = SourceKind::Archive;
    QString Path;                  // the path as resolved, absolute
    QList<SourceVersion> Versions; // oldest first; a game folder's patch versions in name order
    QString Notice;                // said of a game folder without versions: CASC storage, or no patch folder
};

// Why a path names no source, one line for the user.
struct SourceError
{
    QString Message;
};

// What the absolute path names. A folder that holds the game with a patch
// archive is a game folder; one that holds a data folder's files is a data
// folder (also when the game is there without patch archives); any other
// game folder (a CASC install) is a game folder whose versions have nothing
// to read. A file is a Galaxy file when its name ends in ".galaxy" (case
// ignored), else an archive.
std::variant<Source, SourceError> ResolveSource(const QString &path);

// The version to use: the one whose Key, else whose Label, equals wanted;
// the newest when wanted is empty. -1 when there is none.
int FindVersion(const Source &source, const QString &wanted);

// The version a tool reads: the one --version names (or the newest), or why
// there is none to read ("no patch folder "Base1" in "<dir>Versions"", the
// CASC message).
std::variant<GroupSource, SourceError> VersionToRead(const Source &source, const QString &wanted);
