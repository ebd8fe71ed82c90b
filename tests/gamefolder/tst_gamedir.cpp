/*
 * Checks the game-folder helpers against a recording registry and against real folders, files and
 * links made in temporary folders. LookUpGameDir takes CustomPath from the settings' [SC2] section
 * first, then the Wow64 registry key, then the native one; each row compares the folder, the
 * source number and the exact sequence of registry calls the lookup made. Source numbers run 0 for
 * nothing found, 1 for the registry and 2 for the settings, and GameDirIsValid takes the same
 * numbers. Other tests build executables, links and Versions entries to check HoldsGameExecutable,
 * FindPatchFolders, ChoosePatchPosition and VersionPathFor.
 */
#include "base/errors.h"
#include "gamefolder/gamedir.h"
#include "settings/settings.h"

#include "support/recordingdesktop.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds the entry the recorder is expected to log for a key probe; the expected call lists are
// made from this and ReadCall, so each row fixes the order of the queries as well as their number.
QString KeyCall(const QString &key)
{
    return QStringLiteral("registry key: ") + key;
}

QString ReadCall(const QString &key)
{
    // ReadCall(w) gives "registry read: " + w + "\InstallPath", matching the full value path the
    // recorder logs on a read.
    return QStringLiteral("registry read: ") + key + QStringLiteral("\\InstallPath");
}

// Arranges one registry location of the recorder: "absent", "no value",
// "not text", or the InstallPath text itself.
void ArrangeKey(RecordingRegistry &registry, const QString &key, const QString &what)
{
    if (what == u"absent")
        return;
    // Indexing the map creates the key with no values under it, so "no value" leaves a present key
    // without InstallPath.
    registry.RegistryKeys[key];
    if (what == u"no value")
        return;
    if (what == u"not text") {
        // The key stays present, and its InstallPath is marked as holding something other than
        // text, which the "value that is not text" row expects to raise the type error.
        registry.RegistryNonText << key + QStringLiteral("\\InstallPath");
        return;
    }
    registry.RegistryKeys[key][InstallPathValue] = what;
}

} // namespace

class TestGameDir : public QObject
{
    Q_OBJECT

private slots:
    void lookUp_data()
    {
        // An empty settings column means no file is written at all; wow64 and native take the
        // ArrangeKey words or a path.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("wow64");
        QTest::addColumn<QString>("native");
        QTest::addColumn<QString>("gameDir");
        QTest::addColumn<int>("source");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error");

        const QString w = RegistryKeyWow64;
        const QString n = RegistryKeyNative;
        const QByteArray noFile;

        // The expected call list is empty, so the registry must not be touched even though
        // location 1 holds a path.
        QTest::newRow("CustomPath present: registry not consulted")
            << QByteArray("[SC2]\r\nCustomPath=/games/sc2/\r\n") << "/registry/sc2/" << "absent"
            << "/games/sc2/" << 2 << QStringList() << "";
        // An empty CustomPath still counts as present: the result is "" from source 2, although
        // both registry keys hold paths.
        QTest::newRow("CustomPath present and empty: registry not consulted")
            << QByteArray("[SC2]\r\nCustomPath=\r\n") << "/registry/sc2/" << "/registry/other/"
            << "" << 2 << QStringList() << "";
        // Only CustomPath inside [SC2] counts, so the lookup falls through to the registry.
        QTest::newRow("CustomPath under another section does not count")
            << QByteArray("[General]\r\nCustomPath=/games/sc2/\r\n") << "/registry/sc2/" << "absent"
            << "/registry/sc2/" << 1 << QStringList{KeyCall(w), ReadCall(w)} << "";
        QTest::newRow("location 1 only")
            << noFile << "/registry/sc2/" << "absent"
            << "/registry/sc2/" << 1 << QStringList{KeyCall(w), ReadCall(w)} << "";
        QTest::newRow("location 2 only")
            << noFile << "absent" << "/registry/native/"
            << "/registry/native/" << 1 << QStringList{KeyCall(w), KeyCall(n), ReadCall(n)} << "";
        // Once location 1 exists and is read, location 2 is neither probed nor read.
        QTest::newRow("both locations: location 2 never read")
            << noFile << "/registry/sc2/" << "/registry/native/"
            << "/registry/sc2/" << 1 << QStringList{KeyCall(w), ReadCall(w)} << "";
        // Whether the key exists decides, not its value: location 1 exists without InstallPath, so
        // the result is empty with source 1 and location 2 is never probed.
        QTest::newRow("location 1 without the value: location 2 not tried")
            << noFile << "no value" << "/registry/native/"
            << "" << 1 << QStringList{KeyCall(w), ReadCall(w)} << "";
        // Both keys are probed but nothing is read, and the source falls to 0.
        QTest::newRow("neither location")
            << noFile << "absent" << "absent"
            << "" << 0 << QStringList{KeyCall(w), KeyCall(n)} << "";
        QTest::newRow("settings file without the SC2 section")
            << QByteArray("[General]\r\nrun=1\r\n") << "absent" << "/registry/native/"
            << "/registry/native/" << 1 << QStringList{KeyCall(w), KeyCall(n), ReadCall(n)} << "";
        // The error leaves LookUpGameDir, so found keeps its default state, which the row expects
        // to be an empty folder and source 0.
        QTest::newRow("value that is not text")
            << noFile << "not text" << "/registry/native/"
            << "" << 0 << QStringList{KeyCall(w), ReadCall(w)} << "Invalid data type for 'InstallPath'";
    }

    void lookUp()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, wow64);
        QFETCH(QString, native);
        QFETCH(QString, gameDir);
        QFETCH(int, source);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);

        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/settings.ini");
        if (!settings.isEmpty())
            QVERIFY(WriteFileBytes(path, settings));
        IniFile ini(path);
        RecordingRegistry registry;
        ArrangeKey(registry, RegistryKeyWow64, wow64);
        ArrangeKey(registry, RegistryKeyNative, native);

        QString raised;
        GameDirFound found;
        // raised stays empty unless a QuillmarkError escapes, so rows without an error compare it
        // against "".
        try {
            found = LookUpGameDir(ini, registry);
        } catch (const QuillmarkError &e) {
            raised = e.Message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(registry.Calls, calls);
        QCOMPARE(found.Dir, gameDir);
        QCOMPARE(found.Source, source);
        // The look-up only reads the settings file.
        QCOMPARE(QFile::exists(path), !settings.isEmpty());
    }

    // What lies at folder + "StarCraft II.exe", and whether that makes the folder valid.
    void executable_data()
    {
        // holds is the expected HoldsGameExecutable result and valid the expected GameDirIsValid
        // result for the given source.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<bool>("valid");

        QTest::newRow("file, found in the registry") << "file" << 1 << true << true;
        QTest::newRow("file, from the settings") << "file" << 2 << true << true;
        // An executable alone is not enough: source 0 makes the folder invalid although holds is
        // true.
        QTest::newRow("file, but no source") << "file" << 0 << true << false;
        QTest::newRow("nothing") << "nothing" << 2 << false << false;
        // A folder carrying the executable's name does not count as the executable.
        QTest::newRow("a folder of that name") << "folder" << 2 << false << false;
        // Links are followed: only a link that resolves to an existing file counts.
        QTest::newRow("link to a file") << "link to file" << 2 << true << true;
        QTest::newRow("link whose target is gone") << "dangling link" << 2 << false << false;
        QTest::newRow("link to a folder") << "link to folder" << 2 << false << false;
    }

    void executable()
    {
        QFETCH(QString, entry);
        QFETCH(int, source);
        QFETCH(bool, holds);
        QFETCH(bool, valid);

        QTemporaryDir dir;
        // The folder ends in "/" so the executable name is appended directly, the form the helpers
        // are called with.
        const QString folder = dir.path() + QStringLiteral("/game/");
        QVERIFY(QDir().mkpath(folder));
        const QString exe = folder + QStringLiteral("StarCraft II.exe");
        const QString elsewhere = dir.path() + QStringLiteral("/real.exe");
        // The "nothing" entry matches no branch, so no executable exists.
        if (entry == u"file") {
            QVERIFY(WriteFileBytes(exe, "MZ"));
        } else if (entry == u"folder") {
            QVERIFY(QDir().mkpath(exe));
        } else if (entry == u"link to file") {
            QVERIFY(WriteFileBytes(elsewhere, "MZ"));
            QVERIFY(QFile::link(elsewhere, exe));
        } else if (entry == u"dangling link") {
            // elsewhere is never created in this branch, so the link points at nothing.
            QVERIFY(QFile::link(elsewhere, exe));
        } else if (entry == u"link to folder") {
            QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/somefolder")));
            QVERIFY(QFile::link(dir.path() + QStringLiteral("/somefolder"), exe));
        }

        QCOMPARE(HoldsGameExecutable(folder), holds);
        QCOMPARE(GameDirIsValid(folder, source), valid);
    }

    // An empty folder must not send the test to the current directory.
    void emptyGameDirIsNeverValid()
    {
        QTemporaryDir dir;
        // The executable is written into the folder handed to ScopedCurrentDir, so an empty folder
        // taken as a relative path would find it and pass.
        ScopedCurrentDir cwd(dir.path());
        QVERIFY(WriteFileBytes(dir.path() + QStringLiteral("/StarCraft II.exe"), "MZ"));
        QVERIFY(!HoldsGameExecutable(QString()));
        QVERIFY(!GameDirIsValid(QString(), 2));
    }

    // Entries under "Versions": "dir:Name", "file:Name", "link:Name>Target"
    // (a link to another entry of the folder).
    void patchFolders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");

        // Only folders whose names start with Base, in any case, are kept; the file Base150 and
        // the hidden .Base400 are dropped, while Based.x is kept and sorts after the numbered
        // names.
        QTest::newRow("folders only, case of Base ignored, hidden and files skipped")
            << QStringList{"dir:Base200", "dir:Base100", "file:Base300.txt", "dir:.Base400",
                           "dir:base50", "dir:Based.x", "dir:Other", "file:Base150"}
            << "base50, Base100, Base200, Based.x";
        // As text "9" sorts after "7", yet Base9 comes first, so the numbers are compared by
        // value.
        QTest::newRow("build numbers compare by value")
            << QStringList{"dir:Base100000", "dir:Base99999", "dir:Base75689", "dir:Base9"}
            << "Base9, Base75689, Base99999, Base100000";
        // Base300 links to the file notes and is dropped; Base200 links to a folder and is kept.
        QTest::newRow("a link to a folder counts, a link to a file does not")
            << QStringList{"dir:Base100", "link:Base200>Base100", "file:notes", "link:Base300>notes"}
            << "Base100, Base200";
        // On a file system that ignores case the three mkpath calls make one folder and this row
        // cannot pass.
        QTest::newRow("names differing only in case all listed")
            << QStringList{"dir:BASE1", "dir:base1", "dir:Base1"} << "BASE1, Base1, base1";
        QTest::newRow("no Base folder") << QStringList{"dir:Other", "file:Base1"} << "";
        QTest::newRow("empty Versions folder") << QStringList{} << "";
    }

    void patchFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        const QString gameDir = dir.path() + QStringLiteral("/");
        const QString versions = gameDir + QStringLiteral("Versions/");
        QVERIFY(QDir().mkpath(versions));
        for (const QString &entry : entries) {
            // section(u':', 1) keeps everything after the first colon, so a name may itself hold
            // colons.
            const QString kind = entry.section(u':', 0, 0);
            const QString name = entry.section(u':', 1);
            if (kind == u"dir") {
                QVERIFY(QDir().mkpath(versions + name));
            } else if (kind == u"file") {
                QVERIFY(WriteFileBytes(versions + name, "x"));
            } else {
                const QString link = name.section(u'>', 0, 0);
                const QString target = name.section(u'>', 1);
                // Both ends are full paths inside Versions, so the link names another entry of the
                // same folder.
                QVERIFY(QFile::link(versions + target, versions + link));
            }
        }
        // Joining the list makes a mismatch show the whole order at once.
        QCOMPARE(FindPatchFolders(gameDir).join(QStringLiteral(", ")), expected);
    }

    void noVersionsFolder()
    {
        QTemporaryDir dir;
        // A game folder without Versions and a game folder that does not exist both give an empty
        // list, with no error.
        QCOMPARE(FindPatchFolders(dir.path() + QStringLiteral("/")), QStringList());
        QCOMPARE(FindPatchFolders(dir.path() + QStringLiteral("/missing/")), QStringList());
    }

    void patchPosition_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("expected");

        const QStringList two{"Base100", "Base200"};
        // Without a stored PatchVersion the position is the last one, here 1 for two folders.
        QTest::newRow("no PatchVersion: the last entry") << two << QByteArray() << 1;
        QTest::newRow("matching PatchVersion")
            << two << QByteArray("[SC2]\r\nPatchVersion=Base100\r\n") << 0;
        // Matching is case-sensitive: base100 does not select Base100.
        QTest::newRow("PatchVersion differing only in case: the last entry")
            << two << QByteArray("[SC2]\r\nPatchVersion=base100\r\n") << 1;
        QTest::newRow("PatchVersion of a folder that is gone: the last entry")
            << two << QByteArray("[SC2]\r\nPatchVersion=Base50\r\n") << 1;
        QTest::newRow("PatchVersion present and empty: the last entry")
            << two << QByteArray("[SC2]\r\nPatchVersion=\r\n") << 1;
        // With duplicates the first match wins, position 0 rather than 2.
        QTest::newRow("first of equal entries")
            << QStringList{"Base1", "Base2", "Base1"} << QByteArray("[SC2]\r\nPatchVersion=Base1\r\n") << 0;
        // An empty folder list gives -1 whether or not a PatchVersion is stored.
        QTest::newRow("no folders") << QStringList() << QByteArray() << -1;
        QTest::newRow("no folders, PatchVersion stored")
            << QStringList() << QByteArray("[SC2]\r\nPatchVersion=Base100\r\n") << -1;
    }

    void patchPosition()
    {
        QFETCH(QStringList, folders);
        QFETCH(QByteArray, settings);
        QFETCH(int, expected);

        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/settings.ini");
        if (!settings.isEmpty())
            QVERIFY(WriteFileBytes(path, settings));
        IniFile ini(path);
        QCOMPARE(ChoosePatchPosition(folders, ini), expected);
        // A stored version that matches nothing stays as it was.
        QCOMPARE(ReadFileBytes(path), settings);
    }

    void versionPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");

        // QDir::separator keeps the expectation in the platform's own separator; an empty folder
        // leaves two separators side by side, "Versions//" where the separator is "/".
        const QString sep = QDir::separator();
        QTest::newRow("patch folder") << "Base75689" << "Versions" + sep + "Base75689" + sep;
        QTest::newRow("no patch folder") << "" << "Versions" + sep + sep;
    }

    void versionPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(VersionPathFor(folder), expected);
    }
};

QUILLMARK_TEST(TestGameDir)
#include "tst_gamedir.moc"
