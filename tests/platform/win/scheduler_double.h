// scheduler_double.h - the scheduler as the Windows timer tests see it: the
// kernel's timer time and increment, and a poll that only counts.
#pragma once

namespace kro_wintest {

// The scheduler polls the timer has run so far.
int scheduler_polls();

}  // namespace kro_wintest
