// A repository's history as versions, on the bare mirror of six real builds
// (history-4.x.git, B53644 to B65895):
//   ListVersions        open the repository and list its versions (target < 20 ms)
//   ReadGroupsFromRepository / ReadGroupsFromDataFolder
//                       the three groups' bytes of B65895 out of the repository's
//                       objects, against the same build as a data folder on disk
//   LoadVersionFromRepository / LoadVersionFromDataFolder
//                       the three groups of B65895 loaded as the window loads them
//                       (read, parsed, logged, their trigger texts linked), from the
//                       repository's HEAD against the data folder (target within 1.5x);
//                       /0 without the trigger texts (a locale neither holds). Compare
//                       them in one run with --benchmark_enable_random_interleaving=true
//                       --benchmark_repetitions=15: the machine's speed drifts between
//                       benchmarks run one after the other.
//   SinceIndexOverHistory
//                       the since-index of all six builds: every version's groups
//                       read out of the repository and parsed, then indexed
//                       (target < 0.5 s)
//   SinceIndexOfParsedGroups
//                       the indexing alone, over groups parsed beforehand
//   LoadSinceCache      the index read back from its cache file
#include "browser/sinceindex.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "loading/gitrepository.h"
#include "loading/grouploading.h"
#include "loading/source.h"
#include "loading/triggertexts.h"
#include "parser/declparser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString HistoryRepository = QStringLiteral(QUILLMARK_SHARED_DATA "/history-4.x.git");
// As the program holds the git library started for its run.
const GitLibrarySession Git;
const QString MirrorFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/mirror-4.4.0");

bool HistoryAtHand(benchmark::State &state)
{
    if (QDir(HistoryRepository).exists())
        return true;
    state.SkipWithError("history-4.x.git is not at hand");
    return false;
}

// A group's files under their marker lines, as the loading puts them.
void AppendGroup(TextLines &lines, RepositoryGroup group)
{
    for (qsizetype i = 0; i < group.Names.size(); ++i) {
        if (group.Files[i].Read())
            lines.AppendFile(DataFileMarkerName(group.Names[i]), std::move(group.Files[i].Bytes));
        else
            lines.AppendMarker(DataFileMarkerName(group.Names[i]));
    }
}

void ListVersions(benchmark::State &state)
{
    if (!HistoryAtHand(state))
        return;
    std::size_t versions = 0;
    for (auto _ : state) {
        const GitRepository repository = GitRepository::Open(HistoryRepository);
        const RepositoryVersions listed = repository.Versions();
        if (!listed.Failure.isEmpty() || repository.Status() != RepositoryStatus::Usable) {
            state.SkipWithError("the repository cannot be read");
            break;
        }
        versions = listed.Versions.size();
        benchmark::DoNotOptimize(versions);
    }
    state.counters["versions"] = double(versions);
}
BENCHMARK(ListVersions)->Unit(benchmark::kMillisecond);

void ReadGroupsFromRepository(benchmark::State &state)
{
    if (!HistoryAtHand(state))
        return;
    const GitRepository repository = GitRepository::Open(HistoryRepository);
    const QString head = repository.HeadCommit();
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int n = 0; n < GroupCount; ++n) {
            RepositoryGroup group = repository.ReadGroupFiles(head, n);
            TextLines lines;
            AppendGroup(lines, group);
            bytes += lines.ByteSize();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ReadGroupsFromRepository)->Unit(benchmark::kMillisecond);

void ReadGroupsFromDataFolder(benchmark::State &state)
{
    if (!QDir(MirrorFolder).exists()) {
        state.SkipWithError("mirror-4.4.0 is not at hand");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Read as the loading reads a data folder: each file found, then read.
        DiskDataFiles files(MirrorFolder);
        const QString triggerLibs = FindTriggerLibs(files).value_or(QString());
        bytes = 0;
        for (int n = 0; n < GroupCount; ++n) {
            RepositoryGroup group;
            group.Names = DataFolderGroupFiles(files, triggerLibs, n);
            for (const QString &name : group.Names) {
                const auto found = files.Find(triggerLibs + u'/' + name, EntryWanted::File);
                group.Files << (found ? files.Read(*found, MaxDataFileBytes) : FileBytes{{}, ReadProblem::Missing, 0, {}});
            }
            TextLines lines;
            AppendGroup(lines, std::move(group));
            bytes += lines.ByteSize();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ReadGroupsFromDataFolder)->Unit(benchmark::kMillisecond);

// The three groups of the newest version of source, loaded as the window
// loads them: as one load, with one budget and one reading of the trigger
// texts.
void LoadNewestVersion(benchmark::State &state, const QString &path)
{
    // A locale whose strings file neither source holds leaves the texts out.
    const QString locale = state.range(0) ? QString() : QStringLiteral("zzZZ");
    const auto resolved = ResolveSource(path);
    const auto read = std::holds_alternative<Source>(resolved) ? VersionToRead(std::get<Source>(resolved), QString())
                                                               : std::variant<GroupSource, SourceError>(SourceError{});
    if (!std::holds_alternative<GroupSource>(read)) {
        state.SkipWithError("the source cannot be read");
        return;
    }
    const GroupSource source = std::get<GroupSource>(read);
    QTemporaryDir logs;
    int records = 0;
    int texted = 0;
    for (auto _ : state) {
        LoadBudget budget;
        TriggerTextsCache texts;
        GFile natives(GroupName(NativesGroup));
        GFile triggers(GroupName(TriggersGroup));
        GFile gameData(GroupName(GameDataGroup));
        const std::vector<GFile *> groups{&natives, &triggers, &gameData};
        const auto results = LoadGroups(groups, {NativesGroup, TriggersGroup, GameDataGroup}, source,
                                        {{}, logs.path(), &budget, locale, &texts, nullptr}, {});
        records = 0;
        texted = 0;
        for (size_t k = 0; k < groups.size(); ++k) {
            if (results[k].Failure) {
                state.SkipWithError(qPrintable(results[k].Failure->Line()));
                return;
            }
            records += groups[k]->LastFunction + groups[k]->LastConstant + 2;
            texted += int(groups[k]->TriggerTexts.size());
        }
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = double(records);
    state.counters["texts"] = double(texted);
}

void LoadVersionFromRepository(benchmark::State &state)
{
    if (HistoryAtHand(state))
        LoadNewestVersion(state, HistoryRepository);
}
BENCHMARK(LoadVersionFromRepository)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void LoadVersionFromDataFolder(benchmark::State &state)
{
    if (QDir(MirrorFolder).exists())
        LoadNewestVersion(state, MirrorFolder);
    else
        state.SkipWithError("mirror-4.4.0 is not at hand");
}
BENCHMARK(LoadVersionFromDataFolder)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

using Groups = std::vector<std::unique_ptr<GFile>>;

// One version's three groups read out of the repository and parsed.
Groups LoadVersion(const GitRepository &repository, const QString &commit)
{
    Groups groups;
    for (int n = 0; n < GroupCount; ++n) {
        auto group = std::make_unique<GFile>(GroupName(n));
        AppendGroup(group->Lines, repository.ReadGroupFiles(commit, n));
        ParseGroup(*group, {});
        groups.push_back(std::move(group));
    }
    return groups;
}

void AddVersion(SinceIndexBuild &build, const RepositoryVersion &version, const Groups &groups)
{
    std::vector<const GFile *> pointers;
    for (const auto &group : groups)
        pointers.push_back(group.get());
    AddSinceVersion(build, {version.Label, version.Commit}, pointers);
}

void CountEntries(benchmark::State &state, const SinceIndex &index)
{
    state.counters["versions"] = double(index.Versions.size());
    state.counters["functions"] = double(index.Functions.size());
    state.counters["constants"] = double(index.Constants.size());
}

void SinceIndexOverHistory(benchmark::State &state)
{
    if (!HistoryAtHand(state))
        return;
    SinceIndex index;
    for (auto _ : state) {
        const GitRepository repository = GitRepository::Open(HistoryRepository);
        SinceIndexBuild build;
        for (const RepositoryVersion &version : repository.Versions().Versions)
            AddVersion(build, version, LoadVersion(repository, version.Commit));
        index = std::move(build.Index);
        benchmark::DoNotOptimize(index);
    }
    CountEntries(state, index);
}
BENCHMARK(SinceIndexOverHistory)->Unit(benchmark::kMillisecond);

void SinceIndexOfParsedGroups(benchmark::State &state)
{
    if (!HistoryAtHand(state))
        return;
    const GitRepository repository = GitRepository::Open(HistoryRepository);
    const std::vector<RepositoryVersion> versions = repository.Versions().Versions;
    std::vector<Groups> parsed;
    for (const RepositoryVersion &version : versions)
        parsed.push_back(LoadVersion(repository, version.Commit));
    SinceIndex index;
    for (auto _ : state) {
        SinceIndexBuild build;
        for (size_t v = 0; v < versions.size(); ++v)
            AddVersion(build, versions[v], parsed[v]);
        index = std::move(build.Index);
        benchmark::DoNotOptimize(index);
    }
    CountEntries(state, index);
}
BENCHMARK(SinceIndexOfParsedGroups)->Unit(benchmark::kMillisecond);

void LoadSinceCache(benchmark::State &state)
{
    if (!HistoryAtHand(state))
        return;
    QTemporaryDir folder;
    const GitRepository repository = GitRepository::Open(HistoryRepository);
    SinceIndexBuild build;
    for (const RepositoryVersion &version : repository.Versions().Versions)
        AddVersion(build, version, LoadVersion(repository, version.Commit));
    const QString path = folder.filePath(SinceCacheFileName(repository.HeadCommit(), repository.TrackedPath()));
    SaveSinceIndex(path, repository.HeadCommit(), build.Index);
    std::optional<SinceIndex> loaded;
    for (auto _ : state) {
        loaded = LoadSinceIndex(path, repository.HeadCommit());
        if (!loaded) {
            state.SkipWithError("the cache does not load");
            return;
        }
    }
    CountEntries(state, *loaded);
    state.counters["bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(LoadSinceCache)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
