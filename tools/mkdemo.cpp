// quillmark-mkdemo: builds a demo game folder for people without the game,
// or tells whether the game can be found without asking.
//
//   quillmark-mkdemo <folder>      writes <folder>/StarCraft II.exe (a
//                                  placeholder) and
//                                  <folder>/Versions/Base10001/patch.SC2Archive
//                                  holding the 20 declaration files
//   quillmark-mkdemo --game-found  exit status 0 when the Wine registry names
//                                  a folder holding the game, 1 otherwise
#include "mpqwriter.h"

#include "base/errors.h"
#include "gamefolder/gamedir.h"
#include "gamefolder/registry.h"
#include "sources/catalogue.h"
#include "sources/records.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

const QString DemoPatchFolder = QStringLiteral("Base10001");

void PrintError(const QString &message)
{
    std::fprintf(stderr, "quillmark-mkdemo: %s\n", qPrintable(message));
}

// The same look-up the program makes at start-up without a settings file:
// the first registry location when its key exists, else the second.
bool GameFound()
{
    const std::unique_ptr<RegistryReader> registry = SystemRegistry();
    QString key;
    if (registry->RegistryKeyExists(RegistryKeyWow64))
        key = RegistryKeyWow64;
    else if (registry->RegistryKeyExists(RegistryKeyNative))
        key = RegistryKeyNative;
    if (key.isEmpty())
        return false;
    try {
        return HoldsGameExecutable(registry->RegistryReadText(key, InstallPathValue));
    } catch (const QuillmarkError &) {
        // A value of another type would stop the program at start-up; the
        // demo is the better offer then.
        return false;
    }
}

bool WriteFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool BuildDemo(const QString &folder, QString *error)
{
    QVector<MpqEntry> entries;
    for (int n = 0; n < GroupCount; ++n) {
        for (const QString &name : GroupFiles(n)) {
            // Embedded under the same relative names, with "/" between folders.
            QFile source(QStringLiteral(":/demo/") + QString(name).replace(u'\\', u'/'));
            if (!source.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("demo source %1 is missing from the tool").arg(name);
                return false;
            }
            entries.append({DefaultTriggerLibsPath + name, source.readAll(), true});
        }
    }

    const QString root = QDir(folder).absolutePath();
    const QString patch = root + QStringLiteral("/Versions/") + DemoPatchFolder;
    if (!QDir().mkpath(patch)) {
        *error = QStringLiteral("cannot create %1").arg(patch);
        return false;
    }
    if (!WriteFile(root + QStringLiteral("/StarCraft II.exe"),
                   "Placeholder of Quillmark's demo game folder; not a program.\r\n", error))
        return false;
    QString writeError;
    if (!WriteMpqArchive(patch + QStringLiteral("/patch.SC2Archive"), entries, &writeError)) {
        *error = QStringLiteral("cannot write the archive: %1").arg(writeError);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    if (args == QStringList{QStringLiteral("--game-found")})
        return GameFound() ? 0 : 1;
    if (args.size() != 1 || args[0].isEmpty() || args[0].startsWith(u'-')) {
        std::fprintf(stderr, "usage: quillmark-mkdemo <folder>\n"
                             "       quillmark-mkdemo --game-found\n");
        return 2;
    }

    QString error;
    if (!BuildDemo(args[0], &error)) {
        PrintError(error);
        return 1;
    }
    return 0;
}
