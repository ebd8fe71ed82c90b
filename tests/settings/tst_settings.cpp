/*
 * Tests IniFile's reading and writing of settings files by building each file byte for byte in a
 * temporary folder, opening it through a fresh IniFile, and checking what a read returns or
 * exactly which bytes a write leaves. Data functions feed the reading rules for integers,
 * booleans, strings, sections and encodings. Others feed the writing rules for where new keys and
 * sections go and what untouched lines keep. Failure cases compare the QuillmarkError message and
 * require the old file to stay unchanged. The last cases put FIFOs, links, stale locks, a write
 * limit and a second thread or process in the way, and check that no write blocks, is lost, or
 * leaves a lock or temporary file behind.
 */
#include "base/errors.h"
#include "settings/settings.h"
#include "support/oddfiles.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDateTime>
#include <QSysInfo>
#include <QTest>

#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Text as UTF-16 bytes with the byte-order mark Notepad writes first.
QByteArray Utf16(const QString &text, bool littleEndian)
{
    // FF FE marks little-endian and FE FF big-endian, and the loop below then emits each code unit
    // in that same byte order.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        // Each QChar is one UTF-16 code unit, so a character outside the basic plane comes as two
        // surrogates and is written as two units. For U+00E9, low is 0xE9 and high is 0x00.
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        if (littleEndian)
            bytes.append(low).append(high);
        else
            bytes.append(high).append(low);
    }
    return bytes;
}

// The file's lines with their ends shown, so that a failure shows every byte
// that matters: "[General]\r\n" becomes "[General]<CRLF>" on a line of its own.
QString ShowLines(const QByteArray &bytes)
{
    // The bytes are decoded as UTF-8 only for display; bytes that are not valid UTF-8 show as
    // replacement characters.
    const QString text = QString::fromUtf8(bytes);
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // CR followed by LF is checked first so that it shows as one <CRLF> rather than <CR> then
        // <LF>; the ++i below skips the LF already shown.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            shown += QStringLiteral("<CRLF>\n");
            ++i;
        } else if (text[i] == u'\r') {
            shown += QStringLiteral("<CR>\n");
        } else if (text[i] == u'\n') {
            shown += QStringLiteral("<LF>\n");
        } else {
            shown += text[i];
        }
    }
    return shown;
}

} // namespace

// Each slot builds its files in dir_, which QTemporaryDir removes when the object is destroyed.
// Rows that change folder permissions or list a folder's entries make a QTemporaryDir of their
// own.
class TestSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

    // Writes content to a new settings<N>.ini in dir_ and returns its path: the first call gives
    // settings1.ini, the next settings2.ini. The static counter runs across all tests, so no row
    // sees a file another row wrote. A file that cannot be written stops the whole run through
    // qFatal rather than failing one row.
    QString SettingsFile(const QByteArray &content)
    {
        static int count = 0;
        const QString path = dir_.filePath(QStringLiteral("settings%1.ini").arg(++count));
        if (!WriteFileBytes(path, content))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Returns a path inside a folder missing<N> that nothing here creates, so both the file and
    // its folder are absent.
    QString MissingFile()
    {
        static int count = 0;
        return dir_.filePath(QStringLiteral("missing%1/settings.ini").arg(++count));
    }

private slots:
    void initTestCase()
    {
        // Every helper writes into dir_, so a temporary folder that could not be made stops the
        // tests here.
        QVERIFY(dir_.isValid());
    }

    void readBool_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");

        // Every value is read once with each default: only a valid integer
        // may give the same answer both times.
        const struct
        {
            const char *name;
            QByteArray line;
            int value; // 1 true, 0 false, -1 the default
        } cases[] = {
            {"1", "SortByName=1", 1},
            {"0", "SortByName=0", 0},
            {"true is not an integer", "SortByName=true", -1},
            {"yes is not an integer", "SortByName=yes", -1},
            {"2", "SortByName=2", 1},
            {"-1", "SortByName=-1", 1},
            {"+1", "SortByName=+1", 1},
            {"-0", "SortByName=-0", 0},
            {"0x1", "SortByName=0x1", 1},
            {"0X1F", "SortByName=0X1F", 1},
            {"0x0", "SortByName=0x0", 0},
            {"00", "SortByName=00", 0},
            {"$10", "SortByName=$10", 1},
            {"$0", "SortByName=$0", 0},
            {"$ alone", "SortByName=$", -1},
            {"0x alone", "SortByName=0x", -1},
            {"0x with a bad digit", "SortByName=0xG", -1},
            {"decimal with a hex digit", "SortByName=1a", -1},
            {"blank inside", "SortByName=1 0", -1},
            {"blanks around", "SortByName= \t1 \t", 1},
            {"empty value", "SortByName=", -1},
            {"only blanks", "SortByName=  ", -1},
            {"absent key", "Other=1", -1},
            {"beyond 32 bits", "SortByName=4294967296", -1},
            {"largest 32-bit integer", "SortByName=2147483647", 1},
            {"just past the largest", "SortByName=2147483648", -1},
            {"smallest 32-bit integer", "SortByName=-2147483648", 1},
            {"hex of 32 bits", "SortByName=0xFFFFFFFF", 1},
            {"hex beyond 32 bits", "SortByName=0x100000000", -1},
            {"key in another section", "[Other]\r\nSortByName=1", -1},
        };
        // Each case becomes two rows, one per default, so the 30 cases give 60 rows; the row name
        // carries the default so a failing row shows which one it was.
        for (const auto &c : cases) {
            for (const bool def : {false, true}) {
                // A value of -1 expects the default back; otherwise 1 means true. "SortByName=-1"
                // has value 1 and so expects true with both defaults, because any nonzero integer
                // reads as true.
                const bool expected = c.value < 0 ? def : c.value == 1;
                // The line goes under a [General] header with CRLF ends. In the "key in another
                // section" case the line itself opens [Other], so SortByName lands outside
                // General.
                QTest::addRow("%s, default %s", c.name, def ? "true" : "false")
                    << QByteArray("[General]\r\n" + c.line + "\r\n") << def << expected;
            }
        }
    }

    void readBool()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, def);
        QFETCH(bool, expected);

        // Each row opens its own file through its own IniFile, so rows share nothing.
        const IniFile ini(SettingsFile(stored));
        QCOMPARE(ini.ReadBool(QStringLiteral("General"), QStringLiteral("SortByName"), def), expected);
    }

    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");

        // The default is 77: a result of 77 from any other line is a fault.
        QTest::newRow("decimal") << QByteArray("Left=120") << 120;
        QTest::newRow("negative, as a second screen left of the first") << QByteArray("Left=-1280") << -1280;
        QTest::newRow("hexadecimal") << QByteArray("Left=0x20") << 32;
        QTest::newRow("blanks around") << QByteArray("Left= 5 ") << 5;
        QTest::newRow("not an integer") << QByteArray("Left=12px") << 77;
        QTest::newRow("empty") << QByteArray("Left=") << 77;
        QTest::newRow("absent") << QByteArray("Top=5") << 77;
        // 0x100000000 needs 33 bits and is refused, as ReadBool refuses it.
        QTest::newRow("past 32 bits") << QByteArray("Left=0x100000000") << 77;
        // 0x80000000 is 2147483648, one past the largest signed 32-bit value. ReadBool's row reads
        // 0xFFFFFFFF as true, but here a hex value that does not fit a signed int gives the
        // default.
        QTest::newRow("hex past the largest signed") << QByteArray("Left=0x80000000") << 77;
    }

    void readInteger()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        // The line is placed under [Window], the section the read asks for; the "absent" row
        // stores only Top there.
        const IniFile ini(SettingsFile("[Window]\r\n" + line + "\r\n"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("Window"), QStringLiteral("Left"), 77), expected);
    }

    void writeInteger()
    {
        const QString path = SettingsFile("[Window]\r\nLeft=1\r\n");
        // Two separate objects write in turn, so the second works on what the first put on disk.
        // Left is replaced in its own line and the new Width follows it in the same section.
        IniFile(path).WriteInteger(QStringLiteral("Window"), QStringLiteral("Left"), -40);
        IniFile(path).WriteInteger(QStringLiteral("Window"), QStringLiteral("Width"), 1200);
        // The exact bytes show the negative number written in decimal and the CRLF ends kept.
        QCOMPARE(ReadFileBytes(path), QByteArray("[Window]\r\nLeft=-40\r\nWidth=1200\r\n"));
        QCOMPARE(IniFile(path).ReadInteger(QStringLiteral("Window"), QStringLiteral("Left"), 0), -40);
    }

    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("value");

        // The path ends in a backslash, and the expected value keeps it as a plain character at
        // the end of the text.
        const QByteArray sc2 = "[SC2]\r\nCustomPath=C:\\Games\\StarCraft II\\\r\nPatchVersion=Base65895\r\n";
        QTest::newRow("present") << sc2 << "SC2" << "CustomPath" << true << "C:\\Games\\StarCraft II\\";
        QTest::newRow("second key") << sc2 << "SC2" << "PatchVersion" << true << "Base65895";
        // ValueExists must say true for an empty value, so a caller can tell an empty setting from
        // an absent one, while ReadString returns the empty text instead of the default.
        QTest::newRow("present and empty counts as present")
            << QByteArray("[SC2]\r\nCustomPath=\r\n") << "SC2" << "CustomPath" << true << "";
        QTest::newRow("blanks around the value are dropped")
            << QByteArray("[SC2]\r\nCustomPath= \t/games/sc2/ \t\r\n") << "SC2" << "CustomPath" << true << "/games/sc2/";
        QTest::newRow("blanks around the key and the section")
            << QByteArray(" [ SC2 ] \r\n\tCustomPath \t= x\r\n") << "SC2" << "CustomPath" << true << "x";
        QTest::newRow("blanks inside the value are kept")
            << QByteArray("[SC2]\r\nCustomPath=a  b\r\n") << "SC2" << "CustomPath" << true << "a  b";
        QTest::newRow("an equals sign in the value")
            << QByteArray("[SC2]\r\nCustomPath=a=b\r\n") << "SC2" << "CustomPath" << true << "a=b";
        // Section and key names match regardless of letter case; the write rows rely on this when
        // they replace Run under [general].
        QTest::newRow("section and key in other letter case")
            << QByteArray("[sc2]\r\ncustompath=x\r\n") << "SC2" << "CustomPath" << true << "x";
        QTest::newRow("absent key") << sc2 << "SC2" << "Other" << false << "default";
        QTest::newRow("absent section") << sc2 << "General" << "CustomPath" << false << "default";
        // The key exists only in [General] and [SC2] is empty, so a lookup must not run past its
        // section's end into another section's keys.
        QTest::newRow("key of the same name in another section")
            << QByteArray("[General]\r\nCustomPath=x\r\n[SC2]\r\n") << "SC2" << "CustomPath" << false << "default";
        // A key before any header belongs to no section and is not found under [SC2].
        QTest::newRow("key above every section")
            << QByteArray("CustomPath=x\r\n[SC2]\r\n") << "SC2" << "CustomPath" << false << "default";
        QTest::newRow("LF line ends") << QByteArray("[SC2]\nCustomPath=x\nPatchVersion=y\n") << "SC2"
                                      << "PatchVersion" << true << "y";
        QTest::newRow("blank lines between")
            << QByteArray("[General]\r\nrun=1\r\n\r\n\r\n[SC2]\r\n\r\nCustomPath=x\r\n\r\n") << "SC2" << "CustomPath"
            << true << "x";
        QTest::newRow("no line end after the last line")
            << QByteArray("[SC2]\r\nCustomPath=x") << "SC2" << "CustomPath" << true << "x";
        // A line starting with ; is a comment, so the key behind it is not read.
        QTest::newRow("commented-out key is absent")
            << QByteArray("[SC2]\r\n;CustomPath=x\r\n") << "SC2" << "CustomPath" << false << "default";
        QTest::newRow("line without equals sign is no key")
            << QByteArray("[SC2]\r\nCustomPath\r\n") << "SC2" << "CustomPath" << false << "default";
        // With duplicate keys the first in the section wins; the write row "first of two sections
        // of one name" shows that writes likewise change the first.
        QTest::newRow("first of two keys counts")
            << QByteArray("[SC2]\r\nCustomPath=first\r\nCustomPath=second\r\n") << "SC2" << "CustomPath" << true
            << "first";
        QTest::newRow("UTF-8 text") << QByteArray("[SC2]\r\nCustomPath=/jeux/\xc3\xa9t\xc3\xa9/\r\n") << "SC2"
                                    << "CustomPath" << true << QStringLiteral("/jeux/\u00e9t\u00e9/");
        // The three bytes EF BB BF, the UTF-8 byte-order mark, are skipped, so the first line
        // still reads as the [SC2] header.
        QTest::newRow("UTF-8 byte-order mark is skipped")
            << QByteArray("\xef\xbb\xbf[SC2]\r\nCustomPath=x\r\n") << "SC2" << "CustomPath" << true << "x";
        // Here E9 stands alone, which is not valid UTF-8, so the line falls back to Windows-1252,
        // where E9 is é; the UTF-8 row above stores the same é as C3 A9.
        QTest::newRow("text that is not UTF-8 reads as Windows-1252")
            << QByteArray("[SC2]\r\nCustomPath=C:\\Jeux \xe9t\xe9\\\r\n") << "SC2" << "CustomPath" << true
            << QStringLiteral("C:\\Jeux \u00e9t\u00e9\\");
        // An empty file holds no section at all, so every lookup gets the default.
        QTest::newRow("empty file") << QByteArray() << "SC2" << "CustomPath" << false << "default";
    }

    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, exists);
        QFETCH(QString, value);

        const IniFile ini(SettingsFile(content));
        // Both calls are checked for each row; in the data, "default" as the value means the key
        // is absent.
        QCOMPARE(ini.ValueExists(section, key), exists);
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("default")), value);
    }

    void missingFileReadsAsAbsent()
    {
        const QString path = MissingFile();
        const IniFile ini(path);
        QVERIFY(!ini.ValueExists(QStringLiteral("SC2"), QStringLiteral("CustomPath")));
        QCOMPARE(ini.ReadString(QStringLiteral("SC2"), QStringLiteral("CustomPath"), QStringLiteral("d")),
                 QStringLiteral("d"));
        // One read defaults to true and the other to false, so a reader that returned one fixed
        // answer would fail one of them.
        QCOMPARE(ini.ReadBool(QStringLiteral("File2"), QStringLiteral("load"), true), true);
        QCOMPARE(ini.ReadBool(QStringLiteral("General"), QStringLiteral("run"), false), false);
        // Reading creates nothing.
        QVERIFY(!QFileInfo::exists(path));
        // The parent folder is checked as well as the file, so a read makes no folders on the way.
        QVERIFY(!QFileInfo::exists(QFileInfo(path).absolutePath()));
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        // An empty "before" means no file at all, so this write must create the file.
        QTest::newRow("first write creates the file")
            << QByteArray() << "General" << "SortByName" << "1" << QByteArray("[General]\r\nSortByName=1\r\n");
        QTest::newRow("value replaced in place")
            << QByteArray("[General]\r\nrun=1\r\nSortByName=0\r\nCopySelected=0\r\n") << "General" << "SortByName"
            << "1" << QByteArray("[General]\r\nrun=1\r\nSortByName=1\r\nCopySelected=0\r\n");
        // The existing [general] and Run spellings stay in the file; only the value after the
        // equals sign changes.
        QTest::newRow("names in other letter case replaced, spelling kept")
            << QByteArray("[general]\r\nRun=0\r\n") << "General" << "run" << "1"
            << QByteArray("[general]\r\nRun=1\r\n");
        // Everything up to and including the equals sign is kept as written, tab and blanks too,
        // and everything after it is replaced by the new value.
        QTest::newRow("blanks before the equals sign kept, old value gone")
            << QByteArray("[General]\r\n  run \t=  0 \r\n") << "General" << "run" << "1"
            << QByteArray("[General]\r\n  run \t=1\r\n");
        QTest::newRow("new key at the end of its section")
            << QByteArray("[General]\r\nrun=1\r\n[File0]\r\nload=1\r\n") << "General" << "SortByName" << "0"
            << QByteArray("[General]\r\nrun=1\r\nSortByName=0\r\n[File0]\r\nload=1\r\n");
        // The blank line before the next header stays after the new key, so the new key follows
        // the section's last key rather than the blank lines.
        QTest::newRow("new key before the blank lines that end its section")
            << QByteArray("[General]\r\nrun=1\r\n\r\n[File0]\r\nload=1\r\n") << "General" << "SortByName" << "0"
            << QByteArray("[General]\r\nrun=1\r\nSortByName=0\r\n\r\n[File0]\r\nload=1\r\n");
        QTest::newRow("new key in a section without keys")
            << QByteArray("[SC2]\r\n[General]\r\nrun=1\r\n") << "SC2" << "PatchVersion" << "Base1"
            << QByteArray("[SC2]\r\nPatchVersion=Base1\r\n[General]\r\nrun=1\r\n");
        QTest::newRow("new section at the end of the file")
            << QByteArray("[General]\r\nrun=1\r\n") << "SC2" << "CustomPath" << "/games/sc2/"
            << QByteArray("[General]\r\nrun=1\r\n[SC2]\r\nCustomPath=/games/sc2/\r\n");
        // Lines starting with ; or #, and the blanks in "x = 1 ", are copied unchanged, and ;run=5
        // is not the run line that gets replaced.
        QTest::newRow("comments, other sections and blank lines kept")
            << QByteArray("; written by hand\r\n\r\n[Mine]\r\nx = 1 \r\n# note\r\n[General]\r\n;run=5\r\nrun=0\r\n")
            << "General" << "run" << "1"
            << QByteArray("; written by hand\r\n\r\n[Mine]\r\nx = 1 \r\n# note\r\n[General]\r\n;run=5\r\nrun=1\r\n");
        // A file with LF ends gets LF ends on the lines added to it.
        QTest::newRow("LF file stays LF")
            << QByteArray("[General]\nrun=0\n") << "File0" << "load" << "1"
            << QByteArray("[General]\nrun=0\n[File0]\nload=1\n");
        // A last line without its end gets CRLF when it is rewritten.
        QTest::newRow("missing last line end added")
            << QByteArray("[General]\r\nrun=0") << "General" << "run" << "1" << QByteArray("[General]\r\nrun=1\r\n");
        QTest::newRow("empty value") << QByteArray("[SC2]\r\nCustomPath=x\r\n") << "SC2" << "CustomPath" << ""
                                     << QByteArray("[SC2]\r\nCustomPath=\r\n");
        QTest::newRow("written as UTF-8")
            << QByteArray() << "SC2" << "CustomPath" << QStringLiteral("/jeux/\u00e9t\u00e9/")
            << QByteArray("[SC2]\r\nCustomPath=/jeux/\xc3\xa9t\xc3\xa9/\r\n");
        // The old line stays the single byte E9 while the new é is written as C3 A9, so one file
        // mixes two encodings line by line, and the read-back in write() must still give é.
        QTest::newRow("line in Windows-1252 kept byte for byte, new lines in UTF-8")
            << QByteArray("[SC2]\r\nCustomPath=\xe9\r\n") << "General" << "Path" << QStringLiteral("\u00e9")
            << QByteArray("[SC2]\r\nCustomPath=\xe9\r\n[General]\r\nPath=\xc3\xa9\r\n");
        // Of two [General] sections only the first is changed, matching the read rule that the
        // first key wins.
        QTest::newRow("first of two sections of one name")
            << QByteArray("[General]\r\nrun=0\r\n[General]\r\nrun=0\r\n") << "General" << "run" << "1"
            << QByteArray("[General]\r\nrun=1\r\n[General]\r\nrun=0\r\n");
    }

    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);

        // With an empty "before" the row starts from no file; SettingsFile would write an empty
        // file instead.
        const QString path = before.isEmpty() ? MissingFile() : SettingsFile(before);
        // The missing folder is made here because a write into a missing folder fails, as the
        // writeFailure row "folder does not exist" expects.
        if (before.isEmpty())
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        IniFile ini(path);
        ini.WriteString(section, key, value);
        // ShowLines on both sides makes a failing row print each line with its end.
        QCOMPARE(ShowLines(ReadFileBytes(path)), ShowLines(after));
        // What was written is what the next object reads.
        QCOMPARE(IniFile(path).ReadString(section, key, QStringLiteral("absent")), value);
    }

    void writeBool()
    {
        // The file starts with a header and no keys, so both writes append under it in the order
        // they are made.
        const QString path = SettingsFile("[General]\r\n");
        // The exact bytes below show that WriteBool stores true as 1 and false as 0.
        IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("SortByName"), true);
        IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("CopySelected"), false);
        QCOMPARE(ShowLines(ReadFileBytes(path)),
                 ShowLines("[General]\r\nSortByName=1\r\nCopySelected=0\r\n"));
        QVERIFY(IniFile(path).ReadBool(QStringLiteral("General"), QStringLiteral("SortByName"), false));
        // Each read passes the opposite of the stored value as its default, so it passes only if
        // the stored value was found.
        QVERIFY(!IniFile(path).ReadBool(QStringLiteral("General"), QStringLiteral("CopySelected"), true));
        // Rewriting a key changes it in place, and the key order stays SortByName then
        // CopySelected.
        IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("SortByName"), false);
        QCOMPARE(ShowLines(ReadFileBytes(path)),
                 ShowLines("[General]\r\nSortByName=0\r\nCopySelected=0\r\n"));
    }

    // The writes of a first start, in the order the window makes them, each
    // through an object of its own while an older object is still alive.
    void firstStartWrites()
    {
        // The path is in dir_, but no file is written to it, so the first start begins with
        // nothing on disk.
        const QString path = dir_.filePath(QStringLiteral("first-start.ini"));
        // This object is made before any file exists and is kept until the end, when it must read
        // the run value that later objects wrote.
        const IniFile construction(path);
        // With no file, run reads as the default false.
        QVERIFY(!construction.ReadBool(QStringLiteral("General"), QStringLiteral("run"), false));
        IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("run"), true);
        IniFile(path).WriteBool(QStringLiteral("File0"), QStringLiteral("load"), true);
        IniFile(path).WriteBool(QStringLiteral("File1"), QStringLiteral("load"), true);
        IniFile(path).WriteBool(QStringLiteral("File2"), QStringLiteral("load"), false);

        // Each write to a missing section appends that section at the end of the file, so the
        // sections follow the order of the writes.
        QCOMPARE(ShowLines(ReadFileBytes(path)),
                 ShowLines("[General]\r\nrun=1\r\n[File0]\r\nload=1\r\n[File1]\r\nload=1\r\n[File2]\r\nload=0\r\n"));
        // The object made before the file existed now reads run as true, so its reads see the file
        // as it is at that moment, not as it was when the object was made.
        QVERIFY(construction.ReadBool(QStringLiteral("General"), QStringLiteral("run"), false));
        QVERIFY(IniFile(path).ReadBool(QStringLiteral("File1"), QStringLiteral("load"), false));
        QVERIFY(!IniFile(path).ReadBool(QStringLiteral("File2"), QStringLiteral("load"), true));
    }

    // "run" removed by hand: the same writes replace the user's group choices.
    void runRemovedRewritesLoadKeys()
    {
        // The file has no run key, so the start writes happen as on a first start and turn the
        // load values 0, 0, 1 into 1, 1, 0.
        const QString path = SettingsFile("[General]\r\nSortByName=1\r\n[File0]\r\nload=0\r\n[File1]\r\nload=0\r\n"
                                          "[File2]\r\nload=1\r\n");
        QVERIFY(!IniFile(path).ReadBool(QStringLiteral("General"), QStringLiteral("run"), false));
        IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("run"), true);
        IniFile(path).WriteBool(QStringLiteral("File0"), QStringLiteral("load"), true);
        IniFile(path).WriteBool(QStringLiteral("File1"), QStringLiteral("load"), true);
        IniFile(path).WriteBool(QStringLiteral("File2"), QStringLiteral("load"), false);
        // run is added after SortByName at the end of [General], and each File section keeps its
        // place with its new value.
        QCOMPARE(ShowLines(ReadFileBytes(path)),
                 ShowLines("[General]\r\nSortByName=1\r\nrun=1\r\n[File0]\r\nload=1\r\n[File1]\r\nload=1\r\n"
                           "[File2]\r\nload=0\r\n"));
    }

    void missingSectionReadsDefault()
    {
        const QString path = SettingsFile("[General]\r\nrun=1\r\n[File0]\r\nload=0\r\n[File1]\r\nload=0\r\n");
        // With no [File2] section, load reads as the given default true, while File0's stored 0
        // wins over its default.
        QVERIFY(IniFile(path).ReadBool(QStringLiteral("File2"), QStringLiteral("load"), true));
        QVERIFY(!IniFile(path).ReadBool(QStringLiteral("File0"), QStringLiteral("load"), true));
    }

    void writeFailure_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message"); // %1 the file's path, %2 the value

        // writeFailure() compares messages in full after filling in %1 and %2; only the line-break
        // message includes the value.
        const QString unable = QStringLiteral("Unable to write to %1");
        const QString lineBreak = QStringLiteral("Cannot store \"%2\" in %1: it holds a line break");
        QTest::newRow("folder does not exist") << "no folder" << "1" << unable;
        QTest::newRow("folder is a file") << "parent is a file" << "1" << unable;
        QTest::newRow("a directory at the file's path") << "directory" << "1" << unable;
        QTest::newRow("read-only file") << "read-only file" << "1" << unable;
        QTest::newRow("read-only folder") << "read-only folder" << "1" << unable;
        QTest::newRow("FIFO at the file's path") << "fifo" << "1" << unable;
        // A NUL byte inside an existing line makes the write refuse with the general message, and
        // the file must still hold its NUL afterwards.
        QTest::newRow("file with a NUL byte") << "nul" << "1" << unable;
        // Utf16's output plus one extra byte gives an odd byte count, which cannot be made of
        // whole UTF-16 units.
        QTest::newRow("UTF-16 file cut in the middle of a character") << "odd utf-16" << "1" << unable;
        // Written as it stands, this value would add an [SC2] section with its own key, so the
        // write is refused.
        QTest::newRow("value with a line break")
            << "writable" << "1\r\n[SC2]\r\nCustomPath=/elsewhere/" << lineBreak;
        QTest::newRow("value with a lone LF") << "writable" << "a\nb" << lineBreak;
        QTest::newRow("value with a lone CR") << "writable" << "a\rb" << lineBreak;
        // A NUL in the value gets the line-break message, like CR and LF.
        QTest::newRow("value with a NUL") << "writable" << QStringLiteral("a") + QChar(u'\0') + u'b' << lineBreak;
    }

    void writeFailure()
    {
        QFETCH(QString, layout);
        QFETCH(QString, value);
        QFETCH(QString, message);

        // Each row has its own folder, so its permission changes and the folder listing at the end
        // concern that row only.
        QTemporaryDir here;
        QVERIFY(here.isValid());
        QString path = here.filePath(QStringLiteral("settings.ini"));
        // The old text starts with a hand-written comment, so a rewrite that dropped it would show
        // in the byte comparison.
        QByteArray old = "; mine\r\n[General]\r\nrun=1\r\nSortByName=0\r\n";
        if (layout == u"nul")
            old = QByteArray("; mine\r\n[General]\r\nrun=1\r\nName=a") + '\0' + QByteArray("b\r\nSortByName=0\r\n");
        if (layout == u"odd utf-16")
            old = Utf16(QStringLiteral("[General]\r\nrun=1\r\n"), true) + 'x';
        // keep is cleared below where no old file exists to compare, as with a missing folder, a
        // directory or a FIFO.
        QString keep = path; // what must be left byte for byte

        if (layout == u"no folder") {
            path = here.filePath(QStringLiteral("gone/settings.ini"));
            keep.clear();
        } else if (layout == u"parent is a file") {
            QVERIFY(WriteFileBytes(here.filePath(QStringLiteral("file")), old));
            path = here.filePath(QStringLiteral("file/settings.ini"));
            keep = here.filePath(QStringLiteral("file"));
        } else if (layout == u"directory") {
            // A folder named settings.ini stands where the file should be.
            QVERIFY(QDir(here.path()).mkdir(QStringLiteral("settings.ini")));
            keep.clear();
        } else if (layout == u"fifo") {
            // MakeFifo returns false where no FIFO can be made, and the row is then skipped.
            if (!MakeFifo(path))
                QSKIP("no FIFOs here");
            keep.clear();
        } else {
            QVERIFY(WriteFileBytes(path, old));
        }
        // With only the read bits set, the owner cannot write the file.
        if (layout == u"read-only file")
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        if (layout == u"read-only folder") {
            // With read and execute but no write on the folder, the old file can be read but no
            // new file can be created beside it.
            QVERIFY(QFile::setPermissions(here.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }

        QString raised;
        // FinishesWithin runs the write and reports whether it ended within 10000 milliseconds. A
        // write that blocks, as opening a FIFO can, then fails the row instead of hanging the run.
        const bool finished = FinishesWithin(10000, path, [&] {
            try {
                IniFile(path).WriteString(QStringLiteral("General"), QStringLiteral("SortByName"), value);
            } catch (const QuillmarkError &error) {
                raised = error.Message();
            }
        });
        // Write permission on the folder is given back before any QVERIFY can return, so
        // QTemporaryDir can still remove the folder when the row fails.
        if (layout == u"read-only folder")
            QFile::setPermissions(here.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QVERIFY2(finished, "the write blocked");
        // %1 becomes the path and %2 the value: "Unable to write to %1" becomes "Unable to write
        // to " followed by the settings path.
        QCOMPARE(raised, QString(message).replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), value));
        // Where an old file existed, it must still hold the old bytes after the refused write.
        if (!keep.isEmpty())
            QCOMPARE(ShowLines(ReadFileBytes(keep)), ShowLines(old));
        // The directory that stood in the way must still be there after the failed write.
        if (layout == u"directory")
            QVERIFY(QFileInfo(path).isDir());
        // No temporary file is left behind.
        QStringList left = QDir(here.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // settings.ini and the plain file named "file" belong to the row itself; any other entry
        // left in the folder fails the comparison.
        left.removeAll(QStringLiteral("settings.ini"));
        left.removeAll(QStringLiteral("file"));
        QCOMPARE(left, QStringList());
    }

    // Lines a write does not touch come back byte for byte, whatever their
    // encoding; a UTF-16 file stays UTF-16 with its mark.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("customPath"); // [SC2] CustomPath as read afterwards

        // The accented path in the UTF-16 text is read back, checking that it decodes to the same
        // characters.
        const QString utf16Before = QStringLiteral("; Notepad\r\n[SC2]\r\nCustomPath=C:\\Jeux\\\u00c9t\u00e9\\\r\n"
                                                   "[General]\r\nrun=0\r\n");
        const QString utf16Changed = QStringLiteral("; Notepad\r\n[SC2]\r\nCustomPath=C:\\Jeux\\\u00c9t\u00e9\\\r\n"
                                                    "[General]\r\nrun=1\r\n");
        // The added key goes after run, at the end of [General], still in UTF-16 with CRLF.
        const QString utf16Added = utf16Before + QStringLiteral("SortByName=1\r\n");
        const QString path16 = QStringLiteral("C:\\Jeux\\\u00c9t\u00e9\\");
        // Each UTF-16 row builds its before and after text with the same byte order, so the file
        // must keep both the mark and the byte order of each unit.
        QTest::newRow("UTF-16 little-endian, value replaced")
            << Utf16(utf16Before, true) << "run" << "1" << Utf16(utf16Changed, true) << path16;
        QTest::newRow("UTF-16 little-endian, key added")
            << Utf16(utf16Before, true) << "SortByName" << "1" << Utf16(utf16Added, true) << path16;
        QTest::newRow("UTF-16 big-endian, value replaced")
            << Utf16(utf16Before, false) << "run" << "1" << Utf16(utf16Changed, false) << path16;
        // The NUL here is two zero bytes inside UTF-16 text. There is no [SC2] section, so
        // CustomPath reads as absent.
        QTest::newRow("UTF-16 holding a NUL")
            << Utf16(QStringLiteral("[General]\r\nx=a") + QChar(u'\0') + QStringLiteral("b\r\nrun=0\r\n"), true)
            << "run" << "1"
            << Utf16(QStringLiteral("[General]\r\nx=a") + QChar(u'\0') + QStringLiteral("b\r\nrun=1\r\n"), true)
            << "absent";

        // The path line is UTF-8 and the comment is Windows-1252; both survive the rewrite, and
        // the path reads back as é.
        QTest::newRow("UTF-8 path beside a Windows-1252 comment")
            << QByteArray("[SC2]\r\nCustomPath=/home/jos\xc3\xa9/\r\n; caf\xe9\r\n[General]\r\nrun=0\r\n")
            << "run" << "1"
            << QByteArray("[SC2]\r\nCustomPath=/home/jos\xc3\xa9/\r\n; caf\xe9\r\n[General]\r\nrun=1\r\n")
            << QStringLiteral("/home/jos\u00e9/");
        // The reverse mix: a Windows-1252 path under a UTF-8 comment still reads back as the same
        // é.
        QTest::newRow("Windows-1252 path beside a UTF-8 comment")
            << QByteArray("; \xc3\xa9t\xc3\xa9\r\n[SC2]\r\nCustomPath=/home/jos\xe9/\r\n[General]\r\nrun=0\r\n")
            << "run" << "1"
            << QByteArray("; \xc3\xa9t\xc3\xa9\r\n[SC2]\r\nCustomPath=/home/jos\xe9/\r\n[General]\r\nrun=1\r\n")
            << QStringLiteral("/home/jos\u00e9/");
        // The UTF-8 mark stays at the start of the rewritten file.
        QTest::newRow("UTF-8 mark kept")
            << QByteArray("\xEF\xBB\xBF[General]\r\nrun=0\r\n") << "run" << "1"
            << QByteArray("\xEF\xBB\xBF[General]\r\nrun=1\r\n") << "absent";
        // LF, CRLF and a lone CR appear in one file; only the run line is rewritten, and it keeps
        // its CRLF.
        QTest::newRow("each line keeps its own line end")
            << QByteArray("[SC2]\nCustomPath=/x/\r\n[General]\rrun=0\r\n") << "run" << "1"
            << QByteArray("[SC2]\nCustomPath=/x/\r\n[General]\rrun=1\r\n") << "/x/";
        // Run is matched regardless of letter case and keeps "  Run =", losing only the old value
        // and its blanks; customPath, with blanks around its value, still reads back trimmed as
        // /x/.
        QTest::newRow("blanks and letter case of untouched lines kept")
            << QByteArray("[general]\r\n  Run = 0 \r\n[sc2]\r\n customPath =  /x/  \r\n") << "run" << "1"
            << QByteArray("[general]\r\n  Run =1\r\n[sc2]\r\n customPath =  /x/  \r\n") << "/x/";
    }

    void encodings()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(QString, customPath);

        const QString path = SettingsFile(before);
        // CustomPath is read before and after the write, checking that the untouched line decodes
        // the same both times.
        QCOMPARE(IniFile(path).ReadString(QStringLiteral("SC2"), QStringLiteral("CustomPath"), QStringLiteral("absent")),
                 customPath);
        IniFile(path).WriteString(QStringLiteral("General"), key, value);
        // The bytes are compared as hex so that UTF-16 and Windows-1252 bytes show exactly when a
        // row fails.
        QCOMPARE(ReadFileBytes(path).toHex(' '), after.toHex(' '));
        QCOMPARE(IniFile(path).ReadString(QStringLiteral("General"), key, QStringLiteral("absent")), value);
        QCOMPARE(IniFile(path).ReadString(QStringLiteral("SC2"), QStringLiteral("CustomPath"), QStringLiteral("absent")),
                 customPath);
    }

    // A disk that fills up while the new text is written: the error is
    // raised and the old file stays byte for byte.
    void fullDiskLeavesTheFile()
    {
        // Where WriteLimit::Supported() is false, the case is skipped.
        if (!WriteLimit::Supported())
            QSKIP("no write limit on this system");
        QByteArray old = "[General]\r\nrun=1\r\n";
        // 200 comment lines of 55 bytes each plus the 18-byte header make 11018 bytes, well over
        // the 2048 bytes the limit allows.
        for (int i = 0; i < 200; ++i)
            old += "; a comment that makes the file larger than the limit\r\n";
        const QString path = SettingsFile(old);

        QString raised;
        {
            // Room for the lock file, not for the settings.
            const WriteLimit limit(2048);
            // The limit lasts only for this block, whose closing brace ends it before the checks
            // below read the file.
            QVERIFY(limit.Active());
            try {
                IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("SortByName"), true);
            } catch (const QuillmarkError &error) {
                raised = error.Message();
            }
        }
        // The error names the settings path, with the same message as the other write failures.
        QCOMPARE(raised, QStringLiteral("Unable to write to ") + path);
        QCOMPARE(ReadFileBytes(path), old);
        QStringList left = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        // filter keeps every entry whose name contains the file's name, such as a temporary copy
        // or lock beside it; only the settings file itself may remain.
        left = left.filter(QFileInfo(path).fileName());
        QCOMPARE(left, QStringList{QFileInfo(path).fileName()});
    }

    // Two writers at once (two instances of the program, or two threads of
    // one): every write of each must be in the file afterwards.
    void concurrentWritersLoseNothing_data()
    {
        QTest::addColumn<bool>("processes");
        QTest::newRow("two threads") << false;
        QTest::newRow("two processes") << true;
    }

    void concurrentWritersLoseNothing()
    {
        QFETCH(bool, processes);
#ifndef Q_OS_UNIX
        // fork() exists only on Unix-like systems, so the process row is skipped elsewhere.
        if (processes)
            QSKIP("a second process is made with fork()");
#endif
        const QString path = SettingsFile("[General]\r\nrun=1\r\n");
        // Writer 0 writes w0k0 to w0k149 and writer 1 writes w1k0 to w1k149, so no two writes
        // share a key and a lost write shows by name.
        constexpr int Writes = 150;
        // Each writer appends only to its own list, so the two threads never touch the same list.
        QStringList failures[2];
        auto writer = [&](int who) {
            for (int i = 0; i < Writes; ++i) {
                try {
                    // Each write opens a fresh IniFile, so no object is shared between writes or
                    // between writers.
                    IniFile(path).WriteString(QStringLiteral("General"), QStringLiteral("w%1k%2").arg(who).arg(i),
                                              QString::number(i));
                } catch (const QuillmarkError &error) {
                    failures[who] << error.Message();
                }
            }
        };
        if (!processes) {
            std::thread first(writer, 0);
            std::thread second(writer, 1);
            first.join();
            second.join();
        } else {
#ifdef Q_OS_UNIX
            // After fork the child has its own copy of failures, so it reports through its exit
            // status instead.
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                writer(1);
                // _exit ends the child at once without running atexit handlers or static
                // destructors, and the exit status says whether any write failed.
                _exit(failures[1].isEmpty() ? 0 : 1);
            }
            writer(0);
            // A child that never ends fails the test instead of hanging it.
            int status = 0;
            pid_t ended = 0;
            // Polls with WNOHANG up to 600 times with 100 ms sleeps between, about 60 seconds,
            // before giving up.
            for (int waited = 0; waited < 600 && ended == 0; ++waited) {
                ended = waitpid(child, &status, WNOHANG);
                if (ended == 0)
                    QTest::qSleep(100);
            }
            if (ended == 0) {
                // The child is killed and reaped so no process outlives the test.
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                QFAIL("the second process did not finish");
            }
            // An exit status of 0 means all of the child's 150 writes succeeded.
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the second process had a write fail");
#endif
        }
        QCOMPARE(failures[0], QStringList());
        // In the process row, failures[1] stays empty in this process; the child's failures were
        // checked through its exit status above.
        QCOMPARE(failures[1], QStringList());

        QStringList lost;
        for (int who = 0; who < 2; ++who) {
            for (int i = 0; i < Writes; ++i) {
                const QString key = QStringLiteral("w%1k%2").arg(who).arg(i);
                // Each key must read back as its own number; the empty default can never equal
                // QString::number(i).
                if (IniFile(path).ReadString(QStringLiteral("General"), key, QString()) != QString::number(i))
                    lost << key;
            }
        }
        QCOMPARE(lost, QStringList());
        // The lock file beside the settings must be gone once both writers are done.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".lock")));
    }

    void lockLeftBehind_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("a FIFO at the lock's path") << "fifo";
        QTest::newRow("a link at the lock's path") << "link";
        QTest::newRow("an empty lock file") << "empty";
        QTest::newRow("a lock of a process that is gone") << "gone";
    }

    // What stands at the lock's path and belongs to no live writer is taken
    // over: the write goes through, never blocks, and leaves no lock behind;
    // a link's target is untouched.
    void lockLeftBehind()
    {
        QFETCH(QString, layout);
        const QString path = SettingsFile("[General]\r\nrun=0\r\n");
        const QString lock = path + QStringLiteral(".lock");
        const QString target = dir_.filePath(QStringLiteral("target.txt"));
        QVERIFY(WriteFileBytes(target, "the user's own text"));
        if (layout == u"fifo") {
            if (!MakeFifo(lock))
                QSKIP("no FIFOs here");
        } else if (layout == u"link") {
            if (!MakeSymlink(target, lock))
                QSKIP("no links here");
        } else if (layout == u"empty") {
            QVERIFY(WriteFileBytes(lock, QByteArray()));
            // Older than any write holds a lock, younger than Qt waits for by itself.
            QFile file(lock);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
        } else {
            // The text follows QLockFile's layout of process id, application name and host name,
            // naming process 999999 on this host.
            QVERIFY(WriteFileBytes(lock, "999999\nquillmark\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
        }

        QString raised;
        const bool finished = FinishesWithin(20000, lock, [&] {
            try {
                IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("run"), true);
            } catch (const QuillmarkError &error) {
                raised = error.Message();
            }
        });
        QVERIFY2(finished, "the write blocked");
        QCOMPARE(raised, QString());
        QCOMPARE(ShowLines(ReadFileBytes(path)), ShowLines("[General]\r\nrun=1\r\n"));
        // exists() follows a link and is false for a dangling one, so isSymLink() is needed to
        // catch a link left behind.
        QVERIFY(!QFileInfo::exists(lock) && !QFileInfo(lock).isSymLink());
        QCOMPARE(ReadFileBytes(target), QByteArray("the user's own text"));
    }

    // A FIFO where the file should be is read as a missing file, at once.
    void fifoReadsAsMissing()
    {
        // Opening a FIFO for reading blocks until a writer opens it, so a reader that opened it as
        // a file would hang; the time limit turns that into a failure.
        const QString path = dir_.filePath(QStringLiteral("fifo.ini"));
        if (!MakeFifo(path))
            QSKIP("no FIFOs here");
        bool exists = true;
        bool run = false;
        QString text;
        const bool finished = FinishesWithin(10000, path, [&] {
            const IniFile ini(path);
            // Each read uses a default that differs from anything found in a file: run defaults to
            // true and PatchVersion to "none".
            exists = ini.ValueExists(QStringLiteral("SC2"), QStringLiteral("CustomPath"));
            run = ini.ReadBool(QStringLiteral("General"), QStringLiteral("run"), true);
            text = ini.ReadString(QStringLiteral("SC2"), QStringLiteral("PatchVersion"), QStringLiteral("none"));
        });
        QVERIFY2(finished, "the read blocked");
        QVERIFY(!exists);
        QVERIFY(run);
        QCOMPARE(text, QStringLiteral("none"));
    }

    // QSaveFile writes a new file and renames it: the file's own permissions
    // must survive the replacement.
    void writeKeepsPermissions()
    {
        const QString path = SettingsFile("[General]\r\nrun=0\r\n");
        // The mode has group read but no group write and nothing for others, so a replacement
        // created with other bits shows in the comparison.
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
        QVERIFY(QFile::setPermissions(path, mode));
        IniFile(path).WriteBool(QStringLiteral("General"), QStringLiteral("run"), true);
        // Only the nine owner, group and other bits are compared; the user bits QFile::permissions
        // also reports are masked out.
        const auto bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(QFile::permissions(path) & bits, mode);
        QCOMPARE(ShowLines(ReadFileBytes(path)), ShowLines("[General]\r\nrun=1\r\n"));
    }
};

QUILLMARK_TEST(TestSettings)
#include "tst_settings.moc"
