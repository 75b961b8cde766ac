// linklist_test.cpp - the linked list: adding, looking up, reordering,
// ownership of items, and walks whose callbacks change the list.
#include "kro/linklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/linklist_internal.h"
#include "kro/class.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

namespace linklist_test {
namespace {

namespace {

// ---------------------------------------------------------------------------
// Items: plain numbers (list flags 2) or objects of a counting test class.

void *num(intptr_t n)
{
    // The integer travels in the pointer itself and is never dereferenced, so a list holding such
    // items must not own them. num(0) is the null item, which several tests use on purpose.
    return reinterpret_cast<void *>(n);
}

// An object item: an id, and what its "ping" method received.
struct t_item {
    // Stays first, because items are cast between t_item and object pointers.
    t_object ob;     // header
    kro_int id;      // the test's name for it
    kro_int pings;   // "ping" calls
    kro_word got;    // first word of the last "ping"
};

// SetUp empties it, and tests that look at it more than once also clear it in between. Any
// object_free of an item adds to it, including one the test makes itself.
std::vector<kro_int> g_freed;  // ids of freed items, in order (main thread)

// Records the id rather than the pointer, since the item's memory is gone by the time a test
// compares the list of ids.
void item_free(t_item *x)
{
    g_freed.push_back(x->id);
}

// The answer is built from the id, so a caller can tell which item replied: item 2 gives 20.
void *item_ping(t_item *x, kro_word a)
{
    x->pings++;
    x->got = a;
    return num(x->id * 10);
}

using kro_native::as_method;

t_class *item_class()
{
    // A static local, so the class is registered once, on first use, and shared by every test in
    // the run.
    static t_class *c = [] {
        t_class *k = class_new("linklist_test_item", nullptr, as_method(item_free), kro_int(sizeof(t_item)),
                               nullptr, 0);
        class_addmethod(k, as_method(item_ping), "ping", A_CANT, 0);
        return k;
    }();
    return c;
}

// Sets every field after the header by hand, so nothing depends on what object_alloc leaves there.
// The caller owns the item until a list with flags 0 takes it over.
t_item *item_new(kro_int id)
{
    auto *x = static_cast<t_item *>(object_alloc(item_class()));
    x->id = id;
    x->pings = 0;
    x->got = 0;
    return x;
}

// Owns the lists the tests make through numbers() and items(), so a test frees by hand just what
// it took out of them.
class LinklistTest : public ::testing::Test {
protected:
    // The ids are global and TearDown frees items as well, so leftovers of the previous test have
    // to go before the next one counts.
    void SetUp() override { g_freed.clear(); }
    // Lists still at flags 0 free their items along with themselves. An item that a test freed by
    // hand must therefore be out of its list by now, or it would be freed twice.
    void TearDown() override
    {
        for (t_linklist *x : lists_)
            object_free(x);
    }

    // A list (freed after the test) of numbers, flags 2 so nothing is freed.
    t_linklist *numbers(std::vector<intptr_t> values)
    {
        t_linklist *x = linklist_new();
        // Set before the first append, so the list never holds a number while it would treat its
        // items as objects.
        linklist_flags(x, LINKLIST_FLAG_DATA);
        for (intptr_t v : values)
            linklist_append(x, num(v));
        lists_.push_back(x);
        return x;
    }

    // A list (freed after the test) of new items with these ids, flags 0.
    t_linklist *items(std::vector<kro_int> ids)
    {
        // The flags stay as linklist_new set them, so freeing the list frees the items too.
        t_linklist *x = linklist_new();
        for (kro_int id : ids)
            linklist_append(x, item_new(id));
        lists_.push_back(x);
        return x;
    }

    // Reads through linklist_getindex, so each comparison also exercises lookup by index. A null
    // item shows up as 0.
    static std::vector<intptr_t> contents(t_linklist *x)
    {
        std::vector<intptr_t> out;
        for (kro_int i = 0; i < linklist_getsize(x); i++)
            out.push_back(reinterpret_cast<intptr_t>(linklist_getindex(x, i)));
        return out;
    }

    // Dereferences each item, so it suits lists of t_item without nulls or numbers.
    static std::vector<kro_int> ids(t_linklist *x)
    {
        std::vector<kro_int> out;
        for (kro_int i = 0; i < linklist_getsize(x); i++)
            out.push_back(static_cast<t_item *>(linklist_getindex(x, i))->id);
        return out;
    }

    std::vector<t_linklist *> lists_;  // freed by TearDown
};

// ---------------------------------------------------------------------------
// Adding and looking up

TEST_F(LinklistTest, AppendReturnsTheCountAfterwards)
{
    t_linklist *x = numbers({});
    // The answer is a count, not an index: the first item gives 1, the fourth gives 4.
    EXPECT_EQ(linklist_append(x, num(1)), 1);
    linklist_append(x, num(2));
    linklist_append(x, num(3));
    EXPECT_EQ(linklist_append(x, num(4)), 4);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{1, 2, 3, 4}));
}

TEST_F(LinklistTest, InsertIndexPlacesTheItemAndClampsToTheEnds)
{
    struct Case {
        kro_int index;
        kro_int result;
        std::vector<intptr_t> after;
    };
    // The result is the index the item really got: 99 is cut to 3, the end of three items, and -5
    // is raised to 0.
    const Case cases[] = {
        {99, 3, {1, 2, 3, 9}},
        {3, 3, {1, 2, 3, 9}},
        {-5, 0, {9, 1, 2, 3}},
        {0, 0, {9, 1, 2, 3}},
        {1, 1, {1, 9, 2, 3}},
    };
    for (const Case &c : cases) {
        t_linklist *x = numbers({1, 2, 3});
        EXPECT_EQ(linklist_insertindex(x, num(9), c.index), c.result) << "index " << c.index;
        EXPECT_EQ(contents(x), c.after) << "index " << c.index;
        // Four items stand in the list now, so 7 must land at index 4. A tail left pointing at the
        // old last element would lose 9 or misplace 7.
        linklist_append(x, num(7));  // the tail is still right
        EXPECT_EQ(linklist_getindex(x, 4), num(7)) << "index " << c.index;
    }
}

TEST_F(LinklistTest, InsertNextToAnItemAndMovingItemsKeepTheEndsRight)
{
    t_linklist *x = numbers({1, 2, 3});
    t_llelem *e = linklist_insertafterobjptr(x, num(4), num(3));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(linklist_index2ptr(x, 3), e);  // appended: the new tail
    t_llelem *first = linklist_insertbeforeobjptr(x, num(10), num(1));
    EXPECT_EQ(linklist_index2ptr(x, 0), first);
    // 42 is not in the list, so there is no place to insert: the answer is null and 5 does not
    // appear in the contents checked next.
    EXPECT_EQ(linklist_insertafterobjptr(x, num(5), num(42)), nullptr);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{10, 1, 2, 3, 4}));

    // Moves the head behind the tail, then the element before the new tail to the front: 10 1 2 3
    // 4 becomes 1 2 3 4 10, then 4 1 2 3 10. Both ends change, and the append below shows that the
    // tail followed.
    EXPECT_NE(linklist_moveafterobjptr(x, num(10), num(4)), nullptr);
    EXPECT_NE(linklist_movebeforeobjptr(x, num(4), num(1)), nullptr);
    EXPECT_EQ(linklist_moveafterobjptr(x, num(42), num(1)), nullptr);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{4, 1, 2, 3, 10}));
    linklist_append(x, num(6));
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{4, 1, 2, 3, 10, 6}));
}

TEST_F(LinklistTest, LookupsAnswerOutOfRangeAndAbsentWithNullOrMinusOne)
{
    t_linklist *x = numbers({5, 6, 7});
    EXPECT_EQ(linklist_getindex(x, -1), nullptr);
    EXPECT_EQ(linklist_getindex(x, 3), nullptr);
    EXPECT_EQ(linklist_objptr2index(x, num(7)), 2);
    EXPECT_EQ(linklist_objptr2index(x, num(8)), -1);
    EXPECT_EQ(linklist_objptr2index(x, nullptr), -1);
    // Taking out an absent item reports -1 and is not an error that stops the test.
    EXPECT_EQ(linklist_chuckobject(x, num(8)), -1);

    void *arr[2] = {};
    // The array is smaller than the list: two of the three items are copied, and the answer is the
    // number copied.
    EXPECT_EQ(linklist_makearray(x, arr, 2), 2);
    EXPECT_EQ(arr[1], num(6));
    // An empty list answers -1, not 0, and so does a null array.
    EXPECT_EQ(linklist_makearray(numbers({}), arr, 2), -1);
    EXPECT_EQ(linklist_makearray(x, nullptr, 2), -1);

    // A null list is accepted: it has size 0, and appending to it gives -1.
    EXPECT_EQ(linklist_getsize(nullptr), 0);
    EXPECT_EQ(linklist_append(nullptr, num(1)), -1);
}

TEST_F(LinklistTest, NextPrevAndLastStepThroughTheList)
{
    t_linklist *x = numbers({1, 2, 3});
    // Starts at a value that is in no list, so a call that failed to write its answer would show.
    void *out = num(99);
    linklist_last(x, &out);
    EXPECT_EQ(out, num(3));
    linklist_prev(x, num(3), &out);
    EXPECT_EQ(out, num(2));
    linklist_next(x, num(2), &out);
    EXPECT_EQ(out, num(3));
    // Past the last item the answer is null. An absent starting item gives null too, so the caller
    // cannot tell the two cases apart from the answer.
    linklist_next(x, num(3), &out);
    EXPECT_EQ(out, nullptr);
    linklist_prev(x, num(42), &out);
    EXPECT_EQ(out, nullptr);
    // Removing the cursor's element leaves no stale cursor behind.
    linklist_next(x, num(1), &out);
    linklist_chuckobject(x, num(2));
    EXPECT_EQ(linklist_objptr2nodeptr(x, num(2)), nullptr);
    linklist_next(x, num(1), &out);
    EXPECT_EQ(out, num(3));
}

// ---------------------------------------------------------------------------
// Finding

kro_int above(void *item, void *limit)
{
    // Compares as signed integers, so num(-1) lies below the null item, which counts as 0. The
    // null test below relies on that.
    return reinterpret_cast<intptr_t>(item) > reinterpret_cast<intptr_t>(limit);
}

TEST_F(LinklistTest, FindFirstSkipsNullItemsButCountsEveryElement)
{
    t_linklist *x = numbers({0, 5, 7, 9});  // item 0 is null
    void *out = num(1);
    // Index 2, because the null item at 0 is counted although the callback is not asked about it.
    EXPECT_EQ(linklist_findfirst(x, &out, above, num(6)), 2);
    EXPECT_EQ(out, num(7));
    // With limit -1 the null item would match, as 0 > -1, if the callback were asked about it. The
    // answer 1 shows that it is passed over.
    EXPECT_EQ(linklist_findfirst(x, &out, above, num(-1)), 1);  // not the null item
    // Nothing is above 9, and a failed search also overwrites the 5 that the search before it left
    // in out.
    EXPECT_EQ(linklist_findfirst(x, &out, above, num(9)), -1);
    EXPECT_EQ(out, nullptr);
}

TEST_F(LinklistTest, FindAllGathersMatchesInOrderOrGivesNull)
{
    t_linklist *x = numbers({8, 0, 5, 7, 9});
    t_linklist *found = nullptr;
    // A null result pointer makes the call create the list itself.
    linklist_findall(x, &found, above, num(6));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(contents(found), (std::vector<intptr_t>{8, 7, 9}));
    // This list did not come from numbers(), so TearDown does not know it. It is chucked because
    // its items are plain numbers that must not be freed.
    linklist_chuck(found);
    EXPECT_EQ(linklist_getsize(x), 5);

    // Here the pointer starts at an existing list, and a search without a match still sets it to
    // null. That list is not lost, as numbers() has recorded it for TearDown.
    found = numbers({});
    linklist_findall(x, &found, above, num(9));
    EXPECT_EQ(found, nullptr);
}

TEST_F(LinklistTest, FindFirstHashkeyMatchesTheFieldAfterTheHeader)
{
    // The search compares the pointer right behind the object header, so no field may come between
    // ob and key.
    struct keyed {
        t_object ob;
        void *key;
    };
    // These live on the stack and are gone when TearDown frees the list. That works because the
    // list carries the data flag and does not free its items.
    keyed a{{}, num(11)};
    keyed b{{}, num(22)};
    t_linklist *x = numbers({});
    linklist_append(x, &a);
    linklist_append(x, &b);
    void *out = nullptr;
    EXPECT_EQ(linklist_findfirst_hashkey(x, &out, static_cast<t_symbol *>(num(22))), 1);
    EXPECT_EQ(out, &b);
    EXPECT_EQ(linklist_findfirst_hashkey(x, &out, static_cast<t_symbol *>(num(33))), -1);
}

// ---------------------------------------------------------------------------
// Reordering

TEST_F(LinklistTest, ReverseRotateAndSwapReorderTheItems)
{
    // Each case starts from a fresh list, so the order of the cases does not matter.
    struct Case {
        const char *what;
        std::function<void(t_linklist *)> op;
        std::vector<intptr_t> before;
        std::vector<intptr_t> after;  // then 4 is appended to check the tail
    };
    // A positive rotation takes items from the end to the front: 1 2 3 by 1 gives 3 1 2, by -1
    // gives 2 3 1, and by 4 the same as by 1, since 4 mod 3 is 1. A swap with an index outside the
    // list changes nothing at all.
    const Case cases[] = {
        {"reverse", [](t_linklist *x) { linklist_reverse(x); }, {1, 2, 3}, {3, 2, 1, 4}},
        {"rotate 1", [](t_linklist *x) { linklist_rotate(x, 1); }, {1, 2, 3}, {3, 1, 2, 4}},
        {"rotate -1", [](t_linklist *x) { linklist_rotate(x, -1); }, {1, 2, 3}, {2, 3, 1, 4}},
        {"rotate 4", [](t_linklist *x) { linklist_rotate(x, 4); }, {1, 2, 3}, {3, 1, 2, 4}},
        {"rotate empty", [](t_linklist *x) { linklist_rotate(x, 1); }, {}, {4}},
        {"swap 0 2", [](t_linklist *x) { linklist_swap(x, 0, 2); }, {1, 2, 3}, {3, 2, 1, 4}},
        {"swap out of range", [](t_linklist *x) { linklist_swap(x, 0, 3); }, {1, 2, 3}, {1, 2, 3, 4}},
        {"swap negative", [](t_linklist *x) { linklist_swap(x, -1, 1); }, {1, 2, 3}, {1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        t_linklist *x = numbers(c.before);
        c.op(x);
        // Added after the operation, so a tail pointer that still named the old last element would
        // put 4 in the wrong place. For the empty list it becomes the sole item.
        linklist_append(x, num(4));
        EXPECT_EQ(contents(x), c.after) << c.what;
    }
}

TEST_F(LinklistTest, AnIndexedListTakesItemsOutWhereverTheyStandThroughEveryReordering)
{
    // Each reordering, then every item but one taken out one by one in an
    // order of its own: the rest stand in order. A twin ends the index and
    // the list still finds the first of two.
    struct Case {
        const char *what;
        std::function<void(t_linklist *)> op;
        std::vector<intptr_t> out;   // taken out, in this order
        std::vector<intptr_t> left;  // what stays
    };
    // For instance, swapping 0 and 5 gives 6 2 3 4 5 1, and taking out 6 and 3 leaves 2 4 5 1.
    // With the twin, 3 stands at index 2 and at the end; the first is taken and the last one
    // stays.
    const Case cases[] = {
        {"plain", [](t_linklist *) {}, {3, 1, 5}, {2, 4, 6}},
        {"reverse", [](t_linklist *x) { linklist_reverse(x); }, {6, 2}, {5, 4, 3, 1}},
        {"rotate", [](t_linklist *x) { linklist_rotate(x, 2); }, {5, 1}, {6, 2, 3, 4}},
        {"swap", [](t_linklist *x) { linklist_swap(x, 0, 5); }, {6, 3}, {2, 4, 5, 1}},
        {"substitute", [](t_linklist *x) { linklist_substitute(x, num(2), num(9)); }, {9, 1}, {3, 4, 5, 6}},
        {"move", [](t_linklist *x) { linklist_moveafterobjptr(x, num(1), num(6)); }, {2, 6}, {3, 4, 5, 1}},
        {"insert and chuck by index",
         [](t_linklist *x) {
             // Becomes 1 2 7 3 4 5 6, then 2 7 3 4 5 6: one new item enters the indexed list and
             // an old one leaves it by position.
             linklist_insertindex(x, num(7), 2);
             linklist_chuckindex(x, 0);
         },
         {7, 4}, {2, 3, 5, 6}},
        {"a twin", [](t_linklist *x) { linklist_append(x, num(3)); }, {3, 6}, {1, 2, 4, 5, 3}},
    };
    for (const Case &c : cases) {
        t_linklist *x = numbers({1, 2, 3, 4, 5, 6});
        // Called before the reordering, so each operation has to keep the index right or give it
        // up.
        linklist_indexitems(x);
        c.op(x);
        for (intptr_t n : c.out)
            EXPECT_EQ(linklist_chuckunique(x, num(n)), 0) << c.what << " " << n;
        // 8 is in none of the lists, so this checks the answer for an absent item after the index
        // has been through changes.
        EXPECT_EQ(linklist_chuckunique(x, num(8)), -1) << c.what;
        EXPECT_EQ(contents(x), c.left) << c.what;
    }
}

// Reading by index remembers where it was: every change of the links between
// two reads must leave the next read right, whatever index it asks for.
TEST_F(LinklistTest, ReadingByIndexStaysRightThroughEveryKindOfChange)
{
    t_linklist *x = numbers({});
    // A plain vector gets the same change as the list at each step and serves as the expected
    // order.
    std::vector<intptr_t> model;
    unsigned seed = 11;
    // A small generator with a fixed start, so a failing step number means the same sequence on
    // each run. The division drops the low 16 bits, which repeat with short periods in this kind
    // of generator.
    auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    auto sorted = [](void *a, void *b) -> kro_int { return reinterpret_cast<intptr_t>(a) < reinterpret_cast<intptr_t>(b); };
    for (int step = 0; step < 2000; step++) {
        const kro_int n = kro_int(model.size());
        // Items are distinct and never null, so sorting has one possible result, and the list and
        // std::sort must agree on it.
        const intptr_t item = intptr_t(step + 1);
        switch (next(7)) {
        case 0:
        case 1: {
            // Ranges from 0 to n inclusive, so inserting at the end is covered. The removal below
            // draws from 0 to n - 1.
            const kro_int at = kro_int(next(unsigned(n) + 1));
            linklist_insertindex(x, num(item), at);
            model.insert(model.begin() + at, item);
            break;
        }
        case 2:
            if (n > 0) {
                const kro_int at = kro_int(next(unsigned(n)));
                linklist_chuckindex(x, at);
                model.erase(model.begin() + at);
            }
            break;
        case 3:
            linklist_reverse(x);
            std::reverse(model.begin(), model.end());
            break;
        case 4:
            // rbegin() + 1 would be invalid on an empty vector, and rotating a single item changes
            // nothing.
            if (n > 1) {
                linklist_rotate(x, 1);
                // Reverse iterators make this a rotation toward the end: 1 2 3 becomes 3 1 2, as
                // linklist_rotate does for 1.
                std::rotate(model.rbegin(), model.rbegin() + 1, model.rend());
            }
            break;
        case 5:
            // Sorts in one out of eight draws on average, so the list spends most steps in mixed
            // order.
            if (next(8) == 0) {
                linklist_sort(x, sorted);
                std::sort(model.begin(), model.end());
            }
            break;
        default:  // reads only, here and there
            break;
        }
        // Several reads at unrelated indices, so the remembered place is used from both sides and
        // is left somewhere new before the next change.
        for (int reads = 0; reads < 3 && !model.empty(); reads++) {
            const kro_int at = kro_int(next(unsigned(model.size())));
            ASSERT_EQ(linklist_getindex(x, at), num(model[size_t(at)])) << "step " << step;
        }
    }
    EXPECT_EQ(contents(x), model);
}

TEST_F(LinklistTest, SwapExchangesItemsButLeavesElementFlagsInPlace)
{
    t_linklist *x = numbers({1, 2});
    // The flag is set on the element at index 0 while it holds 1. After the swap that element
    // holds 2, so asking by item finds the flag on 2.
    linklist_objptrflags(x, num(1), 1);
    linklist_swap(x, 0, 1);
    EXPECT_EQ(linklist_getobjptrflags(x, num(2)), 1);
    EXPECT_EQ(linklist_getobjptrflags(x, num(1)), 0);
}

TEST_F(LinklistTest, ShuffleKeepsEveryItem)
{
    t_linklist *x = numbers({1, 2, 3, 4, 5, 6, 7, 8});
    linklist_shuffle(x);
    // The new order is random and may even equal the old one, so the items are compared sorted. A
    // lost or doubled item would still show.
    std::vector<intptr_t> got = contents(x);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Not an object: it has no header, so lists of these must carry the data flag.
struct pair_item {
    intptr_t key;   // sort key
    char tag;       // tells equal keys apart
};

// Ignores the tag, so two items with the same key each answer 0 for the other and count as equal.
kro_int key_less(void *a, void *b)
{
    return static_cast<pair_item *>(a)->key < static_cast<pair_item *>(b)->key;
}

TEST_F(LinklistTest, SortPutsAFirstWhenCmpSaysSoAndReversesEqualItems)
{
    // Added as 3a 1b 2c 1d. Sorted by key, the 1s come first with d before b, then c, then a,
    // which spells dbca.
    pair_item p3{3, 'a'}, p1{1, 'b'}, p2{2, 'c'}, q1{1, 'd'};
    t_linklist *x = numbers({});
    for (pair_item *p : {&p3, &p1, &p2, &q1})
        linklist_append(x, p);
    linklist_objptrflags(x, &p3, 1);
    linklist_sort(x, key_less);
    std::string tags;
    for (kro_int i = 0; i < linklist_getsize(x); i++)
        tags += static_cast<pair_item *>(linklist_getindex(x, i))->tag;
    EXPECT_EQ(tags, "dbca");  // the later of the two 1s ends up first
    // Unlike a swap, which leaves flags at their place, a sort moves them: p3 went from index 0 to
    // index 3 and still has its flag.
    EXPECT_EQ(linklist_getobjptrflags(x, &p3), 1);  // flags travel with the item
    pair_item p0{0, 'e'};
    linklist_append(x, &p0);
    // The sorted list has a new last element, and p0 must land behind it, at index 4.
    EXPECT_EQ(linklist_getindex(x, 4), &p0);
}

TEST_F(LinklistTest, InsertSortedGoesBeforeTheFirstElementCmpAnswersFor)
{
    pair_item p1{1, 'a'}, p3{3, 'b'}, p2{2, 'c'}, p9{9, 'd'};
    t_linklist *x = numbers({});
    linklist_append(x, &p1);
    linklist_append(x, &p3);
    // The answer is the index taken. Key 2 goes before 3, at index 1; for 9 the comparison holds
    // against no element, so it goes to the end, at index 3.
    EXPECT_EQ(linklist_insert_sorted(x, &p2, key_less), 1);
    EXPECT_EQ(linklist_insert_sorted(x, &p9, key_less), 3);
    EXPECT_EQ(linklist_getindex(x, 1), &p2);
    EXPECT_EQ(linklist_getindex(x, 3), &p9);
}

// ---------------------------------------------------------------------------
// Ownership of items

TEST_F(LinklistTest, ClearFreesItemsAsTheFlagsSay)
{
    struct Case {
        kro_int listflags;
        kro_int keep_id;  // the item whose element gets flags 1, or 0
        std::vector<kro_int> freed;
    };
    // Element flags 1 exempt a single item from being freed: with item 2 marked in an owning list,
    // 1 and 3 are freed and 2 survives.
    const Case cases[] = {
        {LINKLIST_FLAG_OBJECTS, 0, {1, 2, 3}},
        {LINKLIST_FLAG_REFERENCE, 0, {}},
        {LINKLIST_FLAG_DATA, 0, {}},
        {LINKLIST_FLAG_OBJECTS, 2, {1, 3}},
    };
    for (const Case &c : cases) {
        // The survivors freed at the bottom of the loop also record their ids, so each case needs
        // an empty record.
        g_freed.clear();
        t_linklist *x = items({1, 2, 3});
        // Pointers are kept before the clear, since afterwards the list can no longer lead to the
        // survivors.
        std::vector<t_item *> all;
        for (kro_int i = 0; i < 3; i++)
            all.push_back(static_cast<t_item *>(linklist_getindex(x, i)));
        linklist_flags(x, c.listflags);
        // Ids start at 1, so keep_id - 1 is the place in the vector and 0 can stand for no item.
        if (c.keep_id)
            linklist_objptrflags(x, all[c.keep_id - 1], 1);
        linklist_clear(x);
        EXPECT_EQ(linklist_getsize(x), 0);
        EXPECT_EQ(g_freed, c.freed) << "flags " << c.listflags << " keep " << c.keep_id;
        // Frees just those the case says were left alone. Freeing the others again would be a
        // double free.
        for (kro_int id = 1; id <= 3; id++)  // free the survivors
            if (std::find(c.freed.begin(), c.freed.end(), id) == c.freed.end())
                object_free(all[id - 1]);
    }
}

TEST_F(LinklistTest, MemoryItemsAreReleasedWithSysmemFreeptr)
{
    t_linklist *x = linklist_new();
    lists_.push_back(x);
    linklist_flags(x, LINKLIST_FLAG_MEMORY);
    void *block = sysmem_newptr(64);
    linklist_append(x, block);
    ASSERT_EQ(sysmem_ptrsize(block), 64);
    linklist_clear(x);
    // A size of 0 for a block that had 64 bytes is the sign that the list gave it back.
    EXPECT_EQ(sysmem_ptrsize(block), 0);
}

TEST_F(LinklistTest, DeletingFreesTheItemAndChuckingDoesNot)
{
    t_linklist *x = items({1, 2, 3, 4});
    auto *two = static_cast<t_item *>(linklist_getindex(x, 1));
    auto *four = static_cast<t_item *>(linklist_getindex(x, 3));
    // 1 2 3 4 loses 2 by chucking, then 1 by deleting, then 4 by its element, leaving 3. Each of
    // these indices is meant for the list as the call before left it, and only the deletion
    // reaches g_freed.
    EXPECT_EQ(linklist_chuckindex(x, 1), 1);
    EXPECT_EQ(linklist_deleteindex(x, 0), 0);
    EXPECT_EQ(linklist_chuckptr(x, linklist_objptr2nodeptr(x, four)), 0);
    EXPECT_EQ(linklist_deleteindex(x, 5), -1);
    EXPECT_EQ(g_freed, (std::vector<kro_int>{1}));
    EXPECT_EQ(ids(x), (std::vector<kro_int>{3}));
    // Chucked items belong to the test again, so it has to free them.
    object_free(two);
    object_free(four);
}

// An item whose free function removes other items from the list it sits in.
TEST_F(LinklistTest, AnItemMayUseItsListWhileBeingFreed)
{
    // Static, because the free function is a plain function pointer and its lambda cannot capture
    // a local.
    static t_linklist *s_list;
    s_list = items({1});
    // 7 is not in the list, so the call changes nothing. What counts is that it can enter the list
    // while the deletion is in progress.
    t_class *c = class_new("linklist_test_selfremover", nullptr,
                           as_method(+[](t_object *) { linklist_chuckobject(s_list, num(7)); }),
                           kro_int(sizeof(t_object)), nullptr, 0);
    auto *self = static_cast<t_object *>(object_alloc(c));
    linklist_append(s_list, self);
    EXPECT_EQ(linklist_deleteindex(s_list, 1), 1);  // would deadlock if freed under the lock
    EXPECT_EQ(ids(s_list), (std::vector<kro_int>{1}));
}

// ---------------------------------------------------------------------------
// Walks that call out

struct walk_probe {
    t_linklist *list;
    std::vector<kro_int> visited;
    // Which item the callback deletes, seen from the one it is visiting.
    enum { none, current, next } remove;
};

// Notes the id first, as the item may be gone after the deletion. At the last item linklist_next
// gives null, so there is no victim and nothing is deleted.
void *visit_and_remove(void *item, void *arg)
{
    auto *p = static_cast<walk_probe *>(arg);
    p->visited.push_back(static_cast<t_item *>(item)->id);
    void *victim = nullptr;
    if (p->remove == walk_probe::current)
        victim = item;
    else if (p->remove == walk_probe::next)
        linklist_next(p->list, item, &victim);
    if (victim)
        linklist_deleteindex(p->list, linklist_objptr2index(p->list, victim));
    return nullptr;
}

TEST_F(LinklistTest, FunallCompletesWhenTheCallbackDeletesTheCurrentOrNextItem)
{
    struct Case {
        decltype(walk_probe::remove) remove;
        std::vector<kro_int> visited;
        std::vector<kro_int> left;
    };
    // With next, visiting 1 deletes 2 and visiting 3 deletes 4, while 5 has no successor: 1, 3 and
    // 5 are both visited and left. With current, the walk has to go on from an element that no
    // longer exists.
    const Case cases[] = {
        {walk_probe::none, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
        {walk_probe::current, {1, 2, 3, 4, 5}, {}},
        {walk_probe::next, {1, 3, 5}, {1, 3, 5}},
    };
    for (const Case &c : cases) {
        walk_probe p{items({1, 2, 3, 4, 5}), {}, c.remove};
        linklist_funall(p.list, as_method(visit_and_remove), &p);
        EXPECT_EQ(p.visited, c.visited) << "case " << int(c.remove);
        EXPECT_EQ(ids(p.list), c.left) << "case " << int(c.remove);
    }
}

// An outer walk whose callback runs an inner walk that deletes the element
// the outer walk will visit next.
struct nested_probe {
    t_linklist *list;
    std::vector<kro_int> outer;
    // Lets the inner walk run once, during the first outer visit.
    bool inner_done;
};

// Acts on id 2 alone, which is the outer walk's next element while that walk stands at 1.
void *inner_delete_two(void *item, void *arg)
{
    auto *p = static_cast<nested_probe *>(arg);
    if (static_cast<t_item *>(item)->id == 2)
        linklist_deleteindex(p->list, linklist_objptr2index(p->list, item));
    return nullptr;
}

void *outer_visit(void *item, void *arg)
{
    auto *p = static_cast<nested_probe *>(arg);
    p->outer.push_back(static_cast<t_item *>(item)->id);
    if (!p->inner_done) {
        // Set before the inner walk starts, so the condition is settled before any other callback
        // runs.
        p->inner_done = true;
        linklist_funall(p->list, as_method(inner_delete_two), p);
    }
    return nullptr;
}

TEST_F(LinklistTest, NestedWalksSurviveAnInnerWalkDeletingTheOutersNextElement)
{
    nested_probe p{items({1, 2, 3}), {}, false};
    linklist_funall(p.list, as_method(outer_visit), &p);
    // The outer walk had 2 ahead of it when the inner walk deleted it, so it must step from 1
    // straight to 3. The item is freed once, although two walks were under way.
    EXPECT_EQ(p.outer, (std::vector<kro_int>{1, 3}));
    EXPECT_EQ(g_freed, (std::vector<kro_int>{2}));
}

// Records the item before answering, so the one that stops the walk is among those seen.
kro_int stop_at_three(void *item, void *arg)
{
    static_cast<std::vector<intptr_t> *>(arg)->push_back(reinterpret_cast<intptr_t>(item));
    return item == num(3);
}

TEST_F(LinklistTest, FunallBreakStopsAtTheFirstNonZeroAnswer)
{
    std::vector<intptr_t> seen;
    // The non-zero answer comes back as the result and 4 is never visited. A walk that reaches the
    // end gives 0.
    EXPECT_EQ(linklist_funall_break(numbers({1, 2, 3, 4}), as_method(stop_at_three), &seen), 1);
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 3}));
    seen.clear();
    EXPECT_EQ(linklist_funall_break(numbers({1, 2}), as_method(stop_at_three), &seen), 0);
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2}));
}

kro_int even_id(void *item, void *)
{
    return static_cast<t_item *>(item)->id % 2 == 0;
}

TEST_F(LinklistTest, PruneDeletesMatchesOrChucksThemWithTheChuckBit)
{
    t_linklist *x = items({1, 2, 3, 4});
    // The answer is the number of items taken out, whether they are deleted or chucked.
    EXPECT_EQ(linklist_prune(x, even_id, nullptr, 0), 2);
    EXPECT_EQ(ids(x), (std::vector<kro_int>{1, 3}));
    EXPECT_EQ(g_freed, (std::vector<kro_int>{2, 4}));

    g_freed.clear();
    t_linklist *y = items({5, 6});
    // Fetched before the prune, because a chucked item is out of the list but still has to be
    // freed by the test.
    auto *six = static_cast<t_item *>(linklist_getindex(y, 1));
    EXPECT_EQ(linklist_prune(y, even_id, nullptr, LINKLIST_PRUNE_CHUCK), 1);
    EXPECT_EQ(ids(y), (std::vector<kro_int>{5}));
    EXPECT_TRUE(g_freed.empty());
    object_free(six);
}

TEST_F(LinklistTest, MethodallSendsToEveryObjectUnlessTheItemsAreDataOrMemory)
{
    t_linklist *x = items({1, 2});
    // The null moves item 2 to index 2, which is the index used for it from here on.
    linklist_insertindex(x, nullptr, 1);  // null items are skipped
    linklist_methodall(x, gensym("ping"), kro_word(7));
    auto *one = static_cast<t_item *>(linklist_getindex(x, 0));
    auto *two = static_cast<t_item *>(linklist_getindex(x, 2));
    EXPECT_EQ(one->pings, 1);
    EXPECT_EQ(two->got, 7);
    // Returns what the method returned: id 2 times 10. This is the second ping for that item, so
    // its count stands at 2 from here.
    EXPECT_EQ(linklist_methodindex(x, 2, gensym("ping"), 8), num(20));

    // The items are still real objects, so a ping that slipped through would raise the counts
    // checked below.
    for (kro_int flags : {LINKLIST_FLAG_DATA, LINKLIST_FLAG_MEMORY}) {
        linklist_flags(x, flags);
        linklist_methodall(x, gensym("ping"), 9);
        EXPECT_EQ(linklist_methodindex(x, 0, gensym("ping"), 9), nullptr);
    }
    EXPECT_EQ(one->pings, 1);
    EXPECT_EQ(two->pings, 2);
    // Back to owning objects before TearDown. With the memory flag still set, the list would
    // release the items as plain memory instead of freeing them as objects.
    linklist_flags(x, 0);
}

// ---------------------------------------------------------------------------
// Elements, read-only mode, dump

TEST_F(LinklistTest, ElementLevelCallsLinkAndUnlinkCallerMadeElements)
{
    t_linklist *x = numbers({1, 3});
    // Cleared memory, so every field the test does not set starts at zero.
    auto *e = static_cast<t_llelem *>(sysmem_newptrclear(sizeof(t_llelem)));
    e->thing = num(2);
    // Goes before the given element, between 1 and 3. The answer here is an index, whereas
    // removing and appending an element answer with the count afterwards, 2 and 3.
    EXPECT_EQ(linklist_insertnodeptr(x, e, linklist_index2ptr(x, 1)), 1);
    EXPECT_EQ(linklist_ptr2index(x, e), 1);
    EXPECT_EQ(linklist_removenode(x, e), 2);
    EXPECT_EQ(linklist_removenode(x, e), -1);  // no longer linked here
    EXPECT_EQ(linklist_appendnode(x, e), 3);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{1, 3, 2}));
    // Takes an item instead of an element and returns the element made for it. The list is now 0 1
    // 3 2.
    t_llelem *f = linklist_insertptr(x, num(0), linklist_index2ptr(x, 0));
    EXPECT_EQ(linklist_ptr2index(x, f), 0);
    // The element made by the test is gone after this, so the test does not free it itself.
    EXPECT_EQ(linklist_deleteptr(x, e), 0);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{0, 1, 3}));
    // f is linked in x, not in this empty list, so the call refuses it.
    EXPECT_EQ(linklist_removenode(numbers({}), f), -1);
}

TEST_F(LinklistTest, ReadOnlyListsStillAnswerAndChange)
{
    t_linklist *x = numbers({1, 2});
    linklist_readonly(x, 1);
    // Read-only mode does not refuse a change: the append works and answers 3 as usual. The mode
    // does not show in the flags either.
    EXPECT_EQ(linklist_append(x, num(3)), 3);
    EXPECT_EQ(linklist_getflags(x), LINKLIST_FLAG_DATA);
    linklist_readonly(x, 0);
    EXPECT_EQ(contents(x), (std::vector<intptr_t>{1, 2, 3}));
}

TEST_F(LinklistTest, AListMadeReadOnlyFromBirthIsOneMadeReadOnlyAfterwards)
{
    for (kro_int readonly : {0, 1}) {
        t_linklist *born = linklist_newreadonly(readonly);
        t_linklist *made = linklist_new();
        ASSERT_NE(born, nullptr);
        linklist_readonly(made, readonly);
        std::vector<std::string> printed[2];
        int i = 0;
        for (t_linklist *x : {born, made}) {
            linklist_append(x, num(7));
            // Drops lines posted earlier, so the ones gathered next come from this print alone.
            consolequeue_takelines();
            linklist_print(x);
            for (const t_console_line &line : consolequeue_takelines())
                printed[i].push_back(line.text);
            i++;
        }
        ASSERT_EQ(printed[0].size(), 7u);
        EXPECT_EQ(printed[0][4], "readonly: " + std::to_string(readonly));
        for (size_t k = 3; k < 6; k++)  // count, readonly, flags
            EXPECT_EQ(printed[0][k], printed[1][k]);
        // Both lists were made as owners of objects, and 7 is not an object. The flag has to
        // change before they are freed.
        linklist_flags(born, LINKLIST_FLAG_DATA);
        linklist_flags(made, LINKLIST_FLAG_DATA);
        object_free(born);
        object_free(made);
    }
}

void *count_item(void *, void *counter)
{
    ++*static_cast<kro_int *>(counter);
    return nullptr;
}

TEST_F(LinklistTest, ThreadsAppendingWhileAnotherWalksLoseNothing)
{
    t_linklist *x = numbers({});
    std::vector<std::thread> writers;
    for (intptr_t t = 0; t < 4; t++)
        writers.emplace_back([x, t] {
            for (intptr_t i = 1; i <= 500; i++)
                linklist_append(x, num(t * 1000 + i));
        });
    // How many items a walk meets depends on timing, so the total is not compared. The walks are
    // there to run while the list grows.
    kro_int seen = 0;
    for (int pass = 0; pass < 20; pass++)
        linklist_funall(x, as_method(count_item), &seen);
    for (std::thread &w : writers)
        w.join();
    EXPECT_EQ(linklist_getsize(x), 2000);
    std::vector<intptr_t> got = contents(x);
    std::sort(got.begin(), got.end());
    // Having no neighbours alike after sorting, together with the size of 2000, means that each
    // append arrived exactly once.
    EXPECT_EQ(std::unique(got.begin(), got.end()), got.end());
}

TEST_F(LinklistTest, PrintPostsPointersWithPercentP)
{
    t_linklist *x = numbers({0x1234});
    consolequeue_takelines();
    linklist_print(x);
    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), 7u);
    char self[64];
    // Formatted with the same conversion the list is expected to use, so the comparison holds
    // however the platform writes pointers.
    std::snprintf(self, sizeof self, "linklist: %p", static_cast<void *>(x));
    EXPECT_EQ(lines[0].text, self);
    EXPECT_EQ(lines[3].text, "count: 1");
    // The system's own "%p" form ("0x1234" on Linux, zero-padded digits on
    // Windows).
    std::snprintf(self, sizeof self, "index[0]: %p", reinterpret_cast<void *>(0x1234));
    EXPECT_EQ(lines[6].text, self);
}

}  // namespace

}  // namespace
}  // namespace linklist_test
