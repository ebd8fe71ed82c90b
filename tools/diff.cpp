// quillmark-diff: what changed in the declarations between two versions of
// the game. Each side is an MPQ archive, a game folder, a data folder, a bare
// repository of game data or one Galaxy file, and PATH@VERSION names one of
// the versions such a source holds (a patch folder, a build label, a commit
// id); its groups are read and parsed as the window reads them, and the
// records of each group are compared by kind and name. A side that cannot be
// read whole is never compared.
//
//   quillmark-diff [--group N] [--json] OLD NEW
//
// Exit status: 0 when it ran, differences or not; 1 when a side cannot be
// read; 2 for a usage error.
#include "base/errors.h"
#include "browser/apidiff.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/gitrepository.h"
#include "loading/grouploading.h"
#include "loading/source.h"
#include "parser/declparser.h"

#include "toolfront.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

namespace {

bool WriteOut(const QByteArray &bytes)
{
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

// One side of the comparison: what it names and the version read of it.
struct Side
{
    Source Named;
    GroupSource Files;
    bool IsOneFile() const { return Named.Kind == SourceKind::GalaxyFile; }
};

// The side an argument names: a path, read at its newest version, or
// PATH@VERSION. A path that exists as written is never split, so a folder
// whose name holds "@" is read whole.
std::variant<Side, QString> ReadSide(const QString &argument)
{
    QString path = ToolFront::Absolute(argument);
    QString version;
    const qsizetype at = argument.lastIndexOf(u'@');
    if (!QFileInfo::exists(path) && at > 0) {
        path = ToolFront::Absolute(argument.left(at));
        version = argument.mid(at + 1);
    }
    const auto resolved = ResolveSource(path);
    if (const auto *failure = std::get_if<SourceError>(&resolved))
        return failure->Message;
    const Source &named = std::get<Source>(resolved);
    const auto read = VersionToRead(named, version);
    if (const auto *failure = std::get_if<SourceError>(&read))
        return failure->Message;
    return Side{named, std::get<GroupSource>(read)};
}

// The groups of one side, loaded as the window loads them: a Galaxy file
// is one group, read as the group named groupName. A side that could not be
// read whole gives nothing, with the reason in error.
std::optional<std::vector<std::unique_ptr<GFile>>> LoadSide(const Side &side, const QList<int> &groups,
                                                            const QString &oneFileGroupName,
                                                            const LoadContext &context, QString &error)
{
    std::vector<std::unique_ptr<GFile>> loaded;
    try {
        std::vector<GroupLoadResult> results;
        if (side.IsOneFile()) {
            for (qsizetype k = 0; k < groups.size(); ++k) {
                loaded.push_back(std::make_unique<GFile>(oneFileGroupName));
                results.push_back(LoadFiles(*loaded.back(), side.Files, {}, context, {}));
            }
        } else {
            std::vector<GFile *> files;
            for (const int n : groups) {
                loaded.push_back(std::make_unique<GFile>(GroupName(n)));
                files.push_back(loaded.back().get());
            }
            results = LoadGroups(files, groups, side.Files, context, {});
        }
        for (const GroupLoadResult &result : results) {
            if (result.Failure) {
                error = result.Failure->Line();
                return std::nullopt;
            }
        }
    } catch (const QuillmarkError &e) {
        error = e.Message();
        return std::nullopt;
    }
    return loaded;
}

int Run(const QStringList &arguments)
{
    ToolFront front(QStringLiteral("quillmark-diff"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the declarations that NEW adds, removes or changes against OLD, group by group.\n"
        "OLD and NEW: an MPQ archive, a game folder, a folder of extracted game data, a bare git\n"
        "repository of such data, or one .galaxy file (compared as a group of its own, or with the\n"
        "group --group names). PATH@VERSION reads one version of a source: a patch folder of a\n"
        "game folder, or a build label (the newest version with it) or commit id of a git history."));
    const QCommandLineOption groupOption(QStringLiteral("group"),
                                         QStringLiteral("Only group N (0 Natives, 1 Triggers, 2 Game Data)."),
                                         QStringLiteral("N"));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("One JSON object a line."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addOption(groupOption);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("OLD"), QStringLiteral("The older source, or PATH@VERSION."));
    parser.addPositionalArgument(QStringLiteral("NEW"), QStringLiteral("The newer source, or PATH@VERSION."));

    if (const auto error = front.Parse(parser, arguments))
        return front.UsageError(*error, parser.helpText());
    if (parser.isSet(helpOption)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        return Exit::Ok;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2)
        return front.UsageError(QStringLiteral("needs two sources, OLD and NEW"), parser.helpText());
    QList<int> groups{NativesGroup, TriggersGroup, GameDataGroup};
    if (parser.isSet(groupOption)) {
        const auto n = ToolFront::GroupNumber(parser.value(groupOption));
        if (const QString *error = std::get_if<QString>(&n))
            return front.UsageError(*error, parser.helpText());
        groups = {std::get<int>(n)};
    }

    // Both sides are checked before either is read, so a bad NEW costs nothing.
    // A history is opened to resolve a side and again for its groups:
    // libgit2 starts once for all of them.
    std::optional<GitLibrarySession> git;
    std::vector<Side> sides;
    for (const QString &argument : positional) {
        // PATH@VERSION, or a path that holds "@" itself.
        const QString path = ToolFront::Absolute(argument);
        if (!git && (MayLieInRepository(path) || MayLieInRepository(path.left(path.lastIndexOf(u'@')))))
            git.emplace();
        auto side = ReadSide(argument);
        if (const QString *failure = std::get_if<QString>(&side))
            return front.Fail(*failure);
        sides.push_back(std::move(std::get<Side>(side)));
    }
    // Two Galaxy files are one group, named after them; one file against a
    // source of groups is that source's group --group names.
    QString oneFileGroup;
    if (sides[0].IsOneFile() && sides[1].IsOneFile()) {
        const QString oldName = QFileInfo(sides[0].Named.Path).fileName();
        const QString newName = QFileInfo(sides[1].Named.Path).fileName();
        oneFileGroup = oldName == newName ? oldName : oldName + QStringLiteral(", ") + newName;
        groups = {NativesGroup};
    } else if (sides[0].IsOneFile() || sides[1].IsOneFile()) {
        if (!parser.isSet(groupOption))
            return front.UsageError(QStringLiteral("a single .galaxy file is compared with one group: name it with --group"),
                                    parser.helpText());
        oneFileGroup = GroupName(groups.first());
    }

    QTemporaryDir logFolder;
    if (!logFolder.isValid())
        return front.Fail(QStringLiteral("cannot create a folder for the parse logs: ") + logFolder.errorString());
    LoadContext context = front.Context(logFolder.path());
    // Declarations are compared, never their trigger texts.
    context.LinkTexts = false;
    QString error;
    const auto before = LoadSide(sides[0], groups, oneFileGroup, context, error);
    const auto after = before ? LoadSide(sides[1], groups, oneFileGroup, context, error) : std::nullopt;
    if (!after)
        return front.Fail(error);

    const bool json = parser.isSet(jsonOption);
    std::vector<GroupChanges> report;
    for (qsizetype g = 0; g < groups.size(); ++g)
        report.push_back({(*after)[size_t(g)]->Name, DiffGroups(*(*before)[size_t(g)], *(*after)[size_t(g)])});
    FindMoves(report);
    bool written = true;
    for (const GroupChanges &group : report)
        written = WriteOut(json ? ApiGroupJson(group) : ApiGroupReport(group).toUtf8()) && written;
    if (std::fflush(stdout) != 0 || !written)
        return front.Fail(QStringLiteral("cannot write to standard output"));
    return Exit::Ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillmark-diff"));
    return Run(QCoreApplication::arguments());
}
