#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// How a compressed entry is packed.
enum class MpqCompression { Zlib, Bzip2 };

// One file to put into an archive.
struct MpqEntry
{
    QString InnerName;      // name inside the archive, folders separated by "\"
    QByteArray Bytes;
    bool Compressed = true; // zlib, as the game's own archives, unless Method says otherwise
    MpqCompression Method = MpqCompression::Zlib;
    // A checksum for each sector, after the sector offsets. StormLib keeps
    // them for compressed files only: an uncompressed file is written without.
    bool SectorChecksums = false;
};

// What the archive's (attributes) holds for each file. Its file times are
// always there; with neither sum the archive has no (attributes) at all.
struct MpqArchiveOptions
{
    bool Crc32 = true;
    bool Md5 = true;
};

// Creates (or replaces) an MPQ archive at path holding the entries, through
// StormLib's write functions. Returns false with a reason in error when
// anything fails.
bool WriteMpqArchive(const QString &path, const QVector<MpqEntry> &entries, const MpqArchiveOptions &options,
                     QString *error = nullptr);
// The same with (attributes) holding both sums.
bool WriteMpqArchive(const QString &path, const QVector<MpqEntry> &entries, QString *error = nullptr);
