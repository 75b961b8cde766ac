// externals_core_test.cpp - externals end to end on Windows: the program is
// the whole core linked as "kroplay.exe" and exporting the interface; the
// SDK's example "hello.qze", built against libkroplay.a, makes its class;
// a text file posts its loader error once until the low-priority queue has
// run; a library without main stays loaded until quit and goes first.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/external.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "platform/externalmodules.h"
#include "platform/mainget.h"
#include "support/console.h"
#include "files/external_internal.h"
#include "kernel/qelem_internal.h"

namespace {

using Lines = std::vector<std::string>;

// The path id of the program's own folder, where the externals are.
int16_t program_folder()
{
    std::string app = main_get_appfilename();
    return path_fromfsref(app.substr(0, app.rfind('\\')).c_str());
}

TEST(WinExternalsCore, LoadedExternalsMakeTheirClassesAndFailuresPostOncePerQueueRun)
{
    int16_t folder = program_folder();
    ASSERT_NE(folder, 0);
    sched_dequeue();
    kro_test::console_texts();

    ASSERT_EQ(external_load("hello.qze", folder, gensym("hello")), 0);
    t_class *hello = class_findbyname(gensym("box"), gensym("hello"));
    ASSERT_NE(hello, nullptr);
    t_atom whom;
    atom_setsym(&whom, gensym("kroplay"));
    auto *x = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("hello"), 1, &whom));
    ASSERT_NE(x, nullptr);
    object_free(x);
    EXPECT_TRUE(kro_test::console_texts().empty());

    // Two boxes of a broken external before the queue runs: its lines once.
    const std::string app = main_get_appfilename();
    const Lines bad_lines{"Error 193 loading external bad",
                          app.substr(0, app.rfind('\\') + 1) + "bad.qze: not a 64-bit Windows library (error 193)"};
    EXPECT_EQ(external_load("bad.qze", folder, gensym("bad")), -1);
    EXPECT_EQ(external_load("bad.qze", folder, gensym("bad")), -1);
    EXPECT_EQ(kro_test::console_texts(), bad_lines);
    sched_dequeue();  // the low-priority queue empties the failure cache
    EXPECT_EQ(external_load("bad.qze", folder, gensym("bad")), -1);
    EXPECT_EQ(kro_test::console_texts(), bad_lines);

    EXPECT_EQ(external_load("nomain.qze", folder, gensym("nomain")), -1);
    EXPECT_EQ(kro_test::console_texts(), Lines{"invalid external nomain, undefined main"});
    EXPECT_NE(GetModuleHandleA("nomain.qze"), nullptr);

    // At quit: the newer library goes first.
    external_modulefreeall();
    EXPECT_EQ(kro_test::console_texts(), Lines{"nomain unloaded before hello"});
    EXPECT_EQ(GetModuleHandleA("hello.qze"), nullptr);
    sched_dequeue();
}

}  // namespace
