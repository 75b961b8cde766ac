// hashtab_test.cpp - the hash table: slot counts, ownership of values on
// store, delete, clear and chuck, notifications, and visits whose callbacks
// change the table.
#include "kro/hashtab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/hashtab_internal.h"

namespace hashtab_test {
namespace {

namespace {

using kro_native::as_method;

// ---------------------------------------------------------------------------
// Values: objects of a counting test class.

struct t_value {
    // Stays first: value_new returns its address and as_value casts that address back to the whole
    // struct.
    t_object ob;    // header
    kro_int id;     // the test's name for it
    kro_int pings;  // "ping" calls
    kro_word got;   // first word of the last "ping"
};

// File-wide because value_free is a plain class method with no way to reach the fixture; SetUp
// empties it so that one test's frees don't show in the next.
std::vector<kro_int> g_freed;  // ids of freed values, in order (main thread)

// The class's free method: it notes the id while the object's fields can still be read, which lets
// a test tell which values were freed and in what order.
void value_free(t_value *x)
{
    g_freed.push_back(x->id);
}

void *value_ping(t_value *x, kro_word a)
{
    x->pings++;
    x->got = a;
    return nullptr;
}

// The class is made on the first call and kept in a static, so later calls return the same pointer
// and the name is used for one class_new only.
t_class *value_class()
{
    static t_class *c = [] {
        t_class *k = class_new("hashtab_test_value", nullptr, as_method(value_free), kro_int(sizeof(t_value)),
                               nullptr, 0);
        class_addmethod(k, as_method(value_ping), "ping", A_CANT, 0);
        return k;
    }();
    return c;
}

// Returns an object the caller owns until a table takes it over. The fields are set by hand here,
// so the counters start at 0 without relying on what object_alloc leaves in them.
t_object *value_new(kro_int id)
{
    auto *x = static_cast<t_value *>(object_alloc(value_class()));
    x->id = id;
    x->pings = 0;
    x->got = 0;
    return &x->ob;
}

// Valid only for objects from value_new. The small integers that some tests store as data, such as
// 77, must not be passed through it.
t_value *as_value(t_object *o)
{
    return reinterpret_cast<t_value *>(o);
}

// gensym gives one symbol per name, so key(1) called twice yields the same pointer; the tests rely
// on that to find an entry again and to compare keys by address.
t_symbol *key(int n)
{
    return gensym(("k" + std::to_string(n)).c_str());
}

// ---------------------------------------------------------------------------
// A listener attached to a registered table, noting what it hears.

struct t_listener {
    t_object ob;                                                // header
    std::vector<std::pair<std::string, void *>> *heard;  // message and data; not owned
};

// Copies the message name into a string, so the expected list can be written with literals, but
// keeps data as a bare pointer to be compared with a key by address.
void *listener_notify(t_listener *x, t_symbol *name, t_symbol *msg, void *sender, void *data)
{
    x->heard->push_back({msg->s_name, data});
    return nullptr;
}

t_class *listener_class()
{
    static t_class *c = [] {
        t_class *k = class_new("hashtab_test_listener", nullptr, nullptr, kro_int(sizeof(t_listener)), nullptr, 0);
        class_addmethod(k, as_method(listener_notify), "notify", A_CANT, 0);
        return k;
    }();
    return c;
}

class HashtabTest : public ::testing::Test {
protected:
    void SetUp() override { g_freed.clear(); }
    // Freeing a table also frees the object values it still owns, so a test must not leave in it
    // an object that it has freed itself unless the flags keep the table's hands off it.
    void TearDown() override
    {
        for (t_hashtab *x : tables_)
            object_free(x);
    }

    // Tables made here belong to the fixture. A test that frees or chucks its table calls
    // hashtab_new directly instead, or TearDown would free it a second time.
    t_hashtab *table(kro_int slots = 0)
    {
        t_hashtab *x = hashtab_new(slots);
        tables_.push_back(x);
        return x;
    }

    std::vector<t_hashtab *> tables_;  // freed by TearDown
};

// ---------------------------------------------------------------------------
// Making

TEST_F(HashtabTest, SlotCountsAreOddWithFiftyNineByDefault)
{
    // Zero and negative requests fall back to 59, an even request goes up by one (8 gives 9, 100
    // gives 101) and an odd one is kept (7, 3499).
    const std::pair<kro_int, kro_int> cases[] = {{0, 59}, {-3, 59}, {8, 9}, {7, 7}, {100, 101}, {3499, 3499}};
    for (auto [asked, slots] : cases) {
        t_hashtab *x = table(asked);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->ht_slotcount, slots) << "asked " << asked;
    }
}

TEST_F(HashtabTest, ASlotArrayTooLargeToAddressIsRefused)
{
    // With 8-byte pointers, 2147483647 slots would need about 17 billion bytes, more than a 32-bit
    // size can express. The refusal shows as a null table, so there is nothing to free.
    EXPECT_EQ(hashtab_new(INT32_MAX), nullptr);
}

TEST_F(HashtabTest, KeysDifferingOnlyInTheirHighHalvesAreKeptApart)
{
    t_hashtab *x = table(7);
    // Both made-up addresses have the low half 0x10 and differ only above bit 31, so hashing or
    // comparing keys as 32-bit numbers would merge them into one entry. No symbol lies there, so
    // nothing may read through these keys.
    auto *a = reinterpret_cast<t_symbol *>(uintptr_t(0x100000010));
    auto *b = reinterpret_cast<t_symbol *>(uintptr_t(0x200000010));
    hashtab_storeflags(x, a, reinterpret_cast<t_object *>(uintptr_t(1)), HASHTAB_FLAG_DATA);
    hashtab_storeflags(x, b, reinterpret_cast<t_object *>(uintptr_t(2)), HASHTAB_FLAG_DATA);
    t_object *got = nullptr;
    EXPECT_EQ(hashtab_lookup(x, a, &got), 0);
    EXPECT_EQ(got, reinterpret_cast<t_object *>(uintptr_t(1)));
    EXPECT_EQ(hashtab_lookup(x, b, &got), 0);
    EXPECT_EQ(got, reinterpret_cast<t_object *>(uintptr_t(2)));
    EXPECT_EQ(hashtab_getsize(x), 2);
}

// ---------------------------------------------------------------------------
// Ownership of values

TEST_F(HashtabTest, StoringOverAnObjectFreesItUnlessReferenceOrSafe)
{
    struct Case {
        const char *what;
        kro_int tableflags;
        bool safe;
        // Whether replacing the value must free the old one, and so whether the test or the table
        // has to dispose of it.
        bool freed;
    };
    const Case cases[] = {
        {"store", 0, false, true},
        {"store, table flag 1", HASHTAB_FLAG_REFERENCE, false, false},
        {"store, table flag 2", HASHTAB_FLAG_DATA, false, false},
        {"store_safe", 0, true, false},
    };
    for (const Case &c : cases) {
        g_freed.clear();
        t_hashtab *x = table();
        // Set before the first store, so that the flags already hold when the second store
        // replaces the old value.
        hashtab_flags(x, c.tableflags);
        t_object *old = value_new(1);
        t_object *val = value_new(2);
        hashtab_store(x, key(1), old);
        EXPECT_EQ(c.safe ? hashtab_store_safe(x, key(1), val) : hashtab_store(x, key(1), val), 0);
        t_object *got = nullptr;
        hashtab_lookup(x, key(1), &got);
        EXPECT_EQ(got, val) << c.what;
        EXPECT_EQ(g_freed, c.freed ? std::vector<kro_int>{1} : std::vector<kro_int>{}) << c.what;
        // A value the table did not free when it was replaced is no longer in the table, so the
        // test has to free it here.
        if (!c.freed)
            object_free(old);
        // With a reference or data flag the table will not free val in TearDown either, so the
        // test does. In the store_safe case the table flags are 0 and val stays the table's to
        // free; freeing it here would free it twice.
        if (c.tableflags)
            object_free(val);
    }
}

TEST_F(HashtabTest, StoringTheSameObjectAgainKeepsItAndOnlyUpdatesTheFlags)
{
    t_hashtab *x = table();
    t_object *v = value_new(1);
    hashtab_store(x, key(1), v);
    // The old and the new value are one pointer. Freeing the old value as an ordinary replacing
    // store does would leave the entry pointing at a dead object, so only the flags may change.
    EXPECT_EQ(hashtab_storeflags(x, key(1), v, HASHTAB_FLAG_SILENT), 0);
    EXPECT_TRUE(g_freed.empty());
    EXPECT_EQ(v->o_magic, OBJ_MAGIC);
    EXPECT_EQ(hashtab_getkeyflags(x, key(1)), HASHTAB_FLAG_SILENT);
}

TEST_F(HashtabTest, StoreSafeKeepsTheEntryFlags)
{
    t_hashtab *x = table();
    hashtab_storeflags(x, key(1), reinterpret_cast<t_object *>(uintptr_t(5)), HASHTAB_FLAG_DATA);
    // hashtab_store_safe takes no flags: the existing entry keeps the ones it had, and the new
    // entry for key 2 starts with 0.
    hashtab_store_safe(x, key(1), reinterpret_cast<t_object *>(uintptr_t(6)));
    hashtab_store_safe(x, key(2), reinterpret_cast<t_object *>(uintptr_t(7)));
    EXPECT_EQ(hashtab_getkeyflags(x, key(1)), HASHTAB_FLAG_DATA);
    EXPECT_EQ(hashtab_getkeyflags(x, key(2)), 0);  // its value 7 is no object: freeing leaves it
}

TEST_F(HashtabTest, AMemoryBlockWithEntryFlagFourIsReleasedOnDelete)
{
    t_hashtab *x = table();
    void *block = sysmem_newptr(48);
    hashtab_storeflags(x, key(1), static_cast<t_object *>(block), HASHTAB_FLAG_MEMORY);
    ASSERT_EQ(sysmem_ptrsize(block), 48);
    EXPECT_EQ(hashtab_delete(x, key(1)), 0);
    // The reported size falling from 48 to 0 is how the test sees that the block was released.
    EXPECT_EQ(sysmem_ptrsize(block), 0);
}

TEST_F(HashtabTest, DeleteFreesTheValueAndChuckkeyLeavesIt)
{
    t_hashtab *x = table();
    t_object *one = value_new(1);
    t_object *two = value_new(2);
    hashtab_store(x, key(1), one);
    hashtab_store(x, key(2), two);
    EXPECT_EQ(hashtab_chuckkey(x, key(2)), 0);
    EXPECT_EQ(hashtab_delete(x, key(1)), 0);
    // The second delete finds no entry and answers -1, and g_freed below still holds a single id,
    // so the value was freed once.
    EXPECT_EQ(hashtab_delete(x, key(1)), -1);
    EXPECT_EQ(hashtab_chuckkey(x, key(3)), -1);
    EXPECT_EQ(g_freed, (std::vector<kro_int>{1}));
    EXPECT_EQ(hashtab_getsize(x), 0);
    // chuckkey took the entry out without freeing its value, so the object is the test's again and
    // TearDown will not reach it.
    object_free(two);
}

TEST_F(HashtabTest, ClearFreesValuesAndLeavesAUsableTable)
{
    // Five entries in three slots put at least two of them in one slot, so clearing has to follow
    // a chain and not just the first entry of each slot.
    t_hashtab *x = table(3);
    for (int i = 1; i <= 5; i++)
        hashtab_store(x, key(i), value_new(i));
    EXPECT_EQ(hashtab_clear(x), 0);
    // The order of freeing depends on which slot each key falls in, so only the set of ids is
    // compared.
    std::sort(g_freed.begin(), g_freed.end());
    EXPECT_EQ(g_freed, (std::vector<kro_int>{1, 2, 3, 4, 5}));
    // Starts as a non-null pointer, so that the null seen after the failed lookup must have been
    // written by the lookup itself.
    t_object *got = &x->ob;
    EXPECT_EQ(hashtab_lookup(x, key(1), &got), -1);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(hashtab_store(x, key(1), value_new(6)), 0);
    EXPECT_EQ(hashtab_getsize(x), 1);
}

TEST_F(HashtabTest, AfterChuckTheStoredObjectsStillExistWhateverTheTableFlags)
{
    for (kro_int flags : {0, int(HASHTAB_FLAG_REFERENCE), int(HASHTAB_FLAG_DATA)}) {
        SCOPED_TRACE(flags);
        // Made without table() because hashtab_chuck ends the table here and the fixture must not
        // free it again.
        t_hashtab *x = hashtab_new(0);
        hashtab_flags(x, flags);
        t_object *a = value_new(1);
        t_object *b = value_new(2);
        hashtab_store(x, key(1), a);
        hashtab_store(x, key(2), b);
        hashtab_chuck(x);
        // Even with table flags 0, where an ordinary free of the table would free both values,
        // chuck leaves them; the test then frees them itself.
        EXPECT_TRUE(g_freed.empty());
        EXPECT_EQ(a->o_magic, OBJ_MAGIC);
        EXPECT_EQ(b->o_magic, OBJ_MAGIC);
        object_free(a);
        object_free(b);
        g_freed.clear();
    }
}

// ---------------------------------------------------------------------------
// Looking up

TEST_F(HashtabTest, GetkeysOnAnEmptyTableGivesZeroAndNull)
{
    t_hashtab *x = table();
    // A zero count and a null array ask hashtab_getkeys to allocate. With no keys it allocates
    // nothing, so the caller has nothing to free.
    kro_int count = 0;
    t_symbol **keys = nullptr;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(keys, nullptr);
}

TEST_F(HashtabTest, SmallTablesAnswerEmptyUntilTheirFirstStoreAndKeepTheirEntriesApart)
{
    // Every size: tables of few slots share their empty slots until a store.
    for (kro_int slots : {1, 7, 59, 63, 65, 1999}) {
        SCOPED_TRACE(slots);
        // Two tables of the same size side by side: if a store wrote into empty slots that both
        // share, the entry of one would show up in the other.
        t_hashtab *a = table(slots), *b = table(slots);
        for (kro_int i = 0; i < a->ht_slotcount; i++)
            EXPECT_EQ(a->ht_slots[i], nullptr);  // readable as a table without entries
        t_object *val = nullptr;
        EXPECT_EQ(hashtab_lookup(a, key(1), &val), -1);
        EXPECT_EQ(hashtab_getsize(a), 0);
        EXPECT_EQ(hashtab_delete(a, key(1)), -1);
        EXPECT_EQ(hashtab_clear(a), 0);
        hashtab_store(a, key(1), value_new(1));
        hashtab_store(b, key(2), value_new(2));
        EXPECT_EQ(hashtab_lookup(a, key(2), &val), -1);
        EXPECT_EQ(hashtab_lookup(b, key(1), &val), -1);
        ASSERT_EQ(hashtab_lookup(a, key(1), &val), 0);
        EXPECT_EQ(as_value(val)->id, 1);
        EXPECT_EQ(hashtab_getsize(a), 1);
        EXPECT_EQ(hashtab_getsize(b), 1);
        // Made after both stores, so it also shows that the slots given to new tables were not
        // written to.
        EXPECT_EQ(hashtab_getsize(table(slots)), 0);  // a third one is untouched
        EXPECT_EQ(hashtab_clear(a), 0);               // cleared, it stores again
        hashtab_store(a, key(3), value_new(3));
        EXPECT_EQ(hashtab_getsize(a), 1);
    }
    // Each of the six sizes frees its value 1 in the clear of table a. Values 2 and 3 are still in
    // their tables and go only in TearDown.
    EXPECT_EQ(g_freed, (std::vector<kro_int>{1, 1, 1, 1, 1, 1}));
}

TEST_F(HashtabTest, GetkeysAllocatesExactlyOrFillsTheCallersArray)
{
    t_hashtab *x = table(5);
    for (int i = 1; i <= 4; i++)
        hashtab_storeflags(x, key(i), nullptr, HASHTAB_FLAG_DATA);
    kro_int count = 0;
    t_symbol **keys = nullptr;
    ASSERT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    ASSERT_EQ(count, 4);
    // The block holds exactly the four keys with no spare room: 32 bytes where a pointer takes 8.
    EXPECT_EQ(sysmem_ptrsize(keys), kro_int(4 * sizeof(t_symbol *)));
    // Copied out so that the block can be freed before the next call; both lists are sorted
    // because the keys come in slot order, not in store order.
    std::vector<t_symbol *> got(keys, keys + count);
    std::sort(got.begin(), got.end());
    std::vector<t_symbol *> want{key(1), key(2), key(3), key(4)};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    sysmem_freeptr(keys);

    t_symbol *mine[2] = {};
    keys = mine;
    // With an array passed in, count is its capacity on entry: two of the four keys are written,
    // and a short array is still answered with 0 and not with an error.
    count = 2;
    EXPECT_EQ(hashtab_getkeys(x, &count, &keys), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(keys, mine);
}

TEST_F(HashtabTest, LookupsOfAbsentKeysAndNullArgumentsGiveMinusOne)
{
    t_hashtab *x = table();
    hashtab_storeflags(x, key(1), reinterpret_cast<t_object *>(uintptr_t(3)), HASHTAB_FLAG_DATA);
    t_object *val = nullptr;
    // Starts at 9, a value no lookup here yields, so both the flags found and the 0 written for an
    // absent key can be seen to come from the call.
    kro_int flags = 9;
    EXPECT_EQ(hashtab_lookupflags(x, key(1), &val, &flags), 0);
    EXPECT_EQ(flags, HASHTAB_FLAG_DATA);
    EXPECT_EQ(hashtab_lookupflags(x, key(2), &val, &flags), -1);
    EXPECT_EQ(val, nullptr);
    EXPECT_EQ(flags, 0);
    t_hashtab_entry *entry = nullptr;
    EXPECT_EQ(hashtab_lookupentry(x, key(1), &entry), 0);
    EXPECT_EQ(entry->key, key(1));
    EXPECT_EQ(entry_symcompare(entry, key(1)), 1);
    EXPECT_EQ(hashtab_keyflags(x, key(2), 1), -1);
    EXPECT_EQ(hashtab_lookup(nullptr, key(1), &val), -1);
    EXPECT_EQ(hashtab_lookup(x, key(1), nullptr), -1);
    EXPECT_EQ(hashtab_store(nullptr, key(1), nullptr), -1);
    EXPECT_EQ(hashtab_getsize(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Notifications

TEST_F(HashtabTest, ChangesNotifyClientsUnlessSilentAndAbsentDeletesDoNot)
{
    std::vector<std::pair<std::string, void *>> heard;
    auto *listener = static_cast<t_listener *>(object_alloc(listener_class()));
    listener->heard = &heard;
    t_hashtab *x = hashtab_new(0);
    t_symbol *name = symbol_unique();
    // The table is registered under a fresh unique name because object_attach finds it by name,
    // and no other test's object can share that name.
    ASSERT_EQ(object_register(_common_symbols->s_nobox, name, x), &x->ob);
    ASSERT_EQ(object_attach(_common_symbols->s_nobox, name, listener), &x->ob);

    hashtab_storeflags(x, key(1), nullptr, HASHTAB_FLAG_DATA);
    hashtab_delete(x, key(1));
    hashtab_delete(x, key(1));  // absent: no notification
    hashtab_storeflags(x, key(2), nullptr, HASHTAB_FLAG_DATA | HASHTAB_FLAG_SILENT);
    hashtab_delete(x, key(2));  // silent entry
    // Now the table itself is silent, which mutes an entry whose own flags don't ask for silence.
    hashtab_flags(x, HASHTAB_FLAG_SILENT);
    hashtab_storeflags(x, key(3), nullptr, HASHTAB_FLAG_DATA);
    hashtab_delete(x, key(3));  // silent table
    hashtab_flags(x, 0);
    // The table flags are back to 0, so the clear is heard: one hashtab_free with null data,
    // although no entries are left.
    hashtab_clear(x);

    const std::vector<std::pair<std::string, void *>> want{
        {"hashtab_entry_new", key(1)}, {"hashtab_entry_free", key(1)}, {"hashtab_free", nullptr}};
    EXPECT_EQ(heard, want);
    // The listener is detached before the table is freed, so it is no longer a client when either
    // object goes.
    object_detach(_common_symbols->s_nobox, name, listener);
    object_free(x);
    object_free(listener);
}

// ---------------------------------------------------------------------------
// Visiting

struct delete_probe {
    t_hashtab *table;
    kro_int visits;
};

// A funall callback that removes the very entry it was handed. The key is read before
// hashtab_delete starts, and entry is not touched afterwards because it may no longer exist.
void *delete_own_entry(void *entry, void *arg)
{
    auto *p = static_cast<delete_probe *>(arg);
    p->visits++;
    hashtab_delete(p->table, static_cast<t_hashtab_entry *>(entry)->key);
    return nullptr;
}

TEST_F(HashtabTest, AFunallCallbackDeletingItsEntryCompletesTheWalk)
{
    // Twelve entries in three slots average four a slot, so the walk must have its next entry in
    // hand before the callback removes the current one.
    t_hashtab *x = table(3);  // several entries per slot
    for (int i = 1; i <= 12; i++)
        hashtab_store(x, key(i), value_new(i));
    delete_probe p{x, 0};
    EXPECT_EQ(hashtab_funall(x, as_method(delete_own_entry), &p), 0);
    // Exactly 12: a skipped entry would give fewer visits and a repeated one more.
    EXPECT_EQ(p.visits, 12);
    EXPECT_EQ(hashtab_getsize(x), 0);
    EXPECT_EQ(g_freed.size(), 12u);
}

// funall callback: counts the visit of each key and stores a new key for
// each visit of a key the table held before the walk, so that the table
// would grow during it.
struct growing_probe {
    t_hashtab *x;
    std::vector<int> visits;  // visits by key number
    int before;               // keys 0 .. before - 1 were there before the walk
    int next;                 // the next key to store
};

// Relies on key n holding the value with id n, which lets the id serve as index into visits. Only
// keys below before trigger a store; if new keys did too, a walk that reached them could go on
// without end.
void *count_and_store(void *entry, void *probe)
{
    auto *p = static_cast<growing_probe *>(probe);
    kro_int id = as_value(static_cast<t_hashtab_entry *>(entry)->value)->id;
    p->visits[id]++;
    if (id < p->before) {
        hashtab_store(p->x, key(p->next), value_new(p->next));
        p->next++;
    }
    return nullptr;
}

TEST_F(HashtabTest, AGrowingTableSpreadsItsEntriesAndAWalkSeesEachOnceWhileItsCallsStore)
{
    t_hashtab *x = hashtab_new_growing(7);
    tables_.push_back(x);
    const int n = 5000;
    // Odd keys are stored silent and even ones with flags 0, so the lookups below also show that
    // growth carried each entry's flags along.
    for (int i = 0; i < n; i++)
        ASSERT_EQ(hashtab_storeflags(x, key(i), value_new(i), i % 2 ? HASHTAB_FLAG_SILENT : 0), 0);
    EXPECT_EQ(hashtab_getsize(x), n);
    // From 7 slots to at least 2500 for 5000 entries, so a slot holds two entries on average at
    // most.
    EXPECT_GE(x->ht_slotcount, n / 2);  // grown: a few entries a slot
    EXPECT_EQ(x->ht_slotcount % 2, 1);
    for (int i = 0; i < n; i++) {
        t_object *got = nullptr;
        kro_int flags = -1;
        ASSERT_EQ(hashtab_lookupflags(x, key(i), &got, &flags), 0) << i;
        EXPECT_EQ(as_value(got)->id, i);
        EXPECT_EQ(flags, i % 2 ? HASHTAB_FLAG_SILENT : 0);
    }
    kro_int count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(x, &count, &keys);
    std::vector<t_symbol *> listed(keys, keys + count);
    sysmem_freeptr(keys);
    std::sort(listed.begin(), listed.end());
    // Sorting puts equal keys next to each other, so std::unique returning the end means that no
    // key was listed twice.
    EXPECT_EQ(std::unique(listed.begin(), listed.end()), listed.end());
    EXPECT_EQ(count, n);

    // Room for 2n counters, since the walk may also reach keys n to 2n - 1, stored while it runs;
    // storing starts at number n.
    growing_probe p{x, std::vector<int>(2 * n, 0), n, n};
    EXPECT_EQ(hashtab_funall(x, as_method(count_and_store), &p), 0);
    // Only the 5000 keys from before the walk must be seen exactly once. Whether a key stored
    // during the walk is visited is left open, so its counter is not checked.
    for (int i = 0; i < n; i++)
        ASSERT_EQ(p.visits[i], 1) << "key " << i;
    // Each of the 5000 old keys caused one store, which takes next from 5000 to 10000 and doubles
    // the size of the table.
    EXPECT_EQ(p.next, 2 * n);
    EXPECT_EQ(hashtab_getsize(x), 2 * n);
    for (int i = 0; i < p.next; i++)
        ASSERT_EQ(hashtab_delete(x, key(i)), 0) << i;
    EXPECT_EQ(hashtab_getsize(x), 0);
    EXPECT_EQ(g_freed.size(), size_t(p.next));
}

// The callback of hashtab_findfirst receives the stored value, not the entry as a funall callback
// does. The wanted id travels in the pointer argument itself, which is never dereferenced.
kro_int id_is(void *value, void *id)
{
    return as_value(static_cast<t_object *>(value))->id == kro_int(reinterpret_cast<intptr_t>(id));
}

TEST_F(HashtabTest, FindfirstAnswersTheFirstMatchingValue)
{
    t_hashtab *x = table();
    for (int i = 1; i <= 3; i++)
        hashtab_store(x, key(i), value_new(i));
    void *found = nullptr;
    EXPECT_EQ(hashtab_findfirst(x, &found, id_is, reinterpret_cast<void *>(2)), 0);
    EXPECT_EQ(as_value(static_cast<t_object *>(found))->id, 2);
    EXPECT_EQ(hashtab_findfirst(x, &found, id_is, reinterpret_cast<void *>(7)), -1);
    // A search without a match overwrites the earlier result with null, so found can't keep
    // pointing at value 2.
    EXPECT_EQ(found, nullptr);
}

TEST_F(HashtabTest, MethodallReachesObjectValuesUnlessTheTableHoldsDataOrMemory)
{
    t_hashtab *x = table();
    t_object *a = value_new(1);
    t_object *b = value_new(2);
    hashtab_store(x, key(1), a);
    hashtab_store(x, key(2), b);
    // 77 is a bare number with the data flag on its entry; sending it a message would mean
    // treating address 77 as an object.
    hashtab_storeflags(x, key(3), reinterpret_cast<t_object *>(uintptr_t(77)), HASHTAB_FLAG_DATA);
    EXPECT_EQ(hashtab_methodall(x, gensym("ping"), 42), 0);
    EXPECT_EQ(as_value(a)->pings, 1);
    EXPECT_EQ(as_value(b)->got, 42);
    // Either flag on the table makes hashtab_methodall skip its values, even the two real objects:
    // the 43 sent here must reach neither.
    for (kro_int flags : {HASHTAB_FLAG_DATA, HASHTAB_FLAG_MEMORY}) {
        hashtab_flags(x, flags);
        hashtab_methodall(x, gensym("ping"), 43);
    }
    // Back to 0 before TearDown; under a data flag the table would leave a and b unfreed.
    hashtab_flags(x, 0);
    EXPECT_EQ(as_value(a)->pings, 1);
    EXPECT_EQ(as_value(b)->got, 42);
}

void *count_object(void *value, void *counter)
{
    ++*static_cast<kro_int *>(counter);
    return nullptr;
}

// Like hashtab_methodall, this walk hands over values and not entries, and it passes over the
// entry flagged as data: three entries, two calls.
TEST_F(HashtabTest, ObjfunallCallsTheFunctionOnObjectValuesOnly)
{
    t_hashtab *x = table();
    hashtab_store(x, key(1), value_new(1));
    hashtab_store(x, key(2), value_new(2));
    hashtab_storeflags(x, key(3), reinterpret_cast<t_object *>(uintptr_t(77)), HASHTAB_FLAG_DATA);
    kro_int calls = 0;
    EXPECT_EQ(hashtab_objfunall(x, as_method(count_object), &calls), 0);
    EXPECT_EQ(calls, 2);
}

// Receives entries and orders them by the text of their names, so "k10" would come before "k2";
// the single-digit keys used here sort as their numbers do.
kro_int key_name_less(void *a, void *b)
{
    return std::string(static_cast<t_hashtab_entry *>(a)->key->s_name) <
           std::string(static_cast<t_hashtab_entry *>(b)->key->s_name);
}

struct sorted_probe {
    t_hashtab *table;
    std::vector<std::string> visited;
};

// Notes the key and deletes the entry of "k3" from the table.
void *note_and_delete_k3(void *entry, void *arg)
{
    // The delete is repeated on each visit, but only the first one finds k3; the later ones answer
    // -1, which is ignored.
    auto *p = static_cast<sorted_probe *>(arg);
    p->visited.push_back(static_cast<t_hashtab_entry *>(entry)->key->s_name);
    hashtab_delete(p->table, key(3));
    return nullptr;
}

TEST_F(HashtabTest, SortedVisitsFollowCmpAndSkipEntriesDeletedMeanwhile)
{
    t_hashtab *x = table(3);
    t_hashtab *y = table(3);
    for (int i : {4, 1, 5})
        hashtab_store(x, key(i), value_new(i));
    for (int i : {3, 2})
        hashtab_store(y, key(i), value_new(i));
    sorted_probe p{y, {}};
    // Sorted across both tables the order would be k1 to k5. The visit of k1 already deletes k3
    // from y, so the walk must notice that this entry is gone before its turn comes.
    EXPECT_EQ(hashtab_merge_funall_sorted(x, y, as_method(note_and_delete_k3), &p, key_name_less), 0);
    EXPECT_EQ(p.visited, (std::vector<std::string>{"k1", "k2", "k4", "k5"}));

    p.visited.clear();
    // Walks x alone, while the probe still deletes from y, where k3 no longer exists; the entries
    // of x are therefore seen undisturbed.
    EXPECT_EQ(hashtab_funall_sorted(x, as_method(note_and_delete_k3), &p, key_name_less), 0);
    EXPECT_EQ(p.visited, (std::vector<std::string>{"k1", "k4", "k5"}));
}

TEST_F(HashtabTest, ReadOnlyTablesStillStoreAndFind)
{
    t_hashtab *x = table();
    hashtab_storeflags(x, key(1), nullptr, HASHTAB_FLAG_DATA);
    EXPECT_EQ(hashtab_readonly(x, 1), 0);
    // The read-only mark does not refuse this store: the entry is found below and the size becomes
    // 2.
    hashtab_storeflags(x, key(2), nullptr, HASHTAB_FLAG_DATA);
    t_hashtab_entry *entry = nullptr;
    EXPECT_EQ(hashtab_lookupentry(x, key(2), &entry), 0);
    EXPECT_EQ(hashtab_getsize(x), 2);
}

TEST_F(HashtabTest, TheClassesAreMadeAndAnswerClassHashtab)
{
    t_hashtab *x = table();
    EXPECT_EQ(object_classname(x), gensym("hashtab"));
    // The class answers "class_hashtab" with the shared method_true, so code holding only a class
    // can ask whether it is a hash table.
    EXPECT_EQ(class_method(hashtab_class(), gensym("class_hashtab")), as_method(method_true));
    EXPECT_NE(hashtab_entry_class(), nullptr);
}

}  // namespace

}  // namespace
}  // namespace hashtab_test
