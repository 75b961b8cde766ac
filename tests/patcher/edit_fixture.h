// edit_fixture.h - what the tests of the patcher's editing model share: a
// box class whose constructor makes its own inlets and outlets ("iotest", so
// that boxes re-made from their records take cords again), a patcher with
// the patcher library's real notification hooks, and helpers for boxes,
// cords, ids and stacking positions.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kro/atombuf.h"
#include "kro/inlet.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/outlet.h"
#include "kro/sysmem.h"
#include "jbox_fixture.h"
#include "support/console.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatchline_internal.h"

namespace kro_test {

// A box with the object itself as inlet 0, one more inlet and two outlets.
inline void *iotest_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<TestBox *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_NEW_DRAWFIRSTIN, ac, av) != 0) {
        object_free(x);
        return nullptr;
    }
    auto *self = reinterpret_cast<t_object *>(x);
    outlet_append(self, nullptr, nullptr);
    outlet_append(self, nullptr, nullptr);
    inlet_append(self, self, nullptr, nullptr);
    x->box.object = self;
    jbox_ready(&x->box);
    return x;
}

inline void iotest_anything(TestBox *, t_symbol *, kro_int, t_atom *) {}

inline void iotest_class()
{
    if (class_findbyname(_common_symbols->s_box, gensym("iotest")))
        return;
    t_class *c = class_new("iotest", kro_native::as_method(iotest_new), kro_native::as_method(testbox_free),
                           sizeof(TestBox), nullptr, A_GIMME, 0);
    jbox_initclass(c, JBOX_CLASS_COLOR | JBOX_CLASS_FONTATTR);
    class_addmethod(c, kro_native::as_method(iotest_anything), "anything", A_GIMME, 0);
    class_register(_common_symbols->s_box, c);
}

// The text of a box's text field as typed, or "<none>".
inline std::string box_text(t_jbox *b)
{
    if (!b || !b->text)
        return "<none>";
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    atombuf_totext(b->text, h, &length);
    std::string s(*h, size_t(length));
    sysmem_freehandle(h);
    return s;
}

// The box's id as an atom.
inline t_atom box_id(t_jbox *b)
{
    t_atom a;
    atom_setsym(&a, b->id);
    return a;
}

// The box tests' patcher with the library's own hooks and cords.
class EditTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        jpatchline_initclass();
        iotest_class();
        console_texts();
    }
    // An "iotest" box at (x, y), size w by h, named name when given.
    t_jbox *box(double x, double y, double w = 60, double h = 20, const char *name = nullptr)
    {
        t_atom a = obj(reinterpret_cast<t_object *>(patcher));
        auto *b = reinterpret_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("iotest"), 1, &a));
        t_rect r{x, y, w, h};
        jbox_set_patching_rect(&b->b_ob, &r);
        if (name)
            jbox_set_varname(&b->b_ob, gensym(name));
        return b;
    }
    // A cord from outlet of a to inlet of b.
    t_jpatchline *cord(t_jbox *a, kro_int outlet, t_jbox *b, kro_int inlet)
    {
        t_atom av[5] = {obj(reinterpret_cast<t_object *>(patcher)), obj(&a->b_ob), lng(outlet), obj(&b->b_ob),
                        lng(inlet)};
        return static_cast<t_jpatchline *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 5, av));
    }
    static t_atom id(t_jbox *b) { return box_id(b); }
    // The box's place in the stacking order (0 the back), or -1.
    kro_int place(t_jbox *b) { return linklist_objptr2index(patcher->boxes, b); }
    kro_int boxcount() { return linklist_getsize(patcher->boxes); }
    kro_int linecount() { return linklist_getsize(patcher->lines); }
    static t_rect rect(t_jbox *b) { return b->patching_rect; }
};

}  // namespace kro_test

// Rectangles compared and shown in test messages.
inline bool operator==(const t_rect &a, const t_rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

inline std::ostream &operator<<(std::ostream &o, const t_rect &r)
{
    return o << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

