// jpatcherservices_test.cpp - services of a patcher: conspicuous errors
// listed once in a shown patcher, held weakly and posted plainly without a
// window; the search through a patcher tree by class name, text and
// scripting name; and the listing of the files a patcher depends on.
// Kept with the editor: it needs the patcher view's class (patcherview_initclass), which is the editor's.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/jpatcherservices.h"
#include "kro/jundo.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/sysmem.h"
#include "../patcher/edit_fixture.h"
#include "support/kernel_env.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jpatcherservices_internal.h"

using namespace kro_test;

namespace {

// A shown view in a window, as far as the patcher can tell: "visible" 1 and
// a holder of the window class.
struct StubView {
    t_object ob;        // object header
    kro_int visible;    // "visible"
    t_object *holder;   // its window
};

void stubview_getholder(StubView *v, t_object **out) { *out = v->holder; }

t_class *stub_class(const char *name)
{
    t_symbol *ns = S("x_servicestest");  // a name space of its own: "jwind" is a real class name
    if (t_class *c = class_findbyname(ns, S(name)))
        return c;
    t_class *c = class_new(name, nullptr, nullptr, sizeof(StubView), nullptr, 0);
    class_addattr(c, attr_offset_new("visible", _common_symbols->s_long, 0, nullptr, nullptr,
                                     offsetof(StubView, visible)));
    class_addmethod(c, kro_native::as_method(stubview_getholder), "getholder", A_CANT, 0);
    class_register(ns, c);
    return c;
}

class Services : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        patcherview_initclass();
        jundo_initclass();
    }
    // A patcher inside a new box of p (the box owns nothing: the test frees it).
    t_jpatcher *inside(t_jbox *holder)
    {
        auto *sub = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        sub->box = holder;
        holder->object = &sub->p_ob;
        return sub;
    }
    void release(t_jpatcher *sub)
    {
        sub->box->object = &sub->box->b_ob;
        sub->box = nullptr;
        object_free(sub);
    }
};

TEST_F(Services, AnObtrusiveErrorIsListedOnceAndHoldsItsObjectWeakly)
{
    t_jbox *a = box(0, 0);
    jpatcher_error_obtrusive(patcher, &a->b_ob, "no window here");
    EXPECT_EQ(jpatcher_obtrusiveerror_count(patcher), 0);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"no window here"});

    auto *window = static_cast<t_object *>(object_alloc(stub_class("jwind")));
    auto *view = static_cast<StubView *>(object_alloc(stub_class("x_stubview")));
    view->visible = 1;
    view->holder = window;
    linklist_append(patcher->views, view);
    jpatcher_error_obtrusive(patcher, &a->b_ob, "shown once");
    jpatcher_error_obtrusive(patcher, &a->b_ob, "shown once");
    jpatcher_error_obtrusive(patcher, nullptr, "second");
    ASSERT_EQ(jpatcher_obtrusiveerror_count(patcher), 2);
    t_object *who = nullptr;
    const char *text = nullptr;
    ASSERT_EQ(jpatcher_get_obtrusiveerror(patcher, 0, &who, &text), 0);
    EXPECT_EQ(who, &a->b_ob);
    EXPECT_STREQ(text, "shown once");

    object_free(a);  // the entry forgets it
    ASSERT_EQ(jpatcher_get_obtrusiveerror(patcher, 0, &who, &text), 0);
    EXPECT_EQ(who, nullptr);
    EXPECT_STREQ(text, "shown once");
    EXPECT_EQ(jpatcher_clear_obtrusiveerror(patcher, 0), 0);
    ASSERT_EQ(jpatcher_get_obtrusiveerror(patcher, 0, &who, &text), 0);
    EXPECT_STREQ(text, "second");
    EXPECT_EQ(jpatcher_get_obtrusiveerror(patcher, 1, &who, &text), -1);
    EXPECT_EQ(who, nullptr);
    linklist_chuckobject(patcher->views, view);
    object_free(view);
    object_free(window);
}

TEST_F(Services, FindMatchesClassNamesTextsAndNamesThroughTheTree)
{
    box(0, 0, 60, 20, "alpha");
    box(0, 50, 60, 20, "Beta");
    t_jbox *holder = box(0, 100);
    t_jpatcher *sub = inside(holder);
    t_atom a = obj(&sub->p_ob);
    for (int i = 0; i < 2; i++)
        object_new_typed(S("box"), S("iotest"), 1, &a);

    struct Case {
        const char *text;
        kro_int flags;
        kro_int here;    // boxes found in the patcher
        kro_int below;   // found in the subpatcher
    };
    const Case cases[] = {
        {"IOT", JPATCHER_FIND_CLASS, 2, 2},  // the holder's object is the subpatcher: class "jpatcher"
        {"iot", JPATCHER_FIND_CLASS | JPATCHER_FIND_WHOLE, 0, 0},
        {"iotest", JPATCHER_FIND_CLASS | JPATCHER_FIND_WHOLE, 2, 2},
        {"IOT", JPATCHER_FIND_CLASS | JPATCHER_FIND_CASE, 0, 0},
        {"beta", JPATCHER_FIND_NAME, 1, 0},
        {"beta", JPATCHER_FIND_NAME | JPATCHER_FIND_CASE, 0, 0},
        {"", JPATCHER_FIND_CLASS | JPATCHER_FIND_NAME, 0, 0},
    };
    for (const Case &k : cases) {
        kro_int count = -1, pcount = -1;
        t_atom *ids = nullptr, *pairs = nullptr;
        ASSERT_EQ(jpatcher_find(patcher, k.text, k.flags, &count, &ids, &pcount, &pairs), 0) << k.text;
        EXPECT_EQ(count, k.here) << k.text << " " << k.flags;
        if (k.below) {
            ASSERT_EQ(pcount, 1) << k.text;
            EXPECT_EQ(atom_getsym(&pairs[0]), jpatcher_getpatcherid(sub));
            EXPECT_EQ(atom_getlong(&pairs[1]), k.below);
        } else {
            EXPECT_EQ(pcount, 0) << k.text;
        }
        sysmem_freeptr(ids);
        sysmem_freeptr(pairs);
    }
    kro_int count = 0;
    EXPECT_EQ(jpatcher_find(patcher, "x", 1, &count, nullptr, nullptr, nullptr), -1);
    release(sub);
}

TEST_F(Services, ListingFilesNamesTheSubpatcherFilesBetweenAHeadAndARule)
{
    patcher->name = S("main.kropat");
    t_jbox *holder = box(0, 0);
    t_jpatcher *sub = inside(holder);
    char name[KRO_PATH_MAX] = "";
    short folder = 0;
    ASSERT_EQ(path_frompathname(kro_fixture_path("patcher").c_str(), &folder, name), 0);
    sub->pathid = folder;
    sub->name = S("voice.kropat");
    sub->filename = S("voice.kropat");
    console_texts();
    jpatcher_listfiles(patcher);
    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Externals and subpatcher files for main.kropat:");
    EXPECT_NE(lines[1].find("patcher/voice.kropat"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "--------------");
    release(sub);
}

}  // namespace
