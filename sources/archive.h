#pragma once

#include <QString>
#include <QStringList>

// Reads one file out of an MPQ archive into Target: the file's bytes up to
// the first NUL, decoded from Windows-1252 and split into lines, replace
// Target's lines. On every path, failed ones included, the marker line for
// InnerName is then inserted at position 0 above whatever Target holds.
// ArchivePath: the archive on disk. InnerName: the name inside the archive,
// folders separated by backslashes.
// True when both the archive and the file were opened, whatever the reads
// delivered; false otherwise (Target's old lines are then kept).
bool ReadArchiveFile(QStringList &Target, const QString &ArchivePath, const QString &InnerName);
