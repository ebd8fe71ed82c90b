// The archives of bench/damaged_archives.sh, written with the MPQ writer, and
// damaged variants of them:
//
//   damaged_archives intact DIR
//       writes DIR/<kind>.SC2Archive for each kind below and prints the kinds
//   damaged_archives damage ARCHIVE N OUT
//       writes the Nth damaged variant of ARCHIVE to OUT (the same N gives
//       the same damage) and prints what was damaged
//
// The archives hold the Galaxy files of the three groups: the real 4.4.0
// files when the shared game data is present, generated declarations
// otherwise.
#include "groupdata/catalogue.h"
#include "base/safefile.h"
#include "gamefolder/datafolder.h"
#include "groupdata/records.h"

#include "mpqwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>
#include <random>

namespace {

struct Kind
{
    const char *Name;
    bool Md5AndCrc32; // (attributes) with both sums
    bool Compressed;
    bool SectorChecksums;
};

// The first two carry every sum the writer can give; the last two show what
// is left without (attributes).
constexpr Kind kKinds[] = {
    {"sums", true, true, true},
    {"sums-stored", true, false, false},
    {"sectors-only", false, true, true},
    {"no-sums", false, true, false},
};

QStringList FileNames()
{
    QStringList names;
    for (int n = 0; n < GroupCount; ++n)
        names += GroupFiles(n);
    return names;
}

// Declarations in the game's style, when the real file is not at hand.
QByteArray Generated(const QString &name)
{
    QByteArray text;
    const QByteArray stem = name.section(u'\\', -1).section(u'.', 0, 0).toLatin1();
    for (int k = 0; k < 400; ++k) {
        const QByteArray n = stem + QByteArray::number(k);
        text += "const int c_" + n + " = " + QByteArray::number(k) + ";\r\nnative void " + n
                + "Run (int player, unit inUnit);\r\n";
    }
    return text;
}

int WriteIntact(const QString &dir)
{
    // The real 4.4.0 files when they are at hand, else generated ones; never
    // a mixture, so the intact archive is one or the other.
    const QString real = QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs/");
    const bool realAtHand = QFileInfo(real).isDir();
    const QStringList names = FileNames();
    QVector<QByteArray> contents;
    for (const QString &name : names) {
        if (!realAtHand) {
            contents += Generated(name);
            continue;
        }
        const QString path = real + QString(name).replace(u'\\', u'/');
        const FileBytes file = ReadRegularFile(path, MaxDataFileBytes);
        if (!file.Read()) {
            std::fprintf(stderr, "damaged_archives: %s: %s\n", qPrintable(path), qPrintable(file.Why()));
            return 1;
        }
        contents += file.Bytes;
    }
    for (const Kind &kind : kKinds) {
        QVector<MpqEntry> entries;
        for (qsizetype i = 0; i < names.size(); ++i)
            entries.append({InnerNameFor(DefaultTriggerLibsPath, names[i]), contents[i], kind.Compressed,
                            MpqCompression::Zlib, kind.SectorChecksums});
        MpqArchiveOptions options;
        options.Md5 = options.Crc32 = kind.Md5AndCrc32;
        QString error;
        if (!WriteMpqArchive(QDir(dir).filePath(QLatin1String(kind.Name) + QStringLiteral(".SC2Archive")), entries,
                             options, &error)) {
            std::fprintf(stderr, "damaged_archives: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("%s\n", kind.Name);
    }
    return 0;
}

// One damage: a region of the archive, then a way to damage it there.
int WriteDamaged(const QString &archive, unsigned n, const QString &out)
{
    QFile in(archive);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "damaged_archives: cannot read %s\n", qPrintable(archive));
        return 1;
    }
    QByteArray bytes = in.readAll();
    if (bytes.size() < 32 || !bytes.startsWith("MPQ\x1a")) {
        std::fprintf(stderr, "damaged_archives: %s holds no archive header at its start\n", qPrintable(archive));
        return 1;
    }
    const auto word = [&bytes](qsizetype at) { return qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at)); };
    const qsizetype hashes = word(16), blocks = word(20), blocksEnd = blocks + word(28) * 16;
    const struct
    {
        const char *name;
        qsizetype from, to;
    } regions[] = {{"header", 0, 32},
                   {"hash table", hashes, blocks},
                   {"block table", blocks, blocksEnd},
                   {"files", 32, hashes},
                   {"anywhere", 0, bytes.size()}};

    std::mt19937 random(n);
    const auto below = [&random](qsizetype bound) { return qsizetype(random() % quint64(bound)); };
    const auto &region = regions[below(std::size(regions))];
    const qsizetype span = region.to - region.from;
    const auto somewhere = [&] { return region.from + below(span); };
    QString done;
    switch (below(5)) {
    case 0: {
        const qsizetype at = somewhere();
        const int bit = int(below(8));
        bytes[at] = char(bytes[at] ^ (1 << bit));
        done = QStringLiteral("bit %1 of byte %2 flipped").arg(bit).arg(at);
        break;
    }
    case 1: {
        const qsizetype at = somewhere();
        bytes[at] = char(bytes[at] ^ char(1 + below(255)));
        done = QStringLiteral("byte %1 changed").arg(at);
        break;
    }
    case 2: {
        QStringList places;
        for (qsizetype k = 2 + below(3); k > 0; --k) {
            const qsizetype at = somewhere();
            bytes[at] = char(bytes[at] ^ char(1 + below(255)));
            places << QString::number(at);
        }
        done = QStringLiteral("bytes %1 changed").arg(places.join(u", "));
        break;
    }
    case 3: {
        const qsizetype at = somewhere();
        const qsizetype length = qMin<qsizetype>(2 + below(63), bytes.size() - at);
        for (qsizetype k = 0; k < length; ++k)
            bytes[at + k] = char(random());
        done = QStringLiteral("%1 bytes from %2 overwritten").arg(length).arg(at);
        break;
    }
    default: {
        const qsizetype at = somewhere();
        bytes.truncate(at);
        done = QStringLiteral("cut at %1").arg(at);
        break;
    }
    }
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "damaged_archives: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %s\n", region.name, qPrintable(done));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == u"intact")
        return WriteIntact(arguments[2]);
    bool number = false;
    if (arguments.size() == 5 && arguments[1] == u"damage") {
        const unsigned n = arguments[3].toUInt(&number);
        if (number)
            return WriteDamaged(arguments[2], n, arguments[4]);
    }
    std::fputs("usage: damaged_archives intact DIR\n       damaged_archives damage ARCHIVE N OUT\n", stderr);
    return 2;
}
