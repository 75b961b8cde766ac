// classsetup_test.cpp - the class set-up order of jpatcher_api_init, the
// registration of the ".json" file format with "kro", and the hooks it
// installs first.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/classsetup.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/uishims.h"
#include "patcher/jpatcher_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// Start-up.

std::vector<std::string> g_kro_heard;
t_class *g_kro_standin = nullptr;

void *standin_new(t_symbol *, kro_int, t_atom *) { return object_alloc(g_kro_standin); }

void standin_fileformat(t_object *, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = s->s_name;
    for (kro_int i = 0; i < ac; i++)
        line += std::string(" ") + atom_getsym(&av[i])->s_name;
    g_kro_heard.push_back(line);
}

// Runs the library start-up twice with a recording stand-in bound to "kro" and
// says what differs from the expected order and messages ("" when nothing).
std::string startup_mismatch()
{
    const std::vector<std::string> order = {
        "jpatcher_syms_init", "jpatcher_api_initkeycodes", "jgraphics_init", "mgraphics_initclass",
        "jpatcher_initclass", "patcherview_initclass", "jwind_initclass", "hostwind_initclass",
        "jpatchline_initclass", "jpatchercontroller_initclass", "jundo_initclass", "jsonreader_initclass",
        "jsonwriter_initclass", "localize_init", "jnewobj_initclass", "textfield_initclass", "jinlet_initclass",
        "joutlet_initclass", "clipboard_initclass", "jkrowindow_initclass", "jweb_initclass", "qd_initclass",
        "jbpatcher_initclass", "jpatcherholder_initclass", "jgraphics_tester_initclass", "jdatatest_initclass",
        "indexmap_initclass", "jdataview_initclass", "jinspector_initclass", "jdrag_initclass",
        "wiretap_initclass", "jbogus_initclass", "jclue_initclass", "docwindow_initclass", "jed_initclass",
        "jpreset_initclass", "boxlayer_initclass", "objectpalette_definepreferences",
        "jpatcher_registerfileformats",
    };
    if (jpatcher_api_stepnames() != order)
        return "the steps are not in their fixed order";

    // A recording stand-in takes the place of "kro" for the run.
    g_kro_standin = class_new("patcherlib_test_kro", as_method(standin_new), nullptr, sizeof(t_object), nullptr,
                              A_GIMME, 0);
    class_addmethod(g_kro_standin, as_method(standin_fileformat), "fileformat", A_GIMME, 0);
    class_register(_common_symbols->s_nobox, g_kro_standin);
    auto *standin = static_cast<t_object *>(object_new(_common_symbols->s_nobox, gensym("patcherlib_test_kro")));
    t_object *kro = _common_symbols->s_kro->s_thing;
    _common_symbols->s_kro->s_thing = standin;
    jpatcher_api_init();
    jpatcher_api_init();  // the second call does nothing
    _common_symbols->s_kro->s_thing = kro;
    object_free(standin);

    if (g_kro_heard != std::vector<std::string>{"fileformat .json JSON"})
        return "\"kro\" heard " + std::to_string(g_kro_heard.size()) + " messages, not one \"fileformat .json JSON\"";
    if (!class_findbyname(_common_symbols->s_nobox, _common_symbols->s_jpatcher))
        return "no class \"jpatcher\"";
    return "";
}

// The start-up runs once per process, and other tests of this program run it
// first: the check runs in a fresh process of its own.
TEST(PatcherLibraryDeathTest, StartUpRunsOnceInItsFixedOrderAndRegistersTheJsonFormatWithKro)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string mismatch = startup_mismatch();
            std::fprintf(stderr, "%s\n", mismatch.empty() ? "start-up as expected" : mismatch.c_str());
            std::fflush(stderr);
            std::_Exit(mismatch.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "start-up as expected");
}

// Every step of the fixed order is set up by exactly one room, and no room
// sets up a step that the order leaves out.
TEST(ClassSetup, EachStepOfTheOrderBelongsToOneRoom)
{
    const std::vector<std::string> problems = classsetup_check();
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// The colours by number read the application's palette and box colour table
// once the set-up has installed its hooks.
TEST(ClassSetup, ColoursByNumberReadThePaletteAndTheBoxColourTable)
{
    jpatcher_api_init();
    for (kro_int index : {0, 5, 21, 47}) {
        t_rgbcolor want = {};
        palette_getcolor(nullptr, index, &want);
        t_jrgba got = {};
        set_jrgba_from_palette_index(index, &got);
        EXPECT_EQ(got.red, want.red / 65535.0) << index;
        EXPECT_EQ(got.green, want.green / 65535.0) << index;
        EXPECT_EQ(got.blue, want.blue / 65535.0) << index;
    }
    const t_rgbcolor entry = {0x9999, 0x9999, 0xFFFF};  // a box colour table entry at start-up
    const t_jrgba colour = {entry.red / 65535.0, entry.green / 65535.0, entry.blue / 65535.0, 1.0};
    EXPECT_EQ(get_boxcolor_index_from_jrgba(&colour), boxcolor_rgb2index(&entry));
    EXPECT_NE(get_boxcolor_index_from_jrgba(&colour), -1);
}

}  // namespace
