// attraccess_test.cpp - attributes by name: lookup order, names, values
// with their notification, messages that name attributes, "get" output,
// local and sticky attributes, clones.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "obex/obex_internal.h"
#include "obex/attr_internal.h"
#include "obex/objmethod_internal.h"

namespace attraccess_test {
namespace {

using kro_native::as_method;
using kro_test::describe;
using kro_test::lng;

namespace {

// A class with the attributes "level" (a long field, through accessors that
// record their calls), "size" and "hidden" (not readable by the user).
struct t_thing {
    t_object ob;
    // Reached through level_get and level_set, so each access by attribute leaves a line in g_log,
    // while a direct write to the field leaves none.
    kro_int level;
    kro_int size;
    // Besides backing "hidden", this field is the storage for local attributes in some tests,
    // where it shows whether the local attribute was the one written.
    kro_int hidden;
};

std::vector<std::string> g_log;  // accessor calls, notifications and dumps, in order

// Logs first and then hands over to the default getter, so its result and error code reach the
// caller unchanged.
kro_int level_get(void *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    g_log.push_back("level get");
    return attr_offset_get(owner, attr, ac, av);
}

kro_int level_set(void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    // Logged before the default setter runs, so a set that it refuses still appears in the log.
    g_log.push_back("level set");
    return attr_offset_set(owner, attr, ac, av);
}

void *thing_notify(t_object *, t_symbol *, t_symbol *message, void *, void *data)
{
    // For attr_modified, data is the attribute object, and its name is asked for by message. Null
    // data is logged as "?".
    t_symbol *name = data ? static_cast<t_symbol *>(object_method(data, _common_symbols->s_getname)) : nullptr;
    g_log.push_back(std::string("notify ") + message->s_name + " " + (name ? name->s_name : "?"));
    return nullptr;
}

// Both the old-style dump method and the one class_dumpout_wrap sends to.
void *thing_dumpout(t_object *, t_symbol *name, kro_int ac, t_atom *av)
{
    std::string line = std::string("dump ") + name->s_name;
    for (kro_int i = 0; i < ac; ++i)
        line += " " + describe(av[i]);
    g_log.push_back(line);
    return nullptr;
}

// Sets up the class without registering it, which lets the caller still change it, as the dump
// test does with class_dumpout_wrap. The notify method makes notifications visible, and
// object_clone is what the clone test relies on.
t_class *make_thing_class(const char *name, bool dumpout)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    class_addmethod(c, as_method(thing_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(object_clone_generic), "object_clone", A_CANT, 0);
    if (dumpout)
        class_addmethod(c, as_method(thing_dumpout), "dumpout", A_CANT, 0);
    // "level" is the one attribute given its own accessors; the null ones below select the
    // defaults, which log nothing.
    class_addattr(c, attr_offset_new("level", _common_symbols->s_long, 0, as_method(level_get),
                                     as_method(level_set), offsetof(t_thing, level)));
    class_addattr(c, attr_offset_new("size", _common_symbols->s_long, 0, nullptr, nullptr, offsetof(t_thing, size)));
    class_addattr(c, attr_offset_new("hidden", _common_symbols->s_long, ATTR_FLAG_NOUSERGET, nullptr, nullptr,
                                     offsetof(t_thing, hidden)));
    return c;
}

// Shared by the tests in this process and never freed. Tests add attributes to single objects and
// not to this class, because a change here would carry over into later tests.
t_class *thing_class()
{
    static t_class *c = [] {
        t_class *k = make_thing_class("attraccess_thing", true);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

class AttrAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = static_cast<t_thing *>(object_alloc(thing_class()));
        object_obex_autostimulate_set(x, 1);  // x hears its own notifications
        // Comes after the object is made and made to hear itself, so anything logged during setup
        // does not count towards a test's expected calls.
        g_log.clear();
        kro_test::console_texts();
    }
    void TearDown() override { object_free(x); }

    // Reads an attribute as text. A failed read returns an empty vector, just like an attribute
    // with no values. Reading "level" this way also adds "level get" to the log.
    std::vector<std::string> value(t_symbol *name)
    {
        kro_int ac = 0;
        t_atom *av = nullptr;
        std::vector<std::string> out;
        if (object_attr_getvalueof(x, name, &ac, &av) == 0)
            for (kro_int i = 0; i < ac; ++i)
                out.push_back(describe(av[i]));
        sysmem_freeptr(av);
        return out;
    }

    t_thing *x = nullptr;
};

t_symbol *s(const char *text) { return gensym(text); }

//==============================================================================
// Messages that name attributes.

TEST_F(AttrAccess, AMessageNamedAfterAnAttributeCallsTheSetterAndNotifiesOnce)
{
    object_method(x, s("level"), 1, nullptr);  // no atoms: the offset setter refuses, still one notification
    t_atom five = lng(5);
    object_method(x, s("level"), 1, &five);
    EXPECT_EQ(x->level, 5);
    // Two messages give two pairs of entries. The notification follows the setter call whatever
    // the setter returned, so a listener cannot conclude from it that the value changed.
    EXPECT_EQ(g_log, (std::vector<std::string>{"level set", "notify attr_modified level", "level set",
                                                "notify attr_modified level"}));
}

TEST_F(AttrAccess, GetPlusTheNameCallsTheGetterAndNotifiesNothing)
{
    // Set directly in the field, so that the log holds only what the message below causes.
    x->level = 3;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The "get" form takes the same count and array pointers as a getter, and the array it
    // supplies is the caller's to free.
    object_method(x, s("getlevel"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(describe(av[0]), "long:3");
    sysmem_freeptr(av);
    EXPECT_EQ(g_log, std::vector<std::string>{"level get"});
}

TEST_F(AttrAccess, ATypedMessageSetsTheAttributeAndGetSendsItToTheDumpMethod)
{
    t_atom seven = lng(7);
    typedmess(&x->ob, s("level"), 1, &seven);
    EXPECT_EQ(x->level, 7);
    // A typed message has no count and array pointers to fill, so the value read goes to the
    // object's dumpout method. The name passed there is the attribute's, "level", without the
    // "get" prefix.
    typedmess(&x->ob, s("getlevel"), 0, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"level set", "notify attr_modified level", "level get",
                                                "dump level long:7"}));
    // The user may not read "hidden": the message is refused with no call.
    g_log.clear();
    typedmess(&x->ob, s("gethidden"), 0, nullptr);
    EXPECT_TRUE(g_log.empty());
}

//==============================================================================
// Finding and listing.

TEST_F(AttrAccess, ALocalAttributeComesFirstForLookupButNotForMessages)
{
    // Named like a class attribute but stored in hidden, so the two fields show which of the two
    // attributes a write went through.
    t_object *local = attr_offset_new("size", _common_symbols->s_long, 0, as_method(level_get), as_method(level_set),
                                      offsetof(t_thing, hidden));
    ASSERT_EQ(object_addattr(x, local), 0);
    EXPECT_EQ(object_attr_get(x, s("size")), local);
    EXPECT_EQ(class_attr_get(thing_class(), s("size")), class_attr_get(object_class(x), s("size")));
    t_atom two = lng(2);
    // Messages are resolved through the class, so this writes 2 to size, while object_attr_get
    // above answered with the local attribute of the same name.
    object_method(x, s("size"), 1, &two);
    EXPECT_EQ(x->size, 2);  // the class's attribute
    EXPECT_EQ(x->hidden, 0);
}

// An object given an extension table of its own making (a plain hash table,
// through object_obex_set) finds the attributes added to it by name.
TEST_F(AttrAccess, ALocalAttributeIsFoundInATableTheObjectWasGiven)
{
    auto *y = static_cast<t_thing *>(object_alloc(thing_class()));
    // Installed before any attribute is added, so object_addattr has to use this table instead of
    // one it makes itself.
    ASSERT_EQ(object_obex_set(y, &hashtab_new(0)->ob), 0);
    t_object *local = attr_offset_new("extra", _common_symbols->s_long, 0, nullptr, nullptr, offsetof(t_thing, hidden));
    ASSERT_EQ(object_addattr(y, local), 0);
    EXPECT_EQ(object_attr_get(y, s("extra")), local);
    // Setting by name must find the local attribute in the given table. Its offset points at
    // hidden, so the 7 lands there.
    EXPECT_EQ(object_attr_setlong(y, s("extra"), 7), 0);
    EXPECT_EQ(y->hidden, 7);
    object_free(y);
}

TEST_F(AttrAccess, NamesAreTheClassNamesThenTheLocalNamesTheClassLacks)
{
    kro_int cc = 0;
    t_symbol **cv = nullptr;
    // Keys come in the table's own order, which need not be the order of adding. Taking the
    // expected names from the same table keeps the test independent of that order.
    hashtab_getkeys(thing_class()->c_attributes, &cc, &cv);
    // "size" clashes with a class attribute and must be listed once, while "extra" is new and goes
    // at the end. Their offset of 0 does not matter, since only the names are read.
    object_addattr(x, attr_offset_new("size", _common_symbols->s_long, 0, nullptr, nullptr, 0));
    object_addattr(x, attr_offset_new("extra", _common_symbols->s_long, 0, nullptr, nullptr, 0));

    kro_int count = 0;
    t_symbol **names = nullptr;
    EXPECT_EQ(object_attr_getnames(x, &count, &names), 0);
    std::vector<t_symbol *> expected(cv, cv + cc);
    expected.push_back(s("extra"));
    EXPECT_EQ(std::vector<t_symbol *>(names, names + count), expected);
    // The caller owns the array of names but not the symbols in it.
    sysmem_freeptr(names);
    sysmem_freeptr(cv);
}

TEST_F(AttrAccess, ReadingAndWritingByNameFailsCleanlyWithoutAnAttribute)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_atom one = lng(1);
    // An unknown name and a null object both answer -1. The empty log at the end shows that no
    // accessor ran and no notification went out on these paths.
    EXPECT_EQ(object_attr_getvalueof(x, s("nosuch"), &ac, &av), -1);
    EXPECT_EQ(object_attr_getvalueof(nullptr, s("level"), &ac, &av), -1);
    EXPECT_EQ(object_attr_setvalueof(x, s("nosuch"), 1, &one), -1);
    EXPECT_EQ(object_attr_setvalueof(nullptr, s("level"), 1, &one), -1);
    EXPECT_EQ(object_attr_get(nullptr, s("level")), nullptr);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(AttrAccess, SetvalueofWritesThroughTheSetterAndNotifies)
{
    t_atom nine = lng(9);
    EXPECT_EQ(object_attr_setvalueof(x, s("level"), 1, &nine), 0);
    EXPECT_EQ(value(s("level")), std::vector<std::string>{"long:9"});
    // The last entry comes from the value() call just above, not from the set.
    EXPECT_EQ(g_log, (std::vector<std::string>{"level set", "notify attr_modified level", "level get"}));
    EXPECT_EQ(object_attr_getobj(x, s("nosuch")), nullptr);
}

TEST_F(AttrAccess, TheUserChecksFollowTheAttributeFlags)
{
    EXPECT_EQ(object_attr_usercanget(x, s("level")), 1);
    // NOUSERGET closes only reading, so the user may still set "hidden". A name without an
    // attribute answers 0, the same as a forbidden one.
    EXPECT_EQ(object_attr_usercanget(x, s("hidden")), 0);
    EXPECT_EQ(object_attr_usercanset(x, s("hidden")), 1);
    EXPECT_EQ(object_attr_usercanset(x, s("nosuch")), 0);
}

t_object *g_held = nullptr;  // what the test's object box holds
// Hook that tells the kernel which object sits inside a box. It ignores its argument and answers
// g_held, so g_held must be set before the hook is installed.
t_object *held_by_box(t_object *) { return g_held; }

TEST_F(AttrAccess, AValueSetThroughAnObjectBoxNotifiesTheBoxNotTheObjectInside)
{
    t_class *box_class = class_new("newobj", nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    // The box class gets a notify method but no attributes, so a successful set of "size" on the
    // box must have reached the object inside.
    class_addmethod(box_class, as_method(thing_notify), "notify", A_CANT, 0);
    t_object *box = static_cast<t_object *>(object_alloc(box_class));
    object_obex_autostimulate_set(box, 1);
    g_held = &x->ob;
    // The hook is global and not tied to this box. It is cleared at the end so that later tests
    // run without it and do not see x after it is freed.
    object_method_setboxobjectfn(held_by_box);

    t_atom six = lng(6);
    EXPECT_EQ(object_attr_setvalueof(box, s("size"), 1, &six), 0);
    EXPECT_EQ(x->size, 6);
    kro_int ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(object_attr_getvalueof(box, s("size"), &ac, &av), 0);
    EXPECT_EQ(ac, 1);
    sysmem_freeptr(av);
    // Both the box and x hear their own notifications here, so a single entry means that only the
    // box was notified.
    EXPECT_EQ(g_log, std::vector<std::string>{"notify attr_modified size"});
    // With the box deaf, nothing is heard at all: x was never notified.
    object_obex_autostimulate_set(box, 0);
    g_log.clear();
    object_attr_setvalueof(box, s("size"), 1, &six);
    EXPECT_TRUE(g_log.empty());

    object_method_setboxobjectfn(nullptr);
    g_held = nullptr;
    // The box is freed before its class, which must outlive its instances.
    object_free(box);
    class_free(box_class);
}

//==============================================================================
// Local attributes, clones, sticky methods.

TEST_F(AttrAccess, ChuckRemovesWithoutFreeingAndDeleteFrees)
{
    // Has to run before the first object_addattr, which creates the table.
    EXPECT_EQ(object_chuckattr(x, s("a")), -1);  // no local table yet
    // The pointer is kept because chucking hands the attribute back: it leaves the object's table,
    // stays alive, and must be freed at the end of the test.
    t_object *a = attribute_new("a", _common_symbols->s_long, 0, nullptr, nullptr);
    object_addattr(x, a);
    object_addattr(x, attribute_new("b", _common_symbols->s_long, 0, nullptr, nullptr));
    EXPECT_EQ(object_chuckattr(x, s("a")), 0);
    EXPECT_EQ(object_attr_get(x, s("a")), nullptr);
    // Unlike chucking, this also frees the attribute, so no pointer to "b" is kept.
    EXPECT_EQ(object_deleteattr(x, s("b")), 0);
    EXPECT_EQ(object_attr_get(x, s("b")), nullptr);
    // Deleting a name that is not there still answers 0; only a null object is an error.
    EXPECT_EQ(object_deleteattr(x, s("absent")), 0);
    EXPECT_EQ(object_deleteattr(nullptr, s("a")), KRO_ERR_INVALID_PTR);
    object_free(a);  // chucked: ours again
}

TEST_F(AttrAccess, ACloneGetsItsOwnCopiesOfTheLocalAttributes)
{
    t_object *a = attribute_new("a", _common_symbols->s_long, 0, nullptr, nullptr);
    t_atom four = lng(4);
    // The owner is null because the value lives in the attribute. This is why the clone needs a
    // copy of its own to carry the 4 over.
    attribute_method_set(nullptr, a, 1, &four);
    object_addattr(x, a);
    t_object *y = object_clone(&x->ob);
    ASSERT_NE(y, nullptr);
    t_object *copied = object_attr_get(y, s("a"));
    ASSERT_NE(copied, nullptr);
    // A shared attribute would be freed twice, once with each object.
    EXPECT_NE(copied, a);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(y, s("a"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(describe(av[0]), "long:4");
    sysmem_freeptr(av);
    object_free(y);
}

TEST_F(AttrAccess, StickyMethodAttributesOfAnObjectReachItsNewMethods)
{
    t_object *label = attribute_new("label", _common_symbols->s_symbol, 0, nullptr, nullptr);
    // Must come before object_addmethod: sticky attributes are given to methods as they are added.
    ASSERT_EQ(object_sticky(x, _common_symbols->s_sticky_method, s("label"), label), 0);
    ASSERT_EQ(object_addmethod(x, as_method(thing_dumpout), "own", A_CANT, 0), 0);
    // The label is looked for on the method's own object, since that is where the sticky attribute
    // goes and not on x.
    t_object *mo = object_getmethod_object(x, s("own"));
    ASSERT_NE(mo, nullptr);
    EXPECT_NE(object_attr_get(mo, s("label")), nullptr);
}

TEST_F(AttrAccess, TheDebugListingShowsLocalThenClassAttributesWithValues)
{
    object_addattr(x, attribute_new("extra", _common_symbols->s_long, 0, nullptr, nullptr));
    // A non-zero value shows that the listing reads class attributes from this object.
    x->size = 4;
    ::testing::internal::CaptureStdout();
    // The listing goes to standard output and not to the kernel console, so gtest's capture is
    // used in place of console_texts.
    object_print_attrs(&x->ob);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("     OBJECT LOCAL ATTRIBUTES:\n          attribute: name=extra type=long value=0\n"),
              std::string::npos);
    EXPECT_NE(out.find("     CLASS ATTRIBUTES:\n"), std::string::npos);
    EXPECT_NE(out.find("attribute: name=size type=long value=4\n"), std::string::npos);
}

//==============================================================================
// A class that supplies attributes and targets itself.

t_thing *g_target = nullptr;   // where "attr_gettarget" sends every value
t_object *g_supplied = nullptr; // what "attr_get" answers for unknown names

// Answers the same attribute for whatever name is asked, so the supplied attribute's own name,
// "anything", plays no part in the lookup.
t_object *supply_attr(t_object *, t_symbol *) { return g_supplied; }
// Redirects the value to another object; the attribute's offset is then applied to that object and
// not to the one addressed.
void *supply_target(t_object *, t_symbol *) { return g_target; }

TEST(AttrSupplied, AClassMaySupplyAttributesAndTheObjectHoldingTheValues)
{
    t_class *c = class_new("attraccess_supplier", nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    class_addmethod(c, as_method(supply_attr), "attr_get", A_CANT, 0);
    class_addmethod(c, as_method(supply_target), "attr_gettarget", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    // Belongs to no object or class, so the test keeps ownership and frees it itself.
    g_supplied = attr_offset_new("anything", _common_symbols->s_long, 0, nullptr, nullptr, offsetof(t_thing, size));
    t_thing *x = static_cast<t_thing *>(object_alloc(c));
    // Target and supplier class both use the t_thing layout, so the offset of size is valid in
    // either, and the two fields show which object was written.
    g_target = static_cast<t_thing *>(object_alloc(thing_class()));

    EXPECT_EQ(object_attr_get(x, s("whatever")), g_supplied);
    EXPECT_EQ(object_attr_gettarget(x, s("whatever")), g_target);
    t_atom eight = lng(8);
    // The set takes the attribute from attr_get and the object from attr_gettarget, so the 8 ends
    // up in g_target and x keeps its 0.
    EXPECT_EQ(object_attr_setvalueof(x, s("whatever"), 1, &eight), 0);
    EXPECT_EQ(g_target->size, 8);
    EXPECT_EQ(x->size, 0);

    object_free(x);
    object_free(g_target);
    object_free(g_supplied);
}

//==============================================================================
// Dump output.

TEST(AttrDump, TheWrapperAddsGetForEveryUserReadableAttribute)
{
    t_class *c = make_thing_class("attraccess_wrapped", true);
    // Runs after the attributes have been added, because the "get" messages are made from those
    // the class has at this point. "hidden" gets none, as the user may not read it.
    EXPECT_EQ(class_dumpout_wrap(c), 0);
    EXPECT_NE(class_mess(c, s("getlevel")), nullptr);
    EXPECT_NE(class_mess(c, s("getsize")), nullptr);
    EXPECT_EQ(class_mess(c, s("gethidden")), nullptr);
    class_register(_common_symbols->s_nobox, c);

    t_thing *x = static_cast<t_thing *>(object_alloc(c));
    x->size = 12;
    g_log.clear();
    // The attribute name is the selector without its "get" prefix, so "getsize" dumps "size". A
    // bare "get" leaves no name, and "getnosuch" names no attribute; both answer -1 and dump
    // nothing.
    EXPECT_EQ(object_attr_dumpout(x, s("getsize"), 0, nullptr), 0);
    EXPECT_EQ(object_attr_dumpout(x, s("get"), 0, nullptr), -1);
    EXPECT_EQ(object_attr_dumpout(x, s("getnosuch"), 0, nullptr), -1);
    EXPECT_EQ(g_log, std::vector<std::string>{"dump size long:12"});
    object_free(x);

    t_class *bare = class_new("attraccess_bare", nullptr, nullptr, sizeof(t_thing), nullptr, 0);
    // Without a dumpout method there is nothing to send values to, so the class is refused.
    EXPECT_EQ(class_dumpout_wrap(bare), -1);
    class_free(bare);
}

//==============================================================================
// The typed-function setter.

std::vector<std::string> g_typed;

// Reads av[0] without checking ac, so it must be called with at least one atom. The selector is
// logged to show which name the setter passes on.
void *typed_target(t_object *, t_symbol *sel, kro_int ac, t_atom *av)
{
    g_typed.push_back(std::string(sel->s_name) + " " + std::to_string(ac) + " " + describe(av[0]));
    return nullptr;
}

TEST(AttrTypedfun, TheSetterCallsTheMethodObjectOfTheAttributesOwnTypedfun)
{
    t_object *attr = attribute_new("v", _common_symbols->s_long, 0, nullptr, as_method(attr_typedfun_set));
    // The setter looks for an attribute named "typedfun" on the attribute being set. Its value is
    // an object atom holding the method object to call.
    t_object *holder = attribute_new("typedfun", _common_symbols->s_object, 0, nullptr, nullptr);
    t_object *mo = method_object_new(as_method(typed_target), "dothing", A_GIMME, 0);
    t_atom mo_atom = kro_test::obj(mo);
    attribute_method_set(nullptr, holder, 1, &mo_atom);
    // From here on attr owns holder and frees it with itself. The method object is only a value in
    // holder, so the test frees it separately, after attr.
    object_addattr(attr, holder);

    t_thing *x = static_cast<t_thing *>(object_alloc(thing_class()));
    t_atom three = lng(3);
    g_typed.clear();
    // The target receives the method object's name, "dothing", as selector, and neither "v" nor
    // "typedfun".
    EXPECT_EQ(attr_typedfun_set(x, attr, 1, &three), 0);
    EXPECT_EQ(g_typed, std::vector<std::string>{"dothing 1 long:3"});

    kro_test::console_texts();
    // holder has no "typedfun" attribute of its own. That is reported on the console, yet the call
    // still answers 0; only a null attribute gives an error code.
    EXPECT_EQ(attr_typedfun_set(x, holder, 1, &three), 0);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"attr_typedfun_set: no method object"});
    EXPECT_EQ(attr_typedfun_set(x, nullptr, 1, &three), KRO_ERR_INVALID_PTR);
    object_free(x);
    object_free(attr);
    object_free(mo);
}

}  // namespace

}  // namespace
}  // namespace attraccess_test
