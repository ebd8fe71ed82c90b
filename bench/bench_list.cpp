// One keystroke's list refresh without the window: filtering a group of
// 10,000 functions, filling the list maps, and sorting the kept names.
#include "browser/declist.h"
#include "sources/records.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <cstdint>

namespace {

// The group whose list is built.
std::unique_ptr<GFile> Listed;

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
        group->Functions.push_back({next(2) == 0, name, QStringLiteral("void ") + name + QStringLiteral(" ()"), {}});
    }
    group->LastFunction = FunctionCount - 1;
    Listed = std::move(group);
}

const std::array<const char16_t *, 5> Searches = {u"", u"u", u"unit", u"set", u"xyz"};

void BM_RefreshList(benchmark::State &state)
{
    FillGroup();
    const QStringView search(Searches[state.range(0)]);
    const bool sorted = state.range(1) != 0;
    qsizetype rows = 0;
    for (auto _ : state) {
        QStringList names = BuildDeclarationList(Listed.get(), 0, KindFunction, search);
        if (sorted)
            SortNamesCaseInsensitive(names);
        rows = names.size();
        benchmark::DoNotOptimize(names);
    }
    state.counters["rows"] = double(rows);
    state.SetLabel(QStringLiteral("search \"%1\"%2")
                       .arg(search, sorted ? QStringLiteral(", sorted") : QString())
                       .toStdString());
    Listed.reset();
}

} // namespace

BENCHMARK(BM_RefreshList)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"search", "sorted"})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
