// bench_seq.cpp - the sequencer: playback lateness on the real timer beside a
// bare clock chain at the same times, and reading a Standard MIDI File beside
// a plain parse of the same file into a vector.
//
// Lateness: 1,000 events 2 ms apart, overdrive on, 1 ms timer increments; at
// each note the real time since the start minus the event's due time (ms),
// p50 and p99. Target: within 1.1 x the clock chain's (or + 0.1 ms).
// Reading: a generated file of about 1 MB (note-ons with running status).
// Target: at most 1.5 x the plain parse. Never run as a test:
//     build/run/kro_bench --benchmark_filter=BM_Seq
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "objects/creators.h"
#include "objects/midiseq.h"

#include "latency.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"
#include "kernel/systimer_internal.h"

namespace {

constexpr int k_events = 1000;
constexpr int k_gap_ms = 2;

// Lateness samples of one run (timer thread while it runs).
struct Lateness {
    double start = 0;              // CLOCK_MONOTONIC at the start, ms
    int count = 0;                 // events seen
    std::vector<double> late;      // real time minus due time, ms
    std::atomic<bool> done{false};

    void note()
    {
        late.push_back(monotonic_ms() - start - double(count) * k_gap_ms);
        if (++count >= k_events)
            done = true;
    }
};
Lateness g_late;

// A receiver for the sequence's bytes: each status byte is one event.
struct t_receiver {
    t_object ob;
};
t_messlist *s_receiver_class = nullptr;
void *receiver_int(t_receiver *, kro_int n)
{
    if (n & 0x80)
        g_late.note();
    return nullptr;
}
void receiver_describe(void)
{
    c_new(gensym("bench_seq_receiver"), nullptr, sizeof(t_receiver), 0, 0);
    addint(kro_native::as_method(receiver_int));
}

// The clock chain: sets itself 2 ms later until every event has run.
t_clock *g_chain = nullptr;
void chain_fire(void *)
{
    g_late.note();
    if (!g_late.done)
        clock_fdelay(g_chain, k_gap_ms);
}

template <class Start>
void run_on_timer(Start start)
{
    g_late.late.clear();
    g_late.late.reserve(k_events);
    g_late.count = 0;
    g_late.done = false;
    systimer_setinterval(1.0);
    kro_preempt = 1;
    g_late.start = monotonic_ms();
    systimer_start();
    sched_time_set(0);
    start();
    while (!g_late.done)
        systhread_sleep(5);
    systimer_stop();
    kro_preempt = 0;
}

void report(benchmark::State &state)
{
    state.counters["p50_late_ms"] = percentile(g_late.late, 0.50);
    state.counters["p99_late_ms"] = percentile(g_late.late, 0.99);
}

void BM_SeqPlaybackLateness(benchmark::State &state)
{
    kro_startup_kernel();
    auto *seq = static_cast<t_midiseq *>(seq_new(gensym("seq"), 0, nullptr));
    for (int i = 0; i < k_events; i++)
        if (t_seqevent *e = midiseq_insevent(seq, i ? k_gap_ms : 0))
            e->b[0] = 0xC0, e->b[1] = uint8_t(i & 127);
    t_object *receiver = static_cast<t_object *>(obj_new(&s_receiver_class, kro_native::as_method(receiver_describe)));
    outlet_add(seq->m_out, receiver);
    for (auto _ : state)
        run_on_timer([&] { midiseq_start(seq, 0); });
    report(state);
    outlet_rm(seq->m_out, receiver);
    freeobject(&seq->m_ob);
    freeobject(receiver);
}

void BM_SeqClockChainLateness(benchmark::State &state)
{
    kro_startup_kernel();
    g_chain = clock_new(nullptr, kro_native::as_method(&chain_fire));
    for (auto _ : state)
        run_on_timer([] { clock_fdelay(g_chain, 0); });
    report(state);
    clock_free(g_chain);
}

//==============================================================================
// Reading.

std::string g_smf;  // the generated file's name

void put_varlen(std::string &out, uint32_t v)
{
    uint8_t b[4];
    int n = 0;
    do {
        b[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n > 1)
        out += char(b[--n] | 0x80);
    out += char(b[0]);
}

const std::string &smf_file()
{
    if (!g_smf.empty())
        return g_smf;
    std::string track;
    track += char(0), track += char(0x90), track += char(60), track += char(100);
    while (track.size() < 1000000) {
        put_varlen(track, 48);
        track += char(60 + track.size() % 24), track += char(100);
    }
    track += std::string("\0\xFF\x2F\0", 4);
    std::string file = "MThd" + std::string("\0\0\0\6\0\0\0\1\0\x60", 10) + "MTrk";
    uint32_t n = uint32_t(track.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        file += char((n >> shift) & 0xFF);
    g_smf = "/tmp/kro_bench_seq_" + std::to_string(getpid()) + ".mid";
    std::ofstream(g_smf, std::ios::binary) << file << track;
    return g_smf;
}

void BM_SeqReadSMF(benchmark::State &state)
{
    kro_startup_kernel();
    const std::string &file = smf_file();
    auto *seq = static_cast<t_midiseq *>(seq_new(gensym("seq"), 0, nullptr));
    for (auto _ : state)
        midiseq_readfrom(seq, file.c_str(), 0);
    state.counters["events"] = double(midiseq_count(seq));
    freeobject(&seq->m_ob);
}

// The yardstick: the file read whole and its events parsed into a vector.
struct PlainEvent {
    uint32_t ticks;
    uint8_t status, data1, data2;
};

void BM_SeqPlainParse(benchmark::State &state)
{
    const std::string &file = smf_file();
    // Both buffers keep their room from one iteration to the next, as the
    // sequence keeps its heap blocks.
    std::vector<uint8_t> data;
    std::vector<PlainEvent> events;
    for (auto _ : state) {
        data.clear();
        events.clear();
        if (FILE *f = std::fopen(file.c_str(), "rb")) {
            std::fseek(f, 0, SEEK_END);
            data.resize(size_t(std::ftell(f)));
            std::fseek(f, 0, SEEK_SET);
            data.resize(std::fread(data.data(), 1, data.size(), f));
            std::fclose(f);
        }
        size_t p = 22;
        uint8_t running = 0;
        while (p < data.size()) {
            uint32_t d = 0;
            while (p < data.size() && (data[p] & 0x80))
                d = (d << 7) | (data[p++] & 0x7F);
            if (p >= data.size())
                break;
            d = (d << 7) | data[p++];
            if (p >= data.size())
                break;
            uint8_t b = data[p];
            if (b == 0xFF)
                break;
            if (b & 0x80)
                running = b, p++;
            if (p + 1 >= data.size())
                break;
            events.push_back({d, running, data[p], data[p + 1]});
            p += 2;
        }
        benchmark::DoNotOptimize(events.data());
        state.counters["events"] = double(events.size());
    }
}

}  // namespace

BENCHMARK(BM_SeqPlaybackLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeqClockChainLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeqReadSMF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeqPlainParse)->Unit(benchmark::kMillisecond);
