// locales.h - locales made for a test: compiled by make_locales.sh (beside
// this file) into the folder "locales" beside the test program, and found
// through LOCPATH, so that the system need not have them installed. Made
// once; later runs find them there.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

// The fixtures' folder (tests/fixtures), the generated source's.
const char *kro_fixtures_dir();

namespace kro_test {

// Makes the locales named (such as "de_DE.ISO-8859-1") and points LOCPATH at
// them. Before any thread that reads locales starts. Fails with what
// make_locales.sh said (it names the package that is missing).
inline ::testing::AssertionResult use_locales(std::initializer_list<const char *> names)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return ::testing::AssertionFailure() << "the test program's folder is unknown";
    std::string folder(exe, size_t(n));
    folder = folder.substr(0, folder.rfind('/')) + "/locales";
    const std::string script = std::string(KRO_FIXTURES_DIR) + "/../support/make_locales.sh";
    std::vector<std::string> args = {"bash", script, folder};
    args.insert(args.end(), names.begin(), names.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv.data(), environ) != 0)
        return ::testing::AssertionFailure() << "bash could not be started to make the locales";
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the locales could not be made (see make_locales.sh's line above)";
    setenv("LOCPATH", folder.c_str(), 1);
    return ::testing::AssertionSuccess();
}

}  // namespace kro_test
