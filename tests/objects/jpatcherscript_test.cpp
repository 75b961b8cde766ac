// jpatcherscript_test.cpp - the "script" message: boxes made by
// "newdefault" (whose name and text can add no keys of their own, and whose
// text stays within its limit), "new" and "class"/"nth"; connecting hidden
// and coloured; the subcommands that move, size, hide and stack a box; "send"
// behind "hidden"; "replace" that keeps the name and cords; and malformed
// messages that change nothing and post nothing.
// Kept with the objects: scripting makes boxes of built-in classes ("+", "print"), which the objects room registers.
#include <gtest/gtest.h>

#include <string>

#include "kro/atombuf.h"
#include "kro/dictionary.h"
#include "kro/jpatcherscript.h"
#include "kro/objectbox.h"
#include "kro/sysmem.h"
#include "../patcher/edit_fixture.h"
#include "../patcher/jpatcherdoc_fixture.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/objectbox_internal.h"
#include "patcher/jpatcherscript_internal.h"

using namespace kro_test;

namespace {

// Drives the patcher through jpatcher_script with ready-made atoms, then checks the outcome from
// outside: the box is looked up by the name the message gave it, and its fields, the box and cord
// counts and the console lines are compared. Tests chain their messages, so a box named by one
// script call is the target of the next, and the order of calls within a test matters. Reading the
// console also empties it, so a test about to compare output reads it once beforehand.
class Script : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        // The classes behind object boxes and placeholder boxes have to be registered before a
        // script message can make one.
        textfield_initclass();
        jnewobj_initclass();
        jbogus_initclass();
        // Drops what the set-up posted, so that a test expecting an empty console sees only its
        // own lines.
        console_texts();
    }
    // The atoms are taken by value because the call wants a writable array; the copy lives until
    // the call returns.
    void script(std::vector<t_atom> av) { jpatcher_script(patcher, S("script"), kro_int(av.size()), av.data()); }
    // Gives null when no box carries the name, which the tests use to show that a box was not
    // made, was renamed or was deleted.
    t_jbox *named(const char *name) { return reinterpret_cast<t_jbox *>(jpatcher_getnamedbox(patcher, S(name))); }
};

TEST_F(Script, NewdefaultMakesANamedObjectBoxAtItsPlaceOrNothingForMixedNumbers)
{
    // After the name come x and y, then the box text: 10 and 20 place the box and "+ 5" is left as
    // its text.
    script({sym("newdefault"), sym("t1"), lng(10), lng(20), sym("+"), lng(5)});
    t_jbox *b = named("t1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), S("newobj"));
    EXPECT_EQ(box_text(b), "+ 5");
    EXPECT_EQ(b->patching_rect.x, 10);
    EXPECT_EQ(b->patching_rect.y, 20);
    // One whole and one fractional coordinate match neither accepted pair, so the whole message is
    // dropped and t2 stays unknown.
    script({sym("newdefault"), sym("t2"), lng(10), flt(20.5), sym("+"), lng(5)});
    EXPECT_EQ(named("t2"), nullptr);
    // Two fractional coordinates are a valid pair, and the fraction is kept: x stays 1.5.
    script({sym("newdefault"), sym("t3"), flt(1.5), flt(2.5), sym("+"), lng(5)});
    ASSERT_NE(named("t3"), nullptr);
    EXPECT_EQ(named("t3")->patching_rect.x, 1.5);
    // Here the coordinates are left out altogether, and the leading "hidden" acts on the box being
    // made.
    script({sym("hidden"), sym("newdefault"), sym("t4"), sym("+")});
    ASSERT_NE(named("t4"), nullptr);
    EXPECT_EQ(named("t4")->hidden, 1);
    // t1, t3 and t4 were made; the refused t2 left no nameless box behind.
    EXPECT_EQ(boxcount(), 3);
}

TEST_F(Script, NeitherTheNameNorTheTextOfANewdefaultBoxAddsKeys)
{
    // The name contains quotes and something that reads like an attribute. If it were pasted
    // unescaped into a textual description, the box would turn into a toggle.
    const char *name = "n\" @kroclass toggle @x \"";
    script({sym("newdefault"), sym(name), lng(5), lng(5), sym("print"), sym("a\"b\\c @hidden 1")});
    t_jbox *b = named(name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), S("newobj"));
    EXPECT_EQ(b->hidden, 0);
    ASSERT_NE(b->text, nullptr);
    // The argument holds spaces, a quote and a backslash, yet must come back as one symbol:
    // "print" plus that symbol makes two atoms.
    ASSERT_EQ(b->text->a_argc, 2);
    EXPECT_EQ(b->text->a_argv[1].a_w.w_sym, S("a\"b\\c @hidden 1"));

    // A text past the description's limit is cut, never beyond it.
    std::string longword(5000, 'w');
    script({sym("newdefault"), sym("long"), lng(5), lng(5), sym("print"), sym(longword.c_str())});
    ASSERT_NE(named("long"), nullptr);
    // The two bounds together show that the 5000-letter word was shortened to near the limit,
    // neither dropped nor kept whole.
    EXPECT_LT(box_text(named("long")).size(), 4095u);
    EXPECT_GT(box_text(named("long")).size(), 3900u);
}

TEST_F(Script, ConnectingHiddenAndSendingBehindHidden)
{
    script({sym("newdefault"), sym("adder"), lng(0), lng(0), sym("+"), lng(5)});
    script({sym("newdefault"), sym("shown"), lng(0), lng(50), sym("print"), sym("sc")});
    script({sym("hidden"), sym("connect"), sym("adder"), lng(0), sym("shown"), lng(0)});
    t_object *l = jpatcher_getpatchline(patcher, &named("adder")->b_ob, 0, &named("shown")->b_ob, 0);
    ASSERT_NE(l, nullptr);
    // "hidden" in front of "connect" applies to the new cord.
    EXPECT_EQ(reinterpret_cast<t_jpatchline *>(l)->hidden, 1);
    console_texts();
    // Before "send" the word "hidden" does not stop delivery: 10 + 5 prints 15. The 2.5 sent next
    // prints 7 and not 7.5, because a + with a whole argument works in whole numbers.
    script({sym("hidden"), sym("send"), sym("adder"), lng(10)});
    script({sym("send"), sym("adder"), flt(2.5)});
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"15", "7"}));
    script({sym("disconnect"), sym("adder"), lng(0), sym("shown"), lng(0)});
    EXPECT_EQ(linecount(), 0);
    // Makes the cord just removed once more, with a colour number as the extra last atom.
    script({sym("connectcolor"), sym("adder"), lng(0), sym("shown"), lng(0), lng(0)});
    EXPECT_EQ(linecount(), 1);
}

TEST_F(Script, SubcommandsMoveSizeShowAndStackANamedBox)
{
    // The boxes start at (10, 10) sized 40 by 20 and (100, 200) sized 30 by 15. "offsetfrom" with
    // flag 0 measures from the reference's top left, 100 + 1 and 200 + 2; with flag 1 it measures
    // from the bottom right, 130 + 1 and 215 + 2.
    t_jbox *a = box(10, 10, 40, 20, "a"), *ref = box(100, 200, 30, 15, "ref");
    struct Case {
        std::vector<t_atom> av;
        t_rect rect;
    } cases[] = {
        {{sym("move"), sym("a"), lng(50), lng(60)}, {50, 60, 40, 20}},
        {{sym("offset"), sym("a"), lng(5), lng(-10)}, {55, 50, 40, 20}},
        {{sym("size"), sym("a"), lng(70), lng(30)}, {55, 50, 70, 30}},
        {{sym("offsetfrom"), sym("a"), sym("ref"), lng(0), lng(1), lng(2)}, {101, 202, 70, 30}},
        {{sym("offsetfrom"), sym("a"), sym("ref"), lng(1), lng(1), lng(2)}, {131, 217, 70, 30}},
        {{sym("move"), sym("a"), flt(1), lng(2)}, {131, 217, 70, 30}},  // wrong types: ignored
    };
    // The cases build on each other: each expected rectangle starts from the one before, as when
    // offset 5, -10 turns (50, 60) into (55, 50). Reordering them changes the right answers.
    for (const Case &c : cases) {
        script(c.av);
        EXPECT_EQ(rect(a), c.rect);
    }
    script({sym("hide"), sym("a")});
    EXPECT_EQ(a->hidden, 1);
    script({sym("show"), sym("a")});
    EXPECT_EQ(a->hidden, 0);
    script({sym("ignoreclick"), sym("a")});
    EXPECT_EQ(a->ignoreclick, 1);
    script({sym("respondtoclick"), sym("a")});
    EXPECT_EQ(a->ignoreclick, 0);
    script({sym("bringtofront"), sym("ref")});
    // With two boxes the places are 0 and 1, and the front is the highest place.
    EXPECT_EQ(place(ref), 1);
    script({sym("sendtoback"), sym("ref")});
    EXPECT_EQ(place(ref), 0);
    // 0x101 is 257, yet the field must read 1, so the raw number is not what ends up stored.
    script({sym("background"), sym("a"), lng(0x101)});
    EXPECT_EQ(a->background, 1);
    script({sym("delete"), sym("a")});
    EXPECT_EQ(named("a"), nullptr);
    EXPECT_EQ(boxcount(), 1);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(Script, NewClassAndNthNameBoxes)
{
    // "new" takes a name and then a complete legacy box message, here position, width, font number
    // and the text "+ 3".
    script({sym("new"), sym("legacy"), sym("newex"), lng(10), lng(10), lng(50), lng(0), sym("+"), lng(3)});
    ASSERT_NE(named("legacy"), nullptr);
    EXPECT_EQ(box_text(named("legacy")), "+ 3");
    script({sym("new"), sym("broken"), sym("frobnicate")});
    std::vector<std::string> lines = console_texts();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // posted.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "instantiating object via scripting: name=broken");
    script({sym("newdefault"), sym("x"), lng(0), lng(0), sym("+"), lng(7)});
    // "class" finds a box by its class and arguments: "+ 7" fits x but not the "+ 3" box, and the
    // match takes the new name.
    script({sym("class"), sym("seven"), sym("+"), lng(7)});
    ASSERT_NE(named("seven"), nullptr);
    EXPECT_EQ(named("x"), nullptr);  // the name was replaced
    EXPECT_EQ(box_text(named("seven")), "+ 7");
    // Two + boxes exist by now. Only that one of them received the name is checked, not which.
    script({sym("nth"), sym("second"), sym("+"), lng(2)});
    ASSERT_NE(named("second"), nullptr);
}

TEST_F(Script, ReplaceKeepsTheNameAndTheCords)
{
    script({sym("newdefault"), sym("adder"), lng(0), lng(0), sym("+"), lng(5)});
    script({sym("newdefault"), sym("shown"), lng(0), lng(50), sym("print"), sym("sc")});
    script({sym("connect"), sym("adder"), lng(0), sym("shown"), lng(0)});
    // Read before the replacement, because the box it comes from is gone afterwards.
    t_symbol *oldid = named("adder")->id;
    // Everything after the target's name is a script message of its own. Its box starts out as tmp
    // and must end up under the name adder.
    script({sym("replace"), sym("adder"), sym("newdefault"), sym("tmp"), lng(0), lng(0), sym("*"), lng(3)});
    t_jbox *b = named("adder");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(box_text(b), "* 3");
    EXPECT_EQ(b->id, oldid);
    EXPECT_EQ(named("tmp"), nullptr);
    EXPECT_EQ(boxcount(), 2);
    console_texts();
    // No cord was made again, so 5 * 3 = 15 can reach the print box only over the cord that was
    // carried over.
    script({sym("send"), sym("adder"), lng(5)});
    EXPECT_EQ(console_texts(), std::vector<std::string>{"15"});
}

TEST_F(Script, MalformedMessagesChangeNothingAndPostNothing)
{
    std::vector<std::vector<t_atom>> cases = {
        {lng(5)},
        {sym("hidden"), lng(5)},
        {sym("hidden")},
        {sym("nosuchsubcommand"), sym("x")},
        {sym("connect"), sym("a"), sym("b")},
        {sym("send"), sym("nobody"), lng(1)},
        {sym("newdefault"), lng(1), lng(2)},
    };
    for (auto &av : cases)
        script(av);
    EXPECT_EQ(boxcount(), 0);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
    // The codes stand for the atom types wanted at each place: 3 a symbol, 1 a whole number, 2 a
    // float.
    kro_int types[3] = {3, 1, 2};
    t_atom ok[3] = {sym("a"), lng(1), flt(2)};
    EXPECT_TRUE(jpatcher_script_validate_args(3, ok, 3, types));
    // More atoms than types is accepted, since only the listed places are checked; fewer atoms
    // than types is refused.
    EXPECT_TRUE(jpatcher_script_validate_args(3, ok, 2, types));
    EXPECT_FALSE(jpatcher_script_validate_args(2, ok, 3, types));
    // The last place now wants a whole number while the atom there is a float, so one wrong type
    // fails the list.
    types[2] = 1;
    EXPECT_FALSE(jpatcher_script_validate_args(3, ok, 3, types));
}

}  // namespace
