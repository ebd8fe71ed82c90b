/*
 * Exercises WineRegistry against real system.reg files written into a temporary Wine prefix, built
 * by Prefix with dosdevices links standing for drive letters. Rows cover finding the two game
 * keys, decoding each text form of a value line (escapes, typed prefixes, byte lists over
 * continuation lines), rejecting other value types with a QuillmarkError, and mapping Windows
 * paths onto this system through the drive links. Further tests cover the WINEPREFIX default and
 * how reads behave: the file is read anew on each call, a FIFO counts as a missing hive, and a
 * large sparse tail after the keys is not read. Mapped paths pass through Prefix::Readable so the
 * expected values need not know the temporary folder.
 */
#include "base/errors.h"
#include "gamefolder/gamedir.h"
#include "gamefolder/wineregistry.h"

#include "support/oddfiles.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The "not a Wine registry file" row swaps this first line for REGEDIT4 and finds no keys, so the
// header decides whether the file is read at all.
const QByteArray Header = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
// In these byte strings each doubled backslash is what the file holds; lookups name keys with
// single backslashes, so the reader must unescape header names before comparing.
const QByteArray Wow64Key = "[Software\\\\Wow6432Node\\\\Blizzard Entertainment\\\\StarCraft II Retail] 1699999999\n"
                            "#time=1da0b3c4d5e6f70\n";
// Rows also use 1 and 5 after the closing bracket without changing any result.
const QByteArray NativeKey = "[Software\\\\Blizzard Entertainment\\\\StarCraft II Retail] 1699999999\n";
const QByteArray SampleKey = "[Software\\\\Quillmark\\\\Sample] 1699999999\n";

// A value line holding a Windows path, escaped as Wine writes it.
QByteArray InstallPathLine(const QByteArray &escapedPath)
{
    return "\"InstallPath\"=\"" + escapedPath + "\"\n";
}

// A Wine prefix in a temporary folder: drive_c with a game folder, and on
// request the dosdevices links c: (to drive_c), d: (to a folder outside the
// prefix) and z: (to the root).
class Prefix
{
public:
    // WithLinks makes drive_c and the c:, d:, z: links; DriveCOnly makes drive_c alone; NoDrives
    // makes neither.
    enum Drives { WithLinks, DriveCOnly, NoDrives };

    explicit Prefix(Drives drives = WithLinks)
    {
        // prefix and elsewhere are siblings under the temporary root, so the d: link leads outside
        // the prefix.
        prefix_ = root_.path() + QStringLiteral("/prefix");
        other_ = root_.path() + QStringLiteral("/elsewhere");
        // The folder behind d: exists in every mode, but only WithLinks links a drive to it.
        QDir().mkpath(other_ + QStringLiteral("/SC2"));
        QDir().mkpath(prefix_);
        if (drives != NoDrives)
            QDir().mkpath(prefix_ + QStringLiteral("/drive_c/Games/StarCraft II"));
        if (drives == WithLinks) {
            QDir().mkpath(prefix_ + QStringLiteral("/dosdevices"));
            // A relative link target resolves from the link's own folder, dosdevices, so c:
            // reaches the prefix's drive_c.
            QFile::link(QStringLiteral("../drive_c"), prefix_ + QStringLiteral("/dosdevices/c:"));
            QFile::link(other_, prefix_ + QStringLiteral("/dosdevices/d:"));
            QFile::link(QStringLiteral("/"), prefix_ + QStringLiteral("/dosdevices/z:"));
        }
    }

    // The link to the root folder goes first, so that nothing removing the
    // temporary folder can wander through it.
    ~Prefix() { QFile::remove(prefix_ + QStringLiteral("/dosdevices/z:")); }

    QString Path() const { return prefix_; }

    // Always writes the prefix's system.reg, replacing it, so a second call swaps the hive between
    // reads.
    bool WriteHive(const QByteArray &text) const
    {
        return WriteFileBytes(prefix_ + QStringLiteral("/system.reg"), text);
    }

    // Replaces the real folders in a mapped path by <drive_c> and <other>.
    QString Readable(QString path) const
    {
        // canonicalFilePath resolves links in the temporary path, giving the form the mapped paths
        // are compared in; it is empty when the folder does not exist, as with NoDrives.
        const QString driveC = QFileInfo(prefix_ + QStringLiteral("/drive_c")).canonicalFilePath();
        const QString other = QFileInfo(other_).canonicalFilePath();
        // Without the emptiness check startsWith("") would be true and replace would prepend the
        // marker to every path, turning "" into "<drive_c>".
        if (!driveC.isEmpty() && path.startsWith(driveC))
            path.replace(0, driveC.size(), QStringLiteral("<drive_c>"));
        // Paths mapped through z: match neither prefix and stay as they are, for example "/tmp/".
        if (!other.isEmpty() && path.startsWith(other))
            path.replace(0, other.size(), QStringLiteral("<other>"));
        return path;
    }

private:
    // root_ owns the whole temporary tree; it is destroyed after the destructor body has removed
    // z:, so its recursive removal never meets the link to the root.
    QTemporaryDir root_;
    QString prefix_;
    QString other_;
};

// What the hive says about one key, as a readable line.
QString DescribeKey(const WineRegistry &registry, const Prefix &prefix, const QString &key)
{
    // The existence check comes first so that a missing key ("absent") and a key without
    // InstallPath ("no value") stay apart; an empty path from ReadPathValue means the value is
    // missing.
    if (!registry.KeyExists(key))
        return QStringLiteral("absent");
    try {
        const QString path = registry.ReadPathValue(key, InstallPathValue);
        if (path.isEmpty())
            return QStringLiteral("no value");
        return prefix.Readable(path);
    } catch (const QuillmarkError &error) {
        // Errors become text so rows can expect them like any other outcome.
        return QStringLiteral("error: ") + error.Message();
    }
}

} // namespace

class TestWineRegistry : public QObject
{
    Q_OBJECT

private slots:
    // Each of the two game keys: absent, present without the value, or its
    // InstallPath mapped to this system.
    void gameKeys_data()
    {
        QTest::addColumn<QByteArray>("hive");
        QTest::addColumn<QString>("wow64");
        QTest::addColumn<QString>("native");

        // Each row builds a complete hive from Header, a key line and value lines; this line
        // carries the doubled backslashes of the file form.
        const QByteArray path = InstallPathLine("C:\\\\Games\\\\StarCraft II\\\\");
        QTest::newRow("location 1 present")
            << Header + Wow64Key + path << "<drive_c>/Games/StarCraft II/" << "absent";
        QTest::newRow("only location 2")
            << Header + NativeKey + path << "absent" << "<drive_c>/Games/StarCraft II/";
        // The native key comes first with its own value; each key takes only the lines up to the
        // next header, and D: maps outside the prefix.
        QTest::newRow("both locations, each with its own value")
            << Header + NativeKey + InstallPathLine("D:\\\\SC2\\\\") + "\n" + Wow64Key + path
            << "<drive_c>/Games/StarCraft II/" << "<other>/SC2/";
        // A key without InstallPath gives "no value", not "absent".
        QTest::newRow("value absent")
            << Header + Wow64Key + "\"Locale\"=\"enUS\"\n" << "no value" << "absent";
        QTest::newRow("key absent")
            << Header + SampleKey + path << "absent" << "absent";
        // Key names compare whole, so a longer name sharing the start is a different key.
        QTest::newRow("a longer key name is another key")
            << Header + "[Software\\\\Blizzard Entertainment\\\\StarCraft II Retail Beta] 1\n" + path
            << "absent" << "absent";
        QTest::newRow("key implied by a key below it, whose value is not its own")
            << Header + "[Software\\\\Blizzard Entertainment\\\\StarCraft II Retail\\\\Launcher] 1\n" + path
            << "absent" << "no value";
        // The blank line and the next header end the native key, so the value after SampleKey is
        // not read as its own.
        QTest::newRow("value of the next key is not taken")
            << Header + NativeKey + "\n" + SampleKey + path << "absent" << "no value";
        // Both key and value names are matched regardless of letter case.
        QTest::newRow("key and value names in another letter case")
            << Header + "[software\\\\WOW6432NODE\\\\blizzard entertainment\\\\starcraft ii retail] 5\n"
                   "\"installpath\"=\"C:\\\\Games\\\\StarCraft II\\\\\"\n"
            << "<drive_c>/Games/StarCraft II/" << "absent";
        QTest::newRow("CR LF line ends")
            << QByteArray(Header + Wow64Key + path).replace("\n", "\r\n")
            << "<drive_c>/Games/StarCraft II/" << "absent";
        // Comment lines and a byte list continued with trailing backslashes must be skipped whole,
        // or its continuation lines would be taken as values.
        QTest::newRow("comments and a binary value over several lines before it")
            << Header + ";; a comment\n" + Wow64Key
                   + "\"Blob\"=hex:01,02,03,\\\n  04,05,\\\n  06\n# another comment\n" + path
            << "<drive_c>/Games/StarCraft II/" << "absent";
        // With two InstallPath lines the later one wins.
        QTest::newRow("value written twice: the last one counts")
            << Header + Wow64Key + InstallPathLine("C:\\\\Old\\\\") + path
            << "<drive_c>/Games/StarCraft II/" << "absent";
        // Mapping adds no trailing separator that the Windows path lacked.
        QTest::newRow("no trailing separator, none added")
            << Header + Wow64Key + InstallPathLine("C:\\\\Games\\\\StarCraft II")
            << "<drive_c>/Games/StarCraft II" << "absent";
        // str(2) counts as text for a path value.
        QTest::newRow("expandable text")
            << Header + Wow64Key + "\"InstallPath\"=str(2):\"C:\\\\Games\\\\StarCraft II\\\\\"\n"
            << "<drive_c>/Games/StarCraft II/" << "absent";
        // dword, plain hex and str(7) values each raise the type error, for either key.
        QTest::newRow("dword value raises the error")
            << Header + Wow64Key + "\"InstallPath\"=dword:00000001\n"
            << "error: Invalid data type for 'InstallPath'" << "absent";
        QTest::newRow("binary value raises the error")
            << Header + NativeKey + "\"InstallPath\"=hex:43,00,3a,00\n"
            << "absent" << "error: Invalid data type for 'InstallPath'";
        QTest::newRow("multi-string value raises the error")
            << Header + Wow64Key + "\"InstallPath\"=str(7):\"C:\\\\Games\\\\\"\n"
            << "error: Invalid data type for 'InstallPath'" << "absent";
        // Keys after a REGEDIT4 first line are ignored, although they are well formed.
        QTest::newRow("not a Wine registry file")
            << QByteArray("REGEDIT4\n\n") + Wow64Key + path << "absent" << "absent";
        QTest::newRow("empty file") << QByteArray() << "absent" << "absent";
    }

    void gameKeys()
    {
        QFETCH(QByteArray, hive);
        QFETCH(QString, wow64);
        QFETCH(QString, native);

        // The default WithLinks prefix gives C: and D: their links, so mapped paths can be
        // checked.
        Prefix prefix;
        QVERIFY(prefix.WriteHive(hive));
        const WineRegistry registry(prefix.Path());
        QCOMPARE(DescribeKey(registry, prefix, RegistryKeyWow64), wow64);
        QCOMPARE(DescribeKey(registry, prefix, RegistryKeyNative), native);
    }

    void missingFileHasNoKeys()
    {
        // No hive is written: every call returns false or an empty string rather than throwing.
        Prefix prefix;
        const WineRegistry registry(prefix.Path());
        QVERIFY(!registry.KeyExists(RegistryKeyWow64));
        QCOMPARE(registry.ReadText(RegistryKeyWow64, InstallPathValue), QString());
        QCOMPARE(registry.ReadPathValue(RegistryKeyWow64, InstallPathValue), QString());
    }

    // The raw text of a value line under [Software\Quillmark\Sample], or the
    // error it raises.
    void valueText_data()
    {
        QTest::addColumn<QByteArray>("valueLines");
        QTest::addColumn<QString>("valueName");
        QTest::addColumn<QString>("expected");

        // Every value line sits directly under SampleKey, and valueName selects which line is
        // read.
        QTest::newRow("plain text") << QByteArray("\"Name\"=\"plain\"\n") << "Name" << "plain";
        QTest::newRow("escaped backslashes")
            << QByteArray("\"Name\"=\"C:\\\\a\\\\b\\\\\"\n") << "Name" << "C:\\a\\b\\";
        QTest::newRow("escaped quote")
            << QByteArray("\"Name\"=\"say \\\"hi\\\"\"\n") << "Name" << "say \"hi\"";
        QTest::newRow("hex escape")
            << QByteArray("\"Name\"=\"caf\\xe9\"\n") << "Name" << QString::fromUtf8("café");
        // The escape takes at most four hex digits: "00e9" makes é and the final "e" stays as
        // text.
        QTest::newRow("hex escape takes four digits at most")
            << QByteArray("\"Name\"=\"\\x00e9e\"\n") << "Name" << QString::fromUtf8("ée");
        // With no hex digit after it, the x is kept as a letter.
        QTest::newRow("hex escape without digits is an x")
            << QByteArray("\"Name\"=\"\\xyz\"\n") << "Name" << "xyz";
        QTest::newRow("control escapes")
            << QByteArray("\"Name\"=\"a\\tb\\nc\\rd\"\n") << "Name" << "a\tb\nc\rd";
        // Octal 101 is 65, the code of A, and B follows as text.
        QTest::newRow("octal escape") << QByteArray("\"Name\"=\"\\101B\"\n") << "Name" << "AB";
        // An escaped NUL ends the text; the rest of the quoted string is dropped.
        QTest::newRow("text ends at a NUL")
            << QByteArray("\"Name\"=\"kept\\0dropped\"\n") << "Name" << "kept";
        // Raw bytes inside the quotes are decoded as UTF-8.
        QTest::newRow("UTF-8 characters")
            << QByteArray("\"Name\"=\"Spiele\xc3\xa4\"\n") << "Name" << QString::fromUtf8("Spieleä");
        QTest::newRow("str: prefix is plain text")
            << QByteArray("\"Name\"=str:\"typed\"\n") << "Name" << "typed";
        // str(2) text is returned as written; the %ProgramFiles% reference stays unexpanded.
        QTest::newRow("expandable text is not expanded")
            << QByteArray("\"Name\"=str(2):\"%ProgramFiles%\\\\SC2\"\n") << "Name" << "%ProgramFiles%\\SC2";
        // The byte list runs over a continuation line, which is joined before the bytes are
        // decoded.
        QTest::newRow("expandable text written as bytes")
            << QByteArray("\"Name\"=hex(2):43,00,3a,00,5c,00,\\\n  53,00,00,00\n") << "Name" << "C:\\S";
        QTest::newRow("plain text written as bytes")
            << QByteArray("\"Name\"=hex(1):41,00,42,00,00,00\n") << "Name" << "AB";
        // @ names the default value, reached with an empty value name.
        QTest::newRow("default value") << QByteArray("@=\"the default\"\n") << "" << "the default";
        QTest::newRow("value name with an escaped quote")
            << QByteArray("\"Odd\\\"Name\"=\"found\"\n") << "Odd\"Name" << "found";
        QTest::newRow("blanks around the equals sign")
            << QByteArray("\"Name\" = \"spaced\"\n") << "Name" << "spaced";
        QTest::newRow("value absent") << QByteArray("\"Other\"=\"x\"\n") << "Name" << "";
        // A string with no closing quote counts as a missing value, not as an error.
        QTest::newRow("unterminated text is absent") << QByteArray("\"Name\"=\"open\n") << "Name" << "";
        QTest::newRow("dword") << QByteArray("\"Name\"=dword:0000001\n") << "Name"
                               << "error: Invalid data type for 'Name'";
        QTest::newRow("binary") << QByteArray("\"Name\"=hex:00,01\n") << "Name"
                                << "error: Invalid data type for 'Name'";
        // hex(1) and hex(2) are accepted as text, but hex(b) is rejected like dword.
        QTest::newRow("qword as typed bytes") << QByteArray("\"Name\"=hex(b):01,00,00,00,00,00,00,00\n")
                                              << "Name" << "error: Invalid data type for 'Name'";
        QTest::newRow("multi-string") << QByteArray("\"Name\"=str(7):\"a\\0b\\0\"\n") << "Name"
                                      << "error: Invalid data type for 'Name'";
    }

    void valueText()
    {
        QFETCH(QByteArray, valueLines);
        QFETCH(QString, valueName);
        QFETCH(QString, expected);

        Prefix prefix;
        QVERIFY(prefix.WriteHive(Header + SampleKey + valueLines));
        const WineRegistry registry(prefix.Path());
        QString actual;
        try {
            // The key is named with single backslashes while the file holds doubled ones.
            actual = registry.ReadText(QStringLiteral("Software\\Quillmark\\Sample"), valueName);
        } catch (const QuillmarkError &error) {
            actual = QStringLiteral("error: ") + error.Message();
        }
        QCOMPARE(actual, expected);
    }

    // Windows paths mapped through the prefix's drives.
    void paths_data()
    {
        // drives is stored as an int because Prefix::Drives is not declared as a metatype; paths()
        // casts it back.
        QTest::addColumn<int>("drives");
        QTest::addColumn<QString>("windowsPath");
        QTest::addColumn<QString>("expected");

        const int links = Prefix::WithLinks;
        QTest::newRow("C: through its dosdevices link")
            << links << "C:\\Games\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";
        QTest::newRow("lower-case drive letter")
            << links << "c:\\Games\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";
        QTest::newRow("D: through a link to a folder outside the prefix")
            << links << "D:\\SC2\\" << "<other>/SC2/";
        // Existing folders are found whatever the case and returned in their real case, "Games"
        // for "GAMES".
        QTest::newRow("names in another letter case find the folders")
            << links << "C:\\GAMES\\starcraft ii\\" << "<drive_c>/Games/StarCraft II/";
        // Once a component is missing the rest is kept as written, "Gone/Deeper".
        QTest::newRow("missing folders kept as written")
            << links << "C:\\Games\\Gone\\Deeper\\" << "<drive_c>/Games/Gone/Deeper/";
        QTest::newRow("doubled separators count once")
            << links << "C:\\\\Games\\\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";
        QTest::newRow("drive root") << links << "C:\\" << "<drive_c>/";
        // Z: leads to "/", which Readable leaves alone.
        QTest::newRow("drive mapped to the root folder") << links << "Z:\\" << "/";
        QTest::newRow("folder under a drive mapped to the root") << links << "Z:\\tmp\\" << "/tmp/";
        // Without a link for the drive, or without any drive letter, the result is empty.
        QTest::newRow("drive without a link") << links << "E:\\Games\\" << "";
        QTest::newRow("path without a drive") << links << "\\\\server\\share\\" << "";
        QTest::newRow("relative path") << links << "Games\\SC2\\" << "";
        // The long-path prefix is dropped before the drive letter is read.
        QTest::newRow("long-path prefix")
            << links << "\\\\?\\C:\\Games\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";

        // ".." above the drive's root stays at the root: C:\..\..\x maps to <drive_c>/x/.
        QTest::newRow("parent folders never above the drive's root")
            << links << "C:\\..\\..\\x\\" << "<drive_c>/x/";
        QTest::newRow("parent folder inside the drive")
            << links << "C:\\Games\\..\\Games\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";
        QTest::newRow("current folder skipped")
            << links << "C:\\Games\\.\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";
        // Three steps up from a folder two deep stop at the root, which gets a trailing separator
        // although the input has none.
        QTest::newRow("climbing past the root gives the root")
            << links << "C:\\Games\\StarCraft II\\..\\..\\.." << "<drive_c>/";
        // ".." at D: stays inside the linked folder rather than reaching its parent, the temporary
        // root.
        QTest::newRow("parent folder of a drive outside the prefix")
            << links << "D:\\..\\SC2\\" << "<other>/SC2/";
        // Forward slashes act as separators and obey the same root limit.
        QTest::newRow("forward slashes climb no further")
            << links << "C:/../../x/" << "<drive_c>/x/";

        const int driveC = Prefix::DriveCOnly;
        // Without dosdevices, C: alone falls back to the prefix's drive_c; other letters map to
        // nothing.
        QTest::newRow("C: falls back to drive_c without dosdevices")
            << driveC << "C:\\Games\\StarCraft II\\" << "<drive_c>/Games/StarCraft II/";
        QTest::newRow("D: has no fallback") << driveC << "D:\\SC2\\" << "";

        QTest::newRow("prefix without drives") << int(Prefix::NoDrives) << "C:\\Games\\" << "";
    }

    void paths()
    {
        QFETCH(int, drives);
        QFETCH(QString, windowsPath);
        QFETCH(QString, expected);

        const Prefix prefix(static_cast<Prefix::Drives>(drives));
        const WineRegistry registry(prefix.Path());
        // An empty mapped path passes through Readable unchanged, since it starts with neither
        // folder.
        QCOMPARE(prefix.Readable(registry.MapWindowsPath(windowsPath)), expected);
    }

    void defaultPrefix_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected");

        QTest::newRow("WINEPREFIX set") << true << QByteArray("/games/battlenet") << "/games/battlenet";
        // An empty WINEPREFIX is treated like an unset one, giving .wine under the home folder.
        QTest::newRow("WINEPREFIX empty") << true << QByteArray() << QDir::homePath() + "/.wine";
        QTest::newRow("WINEPREFIX unset") << false << QByteArray() << QDir::homePath() + "/.wine";
    }

    void defaultPrefix()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);

        // hadValue is kept apart because qgetenv alone cannot tell an empty variable from an unset
        // one.
        const bool hadValue = qEnvironmentVariableIsSet("WINEPREFIX");
        const QByteArray previous = qgetenv("WINEPREFIX");
        if (set)
            qputenv("WINEPREFIX", value);
        else
            qunsetenv("WINEPREFIX");
        const QString actual = WineRegistry::DefaultPrefix();
        // The variable is restored before QCOMPARE, because a failing QCOMPARE returns at once and
        // would skip the restore.
        if (hadValue)
            qputenv("WINEPREFIX", previous);
        else
            qunsetenv("WINEPREFIX");
        QCOMPARE(actual, expected);
    }

    // Each call reads the file anew, so a change made by Wine in between is seen.
    void readsTheFileOnEachCall()
    {
        Prefix prefix;
        // The first hive holds only the Wow64 key; the second holds only the native key with
        // another path.
        QVERIFY(prefix.WriteHive(Header + Wow64Key + InstallPathLine("C:\\\\Old\\\\")));
        const WineRegistry registry(prefix.Path());
        QCOMPARE(registry.ReadText(RegistryKeyWow64, InstallPathValue), QStringLiteral("C:\\Old\\"));
        QVERIFY(prefix.WriteHive(Header + NativeKey + InstallPathLine("C:\\\\New\\\\")));
        // The same registry object no longer sees the Wow64 key, so nothing from the first read
        // was kept.
        QVERIFY(!registry.KeyExists(RegistryKeyWow64));
        QCOMPARE(registry.ReadText(RegistryKeyNative, InstallPathValue), QStringLiteral("C:\\New\\"));
    }

    // A FIFO where system.reg should be is a missing hive, at once.
    void fifoHiveHasNoKeys()
    {
        Prefix prefix;
        const QString hive = prefix.Path() + QStringLiteral("/system.reg");
        // When MakeFifo fails the test is skipped rather than failed.
        if (!MakeFifo(hive))
            QSKIP("no FIFOs here");
        const WineRegistry registry(prefix.Path());
        // Both start opposite to the expected results, so only values actually assigned by the
        // calls can pass.
        bool exists = true;
        QString text = QStringLiteral("unread");
        const bool finished = FinishesWithin(10000, hive, [&] {
            exists = registry.KeyExists(RegistryKeyWow64);
            text = registry.ReadText(RegistryKeyWow64, InstallPathValue);
        });
        QVERIFY2(finished, "reading the hive blocked");
        QVERIFY(!exists);
        QCOMPARE(text, QString());
    }

    // A huge hive whose keys stand early is read only as far as the keys.
    // The tail is a sparse run of zero bytes (one "line" of hundreds of
    // megabytes that takes no room on disk): reading it whole would fail
    // on size or exhaust memory.
    void hugeHiveReadUpToTheKey_data()
    {
        QTest::addColumn<qint64>("tailBytes");
        QTest::newRow("small") << qint64(4096);
        QTest::newRow("300 MB after the keys") << qint64(300) * 1024 * 1024;
    }

    void hugeHiveReadUpToTheKey()
    {
        QFETCH(qint64, tailBytes);
        Prefix prefix;
        // Both keys and a second Wow64 value stand before the tail, so every answer lies within
        // the head.
        const QByteArray head = Header + Wow64Key + InstallPathLine("C:\\\\Games\\\\StarCraft II\\\\")
            + "\"Version\"=\"5.0\"\n\n" + NativeKey + InstallPathLine("C:\\\\Other\\\\");
        QVERIFY(prefix.WriteHive(head));
        QFile file(prefix.Path() + QStringLiteral("/system.reg"));
        // Growing the file with resize fills the new bytes with zeros.
        QVERIFY(file.resize(head.size() + tailBytes));

        const WineRegistry registry(prefix.Path());
        QVERIFY(registry.KeyExists(RegistryKeyWow64));
        QVERIFY(registry.KeyExists(RegistryKeyNative));
        QCOMPARE(registry.ReadText(RegistryKeyWow64, InstallPathValue), QStringLiteral("C:\\Games\\StarCraft II\\"));
        // A second value of the same key, after InstallPath, is also found before the tail.
        QCOMPARE(registry.ReadText(RegistryKeyWow64, QStringLiteral("Version")), QStringLiteral("5.0"));
    }
};

QUILLMARK_TEST(TestWineRegistry)
#include "tst_wineregistry.moc"
