// kroglobals.h - process-wide settings and state flags of the kernel.
//
// Most of these are settings of the "kro" application-control object or
// flags of the scheduler; they live here so that every room can read them
// before those modules exist. All may be read from any thread, so each is an
// atomic; writers are named on each line.
#pragma once

#include <atomic>
#include <cstdint>

#include "kro/kro_types.h"

// Overdrive: the scheduler runs on the timer thread (written by the main thread).
extern std::atomic<kro_int> kro_preempt;
// The wanted overdrive setting: the "overdrive" preference (main thread).
extern std::atomic<int8_t> g_kro_wantpreempt;
// Debug setting of the "kro" object: extra diagnostics on the console.
extern std::atomic<kro_int> g_kro_debug;
// Set while the timer thread's handler runs (written by the timer thread).
extern std::atomic<kro_int> g_timer_in_isr;
// Set by interrupt-level code of plug-ins while it runs.
extern std::atomic<kro_int> inISR;
// Low-memory state: 1 once a heap is about to run out with no spare block.
extern std::atomic<int16_t> g_kro_memislow;
// When set, every console line is also written once to standard output.
extern std::atomic<kro_int> g_kro_mirrortoconsole;
// Tick serial number: 1 at start, +1 per idle tick (main thread).
extern std::atomic<kro_int> g_kro_serialno;
// Set once the quit sequence has gone ahead (main thread).
extern std::atomic<kro_int> g_kro_quit;
// Standalone mode: the program plays the collective named like itself.
extern std::atomic<kro_int> g_kro_singleplay;
// The "sleep" preference of the "kro" object.
extern std::atomic<kro_int> g_kro_sleep;
// Method-list generation: changes whenever any class's methods change (an
// entry added, a list or a method table replaced or freed), so that what was
// looked up by name and kept (a connection's cached method) is known stale.
// Written by whoever changes a class (main thread, or a loading thread).
extern std::atomic<uint32_t> g_kro_methodgen;

// Marks every kept method look-up stale.
inline void kro_methods_changed(void) { g_kro_methodgen.fetch_add(1, std::memory_order_release); }
