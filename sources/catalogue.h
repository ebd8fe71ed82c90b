#pragma once

#include <QString>
#include <QStringList>

#include "parser/declparser.h"

// The archive every group is read from, inside GameDir + VersionPath.
extern const QString ArchiveFileName;

// Name of group n (0 "Natives", 1 "Triggers", 2 "Game Data").
QString GroupName(int n);

// The files of group n in reading order, relative to TriggerLibsPath
// ("natives.galaxy"; "NativeLib.galaxy"; the 18 files under "GameData\").
QStringList GroupFiles(int n);

// GameDir + VersionPath + "patch.SC2Archive", from the globals' values now.
QString GroupArchivePath();

// TriggerLibsPath + the catalogue name, for instance "...\TriggerLibs\GameData\Abil.galaxy".
QString InnerNameFor(const QString &catalogueName);

// Reads group n's files out of the archive, through the quillmark-reader
// beside the running program, into its Lines, each under its
// marker line, parses them once and marks the group loaded. Does nothing for
// a group that is already loaded or does not exist. A missing archive or file
// leaves only marker lines; the parser's error (the log cannot be created)
// passes to the caller with the group left unloaded, as does a reader that
// cannot be started.
void LoadGroup(int n, const ProgressSink &progress);

// Reads the named files (relative to TriggerLibsPath) out of archivePath
// through the reader program into lines, each under its marker line, in
// order; a file that was not read leaves its marker line alone. The reading
// step of LoadGroup. Throws when the reader cannot be started.
void ReadGroupText(QStringList &lines, const QString &readerProgram, const QString &archivePath,
                   const QStringList &files);
