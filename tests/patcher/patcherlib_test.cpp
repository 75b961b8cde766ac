// patcherlib_test.cpp - the patcher library's colour and rectangle
// conversions, and reading and writing dictionaries as JSON files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/json.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "patcher/patcherlib_internal.h"
#include "support/atoms.h"
#include "obex/json_internal.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;

namespace {

//==============================================================================
// Colours.

TEST(PatcherLibrary, BoxColourIndicesOneToSixteenPickTableEntriesAndOthersGiveWhite)
{
    struct Case {
        kro_int index;
        double r, g, b;
    };
    // Indices count from 1, so 1 and 16 are the two ends of the table, and 0 and 17 lie just
    // outside it. An index outside the range must come back as white and not as an error.
    const Case cases[] = {
        {1, 1.0, 1.0, 1.0}, {16, 255 / 255.0, 138 / 255.0, 215 / 255.0}, {6, 1.0, 227 / 255.0, 23 / 255.0},
        {0, 1.0, 1.0, 1.0}, {17, 1.0, 1.0, 1.0}, {-3, 1.0, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        // Starts as all zeros, so the alpha of 1.0 checked below can only have been written by the
        // call.
        t_jrgba out = {};
        set_jrgba_from_boxcolor_index(c.index, &out);
        EXPECT_DOUBLE_EQ(out.red, c.r) << c.index;
        EXPECT_DOUBLE_EQ(out.green, c.g) << c.index;
        EXPECT_DOUBLE_EQ(out.blue, c.b) << c.index;
        EXPECT_EQ(out.alpha, 1.0) << c.index;
    }
}

TEST(PatcherLibrary, SixteenBitColoursBecomeLongsOrFloatsAndBack)
{
    // 32768 is 127.5 steps of 257, yet 128 is expected below: cutting the fraction off that
    // quotient would give 127 and fail.
    t_rgbcolor c = {65535, 32768, 0};
    t_atom av[4];
    rgbtoatoms(&c, av, 0);
    EXPECT_EQ(atom_getlong(&av[0]), 255);
    EXPECT_EQ(atom_getlong(&av[1]), 128);
    EXPECT_EQ(atom_getlong(&av[2]), 0);
    // A last argument of 1 asks for floats from 0 to 1 in place of longs from 0 to 255. The fourth
    // atom is an alpha of 1.0, since t_rgbcolor has none of its own.
    rgbtoatoms(&c, av, 1);
    EXPECT_FLOAT_EQ(atom_getfloat(&av[1]), float(32768 / 65535.0));
    EXPECT_EQ(atom_getfloat(&av[3]), 1.0);

    // Longs are limited to 0..255 before scaling by 257: 300 becomes 255 and so 65535, -4 becomes
    // 0, and 128 becomes 128 * 257 = 32896.
    const t_atom longs[] = {lng(300), lng(-4), lng(128)};
    atomstorgb(3, longs, &c, 0);
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 32896);
}

TEST(PatcherLibrary, MissingColourValuesReadAsZeroAndAMissingAlphaAsOne)
{
    const t_atom one[] = {flt(0.5)};
    // The nines make sure that components without an atom are written as 0 or 1 and not simply
    // left alone.
    t_jrgba j = {9, 9, 9, 9};
    atomstojrgba(1, one, &j);
    EXPECT_EQ(j.red, 0.5);
    EXPECT_EQ(j.green, 0.0);
    EXPECT_EQ(j.blue, 0.0);
    EXPECT_EQ(j.alpha, 1.0);

    t_rgbcolor c = {1, 1, 1};
    // 0.5 * 65535 is 32767.5, and the expected 32767 shows that the fraction is dropped here.
    atomstorgb(1, one, &c, 1);  // one float of three
    EXPECT_EQ(c.red, 32767);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
    // With a count of 0 the null atom pointer must not be read; the components still have to be
    // cleared.
    atomstorgb(0, nullptr, &c, 0);
    EXPECT_EQ(c.red, 0);
}

//==============================================================================
// Dictionary entries.

TEST(PatcherLibrary, RectanglesPointsAndColoursRoundTripThroughDictionaryEntries)
{
    t_dictionary *d = dictionary_new();
    const t_rect r = {1.5, 2.0, 300.0, 40.25};
    ASSERT_EQ(dictionary_appendtrect(d, gensym("r"), &r), 0);
    t_rect rr = {};
    EXPECT_EQ(dictionary_gettrect(d, gensym("r"), &rr), 0);
    EXPECT_EQ(rr.x, 1.5);
    EXPECT_EQ(rr.height, 40.25);

    const t_qdrect q = {10, 20, 30, 40};  // top, left, bottom, right
    dictionary_appendqdrect(d, gensym("q"), &q);
    t_atom *av = nullptr;
    kro_int ac = 0;
    dictionary_getatoms(d, gensym("q"), &ac, &av);
    // Stops the test here on a wrong count, because the next check reads through av.
    ASSERT_EQ(ac, 4);
    // The struct begins with top but the entry begins with left, so the writer and the reader must
    // both swap the order. 20 is q's left; a plain copy of the struct would put 10 here.
    EXPECT_EQ(atom_getlong(&av[0]), 20);  // left first
    t_qdrect qq = {};
    dictionary_getqdrect(d, gensym("q"), &qq);
    EXPECT_EQ(qq.top, 10);
    EXPECT_EQ(qq.right, 40);

    const t_jrgba def = {0.1, 0.2, 0.3, 0.4};
    t_jrgba out = {};
    // A missing key gives an error result and still fills out from the default, so a caller may
    // use the value without looking at the result.
    EXPECT_NE(dictionary_getdefjrgba(d, gensym("absent"), &out, &def), 0);
    EXPECT_EQ(out.blue, 0.3);
    object_free(d);
}

TEST(PatcherLibrary, ShortRectangleAndPointEntriesReadMissingValuesAsZeroOrFail)
{
    t_dictionary *d = dictionary_new();
    const t_atom two[] = {flt(7), flt(8)};
    dictionary_appendatoms(d, gensym("two"), 2, two);
    const t_atom one[] = {lng(5)};
    dictionary_appendatoms(d, gensym("one"), 1, one);

    // Preset to nines, so the zeros below show that the reader clears what the entry lacks: {7, 8}
    // gives x and y, then width and height 0.
    t_rect r = {9, 9, 9, 9};
    EXPECT_EQ(dictionary_gettrect(d, gensym("two"), &r), 0);
    EXPECT_EQ(r.x, 7.0);
    EXPECT_EQ(r.width, 0.0);
    EXPECT_EQ(r.height, 0.0);
    t_qdrect q = {9, 9, 9, 9};
    // A single value lands in left because left comes first in the entry; the rest become 0.
    EXPECT_EQ(dictionary_getqdrect(d, gensym("one"), &q), 0);
    EXPECT_EQ(q.left, 5);
    EXPECT_EQ(q.bottom, 0);
    t_pt pt = {};
    // Unlike a rectangle, a point with only one of its values is refused.
    EXPECT_EQ(dictionary_gettpt(d, gensym("one"), &pt), -1);
    object_free(d);
}

//==============================================================================
// Dictionary files.

class DictionaryFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The dictionary file functions work through the JSON reader and writer, so both classes
        // are set up once, before the first test of the suite.
        jsonreader_initclass();
        jsonwriter_initclass();
    }
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the six X characters in place with a unique
        // ending.
        char pattern[] = "/tmp/kro_patcherlib_XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = path_frompathname_id(dir_);
    }
    void TearDown() override
    {
        // A folder can be removed only when empty, so the files go first. Names that a test did
        // not create fail to be removed without harm; a test that writes under a new name must add
        // it to this list.
        for (const char *name : {"bad.json", "list.json", "good.json", "out.json"})
            std::remove((dir_ + "/" + name).c_str());
        std::remove(dir_.c_str());
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // test reads the file.
    void write(const char *name, const char *text) { std::ofstream(dir_ + "/" + name) << text; }
    static int16_t path_frompathname_id(const std::string &dir)
    {
        // Only the folder id is passed on; the name that path_frompathname also fills in is
        // dropped.
        int16_t id = 0;
        char name[KRO_PATH_MAX] = "";
        path_frompathname(dir.c_str(), &id, name);
        return id;
    }

    std::string dir_;
    int16_t path_ = 0;
};

TEST_F(DictionaryFile, ReadGivesTheTopLevelObjectOrNothingAndHoldsNothingAfterwards)
{
    write("good.json", "{\"a\": 1}");
    write("list.json", "[1, 2]");
    // Cut off after the colon, so the parser meets the end of the file where a value should be.
    write("bad.json", "{\"a\": ");
    t_dictionary *d = nullptr;

    EXPECT_EQ(dictionary_read("good.json", path_, &d), 0);
    ASSERT_NE(d, nullptr);
    kro_int a = 0;
    EXPECT_EQ(dictionary_getlong(d, gensym("a"), &a), 0);
    EXPECT_EQ(a, 1);
    object_free(d);

    // d still holds the address of the freed dictionary, so the null check after this call proves
    // that dictionary_read itself clears the pointer. A list is valid JSON, hence result 0, but it
    // is no dictionary and none is handed out.
    EXPECT_EQ(dictionary_read("list.json", path_, &d), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(dictionary_read("bad.json", path_, &d), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(dictionary_read("absent.json", path_, &d), 0);
    EXPECT_EQ(dictionary_read("good.json", path_, nullptr), -1);
    // After successes and failures alike, the library's count of held dictionaries must be back at
    // zero.
    EXPECT_EQ(patcherlib_dictio_held(), 0);
}

TEST_F(DictionaryFile, WriteThenReadGivesTheSameEntriesAndAFailedCreateReportsItsCode)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("n"), 42);
    EXPECT_EQ(dictionary_write(d, "out.json", path_), 0);
    t_dictionary *back = nullptr;
    ASSERT_EQ(dictionary_read("out.json", path_, &back), 0);
    kro_int n = 0;
    dictionary_getlong(back, gensym("n"), &n);
    EXPECT_EQ(n, 42);
    object_free(back);

    // The folder does not exist, so the file cannot be created, and the error has to reach the
    // caller. The dictionary stays the caller's after both writes and is freed below.
    EXPECT_NE(dictionary_write(d, "no-such-folder/out.json", path_), 0);
    EXPECT_EQ(patcherlib_dictio_held(), 0);
    object_free(d);
}

}  // namespace
