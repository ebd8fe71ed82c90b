#pragma once

// A source named by a path on a command line: an MPQ archive, a game folder
// or a data folder.

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct NamedSource
{
    enum class Kind { Archive, DataFolder };
    Kind SourceKind = Kind::Archive;
    QString ArchivePath;   // Archive: the archive file, a game folder's included
    QString TriggerLibs;   // DataFolder: its TriggerLibs folder
    QString ReaderProgram; // Archive: the program that reads it, set by the caller
};

// Why a path names no readable source, one line for the user.
struct SourceError
{
    QString Message;
};

// path as a source. A game folder is read from its last patch folder's
// patch.SC2Archive, or the one named by version; a game folder that keeps its
// files in CASC storage gives the CASC message.
std::variant<NamedSource, SourceError> ResolveSourcePath(const QString &path, const QString &version = QString());
