// bench_console.cpp - posting to the console and turning posts into rows.
//
// Lines of 60 characters, posted whole:
//   - BM_Console_Post: 10,000 lines per iteration, 5,000 from each of two
//     threads, into the console ring (drained outside the timing); time per
//     post. Yardstick BM_Yardstick_DequePush: the same pushes into a
//     mutex-guarded std::deque<std::string>.
//   - BM_Console_Flush: 10,000 waiting lines become rows of the console's
//     table (the flush) and the table, off the desktop, is painted once.
//     Counters "flush_ms" and "paint_ms" split the time between the two.
//     Yardstick BM_Yardstick_TableAppend: 10,000 strings appended to a
//     std::vector behind a juce::TableListBox, painted once.
//   - BM_Console_Growth: 100,000 lines posted while nothing drains (the main
//     thread busy); counter "growth_bytes" is the resident growth, beside
//     "bound_bytes", twice the bytes of 10,000 lines.
//   - BM_Console_Lag: a worker posts 40,000 lines/s for half a second while
//     the main thread runs its queue; counter "lag_ms" is the time from the
//     last post to its row.
// Targets: posting <= 1.5x the deque; flush <= 2x the table append; growth
// <= the bound; lag <= 200 ms + 2x the table append.
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "shell/datavieweditor.h"
#include "kernel/consolequeue.h"
#include "kro/console.h"
#include "kro/jdataview.h"
#include "kro/jpatcher.h"
#include "kro/qelem.h"
#include "kro/tick.h"
#include "kro/symbol.h"
#include "shell/krowindow.h"
#include "shell/kroviewer.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/tick_internal.h"

namespace {

constexpr int k_lines = 10000;
const std::string k_text(60, 'x');

struct Console {
    juce::ScopedJuceInitialiser_GUI toolkit;
    t_jkrowindow *console = nullptr;
    t_jdataview *dv = nullptr;
    t_object *view = nullptr;  // a stand-in view: the table is made for it
    DataViewComponent *table = nullptr;

    Console()
    {
        kro_startup_kernel();
        jpatcher_api_init();
        jkrowindow_initclass();
        console = jkrowindow_get();
        dv = kroviewer_dataview(kroviewer_instance());
        view = reinterpret_cast<t_object *>(jdataview_new());
        jdataview_patchervis(dv, view);
        table = dynamic_cast<DataViewComponent *>(jdataview_components(dv).back());
        table->setSize(475, 480);
    }
    void clear()
    {
        consolequeue_takelines();
        jkrowindow_command(console, gensym("kroclearall"));
    }
};

Console &console()
{
    static Console c;
    return c;
}

void post_lines(int count)
{
    for (int i = 0; i < count; i++)
        object_poststring(nullptr, 0, 7, k_text.c_str());
}

void BM_Console_Post(benchmark::State &state)
{
    console();
    for (auto _ : state) {
        std::thread a(post_lines, k_lines / 2), b(post_lines, k_lines / 2);
        a.join();
        b.join();
        state.PauseTiming();
        consolequeue_takelines();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_lines);
}
BENCHMARK(BM_Console_Post)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Yardstick_DequePush(benchmark::State &state)
{
    std::mutex m;
    std::deque<std::string> q;
    auto push = [&](int count) {
        for (int i = 0; i < count; i++) {
            std::string s = k_text;
            std::lock_guard<std::mutex> lock(m);
            q.push_back(std::move(s));
        }
    };
    for (auto _ : state) {
        std::thread a(push, k_lines / 2), b(push, k_lines / 2);
        a.join();
        b.join();
        state.PauseTiming();
        q.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k_lines);
}
BENCHMARK(BM_Yardstick_DequePush)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Console_Flush(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    Console &c = console();
    double flush = 0, paint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.clear();
        post_lines(k_lines);
        state.ResumeTiming();
        const auto start = clock::now();
        jkrowindow_qfn(c.console);
        const auto flushed = clock::now();
        benchmark::DoNotOptimize(c.table->createComponentSnapshot(c.table->getLocalBounds()));
        flush += std::chrono::duration<double, std::milli>(flushed - start).count();
        paint += std::chrono::duration<double, std::milli>(clock::now() - flushed).count();
    }
    state.counters["rows"] = double(jdataview_getnumrows(c.dv));
    auto &header = c.table->getTable()->getHeader();
    state.counters["message_width"] = header.getColumnWidth(header.getColumnIdOfIndex(header.getNumColumns(true) - 1, true));
    state.counters["flush_ms"] = benchmark::Counter(flush, benchmark::Counter::kAvgIterations);
    state.counters["paint_ms"] = benchmark::Counter(paint, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Console_Flush)->Unit(benchmark::kMillisecond);

struct VectorModel : juce::TableListBoxModel {
    std::vector<std::string> rows;
    int getNumRows() override { return int(rows.size()); }
    void paintRowBackground(juce::Graphics &g, int, int, int, bool) override { g.fillAll(juce::Colours::white); }
    void paintCell(juce::Graphics &g, int row, int, int w, int h, bool) override
    {
        g.setColour(juce::Colours::black);
        g.drawText(rows[size_t(row)], 4, 0, w - 4, h, juce::Justification::centredLeft, true);
    }
};

// The yardstick's table; with wide, its message column fills the width as the
// console's right column does (the console sizes its right column to the
// table), so both draw the same texts in the same cells.
void yardstick_table_append(benchmark::State &state, bool wide)
{
    console();
    VectorModel model;
    juce::TableListBox table({}, &model);
    table.getHeader().addColumn("Object", 1, 50);
    table.getHeader().addColumn("Message", 2, 250, 35, 2000);
    table.setSize(475, 480);
    for (auto _ : state) {
        state.PauseTiming();
        model.rows.clear();
        table.updateContent();
        state.ResumeTiming();
        for (int i = 0; i < k_lines; i++)
            model.rows.push_back(k_text);
        table.updateContent();
        table.scrollToEnsureRowIsOnscreen(k_lines - 1);
        if (wide)
            table.getHeader().setColumnWidth(2, table.getVisibleContentWidth() - 52);
        benchmark::DoNotOptimize(table.createComponentSnapshot(table.getLocalBounds()));
    }
    state.counters["message_width"] = table.getHeader().getColumnWidth(2);
}

void BM_Yardstick_TableAppend(benchmark::State &state) { yardstick_table_append(state, false); }
BENCHMARK(BM_Yardstick_TableAppend)->Unit(benchmark::kMillisecond);

void BM_Yardstick_TableAppendWide(benchmark::State &state) { yardstick_table_append(state, true); }
BENCHMARK(BM_Yardstick_TableAppendWide)->Unit(benchmark::kMillisecond);

double resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

void BM_Console_Growth(benchmark::State &state)
{
    Console &c = console();
    double growth = 0;
    for (auto _ : state) {
        c.clear();
        const double before = resident_bytes();
        std::thread a(post_lines, 50000), b(post_lines, 50000);
        a.join();
        b.join();
        growth = resident_bytes() - before;
        state.PauseTiming();
        c.clear();
        state.ResumeTiming();
    }
    state.counters["growth_bytes"] = growth;
    state.counters["bound_bytes"] = 2.0 * k_lines * double(k_text.size() + 1);
}
BENCHMARK(BM_Console_Growth)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Console_Lag(benchmark::State &state)
{
    using clock = std::chrono::steady_clock;
    Console &c = console();
    double lag = 0;
    for (auto _ : state) {
        c.clear();
        std::atomic<bool> done{false};
        std::atomic<clock::rep> last{0};
        constexpr int k_posts = 20000;
        std::thread worker([&] {
            const auto start = clock::now();
            for (int i = 0; i < k_posts; i++) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(25 * i));
                object_poststring(nullptr, 0, 7, k_text.c_str());
            }
            last = clock::now().time_since_epoch().count();
            done = true;
        });
        // The main thread: its tick, as the application's event timer runs
        // it (the queue and the clocks due, the console's pacing clock among
        // them).
        while (!done || jdataview_getnumrows(c.dv) < k_posts) {
            kro_tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (done && clock::now().time_since_epoch().count() - last > clock::duration(std::chrono::seconds(5)).count())
                break;
        }
        worker.join();
        lag = double(std::chrono::duration_cast<std::chrono::microseconds>(
                         clock::now().time_since_epoch() - clock::duration(last.load()))
                         .count()) /
              1000.0;
    }
    state.counters["lag_ms"] = lag;
    state.counters["rows"] = double(jdataview_getnumrows(c.dv));
}
BENCHMARK(BM_Console_Lag)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
