// bench_midi.cpp - MIDI input from a driver thread to a notein's outlet.
//
// A driver thread writes note-ons into the input ring at a steady rate for
// 10 s (sysmidi_enqbigpacket, stamped at read, as the drivers do); a
// notein-like listener in the notein list records, for each note, the time
// from the write to the delivery. With overdrive on the real timer thread
// polls every 1 ms tick; with it off the bench's main thread polls at each
// 1 ms deadline, as the idle tick would. Counters: p50, p99, max latency in
// µs, notes delivered, notes dropped (refused by the ring).
// BM_MidiDequeHandoff is the yardstick: the same writer and the same
// 20-per-tick reader through a mutex-guarded std::deque. Never run as a
// test:
//     build/run/kro_bench --benchmark_filter=BM_Midi
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "kernel/kroglobals.h"
#include "kernel/midihooks.h"
#include "kernel/sched_internal.h"
#include "kro/classic.h"
#include "kro/class.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysmidi.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "midi/midiring.h"

#include "latency.h"
#include "kernel/systimer_internal.h"

namespace {

constexpr double k_run_s = 10.0;
constexpr int k_pertick = 20;  // packets one poll takes at most (the poll throttle)

// Send times by note number (14 bits in pitch and velocity) and latencies.
struct Record {
    std::vector<double> sent;      // µs, by sequence number
    std::vector<double> latency;   // µs, in delivery order
    std::atomic<int> written{0};
    std::atomic<int> dropped{0};
};
Record g_record;

struct t_listener {
    t_object l_ob;  // header
};

void *listener_input2(t_listener *, t_midiportinfo *, kro_int d1, kro_int d2, kro_int)
{
    int seq = int(d1) | int(d2) << 7;
    if (seq < int(g_record.sent.size()))
        g_record.latency.push_back(monotonic_us() - g_record.sent[size_t(seq)]);
    return nullptr;
}

t_class *listener_class()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("bench_midilistener", nullptr, nullptr, sizeof(t_listener), nullptr, 0);
        class_addmethod(c, kro_native::as_method(listener_input2), "input2", A_CANT, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

// Writes rate notes per second for the run; blocks until done.
template <class Write>
void drive(double rate, Write write)
{
    int total = int(rate * k_run_s);
    double start = monotonic_us();
    for (int i = 0; i < total; i++) {
        double due = start + double(i) * 1e6 / rate;
        while (monotonic_us() < due)
            std::this_thread::yield();
        g_record.sent[size_t(i)] = monotonic_us();
        unsigned char note[3] = {0x90, static_cast<unsigned char>(i & 127), static_cast<unsigned char>((i >> 7) & 127)};
        if (!write(note))
            g_record.dropped++;
        g_record.written++;
    }
}

void report(benchmark::State &state)
{
    state.counters["p50_us"] = percentile(g_record.latency, 0.50);
    state.counters["p99_us"] = percentile(g_record.latency, 0.99);
    state.counters["max_us"] = percentile(g_record.latency, 1.0);
    state.counters["delivered"] = double(g_record.latency.size());
    state.counters["dropped"] = double(g_record.dropped.load());
}

void reset(double rate)
{
    g_record.sent.assign(size_t(rate * k_run_s) + 1, 0.0);
    g_record.latency.clear();
    g_record.latency.reserve(g_record.sent.size());
    g_record.written = 0;
    g_record.dropped = 0;
}

// Whether every written note was delivered or dropped.
bool all_taken() { return g_record.latency.size() + size_t(g_record.dropped) >= size_t(g_record.written); }

// Polls every 1 ms on this thread until the writer is done and all is taken.
void poll_here(const std::atomic<bool> &writing)
{
    double next = monotonic_us();
    while (writing || !all_taken()) {
        next += 1000.0;
        while (monotonic_us() < next)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        sched_takepoll();
    }
}

// Arguments: notes per second, overdrive (1 on, 0 off).
void BM_MidiDriverToNotein(benchmark::State &state)
{
    kro_startup_kernel();
    static t_midiportinfo port{};
    double rate = double(state.range(0));
    bool overdrive = state.range(1) != 0;
    auto *listener = static_cast<t_object *>(object_alloc(listener_class()));
    midiring_link(&g_midi_notein, listener);
    midihooks_setusingdriver(1);
    sched_setpollthrottle(k_pertick, nullptr);
    for (auto _ : state) {
        reset(rate);
        midihooks_clear();
        systimer_setinterval(1.0);
        kro_preempt = overdrive ? 1 : 0;
        systimer_start();
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            drive(rate, [](unsigned char *note) { return sysmidi_enqbigpacket(&port, note, 0, 3, 1) == 0; });
            writing = false;
        });
        if (overdrive) {
            while (writing || !all_taken())
                systhread_sleep(10);
        } else {
            poll_here(writing);
        }
        writer.join();
        systimer_stop();
        kro_preempt = 0;
    }
    report(state);
    midihooks_setusingdriver(0);
    midiring_unlink(&g_midi_notein, listener);
    object_free(listener);
}

// The yardstick: a mutex-guarded deque, drained 20 packets per 1 ms tick.
void BM_MidiDequeHandoff(benchmark::State &state)
{
    double rate = double(state.range(0));
    for (auto _ : state) {
        reset(rate);
        std::mutex lock;
        std::deque<std::array<unsigned char, 3>> queue;
        std::atomic<bool> writing{true};
        std::thread writer([&] {
            drive(rate, [&](unsigned char *note) {
                std::lock_guard<std::mutex> g(lock);
                queue.push_back({note[0], note[1], note[2]});
                return true;
            });
            writing = false;
        });
        double next = monotonic_us();
        while (writing || !queue.empty()) {
            next += 1000.0;
            while (monotonic_us() < next)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            for (int k = 0; k < k_pertick; k++) {
                std::array<unsigned char, 3> n;
                {
                    std::lock_guard<std::mutex> g(lock);
                    if (queue.empty())
                        break;
                    n = queue.front();
                    queue.pop_front();
                }
                listener_input2(nullptr, nullptr, n[1], n[2], 1);
            }
        }
        writer.join();
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_MidiDriverToNotein)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({18000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MidiDequeHandoff)->Arg(1000)->Arg(18000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
