// jbox_fixture.h - what the box base tests share: a user-interface box class
// built on the box header, a patcher to hold its boxes, and a recorder of the
// box notifications that also keeps the patcher's scripting-name table the
// way the patcher's own delivery does.
#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <string>
#include <utility>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherview.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/textfield.h"
#include "patcher/jbox_internal.h"
#include "support/atoms.h"
#include "support/creator.h"
#include "support/symbol_short.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/textfield_internal.h"

namespace kro_test {

// A box class whose record is the box header alone.
struct TestBox {
    t_jbox box;  // the box header
};

// Creation flags the next test box is made with.
inline kro_int &testbox_flags()
{
    static kro_int flags = 0;
    return flags;
}

// Every box notification since the fixture started: "name" per change.
inline std::vector<std::string> &box_notes()
{
    static std::vector<std::string> notes;
    return notes;
}

inline void *testbox_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<TestBox *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, testbox_flags(), ac, av) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.object = reinterpret_cast<t_object *>(x);
    jbox_ready(&x->box);
    return x;
}

inline void testbox_free(TestBox *x) { jbox_free(&x->box); }

// Test boxes take any message, so that outlets connect to them.
inline void testbox_anything(TestBox *, t_symbol *, kro_int, t_atom *) {}

// Registers a box class of that name in "box" once, with jbox_initclass flags.
inline t_class *testbox_class(const char *name, kro_int classflags, kro_int extraflags = 0)
{
    t_class *c = class_findbyname(_common_symbols->s_box, gensym(name));
    if (c)
        return c;
    c = class_new(name, kro_native::as_method(testbox_new), kro_native::as_method(testbox_free), sizeof(TestBox),
                  nullptr, A_GIMME, 0);
    c->c_flags |= extraflags;
    jbox_initclass(c, classflags);
    class_addmethod(c, kro_native::as_method(testbox_anything), "anything", A_GIMME, 0);
    class_register(_common_symbols->s_box, c);
    return c;
}

// The patcher's delivery, reduced to what the box tests observe.
inline void record_boxnotify(t_jpatcher *p, t_jbox *b, t_symbol *name)
{
    box_notes().push_back(name->s_name);
    if (name == _common_symbols->s_varname_set)
        hashtab_store(p->boxnames, b->varname, reinterpret_cast<t_object *>(b));
    else if (name == _common_symbols->s_varname_unset)
        hashtab_chuckkey(p->boxnames, b->varname);
}

// Box renames as (old name, new name), oldest first, for tests that install
// record_rename as the patcher's name-change hook.
inline std::vector<std::pair<std::string, std::string>> g_renames;

inline void record_rename(t_jpatcher *, t_symbol *oldname, t_symbol *newname)
{
    g_renames.emplace_back(oldname->s_name, newname->s_name);
}

class BoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jpatcher_initclass();
        testbox_class("jboxtest", JBOX_CLASS_COLOR | JBOX_CLASS_FONTATTR);
        jbox_set_boxnotify_fn(record_boxnotify);
        patcher = static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
        testbox_flags() = 0;
        box_notes().clear();
    }
    void TearDown() override
    {
        object_free(patcher);
        // Give the box base back the patcher's own hooks, as the class set-up installs them.
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        jbox_set_namechange_fn(jpatcher_appendnamechange);
    }
    // A new test box in the patcher, made with the creation flags given.
    t_jbox *make(kro_int flags = 0, const char *cls = "jboxtest")
    {
        testbox_flags() = flags;
        t_atom a = obj(reinterpret_cast<t_object *>(patcher));
        return reinterpret_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym(cls), 1, &a));
    }
    CreatorOrStandIn creator_;      // makes the patcher and the boxes
    t_jpatcher *patcher = nullptr;  // owns every box made by make()
};

inline constexpr const char *kFont = "Liberation Sans";  // the font every text measurement uses

// BoxTest for boxes with text: the text field class is ready, and the
// toolkit's font caches go with each test, as in the drawing layer's tests.
class TextBoxTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        textfield_initclass();
    }
    void TearDown() override
    {
        BoxTest::TearDown();
        juce::DeletedAtShutdown::deleteAll();
    }
};

}  // namespace kro_test
