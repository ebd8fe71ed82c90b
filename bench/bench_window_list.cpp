// One keystroke's refresh of the window's list: the filter over the group, the
// refill of ListBox1 and the view's pending layout, over groups of 10,000 and
// 100,000 functions; and a group's first list, which measures its names.
#include "app/application.h"
#include "app/declarationlist.h"
#include "app/globals.h"
#include "app/platform.h"
#include "app/unit1.h"
#include "gamefolder/registry.h"
#include "groupdata/records.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// No game, no dialogs: the window opens empty and the benchmark fills a group.
class QuietPlatform : public Platform, public RegistryReader
{
public:
    void ShowMessage(const QString &) override {}
    void ShowError(const QString &) override {}
    std::optional<QString> ChooseFolder(const QString &, const QString &) override { return std::nullopt; }
    void SetClipboardText(const QString &) override {}
    bool OpenWithDefaultApp(const QString &) override { return true; }
    RegistryReader &Registry() override { return *this; }
    bool RegistryKeyExists(const QString &) override { return false; }
    QString RegistryReadText(const QString &, const QString &) override { return {}; }
};

const char *const kWords[] = {"Unit", "Player", "Trigger", "Actor", "Camera", "Dialog", "Point", "Region",
                              "Order", "Ability", "Text", "Sound", "Timer", "Bank", "Catalog", "Game"};
const char *const kVerbs[] = {"Get", "Set", "Create", "Remove", "Is", "Add", "Show", "Hide", "Apply", "Issue"};

struct Window
{
    QuietPlatform platform;
    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;

    int functions = 0;

    Window()
    {
        ResetGlobals();
        SettingsPath = dir.path() + QStringLiteral("/settings.ini");
        form = std::make_unique<TForm1>(platform);
        CreateGroupRecord(0);
    }

    // A fresh group of count functions in slot 0; its first refresh, which
    // builds the name index once, is not measured.
    void Fill(int count)
    {
        if (functions == count)
            return;
        functions = count;
        Groups[0] = std::make_unique<GFile>(QStringLiteral("Natives"));
        GFile &group = *Groups[0];
        for (int i = 0; i < count; ++i) {
            QString name = QString::fromLatin1(kWords[i % 16]) + QString::fromLatin1(kVerbs[(i / 16) % 10])
                           + QString::fromLatin1(kWords[(i / 160) % 16]) + QString::number(i);
            if (i % 3 == 0)
                name[0] = name[0].toLower();
            group.AddFunction(true, name, {}, {});
        }
        group.LastFunction = int(group.Functions.size()) - 1;
        group.Loaded = true;
        form->ComboBox1->setCurrentIndex(0);
        RefreshList(QString());
        RefreshList(QStringLiteral("u"));
    }
};

Window &TheWindow()
{
    static Window window;
    return window;
}

void RefreshListBench(benchmark::State &state, const char *search, bool sorted)
{
    Window &window = TheWindow();
    window.Fill(int(state.range(0)));
    window.form->CheckBox2->blockSignals(true);
    window.form->CheckBox2->setChecked(sorted);
    window.form->CheckBox2->blockSignals(false);
    const QString text = QString::fromLatin1(search);
    for (auto _ : state) {
        RefreshList(text);
        // The view lays its rows out on the next turn of the event loop.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.form->ListBox1->count());
    }
    state.counters["rows"] = window.form->ListBox1->count();
}

// A group's first list: every name of the kind is measured once, so that
// the rows can be as wide as the widest name; later refreshes reuse the widths.
void FirstListBench(benchmark::State &state)
{
    Window &window = TheWindow();
    window.Fill(int(state.range(0)));
    window.form->CheckBox2->blockSignals(true);
    window.form->CheckBox2->setChecked(false);
    window.form->CheckBox2->blockSignals(false);
    for (auto _ : state) {
        window.form->ListBox1->ForgetWidths();
        RefreshList(QString());
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.form->ListBox1->RowWidth());
    }
    state.counters["rows"] = window.form->ListBox1->count();
}

} // namespace

BENCHMARK(FirstListBench)->Arg(2200)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefreshListBench, all_rows, "", false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefreshListBench, all_rows_sorted, "", true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefreshListBench, one_letter, "u", false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefreshListBench, word, "unit", false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefreshListBench, word_sorted, "unit", true)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RefreshListBench, no_match, "xyz", false)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuillmarkApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    TheWindow().form.reset();
    return 0;
}
