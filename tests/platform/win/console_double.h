// console_double.h - the console as the Windows platform tests see it: the
// bodies under test post through kro_error, post and cpost, which this double
// keeps instead of the kernel's console (the platform tests link no kernel).
#pragma once

#include <string>
#include <vector>

namespace kro_wintest {

// The lines posted since the last call, oldest first.
std::vector<std::string> console_lines();

}  // namespace kro_wintest
