// obex_test.cpp - object extension tables: where they hang, their entries,
// sticky tables, freeing, the placeholder inlet and calling a listener.
#include "kro/obex.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/inlet.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/hashtab.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/atom.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "obex/obex_internal.h"

namespace obex_test {
namespace {

using kro_test::console_texts;

namespace {

// An object of the test classes with an extension offset.
struct t_obexthing {
    // The header must come first, because the tests turn a t_object pointer into a t_obexthing
    // pointer with reinterpret_cast.
    t_object ob;     // header
    // The class learns where this field sits from offsetof, so tests can read it directly and
    // compare it with what object_obex_get answers.
    t_object *obex;  // extension table; owned by the object
};

// An object of the tiny test class.
struct t_obextiny {
    t_messlist *messlist;  // tiny header
    uint32_t magic;        // tiny header
    kro_int value;         // payload
};

// It is not reset between tests, so each test that needs it takes a copy first and compares
// against that, as in frees + 1.
int g_value_frees = 0;  // "obextest_value" instances freed so far

// The object has nothing else to release; the counter is the only sign by which a test can tell
// that a table freed its value.
void value_free(void *) { ++g_value_frees; }

// Symbols can be compared by pointer because gensym gives one symbol per name. The caller passes
// the same address as sender and data, so a swapped or dropped argument makes the answer null
// instead of 42.
void *listener_notify(void *, t_symbol *name, t_symbol *message, void *sender, void *data)
{
    // The answer tells the test what arrived.
    return name == gensym("obextest name") && message == gensym("obextest message") && sender == data
               ? reinterpret_cast<void *>(intptr_t(42))
               : nullptr;
}

using kro_native::as_method;

// The class is built once, on first use, and shared by the tests. The offset and the method are
// set inside the initializer, so no instance can exist before the class is complete.
t_class *offset_class()
{
    static t_class *c = [] {
        kro_int size = kro_int(sizeof(t_obexthing));
        t_class *made = class_new("obextest_offset", nullptr, nullptr, size, nullptr, 0);
        // Without this offset an instance would have to keep its table in an inlet, as those of
        // inlet_class do.
        class_obexoffset_set(made, kro_int(offsetof(t_obexthing, obex)));
        class_addmethod(made, as_method(listener_notify), "notify", A_CANT, 0);
        return made;
    }();
    return c;
}

// Keeps its table in its first inlet.
t_class *inlet_class()
{
    // The instance is a bare header and no offset is set, so there is no field for a table and the
    // object has to carry it in o_inlet.
    static t_class *c = class_new("obextest_inlet", nullptr, nullptr, kro_int(sizeof(t_object)), nullptr, 0);
    return c;
}

t_class *tiny_class()
{
    static t_class *c = [] {
        t_class *made = class_new("obextest_tiny", nullptr, nullptr, kro_int(sizeof(t_obextiny)), nullptr, 0);
        // The flag is set before the class is returned, so no instance is allocated while the
        // class still counts as one with a full header. Such an instance has no o_inlet to hang a
        // table on.
        made->c_tiny = 1;
        return made;
    }();
    return c;
}

// Values stored in tables: counted when freed.
t_class *value_class()
{
    // The free function is what makes these objects useful as values: when a table releases one,
    // g_value_frees goes up by one.
    static t_class *c =
        class_new("obextest_value", nullptr, as_method(value_free), kro_int(sizeof(t_object)), nullptr, 0);
    return c;
}

t_object *new_object(t_class *c) { return static_cast<t_object *>(object_alloc(c)); }
t_object *new_value() { return new_object(value_class()); }
// The cast checks nothing, so call this only on an object whose table is known to exist.
t_hashtab *table_of(void *x) { return reinterpret_cast<t_hashtab *>(object_obex_get(x)); }

class Obex : public ::testing::Test {
protected:
    // The result is dropped on purpose: lines left by an earlier test would upset tests that
    // expect exactly one line.
    void SetUp() override { console_texts(); }
};

}  // namespace

//==============================================================================
// Where the table hangs.

TEST_F(Obex, TheTableHangsAtTheClassOffsetInAPlaceholderFirstInletOrNowhere)
{
    t_object *with_offset = new_object(offset_class());
    // With a class offset the table goes into the object's own field, and the inlet list stays
    // empty.
    t_object *table = object_obex_enforce(with_offset);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(reinterpret_cast<t_obexthing *>(with_offset)->obex, table);
    EXPECT_EQ(with_offset->o_inlet, nullptr);
    EXPECT_EQ(object_obex_get(with_offset), table);

    t_object *inlet_kept = new_object(inlet_class());
    // Asking for the table does not make one; only the enforce call below does, and it creates the
    // placeholder inlet to hold it.
    EXPECT_EQ(object_obex_get(inlet_kept), nullptr);
    table = object_obex_enforce(inlet_kept);
    ASSERT_NE(table, nullptr);
    t_inlet *placeholder = inlet_kept->o_inlet;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(object_classname(placeholder)->s_name, "obex_container");
    EXPECT_EQ(placeholder->i_owner, inlet_kept);
    EXPECT_EQ(placeholder->i_obex, table);
    EXPECT_EQ(placeholder->i_next, nullptr);
    // Asking again gives back the same table, so entries stored earlier are not lost.
    EXPECT_EQ(object_obex_enforce(inlet_kept), table);

    t_object *tiny = new_object(tiny_class());
    // A tiny object has neither place for a table. Enforcing answers null and setting answers -1,
    // the same as for a null object.
    EXPECT_EQ(object_obex_enforce(tiny), nullptr);
    EXPECT_EQ(object_obex_set(tiny, nullptr), -1);
    EXPECT_EQ(object_obex_set(nullptr, nullptr), -1);
    EXPECT_EQ(object_obex_get(nullptr), nullptr);

    for (t_object *x : {with_offset, inlet_kept, tiny})
        object_free(x);
}

TEST_F(Obex, ASecondTableForTheFirstInletIsRefusedAndANullTableWithoutInletChangesNothing)
{
    t_object *x = new_object(inlet_class());
    // Setting a null table counts as success here, and no placeholder is made for it.
    EXPECT_EQ(object_obex_set(x, nullptr), 0);
    EXPECT_EQ(x->o_inlet, nullptr);
    t_object *table = object_obex_enforce(x);
    // This table belongs to no object yet; the test owns it until a set succeeds.
    t_object *second = obex_new();

    EXPECT_EQ(object_obex_set(x, second), -1);

    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "object_obex_set_sneaky: already existing outlet object hashtab for obextest_inlet");
    // The refusal leaves the first table in place and does not take over the second, so the test
    // frees the second itself while the first goes with x.
    EXPECT_EQ(object_obex_get(x), table);
    obex_free(second);
    object_free(x);
}

TEST_F(Obex, AFirstInletHoldingSomethingOtherThanAHashTableIsNoTable)
{
    t_object *x = new_object(inlet_class());
    object_obex_enforce(x);
    t_object *table = x->o_inlet->i_obex;
    t_object *value = new_value();
    // An ordinary object now sits where the table should be, so the lookup has to check what it
    // finds and not just that the pointer is set.
    x->o_inlet->i_obex = value;

    EXPECT_EQ(object_obex_get(x), nullptr);

    // The real table goes back before anything is freed. Otherwise x would be left holding the
    // value, which the next line frees.
    x->o_inlet->i_obex = table;
    object_free(value);
    object_free(x);
}

//==============================================================================
// Entries.

TEST_F(Obex, RecordKeysAreAnsweredFromTheRecordAndOtherKeysFromTheTable)
{
    t_object *x = new_object(offset_class());
    t_object *found = new_value();
    t_object *patcher = new_value();
    t_object *attributes = new_value();
    t_object *value = new_value();
    // A null place for the answer is refused with -1, even for a key that the record answers.
    EXPECT_EQ(object_obex_lookup(x, _common_symbols->s_hash_P, nullptr), -1);

    // The variable starts out non-null, so a null afterwards shows that the lookup wrote it. A
    // record key succeeds with a null value, while an unknown key fails with -1.
    EXPECT_EQ(object_obex_lookup(x, _common_symbols->s_hash_P, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object_obex_lookup(x, gensym("obextest key"), &found), -1);
    EXPECT_EQ(found, nullptr);

    EXPECT_EQ(object_obex_store(x, _common_symbols->s_hash_P, patcher), 0);
    EXPECT_EQ(object_obex_store(x, _common_symbols->s_attributes, attributes), 0);
    EXPECT_EQ(object_obex_store(x, gensym("obextest key"), value), 0);

    // Three stores leave two entries: the attributes and the test key.
    EXPECT_EQ(hashtab_getsize(table_of(x)), 2);  // "#P" lives in the record only
    const struct {
        t_symbol *key;
        t_object *value;
    } cases[] = {
        {_common_symbols->s_hash_P, patcher},
        {_common_symbols->s_attributes, attributes},
        {gensym("obextest key"), value},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key->s_name);
        EXPECT_EQ(object_obex_lookup(x, c.key, &found), 0);
        EXPECT_EQ(found, c.value);
    }
    // The patcher is not owned by x, so it has to be freed here by hand.
    object_free(patcher);
    object_free(x);  // frees attributes and value with the table
}

TEST_F(Obex, LookingUpInAnObjectWithoutTableGivesNull)
{
    t_object *tiny = new_object(tiny_class());
    // Starting from a non-null pointer shows that the failed lookup clears the answer instead of
    // leaving it alone.
    t_object *found = tiny;

    EXPECT_EQ(object_obex_lookup(tiny, _common_symbols->s_hash_B, &found), -1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object_obex_store(tiny, _common_symbols->s_hash_B, tiny), -1);
    object_free(tiny);
}

TEST_F(Obex, ChuckingAnEntryKeepsItsValueAndClearsTheRecordCopy)
{
    t_object *x = new_object(offset_class());
    t_object *value = new_value();
    object_obex_store(x, _common_symbols->s_attributes, value);
    // The copy is taken after the store, so the check below covers the chuck alone.
    int frees = g_value_frees;

    EXPECT_EQ(object_obex_chuck(x, _common_symbols->s_attributes), 0);

    EXPECT_EQ(g_value_frees, frees);
    t_object *found = value;
    // The entry is gone from the table, but the key still belongs to the record, so the lookup
    // succeeds with null. The second chuck fails because nothing is left to remove.
    EXPECT_EQ(object_obex_lookup(x, _common_symbols->s_attributes, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(object_obex_chuck(x, _common_symbols->s_attributes), -1);
    t_object *tiny = new_object(tiny_class());
    EXPECT_EQ(object_obex_chuck(tiny, _common_symbols->s_attributes), -1);
    // The chucked value no longer belongs to x, so the test has to free it too.
    for (t_object *o : {value, x, tiny})
        object_free(o);
}

TEST_F(Obex, StickyTablesMapKeysToValuesAndAreClearedByKeyOrAll)
{
    t_object *x = new_object(offset_class());
    // Sticky values sit two levels down: the object's table maps this kind to an inner table,
    // which maps keys such as a and b to values.
    t_symbol *kind = _common_symbols->s_sticky_attr;
    t_symbol *a = gensym("obextest a");
    t_symbol *b = gensym("obextest b");
    // The two failures differ: a null value is a bad argument and gives -2, while clearing where
    // nothing has been stored gives -1.
    EXPECT_EQ(object_sticky(x, kind, a, nullptr), -2);
    EXPECT_EQ(object_sticky_clear(x, kind, a), -1);

    EXPECT_EQ(object_sticky(x, kind, a, new_value()), 0);
    EXPECT_EQ(object_sticky(x, kind, b, new_value()), 0);
    t_object *kindtable = nullptr;
    ASSERT_EQ(object_obex_lookup(x, kind, &kindtable), 0);
    EXPECT_EQ(hashtab_getsize(reinterpret_cast<t_hashtab *>(kindtable)), 2);
    int frees = g_value_frees;

    // Clearing by key frees only the value of a, so the count rises by one. Clearing all then
    // frees the value of b, for two in total, and removes the inner table, so looking up the kind
    // fails.
    EXPECT_EQ(object_sticky_clear(x, kind, a), 0);
    EXPECT_EQ(g_value_frees, frees + 1);
    EXPECT_EQ(object_sticky_clear(x, kind, _common_symbols->s_all), 0);
    EXPECT_EQ(g_value_frees, frees + 2);
    EXPECT_EQ(object_obex_lookup(x, kind, &kindtable), -1);
    EXPECT_EQ(object_sticky_clear(x, kind, nullptr), -1);
    object_free(x);
}

//==============================================================================
// Freeing.

TEST_F(Obex, FreeingTheTableFreesItsValuesButNotTheDumpOutletPatcherOrBox)
{
    t_object *x = new_object(offset_class());
    // The test keeps these pointers because the table must not free them; it releases them itself
    // at the end.
    t_object *kept[] = {new_value(), new_value(), new_value()};
    object_obex_store(x, gensym("obextest owned"), new_value());
    object_obex_store(x, _common_symbols->s_dumpout, kept[0]);
    object_obex_store(x, _common_symbols->s_hash_P, kept[1]);
    object_obex_store(x, _common_symbols->s_hash_B, kept[2]);
    int frees = g_value_frees;

    // Four values were stored, but only the one under the plain key is freed, so the count rises
    // by exactly one.
    object_obex_free(x);

    EXPECT_EQ(g_value_frees, frees + 1);
    EXPECT_EQ(object_obex_get(x), nullptr);
    // The field is cleared as well, so freeing x below does not meet the old table again.
    EXPECT_EQ(reinterpret_cast<t_obexthing *>(x)->obex, nullptr);
    for (t_object *o : kept)
        object_free(o);
    object_free(x);
}

namespace {

// What the receiver of the dump outlet got.
std::vector<std::string> g_dumped;

// Writes the selector and the arguments as integers into one line, so "size" with 3 and 4 becomes
// "size 3 4". Atoms of other types would lose their content here.
void dump_anything(t_object *, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string text = s->s_name;
    for (kro_int i = 0; i < ac; ++i)
        text += " " + std::to_string(atom_getlong(av + i));
    g_dumped.push_back(text);
}

// The class lists only "anything", so a selector such as "size" arrives there with its name and
// atoms intact.
t_class *dump_receiver_class()
{
    static t_class *c = [] {
        t_class *made = class_new("obextest_dumpreceiver", nullptr, nullptr, kro_int(sizeof(t_object)), nullptr, 0);
        class_addmethod(made, as_method(dump_anything), "anything", A_GIMME, 0);
        return made;
    }();
    return c;
}

}  // namespace

TEST_F(Obex, DumpoutSendsThroughTheStoredOutletElseAnswersTheLookup)
{
    // This object gets no table, while x gets one without the dump outlet. Both must fail in the
    // same way, with -1.
    t_object *bare = new_object(offset_class());
    t_object *x = new_object(offset_class());
    t_object *receiver = new_object(dump_receiver_class());
    t_atom av[2];
    atom_setlong(av, 3);
    atom_setlong(av + 1, 4);

    EXPECT_EQ(object_obex_dumpout(bare, gensym("size"), 2, av), -1);  // no table
    object_obex_store(x, gensym("obextest other"), new_value());
    EXPECT_EQ(object_obex_dumpout(x, gensym("size"), 2, av), -1);  // no "dumpout" entry
    EXPECT_EQ(object_obex_dumpout(nullptr, gensym("size"), 2, av), -1);

    t_outlet *out = outlet_new(x, nullptr);
    ASSERT_EQ(outlet_add(out, receiver), 0);
    object_obex_store(x, _common_symbols->s_dumpout, reinterpret_cast<t_object *>(out));
    g_dumped.clear();
    // The direct send gives the value to compare with. It also reaches the receiver, which is why
    // two equal lines are expected.
    kro_int direct = kro_int(reinterpret_cast<kro_word>(outlet_anything(out, gensym("size"), 2, av)));
    EXPECT_EQ(object_obex_dumpout(x, gensym("size"), 2, av), direct);
    EXPECT_EQ(g_dumped, (std::vector<std::string>{"size 3 4", "size 3 4"}));

    // The receiver is disconnected before it is freed, so the outlet keeps no pointer to a dead
    // object.
    outlet_rm(out, receiver);
    object_free(receiver);
    object_free(x);
    object_free(bare);
}

TEST_F(Obex, FreeingATableWithoutTheMagicWordWritesTheSystemLineAndFreesNothing)
{
    t_object *x = new_object(offset_class());
    // The original pointer is kept so that it can be put back before x is freed.
    t_object *table = object_obex_get(x);
    t_object bad = {};  // no magic word
    reinterpret_cast<t_obexthing *>(x)->obex = &bad;
    // The fixed text takes 36 characters, so 64 leaves room for a pointer of 18, such as 0x and 16
    // digits, and the end byte.
    char expected[64];
    std::snprintf(expected, sizeof expected, "object_obex_free: %p: bad obex object\n",
                  static_cast<void *>(&bad));

    // This message goes to standard output and not to the console queue, so it has to be captured
    // there.
    testing::internal::CaptureStdout();
    object_obex_free(x);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

    // The bad pointer is left in the field. It leads to a variable on the stack, so it must be
    // replaced before object_free(x) runs.
    EXPECT_EQ(reinterpret_cast<t_obexthing *>(x)->obex, &bad);
    reinterpret_cast<t_obexthing *>(x)->obex = table;
    object_free(x);
}

TEST_F(Obex, FreeingThePlaceholderFreesTheCarriedTableAndUnlinksIt)
{
    t_object *x = new_object(inlet_class());
    object_obex_store(x, gensym("obextest carried"), new_value());
    int frees = g_value_frees;

    // The placeholder owns the table it carries, so the stored value goes with it. It also takes
    // itself off the owner's list, which leaves x fit to be freed afterwards.
    object_free(x->o_inlet);

    EXPECT_EQ(x->o_inlet, nullptr);
    EXPECT_EQ(g_value_frees, frees + 1);
    object_free(x);
}

TEST_F(Obex, FreeingAnInletMissingFromItsOwnersListPostsABugLine)
{
    t_object *x = new_object(inlet_class());
    object_obex_enforce(x);
    t_inlet *placeholder = x->o_inlet;
    // The list is emptied by hand while the placeholder still names x as its owner, so its free
    // function searches a list that does not contain it.
    x->o_inlet = nullptr;

    object_free(placeholder);

    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "inlet: obextest_inlet: didn't find it");
    object_free(x);
}

//==============================================================================
// The record and listeners.

TEST_F(Obex, AutostimulateSetsAndClearsFlag1AndMakesTheTable)
{
    t_object *x = new_object(inlet_class());
    t_object *tiny = new_object(tiny_class());

    // Setting the flag needs a record to keep it in, so the table is made on the way. The flags
    // must equal OBEX_FLAG_SELF exactly, not just contain it.
    EXPECT_EQ(object_obex_autostimulate_set(x, 1), 0);
    EXPECT_NE(object_obex_get(x), nullptr);
    EXPECT_EQ(object_obex_flags_get(x), OBEX_FLAG_SELF);
    EXPECT_EQ(object_obex_autostimulate_set(x, 0), 0);
    EXPECT_EQ(object_obex_flags_get(x), 0);
    // With no place for a table there is nowhere to keep the flag, so setting fails and reading
    // gives 0.
    EXPECT_EQ(object_obex_autostimulate_set(tiny, 1), -1);
    EXPECT_EQ(object_obex_flags_get(tiny), 0);
    object_free(x);
    object_free(tiny);
}

TEST_F(Obex, AListenersNotifyGetsNameMessageSenderAndDataAndItsResultIsPassedBack)
{
    struct Case {
        const char *what;
        t_object *listener;
        kro_word result;
    };
    t_object *with_notify = new_object(offset_class());
    t_object *without_notify = new_value();
    // The order matters: the second row repeats the first listener so that it is asked when its
    // method has already been looked up. A missing method and a missing listener both give 0.
    const Case cases[] = {
        {"listener with notify", with_notify, 42},
        {"listener with notify, asked again (cached)", with_notify, 42},
        {"listener without notify", without_notify, 0},
        {"no listener", nullptr, 0},
    };
    t_symbol *name = gensym("obextest name");
    t_symbol *message = gensym("obextest message");
    // Only the address is used. It is passed as both sender and data, since listener_notify
    // answers 42 only when the two are equal.
    int data = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(object_obex_notify_fn(c.listener, name, message, &data, &data), c.result);
    }
    object_free(with_notify);
    object_free(without_notify);
}

}  // namespace
}  // namespace obex_test
