// quillmark-mkdemo: builds a demo game folder for people without the game,
// or tells whether the game can be found without asking.
//
//   quillmark-mkdemo <folder>      writes <folder>/StarCraft II.exe (a
//                                  placeholder) and
//                                  <folder>/Versions/Base10001/patch.SC2Archive
//                                  holding the 20 declaration files
//                                  and checks that every group loads from it
//   quillmark-mkdemo --game-found  exit status 0 when the registry (on Linux
//                                  the Wine prefix's) names a folder holding
//                                  the game, 1 otherwise
#include "mpqwriter.h"

#include "base/errors.h"
#include "gamefolder/gamedir.h"
#include "gamefolder/registry.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/archive.h"
#include "loading/grouploading.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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
    try {
        const GameDirFound found = GameDirFromRegistry(*registry);
        return GameDirIsValid(found.Dir, found.Source);
    } catch (const QuillmarkError &) {
        // A value of another type would stop the program at start-up; the
        // demo is the better offer then.
        return false;
    }
}

QString DemoArchivePath(const QString &folder)
{
    return QDir(folder).absolutePath() + QStringLiteral("/Versions/") + DemoPatchFolder + u'/' + ArchiveFileName;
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
    const QString patch = QFileInfo(DemoArchivePath(folder)).path();
    if (!QDir().mkpath(patch)) {
        *error = QStringLiteral("cannot create %1").arg(patch);
        return false;
    }
    if (!WriteFile(root + QStringLiteral("/StarCraft II.exe"),
                   "Placeholder of Quillmark's demo game folder; not a program.\r\n", error))
        return false;
    QString writeError;
    if (!WriteMpqArchive(DemoArchivePath(folder), entries, &writeError)) {
        *error = QStringLiteral("cannot write the archive: %1").arg(writeError);
        return false;
    }
    return true;
}

// Loads every group out of the archive just written, with the program's own
// loading code, so that a demo the window could not read is never handed out.
bool DemoLoads(const QString &archive, QString *error)
{
    QTemporaryDir logs;
    if (!logs.isValid()) {
        *error = QStringLiteral("cannot create a temporary folder: %1").arg(logs.errorString());
        return false;
    }
    const GroupSource source{GroupSource::From::Archive, archive, DefaultTriggerLibsPath, {}};
    LoadBudget budget;
    const LoadContext context{ReaderProgramIn(QCoreApplication::applicationDirPath()), logs.path(), &budget};
    for (int n = 0; n < GroupCount; ++n) {
        GFile group(GroupName(n));
        try {
            const GroupLoadResult result = LoadGroup(group, n, source, context, {});
            if (result.Failure) {
                *error = result.Failure->Line();
                return false;
            }
            if (!result.FilesMissing.isEmpty()) {
                *error = QStringLiteral("the demo archive does not deliver %1").arg(result.FilesMissing.join(QStringLiteral(", ")));
                return false;
            }
        } catch (const QuillmarkError &e) {
            *error = e.Message();
            return false;
        }
        if (group.LastFunction < 0 && group.LastConstant < 0) {
            *error = QStringLiteral("the demo's %1 group holds no declarations").arg(GroupName(n));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds a demo game folder for people without the game, or tells whether the game can be found."));
    const QCommandLineOption gameFound(QStringLiteral("game-found"),
                                       QStringLiteral("Exit status 0 when the registry names a folder holding the game, 1 otherwise."));
    parser.addOption(gameFound);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The demo game folder to write."));
    if (!parser.parse(QCoreApplication::arguments())) {
        PrintError(parser.errorText());
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);

    const QStringList args = parser.positionalArguments();
    if (parser.isSet(gameFound) && args.isEmpty())
        return GameFound() ? 0 : 1;
    if (parser.isSet(gameFound) || args.size() != 1 || args[0].isEmpty()) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }

    QString error;
    if (!BuildDemo(args[0], &error) || !DemoLoads(DemoArchivePath(args[0]), &error)) {
        PrintError(error);
        return 1;
    }
    return 0;
}
