// scheduler_double.cpp - the scheduler's side of the Windows timer, for the
// platform tests (they link no kernel): the timer time and increment, and a
// poll that counts its calls.
#include "scheduler_double.h"

#include "kernel/systimer_internal.h"

std::atomic<double> g_timer_current_time{0.0};
std::atomic<double> g_timer_increment{0.0};

static std::atomic<int> s_polls{0};

void systimer_pollaction(void) { s_polls++; }

int kro_wintest::scheduler_polls() { return s_polls.load(); }
