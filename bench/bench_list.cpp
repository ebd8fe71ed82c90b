// One keystroke's list refresh without the window: filtering a group of
// 10,000 functions in array or name order; and building the name index a
// group's first refresh pays for.
#include "browser/declist.h"
#include "groupdata/records.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

// The one group every benchmark lists.
static std::unique_ptr<GFile> Benched;

namespace {

constexpr int FunctionCount = 10000;

// Names shaped like the game's: an optional library prefix, then a subject,
// an action and often an object ("UnitGroupAdd", "libNtve_gf_PlayerSetColor").
void FillGroup()
{
    static const std::array<const char *, 6> prefixes = {
        "", "", "", "libNtve_gf_", "libCOMI_gf_", "libSwaC_gf_"};
    static const std::array<const char *, 24> subjects = {
        "Unit", "Player", "Trigger", "Camera", "Dialog", "Actor", "Ability", "Order",
        "Point", "Region", "Timer", "Bank", "Text", "String", "Game", "Sound",
        "Cinematic", "Leaderboard", "Objective", "Tech", "Upgrade", "Weapon", "Mission", "Transmission"};
    static const std::array<const char *, 16> actions = {
        "Get", "Set", "Add", "Remove", "Create", "Destroy", "Is", "Has",
        "Show", "Hide", "Enable", "Count", "Apply", "Send", "Wait", "Reset"};
    static const std::array<const char *, 20> objects = {
        "", "", "", "Property", "State", "Color", "Owner", "Position", "Facing", "Visible",
        "Item", "Group", "Count", "Value", "Flag", "Text", "Event", "Target", "Life", "Energy"};

    auto group = std::make_unique<GFile>(QStringLiteral("Natives"));
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    group->Functions.reserve(FunctionCount);
    for (int i = 0; i < FunctionCount; ++i) {
        QString name = QString::fromLatin1(prefixes[next(prefixes.size())]);
        name += QLatin1String(subjects[next(subjects.size())]);
        name += QLatin1String(subjects[next(subjects.size())]);
        name += QLatin1String(actions[next(actions.size())]);
        name += QLatin1String(objects[next(objects.size())]);
        // Some lower-case initials, as user libraries have them.
        if (next(10) == 0)
            name[0] = name[0].toLower();
        group->AddFunction(next(2) == 0, name, QStringLiteral("void ") + name + QStringLiteral(" ()"), {});
    }
    group->LastFunction = FunctionCount - 1;
    Benched = std::move(group);
}

const std::array<const char16_t *, 5> Searches = {u"", u"u", u"unit", u"set", u"xyz"};

void BM_RefreshList(benchmark::State &state)
{
    FillGroup();
    const QStringView search(Searches[state.range(0)]);
    const bool sorted = state.range(1) != 0;
    qsizetype rows = 0;
    // The first refresh builds the group's name index, once, as the window's does.
    ListRows(Benched.get(), KindFunction, search, sorted);
    for (auto _ : state) {
        const std::vector<int> kept = ListRows(Benched.get(), KindFunction, search, sorted);
        rows = qsizetype(kept.size());
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(QStringLiteral("search \"%1\"%2")
                       .arg(search, sorted ? QStringLiteral(", sorted") : QString())
                       .toStdString());
    Benched.reset();
}

void BM_BuildNameIndex(benchmark::State &state)
{
    FillGroup();
    for (auto _ : state) {
        Benched->FunctionNames.reset();
        benchmark::DoNotOptimize(NameIndexOf(*Benched, KindFunction).Sorted.data());
    }
    Benched.reset();
}

} // namespace

BENCHMARK(BM_BuildNameIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"search", "sorted"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
