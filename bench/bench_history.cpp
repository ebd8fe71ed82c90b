// A repository's history as versions, on the bare mirror of six real builds
// (history-4.x.git, B53644 to B65895):
//   ListVersions        open the repository and list its versions (target < 20 ms)
//   ReadGroupsFromRepository / ReadGroupsFromDataFolder
//                       the three groups' bytes of B65895 out of the repository's
//                       objects, against the same build as a data folder on disk
#include "gamefolder/datafolder.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "loading/foldertext.h"
#include "loading/gitrepository.h"

#include <benchmark/benchmark.h>

#include <QDir>

namespace {

const QString HistoryRepository = QStringLiteral(QUILLMARK_SHARED_DATA "/history-4.x.git");
const QString MirrorFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/mirror-4.4.0");

bool HistoryAtHand(benchmark::State &state)
{
    if (QDir(HistoryRepository).exists())
        return true;
    state.SkipWithError("history-4.x.git is not at hand");
    return false;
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
            for (qsizetype i = 0; i < group.Names.size(); ++i) {
                if (auto &file = group.Read.Files[i])
                    lines.AppendFile(DataFileMarkerName(group.Names[i]), std::move(*file));
                else
                    lines.AppendMarker(DataFileMarkerName(group.Names[i]));
            }
            bytes += lines.ByteSize();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ReadGroupsFromRepository)->Unit(benchmark::kMillisecond);

void ReadGroupsFromDataFolder(benchmark::State &state)
{
    const auto folder = FindDataFolder(MirrorFolder);
    if (!folder) {
        state.SkipWithError("mirror-4.4.0 is not at hand");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int n = 0; n < GroupCount; ++n) {
            TextLines lines;
            ReadDataFolderGroupText(lines, folder->TriggerLibs, n);
            bytes += lines.ByteSize();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(ReadGroupsFromDataFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
