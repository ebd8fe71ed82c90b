// quillmark-diff: what changed in the declarations between two versions of
// the game. Each side is an MPQ archive, a game folder or a data folder; its
// groups are read and parsed as the window reads them, and the records of
// each group are compared by kind and name.
//
//   quillmark-diff [--group N] [--json] OLD NEW
//
// Exit status: 0 when it ran, differences or not; 1 when a side cannot be
// read; 2 for a usage error.
#include "base/errors.h"
#include "browser/apidiff.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/archive.h"
#include "loading/grouploading.h"
#include "loading/sourcepath.h"
#include "parser/declparser.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void PrintError(const QString &message)
{
    std::fprintf(stderr, "quillmark-diff: %s\n", message.toLocal8Bit().constData());
}

bool WriteOut(const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

// The groups of one side, loaded as the window loads them, with the parse
// logs going to logFolder. A load error (the log cannot be written, the
// reader cannot be started) gives nothing.
std::optional<std::vector<std::unique_ptr<GFile>>> LoadSide(const NamedSource &named, const QList<int> &groups,
                                                            const QString &logFolder, QString &error)
{
    GroupSource source{named.ArchivePath, DefaultTriggerLibsPath, named.ReaderProgram, {}};
    if (named.SourceKind == NamedSource::Kind::DataFolder)
        source.DataFolder = named.TriggerLibs;
    std::vector<std::unique_ptr<GFile>> loaded;
    try {
        for (const int n : groups) {
            auto group = std::make_unique<GFile>(GroupName(n));
            LoadGroup(*group, n, source, logFolder, {});
            loaded.push_back(std::move(group));
        }
    } catch (const QuillmarkError &e) {
        error = e.Message();
        return std::nullopt;
    }
    return loaded;
}

int Run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the declarations that NEW adds, removes or changes against OLD, group by group.\n"
        "OLD and NEW: an MPQ archive, a game folder or a folder of extracted game data."));
    const QCommandLineOption groupOption(QStringLiteral("group"),
                                         QStringLiteral("Only group N (0 Natives, 1 Triggers, 2 Game Data)."),
                                         QStringLiteral("N"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("One JSON object a line."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addOption(groupOption);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("OLD"), QStringLiteral("The older source."));
    parser.addPositionalArgument(QStringLiteral("NEW"), QStringLiteral("The newer source."));

    auto usageError = [&parser](const QString &message) {
        PrintError(message);
        std::fputs(parser.helpText().toLocal8Bit().constData(), stderr);
        return ExitUsage;
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return ExitOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return usageError(QStringLiteral("needs two sources, OLD and NEW"));
    QList<int> groups{NativesGroup, TriggersGroup, GameDataGroup};
    if (parser.isSet(groupOption)) {
        bool ok = false;
        const int n = parser.value(groupOption).toInt(&ok);
        if (!ok || n < 0 || n >= GroupCount)
            return usageError(QStringLiteral("--group takes 0, 1 or 2, not \"%1\"").arg(parser.value(groupOption)));
        groups = {n};
    }

    // Both sides are checked before either is read, so a bad NEW costs nothing.
    std::vector<NamedSource> sources;
    for (const QString &path : positional) {
        const auto resolved = ResolveSourcePath(path);
        if (const auto *failure = std::get_if<SourceError>(&resolved)) {
            PrintError(failure->Message);
            return ExitFailed;
        }
        sources.push_back(std::get<NamedSource>(resolved));
        sources.back().ReaderProgram = ReaderProgramIn(QCoreApplication::applicationDirPath());
    }

    QTemporaryDir logFolder;
    if (!logFolder.isValid()) {
        PrintError(QStringLiteral("cannot create a folder for the parse logs: ") + logFolder.errorString());
        return ExitFailed;
    }
    QString error;
    const auto before = LoadSide(sources[0], groups, logFolder.path(), error);
    const auto after = before ? LoadSide(sources[1], groups, logFolder.path(), error) : std::nullopt;
    if (!after) {
        PrintError(error);
        return ExitFailed;
    }

    const bool json = parser.isSet(jsonOption);
    std::vector<GroupChanges> report;
    for (qsizetype g = 0; g < groups.size(); ++g)
        report.push_back({GroupName(groups[g]), DiffGroups(*(*before)[size_t(g)], *(*after)[size_t(g)])});
    FindMoves(report);
    bool written = true;
    for (const GroupChanges &group : report)
        written = WriteOut(json ? ApiGroupJson(group) : ApiGroupReport(group).toUtf8()) && written;
    if (std::fflush(stdout) != 0 || !written) {
        PrintError(QStringLiteral("cannot write to standard output"));
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmark-diff"));
    return Run(QCoreApplication::arguments());
}
