#include "groupdata/catalogue.h"
#include "groupdata/textlines.h"
#include "loading/archive.h"
#include "support/archiveread.h"
#include "support/mpqfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString Reader = QStringLiteral(QUILLMARK_READER);

// Reads the names out of the archive through the real reader.
Delivered Read(const QString &archive, const QStringList &innerNames)
{
    return ReadThrough(Reader, archive, innerNames);
}

// The one file of a request for one name.
std::optional<QByteArray> ReadOne(const QString &archive, const QString &innerName)
{
    const Delivered read = Read(archive, {innerName});
    return read.Files.size() == 1 ? read.Files.front() : std::nullopt;
}

// What a reading made of each file of a damaged archive: "intact",
// "altered" (bytes delivered that are not the file's), "missing", the
// problem it was named with, or why the reading stopped before it.
QStringList Outcomes(const Delivered &read, const QVector<QByteArray> &intact)
{
    QStringList outcomes;
    for (qsizetype i = 0; i < intact.size(); ++i) {
        const auto &file = read.Files[size_t(i)];
        if (file)
            outcomes << (*file == intact[i] ? QStringLiteral("intact") : QStringLiteral("altered"));
        else if (read.States[size_t(i)] == SourceFile::State::Missing)
            outcomes << QStringLiteral("missing");
        else if (!read.Problems[i].isEmpty())
            outcomes << read.Problems[i];
        else if (!read.ArchiveOpened)
            outcomes << QStringLiteral("not opened");
        else
            outcomes << QStringLiteral("stopped: ") + read.Failure;
    }
    return outcomes;
}

} // namespace

Q_DECLARE_METATYPE(MpqEntry)
Q_DECLARE_METATYPE(MpqCompression)

class TestArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString damageBase_; // a sound archive the damaged variants are made from
    QByteArray damageBytes_;

    static QByteArray FlipAt(QByteArray bytes, qsizetype at, char mask)
    {
        if (at >= 0 && at < bytes.size())
            bytes[at] = char(bytes[at] ^ mask);
        return bytes;
    }

    static QByteArray SetWordAt(QByteArray bytes, qsizetype at, quint32 value)
    {
        if (at >= 0 && at + 4 <= bytes.size())
            qToLittleEndian(value, bytes.data() + at);
        return bytes;
    }

    quint32 HeaderWord(qsizetype at) const { return qFromLittleEndian<quint32>(damageBytes_.constData() + at); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        damageBase_ = MakeArchive(dir_.path(),
                                  {
                                      {GameInnerName("natives.galaxy"), NumberedLines(10000), true},
                                      {GameInnerName("NativeLib.galaxy"), NumberedLines(5000), false},
                                      {GameInnerName("GameData\\Abil.galaxy"), "const int c_a = 1;\r\n", true},
                                  },
                                  QStringLiteral("damage-base.SC2Archive"));
        QVERIFY(!damageBase_.isEmpty());
        damageBytes_ = ReadFileBytes(damageBase_);
        // The damage rows below rely on the classic header at the start.
        QVERIFY(damageBytes_.startsWith("MPQ\x1a"));
        QCOMPARE(HeaderWord(4), quint32(32));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<MpqCompression>("method");
        QTest::addColumn<QString>("innerName");

        const QString natives = GameInnerName("natives.galaxy");
        const QByteArray source = "native bool DoorIsOpen (int door);\r\nconst int c_doorCount = 12;\r\n";
        const struct
        {
            const char *name;
            bool compressed;
            MpqCompression method;
        } packings[] = {{"zlib", true, MpqCompression::Zlib},
                        {"bzip2", true, MpqCompression::Bzip2},
                        {"stored", false, MpqCompression::Zlib}};
        for (const auto &packing : packings) {
            const auto row = [&](const char *what, const QByteArray &bytes) {
                QTest::addRow("%s %s", packing.name, what) << bytes << packing.compressed << packing.method << natives;
            };
            row("file with CR LF", source);
            row("empty file", QByteArray());
            row("NUL byte inside", QByteArray("a\r\nb\0c\r\nd\r\n", 11));
            row("bytes above 127", QByteArray("caf\xe9 \x80 \x93x\x94\r\n\xff"));
            row("numbered lines across pieces", NumberedLines(30000));
        }
        QTest::newRow("name without folders") << source << true << MpqCompression::Zlib << QStringLiteral("natives.galaxy");
        QTest::newRow("name under GameData")
            << QByteArray("const int c_a = 1;") << true << MpqCompression::Zlib << GameInnerName("GameData\\Abil.galaxy");
    }

    // Each row's file sits in an archive between two others and comes back
    // byte for byte, NULs included (cutting there is the caller's job), with
    // its neighbours intact.
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, compressed);
        QFETCH(MpqCompression, method);
        QFETCH(QString, innerName);

        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(),
                                            {
                                                {GameInnerName("NativeLib.galaxy"), "other\r\n", true},
                                                {innerName, bytes, compressed, method},
                                                {GameInnerName("GameData\\Unit.galaxy"), "more\r\n", false},
                                            });
        QVERIFY(!archive.isEmpty());

        const Delivered read =
            Read(archive, {GameInnerName("NativeLib.galaxy"), innerName, GameInnerName("GameData\\Unit.galaxy")});
        QVERIFY(read.ArchiveOpened);
        QCOMPARE(read.Files.size(), size_t(3));
        QVERIFY(read.Files[1].has_value());
        QCOMPARE(*read.Files[1], bytes);
        QCOMPARE(read.Files[0].value_or("(none)"), QByteArray("other\r\n"));
        QCOMPARE(read.Files[2].value_or("(none)"), QByteArray("more\r\n"));
    }

    void largeFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("compressed");

        for (const int size : {4095, 4096, 4097, 8192, 10000, 300000}) {
            QTest::addRow("%d bytes compressed", size) << size << true;
            QTest::addRow("%d bytes uncompressed", size) << size << false;
        }
    }

    // Read in pieces of 4096 bytes (10000 bytes come as 4096, 4096 and 1808)
    // and handed over whole: nothing lost or doubled at a piece boundary.
    void largeFile()
    {
        QFETCH(int, size);
        QFETCH(bool, compressed);

        const QByteArray bytes = NumberedLines(size);
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{GameInnerName("natives.galaxy"), bytes, compressed}});
        QVERIFY(!archive.isEmpty());

        const std::optional<QByteArray> read = ReadOne(archive, GameInnerName("natives.galaxy"));
        QVERIFY(read.has_value());
        QCOMPARE(read->size(), bytes.size());
        QCOMPARE(*read, bytes);
    }

    // A file larger than any real one is not read at all, so a hostile
    // archive cannot exhaust memory; it is named as too large, and the
    // files after it still come.
    void fileAbove64MiBIsNamedTooLarge()
    {
        const qsizetype cap = qsizetype(64) * 1024 * 1024;
        QByteArray bytes(cap - 2, 'a');
        bytes += "\r\nbeyond the cap\r\n";
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{QStringLiteral("natives.galaxy"), bytes, true},
                                                         {QStringLiteral("next.galaxy"), "x\r\n", true}});
        QVERIFY(!archive.isEmpty());

        const Delivered read = Read(archive, {QStringLiteral("natives.galaxy"), QStringLiteral("next.galaxy")});
        QVERIFY(!read.Files[0].has_value());
        QCOMPARE(read.States[0], SourceFile::State::TooLarge);
        QCOMPARE(read.Problems[0], QStringLiteral("too large (%1 bytes)").arg(bytes.size()));
        QCOMPARE(read.Files[1].value_or("(none)"), QByteArray("x\r\n"));
        QCOMPARE(read.Failure, QString());
    }

    // One request, every file of it: a missing one in the middle is nullopt
    // and the others still come; no names, no files.
    void readSeveralFiles()
    {
        const QStringList names = {GameInnerName("natives.galaxy"), GameInnerName("GameData\\Missing.galaxy"),
                                   GameInnerName("GameData\\Abil.galaxy"), GameInnerName("NativeLib.galaxy")};
        const Delivered read = Read(damageBase_, names);
        QVERIFY(read.ArchiveOpened);
        QCOMPARE(read.Files.size(), size_t(4));
        QCOMPARE(read.Files[0].value_or("(none)"), NumberedLines(10000));
        QVERIFY(!read.Files[1].has_value());
        QCOMPARE(read.Files[2].value_or("(none)"), QByteArray("const int c_a = 1;\r\n"));
        QCOMPARE(read.Files[3].value_or("(none)"), NumberedLines(5000));

        const Delivered none = Read(damageBase_, {});
        QVERIFY(none.ArchiveOpened);
        QVERIFY(none.Files.empty());
    }

    // Files that together pass 64 MiB are each read whole.
    void severalLargeFiles()
    {
        const qsizetype big = qsizetype(60) * 1024 * 1024;
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{QStringLiteral("big.galaxy"), QByteArray(big, 'b'), true},
                                                         {QStringLiteral("next.galaxy"), NumberedLines(8 * 1024 * 1024), true},
                                                         {QStringLiteral("last.galaxy"), "x\r\n", true}});
        QVERIFY(!archive.isEmpty());
        const Delivered read = Read(archive, {"big.galaxy", "next.galaxy", "last.galaxy"});
        QCOMPARE(read.Files.size(), size_t(3));
        QVERIFY(read.Files[0] == QByteArray(big, 'b'));
        QVERIFY(read.Files[1] == NumberedLines(8 * 1024 * 1024));
        QCOMPARE(read.Files[2].value_or("(none)"), QByteArray("x\r\n"));
    }

    void failedOpen_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("failure");

        QTest::newRow("archive missing") << "missing" << "no such file";
        QTest::newRow("not an MPQ at all") << "text" << "not an MPQ archive";
        QTest::newRow("empty file at the archive's path") << "empty" << "not an MPQ archive";
        QTest::newRow("directory at the archive's path") << "directory" << "not a regular file";
        QTest::newRow("archive cut inside its header") << "cut header" << "not an MPQ archive";
        // StormLib would read the rest of the file into the block table's buffer.
        QTest::newRow("format 2 header, hi-block table before the block table") << "hi-block first"
                                                                                << "not an MPQ archive";
        QTest::newRow("format 2 header, hi-block table past the block table's end") << "hi-block far"
                                                                                    << "not an MPQ archive";
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO without a writer") << "fifo" << "not a regular file";
        QTest::newRow("link to a FIFO") << "link to fifo" << "not a regular file";
#endif
    }

    // Nothing opened: no file of the request is delivered, and the reason
    // is given.
    void failedOpen()
    {
        QFETCH(QString, layout);
        QFETCH(QString, failure);

        QTemporaryDir here;
        const QString archive = here.filePath(QStringLiteral("patch.SC2Archive"));
        if (layout == u"text") {
            QVERIFY(WriteFileBytes(archive, QByteArray("native void A();\r\n").repeated(200)));
        } else if (layout == u"empty") {
            QVERIFY(WriteFileBytes(archive, QByteArray()));
        } else if (layout == u"directory") {
            QVERIFY(QDir(here.path()).mkdir(QStringLiteral("patch.SC2Archive")));
        } else if (layout == u"cut header") {
            QVERIFY(WriteFileBytes(archive, damageBytes_.first(20)));
        } else if (layout.startsWith(u"hi-block")) {
            // Format 2, a header of 44 bytes whose last 12 place the hi-block table.
            QByteArray bytes = SetWordAt(SetWordAt(damageBytes_, 4, 44), 12, HeaderWord(12) | 1);
            const quint32 blockTable = HeaderWord(20), blockBytes = HeaderWord(28) * 16;
            bytes = SetWordAt(SetWordAt(bytes, 32, layout == u"hi-block first" ? blockTable - 16 : blockTable + blockBytes + 16), 36, 0);
            QVERIFY(WriteFileBytes(archive, SetWordAt(bytes, 40, 0)));
        }
#ifdef Q_OS_UNIX
        if (layout == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(archive).constData(), 0600), 0);
        } else if (layout == u"link to fifo") {
            const QString fifo = here.filePath(QStringLiteral("fifo"));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, archive));
        }
#endif

        const Delivered read = Read(archive, {GameInnerName("NativeLib.galaxy"), GameInnerName("natives.galaxy")});
        QVERIFY(!read.ArchiveOpened);
        QCOMPARE(read.Files.size(), size_t(2));
        QVERIFY(!read.Files[0] && !read.Files[1]);
        QCOMPARE(read.Failure, failure);
    }

#ifdef Q_OS_UNIX
    // A FIFO at the archive's path is never opened for reading: one that a
    // writer holds full of a sound archive's bytes still holds every one of
    // them afterwards.
    void fifoIsNeverRead()
    {
        QTemporaryDir here;
        const QString archive = here.filePath(QStringLiteral("patch.SC2Archive"));
        const QByteArray path = QFile::encodeName(archive);
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        // Open for reading and writing: never blocks, and keeps a writer.
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(fd >= 0);
        const QByteArray head = damageBytes_.first(4096);
        QCOMPARE(::write(fd, head.constData(), size_t(head.size())), ssize_t(head.size()));

        const Delivered read = Read(archive, {GameInnerName("natives.galaxy")});
        QVERIFY(!read.ArchiveOpened);
        QVERIFY(!read.Files[0]);

        QByteArray left(8192, '\0');
        const ssize_t got = ::read(fd, left.data(), size_t(left.size()));
        ::close(fd);
        QCOMPARE(got, ssize_t(head.size()));
        QVERIFY(left.first(got) == head);
    }

    // A program started without standard input still hands the reader its
    // request, and keeps descriptor 0 free as it found it.
    void readsWithoutStandardInput()
    {
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{QStringLiteral("natives.galaxy"), "a\r\n", true}});
        QVERIFY(!archive.isEmpty());

        const int saved = ::dup(0);
        QVERIFY(saved >= 0);
        ::close(0);
        const std::optional<QByteArray> read = ReadOne(archive, QStringLiteral("natives.galaxy"));
        const bool stillClosed = ::fcntl(0, F_GETFD) == -1;
        ::dup2(saved, 0);
        ::close(saved);
        QCOMPARE(read.value_or("(none)"), QByteArray("a\r\n"));
        QVERIFY(stillClosed);
    }
#endif

    // The archive is there but the file is not: the archive counts as opened.
    void fileMissingFromTheArchive()
    {
        const Delivered read = Read(damageBase_, {GameInnerName("GameData\\Gone.galaxy")});
        QVERIFY(read.ArchiveOpened);
        QCOMPARE(read.Files.size(), size_t(1));
        QVERIFY(!read.Files[0]);
    }

    void archivePathWithAccents()
    {
        QTemporaryDir here;
        const QString folder = here.filePath(QStringLiteral("Jeux \u00e9t\u00e9 \u4e2d"));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = MakeArchive(folder, {{QStringLiteral("natives.galaxy"), "a\r\n", true}});
        QVERIFY(!archive.isEmpty());

        QCOMPARE(ReadOne(archive, QStringLiteral("natives.galaxy")).value_or("(none)"), QByteArray("a\r\n"));
    }

    // Names inside an archive do not depend on letter case (StormLib's lookup).
    void innerNameLookup()
    {
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{GameInnerName("GameData\\Abil.galaxy"), "a\r\n", true}});
        QVERIFY(!archive.isEmpty());

        QCOMPARE(ReadOne(archive, GameInnerName("GAMEDATA\\abil.galaxy")).value_or("(none)"), QByteArray("a\r\n"));
    }

    // Inputs that crash StormLib 9.22 itself or corrupt its memory, read
    // through the real reader: this process lives on, and those that break
    // the opening read as an archive that cannot be opened.
    void stormLibFaults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("mustFail");

        const QString folder = QFINDTESTDATA("../fuzz/stormlib");
        QVERIFY2(!folder.isEmpty(), "tests/fuzz/stormlib not found");
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.SC2Archive")}, QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 9);
        // Only these faults happen after the archive opened: reading a file.
        const QStringList whileReading{QStringLiteral("sector-offsets-overrun.SC2Archive"),
                                       QStringLiteral("huffman-tree-null-write.SC2Archive"),
                                       QStringLiteral("sector-checksums-overrun.SC2Archive")};
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << QDir(folder).filePath(file) << !whileReading.contains(file);
    }

    void stormLibFaults()
    {
        QFETCH(QString, path);
        QFETCH(bool, mustFail);

        const Delivered read = Read(path, {GameInnerName("natives.galaxy"), QStringLiteral("natives.galaxy")});
        QCOMPARE(read.Files.size(), size_t(2));
        if (mustFail) {
            QVERIFY(!read.ArchiveOpened);
            QVERIFY(!read.Files[0] && !read.Files[1]);
        }
        for (const auto &file : read.Files)
            QVERIFY(!file || file->size() <= 64 * 1024 * 1024);
    }

    void damagedBzip2_data()
    {
        QTest::addColumn<qsizetype>("at");
        QTest::addColumn<char>("mask");
        QTest::addColumn<bool>("loops");

        // Positions in the damaged file's data: its sector offset table
        // starts at 32, the bzip2 stream of its first sector at 57.
        QTest::newRow("sector offset changed, read cut short") << qsizetype(36) << char(0xff) << false;
        QTest::newRow("sector offset changed, StormLib loops") << qsizetype(52) << char(0xff) << true;
        QTest::newRow("bzip2 block damaged, StormLib loops") << qsizetype(133) << char(0xff) << true;
        QTest::newRow("bzip2 block bit flipped, StormLib loops") << qsizetype(139) << char(0x01) << true;
    }

    // Damaged bzip2 data can make StormLib loop for good: the request ends
    // at its time limit with the file before delivered, the looping one and
    // those after it not; where StormLib returns, the file after is intact.
    void damagedBzip2()
    {
        QFETCH(qsizetype, at);
        QFETCH(char, mask);
        QFETCH(bool, loops);

        QTemporaryDir here;
        const QByteArray intact = NumberedLines(20000);
        const QString archive = MakeArchive(here.path(),
                                            {{QStringLiteral("natives.galaxy"), intact, true, MpqCompression::Bzip2},
                                             {QStringLiteral("NativeLib.galaxy"), "before\r\n", true},
                                             {QStringLiteral("Abil.galaxy"), "after\r\n", true, MpqCompression::Bzip2}});
        QVERIFY(!archive.isEmpty());
        const QByteArray sound = ReadFileBytes(archive);
        QCOMPARE(sound.mid(57, 3), QByteArray("BZh"));
        QVERIFY(WriteFileBytes(archive, FlipAt(sound, at, mask)));

        const Delivered read = ReadThrough(Reader, archive, {"NativeLib.galaxy", "natives.galaxy", "Abil.galaxy"}, 4000);
        QVERIFY(read.ArchiveOpened);
        QCOMPARE(read.Files[0].value_or("(none)"), QByteArray("before\r\n"));
        // The damaged file never arrives as bytes: it is named damaged, or
        // the reader is stopped with it.
        QVERIFY(!read.Files[1]);
        if (loops) {
            QVERIFY(!read.Files[2]);
            QCOMPARE(read.Failure, LoadBudget(4000).TimeLimitReached());
        } else {
            QCOMPARE(read.States[1], SourceFile::State::Damaged);
            QVERIFY2(read.Problems[1].startsWith(QStringLiteral("damaged (")), qPrintable(read.Problems[1]));
            QCOMPARE(read.Files[2].value_or("(none)"), QByteArray("after\r\n"));
        }
    }

    void checksummedDamage_data()
    {
        QTest::addColumn<bool>("md5");
        QTest::addColumn<bool>("crc32");
        QTest::addColumn<bool>("sectors");
        QTest::addColumn<QString>("region");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("met");

        const QString disagree = QStringLiteral("damaged (the archive's hash and block tables disagree)");
        const QString md5 = QStringLiteral("damaged (its MD5 differs from (attributes))");
        const QString sector = QStringLiteral("damaged (a sector fails its checksum)");
        // Every sum the writer can give.
        QTest::newRow("all sums, header") << true << true << true << "header" << 1 << "not opened";
        QTest::newRow("all sums, hash table") << true << true << true << "hash table" << 1 << disagree;
        QTest::newRow("all sums, block table") << true << true << true << "block table" << 1 << disagree;
        QTest::newRow("all sums, a compressed file's block") << true << true << true << "natives" << 9 << sector;
        QTest::newRow("all sums, a stored file's block") << true << true << true << "stored" << 41 << md5;
        QTest::newRow("all sums, a small file, (listfile) and (attributes)")
            << true << true << true << "own files" << 1 << "damaged ((attributes) cannot be read)";
        // One sum at a time.
        QTest::newRow("MD5, a compressed file's block") << true << false << false << "natives" << 9 << md5;
        QTest::newRow("CRC32, a stored file's block")
            << false << true << false << "stored" << 41 << "damaged (its CRC32 differs from (attributes))";
        QTest::newRow("sector checksums, a compressed file's block") << false << false << true << "natives" << 9 << sector;
        // Without (attributes) the tables' agreement alone keeps names to their files.
        QTest::newRow("sector checksums, hash table") << false << false << true << "hash table" << 1 << disagree;
        // What the sums are for: without any, StormLib hands over altered bytes.
        QTest::newRow("no sums, a stored file's block") << false << false << false << "stored" << 41 << "altered";
        QTest::newRow("no sums, a compressed file's block") << false << false << false << "natives" << 9 << "altered";
    }

    // A search over one region of an archive written with the row's sums:
    // each position damaged in turn (every bit of it, or its lowest, by
    // turns), read through the reader. Every file comes back intact or is named (missing, damaged),
    // or the archive fails as a whole; never altered, except in the archive
    // without sums, where the search must meet altered bytes. Each search
    // meets the row's outcome, so it reaches the damage it is meant to.
    void checksummedDamage()
    {
        QFETCH(bool, md5);
        QFETCH(bool, crc32);
        QFETCH(bool, sectors);
        QFETCH(QString, region);
        QFETCH(int, step);
        QFETCH(QString, met);

        const QStringList names = {GameInnerName("natives.galaxy"), GameInnerName("NativeLib.galaxy"),
                                   GameInnerName("GameData\\Abil.galaxy")};
        const QVector<QByteArray> intact = {NumberedLines(20000), NumberedLines(9000), "const int c_a = 1;\r\n"};
        MpqArchiveOptions options;
        options.Md5 = md5;
        options.Crc32 = crc32;
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(),
                                            {{names[0], intact[0], true, MpqCompression::Zlib, sectors},
                                             {names[1], intact[1], false},
                                             {names[2], intact[2], true, MpqCompression::Zlib, sectors}},
                                            options);
        QVERIFY(!archive.isEmpty());
        const QByteArray sound = ReadFileBytes(archive);
        // The sound archive passes its own sums.
        QCOMPARE(Outcomes(Read(archive, names), intact), QStringList(3, QStringLiteral("intact")));

        // The layout StormLib writes: the header, the files in order (the
        // stored one found by its bytes), (listfile), (attributes), then the
        // hash and block tables.
        const auto word = [&sound](qsizetype at) { return qsizetype(qFromLittleEndian<quint32>(sound.constData() + at)); };
        QVERIFY(sound.startsWith("MPQ\x1a"));
        const qsizetype hashes = word(16), blocks = word(20);
        const qsizetype stored = sound.indexOf(intact[1]);
        QVERIFY(stored > 32 && stored + intact[1].size() < hashes && hashes + word(24) * 16 == blocks);
        const QMap<QString, std::pair<qsizetype, qsizetype>> regions = {
            {"header", {0, 32}},
            {"natives", {32, stored}},
            {"stored", {stored, stored + intact[1].size()}},
            {"own files", {stored + intact[1].size(), hashes}},
            {"hash table", {hashes, blocks}},
            {"block table", {blocks, blocks + word(28) * 16}},
        };
        const auto [from, to] = regions.value(region);
        QVERIFY(from < to && to <= sound.size());

        const QString path = here.filePath(QStringLiteral("damaged.SC2Archive"));
        QSet<QString> seen;
        QStringList altered;
        for (qsizetype at = from; at < to; at += step) {
            const char mask = (at - from) / step % 2 ? char(0x01) : char(0xff);
            QVERIFY(WriteFileBytes(path, FlipAt(sound, at, mask)));
            const QStringList outcomes = Outcomes(Read(path, names), intact);
            for (qsizetype i = 0; i < outcomes.size(); ++i) {
                seen.insert(outcomes[i]);
                if (outcomes[i] == u"altered")
                    altered << QStringLiteral("%1 at %2 ^ %3").arg(names[i].section(u'\\', -1)).arg(at).arg(int(uchar(mask)));
            }
        }
        QVERIFY2(seen.contains(met), qPrintable(QStringList(seen.values()).join(u"; ")));
        if (met != u"altered")
            QVERIFY2(altered.isEmpty(), qPrintable(altered.join(u", ")));
    }

    void writerRefuses_data()
    {
        QTest::addColumn<QVector<MpqEntry>>("entries");
        QTest::addColumn<QString>("folder");

        const QVector<MpqEntry> sound = {{QStringLiteral("natives.galaxy"), "a", true}};
        QTest::newRow("name with a letter beyond ASCII")
            << QVector<MpqEntry>{{QStringLiteral("Unit\\\u00e9.galaxy"), "a", true}} << "";
        QTest::newRow("name with a control character")
            << QVector<MpqEntry>{{QStringLiteral("a\tb.galaxy"), "a", true}} << "";
        QTest::newRow("empty name") << QVector<MpqEntry>{{QString(), "a", true}} << "";
        QTest::newRow("same name twice in other letter case")
            << QVector<MpqEntry>{{QStringLiteral("GameData\\Abil.galaxy"), "a", true},
                                 {QStringLiteral("gamedata\\ABIL.galaxy"), "b", false}}
            << "";
        QTest::newRow("folder missing") << sound << "no such folder";
    }

    // The writer says why it failed and leaves no archive behind.
    void writerRefuses()
    {
        QFETCH(QVector<MpqEntry>, entries);
        QFETCH(QString, folder);

        QTemporaryDir here;
        const QString path = QDir(here.filePath(folder)).filePath(QStringLiteral("patch.SC2Archive"));
        QString error;
        QVERIFY(!WriteMpqArchive(path, entries, &error));
        QVERIFY2(!error.isEmpty(), "no reason given");
        QVERIFY(!QFileInfo::exists(path));
    }

    void writerReplacesArchive()
    {
        QTemporaryDir here;
        QVERIFY(!MakeArchive(here.path(), {{QStringLiteral("natives.galaxy"), "old\r\n", true},
                                           {QStringLiteral("gone.galaxy"), "x", true}})
                     .isEmpty());
        const QString archive = MakeArchive(here.path(), {{QStringLiteral("natives.galaxy"), "new\r\n", true}});
        QVERIFY(!archive.isEmpty());

        const Delivered read = Read(archive, {QStringLiteral("natives.galaxy"), QStringLiteral("gone.galaxy")});
        QCOMPARE(read.Files[0].value_or("(none)"), QByteArray("new\r\n"));
        QVERIFY(!read.Files[1]);
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mustFail");

        const QByteArray &base = damageBytes_;
        const qsizetype size = base.size();
        const quint32 hashPos = HeaderWord(16);
        const quint32 blockPos = HeaderWord(20);
        const quint32 hashCount = HeaderWord(24);
        const quint32 blockCount = HeaderWord(28);
        QVERIFY(hashPos < size && blockPos < size);

        QTest::newRow("sound archive") << base << false;
        for (const qsizetype cut : {qsizetype(4), qsizetype(31), qsizetype(32), qsizetype(100), size / 4, size / 2,
                                    qsizetype(hashPos) + 8, qsizetype(blockPos) + 8, size - 17, size - 1})
            QTest::addRow("cut at %lld of %lld", qlonglong(cut), qlonglong(size)) << base.first(cut) << (cut < 32);

        QTest::newRow("signature flipped") << FlipAt(base, 0, 0x01) << true;
        const struct
        {
            const char *name;
            qsizetype at;
        } headerWords[] = {{"header size", 4},       {"archive size", 8},       {"format version", 12},
                           {"hash table position", 16}, {"block table position", 20}, {"hash table count", 24},
                           {"block table count", 28}};
        for (const auto &word : headerWords) {
            for (const quint32 value : {0u, 1u, 0x7fffffffu, 0xffffffffu}) {
                QTest::addRow("%s set to %u", word.name, value) << SetWordAt(base, word.at, value) << false;
            }
            QTest::addRow("%s high byte flipped", word.name) << FlipAt(base, word.at + 3, char(0x80)) << false;
        }
        QTest::newRow("sector size shift huge") << FlipAt(base, 14, 0x1f) << false;

        for (quint32 entry = 0; entry < qMin<quint32>(hashCount, 16); ++entry) {
            for (const qsizetype field : {0, 4, 8, 12}) {
                const qsizetype at = qsizetype(hashPos) + entry * 16 + field;
                QTest::addRow("hash entry %u byte %lld flipped", entry, qlonglong(field))
                    << FlipAt(base, at, char(0xff)) << false;
            }
        }
        for (quint32 entry = 0; entry < blockCount; ++entry) {
            for (const qsizetype field : {0, 3, 4, 7, 8, 11, 12, 15}) {
                const qsizetype at = qsizetype(blockPos) + entry * 16 + field;
                QTest::addRow("block entry %u byte %lld flipped", entry, qlonglong(field))
                    << FlipAt(base, at, char(0xff)) << false;
            }
        }
        for (const qsizetype at : {qsizetype(32), qsizetype(40), qsizetype(64), qsizetype(200), qsizetype(1000)})
            QTest::addRow("file data byte %lld flipped", qlonglong(at)) << FlipAt(base, at, char(0xff)) << false;
    }

    // A damaged archive gives each file whole as it was written or not at
    // all, never a crash or a hang: the archive keeps (attributes) with sums;
    // a sound one gives every file.
    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mustFail);

        const QString path = dir_.filePath(QStringLiteral("damaged.SC2Archive"));
        QVERIFY(WriteFileBytes(path, bytes));

        const QStringList names = {GameInnerName("natives.galaxy"), GameInnerName("NativeLib.galaxy"),
                                   GameInnerName("GameData\\Abil.galaxy")};
        const QByteArray sound[] = {NumberedLines(10000), NumberedLines(5000), "const int c_a = 1;\r\n"};
        const Delivered read = Read(path, names);
        QCOMPARE(read.Files.size(), size_t(3));
        if (mustFail) {
            QVERIFY(!read.ArchiveOpened);
            QVERIFY(!read.Files[0] && !read.Files[1] && !read.Files[2]);
        }
        if (!read.ArchiveOpened)
            QVERIFY(!read.Files[0] && !read.Files[1] && !read.Files[2]);
        for (qsizetype i = 0; i < 3; ++i) {
            const auto &file = read.Files[size_t(i)];
            if (file || bytes == damageBytes_)
                QCOMPARE(file.value_or("(none)"), sound[i]);
        }
    }
};

QUILLMARK_TEST(TestArchive)
#include "tst_archive.moc"
