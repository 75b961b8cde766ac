// indexmap_test.cpp - the index map (dense numbering kept through moves,
// deletes and growth), the quick map (two-way, owning nothing) and the older
// keyed lists and arrays ("dict_", "dictarray_").
#include "kro/indexmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kro/legacydict.h"
#include "kro/objnew.h"
#include "kro/quickmap.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "obex/indexmap_internal.h"
#include "obex/quickmap_internal.h"

namespace indexmap_test {
namespace {

using namespace kro_test;

namespace {

// Each test starts with w, x, y and z at indexes 0 to 3. The map numbers addresses, not letters;
// the letters only make the order readable.
class IndexmapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        indexmap_initclass();
        map = indexmap_new();
        ASSERT_NE(map, nullptr);
        for (char &c : items)
            indexmap_append(map, &c);
    }
    // The items are members of the fixture, not allocated blocks, so the map must drop their
    // pointers without freeing them.
    void TearDown() override { object_free(map); }

    // The names of the items in index order, each checked both ways.
    std::string order()
    {
        std::string out;
        for (kro_int i = 0; i < indexmap_getsize(map); i++) {
            auto *c = static_cast<char *>(indexmap_datafromindex(map, i));
            // Starts at -1, which no entry has as its index, so a lookup that failed to write its
            // result would be noticed.
            kro_int back = -1;
            EXPECT_EQ(indexmap_indexfromdata(map, c, &back), 0);
            EXPECT_EQ(back, i);
            out += *c;
        }
        return out;
    }

    char items[4] = {'w', 'x', 'y', 'z'};
    char *w = &items[0], *x = &items[1], *y = &items[2], *z = &items[3];
    t_indexmap *map = nullptr;
};

TEST_F(IndexmapTest, MovingAnEntryShiftsTheOnesBetween)
{
    // z goes from 3 to 0, so w, x and y each move up by one; the last move takes w from 0 to 3 and
    // shifts the others down instead.
    EXPECT_EQ(indexmap_move(map, z, 0), 0);
    EXPECT_EQ(order(), "zwxy");
    EXPECT_EQ(indexmap_move(map, z, 3), 0);
    EXPECT_EQ(order(), "wxyz");
    EXPECT_EQ(indexmap_move(map, w, 3), 0);
    EXPECT_EQ(order(), "xyzw");
    char absent = 'q';
    EXPECT_EQ(indexmap_move(map, &absent, 0), -1);
}

TEST_F(IndexmapTest, DeletesRenumberTheRestInOrder)
{
    void *pair[] = {w, y};
    EXPECT_EQ(indexmap_delete_multi(map, 2, pair), 0);
    EXPECT_EQ(order(), "xz");
    EXPECT_EQ(indexmap_delete(map, x), 0);
    EXPECT_EQ(order(), "z");
    EXPECT_EQ(indexmap_delete(map, x), -1);
    // One entry is left, at index 0, so 1 is just past the end.
    EXPECT_EQ(indexmap_delete_index(map, 1), -1);
    EXPECT_EQ(indexmap_datafromindex(map, 1), nullptr);
}

TEST_F(IndexmapTest, DeletingByIndexesIgnoresThoseOutside)
{
    // The indexes mean the numbering before the call: 1 is x and 3 is z. If the map renumbered
    // after removing x, z would sit at 2, index 3 would be outside and z would stay.
    kro_int indexes[] = {1, 3, 9, -1};
    indexmap_delete_index_multi(map, 4, indexes);
    EXPECT_EQ(order(), "wy");
}

TEST_F(IndexmapTest, TheHundredAndFirstEntryGrowsTheArrayAndKeepsEveryIndex)
{
    std::vector<int> many(200);
    for (int &v : many)
        indexmap_append(map, &v);
    EXPECT_EQ(indexmap_getsize(map), 204);
    kro_int index = -1;
    EXPECT_EQ(indexmap_indexfromdata(map, &many[96], &index), 0);
    // The four letters come first, so many[96] has index 4 + 96 = 100 and is the 101st entry; in
    // the same way many[199] has index 203.
    EXPECT_EQ(index, 100);
    EXPECT_EQ(indexmap_datafromindex(map, 203), &many[199]);
    // order() reads the first byte of each item, also of the integers, so only its first four
    // characters are letters worth comparing.
    EXPECT_EQ(order().substr(0, 4), "wxyz");
    indexmap_append(map, w);  // a pointer is numbered once
    EXPECT_EQ(indexmap_getsize(map), 204);
}

// A long run of appends, deletes one by one and in sweeps, and moves, checked
// against a plain vector after each step: every pointer is found both ways
// while the table grows and entries leave it.
TEST_F(IndexmapTest, ManyChangesKeepBothDirectionsInStepWithAPlainList)
{
    indexmap_clear(map);
    std::vector<int> cells(3000);
    std::vector<void *> model;
    // A fixed seed makes the run of changes the same each time, so a failure can be repeated.
    unsigned seed = 12345;
    // A linear congruential generator on wrapping unsigned arithmetic. The shift drops the low
    // bits, which repeat quickly in such generators; n must not be 0.
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // A failed ASSERT leaves only this lambda, not the test, so the steps after it still run.
    auto check = [&] {
        ASSERT_EQ(indexmap_getsize(map), kro_int(model.size()));
        for (size_t i = 0; i < model.size(); i++) {
            ASSERT_EQ(indexmap_datafromindex(map, kro_int(i)), model[i]);
            kro_int index = -1;
            ASSERT_EQ(indexmap_indexfromdata(map, model[i], &index), 0);
            ASSERT_EQ(index, kro_int(i));
        }
    };
    for (int &c : cells) {
        indexmap_append(map, &c);
        model.push_back(&c);
    }
    check();
    for (int round = 0; round < 200; round++) {
        void *gone = model[next(unsigned(model.size()))];
        ASSERT_EQ(indexmap_delete(map, gone), 0);
        model.erase(std::find(model.begin(), model.end(), gone));
        kro_int absent = -1;
        ASSERT_EQ(indexmap_indexfromdata(map, gone, &absent), -1);
    }
    check();
    // Picks are made with replacement, so the 500 pointers may hold repeats. The delete must put
    // up with a pointer that is already gone, as the erase on the model does.
    std::vector<void *> sweep;
    for (int i = 0; i < 500; i++)
        sweep.push_back(model[next(unsigned(model.size()))]);
    indexmap_delete_multi(map, kro_int(sweep.size()), sweep.data());
    for (void *p : sweep)
        model.erase(std::remove(model.begin(), model.end(), p), model.end());
    check();
    void *moved = model.back();
    // The last entry moves to index 10 and pushes the former 10th and later ones up by one, which
    // the pop and insert below repeat on the model.
    indexmap_move(map, moved, 10);
    model.pop_back();
    model.insert(model.begin() + 10, moved);
    check();
    for (int i = 0; i < 300; i++) {  // deleted pointers come back at the end
        void *p = sweep[size_t(i)];
        // A pointer drawn twice into the sweep is back in the model at its second turn and is
        // skipped, so both lists gain it once.
        if (std::find(model.begin(), model.end(), p) == model.end()) {
            indexmap_append(map, p);
            model.push_back(p);
        }
    }
    check();
    indexmap_append(map, nullptr);  // null is never numbered
    check();
}

// Nonzero when a belongs before b, here when its letter is later, so the sort gives descending
// order.
kro_int later_letter(void *a, void *b) { return *static_cast<char *>(a) > *static_cast<char *>(b); }

TEST_F(IndexmapTest, SortingAndClearing)
{
    indexmap_sort(map, later_letter);
    EXPECT_EQ(order(), "zyxw");
    indexmap_clear(map);
    EXPECT_EQ(indexmap_getsize(map), 0);
    indexmap_append(map, x);
    EXPECT_EQ(order(), "x");
}

TEST(Quickmap, LooksUpBothWaysAndFreesNeitherKey)
{
    kro_test_kernel_init();
    t_quickmap *q = quickmap_new();
    // Two more quick maps serve as keys because they are plain kernel objects whose o_magic can be
    // checked after the map is gone.
    t_object *x = reinterpret_cast<t_object *>(quickmap_new());
    t_object *y = reinterpret_cast<t_object *>(quickmap_new());
    quickmap_add(q, x, y);
    void *found = nullptr;
    EXPECT_EQ(quickmap_lookup_key2(q, y, &found), 0);
    EXPECT_EQ(found, x);
    EXPECT_EQ(quickmap_lookup_key1(q, x, &found), 0);
    EXPECT_EQ(found, y);
    // y was added as the second key only, so a search among the first keys doesn't find it.
    EXPECT_EQ(quickmap_lookup_key1(q, y, &found), -1);
    object_free(q);
    EXPECT_EQ(x->o_magic, OBJ_MAGIC);
    EXPECT_EQ(y->o_magic, OBJ_MAGIC);
    object_free(x);
    object_free(y);
}

//==============================================================================
// Legacy keyed lists and arrays

TEST(LegacyDict, LookupsFindTheFirstEntryOfAKeyAndConvertNumbers)
{
    kro_test_kernel_init();
    t_linklist *d = dict_new(nullptr);
    dict_appendfloat(d, "pos", 2.7);
    dict_appendfloat(d, "neg", -2.7);
    dict_appendsym(d, "name", gensym("abc"));
    dict_appendlong(d, "twice", 1);
    dict_appendlong(d, "twice", 2);
    struct Case {
        const char *key;
        kro_int result, value;
    };
    // Floats are cut toward zero (2.7 gives 2, -2.7 gives -2) and a repeated key answers with its
    // first entry. A symbol gives -2 and an absent key -1, and both leave v at its starting 99.
    for (Case c : {Case{"pos", 0, 2}, Case{"neg", 0, -2}, Case{"name", -2, 99}, Case{"twice", 0, 1},
                   Case{"none", -1, 99}}) {
        kro_int v = 99;
        EXPECT_EQ(dict_getlong(d, c.key, &v), c.result) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
    }
    double f = 0;
    EXPECT_EQ(dict_getfloat(d, "twice", &f), 0);
    EXPECT_EQ(f, 1.0);
    t_symbol *s = nullptr;
    EXPECT_EQ(dict_getsym(d, "name", &s), 0);
    EXPECT_EQ(s, gensym("abc"));
    EXPECT_EQ(dict_getsym(d, "pos", &s), -2);
    // Both entries named "twice" count, as a repeated key is appended and does not replace the
    // first.
    EXPECT_EQ(dict_getentrycount(d), 5);
    object_free(d);
}

TEST(LegacyDict, ArraysGrowToAnIndexAndNestedValuesAreTold)
{
    kro_test_kernel_init();
    t_atom parent;
    // dict_new also puts the new dict into the atom it is given, which the check on parent near
    // the end confirms.
    t_linklist *d = dict_new(&parent);
    t_atom two[2] = {lng(7), sym("s")};
    t_atom arr;
    dictarray_new(2, two, &arr);
    dict_appendatom(d, "array", &arr);
    t_atom inner;
    dict_new(&inner);
    dict_appendatom(d, "dict", &inner);
    EXPECT_EQ(dict_entryisarray(d, gensym("array")), 1);
    EXPECT_EQ(dict_entryisdict(d, gensym("dict")), 1);
    EXPECT_EQ(dict_entryisarray(d, gensym("dict")), 0);

    // Writing index 5 into an array of two extends it to six entries, so 5 can be read back and 6
    // is the first index outside.
    EXPECT_EQ(dictarray_setlong(&arr, 5, 1), 0);
    kro_int length = 0, v = 0;
    EXPECT_EQ(dictarray_getlength(&arr, &length), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(dictarray_getlong(&arr, 5, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dictarray_getlong(&arr, 6, &v), -1);
    // Index 1 exists but holds a symbol: a value of the wrong type gives -2, an index outside the
    // array -1.
    EXPECT_EQ(dictarray_getlong(&arr, 1, &v), -2);
    EXPECT_EQ(dictarray_gettype(&arr, 1), A_SYM);
    EXPECT_EQ(dictarray_setlong(&arr, -1, 1), -1);
    // Every array call on an atom that holds a dict, not an array, is refused.
    EXPECT_EQ(dictarray_getlong(&inner, 0, &v), -1);
    EXPECT_EQ(dictarray_getlength(&inner, &length), -1);
    EXPECT_EQ(dictarray_gettype(&inner, 0), 0);
    EXPECT_EQ(atom_getobj(&parent), d);
    object_free(d);  // frees the entries, and with them the array and the inner dict
}

}  // namespace

}  // namespace
}  // namespace indexmap_test
