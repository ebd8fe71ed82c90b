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

// Reads several files of one archive, each exactly as ReadArchiveFile reads it
// into an empty list: one entry per name, in order, each the file's lines
// under its marker line. Cheaper than one call per file.
QList<QStringList> ReadArchiveFiles(const QString &ArchivePath, const QStringList &InnerNames);
