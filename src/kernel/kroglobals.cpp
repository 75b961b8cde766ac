// kroglobals.cpp - storage of the kernel's process-wide settings and flags.
#include "kernel/kroglobals.h"

// Defines the atomics that kernel modules share. All start at 0 except the tick serial number,
// which starts at 1, and constant initialisation sets them before any constructor runs.
std::atomic<kro_int> kro_preempt{0};
std::atomic<int8_t> g_kro_wantpreempt{0};
std::atomic<kro_int> g_kro_debug{0};
std::atomic<kro_int> g_timer_in_isr{0};
std::atomic<kro_int> inISR{0};
std::atomic<int16_t> g_kro_memislow{0};
std::atomic<kro_int> g_kro_mirrortoconsole{0};
std::atomic<kro_int> g_kro_serialno{1};
std::atomic<uint32_t> g_kro_methodgen{0};
std::atomic<kro_int> g_kro_quit{0};
std::atomic<kro_int> g_kro_singleplay{0};
std::atomic<kro_int> g_kro_sleep{0};
