// jclue_test.cpp - clues: recording the last clue, the clue table read from a
// clue file, and the clue window's preferences.
// Kept with the reference: the clue window's preference ("cluewindow_rect") is the reference room's.
#include "kro/jclue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/jpatcher.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "patcher/jclue_internal.h"

using namespace kro_test;

namespace {

// A copy of the recorded clue as plain values, so that a whole clue can be compared in one
// expectation and later writes do not change it.
struct Last {
    std::string head, text;
    kro_int kind;
    bool operator==(const Last &o) const { return head == o.head && text == o.text && kind == o.kind; }
};

// The kind starts at -1, so one that was never filled in would show. Both texts must come back
// non-null, because a std::string cannot be built from a null pointer.
Last last()
{
    const char *h = nullptr, *t = nullptr;
    kro_int kind = -1;
    jclue_getlast(&h, &t, &kind);
    return {h, t, kind};
}

class ClueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        kro_test_patcher_api_init();  // the JSON reader and the clue class
        // Read and dropped, so that lines posted earlier do not count in a test that expects an
        // empty console.
        console_texts();
    }
    // Tries a missing file and an overlong name of 600 characters first; both must give -1 and not
    // keep the real file from loading after them. The ASSERT only leaves this helper, so the
    // calling test would go on after a failure.
    static void read_fixture()
    {
        int16_t folder = 0;
        char name[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(kro_fixture_path("reference/clues").c_str(), &folder, name), 0);
        EXPECT_EQ(jclue_interface_fromfile("nosuch.json", folder), -1);
        EXPECT_EQ(jclue_interface_fromfile(std::string(600, 'k').c_str(), folder), -1);
        EXPECT_EQ(jclue_interface_fromfile("kroclues.json", folder), 0);
    }
    // The looked-up texts, "<untouched>" where the look-up left them.
    static std::pair<std::string, std::string> lookup(const char *cls, const char *id)
    {
        // The markers tell a look-up that found nothing from one that found an empty text: a clue
        // without a "head" gives "", an unknown id leaves the marker.
        const char *h = "<untouched>", *t = "<untouched>";
        jclue_getmessage(cls, id, &h, &t);
        return {h, t};
    }
};

TEST_F(ClueTest, WritesRecordTheKindANegativeKindKeepsItAndClearKeepsIt)
{
    // Kind 1 is recorded first so that the next two steps can show it surviving, once through a
    // negative kind and once through a clear. A null text is recorded as an empty one.
    jclue_writetext(1, "h", "t");
    EXPECT_EQ(last(), (Last{"h", "t", 1}));
    jclue_writetext(-1, "h2", "t2");
    EXPECT_EQ(last(), (Last{"h2", "t2", 1}));
    jclue_clear();
    EXPECT_EQ(last(), (Last{"", "", 1}));
    jclue_writetext(0, "sys", nullptr);
    EXPECT_EQ(last(), (Last{"sys", "", 0}));
    // Writing the recorded texts back keeps them.
    const char *h = nullptr, *t = nullptr;
    // The pointers may lead straight into the record, so writing them back checks that a write
    // does not destroy its own source. The kind is not wanted here, and null is accepted for it.
    jclue_getlast(&h, &t, nullptr);
    jclue_writetext(-1, h, t);
    EXPECT_EQ(last(), (Last{"sys", "", 0}));
}

// The table is shared by the whole process, so the first checks hold only while no earlier test
// has read a clue file.
TEST_F(ClueTest, TheTableComesFromTheClueFile)
{
    // Before any file: nothing is found and nothing is posted.
    EXPECT_EQ(lookup("gadget", "knob"), std::make_pair(std::string("<untouched>"), std::string("<untouched>")));
    // A known clue is recorded first; if the message that is not found wrote anything at all, it
    // would be overwritten.
    jclue_writetext(1, "kept", "kept");
    jclue_writemessage("gadget", "knob");
    EXPECT_EQ(last(), (Last{"kept", "kept", 1}));
    EXPECT_TRUE(console_texts().empty());

    read_fixture();
    using P = std::pair<std::string, std::string>;
    struct Case {
        const char *cls, *id;
        P found;
    };
    for (const Case &c : {Case{"gadget", "knob", P{"Knob", "Turns a value."}},  // the later class replaces
                          Case{"gadget", "slot", P{"", "Takes a card."}},       // no "head"
                          Case{"gadget", "No id", P{"<untouched>", "<untouched>"}},
                          Case{"gadget", "unknown", P{"<untouched>", "<untouched>"}},
                          Case{"bare", "knob", P{"<untouched>", "<untouched>"}}})
        EXPECT_EQ(lookup(c.cls, c.id), c.found) << c.cls << " " << c.id;

    jclue_writemessage("gadget", "slot");
    // The kind was 1 and is now 0, so a clue from the table sets its own kind and does not keep
    // the last one.
    EXPECT_EQ(last(), (Last{"", "Takes a card.", 0}));
    jclue_writetext(1, "mine", "mine");
    jclue_writemessage("gadget", "unknown");
    EXPECT_EQ(last(), (Last{"mine", "mine", 1}));
}

TEST_F(ClueTest, TheWindowRectNeedsFourNumbers)
{
    // Reads the preference afresh on each call and gives an empty vector if the look-up fails. The
    // atoms belong to the caller, so they are freed after their values are copied.
    auto rect = [] {
        kro_int ac = 0;
        t_atom *av = nullptr;
        std::vector<double> out;
        if (preferences_getatoms(gensym("cluewindow_rect"), &ac, &av) == 0)
            for (kro_int i = 0; i < ac; i++)
                out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    };
    EXPECT_EQ(rect(), (std::vector<double>{200, 200, 140, 300}));
    t_atom three[3];
    atom_setlong(three, 1);
    atom_setlong(three + 1, 2);
    atom_setlong(three + 2, 3);
    // Three atoms are not a rectangle, so the next read must still give the default and not a
    // partial result.
    preferences_setatoms(gensym("cluewindow_rect"), 3, three);
    EXPECT_EQ(rect(), (std::vector<double>{200, 200, 140, 300}));
    t_atom four[4];
    // Gives 10.5, 21, 31.5 and 42: four different values, so swapped positions would show, and two
    // of them fractional, so rounding would too.
    for (int i = 0; i < 4; i++)
        atom_setfloat(four + i, 10.5 * (i + 1));
    preferences_setatoms(gensym("cluewindow_rect"), 4, four);
    EXPECT_EQ(rect(), (std::vector<double>{10.5, 21, 31.5, 42}));
    // Back to where other tests expect it.
    const double home[4] = {200, 200, 140, 300};
    for (int i = 0; i < 4; i++)
        atom_setfloat(four + i, home[i]);
    preferences_setatoms(gensym("cluewindow_rect"), 4, four);
}

}  // namespace
