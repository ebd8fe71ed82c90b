// The three groups of patch 4.4.0 loaded from loose files through the
// program's loader (read at their size, split, parsed, each group's log
// written in one piece), against reading the same files' bytes into memory
// alone: what a load costs beyond touching the bytes once.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/grouploading.h"

#include "benchrun.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

const QString LibsFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs/");

// Catalogue names may use backslashes; they are turned into forward slashes and appended to
// LibsFolder, so "a\b.galaxy" becomes LibsFolder + "a/b.galaxy".
QString LoosePath(const QString &catalogueName)
{
    QString relative = catalogueName;
    relative.replace(u'\\', u'/');
    return LibsFolder + relative;
}

// A file that cannot be opened yields an empty array, so it adds zero bytes instead of stopping
// the run.
QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void BM_ReadBytes(benchmark::State &state)
{
    qint64 total = 0;
    for (auto _ : state) {
        // Reset each round so that SetBytesProcessed multiplies one round's byte count by the
        // number of iterations.
        total = 0;
        for (int n = 0; n < GroupCount; ++n) {
            for (const QString &file : GroupFiles(n)) {
                const QByteArray bytes = ReadBytes(LoosePath(file));
                total += bytes.size();
                benchmark::DoNotOptimize(bytes.constData());
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void BM_LoadAndParse(benchmark::State &state)
{
    // Each group's parse log is written into this temporary folder, which is removed when the
    // benchmark returns.
    QTemporaryDir logs;
    std::vector<GroupSource> sources;
    for (int n = 0; n < GroupCount; ++n) {
        QStringList paths;
        for (const QString &file : GroupFiles(n))
            paths << LoosePath(file);
        // The sources are built before the timed loop, so building the paths is not measured.
        sources.push_back({GroupSource::From::LooseFiles, paths.first(), {}, paths});
    }
    int records = 0;
    for (auto _ : state) {
        records = 0;
        // A fresh budget each round keeps the rounds from sharing it.
        LoadBudget budget;
        for (int n = 0; n < GroupCount; ++n) {
            GFile group(GroupName(n));
            LoadFiles(group, sources[size_t(n)], {}, {QString(), logs.path(), &budget}, {});
            // LastFunction and LastConstant are last indices, so each needs one added: 99 and 49
            // give 150 records.
            records += group.LastFunction + group.LastConstant + 2;
        }
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = records;
}

} // namespace

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndParse)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // natives.galaxy marks that the files are present; without it the program exits with status 1.
    if (!QFile::exists(LibsFolder + QStringLiteral("natives.galaxy"))) {
        std::fprintf(stderr, "bench_loose: needs the 4.4.0 files under %s\n", qPrintable(LibsFolder));
        return 1;
    }
    return RunBenchmarks(argc, argv);
}
