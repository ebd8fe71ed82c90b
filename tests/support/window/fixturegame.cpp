/*
 * Builds a fake game installation for window tests. It writes an executable file and, in each
 * named Versions folder, an MPQ archive holding the same files under their TriggerLibs inner
 * names. SmallGameFiles supplies a small set of declaration texts. RegisterGame puts the folder
 * into the recorder's registry, as the installer's value would be read.
 */
#include "support/window/fixturegame.h"

#include "support/mpqfixtures.h"
#include "support/window/recordingplatform.h"
#include "support/testfiles.h"

#include "gamefolder/gamedir.h"

#include <QDir>

QString MakeFixtureGame(const QString &root, const QMap<QString, QByteArray> &files,
                        const QStringList &patchFolders)
{
    const QString game = root + QStringLiteral("/game");
    // The executable is written first; if that fails, an empty text is returned before any archive
    // is made.
    if (!WriteFileBytes(game + QStringLiteral("/StarCraft II.exe"), QByteArray("MZ")))
        return QString();
    QVector<MpqEntry> entries;
    for (auto it = files.begin(); it != files.end(); ++it)
        entries.append({GameInnerName(it.key()), it.value(), true});
    for (const QString &patch : patchFolders) {
        const QString folder = game + QStringLiteral("/Versions/") + patch;
        QDir().mkpath(folder);
        // One archive failing stops the build with an empty result, and patch folders made earlier
        // stay on disk.
        if (MakeArchive(folder, entries).isEmpty())
            return QString();
    }
    // QDir::separator is the native separator, so the trailing character is a backslash on Windows
    // and a slash elsewhere.
    return game + QDir::separator();
}

QMap<QString, QByteArray> SmallGameFiles()
{
    QMap<QString, QByteArray> files;
    // Every line ends in CR LF; natives.galaxy mixes natives, constants and functions without
    // bodies, including one whose name starts in lower case and one with no parameters.
    files.insert(QStringLiteral("natives.galaxy"),
                 "include \"TriggerLibs/common\"\r\n"
                 "native bool DoorIsOpen (int door, bool ignoreLocks);\r\n"
                 "native void CloseDoor (int door);\r\n"
                 "native unit UnitCreate (string type);\r\n"
                 "const int c_doorCount = 12;\r\n"
                 "const int c_unitLimit = 200;\r\n"
                 "void alphaSetup (int a);\r\n"
                 "void Zeta ();\r\n");
    files.insert(QStringLiteral("NativeLib.galaxy"),
                 "void ResetDoors (int first, int last)\r\n"
                 "{\r\n"
                 "    int i = first;\r\n"
                 "}\r\n"
                 "bool DoorIsLocked(int door) { return false; }\r\n"
                 "const string c_libName = \"lib\";\r\n");
    files.insert(QStringLiteral("GameData\\Abil.galaxy"),
                 "const int c_abilAttack = 1;\r\n"
                 "const int c_abilMove = 2;\r\n");
    return files;
}

void RegisterGame(RecordingPlatform &platform, const QString &gameDir)
{
    // Only the install path value under RegistryKeyWow64 is set; other keys are absent unless the
    // test adds them.
    platform.RegistryKeys[RegistryKeyWow64][InstallPathValue] = gameDir;
}
