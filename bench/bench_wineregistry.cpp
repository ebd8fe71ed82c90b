// Reading a Wine prefix's system.reg: the game's key near the top of a huge
// hive, and a key the hive lacks (the whole file read). The hive is generated
// once, QUILLMARK_HIVE_MB megabytes (default 250) of keys and values shaped
// like Wine's, with the game's key after the first few hundred lines.
// Peak memory: run one case under /usr/bin/time -v, e.g.
//   /usr/bin/time -v build/bench/bench_wineregistry --benchmark_filter=KeyNearTheTop
#include "gamefolder/wineregistry.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString GameKey = QStringLiteral("Software\\Wow6432Node\\Blizzard Entertainment\\StarCraft II Retail");

class Hive
{
public:
    Hive()
    {
        const qint64 megabytes = qEnvironmentVariableIsSet("QUILLMARK_HIVE_MB")
            ? qEnvironmentVariableIntValue("QUILLMARK_HIVE_MB") : 250;
        QDir().mkpath(dir_.path() + QStringLiteral("/drive_c/Games/StarCraft II"));
        QFile file(dir_.path() + QStringLiteral("/system.reg"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the hive");
        QByteArray chunk = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";
        qint64 written = 0;
        for (int key = 0; written < megabytes * 1024 * 1024; ++key) {
            if (key == 50) {
                chunk += "[Software\\\\Wow6432Node\\\\Blizzard Entertainment\\\\StarCraft II Retail] 1699999999\n"
                         "#time=1da0b3c4d5e6f70\n\"InstallPath\"=\"C:\\\\Games\\\\StarCraft II\\\\\"\n\n";
            }
            chunk += "[Software\\\\Classes\\\\CLSID\\\\{" + QByteArray::number(key) + "-0000-0000-C000-000000000046}] 1699999999\n";
            chunk += "#time=1d9f2a4c3b8e120\n@=\"Some COM class with a description\"\n";
            chunk += "\"ThreadingModel\"=\"Both\"\n\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,\\\n  0d,0e,0f\n\n";
            if (chunk.size() > (1 << 20)) {
                written += file.write(chunk);
                chunk.clear();
            }
        }
        file.write(chunk);
    }

    QString Prefix() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

const Hive &SharedHive()
{
    static const auto hive = std::make_unique<Hive>();
    return *hive;
}

void KeyNearTheTop(benchmark::State &state)
{
    const WineRegistry registry(SharedHive().Prefix());
    for (auto _ : state) {
        const QString path = registry.ReadPathValue(GameKey, QStringLiteral("InstallPath"));
        if (path.isEmpty())
            state.SkipWithError("the key was not found");
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(KeyNearTheTop)->Unit(benchmark::kMillisecond);

void KeyTheHiveLacks(benchmark::State &state)
{
    const WineRegistry registry(SharedHive().Prefix());
    for (auto _ : state) {
        const bool exists = registry.KeyExists(QStringLiteral("Software\\No Such Vendor\\No Such Game"));
        if (exists)
            state.SkipWithError("a key that is not there was found");
        benchmark::DoNotOptimize(exists);
    }
}
BENCHMARK(KeyTheHiveLacks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
