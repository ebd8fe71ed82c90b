#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

class QFile;
class QSaveFile;

// File access that neither blocks nor writes through links. Every file the
// program reads or writes must be a regular file: a FIFO or device at its
// place would block open() or read() forever, and a planted link would send a
// write somewhere else.

// Opens a regular file for reading. False when the path names nothing, or
// names anything but a regular file (a link to a regular file is fine), or
// cannot be opened; never waits for a FIFO's writer or a device.
bool OpenRegularFileForReading(QFile &file, const QString &path);

// Why a file's bytes were not read.
enum class ReadProblem { None, Missing, NotRegular, TooLarge, Unreadable };

// A file's bytes as ReadRegularFile read them, or why not.
struct FileBytes
{
    QByteArray Bytes;
    ReadProblem Problem = ReadProblem::None;
    qint64 Size = 0; // the file's size; for TooLarge, the size that was refused
    QString Cause;   // Unreadable: the system's words
    bool Read() const { return Problem == ReadProblem::None; }
    // What went wrong, in words: "no such file", "not a regular file",
    // "too large (70000000 bytes, at most 67108864)", "unreadable (<cause>)".
    QString Why() const;
};

// The whole of a regular file, read into a buffer of the size the file has
// (bytes it gains meanwhile are read too), never more than maxBytes: a
// larger file is refused unread. Never waits on a pipe or a device.
FileBytes ReadRegularFile(const QString &path, qint64 maxBytes);

// The file's first line (without its line break), reading at most maxBytes
// of it; nothing when the file cannot be read as ReadRegularFile reads.
std::optional<QByteArray> ReadFirstLine(const QString &path, qint64 maxBytes);

// The first line of bytes, without its line break (LF or CR LF), of at most
// maxBytes of them.
QByteArray FirstLineOf(QByteArrayView bytes, qint64 maxBytes);

// What stands at a path, looked at without following a link.
enum class EntryKind { Missing, RegularFile, Folder, Other };
EntryKind EntryAt(const QString &path);

// A file or folder the user marked read-only is refused even where the
// process could write it anyway (as an administrator can).
bool MarkedWritable(const QString &path);

// Makes the folder ready to receive the program's files: created when
// missing; a link or anything but a folder raises the file-creation error for
// filePath (the file about to be written), and nothing is created.
void RequireRealFolder(const QString &folder, const QString &filePath);

// Prepares path for a file the program writes anew: an entry there that is a
// link or anything but a regular file is removed (the link itself, never its
// target); a folder (it may hold the user's files) and a regular file marked
// read-only are refused. Raises the file-creation error when the way cannot
// be cleared.
void ClearWayForNewFile(const QString &path);

// Creates the file anew for writing, after clearing the way: never through a
// link, never blocking, never into anything but a regular file. Raises the
// file-creation error. extraMode is added to QIODevice::WriteOnly.
void CreateFileAnew(QFile &file, const QString &path, QIODevice::OpenMode extraMode = {});

// Writes bytes into an open save file, flushes and checks before committing:
// QSaveFile::commit() alone misses a failed flush of buffered data and would
// rename a truncated file over the good one. Empty on success; on failure
// nothing is renamed and the system's cause is returned.
QString WriteAndCommit(QSaveFile &save, const QByteArray &bytes);

// Replaces the file at path by bytes through a temporary file and a rename,
// after clearing the way; a failure leaves the earlier file as it was.
// Raises the file-creation error.
void SaveFileReplacing(const QString &path, const QByteArray &bytes);
