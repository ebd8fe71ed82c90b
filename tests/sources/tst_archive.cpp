/*
 * These tests exercise the archive reader and writer. MakeArchive builds MPQ files from entries of
 * name, bytes and a compressed flag, and ReadArchiveFile or ReadArchiveFiles turn inner files into
 * lines headed by a marker line. initTestCase builds one sound archive, kept in damageBase_ and
 * damageBytes_; the batch, handle-count, failed-open and damage tests reuse it, so it must exist
 * before they run. The rows cover line ends, byte decoding, reads across 4096-byte pieces, the 64
 * MiB cap, batches, inner-name lookup, writer refusals, and archives that are cut, bit-flipped or
 * known to fault StormLib. Throughout, the marker for the asked name comes first, and a failed
 * open leaves the target's earlier lines below it.
 */
#include "sources/archive.h"
#include "sources/textlines.h"
#include "support/mpqfixtures.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// The lines a file of CR LF lines holds, cut apart without the code under test.
QStringList CrLfLines(const QByteArray &bytes)
{
    QStringList lines;
    // Splitting on LF and then chopping one CR from each piece turns "a\r\nb\r\n" into "a\r",
    // "b\r" and an empty tail, and then into "a", "b" and that tail.
    for (const QByteArray &line : bytes.split('\n'))
        lines += QString::fromLatin1(line.endsWith('\r') ? line.chopped(1) : line);
    // A final line break leaves an empty tail that is not a line of the file, so it is removed; a
    // file with no final break keeps its last piece as a line.
    if (bytes.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// These lines are put in the target before a read. After a failed open they must remain below the
// marker; after a successful read none of them may remain.
const QStringList kOldLines = {QStringLiteral("//QMFILE:natives.galaxy"), QStringLiteral("native void A();")};

// How many files the process holds open: a handle left open by a read shows here.
qsizetype OpenDescriptors()
{
    // Each call lists the same folder in the same way, so only the difference between two counts
    // is meaningful. handlesClosedOnEveryPath skips when the folder does not exist.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

} // namespace

// Declared so that QVector<MpqEntry> can serve as a data column in writerRefuses_data.
Q_DECLARE_METATYPE(MpqEntry)

class TestArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString damageBase_; // a sound archive the damaged variants are made from
    // The bytes of damageBase_, read once. damaged_data builds every variant from copies of them,
    // and other tests write cut prefixes of them.
    QByteArray damageBytes_;

    // Takes its copy by value and XORs one byte with the mask; an offset outside the array returns
    // the copy unchanged. For example, FlipAt(base, 0, 0x01) turns the leading 'M' into 'L'.
    static QByteArray FlipAt(QByteArray bytes, qsizetype at, char mask)
    {
        if (at >= 0 && at < bytes.size())
            bytes[at] = char(bytes[at] ^ mask);
        return bytes;
    }

    // Writes a little-endian 32-bit value over four bytes only when all four lie inside the array;
    // otherwise the copy comes back unchanged.
    static QByteArray SetWordAt(QByteArray bytes, qsizetype at, quint32 value)
    {
        if (at >= 0 && at + 4 <= bytes.size())
            qToLittleEndian(value, bytes.data() + at);
        return bytes;
    }

    // Reads one little-endian 32-bit field of the sound archive, for example offset 4 for the
    // header size.
    quint32 HeaderWord(qsizetype at) const { return qFromLittleEndian<quint32>(damageBytes_.constData() + at); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The three files mix compressed and stored data and include one under GameData. Their
        // contents must match the files table in damaged(), which compares against them.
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
        // damaged_data reads and damages fields at offsets 4 to 28, which assumes this 32-byte
        // header.
        QCOMPARE(HeaderWord(4), quint32(32));
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<QString>("innerName");
        QTest::addColumn<QString>("lines");

        const QString natives = GameInnerName("natives.galaxy");
        const QByteArray source = "native bool DoorIsOpen (int door);\r\nconst int c_doorCount = 12;\r\n";
        const QString sourceLines = "[//QMFILE:natives.galaxy][native bool DoorIsOpen (int door);]"
                                    "[const int c_doorCount = 12;]";
        // Every row is added twice, once compressed and once stored, so both read paths must give
        // the same lines.
        for (const bool compressed : {true, false}) {
            const char *how = compressed ? "compressed" : "uncompressed";
            QTest::addRow("%s file with CR LF", how) << source << compressed << natives << sourceLines;
            QTest::addRow("%s empty file", how) << QByteArray() << compressed << natives
                                                << "[//QMFILE:natives.galaxy]";
            QTest::addRow("%s last line without break", how)
                << QByteArray("a\r\nb") << compressed << natives << "[//QMFILE:natives.galaxy][a][b]";
            // CR LF, a lone CR and a lone LF each end a line. LF followed by CR counts as two
            // breaks, so an empty line appears between d and e.
            QTest::addRow("%s mixed line ends with LF CR", how)
                << QByteArray("a\r\nb\rc\nd\n\re\r\n") << compressed << natives
                << "[//QMFILE:natives.galaxy][a][b][c][d][][e]";
            // The text ends at the first NUL: of "a\r\nb\0c\r\nd\r\n" only a and b come back.
            QTest::addRow("%s NUL byte ends the text", how)
                << QByteArray("a\r\nb\0c\r\nd\r\n", 11) << compressed << natives << "[//QMFILE:natives.galaxy][a][b]";
            // Each byte above 127 becomes one character, as the expected text shows, rather than
            // being read as UTF-8. The final "\xff" has no line break and still forms a line.
            QTest::addRow("%s bytes above 127", how)
                << QByteArray("caf\xe9 \x80 \x93x\x94\r\n\xff") << compressed << natives
                << QStringLiteral("[//QMFILE:natives.galaxy][caf\u00e9 \u20ac \u201cx\u201d][\u00ff]");
        }
        QTest::newRow("name without folders")
            << source << true << QStringLiteral("natives.galaxy") << sourceLines;
        // The marker holds only the last part of the inner name, so "GameData\Abil.galaxy" gives
        // "//QMFILE:Abil.galaxy".
        QTest::newRow("name under GameData")
            << QByteArray("const int c_a = 1;") << true << GameInnerName("GameData\\Abil.galaxy")
            << "[//QMFILE:Abil.galaxy][const int c_a = 1;]";
        // The three byte-order-mark bytes are neither stripped nor used to pick UTF-8; they come
        // out as three characters.
        QTest::newRow("byte-order mark is kept as text")
            << QByteArray("\xef\xbb\xbfx") << true << natives << QStringLiteral("[//QMFILE:natives.galaxy][\u00ef\u00bb\u00bfx]");
    }

    // Each row's file sits in an archive among other files, and the target
    // list already holds lines that a successful read must replace.
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, compressed);
        QFETCH(QString, innerName);
        QFETCH(QString, lines);

        QTemporaryDir here;
        // The file under test sits between two others, one compressed and one stored, so the
        // lookup must pick it by name.
        const QString archive = MakeArchive(here.path(),
                                            {
                                                {GameInnerName("NativeLib.galaxy"), "other\r\n", true},
                                                {innerName, bytes, compressed},
                                                {GameInnerName("GameData\\Unit.galaxy"), "more\r\n", false},
                                            });
        QVERIFY(!archive.isEmpty());

        // The target starts with kOldLines. Comparing the whole list against the row's text proves
        // the read replaced them rather than appending.
        QStringList target = kOldLines;
        QVERIFY(ReadArchiveFile(target, archive, innerName));
        QCOMPARE(Bracketed(target), lines);
    }

    void largeFile_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("compressed");

        // The sizes sit around the 4096-byte piece: one below, exact, one above, two whole pieces,
        // 10000 = 4096 + 4096 + 1808, and many pieces.
        for (const int size : {4095, 4096, 4097, 8192, 10000, 300000}) {
            QTest::addRow("%d bytes compressed", size) << size << true;
            QTest::addRow("%d bytes uncompressed", size) << size << false;
        }
    }

    // Read in pieces of 4096 bytes (10000 bytes come as 4096, 4096 and 1808)
    // and decoded as one text: a line across a piece boundary stays whole.
    void largeFile()
    {
        QFETCH(int, size);
        QFETCH(bool, compressed);

        const QByteArray bytes = NumberedLines(size);
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{GameInnerName("natives.galaxy"), bytes, compressed}});
        QVERIFY(!archive.isEmpty());

        QStringList target;
        QVERIFY(ReadArchiveFile(target, archive, GameInnerName("natives.galaxy")));
        // The expected list is built with CrLfLines and the marker on top, independently of the
        // reader's own line splitting.
        const QStringList expected = QStringList{QStringLiteral("//QMFILE:natives.galaxy")} + CrLfLines(bytes);
        QCOMPARE(target.size(), expected.size());
        QCOMPARE(Bracketed(target), Bracketed(expected));

        // The line that holds byte 4096 is whole and in place.
        if (size > 4096) {
            // start is one past the last LF at or before byte 4095, or 0 if there is none.
            const qsizetype start = bytes.lastIndexOf('\n', 4095) + 1;
            // end is the first CR at or after byte 4096. The bytes from start to end form the line
            // that crosses the first piece boundary; with no CR after it, the rest of the file is
            // taken.
            const qsizetype end = bytes.indexOf('\r', 4096);
            const QString spanning = QString::fromLatin1(bytes.mid(start, end < 0 ? -1 : end - start));
            QVERIFY(target.contains(spanning));
        }
    }

    // A file claiming more than any real one holds is read up to 64 MiB and
    // no further, so a hostile archive cannot exhaust memory.
    void collectionStopsAt64MiB()
    {
        const qsizetype cap = qsizetype(64) * 1024 * 1024;
        // 64 MiB minus 2 letters, followed by CR LF, fills the cap exactly, so "beyond the cap"
        // starts at byte 64 MiB.
        QByteArray bytes(cap - 2, 'a');
        bytes += "\r\nbeyond the cap\r\n";
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{QStringLiteral("natives.galaxy"), bytes, true}});
        QVERIFY(!archive.isEmpty());
        // Releases the test's own 64 MiB buffer before the read.
        bytes.clear();

        QStringList target;
        QVERIFY(ReadArchiveFile(target, archive, QStringLiteral("natives.galaxy")));
        // The line break ends exactly at the cap; the line after it is dropped.
        QCOMPARE(target.size(), 2);
        // One line of 64 MiB minus 2 letters, the CR LF taken as its break.
        QCOMPARE(target[1].size(), cap - 2);
    }

    // Several files read in one go give what one call per file gives,
    // a missing one in the middle included.
    void readSeveralFiles()
    {
        // The second name is absent from damageBase_, so its entry is compared with what a single
        // failed read leaves.
        const QStringList names = {GameInnerName("natives.galaxy"), GameInnerName("GameData\\Missing.galaxy"),
                                   GameInnerName("GameData\\Abil.galaxy"), GameInnerName("NativeLib.galaxy")};
        const QList<QStringList> files = ReadArchiveFiles(damageBase_, names);
        QCOMPARE(files.size(), names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            QStringList single;
            // The result is ignored: single starts empty, so it holds whatever one read leaves,
            // including the marker alone when the read fails.
            ReadArchiveFile(single, damageBase_, names[i]);
            QCOMPARE(files[i], single);
        }
        QCOMPARE(files[1], QStringList{MarkerLine(names[1])});
        // An empty list of names gives an empty result.
        QVERIFY(ReadArchiveFiles(damageBase_, {}).isEmpty());
    }

    // Files that together pass the 64 MiB a reading shares are each read
    // whole: the one that no longer fits is read again on its own.
    void severalFilesBeyondTheSharedArea()
    {
        // 60 MiB plus 8 MiB of numbered lines is more than the 64 MiB shared area, so next.galaxy
        // no longer fits behind big.galaxy.
        const qsizetype big = qsizetype(60) * 1024 * 1024;
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{QStringLiteral("big.galaxy"), QByteArray(big, 'b'), true},
                                                         {QStringLiteral("next.galaxy"), NumberedLines(8 * 1024 * 1024), true},
                                                         {QStringLiteral("last.galaxy"), "x\r\n", true}});
        QVERIFY(!archive.isEmpty());
        const QList<QStringList> files = ReadArchiveFiles(archive, {"big.galaxy", "next.galaxy", "last.galaxy"});
        QCOMPARE(files.size(), 3);
        QCOMPARE(files[0].size(), 2);
        QCOMPARE(files[0][1].size(), big);
        QStringList next;
        // The expected lines for next.galaxy come from the library's own decode and split, so only
        // the handling of the shared area is under test.
        SetListText(next, DecodeAnsi(NumberedLines(8 * 1024 * 1024)));
        next.prepend(MarkerLine(u"next.galaxy"));
        QCOMPARE(files[1], next);
        QCOMPARE(files[2], QStringList({"//QMFILE:last.galaxy", "x"}));
    }

    // An archive that brings StormLib down costs each file, and only that.
    void severalFilesFromABrokenArchive()
    {
        const QString path = QFINDTESTDATA("../fuzz/stormlib/het-table-assertion.SC2Archive");
        QVERIFY(!path.isEmpty());
        const QStringList names = {"natives.galaxy", "NativeLib.galaxy", "Abil.galaxy"};
        // This archive breaks every read, so each entry holds only its marker.
        const QList<QStringList> files = ReadArchiveFiles(path, names);
        QCOMPARE(files.size(), 3);
        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(files[i], QStringList{MarkerLine(names[i])});
    }

    void failedOpenKeepsLines_data()
    {
        QTest::addColumn<QString>("layout");

        QTest::newRow("archive missing") << "missing";
        QTest::newRow("file missing from the archive") << "no such file";
        QTest::newRow("not an MPQ at all") << "text";
        QTest::newRow("empty file at the archive's path") << "empty";
        QTest::newRow("directory at the archive's path") << "directory";
        QTest::newRow("archive cut inside its header") << "cut header";
    }

    // Nothing opened: the old lines stay, one marker line goes on top.
    void failedOpenKeepsLines()
    {
        QFETCH(QString, layout);

        QTemporaryDir here;
        // For "missing" nothing is written at this path.
        QString archive = here.filePath(QStringLiteral("patch.SC2Archive"));
        if (layout == u"no such file") {
            archive = MakeArchive(here.path(), {{GameInnerName("natives.galaxy"), "x\r\n", true}});
            QVERIFY(!archive.isEmpty());
        } else if (layout == u"text") {
            QVERIFY(WriteFileBytes(archive, QByteArray("native void A();\r\n").repeated(200)));
        } else if (layout == u"empty") {
            QVERIFY(WriteFileBytes(archive, QByteArray()));
        } else if (layout == u"directory") {
            QVERIFY(QDir(here.path()).mkdir(QStringLiteral("patch.SC2Archive")));
        } else if (layout == u"cut header") {
            // Twenty bytes end inside the 32-byte header.
            QVERIFY(WriteFileBytes(archive, damageBytes_.first(20)));
        }

        QStringList target = kOldLines;
        // In the "no such file" layout the archive holds only natives.galaxy, so this name is
        // absent in every layout.
        QVERIFY(!ReadArchiveFile(target, archive, GameInnerName("NativeLib.galaxy")));
        QCOMPARE(Bracketed(target), "[//QMFILE:NativeLib.galaxy]" + Bracketed(kOldLines));
    }

    void archivePathWithAccents()
    {
        QTemporaryDir here;
        // Accented Latin letters and a CJK character make the path non-ASCII.
        const QString folder = here.filePath(QStringLiteral("Jeux \u00e9t\u00e9 \u4e2d"));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = MakeArchive(folder, {{QStringLiteral("natives.galaxy"), "a\r\n", true}});
        QVERIFY(!archive.isEmpty());

        QStringList target;
        QVERIFY(ReadArchiveFile(target, archive, QStringLiteral("natives.galaxy")));
        QCOMPARE(Bracketed(target), "[//QMFILE:natives.galaxy][a]");
    }

    // Names inside an archive do not depend on letter case, and "/" stands
    // for "\" (StormLib's lookup); the marker keeps the name as asked.
    void innerNameLookup()
    {
        QTemporaryDir here;
        const QString archive = MakeArchive(here.path(), {{GameInnerName("GameData\\Abil.galaxy"), "a\r\n", true}});
        QVERIFY(!archive.isEmpty());

        QStringList target;
        QVERIFY(ReadArchiveFile(target, archive, GameInnerName("GAMEDATA\\abil.galaxy")));
        // The marker keeps the letter case that was asked for ("abil"), not the case that is
        // stored.
        QCOMPARE(Bracketed(target), "[//QMFILE:abil.galaxy][a]");
    }

    void handlesClosedOnEveryPath()
    {
        // QSKIP ends this test early on systems without /proc/self/fd.
        if (!QFileInfo::exists(QStringLiteral("/proc/self/fd")))
            QSKIP("needs /proc/self/fd to count open files");
        const QString text = dir_.filePath(QStringLiteral("text.SC2Archive"));
        QVERIFY(WriteFileBytes(text, "not an archive"));
        const QString cut = dir_.filePath(QStringLiteral("cut.SC2Archive"));
        // Half of the sound archive: the header is intact, but the data and tables are cut.
        QVERIFY(WriteFileBytes(cut, damageBytes_.first(damageBytes_.size() / 2)));

        const qsizetype before = OpenDescriptors();
        // Twenty rounds of five paths (success, missing inner file, not an archive, cut archive,
        // missing archive) make any leaked handle show up as a difference in the count.
        for (int i = 0; i < 20; ++i) {
            QStringList target;
            ReadArchiveFile(target, damageBase_, GameInnerName("natives.galaxy"));
            ReadArchiveFile(target, damageBase_, GameInnerName("missing.galaxy"));
            ReadArchiveFile(target, text, GameInnerName("natives.galaxy"));
            ReadArchiveFile(target, cut, GameInnerName("natives.galaxy"));
            ReadArchiveFile(target, dir_.filePath(QStringLiteral("none")), GameInnerName("natives.galaxy"));
        }
        QCOMPARE(OpenDescriptors(), before);
    }

    // Inputs that crash StormLib 9.22 itself or corrupt its memory: the
    // reader survives them, and those that break the opening read as an
    // archive that cannot be opened.
    void stormLibFaults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("mustFail");

        const QString folder = QFINDTESTDATA("../fuzz/stormlib");
        QVERIFY2(!folder.isEmpty(), "tests/fuzz/stormlib not found");
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.SC2Archive")}, QDir::Files, QDir::Name);
        // The fault folder must yield at least six archives, so a missing or moved folder does not
        // pass with no rows.
        QVERIFY(files.size() >= 6);
        for (const QString &file : files) {
            // Only the sector offset overrun happens after both opens.
            QTest::newRow(qPrintable(file)) << QDir(folder).filePath(file)
                                            << (file != u"sector-offsets-overrun.SC2Archive");
        }
    }

    void stormLibFaults()
    {
        QFETCH(QString, path);
        QFETCH(bool, mustFail);

        // Each archive is read both under the game's inner name and under the plain name.
        for (const QString &name : {GameInnerName("natives.galaxy"), QStringLiteral("natives.galaxy")}) {
            QStringList target = kOldLines;
            const bool opened = ReadArchiveFile(target, path, name);
            // The marker comes first whatever the outcome.
            QCOMPARE(target.first(), MarkerLine(name));
            if (mustFail)
                QVERIFY(!opened);
            // After a failed open the old lines must follow unchanged; after a successful open the
            // content is not checked.
            if (!opened)
                QCOMPARE(Bracketed(target.mid(1)), Bracketed(kOldLines));
        }
    }

    void writerRefuses_data()
    {
        QTest::addColumn<QVector<MpqEntry>>("entries");
        QTest::addColumn<QString>("folder");

        // One valid entry, so in the "folder missing" row only the absent folder can cause the
        // refusal.
        const QVector<MpqEntry> sound = {{QStringLiteral("natives.galaxy"), "a", true}};
        QTest::newRow("name with a letter beyond ASCII")
            << QVector<MpqEntry>{{QStringLiteral("Unit\\\u00e9.galaxy"), "a", true}} << "";
        QTest::newRow("name with a control character")
            << QVector<MpqEntry>{{QStringLiteral("a\tb.galaxy"), "a", true}} << "";
        QTest::newRow("empty name") << QVector<MpqEntry>{{QString(), "a", true}} << "";
        // Names that differ only in letter case collide, because the lookup ignores case, as
        // innerNameLookup shows.
        QTest::newRow("same name twice in other letter case")
            << QVector<MpqEntry>{{QStringLiteral("GameData\\Abil.galaxy"), "a", true},
                                 {QStringLiteral("gamedata\\ABIL.galaxy"), "b", false}}
            << "";
        // The other rows pass an empty folder, which puts the archive directly in the temporary
        // folder.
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
        // A refusal must leave no file at the path, not even a partial one.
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

        QStringList target;
        QVERIFY(ReadArchiveFile(target, archive, QStringLiteral("natives.galaxy")));
        QCOMPARE(Bracketed(target), "[//QMFILE:natives.galaxy][new]");
        // gone.galaxy was written only by the first call, so it must not be found in the archive
        // that the second call returns.
        QVERIFY(!ReadArchiveFile(target, archive, QStringLiteral("gone.galaxy")));
    }

    void damaged_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mustFail");

        const QByteArray &base = damageBytes_;
        const qsizetype size = base.size();
        // The header words at 16, 20, 24 and 28 give the positions and entry counts of the hash
        // and block tables.
        const quint32 hashPos = HeaderWord(16);
        const quint32 blockPos = HeaderWord(20);
        const quint32 hashCount = HeaderWord(24);
        const quint32 blockCount = HeaderWord(28);
        // Both tables must start inside the file, so that the entry offsets below land on real
        // bytes.
        QVERIFY(hashPos < size && blockPos < size);

        QTest::newRow("sound archive") << base << false;
        // Only a cut inside the 32-byte header must fail: a cut at 31 must fail, while a cut at 32
        // or later may still read something.
        for (const qsizetype cut : {qsizetype(4), qsizetype(31), qsizetype(32), qsizetype(100), size / 4, size / 2,
                                    qsizetype(hashPos) + 8, qsizetype(blockPos) + 8, size - 17, size - 1})
            QTest::addRow("cut at %lld of %lld", qlonglong(cut), qlonglong(size)) << base.first(cut) << (cut < 32);

        // With the signature altered the file cannot be taken as an archive.
        QTest::newRow("signature flipped") << FlipAt(base, 0, 0x01) << true;
        const struct
        {
            const char *name;
            qsizetype at;
        } headerWords[] = {{"header size", 4},       {"archive size", 8},       {"format version", 12},
                           {"hash table position", 16}, {"block table position", 20}, {"hash table count", 24},
                           {"block table count", 28}};
        for (const auto &word : headerWords) {
            // Every header word is set to 0, 1, 0x7fffffff and 0xffffffff. None of these values is
            // required to fail; each must only come back without a crash or a hang.
            for (const quint32 value : {0u, 1u, 0x7fffffffu, 0xffffffffu}) {
                QTest::addRow("%s set to %u", word.name, value) << SetWordAt(base, word.at, value) << false;
            }
            QTest::addRow("%s high byte flipped", word.name) << FlipAt(base, word.at + 3, char(0x80)) << false;
        }
        // The row name takes byte 14, the upper half of the word listed as format version, as the
        // sector size shift; XOR 0x1f makes it huge.
        QTest::newRow("sector size shift huge") << FlipAt(base, 14, 0x1f) << false;

        // Only the first 16 hash entries are damaged. Each entry is 16 bytes, and the first byte
        // of each 4-byte field is flipped, so entry 2, field 8 lies at hashPos + 40.
        for (quint32 entry = 0; entry < qMin<quint32>(hashCount, 16); ++entry) {
            for (const qsizetype field : {0, 4, 8, 12}) {
                const qsizetype at = qsizetype(hashPos) + entry * 16 + field;
                QTest::addRow("hash entry %u byte %lld flipped", entry, qlonglong(field))
                    << FlipAt(base, at, char(0xff)) << false;
            }
        }
        for (quint32 entry = 0; entry < blockCount; ++entry) {
            // Every block entry is damaged at the first and last byte of each 4-byte field, so
            // entry 1, byte 15 lies at blockPos + 31.
            for (const qsizetype field : {0, 3, 4, 7, 8, 11, 12, 15}) {
                const qsizetype at = qsizetype(blockPos) + entry * 16 + field;
                QTest::addRow("block entry %u byte %lld flipped", entry, qlonglong(field))
                    << FlipAt(base, at, char(0xff)) << false;
            }
        }
        // Byte 32 is the first one after the header; the later offsets reach further into the
        // stored data.
        for (const qsizetype at : {qsizetype(32), qsizetype(40), qsizetype(64), qsizetype(200), qsizetype(1000)})
            QTest::addRow("file data byte %lld flipped", qlonglong(at)) << FlipAt(base, at, char(0xff)) << false;
    }

    // A damaged archive gives false or fewer lines, never a crash or a hang;
    // whatever it gives, the marker line is on top, and on false the old
    // lines are untouched.
    void damaged()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mustFail);

        // Every row overwrites the same file in dir_.
        const QString path = dir_.filePath(QStringLiteral("damaged.SC2Archive"));
        QVERIFY(WriteFileBytes(path, bytes));

        // The sound contents must match the files written in initTestCase. They are compared only
        // when the row's bytes equal the undamaged archive.
        const struct
        {
            QString name;
            QByteArray sound;
        } files[] = {{GameInnerName("natives.galaxy"), NumberedLines(10000)},
                     {GameInnerName("NativeLib.galaxy"), NumberedLines(5000)},
                     {GameInnerName("GameData\\Abil.galaxy"), "const int c_a = 1;\r\n"}};
        for (const auto &file : files) {
            QStringList target = kOldLines;
            const bool opened = ReadArchiveFile(target, path, file.name);
            const QString marker = MarkerLine(file.name);
            QVERIFY(!target.isEmpty());
            QCOMPARE(target.first(), marker);
            if (mustFail)
                QVERIFY(!opened);
            if (!opened) {
                QCOMPARE(Bracketed(target.mid(1)), Bracketed(kOldLines));
                continue;
            }
            // Whatever came out was split into lines and bounded.
            qsizetype chars = 0;
            for (const QString &line : target.mid(1)) {
                // No CR, LF or NUL may remain inside a line, however damaged the data was.
                QVERIFY(!line.contains(u'\r') && !line.contains(u'\n') && !line.contains(QChar(u'\0')));
                chars += line.size();
            }
            // The characters read in total stay within the 64 MiB cap.
            QVERIFY(chars <= 64 * 1024 * 1024);
            if (bytes == damageBytes_)
                QCOMPARE(Bracketed(target.mid(1)), Bracketed(CrLfLines(file.sound)));
        }
    }
};

QUILLMARK_TEST(TestArchive)
#include "tst_archive.moc"
