// class_test.cpp - class records, method lists, method lookup, the extra
// table and "method_object".
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/commonsyms.h"
#include "kro/hashtab.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/classregistry.h"
#include "obex/class_internal.h"

namespace class_test {
namespace {

namespace {

void *test_new(void) { return nullptr; }
// The tests tell these two apart by address and do not call them. Their different return values
// also keep a linker that merges identical functions from giving them one address.
void *method_a(void) { return reinterpret_cast<void *>(1); }
void *method_b(void) { return reinterpret_cast<void *>(2); }

method M(void *(*fn)(void)) { return fn_cast<method>(fn); }

// A class name no other test uses.
std::string fresh_name(const char *stem)
{
    // A registered class stays in its name space for the rest of the run, so a repeated name could
    // meet an earlier test's class. The number makes the names differ even for the same stem.
    static int serial = 0;
    return std::string("class_test_") + stem + "_" + std::to_string(++serial);
}

t_class *new_class(const char *stem, kro_int flags = 0)
{
    t_class *c = class_new(fresh_name(stem).c_str(), M(test_new), nullptr, sizeof(t_object), nullptr, 0);
    // The flags are set once the class exists but before the test adds methods, which matters for
    // flags that decide where class_addmethod stores them.
    if (c)
        c->c_flags |= flags;
    return c;
}

// Writes each type code as one character counted from '0', up to the first zero: codes 1 and 3
// give "13". Codes above 9 run on into the characters after '9', so the A_CANT test builds its
// expected text by the same sum.
std::string codes_of(const t_messlist *m)
{
    std::string s;
    for (int i = 0; i < 8 && m->m_type[i]; i++)
        s += char('0' + m->m_type[i]);
    return s;
}

TEST(ClassNew, ANewClassAnswersClassnameWithTypeCantAndNothingElse)
{
    t_class *c = new_class("fresh");
    ASSERT_NE(c, nullptr);
    // The three entries are a head, "classname" and an end mark. Tests that count methods start
    // from this 3.
    EXPECT_EQ(c->c_messcount, 3);
    t_messlist *head = c->c_messlist;
    // The head is no method: its selector slot holds the class pointer and its type codes hold a
    // tag. This is how the class can be found again from a pointer into its list.
    EXPECT_EQ(reinterpret_cast<t_class *>(head[0].m_sym), c);
    uint32_t tag = 0;
    std::memcpy(&tag, head[0].m_type, sizeof tag);
    EXPECT_EQ(tag, MESSLIST_TAG_OBEX);
    EXPECT_EQ(head[2].m_sym, nullptr);

    t_messlist *classname = class_mess(c, _common_symbols->s_classname);
    ASSERT_EQ(classname, &head[1]);
    EXPECT_EQ(codes_of(classname), std::string(1, char('0' + A_CANT)));
    EXPECT_EQ(class_mess(c, ps_bang), nullptr);
    // For an unknown selector class_mess gives null, while class_method gives method_false, so its
    // result can be called without a null check.
    EXPECT_EQ(class_method(c, ps_bang), fn_cast<method>(&method_false));
    EXPECT_EQ(class_getmethod_object(c, _common_symbols->s_classname), nullptr);
    class_free(c);
}

TEST(ClassNew, FreeIsAnsweredByTheStaticEntryThoughTheListLacksIt)
{
    t_class *c = new_class("free");
    // The result is compared by address because the entry is one static record outside the class's
    // list, so it does not add to c_messcount.
    EXPECT_EQ(class_mess(c, _common_symbols->s_free), &_mess_freemethod);
    EXPECT_EQ(_mess_freemethod.m_sym, _common_symbols->s_free);
    EXPECT_EQ(_mess_freemethod.m_fun, fn_cast<method>(&object_free));
    EXPECT_EQ(class_method(c, _common_symbols->s_free), fn_cast<method>(&object_free));
    class_free(c);
}

TEST(ClassNew, TheConstructorEntryKeepsAtMostSixCodesAndTheNameAsSelector)
{
    std::string name = fresh_name("ctor");
    // Seven codes are passed and six are kept, so A_DEFSYM is dropped without an error.
    // class_addmethod has room for one more, as its own test shows.
    t_class *c = class_new(name.c_str(), M(test_new), nullptr, sizeof(t_object), nullptr, A_LONG, A_FLOAT,
                           A_SYM, A_OBJ, A_DEFLONG, A_DEFFLOAT, A_DEFSYM, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_newmess->m_sym, gensym(name.c_str()));
    EXPECT_EQ(c->c_newmess->m_fun, M(test_new));
    EXPECT_EQ(codes_of(c->c_newmess), "123456");
    EXPECT_EQ(c->c_filename, c->c_sym);
    class_free(c);
}

TEST(ClassNew, BadArgumentsGiveNullAndAConsoleLine)
{
    // Lines left by earlier tests are taken out first, so that the three counted below belong to
    // the three refused calls.
    consolequeue_takelines();
    EXPECT_EQ(class_new(nullptr, M(test_new), nullptr, 32, nullptr, 0), nullptr);
    EXPECT_EQ(class_new("class_test_huge", M(test_new), nullptr, 40000, nullptr, 0), nullptr);
    EXPECT_EQ(class_new("class_test_negative", M(test_new), nullptr, -1, nullptr, 0), nullptr);
    EXPECT_EQ(consolequeue_takelines().size(), 3u);
}

TEST(ClassAddMethod, TypeCodesAreCopiedUntilZeroAndAtMostSeven)
{
    struct Case {
        const char *selector;
        std::vector<kro_int> codes;  // as passed, the terminating 0 included
        const char *kept;
    } cases[] = {
        {"none", {0}, ""},
        {"one", {A_LONG, 0}, "1"},
        {"stops_at_zero", {A_SYM, 0, A_LONG, 0}, "3"},
        {"eight", {1, 2, 3, 4, 5, 6, 7, 8, 0}, "1234567"},
    };
    t_class *c = new_class("codes");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.selector);
        std::vector<kro_int> a = k.codes;
        // The call below passes nine arguments whatever the case holds, so short lists are filled
        // with zeros. Reading stops at the first zero, which is why the A_LONG after it in
        // "stops_at_zero" is not kept.
        a.resize(9, 0);
        ASSERT_EQ(class_addmethod(c, M(method_a), k.selector, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]),
                  0);
        t_messlist *m = class_mess(c, gensym(k.selector));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(codes_of(m), k.kept);
        EXPECT_EQ(m->m_type[7], 0);
    }
    EXPECT_EQ(c->c_messcount, 3 + 4);
    class_free(c);
}

TEST(ClassAddMethod, ASecondMethodOfOneSelectorLosesInTheListAndWinsInTheTableOnceRegisteredAndLong)
{
    t_class *c = new_class("twice");
    t_symbol *sel = gensym("twice_sel");
    class_addmethod(c, M(method_a), "twice_sel", A_CANT, 0);
    class_addmethod(c, M(method_b), "twice_sel", A_CANT, 0);
    // A search of the list meets the older entry first, while the table has one place per selector
    // and the later method takes it. Until the class switches to its table, the two lookups
    // disagree about the same selector.
    EXPECT_EQ(class_method(c, sel), M(method_a));
    EXPECT_EQ(method_object_getmethod(class_getmethod_object(c, sel)), M(method_b));

    // Fills the list to 21 entries. Length alone does not bring the switch to the table; the class
    // has to be registered too, as the checks before and after class_register show.
    for (int i = 0; c->c_messcount <= 20; i++)
        class_addmethod(c, M(method_a), ("filler" + std::to_string(i)).c_str(), A_CANT, 0);
    EXPECT_EQ(class_method(c, sel), M(method_a));  // not registered: still the list
    ASSERT_EQ(class_register(_common_symbols->s_nobox, c), 0);
    EXPECT_EQ(class_method(c, sel), M(method_b));
    EXPECT_EQ(class_mess(c, _common_symbols->s_classname), nullptr);  // in the list only
}

TEST(ClassAddMethod, WithTheTableOnlyFlagTheListStaysAtThreeEntries)
{
    t_class *c = new_class("tableonly", CLASS_FLAG_METHODTABLE_ONLY);
    ASSERT_EQ(class_addmethod(c, M(method_a), "only_in_table", A_CANT, 0), 0);
    ASSERT_EQ(class_register(_common_symbols->s_nobox, c), 0);
    EXPECT_EQ(c->c_messcount, 3);
    // With three entries the list is still short, so class_mess goes on searching it after
    // registration and misses the method. class_getmethod_object reads the table and finds it.
    EXPECT_EQ(class_mess(c, gensym("only_in_table")), nullptr);
    EXPECT_EQ(method_object_getmethod(class_getmethod_object(c, gensym("only_in_table"))), M(method_a));
}

// Methods of the live-object test: each answers its own number; "int" keeps
// the number it was sent.
kro_int s_int_seen = 0;
void *live_first(t_object *) { return reinterpret_cast<void *>(11); }
void *live_added(t_object *) { return reinterpret_cast<void *>(22); }
void *live_int(t_object *, kro_int n)
{
    s_int_seen = n;
    return nullptr;
}

// Methods added while instances live: the instances made before reach the old
// and the new methods by every path, whether the class answers from its list
// or (registered, long) from its table; freeing all afterwards is clean.
TEST(ClassAddMethod, InstancesMadeBeforeAMethodIsAddedReachIt)
{
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "unregistered");
        t_class *c = new_class("live");
        class_addmethod(c, fn_cast<method>(&live_first), "live_first", A_CANT, 0);
        if (registered) {
            ASSERT_EQ(class_register(_common_symbols->s_nobox, c), 0);
        }
        // The object's header points into the class's method list as it is now. The additions
        // below make that list move, and this instance still has to find its class and both
        // methods afterwards.
        auto *early = static_cast<t_object *>(object_alloc(c));
        ASSERT_NE(early, nullptr);

        class_addmethod(c, fn_cast<method>(&live_added), "live_added", A_CANT, 0);
        class_addmethod(c, fn_cast<method>(&live_int), "int", A_LONG, 0);
        for (int i = 0; c->c_messcount <= 40; i++)  // the list moves more than once
            class_addmethod(c, M(method_a), ("live_filler" + std::to_string(i)).c_str(), A_CANT, 0);
        auto *late = static_cast<t_object *>(object_alloc(c));
        ASSERT_NE(late, nullptr);

        for (t_object *x : {early, late}) {
            EXPECT_EQ(object_method(x, gensym("live_first")), reinterpret_cast<void *>(11));
            EXPECT_EQ(object_method(x, gensym("live_added")), reinterpret_cast<void *>(22));
            EXPECT_EQ(object_class(x), c);
            // Cleared for each instance, since the 7 left by the first would otherwise hide a
            // message that the second did not receive.
            s_int_seen = 0;
            t_atom n;
            atom_setlong(&n, 7);
            // The type code A_LONG makes typedmess unpack the atom, so live_int gets the plain
            // number 7 and not a count with an array.
            typedmess(x, gensym("int"), 1, &n);
            EXPECT_EQ(s_int_seen, 7);
        }
        object_free(early);
        object_free(late);
        if (!registered) {  // a registered class stays in its name space
            EXPECT_EQ(class_free(c), 0);
        }
    }
}

TEST(ClassLookups, ANullClassGivesTheStandIns)
{
    t_symbol *s = gensym("anything_at_all");
    EXPECT_EQ(class_mess(nullptr, s), &_mess_nonmethod);
    EXPECT_EQ(_mess_nonmethod.m_fun, fn_cast<method>(&method_false));
    EXPECT_EQ(class_method(nullptr, s), fn_cast<method>(&method_false));
    EXPECT_EQ(class_getmethod_object(nullptr, s), nullptr);
    EXPECT_EQ(class_addmethod(nullptr, M(method_a), "x", 0), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(class_addtypedwrapper(nullptr, M(method_a), "x", 0), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(class_typedwrapper_get(nullptr, s), nullptr);
    EXPECT_EQ(class_extra_store(nullptr, s, s), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(class_extra_lookup(nullptr, s), nullptr);
    EXPECT_EQ(class_sticky(nullptr, s, s, nullptr), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(class_addadornment(nullptr, nullptr), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(class_is_box(nullptr), 0);
    EXPECT_EQ(method_true(), 1);
    EXPECT_EQ(method_false(), 0);
}

TEST(ObjectClass, ANullObjectHasNoClassAndTheEmptyName)
{
    EXPECT_EQ(object_class(nullptr), nullptr);
    EXPECT_EQ(object_classname(nullptr), ps_);
    // A null object matches no name, not even the empty one that object_classname returns for it,
    // so comparing the two names by hand would give a different answer.
    EXPECT_EQ(object_classname_compare(nullptr, ps_), 0);
}

TEST(ObjectClass, AnObjectFindsItsClassFromItsHeader)
{
    t_class *c = new_class("header");
    // Built by hand on the stack, with its header on the entry after the head as in an allocated
    // object. It was not allocated, so it is not passed to object_free.
    t_object x = {c->c_messlist + 1, OBJ_MAGIC, nullptr, nullptr};
    EXPECT_EQ(object_class(&x), c);
    EXPECT_EQ(object_classname(&x), c->c_sym);
    EXPECT_EQ(object_classname_compare(&x, c->c_sym), 1);
    EXPECT_EQ(object_classname_compare(&x, nullptr), 0);
    EXPECT_EQ(object_classname_compare(&x, ps_bang), 0);
    class_free(c);
}

TEST(ClassExtra, ValuesAreStoredAndFoundByKey)
{
    t_class *c = new_class("extra");
    t_symbol *key = gensym("some_key");
    EXPECT_EQ(class_extra_lookup(c, key), nullptr);
    EXPECT_EQ(class_extra_storeflags(c, key, ps_bang, 2), 0);
    EXPECT_EQ(class_extra_lookup(c, key), ps_bang);
    // A null value is refused, so a null from class_extra_lookup can be read as "no such key".
    EXPECT_EQ(class_extra_store(c, key, nullptr), KRO_ERR_INVALID_PTR);
    class_free(c);
}

TEST(ClassExtra, ATypedWrapperIsOneEntryUnderItsSelector)
{
    t_class *c = new_class("wrapper");
    ASSERT_EQ(class_addtypedwrapper(c, M(method_b), "new", A_LONG, A_SYM, 0), 0);
    t_messlist *w = class_typedwrapper_get(c, _common_symbols->s_new);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_sym, _common_symbols->s_new);
    EXPECT_EQ(w->m_fun, M(method_b));
    EXPECT_EQ(codes_of(w), "13");
    EXPECT_EQ(class_typedwrapper_get(c, ps_bang), nullptr);
    class_free(c);
}

TEST(ClassExtra, StickyEntriesAreClearedOneByOneOrAllAtOnce)
{
    t_class *c = new_class("sticky");
    t_symbol *kind = _common_symbols->s_sticky_method;
    // The table for a kind does not exist until the first class_sticky call, so clearing before
    // that is an error and not an empty success.
    EXPECT_EQ(class_sticky_clear(c, kind, nullptr), KRO_ERR_GENERIC);
    // Empty hash tables serve as the objects here, because any object will do and the test looks
    // at nothing but their keys.
    ASSERT_EQ(class_sticky(c, kind, gensym("a"), reinterpret_cast<t_object *>(hashtab_new(0))), 0);
    ASSERT_EQ(class_sticky(c, kind, gensym("b"), reinterpret_cast<t_object *>(hashtab_new(0))), 0);
    t_hashtab *table = static_cast<t_hashtab *>(class_extra_lookup(c, kind));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(hashtab_getsize(table), 2);
    EXPECT_EQ(class_sticky_clear(c, kind, gensym("a")), 0);
    EXPECT_EQ(hashtab_getsize(table), 1);
    // Clearing with the symbol s_all removes the table itself from the extra table, where clearing
    // one name left the table in place with one entry fewer.
    EXPECT_EQ(class_sticky_clear(c, kind, _common_symbols->s_all), 0);
    EXPECT_EQ(class_extra_lookup(c, kind), nullptr);
    class_free(c);
}

TEST(ClassExtra, AnAdornmentIsFoundUnderItsClassName)
{
    t_class *c = new_class("adorned");
    t_object *adornment = reinterpret_cast<t_object *>(hashtab_new(0));
    ASSERT_EQ(class_addadornment(c, adornment), 0);
    // The key is the class name of the adornment, "hashtab" here, so the caller of
    // class_addadornment gives no key of its own.
    EXPECT_EQ(class_adornment_get(c, gensym("hashtab")), adornment);
    EXPECT_EQ(class_adornment_get(c, ps_bang), nullptr);
    class_free(c);
}

TEST(ClassAccessors, FlagsOffsetAndNameReadBack)
{
    t_class *c = new_class("access");
    EXPECT_EQ(class_nameget(c), c->c_sym);
    EXPECT_EQ(class_obexoffset_set(c, 40), c);
    EXPECT_EQ(class_obexoffset_get(c), 40);
    EXPECT_EQ(class_is_ui(c), 0);
    EXPECT_EQ(class_set_ui(c), c);
    EXPECT_EQ(class_is_ui(c), 1);
    EXPECT_EQ(class_is_box(c), 0);
    EXPECT_EQ(class_menufun_get(c), nullptr);
    class_free(c);
}

TEST(MethodObject, HoldsOneEntryThatItsAccessorsReadAndWrite)
{
    t_object *mo = method_object_new(M(method_a), "mo_sel", A_LONG, A_FLOAT, 0);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(object_classname(mo), gensym("method_object"));
    EXPECT_EQ(method_object_getname(mo), gensym("mo_sel"));
    EXPECT_EQ(method_object_getmethod(mo), M(method_a));
    t_messlist *entry = method_object_getmesslist(mo);
    // This is the address of the entry inside the object and not a copy, so the same pointer shows
    // the new codes after method_object_setmesslist further down.
    EXPECT_EQ(entry, &reinterpret_cast<t_method_object *>(mo)->mo_messlist);
    EXPECT_EQ(codes_of(entry), "12");

    // The initializer sets one type code and the language fills the others with zero, which gives
    // codes_of its end.
    t_messlist other = {ps_bang, M(method_b), {A_GIMME}};
    method_object_setmesslist(mo, &other);
    EXPECT_EQ(method_object_getname(mo), ps_bang);
    EXPECT_EQ(codes_of(entry), "8");
    method_object_setname(mo, ps_int);
    method_object_setmethod(mo, M(method_a));
    EXPECT_EQ(method_object_getname(mo), ps_int);
    EXPECT_EQ(method_object_getmethod(mo), M(method_a));
    EXPECT_EQ(object_free(mo), 0);
}

TEST(MethodObject, WithoutFunctionOrNameItIsEmptyAndItClonesItself)
{
    t_object *empty = method_object_new(nullptr, "ignored", A_LONG, 0);
    ASSERT_NE(empty, nullptr);
    // Without a function the name and the type codes are dropped too, though both were passed. The
    // object is still made and has to be freed.
    EXPECT_EQ(method_object_getname(empty), nullptr);
    EXPECT_EQ(codes_of(method_object_getmesslist(empty)), "");

    t_messlist entry = {ps_bang, M(method_b), {A_SYM}};
    t_object *mo = method_object_new_messlist(&entry);
    t_object *clone = object_clone(mo);
    // The clone is a separate object with its own entry, so it and the original are freed one by
    // one at the end.
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, mo);
    EXPECT_EQ(method_object_getname(clone), ps_bang);
    EXPECT_EQ(method_object_getmethod(clone), M(method_b));
    object_free(clone);
    object_free(mo);
    object_free(empty);
}

}  // namespace

}  // namespace
}  // namespace class_test
