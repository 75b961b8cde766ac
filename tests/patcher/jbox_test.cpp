// jbox_test.cpp - the box base's life cycle: what jbox_new sets up, ids and
// their replacement, the dictionary form, the newest-object pointers, the
// creation flags, and handing borrowed iolets back when a box is freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "kro/attr.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/inlet.h"
#include "kro/jpatcher.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/outlet.h"
#include "kro/sysqelem.h"
#include "kro/textfield.h"
#include "patcher/jbox_fixture.h"
#include "support/console.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/textfield_internal.h"
#include "kernel/outlet_internal.h"
#include "kernel/inlet_internal.h"
#include "obex/sysqelem_internal.h"

using namespace kro_test;

namespace {

// Checks the box base from creation to release, mostly through boxes made in the fixture's
// patcher. A box is built by jbox_new, given its presented object, and then completed by
// jbox_ready; the tests look at the fields, registrations and notifications this leaves behind.
// Dictionary tests pass the patcher first and the dictionary second, and free the dictionary
// themselves. The patcher, the recorded notifications and the creation flags are set up afresh for
// each test, whereas the list of renames is a global that a test must clear before use.
class Box : public BoxTest {};

// Compares exactly, without a tolerance, since these rectangles should hold plain zeros and not
// computed values.
bool is_zero(const t_rect &r) { return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0; }

TEST_F(Box, MadeWithoutADictionaryGetsAFreshIdZeroRectsThePatchersFontAndWhite)
{
    // SetUp has already registered this class, so the existing one comes back and the 0 passed
    // here has no effect; its colour and font flags stay.
    t_class *c = testbox_class("jboxtest", 0);
    // Allocated by hand and not through make(), so the state between jbox_new and jbox_ready can
    // be examined.
    auto *b = static_cast<t_jbox *>(object_alloc(c));
    t_object *sentinel = reinterpret_cast<t_object *>(patcher);
    // Any recognisable non-null pointer would do here; the patcher is simply at hand.
    g_kro_newest = sentinel;
    t_atom a = obj(reinterpret_cast<t_object *>(patcher));
    ASSERT_EQ(jbox_new(b, JBOX_NEW_TEXTFIELD | JBOX_NEW_TEXT, 1, &a), 0);
    EXPECT_EQ(g_kro_newest, sentinel);  // unchanged across jbox_new
    g_kro_newest = nullptr;
    EXPECT_EQ(std::string(b->id->s_name).rfind("obj-", 0), 0u);
    EXPECT_EQ(b->patcher, patcher);
    EXPECT_TRUE(is_zero(b->patching_rect));
    EXPECT_TRUE(is_zero(b->presentation_rect));
    EXPECT_EQ(b->fontname, patcher->default_fontname);
    // The expected size is narrowed to float and widened again to match the stored value. A
    // default such as 12.1 has no exact float form, so comparing with the unrounded double would
    // fail.
    EXPECT_EQ(b->fontsize, double(float(patcher->default_fontsize)));
    const t_jrgba white{1, 1, 1, 1};
    EXPECT_EQ(jrgba_compare(&b->color, &white), 1);
    EXPECT_EQ(b->useimagebuffer, 1);
    EXPECT_EQ(b->varname, _common_symbols->s_empty);

    // Must come before jbox_ready, in the same order as testbox_new, because a user-interface box
    // presents itself.
    b->object = reinterpret_cast<t_object *>(b);
    jbox_ready(b);
    EXPECT_EQ(_common_symbols->s_g_kro_newest_box->s_thing, reinterpret_cast<t_object *>(b));
    EXPECT_EQ(box_notes().back(), "newobject");
    // Validated: the size minimum applies, and a text field (when its class
    // is registered) widens the box to one "M" plus margins.
    double minwidth = 10;
    if (b->textfield) {
        double w = 0, h = 0, mw = 0;
        textfield_getlayoutinfo(reinterpret_cast<t_textfield *>(b->textfield), 1, &w, &h, nullptr, &mw, nullptr);
        minwidth = std::max(minwidth, mw);
    }
    // With a text field the width is the larger of 10 and the measured minimum; without one it is
    // exactly 10.
    EXPECT_EQ(b->patching_rect.width, minwidth);
    EXPECT_TRUE(is_zero(b->presentation_rect));
}

TEST_F(Box, ADictionaryIdThatAnotherBoxHoldsIsReplacedAndTheRenamingRecorded)
{
    // The list outlives a single test, so old entries would upset the count below. TearDown puts
    // the patcher's own rename hook back.
    g_renames.clear();
    jbox_set_namechange_fn(record_rename);
    t_jbox *first = make();
    t_dictionary *d = dictionary_new();
    // Provokes a clash: the first box is still alive and holds this id when the second asks for
    // it.
    dictionary_appendsym(d, _common_symbols->s_id, first->id);
    t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
    auto *second = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 2, av));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->id, first->id);
    // One entry is expected, old id first and new id second, so that references to the old id can
    // be mapped to the box that replaced it.
    ASSERT_EQ(g_renames.size(), 1u);
    EXPECT_EQ(g_renames[0].first, first->id->s_name);
    EXPECT_EQ(g_renames[0].second, second->id->s_name);

    dictionary_appendsym(d, _common_symbols->s_id, gensym("obj-999"));  // replaces the entry
    auto *third = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 2, av));
    // No box holds obj-999, so the id from the dictionary is kept as it is.
    EXPECT_STREQ(third->id->s_name, "obj-999");
    object_free(d);
}

TEST_F(Box, AHiddenPatcherFlagHidesNewBoxesAndADictionaryKeyOverridesIt)
{
    patcher->hidenext = 1;
    // No dictionary is given here, so the patcher's flag alone decides.
    EXPECT_EQ(make()->hidden, 1);
    t_dictionary *d = dictionary_new();
    // An explicit 0 must count as a value; treating it like a missing key would leave the box
    // hidden.
    dictionary_appendlong(d, _common_symbols->s_hidden, 0);
    t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
    auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 2, av));
    EXPECT_EQ(b->hidden, 0);
    object_free(d);
}

TEST_F(Box, ADictionaryGivesRectanglesAndStackingOrder)
{
    t_jbox *back = make();
    t_dictionary *d = dictionary_new();
    t_rect r{10, 20, 30, 40};
    dictionary_appendtrect(d, _common_symbols->s_patching_rect, &r);
    // Without this key a new box goes to the back and would be the patcher's first object. With it
    // the box lands after the existing one and becomes the last.
    dictionary_appendlong(d, _common_symbols->s_orderfront, 1);
    t_atom av[2] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(d))};
    auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 2, av));
    EXPECT_EQ(b->patching_rect.x, 10);
    EXPECT_EQ(b->patching_rect.height, 40);
    EXPECT_EQ(jpatcher_getlastobject(patcher), reinterpret_cast<t_object *>(b));
    EXPECT_EQ(jpatcher_getfirstobject(patcher), reinterpret_cast<t_object *>(back));
    object_free(d);

    d = dictionary_new();  // an older record names it "rect"
    dictionary_appendtrect(d, _common_symbols->s_rect, &r);
    // The argument still points at the dictionary freed above, so it must be redirected before the
    // next creation.
    av[1] = obj(reinterpret_cast<t_object *>(d));
    b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest"), 2, av));
    EXPECT_EQ(b->patching_rect.y, 20);
    object_free(d);
}

TEST_F(Box, ADictionaryConstructorWithoutAPatcherFailsWithAConsoleError)
{
    // The extra class flag makes the constructor take a lone dictionary, with no patcher argument
    // in front of it.
    testbox_class("jboxtest_dict", 0, CLASS_FLAG_NEWDICTIONARY);
    console_texts();
    t_dictionary *d = dictionary_new();
    t_atom a = obj(reinterpret_cast<t_object *>(d));
    EXPECT_EQ(object_new_typed(_common_symbols->s_box, gensym("jboxtest_dict"), 1, &a), nullptr);
    auto lines = console_texts();
    // Stops the test here if nothing was posted, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("no patcher in box dictionary constructor"), std::string::npos);

    // The patcher now travels inside the dictionary under this key, and the same creation call
    // succeeds.
    dictionary_appendobject(d, _common_symbols->s_hash_P, reinterpret_cast<t_object *>(patcher));
    auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("jboxtest_dict"), 1, &a));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->patcher, patcher);
    dictionary_chuckentry(d, _common_symbols->s_hash_P);  // the dictionary would free the patcher
    object_free(d);
}

TEST_F(Box, UserInterfaceBoxesAreRegisteredInTheBoxNameSpace)
{
    t_jbox *b = make();
    t_symbol *ns = nullptr, *name = nullptr;
    ASSERT_EQ(object_findregisteredbyptr(&ns, &name, b), 0);
    EXPECT_EQ(ns, _common_symbols->s_box);
    t_object *self = nullptr;
    // The box finds itself under this key because its presented object is the box itself.
    ASSERT_EQ(object_obex_lookup(b, _common_symbols->s_hash_B, &self), 0);
    EXPECT_EQ(self, reinterpret_cast<t_object *>(b));
}

TEST_F(Box, CreationFlagsSetTheirFields)
{
    // Each row pairs a creation flag with the byte offset of the field it controls, so one loop
    // can check them all. The offset is read as a single char, so a row suits only one-byte
    // fields.
    struct Case {
        kro_int flag;
        std::size_t field;
        char expected;
    };
    // Border is the inverted case: it is 1 with no flags, and JBOX_NEW_NOBORDER clears it. The
    // other flags turn their field on.
    const Case cases[] = {
        {0, offsetof(t_jbox, border), 1},
        {JBOX_NEW_NOBORDER, offsetof(t_jbox, border), 0},
        {JBOX_NEW_DRAWFIRSTIN, offsetof(t_jbox, drawfirstin), 1},
        {JBOX_NEW_DRAWINLAST, offsetof(t_jbox, drawinlast), 1},
        {JBOX_NEW_NOGROW, offsetof(t_jbox, nogrow), 1},
        {JBOX_NEW_GROWY, offsetof(t_jbox, growy), 1},
        {JBOX_NEW_GROWBOTH, offsetof(t_jbox, growboth), 1},
        {JBOX_NEW_IGNORECLICK, offsetof(t_jbox, ignoreclick), 1},
        {JBOX_NEW_CANHILITE, offsetof(t_jbox, canhilite), 1},
        {JBOX_NEW_BACKGROUND, offsetof(t_jbox, background), 1},
        {JBOX_NEW_MOUSEDRAGDELTA, offsetof(t_jbox, mousedragdelta), 1},
        {JBOX_NEW_DRAWIOLOCKED, offsetof(t_jbox, drawiolocked), 1},
        {JBOX_NEW_DRAWBACKGROUND, offsetof(t_jbox, drawbackground), 1},
        {JBOX_NEW_INSPECTBOX, offsetof(t_jbox, inspectbox), 1},
    };
    for (const Case &c : cases) {
        t_jbox *b = make(c.flag);
        EXPECT_EQ(reinterpret_cast<char *>(b)[c.field], c.expected) << "flag " << c.flag;
    }
    EXPECT_NE(make(JBOX_NEW_TEXT)->text, nullptr);
    EXPECT_EQ(make(0)->text, nullptr);
}

TEST_F(Box, RedrawFlagsTheLevelOnly)
{
    t_jbox *b = make();
    // Creation may already have raised the level, so it is cleared to make the next value come
    // from the call under test.
    b->redrawlevel = 0;
    jbox_redrawcontents(b);
    // A contents redraw marks level 1 and a full redraw level 2.
    EXPECT_EQ(b->redrawlevel, 1);
    jbox_redraw(b);
    EXPECT_EQ(b->redrawlevel, 2);
}

TEST_F(Box, ARedrawQueuesThePatchersRedrawOnlyWhileItHasAView)
{
    // Without a view nobody hears the redraw: nothing goes to the paced
    // queue (a document of thousands of patchers run without a display
    // ended seconds after its work). With one it is queued.
    t_jbox *b = make();
    auto *redraw = reinterpret_cast<t_sysqelem *>(patcher->redrawqelem);
    jbox_redraw(b);
    EXPECT_EQ(b->redrawlevel, 2);
    // Unsetting doubles as the probe: -1 means nothing was queued, 0 means a pending entry was
    // removed. It also leaves the queue empty for the second half.
    EXPECT_EQ(sysqelem_unset(redraw), -1);  // not queued
    t_object *view = reinterpret_cast<t_object *>(make());  // stands for a view: only listed
    jpatcher_linkview(patcher, view);
    jbox_redrawcontents(b);
    EXPECT_EQ(sysqelem_unset(redraw), 0);
    linklist_chuckobject(patcher->views, view);
}

TEST_F(Box, AChangeOfOwnPaintAttributeRepaintsTheBox)
{
    t_jbox *b = make();
    struct Case {
        const char *attr;
        void *sender;
        char level;
    };
    // A repaint needs both a paint attribute and the box itself as sender. Font size from the box
    // gives level 2, hidden from the box gives 0, and font size sent by the patcher gives 0.
    const Case cases[] = {{"fontsize", b, 2}, {"hidden", b, 0}, {"fontsize", patcher, 0}};
    for (const Case &c : cases) {
        b->redrawlevel = 0;
        jbox_notify(b, nullptr, _common_symbols->s_attr_modified, c.sender, object_attr_get(b, gensym(c.attr)));
        EXPECT_EQ(b->redrawlevel, c.level) << c.attr;
    }
}

// Fills the constructor slot that class_new asks for; instances come straight from object_alloc,
// so it is not run here.
void *inner_new() { return nullptr; }

// An ordinary object with two inlets and two outlets, for an object box.
t_object *make_presented_object()
{
    // Kept across calls so that the class is registered once.
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("jboxtest_inner", kro_native::as_method(inner_new), nullptr, sizeof(t_object), nullptr, 0);
        class_register(_common_symbols->s_nobox, c);
    }
    auto *o = static_cast<t_object *>(object_alloc(c));
    // The object itself serves as its leftmost inlet, so one extra inlet makes two. Outlets have
    // no such built-in first one and need two calls.
    c_inlet_new(o, o, nullptr, nullptr);
    c_outlet_new(o, nullptr);
    c_outlet_new(o, nullptr);
    return o;
}

TEST_F(Box, ABoxPresentingAnotherObjectShowsItsIoletsAndHandsThemBackWhenFreed)
{
    t_jbox *b = make();
    // testbox_new made the box present itself; that link is cleared before another object takes
    // its place.
    b->object = nullptr;
    t_object *inner = make_presented_object();
    jbox_setinlet(b, inner);
    EXPECT_EQ(b->drawfirstin, 1);
    EXPECT_EQ(jbox_numinlets(b), 2);
    EXPECT_EQ(jbox_numoutlets(b), 2);
    EXPECT_EQ(jbox_getinlet(b, 0), inner);
    EXPECT_NE(jbox_getoutlet(b, 1), nullptr);
    // Valid outlet indexes are 0 and 1, and an index past the end gives null.
    EXPECT_EQ(jbox_getoutlet(b, 2), nullptr);
    EXPECT_EQ(jbox_getclassname(b), gensym("jboxtest_inner"));
    object_free(b);      // must not free the inner object's records
    object_free(inner);  // the sanitizer would report a double free
}

} // namespace
