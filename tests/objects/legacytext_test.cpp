// legacytext_test.cpp - legacy message-text patchers: boxes made from legacy
// box messages, cords joined by "connect" and "fasten", hidden boxes and
// cords, the window messages, nesting with "pop", pasting legacy text into a
// patcher, and a legacy document read through the loader.
// Kept with the objects: legacy messages make boxes of built-in classes ("print", "+"), the objects room's.
#include "legacytext_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/binbuf_internal.h"
#include "files/loader_internal.h"
#include "patcher/legacypatcher_internal.h"
#include "obex/fontinfo_internal.h"

using namespace legacytext;

namespace {

//==============================================================================
// Boxes.

TEST_F(LegacyTest, NewexMakesAnObjectBoxAtIndexZero)
{
    // The newest box sits at index 0, so box(0) is "+ 1", made second at 30 40, and "print" is
    // box(1).
    two_boxes();
    t_rect r;
    ASSERT_EQ(jbox_getrect(box(0), _common_symbols->s_patching_rect, &r), 0);
    EXPECT_EQ(r.x, 30);
    EXPECT_EQ(r.y, 40);
    EXPECT_EQ(p->newestbox, box(0));
    EXPECT_EQ(jbox_numoutlets(box(0)), 1);
}

TEST_F(LegacyTest, AKindWithoutAClassBecomesAPlaceholderAtTheLegacyPosition)
{
    t_jbox *b = newinstance("toggle 70 80 15");
    // An unknown kind still yields a box, so its place in the patcher's numbering is taken and
    // cords that count boxes keep their targets.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, box(0));
    EXPECT_TRUE(jbox_get_bogus(b));
    t_rect r;
    ASSERT_EQ(jbox_getrect(b, _common_symbols->s_patching_rect, &r), 0);
    EXPECT_EQ(r.x, 70);
    EXPECT_EQ(r.y, 80);
}

TEST_F(LegacyTest, UserWithoutAClassAndPresetWhilePresetDataIsRecalledMakeNothing)
{
    // Unlike an unknown kind such as toggle above, "user" without a class leaves no placeholder.
    EXPECT_EQ(newinstance("user 10 20"), nullptr);
    // The symbol is shared by the whole process, so its binding is put back afterwards. For the
    // test, the patcher serves as the object bound there.
    t_object *saved = _common_symbols->s__preset->s_thing;
    _common_symbols->s__preset->s_thing = &p->p_ob;
    EXPECT_EQ(newinstance("preset 10 20 50"), nullptr);
    _common_symbols->s__preset->s_thing = saved;
    EXPECT_EQ(boxes(), 0);
}

TEST_F(LegacyTest, HiddenHidesTheNextBoxAndGivesHidenextBack)
{
    send("hidden newex 30 40 60 196617 + 1");
    send("newex 30 100 60 196617 print");
    // The hidden box was made first and so has moved to index 1; the second box shows that the
    // flag lasted for one box only.
    EXPECT_TRUE(box(1)->hidden);
    EXPECT_FALSE(box(0)->hidden);
    EXPECT_EQ(p->hidenext, 0);
}

TEST_F(LegacyTest, ObjectnameBackgroundAndNoclickTagTheNewestBox)
{
    two_boxes();
    // None of these three messages names a box; each acts on the newest one, here "+ 1".
    send("objectname adder");
    send("background");
    send("noclick");
    t_jbox *adder = reinterpret_cast<t_jbox *>(jpatcher_getnamedbox(p, gensym("adder")));
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(adder, p->newestbox);
    EXPECT_TRUE(adder->background);
    EXPECT_TRUE(adder->ignoreclick);
}

//==============================================================================
// Cords.

TEST_F(LegacyTest, ConnectJoinsOutletZeroOfTheNewestBoxToInletZeroOfTheBoxBefore)
{
    two_boxes();
    t_jbox *newest = box(0), *before = box(1);
    // The atoms are box index, outlet, box index, inlet. Indexes count from the newest box, so 0
    // is "+ 1" and 1 is "print".
    EXPECT_EQ(call(jpatcher_connect, "0 0 1 0"), 0);
    ASSERT_EQ(cords(), 1);
    EXPECT_EQ(cord(0)->box1, newest);
    EXPECT_EQ(cord(0)->outletnum, 0);
    EXPECT_EQ(cord(0)->box2, before);
    EXPECT_EQ(cord(0)->inletnum, 0);
    EXPECT_EQ(p->newestline, cord(0));
}

TEST_F(LegacyTest, AFifthAtomColoursOrHidesTheCord)
{
    struct Case {
        const char *args;
        kro_int hidenext;
        kro_int colour;  // box colour table entry expected, 0 for none
        bool hidden;
    };
    // A positive fifth atom is a colour and a negative one hides the cord. Without a fifth atom a
    // pending hidenext decides, but an explicit 0 overrides it: the last case stays visible
    // although hidenext is 1.
    const Case cases[] = {
        {"0 0 1 0 3", 0, 3, false},
        {"0 0 1 0 -1", 0, 0, true},
        {"0 0 1 0", 1, 0, true},
        {"0 0 1 0 0", 1, 0, false},
    };
    two_boxes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        p->hidenext = c.hidenext;
        ASSERT_EQ(call(jpatcher_connect, c.args), 0);
        // Cleared by hand, so that one case cannot affect the next.
        p->hidenext = 0;
        t_jpatchline *l = cord(0);
        EXPECT_EQ(l->hidden != 0, c.hidden);
        if (c.colour) {
            t_jrgba want;
            set_jrgba_from_boxcolor_index(c.colour, &want);
            EXPECT_NEAR(l->color.red, want.red, 1e-6);  // passed through float atoms
            EXPECT_NEAR(l->color.green, want.green, 1e-6);
            EXPECT_NEAR(l->color.blue, want.blue, 1e-6);
        } else {
            EXPECT_FALSE(l->owncolor);
        }
        object_free(l);  // the next case makes the same cord again
    }
}

TEST_F(LegacyTest, FastenSetsMidpointsFromAnEvenCountOfWholeCoordinates)
{
    struct Case {
        const char *args;
        std::vector<t_pt> points;
    };
    // Coordinates are used in pairs and cut to whole numbers: the lone 30 is dropped, and 100.7
    // 120.2 becomes 100 120.
    const Case cases[] = {
        {"0 0 1 0 10 20 30", {{10, 20}}},
        {"0 0 1 0 100.7 120.2 140 150", {{100, 120}, {140, 150}}},
        {"0 0 1 0", {}},
    };
    two_boxes();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(call(jpatcher_fasten, c.args), 0);
        t_jpatchline *l = cord(0);
        // A cord without midpoints may have no trail at all, which counts as zero points.
        kro_int n = l->trail ? l->trail->count : 0;
        ASSERT_EQ(n, kro_int(c.points.size()));
        for (kro_int i = 0; i < n; i++) {
            EXPECT_EQ(l->trail->points[i].x, c.points[i].x);
            EXPECT_EQ(l->trail->points[i].y, c.points[i].y);
        }
        object_free(l);
    }
}

TEST_F(LegacyTest, ConnectRefusesWrongArgumentsAndASecondEqualCord)
{
    two_boxes();
    // In order: too few atoms, a symbol as outlet, a symbol as inlet, a fractional fifth atom, an
    // index beyond the two boxes, and a name that no box has.
    const char *wrong[] = {"0 0 1", "0 x 1 0", "0 0 1 y", "0 0 1 0 2.5", "7 0 1 0", "foo 0 1 0"};
    for (const char *args : wrong) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call(jpatcher_connect, args), -1);
        EXPECT_EQ(console_texts(), std::vector<std::string>{"patcher: connect: invalid arguments"});
    }
    // an object names a box only when it is a box of this patcher
    t_atom foreign[4] = {obj(&p->p_ob), lng(0), lng(1), lng(0)};
    EXPECT_EQ(jpatcher_connect(p, gensym("connect"), 4, foreign), -1);
    console_texts();
    EXPECT_EQ(cords(), 0);
    // The first atom may also be the box object itself in place of its index.
    t_atom own[4] = {obj(&box(0)->b_ob), lng(0), lng(1), lng(0)};
    EXPECT_EQ(jpatcher_connect(p, gensym("connect"), 4, own), 0);
    // Removes the cord so that the next call, which joins the same ends, is not refused as a
    // duplicate.
    object_free(cord(0));
    EXPECT_EQ(call(jpatcher_connect, "0 0 1 0"), 0);
    // A different colour or added midpoints do not make a cord distinct; the same two ends are
    // enough for a refusal.
    EXPECT_EQ(call(jpatcher_connect, "0 0 1 0 5"), -1);
    EXPECT_EQ(call(jpatcher_fasten, "0 0 1 0 10 20"), -1);
    EXPECT_EQ(cords(), 1);
    // The refused "fasten" must not have put its midpoints on the cord that was already there.
    EXPECT_EQ(cord(0)->trail ? cord(0)->trail->count : 0, 0);
}

//==============================================================================
// Window messages.

TEST_F(LegacyTest, SetfontAndLinecountSetTheLegacyFontAndLineCount)
{
    send("window setfont \"Sans Serif\" 12.");
    // "Sans Serif" is replaced by the patcher's default font name, while Geneva below is kept as
    // given.
    EXPECT_EQ(p->setfont->fontname, p->default_fontname);
    kro_int number = fontinfo_getnumber(p->default_fontname);
    // A font without a number is stored as -100, because -1 already means that no window font is
    // set.
    EXPECT_EQ(p->setfont->fontnum, number < 0 ? -100 : number);
    EXPECT_EQ(p->setfont->fontsize, 12.0);
    send("window setfont Geneva foo");  // a size that is no number leaves the size alone
    EXPECT_EQ(p->setfont->fontname, gensym("Geneva"));
    EXPECT_EQ(p->setfont->fontsize, 12.0);
    send("window linecount 7");
    // object_method returns a pointer-sized value, so the count is cast back to an integer.
    EXPECT_EQ(reinterpret_cast<kro_word>(object_method(p, gensym("getlinecount"))), 7);
    jpatcher_clearsetfont(p);
    jpatcher_clearlinecount(p);
    EXPECT_EQ(p->setfont->fontnum, -1);
    EXPECT_EQ(p->linecount, 0);
}

TEST_F(LegacyTest, ABoxFontComesFromItsNumberOrTheWindowFont)
{
    // Fills the font table; without it, numbers such as 3 could not be turned into names.
    fontinfo_init();
    struct Case {
        const char *setfont;  // the "window setfont" sent first, or null
        int16_t number;       // the box's own font number
        const char *name;
        double size;          // -1: left alone
    };
    // With no window font, number 3 gives Geneva and the size is untouched. "Unlisted" has no
    // number, so the box's own number 4 picks the name, while the window's size 10 still applies.
    // A listed window font wins over the box's number.
    const Case cases[] = {
        {nullptr, 3, "Geneva", -1},
        {"window setfont Unlisted 10.", 4, "Courier New", 10},  // a name without a number
        {"window setfont \"Courier New\" 12.", 3, "Courier New", 12},
    };
    for (const Case &c : cases) {
        jpatcher_clearsetfont(p);
        if (c.setfont)
            send(c.setfont);
        // -1 cannot be a real size, so finding it again shows that the call left the size alone.
        double size = -1;
        t_symbol *name = nullptr;
        jpatcher_getboxfont(p, c.number, &size, &name);
        EXPECT_EQ(name, gensym(c.name)) << c.number;
        EXPECT_EQ(size, c.size) << c.number;
    }
    // Depends on the last case above: its window font has not been cleared, so the new box takes
    // Courier New at 12 instead of the font in its own message.
    t_jbox *b = newinstance("newex 10 20 70 196617 + 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->fontname, gensym("Courier New"));  // the pending window font
    EXPECT_EQ(b->fontsize, 12.0);
}

TEST_F(LegacyTest, WindowMessagesBeforeAnyViewWaitAndNogrowHidesTheToolbar)
{
    ASSERT_EQ(jpatcher_getfirstview(p), nullptr);
    send("window size 10 20 300 400");
    // With no view to apply it to, the size message is kept for later.
    EXPECT_NE(p->vismessages, nullptr);
    EXPECT_EQ(p->toolbarvisible, 1);
    // Unlike the size, this flag takes effect at once, even though there is no view.
    send("window flags nogrow");
    EXPECT_EQ(p->toolbarvisible, 0);
    send("window");  // no word: nothing
    send("origin 3 4");
    EXPECT_TRUE(console_texts().empty());
}

//==============================================================================
// Nesting and pasting.

// A binbuf of the message text (caller frees).
t_binbuf *text_binbuf(const std::string &text)
{
    t_binbuf *b = binbuf_new();
    // binbuf_text wants the address of a writable text pointer, so it gets a local one.
    char *t = const_cast<char *>(text.c_str());
    binbuf_text(b, &t, kro_int(text.size()));
    return b;
}

TEST_F(LegacyTest, PopGivesHashPBackToTheEnclosingPatcher)
{
    char id[32];
    // Works out the id the nested patcher is about to receive. The counter has to be read before
    // the paste, which uses it up.
    std::snprintf(id, sizeof id, "pat-%ld", static_cast<long>(jpatcher_peek_idcounter()));
    // "#N vpatcher" opens a nested patcher that takes the "+ 1" box; after "pop" the "print" box
    // goes to p. Each patcher thus ends with one box.
    t_binbuf *b = text_binbuf("#N vpatcher 10 10 110 110; #P newex 5 5 40 196617 + 1; #P pop; "
                              "#P newex 30 40 60 196617 print;");
    EXPECT_EQ(jpatcher_pastefrombinbuf(p, b, 0), 0);
    binbuf_free(b);
    // The nested patcher is not among p's boxes, so it is found by its id.
    t_jpatcher *inner = jpatcher_frompatcherid(gensym(id));
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner, p);
    EXPECT_EQ(linklist_getsize(inner->boxes), 1);
    EXPECT_EQ(boxes(), 1);  // the box after "pop" landed in the enclosing patcher
    EXPECT_EQ(inner->importing, 0);
    // This global outlives the test, so it is cleared and cannot go on pointing at something about
    // to be freed.
    g_kro_newest = nullptr;
    object_free(inner);
}

TEST_F(LegacyTest, PastingTextWithItsOwnHeaderFillsThePatcherAndRestoresTheBindings)
{
    t_object *before_p = _common_symbols->s_hash_P->s_thing;
    t_object *before_b = _common_symbols->s_hash_B->s_thing;
    t_binbuf *b = text_binbuf("#N vpatcher 0 0 100 100; #P newex 30 40 60 196617 print #1; "
                              "#P window linecount 3; #P pop;");
    // With 1 as the last argument the text's own header opens no nested patcher: the box lands in
    // p itself. The test above passes 0 and gets a separate patcher.
    EXPECT_EQ(jpatcher_pastefrombinbuf(p, b, 1), 0);
    binbuf_free(b);
    ASSERT_EQ(boxes(), 1);
    EXPECT_EQ(gensym("#PO")->s_thing, nullptr);
    // Pasting rebinds these symbols while it runs; afterwards they must hold what they held
    // before, or later messages would reach the wrong patcher.
    EXPECT_EQ(_common_symbols->s_hash_P->s_thing, before_p);
    EXPECT_EQ(_common_symbols->s_hash_B->s_thing, before_b);
    EXPECT_EQ(_common_symbols->s_patcher->s_thing, nullptr);
    // The line count of 3 set by the pasted text must not remain on the receiving patcher.
    EXPECT_EQ(p->linecount, 0);
    g_kro_newest = nullptr;
}

//==============================================================================
// A legacy document through the loader.

TEST_F(LegacyTest, ALegacyDocumentLoadsThroughTheLoaderIntoBoxesAndCords)
{
    int16_t folder = 0;
    char name[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(kro_fixture_path("patcher").c_str(), &folder, name), 0);
    auto *doc = static_cast<t_jpatcher *>(fileload_type("legacy.txt", folder, KRO_FOURCC('T', 'E', 'X', 'T')));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->oldformat, 1);
    EXPECT_EQ(doc->importing, 0);
    // The window font applies only while the document is read; -1 shows that it was cleared at the
    // end.
    EXPECT_EQ(doc->setfont->fontnum, -1);
    ASSERT_EQ(linklist_getsize(doc->boxes), 3);
    // New boxes go in at index 0, so the list runs against the order of the file: the last box
    // read, the trigger, comes first and the adder last.
    auto *trigger = static_cast<t_jbox *>(linklist_getindex(doc->boxes, 0));
    auto *print = static_cast<t_jbox *>(linklist_getindex(doc->boxes, 1));
    auto *adder = static_cast<t_jbox *>(linklist_getindex(doc->boxes, 2));
    EXPECT_EQ(jpatcher_getnamedbox(doc, gensym("adder")), &adder->b_ob);
    EXPECT_TRUE(trigger->hidden);
    ASSERT_EQ(linklist_getsize(doc->lines), 2);
    // Cords are listed newest first too, so the first one read is at index 1.
    auto *second = static_cast<t_jpatchline *>(linklist_getindex(doc->lines, 0));
    auto *first = static_cast<t_jpatchline *>(linklist_getindex(doc->lines, 1));
    EXPECT_EQ(first->box1, adder);
    EXPECT_EQ(first->box2, print);
    ASSERT_NE(first->trail, nullptr);
    ASSERT_EQ(first->trail->count, 2);
    EXPECT_EQ(first->trail->points[1].y, 80);
    EXPECT_EQ(second->box1, trigger);
    EXPECT_EQ(second->box2, adder);
    EXPECT_EQ(second->inletnum, 1);
    EXPECT_TRUE(console_texts().empty());
    // The loader hands over the document, so the test has to free it; the fixture frees only p.
    object_free(doc);
}

}  // namespace
