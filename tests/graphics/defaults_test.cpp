// defaults_test.cpp - object defaults: entries and their fields, changes
// announced before they are stored and followed by objects at the old value,
// comparisons (the defaults file, skins and class dumps:
// tests/patcher/defaults_files_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/defaults.h"
#include "kro/jgraphics.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/objectdefaults.h"
#include "settings/defaults_internal.h"

namespace defaults_test {
namespace {

namespace {

// gensym interns its strings, so equal names yield the same pointer. That is why the tests can
// compare symbols with EXPECT_EQ instead of comparing text.
t_symbol *sym(const char *s) { return gensym(s); }
using kro_test::define;
using kro_test::defs;
using kro_test::set_value;
using kro_test::value_of;

TEST(Defaults, EntriesHoldTheirValueLabelCategoryAndNames)
{
    t_object *e = define("deftest", "size", "Size", "1 2 3");
    ASSERT_NE(e, nullptr);
    t_atom v;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // With a zero count and a null pointer going in, the getter allocates the atom array itself,
    // so the test frees it below. The entry's value arrives as one atom holding an atomarray
    // object, not as three numbers; value_of unpacks it.
    object_attr_getvalueof(e, sym("value"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(object_classname(static_cast<t_object *>(atom_getobj(av))), sym("atomarray"));
    sysmem_freeptr(av);
    EXPECT_EQ(value_of(defs(), sym("deftest_size")), (std::vector<double>{1, 2, 3}));
    // The label is built from the given text and the class name in brackets, while the category is
    // the class name itself.
    EXPECT_EQ(object_attr_getsym(e, sym("label")), sym("Size (deftest)"));
    EXPECT_EQ(object_attr_getsym(e, sym("category")), sym("deftest"));
    EXPECT_EQ(object_attr_getsym(e, sym("classname")), sym("deftest"));
    EXPECT_EQ(object_attr_getsym(e, sym("attrname")), sym("size"));
    EXPECT_EQ(object_attr_get(e, sym("category_first")), nullptr);

    t_object *c = define("comment", "textcolor", "Text Color", "0. 0. 0. 1.");
    EXPECT_EQ(object_attr_getsym(c, sym("label")), sym("Text Color (comment)"));
    // An empty label and a null one are different cases: "" still gets the class suffix, leaving "
    // (deftest)" with its leading space, while nullptr leaves the label empty.
    t_object *blank = define("deftest", "blank", "", "0");
    EXPECT_EQ(object_attr_getsym(blank, sym("label")), sym(" (deftest)"));
    t_object *nolabel = define("deftest", "plain", nullptr, "");
    EXPECT_EQ(object_attr_getsym(nolabel, sym("label")), _common_symbols->s_empty);
    // Empty value text does not give an empty list: it reads back as a single 0.
    EXPECT_EQ(value_of(defs(), sym("deftest_plain")), (std::vector<double>{0}));

    // Entries of jpatcher get their own category name, and carry a category_first flag that
    // ordinary entries such as deftest_size lack entirely.
    t_object *p = define("jpatcher", "deftestattr", nullptr, "5");
    EXPECT_EQ(object_attr_getsym(p, sym("category")), sym("Patcher"));
    EXPECT_EQ(object_attr_getlong(p, sym("category_first")), 1);

    define("newobj", "deftestcolor", nullptr, "7");
    // The entry was defined under newobj but is asked for as newex, so this checks that the lookup
    // maps one class name to the other. It returns 0 when found and -1 when no entry exists.
    EXPECT_EQ(defaults_getatom(sym("newex"), sym("deftestcolor"), &v), 0);
    EXPECT_EQ(atom_getlong(&v), 7);
    EXPECT_EQ(defaults_getatom(sym("newex"), sym("nosuchattr"), &v), -1);
}

// A client attached to the singleton, keeping what it heard.
struct Listener {
    // The object header has to come first, since the same pointer is used both as a Listener and
    // as a t_object. The memory comes from object_alloc, which runs no C++ constructors, so the
    // vectors live in the test and are only pointed to here.
    t_object ob;
    std::vector<t_defaults_change> *heard;
    std::vector<double> *stored_then;
};

// Other messages are ignored before data is touched, because the cast to t_defaults_change holds
// only for defaultvaluechanged.
kro_int listener_notify(Listener *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg == sym("defaultvaluechanged")) {
        auto *change = static_cast<t_defaults_change *>(data);
        // This copies the record but not the atom arrays it points to, which still belong to the
        // sender. The test therefore checks just the sender, symbols and counts of the kept copy.
        x->heard->push_back(*change);
        *x->stored_then = value_of(defs(), sym("deftest_color"));
    }
    return 0;
}

t_class *listener_class()
{
    // The static local makes the class register once, on the first call; later calls return the
    // same class.
    static t_class *c = [] {
        t_class *k = class_new("deflistener", nullptr, nullptr, kro_int(sizeof(Listener)), nullptr, 0);
        class_addmethod(k, kro_native::as_method(listener_notify), "notify", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// An object with one colour attribute carrying a "defaultname", as boxes have.
struct Boxlike {
    t_object ob;
    void *obex;
    double color[4];
};

t_object *boxlike(std::vector<double> color)
{
    static t_class *c = [] {
        // The class name has to be "deftest", because entries are looked up by class and attribute
        // name, here as deftest_color.
        t_class *k = class_new("deftest", nullptr, nullptr, kro_int(sizeof(Boxlike)), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(Boxlike, obex)));
        class_addattr(k, attr_offset_array_new("color", _common_symbols->s_float64, 4, 0, nullptr, nullptr, 0,
                                               offsetof(Boxlike, color)));
        // The default declared here equals the one the test defines for deftest_color, so class
        // and entry agree at the start.
        class_attr_addattr_parse(k, "color", "defaultname", _common_symbols->s_atom, 0, "0.5 0.5 0.5 1.");
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    auto *b = static_cast<Boxlike *>(object_alloc(c));
    // The colour is written straight into the struct, bypassing the attribute's setter. The vector
    // must hold at least four values.
    for (int i = 0; i < 4; i++)
        b->color[i] = color[i];
    return &b->ob;
}

TEST(Defaults, AChangeIsAnnouncedBeforeItIsStoredAndObjectsAtTheOldValueFollow)
{
    define("deftest", "color", nullptr, "0.5 0.5 0.5 1.");
    std::vector<t_defaults_change> heard;
    std::vector<double> stored_then;
    auto *l = static_cast<Listener *>(object_alloc(listener_class()));
    l->heard = &heard;
    l->stored_then = &stored_then;
    object_attach_byptr(l, defs());

    // One box sits exactly at the old default and the other is red, so the same change must move
    // the first and leave the second.
    t_object *follows = boxlike({0.5, 0.5, 0.5, 1});
    t_object *keeps = boxlike({1, 0, 0, 1});
    set_value(defs(), sym("deftest_color"), {0, 0, 1, 1});
    ASSERT_EQ(heard.size(), 1u);
    const t_defaults_change &c = heard[0];
    EXPECT_EQ(c.sender, defs());
    EXPECT_EQ(c.attrname, sym("color"));
    EXPECT_EQ(c.classname, sym("deftest"));
    EXPECT_EQ(c.newac, 4);
    EXPECT_EQ(c.oldac, 4);
    EXPECT_EQ(stored_then, (std::vector<double>{0.5, 0.5, 0.5, 1}));  // not yet stored when heard
    EXPECT_EQ(value_of(defs(), sym("deftest_color")), (std::vector<double>{0, 0, 1, 1}));

    // The objects take the change as a patcher passes it on.
    t_atom oldv[4], newv[4];
    // The loop builds the old value {0.5, 0.5, 0.5, 1} and the new one {0, 0, 1, 1}; at i = 2, for
    // example, old is 0.5 and new is 1.
    for (int i = 0; i < 4; i++) {
        atom_setfloat(&oldv[i], i < 3 ? 0.5 : 1);
        atom_setfloat(&newv[i], i == 2 || i == 3 ? 1 : 0);
    }
    // The record points at the two local arrays, so they have to stay alive through both calls
    // below.
    t_defaults_change record = {defs(), 4, oldv, sym("color"), sym("deftest"), 4, newv};
    defaults_setdefaultvalue(follows, &record);
    defaults_setdefaultvalue(keeps, &record);
    EXPECT_EQ(value_of(follows, sym("color")), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(value_of(keeps, sym("color")), (std::vector<double>{1, 0, 0, 1}));
    // The comparison is against the entry as it stands now, {0, 0, 1, 1}, which the first box has
    // just taken over.
    EXPECT_EQ(defaults_comparevalue(follows, sym("color")), 1);
    EXPECT_EQ(defaults_comparevalue(keeps, sym("color")), 0);

    // Clearing ends the life of heard[0], so the reference c must not be used after this.
    heard.clear();
    // This message puts entries back to the values they were defined with, and the listener must
    // hear about that too.
    object_method_typed(defs(), sym("defaultdefaults"), 0, nullptr, nullptr);
    EXPECT_EQ(value_of(defs(), sym("deftest_color")), (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_FALSE(heard.empty());
    // The listener is detached before it is freed, so that defs() holds no client whose memory is
    // gone.
    object_detach_byptr(l, defs());
    for (t_object *o : {follows, keeps, &l->ob})
        object_free(o);
}

TEST(Defaults, ColoursCompareAtSinglePrecision)
{
    define("deftest", "tint", nullptr, "0.1 0.2 0.3 1.");
    t_jrgba held_as_double = {0.1, 0.2, 0.3, 1.0};
    t_atom a;
    atom_setfloat(&a, 0.1);
    // Rounding to float moves a component slightly: float(0.2) is about 0.200000003 as a double. A
    // tolerant comparison would accept both colours, so the differing results below show that such
    // a gap counts.
    t_jrgba from_atom = {atom_getfloat(&a), double(float(0.2)), double(float(0.3)), 1.0};
    // The box has no tint attribute; it merely supplies the class name for the lookup.
    t_object *x = boxlike({0, 0, 0, 1});
    // the comparison looks up "<class>_<attr>" of x's class, "deftest"
    EXPECT_EQ(defaults_comparecolor(x, sym("tint"), &held_as_double), 0);
    EXPECT_EQ(defaults_comparecolor(x, sym("tint"), &from_atom), 1);
    object_free(x);
}

}  // namespace

}  // namespace
}  // namespace defaults_test
