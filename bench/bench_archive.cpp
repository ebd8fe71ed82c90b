// Reading a group's files out of an archive, against what follows the read:
//   ReadGroup    ReadArchiveFiles for the 20 files in one request, each
//                file's lines added to the group's text under its marker line
//   ReadTiny     ReadArchiveFiles on a file of one line: the fixed cost of a
//                request (starting the reader, opening the archive, closing)
//   DecodeSplit  the same 20 files' bytes split into lines in memory
//   Parse        ParseGroup over the group's text
// over an archive of generated text built at start (two files the size of
// natives.galaxy and 18 smaller ones, about 2 MB) and, when the shared game
// data is present, over an archive of the real 20 files of patch 4.4.0.
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "loading/archive.h"
#include "parser/declparser.h"

#include "mpqwriter.h"

#include "benchrun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

const QString kTriggerLibs = QStringLiteral("Mods\\Core.SC2Mod\\Base.SC2Data\\TriggerLibs\\");

const char *const kGameDataFiles[] = {
    "GameData\\AchievementTerm.galaxy", "GameData\\Abil.galaxy",      "GameData\\Actor.galaxy",
    "GameData\\AttachMethod.galaxy",    "GameData\\DSP.galaxy",       "GameData\\FoW.galaxy",
    "GameData\\Game.galaxy",            "GameData\\GameData.galaxy",  "GameData\\GameDataAllNatives.galaxy",
    "GameData\\Item.galaxy",            "GameData\\Loot.galaxy",      "GameData\\RequirementNode.galaxy",
    "GameData\\Reverb.galaxy",          "GameData\\ScoreResult.galaxy", "GameData\\ScoreValue.galaxy",
    "GameData\\Sound.galaxy",           "GameData\\TerrainObject.galaxy", "GameData\\Unit.galaxy",
};

// Declarations in the game's style, CR LF line ends, a few bytes above 127.
QByteArray Generate(qsizetype size, int seed)
{
    // The type cycles with k % 6 and the declaration shape with k % 4, so every type meets every
    // shape once in each run of twelve declarations.
    static const char *const types[] = {"int", "bool", "fixed", "string", "unit", "point"};
    QByteArray text;
    // The loop appends a whole declaration after its last size check, so the text can pass size by
    // up to one declaration; the extra 512 bytes cover that without a reallocation.
    text.reserve(size + 512);
    // The loop stops only once the text has reached size, and the truncate below trims the
    // overshoot. For example, 270 * 1024 gives exactly 276480 bytes, even if that cuts a
    // declaration in half.
    for (int k = 0; text.size() < size; ++k) {
        // Tying n to the seed keeps names distinct across files: seed 1 with k 7 gives "1_7", and
        // each file gets its own seed.
        const QByteArray n = QByteArray::number(seed) + "_" + QByteArray::number(k);
        const QByteArray type = types[k % 6];
        switch (k % 4) {
        case 0:
            // The "\xE9" bytes in this comment line are the bytes above 127 that each file
            // carries.
            text += "// Section " + n + " \xE9l\xE9ments\r\nnative " + type + " Native" + n
                    + " (int player, unit inUnit, fixed amount);\r\n";
            break;
        case 1:
            text += "const int c_value" + n + " = " + QByteArray::number(k) + ";\r\n";
            break;
        case 2:
            text += "native " + type + " NativeLong" + n + " (\r\n    string inName,\r\n    int inFlags\r\n);\r\n";
            break;
        case 3:
            text += type + " lib_Function" + n + " (int lp_player) {\r\n    int lv_i;\r\n"
                    "    for (lv_i = 0; lv_i <= 15; lv_i += 1) {\r\n        UnitSetOwner(null, lv_i, true);\r\n"
                    "    }\r\n}\r\n\r\n";
            break;
        }
    }
    text.truncate(size);
    return text;
}

// The three lists run in parallel: innerNames[i], contents[i] and the reader's Files[i] describe
// the same file. The bytes field sums the contents and sets each benchmark's throughput.
struct Group
{
    QString archive;
    QStringList innerNames;
    QVector<QByteArray> contents;
    qsizetype bytes = 0;
};

// The archive is written first, so a failed write leaves the group empty. The loop appends, so
// building the same Group twice would double its lists.
bool Build(Group &group, const QString &archivePath, const QVector<MpqEntry> &entries)
{
    QString error;
    if (!WriteMpqArchive(archivePath, entries, &error)) {
        std::fprintf(stderr, "bench_archive: %s\n", qPrintable(error));
        return false;
    }
    group.archive = archivePath;
    for (const MpqEntry &entry : entries) {
        group.innerNames += entry.InnerName;
        group.contents += entry.Bytes;
        group.bytes += entry.Bytes.size();
    }
    return true;
}

QVector<MpqEntry> GeneratedEntries()
{
    QVector<MpqEntry> entries;
    // Two large files (270 and 255 KB) and 18 of 80 KB make 1965 KB, about 2 MB. The seeds run
    // from 0 to 19, so no two files share declaration names.
    entries.append({kTriggerLibs + "natives.galaxy", Generate(270 * 1024, 0), true});
    entries.append({kTriggerLibs + "NativeLib.galaxy", Generate(255 * 1024, 1), true});
    int seed = 2;
    for (const char *name : kGameDataFiles)
        entries.append({kTriggerLibs + QLatin1String(name), Generate(80 * 1024, seed++), true});
    return entries;
}

QVector<MpqEntry> RealEntries(const QString &folder)
{
    QVector<MpqEntry> entries;
    // The files follow the same order as GeneratedEntries, so the generated and real groups line
    // up file by file.
    QStringList names = {QStringLiteral("natives.galaxy"), QStringLiteral("NativeLib.galaxy")};
    for (const char *name : kGameDataFiles)
        names += QLatin1String(name);
    for (const QString &name : names) {
        // A name such as "GameData\\Abil.galaxy" is looked up as folder/GameData/Abil.galaxy.
        QFile file(folder + u'/' + QString(name).replace(u'\\', u'/'));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        entries.append({kTriggerLibs + name, file.readAll(), true});
    }
    return entries;
}

QString Reader()
{
    // The reader's path is resolved on every call, so ReadGroup and ReadTiny pay for the lookup
    // inside their timed loops.
    return ReaderProgramIn(QCoreApplication::applicationDirPath());
}

TextLines ReadGroupText(const Group &group)
{
    LoadBudget budget;
    // One request covers every name. The results come back indexed in the order of innerNames,
    // which the loop below relies on.
    ArchiveFiles read = ReadArchiveFiles(Reader(), group.archive, group.innerNames, budget);
    TextLines lines;
    for (qsizetype i = 0; i < group.innerNames.size(); ++i) {
        // A file that was not read still gets its marker line, so each file keeps its place in the
        // group's text.
        if (read.Files[size_t(i)].Status == SourceFile::State::Read)
            lines.AppendFile(group.innerNames[i], std::move(read.Files[size_t(i)].Bytes));
        else
            lines.AppendMarker(group.innerNames[i]);
    }
    return lines;
}

void ReadGroup(benchmark::State &state, const Group &group)
{
    qsizetype lines = 0;
    for (auto _ : state) {
        const TextLines text = ReadGroupText(group);
        // Only the last iteration's line count is kept, for the counter.
        lines = text.size();
        benchmark::DoNotOptimize(lines);
    }
    // Multiplying the group's bytes by the iteration count reports the read as throughput.
    state.SetBytesProcessed(state.iterations() * group.bytes);
    state.counters["files"] = double(group.innerNames.size());
    state.counters["lines"] = double(lines);
}

void ReadTiny(benchmark::State &state, const Group &group)
{
    for (auto _ : state) {
        LoadBudget budget;
        // Only the first inner name, the one-line natives.galaxy of the tiny archive, is
        // requested, so almost all the time is the request's own cost.
        benchmark::DoNotOptimize(ReadArchiveFiles(Reader(), group.archive, {group.innerNames.first()}, budget));
    }
}

void DecodeSplit(benchmark::State &state, const Group &group)
{
    for (auto _ : state) {
        TextLines lines;
        for (qsizetype i = 0; i < group.contents.size(); ++i)
            lines.AppendFile(group.innerNames[i], QByteArrayView(group.contents[i]));
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(state.iterations() * group.bytes);
}

void Parse(benchmark::State &state, const Group &group)
{
    // The text is read once, outside the loop, so only the parse is timed. Each iteration parses
    // into a fresh GFile because ParseGroup fills that file's records.
    const TextLines text = ReadGroupText(group);
    for (auto _ : state) {
        GFile file(QStringLiteral("Bench"));
        file.Lines = text;
        ParseGroup(file, {});
        benchmark::DoNotOptimize(file.LastFunction);
    }
    state.SetBytesProcessed(state.iterations() * group.bytes);
}

void Register(const std::string &label, const Group &group)
{
    // ReadTiny is not registered here; main registers it for the tiny archive alone.
    benchmark::RegisterBenchmark(("ReadGroup/" + label).c_str(), ReadGroup, group)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("DecodeSplit/" + label).c_str(), DecodeSplit, group)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/" + label).c_str(), Parse, group)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    // Reading starts the quillmark-reader beside the running program.
    QCoreApplication app(argc, argv);
    // The archives and the parse logs go to a temporary current directory.
    QTemporaryDir work;
    // Setting the temporary directory as the current one makes the parse logs land there. On
    // failure the program exits with 1 before building any archive.
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "bench_archive: cannot make a temporary current directory\n");
        return 1;
    }

    // Each group is static so that it outlives registration and stays alive while RunBenchmarks
    // uses it.
    static Group generated;
    if (!Build(generated, work.filePath(QStringLiteral("generated.SC2Archive")), GeneratedEntries()))
        return 1;
    Register("generated", generated);

    static Group tiny;
    if (!Build(tiny, work.filePath(QStringLiteral("tiny.SC2Archive")),
               {{kTriggerLibs + "natives.galaxy", "native void A ();\r\n", true}}))
        return 1;
    benchmark::RegisterBenchmark("ReadTiny", ReadTiny, tiny)->Unit(benchmark::kMicrosecond);

    static Group real;
    const QVector<MpqEntry> realEntries =
        RealEntries(QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs"));
    // The real benchmarks are registered only when all 20 files were read and the archive was
    // built; otherwise they are left out without an error.
    if (!realEntries.isEmpty() && Build(real, work.filePath(QStringLiteral("real.SC2Archive")), realEntries))
        Register("real-4.4.0", real);

    return RunBenchmarks(argc, argv);
}
