// atomarray_test.cpp - atom arrays (contents, growth, removal, clones),
// string objects (text copies, parsing) and binary data kept in
// dictionaries as text.
#include "kro/atomarray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "kro/atom.h"
#include "kro/dictionary.h"
#include "kro/kstring.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/atomarray_internal.h"
#include "obex/kstring_internal.h"

namespace atomarray_test {
namespace {

namespace {

// Starts from an empty array and appends one symbol atom per character, so "abcd" gives four atoms
// in that order and an empty text gives an empty array. The caller frees the result.
t_atomarray *letters(const char *names)
{
    t_atomarray *x = atomarray_new(0, nullptr);
    for (const char *p = names; *p; p++) {
        t_atom a;
        char text[2] = {*p, 0};
        atom_setsym(&a, gensym(text));
        atomarray_appendatom(x, &a);
    }
    return x;
}

// Joins the symbol names in index order, so one string comparison checks both which atoms are left
// and that their order held. The atoms must hold symbols, since s_name is read without a type
// check.
std::string spell(t_atomarray *x)
{
    std::string out;
    for (kro_int i = 0; i < atomarray_getsize(x); i++) {
        t_atom a;
        atomarray_getindex(x, i, &a);
        out += atom_getsym(&a)->s_name;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Atom arrays

TEST(AtomArray, ChuckIndexRemovesOneAtomAndIgnoresIndexesOutside)
{
    // The array has four atoms, so 0 and 3 are its ends, and 4 and -1 lie just outside. Removing
    // index 1 from "abcd" must close the gap and give "acd".
    const struct {
        kro_int index;
        const char *left;
    } cases[] = {{1, "acd"}, {3, "abc"}, {0, "bcd"}, {4, "abcd"}, {-1, "abcd"}};
    for (const auto &c : cases) {
        t_atomarray *x = letters("abcd");
        atomarray_chuckindex(x, c.index);
        EXPECT_EQ(spell(x), c.left) << c.index;
        object_free(x);
    }
}

TEST(AtomArray, AppendingToAnEmptyArrayGivesOneAtom)
{
    t_atomarray *x = atomarray_new(0, nullptr);
    t_atom a;
    atom_setlong(&a, 7);
    EXPECT_EQ(atomarray_appendatom(x, &a), 0);
    EXPECT_EQ(atomarray_getsize(x), 1);
    // These go onto an array that already holds one atom, so the count rises from 1 to 3 and the 9
    // lands at index 2.
    t_atom more[2];
    atom_setlong(more + 0, 8);
    atom_setlong(more + 1, 9);
    EXPECT_EQ(atomarray_appendatoms(x, 2, more), 0);
    kro_int count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(atomarray_getatoms(x, &count, &atoms), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atom_getlong(atoms + 2), 9);
    object_free(x);
}

TEST(AtomArray, GetIndexRefusesIndexesOutsideAndNullPointers)
{
    t_atomarray *x = letters("ab");
    t_atom a;
    EXPECT_EQ(atomarray_getindex(x, -1, &a), -1);
    EXPECT_EQ(atomarray_getindex(x, 2, &a), -1);
    EXPECT_EQ(atomarray_getindex(x, 0, nullptr), -1);
    EXPECT_EQ(atomarray_getindex(nullptr, 0, &a), -1);
    EXPECT_EQ(atomarray_getindex(x, 1, &a), 0);
    object_free(x);
}

TEST(AtomArray, CopyAtomsGivesANewBlockOrFillsTheCallersArray)
{
    t_atomarray *x = letters("abc");
    // A null pointer with a count of 0 asks for a new block, which the caller must release with
    // sysmem_freeptr.
    kro_int count = 0;
    t_atom *copy = nullptr;
    ASSERT_EQ(atomarray_copyatoms(x, &count, &copy), 0);
    EXPECT_EQ(count, 3);
    EXPECT_NE(copy, x->av);
    sysmem_freeptr(copy);
    t_atom two[2];
    // On the way in, count is the room in the caller's array; on return it is the number of atoms
    // copied. Three atoms into room for two gives "a" and "b", and the pointer still names the
    // caller's array.
    count = 2;
    t_atom *mine = two;
    ASSERT_EQ(atomarray_copyatoms(x, &count, &mine), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mine, two);
    EXPECT_EQ(atom_getsym(two + 1), gensym("b"));
    object_free(x);
}

TEST(AtomArray, CloneHoldsNewObjectsAndLeavesTheSourceAlone)
{
    t_string *s = string_new("text");
    t_atom in[2];
    atom_setlong(in + 0, 1);
    atom_setobj(in + 1, s);
    t_atomarray *x = atomarray_new(2, in);
    t_atomarray *copy = atomarray_clone(x);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(x->av[1].a_w.w_obj, reinterpret_cast<t_object *>(s));
    auto *cloned = reinterpret_cast<t_string *>(copy->av[1].a_w.w_obj);
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, s);
    EXPECT_STREQ(string_getptr(cloned), "text");
    // The arrays and the strings they hold are freed separately, the clone's string as well as the
    // source's.
    object_free(cloned);
    object_free(copy);
    object_free(x);
    object_free(s);
}

// ---------------------------------------------------------------------------
// Strings

TEST(String, GetValueTextCutsToTheCallersBufferAndAllocatesWithoutOne)
{
    t_string *s = string_new("hello");
    char buf[4];
    char *p = buf;
    kro_int size = 4;
    EXPECT_EQ(string_getvaluetext(s, &size, &p), 0);
    EXPECT_STREQ(buf, "hel");
    char *fresh = nullptr;
    size = 0;
    EXPECT_EQ(string_getvaluetext(s, &size, &fresh), 0);
    // The reported size counts the terminator: five characters plus one.
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(fresh, "hello");
    sysmem_freeptr(fresh);
    object_free(s);
}

TEST(String, NullTextGivesANullPointerAndTheEmptyValueText)
{
    t_string *s = string_new(nullptr);
    // A string object may have no text at all. The pointer is then null, but the value text is
    // still an empty string in a block that has to be freed.
    EXPECT_EQ(string_getptr(s), nullptr);
    char *text = nullptr;
    kro_int size = 0;
    EXPECT_EQ(string_getvaluetext(s, &size, &text), 0);
    EXPECT_STREQ(text, "");
    sysmem_freeptr(text);
    object_free(s);
}

TEST(String, ValueOfParsesTheTextAndSetValueOfSpellsAtoms)
{
    t_string *s = string_new("1 2 foo");
    kro_int count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(string_getvalueof(s, &count, &atoms), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atom_getlong(atoms + 1), 2);
    EXPECT_EQ(atom_getsym(atoms + 2), gensym("foo"));
    // This edits the block handed to the test; the string takes the change when string_setvalueof
    // spells the atoms back into text.
    atom_setsym(atoms + 2, gensym("bar"));
    EXPECT_EQ(string_setvalueof(s, count, atoms), 0);
    EXPECT_STREQ(string_getptr(s), "1 2 bar");
    sysmem_freeptr(atoms);
    object_free(s);
}

TEST(String, MadeByNameAndClonedWithItsOwnText)
{
    auto *s = static_cast<t_string *>(object_new(gensym("nobox"), gensym("string"), "abc"));
    ASSERT_NE(s, nullptr);
    auto *copy = reinterpret_cast<t_string *>(object_clone(reinterpret_cast<t_object *>(s)));
    ASSERT_NE(copy, nullptr);
    // Different pointers show that the clone keeps its own copy of the text instead of sharing the
    // source's.
    EXPECT_NE(string_getptr(copy), string_getptr(s));
    EXPECT_STREQ(string_getptr(copy), "abc");
    object_free(copy);
    object_free(s);
}

// ---------------------------------------------------------------------------
// Binary data

TEST(BinaryData, TextLengthFollowsTheByteCount)
{
    // The lengths fit six bits per character, rounded up: 4 bytes are 32 bits and take 6
    // characters, while 3 bytes are 24 bits and fill 4 exactly.
    const struct {
        kro_int bytes;
        size_t chars;
    } cases[] = {{1, 2}, {2, 3}, {3, 4}, {4, 6}};
    for (const auto &c : cases) {
        t_dictionary *d = dictionary_new();
        const unsigned char data[4] = {0xff, 0x01, 0x80, 0x7e};
        ASSERT_EQ(binarydata_appendtodictionary(data, c.bytes, gensym("k"), gensym("t"), d), 0);
        t_object *array = nullptr;
        ASSERT_EQ(dictionary_getatomarray(d, gensym("k"), &array), 0);
        auto *x = reinterpret_cast<t_atomarray *>(array);
        // The three atoms are the byte count, the type symbol and a string object with the encoded
        // text, so index 2 is the text.
        ASSERT_EQ(x->ac, 3);
        EXPECT_EQ(std::strlen(string_getptr(reinterpret_cast<t_string *>(x->av[2].a_w.w_obj))), c.chars)
            << c.bytes;
        object_free(d);
    }
}

TEST(BinaryData, EncodingThenDecodingGivesTheBytesCountAndTypeBack)
{
    std::mt19937 rng(1234);
    // Divided by 3, these sizes leave remainders of 0, 1 and 2, so the encoding is tried with both
    // full and partial final groups.
    for (kro_int n : {1, 2, 3, 5, 64, 1000}) {
        std::vector<unsigned char> data(static_cast<size_t>(n));
        for (auto &b : data)
            b = static_cast<unsigned char>(rng());
        t_dictionary *d = dictionary_new();
        ASSERT_EQ(binarydata_appendtodictionary(data.data(), n, gensym("k"), gensym("proto"), d), 0);
        t_object *array = nullptr;
        dictionary_getatomarray(d, gensym("k"), &array);
        void *out = nullptr;
        kro_int got = 0;
        t_symbol *type = nullptr;
        ASSERT_EQ(atomarray_decodebinarydata(reinterpret_cast<t_atomarray *>(array), &out, &got, &type), 0);
        EXPECT_EQ(got, n);
        EXPECT_EQ(type, gensym("proto"));
        EXPECT_EQ(std::memcmp(out, data.data(), data.size()), 0);
        sysmem_freeptr(out);
        object_free(d);
    }
}

TEST(BinaryData, BadArraysFailWithNoBlock)
{
    // A valid count and type to start from; each row then spoils one property. A count of 2 needs
    // 3 characters of text, so "abc" fits and "a" is too short.
    t_atom good[3];
    atom_setlong(good + 0, 2);
    atom_setsym(good + 1, gensym("t"));
    const struct {
        const char *what;
        kro_int count;
        const char *text;  // null: a long instead of a string
        kro_int atoms;
    } cases[] = {
        {"character outside the alphabet", 2, "a b", 3},
        {"count zero", 0, "abc", 3},
        {"text too short", 2, "a", 3},
        {"no object", 2, nullptr, 3},
        {"two atoms", 2, "abc", 2},
    };
    for (const auto &c : cases) {
        t_atom atoms[3] = {good[0], good[1], good[2]};
        atom_setlong(atoms + 0, c.count);
        t_string *s = c.text ? string_new(c.text) : nullptr;
        if (s) {
            atom_setobj(atoms + 2, s);
        } else {
            atom_setlong(atoms + 2, 5);
        }
        t_atomarray *x = atomarray_new(c.atoms, atoms);
        // Starting from a non-null pointer and a count of 9 lets the checks below prove that a
        // failing decode clears both outputs.
        void *out = &out;
        kro_int n = 9;
        t_symbol *type = gensym("x");
        EXPECT_EQ(atomarray_decodebinarydata(x, &out, &n, &type), -1) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(n, 0) << c.what;
        object_free(x);
        object_free(s);
    }
}

TEST(BinaryData, BitRangesReadAndWriteLeastSignificantBitFirstWithinTheBuffer)
{
    unsigned char buf[2] = {0, 0};
    // Four bits from bit 6 cover bits 6 and 7 of the first byte and bits 0 and 1 of the second,
    // giving 0xC0 and 0x03.
    setBitRange(buf, 2, 6, 4, 0xF);
    EXPECT_EQ(buf[0], 0xC0);
    EXPECT_EQ(buf[1], 0x03);
    EXPECT_EQ(getBitRange(buf, 2, 6, 4), 0xFu);
    setBitRange(buf, 1, 6, 4, 0);  // only the first byte may change
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(buf[1], 0x03);
    // With a buffer length of 1, bit 8 is already past the end, so the read gives 0 although
    // buf[1] holds 0x03.
    EXPECT_EQ(getBitRange(buf, 1, 8, 8), 0u);
}

}  // namespace

}  // namespace
}  // namespace atomarray_test
