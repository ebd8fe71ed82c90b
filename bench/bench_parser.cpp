// Splitting and parsing a group's text, in bytes per second:
//   DecodeSplit       the bytes decoded and split into a string a line, the
//                     way the text was once held, for comparison
//   SplitParse        the bytes kept and split into lines, then ParseGroup
//   Parse             ParseGroup alone over lines split beforehand
// over a generated group of several megabytes and, when the shared game data
// is present, over the real natives.galaxy. Parse logs go to a temporary
// current directory.
#include "groupdata/records.h"
#include "groupdata/textlines.h"
#include "parser/declparser.h"

#include "benchrun.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// A declaration file in the game's style: section banners, includes,
// prototypes (some with heads over several lines), constants, globals and
// functions with nested bodies, CR LF line ends and a few bytes above 127.
QByteArray GenerateGroup(qsizetype minimumBytes)
{
    static const char *const types[] = {"int", "bool", "fixed", "string", "unit", "point", "text", "void"};
    QByteArray text;
    text.reserve(minimumBytes + 4096);
    text += "//==========================================================================================\r\n"
            "// Generated declarations\r\n"
            "//==========================================================================================\r\n"
            "include \"TriggerLibs/GameData/GameDataAllNatives\"\r\n\r\n";
    for (int k = 0; text.size() < minimumBytes; ++k) {
        const QByteArray n = QByteArray::number(k);
        const QByteArray type = types[k % 8];
        if (k % 40 == 0) {
            text += "//--------------------------------------------------------------------------------------------------\r\n"
                    "// Section " + n + " \xE9l\xE9ments \x93quoted\x94\r\n"
                    "//--------------------------------------------------------------------------------------------------\r\n";
        }
        switch (k % 6) {
        case 0:
            text += "native " + type + "     Native" + n + " (int player, unit inUnit, fixed amount);\r\n";
            break;
        case 1:
            text += "native " + type + " NativeLong" + n + " (\r\n"
                    "    string inName,\r\n"
                    "    int inFlags,   // option flags\r\n"
                    "    point inWhere\r\n"
                    ");\r\n";
            break;
        case 2:
            text += "const int c_constant" + n + " = " + n + "; // value " + n + "\r\n"
                    "const string c_name" + n + " = \"Name" + n + "\";\r\n";
            break;
        case 3:
            text += "int gv_variable" + n + ";\r\n"
                    "bool gv_flag" + n + " = false;\r\n\r\n";
            break;
        case 4:
            text += type + " lib_Function" + n + " (int lp_player, unit lp_unit);\r\n";
            [[fallthrough]];
        case 5:
            text += type + " lib_Function" + n + " (int lp_player, unit lp_unit) {\r\n"
                    "    // Variable Declarations\r\n"
                    "    int lv_i;\r\n"
                    "\r\n"
                    "    // Implementation\r\n"
                    "    for (lv_i = 0; lv_i <= 15; lv_i += 1) {\r\n"
                    "        if ((UnitIsAlive(lp_unit) == true) && (lp_player != lv_i)) {\r\n"
                    "            UnitSetOwner(lp_unit, lv_i, true);\r\n"
                    "        }\r\n"
                    "        else {\r\n"
                    "            TextExpressionSetToken(\"Param/Expression/" + n + "\", \"A\", IntToText(lv_i));\r\n"
                    "        }\r\n"
                    "    }\r\n"
                    "}\r\n\r\n";
            break;
        }
    }
    return text;
}

QByteArray ReadWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void DecodeSplit(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        QStringList lines;
        SetListText(lines, DecodeAnsi(bytes));
        benchmark::DoNotOptimize(lines.size());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The program replaces a log written in an earlier run; replacing one
// written a moment ago makes the file system wait for that write to reach
// the disk first, a cost no user meets. Each round starts without a log.
void RemoveLog(benchmark::State &state)
{
    state.PauseTiming();
    QFile::remove(QStringLiteral("Bench.log"));
    state.ResumeTiming();
}

void SplitParse(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
        RemoveLog(state);
        GFile group(QStringLiteral("Bench"));
        group.Lines.AppendFile(u"bench.galaxy", bytes);
        ParseGroup(group, {});
        benchmark::DoNotOptimize(group.LastFunction);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void Parse(benchmark::State &state, const QByteArray &bytes)
{
    TextLines lines;
    lines.AppendFile(u"bench.galaxy", bytes);
    int functions = 0;
    int constants = 0;
    for (auto _ : state) {
        RemoveLog(state);
        GFile group(QStringLiteral("Bench"));
        group.Lines = lines;
        ParseGroup(group, {});
        functions = group.LastFunction + 1;
        constants = group.LastConstant + 1;
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["functions"] = functions;
    state.counters["constants"] = constants;
    state.counters["lines"] = double(lines.size());
}

void RegisterFor(const std::string &label, const QByteArray &bytes)
{
    // One untimed round first: glibc raises its mmap threshold after the first
    // large block is freed, and without this the first benchmark alone would
    // pay for fresh pages on every round.
    {
        GFile group(QStringLiteral("Warm-up"));
        group.Lines.AppendFile(u"bench.galaxy", bytes);
        ParseGroup(group, {});
    }
    benchmark::RegisterBenchmark(("DecodeSplit/" + label).c_str(), DecodeSplit, bytes)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SplitParse/" + label).c_str(), SplitParse, bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/" + label).c_str(), Parse, bytes)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir logDir;
    if (!logDir.isValid() || !QDir::setCurrent(logDir.path())) {
        std::fprintf(stderr, "bench_parser: cannot make a temporary current directory\n");
        return 1;
    }

    RegisterFor("generated", GenerateGroup(6 * 1024 * 1024));
    const QByteArray natives = ReadWholeFile(QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs/natives.galaxy"));
    if (!natives.isEmpty())
        RegisterFor("natives.galaxy", natives);

    return RunBenchmarks(argc, argv);
}
