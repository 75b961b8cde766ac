// externals_test.cpp - externals as Windows libraries, loaded by a program
// named kroplay.exe whose exports they import: the entry point runs and
// reaches the program, failures post their lines, and the libraries are
// unloaded at quit, the newest first.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/externalmodules.h"
#include "platform/win/console_double.h"

namespace {

// The full name of a file beside the program.
std::string beside_program(const char *name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.rfind('\\') + 1) + name;
}

using Lines = std::vector<std::string>;

TEST(WinExternals, ALibraryRunsItsMainAndTheFailuresPostTheirLines)
{
    kro_wintest::console_lines();
    void *module = nullptr;
    t_externalentry entry = external_loadmodule(beside_program("hello.qze").c_str(), "hello", &module);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(entry(module), 0);
    EXPECT_EQ(kro_wintest::console_lines(), Lines{"hello from a library"});  // through the program's exported post

    // A library the system cannot load names its file and says why in words.
    struct Case {
        const char *file, *classname, *line, *why;  // why: null for no second line
        bool stays_loaded;
    } cases[] = {
        {"bad.qze", "bad", "Error 193 loading external bad", "not a 64-bit Windows library (error 193)", false},
        {"missing.qze", "missing", "Error 126 loading external missing", "no such file (error 126)", false},
        {"needsdll.qze", "needsdll", "Error 126 loading external needsdll",
         "a library it needs was not found (error 126)", false},
        {"nomain.qze", "nomain", "invalid external nomain, undefined main", nullptr, true},
    };
    for (const Case &c : cases) {
        module = &module;
        const std::string file = beside_program(c.file);
        EXPECT_EQ(external_loadmodule(file.c_str(), c.classname, &module), nullptr) << c.file;
        const Lines expected = c.why ? Lines{c.line, file + ": " + c.why} : Lines{c.line};
        EXPECT_EQ(kro_wintest::console_lines(), expected);
        EXPECT_EQ(module != nullptr, c.stays_loaded) << c.file;
    }
    EXPECT_NE(GetModuleHandleA("nomain.qze"), nullptr);

    // At quit: the newest first, and nothing stays loaded.
    external_modulefreeall();
    EXPECT_EQ(kro_wintest::console_lines(), (Lines{"nomain unloaded before hello", "hello unloaded"}));
    EXPECT_EQ(GetModuleHandleA("nomain.qze"), nullptr);
    EXPECT_EQ(GetModuleHandleA("hello.qze"), nullptr);
    external_modulefreeall();  // an empty list: nothing
    EXPECT_TRUE(kro_wintest::console_lines().empty());
}

}  // namespace
