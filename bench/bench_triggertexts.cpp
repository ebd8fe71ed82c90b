// The game's trigger texts and the notes of the declaration files, on the
// mirror checkout of build B65895 (no definition file: the texts are linked
// by the name rule):
// - BM_LoadGroups: the three groups loaded through LoadGroup from the data
//   folder (read, parsed with their notes, parse logs written): texts:0
//   without trigger texts (a locale the folder does not hold), texts:1 with
//   the enUS texts read by each group's load for itself (as quillmark-dump
//   --group does), texts:2 with one reading shared by the three loads (as
//   the window loads its groups at start). Target: with texts within 1.5x
//   of the same load before notes and texts existed (measured by this
//   benchmark's texts:0 loop built on a tree without them).
// - BM_SearchTexts: the rows one keystroke finds (ListRows) in Natives and
//   in Triggers together, with "search names and hints" ticked; the refill
//   of the list is the same as without it (bench_window_list). Target:
//   under 2 ms for both.
// - BM_ParseStrings, BM_LinkLibrary: the strings file alone, and a real
//   trigger library with its definition file (build 93333's challenges
//   library) parsed and linked, with what it links as counters.
#include "browser/declist.h"
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/triggertexts.h"
#include "loading/grouploading.h"
#include "loading/source.h"
#include "loading/triggertexts.h"
#include "parser/declparser.h"

#include "benchrun.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <memory>
#include <variant>

namespace {

const QString MirrorFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/mirror-4.4.0");
const QString LibraryFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/library-chal/mods/challenges.sc2mod");

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The mirror as the window reads it.
std::optional<GroupSource> MirrorSource()
{
    const auto resolved = ResolveSource(MirrorFolder);
    const Source *source = std::get_if<Source>(&resolved);
    if (!source || source->Kind != SourceKind::DataFolder)
        return std::nullopt;
    return source->Versions.last().Files;
}

// Loads as the window loads: the parse logs into the current folder, the
// run's budget shared.
LoadContext Context(LoadBudget &budget, const QString &locale, TriggerTextsCache *cache)
{
    return {QString(), QDir::currentPath(), &budget, locale, cache};
}

// Replacing a log written a moment ago waits for the disk, a cost no user
// meets (the program writes each log once a run): each round starts without.
void RemoveLogs(benchmark::State &state)
{
    state.PauseTiming();
    for (int n = 0; n < GroupCount; ++n)
        QFile::remove(GroupName(n) + QStringLiteral(".log"));
    state.ResumeTiming();
}

void BM_LoadGroups(benchmark::State &state)
{
    const auto source = MirrorSource();
    if (!source) {
        state.SkipWithError("the mirror checkout is not at hand");
        return;
    }
    const int texts = int(state.range(0));
    const QString locale = texts > 0 ? QStringLiteral("enUS") : QStringLiteral("xxXX");
    int linked = 0;
    int functions = 0;
    for (auto _ : state) {
        RemoveLogs(state);
        linked = functions = 0;
        LoadBudget budget;
        TriggerTextsCache cache;
        const LoadContext context = Context(budget, locale, texts == 2 ? &cache : nullptr);
        for (int n = 0; n < GroupCount; ++n) {
            GFile group(GroupName(n));
            LoadGroup(group, n, *source, context, {});
            linked += int(group.TriggerTexts.size());
            functions += group.LastFunction + 1;
        }
        benchmark::DoNotOptimize(linked);
    }
    state.counters["functions"] = functions;
    state.counters["linked"] = linked;
    state.SetLabel(texts == 0   ? "notes, no trigger texts"
                   : texts == 1 ? "notes and trigger texts, read by each load"
                                : "notes and trigger texts, read once");
}

// Natives and Triggers of the mirror, loaded with their texts once.
std::array<std::unique_ptr<GFile>, 2> Loaded;

bool LoadNativesAndTriggers()
{
    if (Loaded[0])
        return true;
    const auto source = MirrorSource();
    if (!source)
        return false;
    LoadBudget budget;
    TriggerTextsCache cache;
    for (int n : {NativesGroup, TriggersGroup}) {
        Loaded[size_t(n)] = std::make_unique<GFile>(GroupName(n));
        LoadGroup(*Loaded[size_t(n)], n, *source, Context(budget, QString(), &cache), {});
    }
    return true;
}

const std::array<const char16_t *, 5> Searches = {u"u", u"unit", u"default facing", u"set", u"xyz"};

void BM_SearchTexts(benchmark::State &state)
{
    if (!LoadNativesAndTriggers()) {
        state.SkipWithError("the mirror checkout is not at hand");
        return;
    }
    const QStringView search(Searches[size_t(state.range(0))]);
    const bool sorted = state.range(1) != 0;
    const bool texts = state.range(2) != 0;
    // The first refresh builds the indexes, once, as the window's does.
    for (const auto &group : Loaded)
        ListRows(group.get(), KindFunction, search, sorted, texts);
    size_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const auto &group : Loaded) {
            const std::vector<int> kept = ListRows(group.get(), KindFunction, search, sorted, texts);
            rows += kept.size();
            benchmark::DoNotOptimize(kept.data());
        }
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(QStringLiteral("search \"%1\"%2%3")
                       .arg(search, sorted ? QStringLiteral(", sorted") : QString(),
                            texts ? QStringLiteral(", names and hints") : QStringLiteral(", names only"))
                       .toStdString());
}

void BM_ParseStrings(benchmark::State &state)
{
    const QByteArray bytes = ReadBytes(MirrorFolder + QStringLiteral("/mods/core.sc2mod/enus.sc2data/LocalizedData/TriggerStrings.txt"));
    if (bytes.isEmpty()) {
        state.SkipWithError("the mirror's strings are not at hand");
        return;
    }
    size_t names = 0;
    for (auto _ : state) {
        const TriggerStrings strings = ParseTriggerStrings(bytes);
        names = strings.Entries.size();
        benchmark::DoNotOptimize(names);
    }
    state.counters["entries"] = double(names);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The challenges library as the program would take NativeLib.TriggerLib:
// its definitions, its strings and its two script files, as one group.
void BM_LinkLibrary(benchmark::State &state)
{
    const QByteArray definitions = ReadBytes(LibraryFolder + QStringLiteral("/Triggers"));
    const QByteArray strings = ReadBytes(LibraryFolder + QStringLiteral("/enus.sc2data/LocalizedData/TriggerStrings.txt"));
    if (definitions.isEmpty() || strings.isEmpty()) {
        state.SkipWithError("the challenges library is not at hand");
        return;
    }
    GFile group(QStringLiteral("Triggers"));
    for (const char *file : {"LibChal_h.galaxy", "LibChal.galaxy"})
        group.Lines.AppendFile(QString::fromLatin1(file), ReadBytes(LibraryFolder + "/base.sc2data/" + file));
    ParseGroup(group, {});
    size_t elements = 0;
    for (auto _ : state) {
        const TriggerTexts texts = TriggerTextsFromBytes(strings, definitions, {});
        LinkTriggerTexts(group, texts);
        elements = texts.Functions.size();
        benchmark::DoNotOptimize(group.TriggerTexts.data());
    }
    int libraryFunctions = 0;
    for (int k = 0; k <= group.LastFunction; ++k)
        libraryFunctions += group.Text(group.Functions[size_t(k)].Name).startsWith(u"libChal_gf_") ? 1 : 0;
    state.counters["elements"] = double(elements);
    state.counters["libChal_gf"] = libraryFunctions;
    state.counters["linked"] = double(group.TriggerTexts.size());
}

} // namespace

BENCHMARK(BM_LoadGroups)->DenseRange(0, 2)->ArgName("texts")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTexts)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}, {1, 0}})
    ->ArgNames({"search", "sorted", "texts"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseStrings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkLibrary)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The parse logs go to a folder of their own.
    QTemporaryDir logDir;
    if (!logDir.isValid() || !QDir::setCurrent(logDir.path())) {
        std::fprintf(stderr, "bench_triggertexts: no folder for the parse logs\n");
        return 1;
    }
    const int status = RunBenchmarks(argc, argv);
    Loaded = {};
    return status;
}

