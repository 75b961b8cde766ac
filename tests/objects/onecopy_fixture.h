// onecopy_fixture.h - a folder of legacy patchers opened by single-copy
// loading, and stand-in windows registered for the patchers opened
// (tests/objects/onecopy_test.cpp, tests/editor/onecopywindow_test.cpp).
//
// The window the test registers is a window object ("jwind") of a test
// owner that names the patcher and its file, as the window list answers the
// loader.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/fontinfo.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objnew.h"
#include "kro/onecopy.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "obex/fontinfo_internal.h"
#include "files/onecopy_internal.h"

namespace onecopy {

using kro_native::as_method;
using kro_test::console_texts;

// The owner of a stand-in window: the patcher it shows and its file.
struct WindowOwner {
    t_object ob;
    void *obex;
    t_symbol *filepath;
    t_object *patcher;
};

inline std::vector<WindowOwner *> g_windows;  // the test's window owners
inline std::vector<t_object *> g_winds;       // their window objects

inline t_class *owner_class()
{
    static t_class *c = [] {
        t_class *k = class_new("onecopytest_owner", nullptr, nullptr, sizeof(WindowOwner), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(WindowOwner, obex)));
        class_addattr(k, attr_offset_new("filepath", _common_symbols->s_symbol, 0, nullptr, nullptr,
                                         kro_int(offsetof(WindowOwner, filepath))));
        class_addattr(k, attr_offset_new("patcher", _common_symbols->s_object, 0, nullptr, nullptr,
                                         kro_int(offsetof(WindowOwner, patcher))));
        return k;
    }();
    return c;
}

class OnecopyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        kro_test_kernel_init();
        kro_test_patcher_api_init();
        fontinfo_init();
        onecopy_init();
    }
    void SetUp() override
    {
        char name[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(kro_fixture_path("patcher").c_str(), &folder_, name), 0);
        console_texts();
    }
    void TearDown() override
    {
        for (t_object *wind : g_winds)
            object_free(wind);
        g_winds.clear();
        for (WindowOwner *w : g_windows)
            object_free(w);
        g_windows.clear();
    }
    // Registers a window showing p, opened from file in the fixture folder.
    void show_in_window(t_object *p, const char *file)
    {
        char full[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_topathname(folder_, file, full), 0);
        auto *w = static_cast<WindowOwner *>(object_alloc(owner_class()));
        w->filepath = gensym(full);
        w->patcher = p;
        g_windows.push_back(w);
        t_atom a;
        atom_setobj(&a, &w->ob);
        g_winds.push_back(static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jwind, 1, &a)));
    }
    int16_t folder_ = 0;
};

}  // namespace onecopy
