// logicaltime.h - driving the scheduler's logical time by hand: tests set
// the time millisecond by millisecond and poll, so every clock runs at its
// own due time, and what sinks write is stamped with the time it came.
#pragma once

#include <string>
#include <vector>

#include "kernel/sched_internal.h"
#include "kro/sched.h"
#include "support/sink.h"

namespace kro_test {

// Polls the scheduler at the current logical time, then moves the time to
// `to` (ms) one millisecond at a time, polling at each step.
inline void run_until(double to)
{
    for (double t = sched_time_get(); t <= to; t += 1) {
        sched_time_set(t);
        sched_takepoll();
    }
}

// run_until, with each sink line stamped "+<ms since from> <line>".
inline std::vector<std::string> timed_lines(double from, double to)
{
    std::vector<std::string> lines;
    for (double t = sched_time_get(); t <= to; t += 1) {
        sched_time_set(t);
        sched_takepoll();
        for (const std::string &line : sink_taken())
            lines.push_back("+" + std::to_string(long(t - from)) + " " + line);
    }
    return lines;
}

}  // namespace kro_test
