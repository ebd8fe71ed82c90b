// Splitting and parsing a group's text, in bytes per second:
//   SplitParse        the bytes kept and split into lines, then ParseGroup
//   Parse             ParseGroup alone over lines split beforehand
// over a generated group of several megabytes and, when the shared game data
// is present, over the real natives.galaxy. The parse log's entries are
// handed to nothing here: the loader writes them.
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

void SplitParse(benchmark::State &state, const QByteArray &bytes)
{
    for (auto _ : state) {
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
    benchmark::RegisterBenchmark(("SplitParse/" + label).c_str(), SplitParse, bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Parse/" + label).c_str(), Parse, bytes)->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    RegisterFor("generated", GenerateGroup(6 * 1024 * 1024));
    const QByteArray natives = ReadWholeFile(QStringLiteral(QUILLMARK_SHARED_DATA "/galaxy-4.4.0/TriggerLibs/natives.galaxy"));
    if (!natives.isEmpty())
        RegisterFor("natives.galaxy", natives);

    return RunBenchmarks(argc, argv);
}
