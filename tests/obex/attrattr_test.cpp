// attrattr_test.cpp - attribute attributes, local copies, frozen values and
// named commands.
#include "kro/attrattr.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "obex/obex_internal.h"
#include "obex/attrattr_internal.h"

namespace attrattr_test {
namespace {

using kro_native::as_method;
using kro_test::console_texts;
using kro_test::lng;

namespace {

// An object of the test class: one "long" class attribute "value".
struct t_thing {
    t_object ob;     // header
    // The class is told the offset of this field in thing_class.
    t_object *obex;  // extension table; owned by the object
    kro_int value;   // the "value" attribute
};

// What the things heard through "notify": (message, data), oldest first.
std::vector<std::pair<t_symbol *, void *>> g_heard;
// The commands run so far, as "<name> <first atom>".
std::vector<std::string> g_ran;

// Records what arrived but not which thing heard it, so g_heard is one log for all things alive in
// a test.
void *thing_notify(void *, t_symbol *, t_symbol *message, void *, void *data)
{
    g_heard.emplace_back(message, data);
    return nullptr;
}

// Logs -1 when there are no atoms, as with "go -1". The 77 in rv and the returned 5 are distinct
// marks that let a test tell the output atom from the result.
kro_int run_command(void *, t_symbol *name, kro_int ac, t_atom *av, t_atom *rv)
{
    g_ran.push_back(std::string(name->s_name) + " " + std::to_string(ac > 0 ? atom_getlong(av) : -1));
    if (rv)
        atom_setlong(rv, 77);
    return 5;
}

// Returns 6 where run_command returns 5, so the result alone shows which of the two functions ran.
// It leaves rv as it was.
kro_int run_handler(void *, t_symbol *name, kro_int, t_atom *, t_atom *)
{
    g_ran.push_back(std::string("handler ") + name->s_name);
    return 6;
}

kro_int always_enabled(void *, t_symbol *) { return 1; }

t_class *thing_class()
{
    // One class serves every test here. Commands and attribute attributes added to it stay for the
    // tests that run later, whereas changes to an object's local copy go away with the object.
    static t_class *c = [] {
        t_class *made = class_new("attrattrtest", nullptr, nullptr, kro_int(sizeof(t_thing)), nullptr, 0);
        class_obexoffset_set(made, kro_int(offsetof(t_thing, obex)));
        // A_CANT is used because thing_notify takes raw pointers rather than atoms.
        class_addmethod(made, as_method(thing_notify), "notify", A_CANT, 0);
        class_addattr(made, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr,
                                            kro_int(offsetof(t_thing, value))));
        return made;
    }();
    return c;
}

// A thing that hears its own notifications, with the log emptied.
t_thing *new_thing()
{
    auto *x = static_cast<t_thing *>(object_alloc(thing_class()));
    // Makes the thing receive its own notifications, without which g_heard would stay empty and
    // the counts in the tests would fail.
    object_obex_autostimulate_set(x, 1);
    // Clearing comes last, so nothing from the setup remains in the log. Making a second thing
    // also wipes what the first one has heard, so tests create their things before the calls they
    // count.
    g_heard.clear();
    return x;
}

t_symbol *s_value() { return gensym("value"); }

void set_value(t_thing *x, kro_int v)
{
    t_atom a = lng(v);
    object_attr_setvalueof(x, s_value(), 1, &a);
}

// How many times x heard message.
int heard(t_symbol *message)
{
    int n = 0;
    // Adds 1 for a match and 0 otherwise, comparing symbols by pointer.
    for (const auto &h : g_heard)
        n += h.first == message;
    return n;
}

// The values read by object_attr_getvalueof_frozen, as longs, or {-1000 - result}.
std::vector<kro_int> frozen_values(t_thing *x, kro_int frozenonly)
{
    // A zero count and a null pointer ask the call to supply the array itself, which this helper
    // then has to free.
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int result = object_attr_getvalueof_frozen(x, s_value(), frozenonly, &ac, &av);
    std::vector<kro_int> out;
    // A failure becomes one value far from those the tests store: a result of -1 gives -1000 + -1
    // = -1001. A failed read thus can't be mistaken for an empty or a real one.
    if (result != 0)
        out.push_back(-1000 + result);
    for (kro_int i = 0; i < ac; i++)
        out.push_back(atom_getlong(av + i));
    if (av)
        sysmem_freeptr(av);
    return out;
}

}  // namespace

//==============================================================================
// Frozen values

TEST(AttrAttr, CopyingTheFrozenValueRestoresItAndAnnouncesTheChange)
{
    t_thing *x = new_thing();
    set_value(x, 5);
    EXPECT_EQ(object_attr_freeze(x, s_value(), 1), 0);
    EXPECT_EQ(heard(gensym("attr_freeze")), 1);
    // The live value moves away from the frozen 5, so the later check for 5 proves that it was
    // restored. Clearing the log after this set leaves only the copy's own notification to be
    // counted.
    set_value(x, 9);
    g_heard.clear();

    EXPECT_EQ(object_attr_copyfrozenvalue(x, s_value()), 0);

    EXPECT_EQ(x->value, 5);
    EXPECT_EQ(heard(_common_symbols->s_attr_modified), 1);
    object_free(x);
}

TEST(AttrAttr, ThawingANeverFrozenAttributeFailsAndAddsNothing)
{
    t_thing *x = new_thing();
    // The class attribute is kept for comparison: getting the same pointer back after the failed
    // call shows that the object still has no copy of its own.
    t_object *classattr = class_attr_get(thing_class(), s_value());

    EXPECT_EQ(object_attr_freeze(x, s_value(), 0), -1);

    EXPECT_EQ(object_attr_get(x, s_value()), classattr);  // no local copy was made
    EXPECT_EQ(object_attr_attr_get(x, s_value(), _common_symbols->s_frozen), nullptr);
    EXPECT_EQ(heard(gensym("attr_freeze")), 0);
    object_free(x);
}

TEST(AttrAttr, TheFrozenValueIsReadWhileFrozenAndOnlyThen)
{
    t_thing *x = new_thing();
    set_value(x, 3);
    // With frozenonly set, a missing frozen value is a failure and not a fallback to the live
    // value.
    EXPECT_EQ(frozen_values(x, 1), std::vector<kro_int>{-1001});  // never frozen
    // The low byte of 256 is zero, so the state would be lost if it were narrowed to a char before
    // the test for non-zero.
    ASSERT_EQ(object_attr_freeze(x, s_value(), 256), 0);       // any non-zero state freezes
    set_value(x, 4);
    EXPECT_EQ(frozen_values(x, 1), std::vector<kro_int>{3});
    // Without frozenonly the frozen value still comes first while the attribute is frozen. The
    // live value 4 is given by this same call only after thawing.
    EXPECT_EQ(frozen_values(x, 0), std::vector<kro_int>{3});

    ASSERT_EQ(object_attr_freeze(x, s_value(), 0), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, s_value(), _common_symbols->s_frozen), 0);
    EXPECT_EQ(frozen_values(x, 1), std::vector<kro_int>{-1001});
    EXPECT_EQ(frozen_values(x, 0), std::vector<kro_int>{4});
    // After thawing there is no frozen value to restore, so the call fails and the live value
    // stays at 4.
    EXPECT_EQ(object_attr_copyfrozenvalue(x, s_value()), -1);
    EXPECT_EQ(x->value, 4);

    ASSERT_EQ(object_attr_freeze(x, s_value(), 1), 0);  // refreezing takes the value of now
    EXPECT_EQ(frozen_values(x, 1), std::vector<kro_int>{4});
    object_free(x);
}

//==============================================================================
// Local copies and attribute attributes

TEST(AttrAttr, AddingToAClassAttributeMakesOneLocalCopyForThatObjectOnly)
{
    t_thing *x = new_thing();
    t_thing *other = new_thing();
    t_symbol *label = _common_symbols->s_label, *style = _common_symbols->s_style;
    t_object *classattr = class_attr_get(thing_class(), s_value());
    t_atom level = kro_test::sym("Level");

    // The first addition gives x its own copy of the class attribute and puts "label" on that
    // copy.
    ASSERT_EQ(object_attr_addattr_atoms(x, "value", "label", gensym("symbol"), 0, 1, &level), 0);
    t_object *local = object_attr_get(x, s_value());
    // The second addition must reuse the copy. A fresh one would lose "label" and leave the
    // pointer in local out of date.
    ASSERT_EQ(object_attr_addattr_parse(x, "value", "style", gensym("symbol"), 0, "onoff"), 0);

    EXPECT_NE(local, classattr);
    EXPECT_EQ(object_attr_get(x, s_value()), local);
    EXPECT_NE(object_attr_attr_get(x, s_value(), label), nullptr);
    // An attribute is itself an object, so its attributes can also be read with the ordinary
    // getters by passing it as the object.
    EXPECT_EQ(object_attr_getsym(local, style), gensym("onoff"));
    EXPECT_EQ(object_attr_get(other, s_value()), classattr);
    EXPECT_EQ(object_attr_attr_get(other, s_value(), label), nullptr);
    // Asking for a local copy when there is one already succeeds, so callers needn't check first.
    EXPECT_EQ(object_attr_enforcelocal(x, s_value()), 0);
    object_free(x);
    object_free(other);
}

TEST(AttrAttr, ClassAttributeAttributesAreSeenByEveryInstance)
{
    t_class *c = thing_class();
    t_thing *x = new_thing();
    // This goes on the shared class, so x sees it although x was made before the call.
    ASSERT_EQ(class_attr_addattr_format(c, "value", "category", gensym("symbol"), 0, "s", gensym("Behavior")), 0);

    t_symbol *category = _common_symbols->s_category;
    // The value is read once through the class and once through the instance. Each read hands over
    // its own array, which is freed at the end of the pass.
    for (bool by_class : {true, false}) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(by_class ? class_attr_attr_getvalueof(c, s_value(), category, &ac, &av)
                           : object_attr_attr_getvalueof(x, s_value(), category, &ac, &av),
                  0);
        ASSERT_EQ(ac, 1);
        EXPECT_EQ(atom_getsym(av), gensym("Behavior"));
        sysmem_freeptr(av);
    }
    EXPECT_EQ(class_attr_addattr_atoms(c, "nosuch", "label", gensym("symbol"), 0, 0, nullptr), -1);
    object_free(x);
}

TEST(AttrAttr, ObjectsAndClassesGetAttributesHoldingTheirOwnValues)
{
    t_thing *x = new_thing();
    t_atom two = lng(2);
    // Three ways to give the starting value: a format with arguments, an array of atoms, and text
    // that is parsed, where "7" becomes the long 7.
    EXPECT_EQ(object_addattr_format(x, "fmt", gensym("long"), 0, "l", 12), 0);
    EXPECT_EQ(object_addattr_atoms(x, "atoms", gensym("long"), 0, 1, &two), 0);
    EXPECT_EQ(object_addattr_parse(x, "parsed", gensym("long"), 0, "7"), 0);
    EXPECT_EQ(object_attr_getlong(x, gensym("fmt")), 12);
    EXPECT_EQ(object_attr_getlong(x, gensym("atoms")), 2);
    EXPECT_EQ(object_attr_getlong(x, gensym("parsed")), 7);
    object_free(x);
}

TEST(AttrAttr, DisablingSetsTheStateOnTheObjectsCopyAndAnnouncesIt)
{
    t_thing *x = new_thing();
    t_thing *other = new_thing();
    t_symbol *disabled = _common_symbols->s_disabled;

    // The state is kept as an attribute of x's own copy of "value", which is why the other thing
    // still has no "disabled" at the end.
    EXPECT_EQ(object_attr_setdisabled(x, s_value(), 1), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, s_value(), disabled), 1);
    EXPECT_EQ(object_attr_setdisabled(x, s_value(), 0), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, s_value(), disabled), 0);
    EXPECT_EQ(object_attr_setinvisible(x, s_value(), 1), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, s_value(), _common_symbols->s_invisible), 1);

    // Switching off is announced as well as switching on, so the two setdisabled calls count 2.
    // The invisible state has a message of its own.
    EXPECT_EQ(heard(_common_symbols->s_attr_setdisabled), 2);
    EXPECT_EQ(heard(_common_symbols->s_attr_setinvisible), 1);
    EXPECT_EQ(object_attr_attr_get(other, s_value(), disabled), nullptr);
    object_free(x);
    object_free(other);
}

TEST(AttrAttr, CallsOnAMissingAttributeFailWithoutNotifying)
{
    t_thing *x = new_thing();
    t_symbol *nosuch = gensym("nosuch");
    // Made for the addition that is meant to fail. As that call doesn't take the attribute over,
    // the test frees it at the end.
    t_object *attr = attribute_new("label", gensym("symbol"), 0, nullptr, nullptr);
    console_texts();

    EXPECT_EQ(object_attr_setdisabled(x, nosuch, 1), -1);
    EXPECT_EQ(object_attr_setinvisible(x, nosuch, 1), -1);
    EXPECT_EQ(object_attr_freeze(x, nosuch, 1), -1);
    EXPECT_EQ(object_attr_copyfrozenvalue(x, nosuch), -1);
    EXPECT_EQ(object_attr_attr_setvalueof(x, nosuch, _common_symbols->s_label, 0, nullptr), -1);
    EXPECT_EQ(object_attr_addattr(x, nosuch, attr), -1);

    EXPECT_TRUE(g_heard.empty());
    // Six calls fail but just one line is printed, so most of these failures show only in the
    // result.
    EXPECT_EQ(console_texts(), std::vector<std::string>{
                                   "object_attr_enforcelocal: could not enforce nosuch in attrattrtest"});
    object_free(attr);
    object_free(x);
}

//==============================================================================
// Commands

TEST(AttrAttr, ACommandRunsAsAMessageAndThroughHandleCommand)
{
    t_class *c = thing_class();
    // After the class come the command, its enabler and its message handler. The three commands
    // cover none of the optional functions, the enabler alone and the handler alone.
    ASSERT_EQ(class_addcommand(c, as_method(run_command), nullptr, nullptr, "run"), 0);
    ASSERT_EQ(class_addcommand(c, as_method(run_command), as_method(always_enabled), nullptr, "go"), 0);
    ASSERT_EQ(class_addcommand(c, as_method(run_command), nullptr, as_method(run_handler), "both"), 0);
    t_thing *x = new_thing();
    t_atom one = lng(1), rv{};
    g_ran.clear();

    EXPECT_EQ(object_method_typed(x, gensym("run"), 1, &one, &rv), 5);
    // With no atoms run_command logs -1, and its result 5 comes back through object_handlecommand
    // unchanged.
    EXPECT_EQ(object_handlecommand(x, gensym("go"), 0, nullptr, &rv), 5);
    EXPECT_EQ(atom_getlong(&rv), 77);
    EXPECT_EQ(object_method_typed(x, gensym("both"), 0, nullptr, &rv), 6);  // the message runs the handler
    // object_handlecommand goes to the command itself even though a handler is set, hence 5 here
    // against 6 for the message. The null rv is allowed because run_command checks it before
    // writing.
    EXPECT_EQ(object_handlecommand(x, gensym("both"), 2, &one, nullptr), 5);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"run 1", "go -1", "handler both", "both 1"}));

    EXPECT_EQ(object_commandenabled(x, gensym("run")), 0);  // no enabler
    EXPECT_EQ(object_commandenabled(x, gensym("go")), 1);
    // An unknown command gives 0, which a real command could return too. A caller who needs to
    // know whether it exists should use object_getcommand, which gives -1.
    EXPECT_EQ(object_handlecommand(x, gensym("nosuch"), 0, nullptr, nullptr), 0);
    // Starts out non-null so that the check below proves a failed lookup clears the pointer
    // instead of leaving the old function in it.
    method fn = as_method(run_command);
    EXPECT_EQ(object_getcommand(x, gensym("nosuch"), &fn), -1);
    EXPECT_EQ(fn, nullptr);
    object_free(x);
}

TEST(AttrAttr, AClassWithoutCommandsHasNoTables)
{
    // An attribute serves here as an object whose class has no commands. Lookups on it must fail
    // with -1, and asking whether a command is enabled must give 0.
    t_object *attr = attribute_new("a", gensym("long"), 0, nullptr, nullptr);
    method fn = nullptr;
    EXPECT_EQ(object_getcommand(attr, gensym("run"), &fn), -1);
    EXPECT_EQ(object_getenabler(attr, gensym("run"), &fn), -1);
    EXPECT_EQ(object_commandenabled(attr, gensym("run")), 0);
    EXPECT_EQ(class_addcommand(nullptr, as_method(run_command), nullptr, nullptr, "run"), KRO_ERR_INVALID_PTR);
    object_free(attr);
}

}  // namespace
}  // namespace attrattr_test
