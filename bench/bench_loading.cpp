// Start-up loading: groups 0, 1 and 2 read out of one archive and parsed,
// parse logs included. One archive holds about 2 MB of generated Galaxy text
// (natives ~1.2 MB, NativeLib ~0.5 MB, the 18 GameData files the rest, each
// in the share its real counterpart has); when the real files of patch 4.4.0
// are at hand, a second archive is built from them, and a third of the game's
// size: those 20 files among 10,000 others, about 60 MB. Each load starts the
// quillmark-reader beside the benchmark.
#include "groupdata/catalogue.h"
#include "groupdata/records.h"
#include "loading/archive.h"
#include "loading/grouploading.h"

#include "mpqwriter.h"

#include "benchrun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype NativesBytes = 1200 * 1024;
constexpr qsizetype NativeLibBytes = 500 * 1024;
constexpr qsizetype GameDataBytes = 300 * 1024;

// Relative sizes of the real GameData files, in catalogue order.
constexpr std::array<int, 18> GameDataShares = {
    36843, 4444, 14736, 2810, 1983, 510, 21627, 921, 957,
    3424, 528, 1497, 1011, 6373, 666, 16070, 14030, 522};

class Random
{
public:
    std::uint32_t Next(std::uint32_t range)
    {
        seed_ = seed_ * 1664525u + 1013904223u;
        return (seed_ >> 8) % range;
    }

private:
    std::uint32_t seed_ = 2024;
};

const std::array<const char *, 8> Types = {"int", "fixed", "bool", "string", "unit", "point", "text", "void"};
const std::array<const char *, 12> Subjects = {"Unit", "Player", "Door", "Timer", "Sound", "Camera",
                                               "Region", "Panel", "Bank", "Effect", "Order", "Text"};
const std::array<const char *, 10> Actions = {"Get", "Set", "Add", "Remove", "Create",
                                              "Is", "Show", "Count", "Apply", "Reset"};

QByteArray Name(Random &random, int index)
{
    return QByteArray(Subjects[random.Next(Subjects.size())]) + Actions[random.Next(Actions.size())]
        + QByteArray::number(index);
}

QByteArray Parameters(Random &random)
{
    QByteArray list;
    const int count = int(random.Next(5));
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            list += ", ";
        list += QByteArray(Types[random.Next(Types.size() - 1)]) + " value" + QByteArray::number(i);
    }
    return list;
}

// Native prototypes (now and then over several lines), constants and
// comments, in the mix of a natives file.
QByteArray NativesText(qsizetype size, Random &random)
{
    QByteArray text = "//==========\r\n// Generated natives\r\n//==========\r\ninclude \"TriggerLibs/Types\"\r\n\r\n";
    for (int i = 0; text.size() < size; ++i) {
        const std::uint32_t pick = random.Next(100);
        if (pick < 62) {
            text += "native " + QByteArray(Types[random.Next(Types.size())]) + "     " + Name(random, i) + " ("
                + Parameters(random) + ");\r\n";
        } else if (pick < 66) {
            text += "native " + QByteArray(Types[random.Next(Types.size())]) + " " + Name(random, i) + " (\r\n"
                "    int player,\r\n    fixed amount,\r\n    string label\r\n);\r\n";
        } else if (pick < 92) {
            text += "const int c_" + Name(random, i) + " = " + QByteArray::number(i) + ";\r\n";
        } else {
            text += "\r\n//----------\r\n// Section " + QByteArray::number(i) + "\r\n//----------\r\n";
        }
    }
    return text;
}

// Functions with bodies, prototypes defined further on, constants and
// variables, in the mix of a trigger library.
QByteArray LibraryText(qsizetype size, Random &random)
{
    QByteArray text = "include \"TriggerLibs/natives\"\r\n\r\n";
    for (int i = 0; text.size() < size; ++i) {
        const QByteArray name = "lib_" + Name(random, i);
        const std::uint32_t pick = random.Next(100);
        if (pick < 10) {
            text += "const fixed " + name + "_c_limit = " + QByteArray::number(i) + ".5;\r\n";
        } else if (pick < 15) {
            text += "int " + name + "_count;\r\n";
        } else {
            if (pick < 25)
                text += "void " + name + " (" + Parameters(random) + ");\r\n";
            text += "void " + name + " (" + Parameters(random) + ")\r\n{\r\n    int i = 0;\r\n"
                "    while (i < 10) {\r\n        UnitSetProperty(EventUnit(), i, 1.0);\r\n        i += 1;\r\n"
                "    }\r\n}\r\n\r\n";
        }
    }
    return text;
}

// Mostly constants, now and then a function.
QByteArray GameDataText(qsizetype size, Random &random)
{
    QByteArray text = "// Generated game data\r\n";
    for (int i = 0; text.size() < size; ++i) {
        if (random.Next(20) == 0)
            text += "native int Data" + Name(random, i) + " (string id);\r\n";
        else
            text += "const string c_data" + Name(random, i) + " = \"Value" + QByteArray::number(i) + "\";\r\n";
    }
    return text;
}

// The 20 catalogue files, generated.
QVector<MpqEntry> GeneratedEntries()
{
    Random random;
    QVector<MpqEntry> entries;
    entries.append({DefaultTriggerLibsPath + GroupFiles(NativesGroup).front(), NativesText(NativesBytes, random), true});
    entries.append({DefaultTriggerLibsPath + GroupFiles(TriggersGroup).front(), LibraryText(NativeLibBytes, random), true});
    int total = 0;
    for (int share : GameDataShares)
        total += share;
    const QStringList gameData = GroupFiles(GameDataGroup);
    for (qsizetype i = 0; i < gameData.size(); ++i) {
        const qsizetype size = GameDataBytes * GameDataShares[size_t(i)] / total;
        entries.append({DefaultTriggerLibsPath + gameData[i], GameDataText(size, random), true});
    }
    return entries;
}

// The 20 catalogue files of the real game, or nothing when any is missing.
QVector<MpqEntry> RealEntries()
{
    const QString folder = QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs/");
    QVector<MpqEntry> entries;
    for (int n = 0; n < GroupCount; ++n) {
        for (const QString &name : GroupFiles(n)) {
            QFile file(folder + QString(name).replace(u'\\', u'/'));
            if (!file.open(QIODevice::ReadOnly))
                return {};
            entries.append({DefaultTriggerLibsPath + name, file.readAll(), true});
        }
    }
    return entries;
}

// The real files among 10,000 files of 6 KB of bytes that do not compress, so
// that the archive has the size and the table sizes of the game's own.
QVector<MpqEntry> RealSizeEntries()
{
    QVector<MpqEntry> entries = RealEntries();
    if (entries.isEmpty())
        return {};
    Random random;
    for (int i = 0; i < 10000; ++i) {
        QByteArray bytes(6 * 1024, Qt::Uninitialized);
        for (char &b : bytes)
            b = char(random.Next(256));
        entries.append({QStringLiteral("Assets\\Textures\\Filler%1.dds").arg(i, 5, 10, QLatin1Char('0')), bytes,
                        i % 2 == 0});
    }
    return entries;
}

// A game folder with one archive, and a working folder for the parse logs.
struct Game
{
    QTemporaryDir dir;
    QString gameDir;
    qint64 textBytes = 0;
    bool ready = false;

    explicit Game(const QVector<MpqEntry> &entries)
    {
        if (entries.isEmpty() || !dir.isValid())
            return;
        gameDir = dir.path() + QStringLiteral("/game/");
        const QString patch = gameDir + QStringLiteral("Versions/Base1/");
        QString error;
        if (!QDir().mkpath(patch) || !QDir().mkpath(dir.path() + QStringLiteral("/work"))
            || !WriteMpqArchive(patch + ArchiveFileName, entries, &error)) {
            std::fprintf(stderr, "cannot build the archive: %s\n", qPrintable(error));
            return;
        }
        for (const MpqEntry &entry : entries)
            textBytes += entry.Bytes.size();
        ready = true;
    }
};

// Processor time of the reader processes that have ended, in milliseconds:
// the benchmark's own CPU column counts this process alone.
double ReaderCpuMs()
{
#ifdef Q_OS_UNIX
    rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
#else
    return 0;
#endif
}

void LoadGroups(benchmark::State &state, Game &game, const std::vector<int> &groups)
{
    if (!game.ready) {
        state.SkipWithError("no archive");
        return;
    }
    const GroupSource source{GroupSource::From::Archive, game.gameDir + QStringLiteral("Versions/Base1/") + ArchiveFileName,
                             DefaultTriggerLibsPath, {}};
    const QString reader = ReaderProgramIn(QCoreApplication::applicationDirPath());
    const QString logs = game.dir.path() + QStringLiteral("/work");
    std::array<std::unique_ptr<GFile>, GroupCount> loaded;
    const ProgressSink ignore = [](const QString &) {};
    int functions = 0;
    int constants = 0;
    const double readerCpuBefore = ReaderCpuMs();
    for (auto _ : state) {
        state.PauseTiming();
        for (int n = 0; n < GroupCount; ++n)
            loaded[size_t(n)] = std::make_unique<GFile>(GroupName(n));
        state.ResumeTiming();
        LoadBudget budget;
        for (int n : groups)
            LoadGroup(*loaded[size_t(n)], n, source, {reader, logs, &budget}, ignore);
        functions = 0;
        constants = 0;
        for (int n : groups) {
            functions += loaded[size_t(n)]->LastFunction + 1;
            constants += loaded[size_t(n)]->LastConstant + 1;
        }
    }
    state.counters["reader cpu ms"] = (ReaderCpuMs() - readerCpuBefore) / double(state.iterations());
    state.counters["functions"] = functions;
    state.counters["constants"] = constants;
    state.counters["archive text bytes"] = double(game.textBytes);
}

Game &GeneratedGame()
{
    static Game game(GeneratedEntries());
    return game;
}

Game &RealGame()
{
    static Game game(RealEntries());
    return game;
}

Game &RealSizeGame()
{
    static Game game(RealSizeEntries());
    return game;
}

void BM_LoadGroupsGenerated(benchmark::State &state)
{
    LoadGroups(state, GeneratedGame(), {0, 1, 2});
}

void BM_LoadOneGroupGenerated(benchmark::State &state)
{
    LoadGroups(state, GeneratedGame(), {int(state.range(0))});
}

// The reading half alone: the archive opened once per file, each file
// decompressed, decoded and split, without the parse.
void BM_ReadAllTextGenerated(benchmark::State &state)
{
    Game &game = GeneratedGame();
    if (!game.ready) {
        state.SkipWithError("no archive");
        return;
    }
    const QString archive = game.gameDir + QStringLiteral("Versions/Base1/") + ArchiveFileName;
    const QString reader = ReaderProgramIn(QCoreApplication::applicationDirPath());
    qsizetype lines = 0;
    for (auto _ : state) {
        lines = 0;
        LoadBudget budget;
        for (int n = 0; n < GroupCount; ++n) {
            QStringList innerNames;
            for (const QString &name : GroupFiles(n))
                innerNames << InnerNameFor(DefaultTriggerLibsPath, name);
            ArchiveFiles read = ReadArchiveFiles(reader, archive, innerNames, budget);
            TextLines text;
            for (qsizetype i = 0; i < innerNames.size(); ++i) {
                if (read.Files[size_t(i)].Status == SourceFile::State::Read)
                    text.AppendFile(innerNames[i], std::move(read.Files[size_t(i)].Bytes));
                else
                    text.AppendMarker(innerNames[i]);
            }
            lines += text.size();
        }
    }
    state.counters["lines"] = double(lines);
}

void BM_LoadGroupsReal(benchmark::State &state)
{
    LoadGroups(state, RealGame(), {0, 1, 2});
}

// Start-up on an archive of the game's size: three reader requests, each
// opening the archive once.
void BM_LoadGroupsRealSize(benchmark::State &state)
{
    LoadGroups(state, RealSizeGame(), {0, 1, 2});
}

} // namespace

BENCHMARK(BM_LoadGroupsGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOneGroupGenerated)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAllTextGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGroupsReal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGroupsRealSize)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Loading finds quillmark-reader beside the running program.
    QCoreApplication app(argc, argv);
    // bench/dump_archive_vs_loose.sh times quillmark-dump on the same archive.
    const QString writeOption = QStringLiteral("--write-real-size-archive=");
    for (const QString &argument : QCoreApplication::arguments()) {
        if (!argument.startsWith(writeOption))
            continue;
        const QVector<MpqEntry> entries = RealSizeEntries();
        QString error;
        if (entries.isEmpty()) {
            std::fprintf(stderr, "the real 4.4.0 files are not at hand\n");
            return 1;
        }
        if (!WriteMpqArchive(argument.mid(writeOption.size()), entries, &error)) {
            std::fprintf(stderr, "cannot build the archive: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    return RunBenchmarks(argc, argv);
}
