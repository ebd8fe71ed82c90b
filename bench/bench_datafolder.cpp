// Loading a data folder: the three groups of the mirror checkout of build
// B65895 (natives.galaxy; NativeLib_h.galaxy and NativeLib.galaxy; the 103
// files its GameDataAllNatives.galaxy includes) found, read and parsed, parse
// logs included. Target: all three groups under 50 ms.
#include "gamefolder/datafolder.h"
#include "groupdata/records.h"
#include "loading/foldertext.h"
#include "parser/declparser.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString MirrorFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/mirror-4.4.0");

void LoadDataFolder(benchmark::State &state)
{
    if (!QDir(MirrorFolder).exists()) {
        state.SkipWithError("the mirror checkout is not at hand");
        return;
    }
    QTemporaryDir logs;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(logs.path());
    int functions = 0;
    int constants = 0;
    int gameDataConstants = 0;
    for (auto _ : state) {
        const auto folder = FindDataFolder(MirrorFolder);
        if (!folder) {
            state.SkipWithError("not a data folder");
            break;
        }
        functions = constants = 0;
        for (int n = 0; n < GroupCount; ++n) {
            GFile group(n == NativesGroup ? QStringLiteral("Natives")
                                          : n == TriggersGroup ? QStringLiteral("Triggers") : QStringLiteral("Game Data"));
            ReadDataFolderGroupText(group.Lines, folder->TriggerLibs, n);
            ParseGroup(group, {});
            functions += group.LastFunction + 1;
            constants += group.LastConstant + 1;
            if (n == GameDataGroup)
                gameDataConstants = group.LastConstant + 1;
        }
        benchmark::DoNotOptimize(functions);
    }
    QDir::setCurrent(previous);
    state.counters["functions"] = functions;
    state.counters["constants"] = constants;
    state.counters["gameDataConstants"] = gameDataConstants;
}
BENCHMARK(LoadDataFolder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
