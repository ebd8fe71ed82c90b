// The three groups of patch 4.4.0 read from loose files and parsed, parse
// logs included, against reading the same files' bytes into memory alone:
// what a load costs beyond touching the bytes once. The logs' writes are
// also measured alone.
#include "base/safefile.h"
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "parser/declparser.h"

#include "benchrun.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

const QString LibsFolder = QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs/");

QString LoosePath(const QString &catalogueName)
{
    QString relative = catalogueName;
    relative.replace(u'\\', u'/');
    return LibsFolder + relative;
}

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

QString LogName(int n)
{
    return GroupName(n) + QStringLiteral(".log");
}

// Replacing a log written a moment ago waits for the disk, a cost no user
// meets (the program writes each log once a run): each round starts without.
void RemoveLogs(benchmark::State &state)
{
    state.PauseTiming();
    for (int n = 0; n < GroupCount; ++n)
        QFile::remove(LogName(n));
    state.ResumeTiming();
}

// Group n read from the loose files and parsed; adds the bytes read to total.
void LoadAndParse(int n, qint64 &total)
{
    GFile group(GroupName(n));
    for (const QString &file : GroupFiles(n)) {
        QByteArray bytes = ReadBytes(LoosePath(file));
        total += bytes.size();
        group.Lines.AppendFile(file, std::move(bytes));
    }
    ParseGroup(group, {});
    benchmark::DoNotOptimize(group.LastFunction);
}

void BM_LoadAndParse(benchmark::State &state)
{
    qint64 total = 0;
    for (auto _ : state) {
        RemoveLogs(state);
        total = 0;
        for (int n = 0; n < GroupCount; ++n)
            LoadAndParse(n, total);
    }
    state.SetBytesProcessed(state.iterations() * total);
}

// The parse logs' entries alone, each written through at once as the parser
// writes it: the share of a load no parser can avoid. The entries are those
// a load of the three groups writes.
void BM_WriteLogsOnly(benchmark::State &state)
{
    std::vector<std::vector<QByteArray>> entries(GroupCount);
    for (int n = 0; n < GroupCount; ++n) {
        qint64 read = 0;
        LoadAndParse(n, read);
        // Each entry is one line, ended by CR LF: split after the LF.
        const QByteArray log = ReadBytes(LogName(n));
        for (const QByteArray &line : log.split('\n')) {
            if (!line.isEmpty())
                entries[size_t(n)].push_back(line + '\n');
        }
    }
    qint64 written = 0;
    for (auto _ : state) {
        RemoveLogs(state);
        written = 0;
        for (int n = 0; n < GroupCount; ++n) {
            QFile log;
            CreateFileAnew(log, LogName(n), QIODevice::Unbuffered);
            for (const QByteArray &entry : entries[size_t(n)])
                written += log.write(entry);
        }
    }
    state.counters["entries"] = double(entries[0].size() + entries[1].size() + entries[2].size());
    state.SetBytesProcessed(state.iterations() * written);
}

} // namespace

BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteLogsOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QTemporaryDir logDir;
    if (!QFile::exists(LibsFolder + QStringLiteral("natives.galaxy")) || !logDir.isValid()
        || !QDir::setCurrent(logDir.path())) {
        std::fprintf(stderr, "bench_loose: needs the 4.4.0 files under %s\n", qPrintable(LibsFolder));
        return 1;
    }
    return RunBenchmarks(argc, argv);
}
