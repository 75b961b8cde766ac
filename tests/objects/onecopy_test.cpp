// onecopy_test.cpp - a legacy patcher opened twice by single-copy loading:
// its window is found and shown again instead of a second copy, and its
// boxes take their fonts from the legacy font numbers.
//
// The window the test registers is a window object ("jwind") of a test
// owner that names the patcher and its file, as the window list answers the
// loader.
#include "kro/onecopy.h"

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
#include "kro/path.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"

using kro_native::as_method;
using kro_test::console_texts;

namespace {

// The owner of a stand-in window: the patcher it shows and its file.
struct WindowOwner {
    t_object ob;
    void *obex;
    t_symbol *filepath;
    t_object *patcher;
};

std::vector<WindowOwner *> g_windows;  // the test's window owners
std::vector<t_object *> g_winds;       // their window objects

t_class *owner_class()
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

TEST_F(OnecopyTest, OpeningTwiceGivesTheSamePatcherMadeVisible)
{
    auto *p = static_cast<t_object *>(onecopy_fileload("onecopy_legacy.txt", folder_));
    ASSERT_NE(p, nullptr);
    t_object *view = jpatcher_get_firstview(p);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(patcherview_get_visible(view), 1);
    show_in_window(p, "onecopy_legacy.txt");
    reinterpret_cast<t_jpatcherview *>(view)->visible = 0;  // the window was hidden meanwhile
    EXPECT_EQ(onecopy_fileload("onecopy_legacy.txt", folder_), p);
    EXPECT_EQ(jpatcher_get_firstview(p), view);
    EXPECT_EQ(patcherview_get_visible(view), 1);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
    EXPECT_EQ(onecopy_fileload("nosuch.txt", folder_), nullptr);
    object_free(p);
}

TEST_F(OnecopyTest, LegacyBoxesTakeTheFontOfTheirFontNumber)
{
    auto *p = static_cast<t_object *>(onecopy_fileload("onecopy_legacy.txt", folder_));
    ASSERT_NE(p, nullptr);
    std::vector<std::string> classes;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) {
        EXPECT_EQ(jbox_get_fontname(b), gensym("Geneva"));
        EXPECT_DOUBLE_EQ(jbox_get_fontsize(b), 9.0);
        t_object *o = jbox_get_object(b);
        classes.push_back(o ? object_classname(o)->s_name : "<none>");
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"+", "onecopy"}));
    object_free(p);
}

}  // namespace
