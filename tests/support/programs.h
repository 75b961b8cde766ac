// programs.h - the outside programs a test runs, looked up on PATH before it
// runs them. A missing one fails the test at once with its name and the
// Debian package that brings it (scripts/packages lists them all), where the
// test would otherwise wait for a window or an answer until its time-out.
//
//   ASSERT_TRUE(kro_test::programs_present({{"xwininfo", "x11-utils"}}));
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace kro_test {

// Whether an executable of that name stands in a folder of PATH.
inline bool program_on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Success when every program (name, package) is on PATH; otherwise a failure
// that names each missing one with its package.
inline ::testing::AssertionResult programs_present(
    std::initializer_list<std::pair<const char *, const char *>> programs)
{
    std::string missing;
    for (const auto &[name, package] : programs)
        if (!program_on_path(name))
            missing += std::string(missing.empty() ? "" : "; ") + name + " is missing (Debian package " + package +
                       ")";
    if (missing.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing;
}

}  // namespace kro_test
