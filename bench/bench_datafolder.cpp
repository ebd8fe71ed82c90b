// Loading a data folder: the three groups of the mirror checkout of build
// B65895 (natives.galaxy; NativeLib_h.galaxy and NativeLib.galaxy; the 103
// files its GameDataAllNatives.galaxy includes) found, read and parsed, parse
// logs included; and Game Data alone from the data folder against the same
// files given as loose files (the floor: no folder rules, no look-ups).
#include "gamefolder/datafolder.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/grouploading.h"
#include "loading/source.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <variant>

namespace {

const QString MirrorFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/mirror-4.4.0");

std::optional<GroupSource> MirrorSource(benchmark::State &state)
{
    if (!QDir(MirrorFolder).exists()) {
        state.SkipWithError("the mirror checkout is not at hand");
        return std::nullopt;
    }
    const auto resolved = ResolveSource(MirrorFolder);
    const Source *source = std::get_if<Source>(&resolved);
    if (!source || source->Kind != SourceKind::DataFolder) {
        state.SkipWithError("not a data folder");
        return std::nullopt;
    }
    return source->Versions.last().Files;
}

void LoadDataFolder(benchmark::State &state)
{
    const auto source = MirrorSource(state);
    if (!source)
        return;
    QTemporaryDir logs;
    int functions = 0;
    int constants = 0;
    for (auto _ : state) {
        functions = constants = 0;
        LoadBudget budget;
        for (int n = 0; n < GroupCount; ++n) {
            GFile group(GroupName(n));
            LoadGroup(group, n, *source, {QString(), logs.path(), &budget}, {});
            functions += group.LastFunction + 1;
            constants += group.LastConstant + 1;
        }
        benchmark::DoNotOptimize(functions);
    }
    state.counters["functions"] = functions;
    state.counters["constants"] = constants;
}
BENCHMARK(LoadDataFolder)->Unit(benchmark::kMillisecond);

// Game Data as the window loads it from the data folder: the include list
// read, each file found ignoring case, read at its size and parsed.
void GameDataFromDataFolder(benchmark::State &state)
{
    const auto source = MirrorSource(state);
    if (!source)
        return;
    QTemporaryDir logs;
    int constants = 0;
    for (auto _ : state) {
        GFile group(GroupName(GameDataGroup));
        LoadGroup(group, GameDataGroup, *source, {QString(), logs.path(), nullptr}, {});
        constants = group.LastConstant + 1;
        benchmark::DoNotOptimize(constants);
    }
    state.counters["constants"] = constants;
}
BENCHMARK(GameDataFromDataFolder)->Unit(benchmark::kMillisecond);

// The same files given as loose files, their paths known beforehand.
void GameDataLoose(benchmark::State &state)
{
    const auto source = MirrorSource(state);
    if (!source)
        return;
    const QString triggerLibs = QDir(source->Path).filePath(source->InnerFolder);
    QStringList paths;
    for (const QString &name : GroupFilesIn(*source, GameDataGroup))
        paths << QDir(triggerLibs).filePath(name);
    const GroupSource loose{GroupSource::From::LooseFiles, paths.first(), {}, paths};
    QTemporaryDir logs;
    int constants = 0;
    for (auto _ : state) {
        GFile group(GroupName(GameDataGroup));
        LoadFiles(group, loose, {}, {QString(), logs.path(), nullptr}, {});
        constants = group.LastConstant + 1;
        benchmark::DoNotOptimize(constants);
    }
    state.counters["constants"] = constants;
    state.counters["files"] = double(paths.size());
}
BENCHMARK(GameDataLoose)->Unit(benchmark::kMillisecond);

// Game Data of a data folder whose include list names 20,000 small files:
// a load must cost in proportion to the bytes, not to the files squared.
void ManyIncludes(benchmark::State &state)
{
    const int files = int(state.range(0));
    QTemporaryDir folder;
    const QString gameData = folder.filePath(QStringLiteral("TriggerLibs/GameData"));
    QDir().mkpath(gameData);
    QFile natives(folder.filePath(QStringLiteral("TriggerLibs/natives.galaxy")));
    natives.open(QIODevice::WriteOnly);
    QByteArray list;
    for (int i = 0; i < files; ++i) {
        const QByteArray name = "File" + QByteArray::number(i) + ".galaxy";
        list += "include \"TriggerLibs/GameData/" + name + "\"\r\n";
        QFile file(gameData + u'/' + QString::fromLatin1(name));
        file.open(QIODevice::WriteOnly);
        file.write("const int c_file" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\r\n");
    }
    QFile include(gameData + QStringLiteral("/GameDataAllNatives.galaxy"));
    include.open(QIODevice::WriteOnly);
    include.write(list);
    include.close();
    const GroupSource source{GroupSource::From::DataFolder, folder.path(), QStringLiteral("TriggerLibs"), {}};
    int constants = 0;
    for (auto _ : state) {
        GFile group(GroupName(GameDataGroup));
        LoadGroup(group, GameDataGroup, source, {QString(), folder.path(), nullptr}, {});
        constants = group.LastConstant + 1;
        benchmark::DoNotOptimize(constants);
    }
    state.counters["constants"] = constants;
}
BENCHMARK(ManyIncludes)->Arg(20000)->Arg(70000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
