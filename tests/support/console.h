// console.h - reading what tests posted to the console.
#pragma once

#include <string>
#include <vector>

#include "kernel/consolequeue.h"

namespace kro_test {

// The texts of the console lines posted since the last call, oldest first.
inline std::vector<std::string> console_texts()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// While it lives, a console window that an earlier test of the program made
// is not asked to take the posted lines, so that they wait for
// console_texts() however the console paces itself by the wall clock. A
// flush the window already set still runs: a test lets the scheduler's time
// pass CONSOLEQUEUE_UPDATE_MS before it starts reading.
class ConsoleLinesKept {
public:
    ConsoleLinesKept() : old_(consolequeue_hooks())
    {
        if (!old_)
            return;
        mine_ = *old_;
        mine_.schedule_flush = nullptr;
        consolequeue_sethooks(&mine_);
    }
    ~ConsoleLinesKept()
    {
        if (!old_)
            return;
        const t_console_hooks *now = consolequeue_hooks();
        if (now == &mine_)
            consolequeue_sethooks(old_);
        else if (now && !now->schedule_flush)  // a room put in its table, a copy of ours, meanwhile
            const_cast<t_console_hooks *>(now)->schedule_flush = old_->schedule_flush;
    }
    ConsoleLinesKept(const ConsoleLinesKept &) = delete;
    ConsoleLinesKept &operator=(const ConsoleLinesKept &) = delete;

private:
    const t_console_hooks *old_;  // the program's table, put back at the end; not owned
    t_console_hooks mine_{};      // the same without the flush
};

}  // namespace kro_test
