// links: tnh_ui
// UI work that grows with the number of entries or windows, each beside the plain way of
// doing the same in the same run (no window or device needed):
// - 1,000, 10,000 and 100,000 texts in a shuffled order with many equal ones (case
//   ignored) added to a list box sorted ascending, beside inserting the same texts into a
//   std::multiset ordered the same way;
// - a key release that no window takes, dispatched by the UI manager through 1,000 and
//   10,000 top-level windows, beside offering it to the same windows from a vector.
// Both should grow as their peers do: n log n and n.
#include "ui/ListBox.h"
#include "ui/UIManager.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
std::vector<std::string> Texts(int count)
{
    std::vector<std::string> texts;
    texts.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        char line[32];
        // About ten of each text, in three cases.
        const char* forms[] = {"entry %06d", "Entry %06d", "ENTRY %06d"};
        std::snprintf(line, sizeof(line), forms[i % 3], i / 10);
        texts.push_back(line);
    }
    std::mt19937 random(5);
    std::shuffle(texts.begin(), texts.end(), random);
    return texts;
}

void BM_SortedListBoxAdd(benchmark::State& state)
{
    const std::vector<std::string> texts = Texts(int(state.range(0)));
    for (auto _ : state)
    {
        CListBox list;
        list.SetSort(SORT_Ascending);
        for (const std::string& text : texts)
            list.AddString(text.c_str());
        benchmark::DoNotOptimize(list.NumberOfStrings());
        state.PauseTiming();
        list.RemoveAllStrings();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortedListBoxAdd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SortedMultisetInsert(benchmark::State& state)
{
    const std::vector<std::string> texts = Texts(int(state.range(0)));
    struct Caseless
    {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        }
    };
    for (auto _ : state)
    {
        std::multiset<std::string, Caseless> sorted;
        for (const std::string& text : texts)
            sorted.insert(text);
        benchmark::DoNotOptimize(sorted.size());
        state.PauseTiming();
        sorted.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortedMultisetInsert)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

struct Windows
{
    CUIManager ui;
    std::vector<std::unique_ptr<CWindow>> windows;
    explicit Windows(int count)
    {
        g_UIManager = &ui;
        for (int i = 0; i < count; ++i)
        {
            windows.push_back(std::make_unique<CWindow>());
            ui.AddWindow(windows.back().get());
        }
    }
    ~Windows()
    {
        ui.RemoveAllWindows();
        windows.clear();
        g_UIManager = nullptr;
    }
};

UIInputEvent KeyUp(int* symbol)
{
    UIInputEvent event;
    event.type = UIEVENT_KEY_UP;
    event.a = symbol;
    return event;
}

void BM_DispatchThroughWindows(benchmark::State& state)
{
    Windows w(int(state.range(0)));
    int symbol = 'x';
    const UIInputEvent event = KeyUp(&symbol);
    for (auto _ : state)
        w.ui.DispatchInput(event);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DispatchThroughWindows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_OfferToWindowsFromAVector(benchmark::State& state)
{
    Windows w(int(state.range(0)));
    int symbol = 'x';
    const UIInputEvent event = KeyUp(&symbol);
    for (auto _ : state)
        for (auto it = w.windows.rbegin(); it != w.windows.rend(); ++it)
            if ((*it)->OnInput(event))
                break;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OfferToWindowsFromAVector)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
