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

}  // namespace kro_test
