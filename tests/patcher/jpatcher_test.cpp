// jpatcher_test.cpp - the patcher object: default values, ids, box ids, the
// box list, creation from a dictionary and from legacy arguments, and the
// order of freeing, including views that are still open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/jpatcher.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "patcher/jpatcher_internal.h"
#include "support/atoms.h"
#include "support/creator.h"

using kro_native::as_method;

namespace {

//==============================================================================
// A recording stand-in for boxes, cords, views and owners: a box-sized record
// that logs what reaches it.

struct Recorder {
    // Must stay the first member: the pointer from object_alloc is used as a Recorder, while the
    // tests hand &box.b_ob to the patcher as the same object.
    t_jbox box;                  // box header, so the patcher can read its id
    // The pointer is kept, not copied, so the text must outlive the recorder; the tests pass
    // string literals.
    const char *name;            // label used in the log
    t_jpatcher *seen;            // view: the patcher it shows, cleared on "free"
};

// One log for all recorders, so that the order of events between different objects can be
// compared.
std::vector<std::string> g_patcher_log;
t_class *g_recorder_class = nullptr;

void *recorder_new(t_symbol *, kro_int, t_atom *)
{
    // The creation arguments are ignored; make_recorder fills in the fields afterwards.
    return object_alloc(g_recorder_class);
}

// Logs first, then takes the box out of its patcher's list. Recorders made without a patcher, such
// as the owner, the views and the cord, have nothing to unlink.
void recorder_free(Recorder *x)
{
    g_patcher_log.push_back(std::string("free ") + x->name);
    if (x->box.patcher)
        jpatcher_unlinkbox(x->box.patcher, &x->box.b_ob);  // skipped while the patcher frees
}

void recorder_pclose(Recorder *x, t_jpatcher *p)
{
    // The suffix " freed" records that the patcher had already set its freed flag when it sent
    // "pclose".
    g_patcher_log.push_back(std::string("pclose ") + x->name + (p->freed ? " freed" : ""));
}

// The arguments are the name of the event and then the patcher it concerns.
void recorder_patchernotify(Recorder *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 2)
        return;
    auto *p = reinterpret_cast<t_jpatcher *>(atom_getobj(&av[1]));
    // " boxes-alive" is added while the patcher still has its box list, which tells whether a view
    // hears of the event before or after the list goes.
    g_patcher_log.push_back(std::string("notify ") + x->name + " " + atom_getsym(&av[0])->s_name +
                    (p->boxes ? " boxes-alive" : ""));
    // Comparing p with seen keeps a view from dropping its pointer when some other patcher is
    // freed.
    if (atom_getsym(&av[0]) == _common_symbols->s_free && p == x->seen)
        x->seen = nullptr;
}

// Passing p sets just the back pointer; the caller still has to link the recorder as a box, cord
// or view. The id is what the patcher's id searches look at.
Recorder *make_recorder(const char *name, t_jpatcher *p = nullptr, const char *id = nullptr)
{
    auto *r = static_cast<Recorder *>(object_new(_common_symbols->s_nobox, gensym("jpatcher_test_recorder")));
    r->name = name;
    r->box.patcher = p;
    r->box.id = id ? gensym(id) : nullptr;
    return r;
}

class Patcher : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        jpatcher_initclass();
        // The class is registered once in the process; a repeated run of the suite reuses it.
        if (g_recorder_class)
            return;
        g_recorder_class = class_new("jpatcher_test_recorder", as_method(recorder_new), as_method(recorder_free),
                                     sizeof(Recorder), nullptr, A_GIMME, 0);
        class_addmethod(g_recorder_class, as_method(recorder_pclose), "pclose", A_CANT, 0);
        class_addmethod(g_recorder_class, as_method(recorder_patchernotify), "patchernotify", A_GIMME, 0);
        class_register(_common_symbols->s_nobox, g_recorder_class);
    }
    void SetUp() override { g_patcher_log.clear(); }

    // Makes a patcher from creation atoms: none gives the defaults, one dictionary gives a
    // document patcher, and four numbers give a legacy one. The caller frees it.
    static t_jpatcher *make(std::vector<t_atom> args = {})
    {
        return static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher,
                                                          kro_int(args.size()), args.data()));
    }

    kro_test::CreatorOrStandIn creator_;  // makes the patchers
};

//==============================================================================

TEST_F(Patcher, MadeWithNoArgumentsHasTheDocumentedDefaults)
{
    t_jpatcher *p = make();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->defrect.x, 0.0);
    EXPECT_EQ(p->defrect.y, 0.0);
    EXPECT_EQ(p->defrect.width, 640.0);
    EXPECT_EQ(p->defrect.height, 480.0);
    EXPECT_EQ(p->locked, 1);
    EXPECT_EQ(p->presentation, 0);
    EXPECT_EQ(p->dirty, 0);
    EXPECT_EQ(p->fileversion, 1);
    EXPECT_EQ(p->gridsize.x, 15.0);
    EXPECT_EQ(p->gridsize.y, 15.0);
    EXPECT_EQ(p->nextboxid, 1);
    EXPECT_EQ(p->toolbarheight, 26);
    EXPECT_EQ(p->setfont->fontnum, -1);
    EXPECT_EQ(p->bgcolor.alpha, 1.0);
    EXPECT_EQ(linklist_getsize(p->boxes), 0);
    object_free(p);
}

// The two patchers take consecutive numbers: with the counter at n they become "pat-n" and "pat-(n
// + 1)".
TEST_F(Patcher, IdsCountUpFromTheClassCounterAndLeaveTheTableWhenFreed)
{
    // The counter starts at 1 at start-up; other tests may have used some.
    kro_int n = jpatcher_peek_idcounter();
    t_jpatcher *first = make();
    t_jpatcher *second = make();
    EXPECT_EQ(std::string(first->patcherid->s_name), "pat-" + std::to_string(n));
    EXPECT_EQ(std::string(second->patcherid->s_name), "pat-" + std::to_string(n + 1));
    EXPECT_EQ(jpatcher_frompatcherid(first->patcherid), first);
    // The symbol is kept because second cannot be read once it is freed.
    t_symbol *id = second->patcherid;
    object_free(second);
    EXPECT_EQ(jpatcher_frompatcherid(id), nullptr);
    object_free(first);
}

TEST_F(Patcher, ADictionaryPatcherLeavesNoIdInTheTableWhenFreed)
{
    // Read from a dictionary, a patcher takes its defaults twice; every id it
    // held goes from the table when it is freed, however many are made.
    const kro_int before = hashtab_getsize(jpatcher_idtable());
    for (int i = 0; i < 3; i++) {
        t_dictionary *d = dictionary_new();
        t_jpatcher *p = make({kro_test::obj(reinterpret_cast<t_object *>(d))});
        ASSERT_NE(p, nullptr);
        // One entry more, not two: the id from the first round of defaults must already have left
        // the table when the second is entered.
        EXPECT_EQ(hashtab_getsize(jpatcher_idtable()), before + 1);
        EXPECT_EQ(jpatcher_frompatcherid(p->patcherid), p);
        object_free(p);
        // The patcher did not take the dictionary over, so the test frees it.
        object_free(d);
    }
    EXPECT_EQ(hashtab_getsize(jpatcher_idtable()), before);
}

// The counter starts at 1 although "obj-1" and "obj-2" are taken, since linking a box does not
// advance it. The first call passes over both, returns "obj-3" and leaves the counter at 4, so the
// second call gets "obj-4" at once.
TEST_F(Patcher, NewObjIdSkipsTheIdsThatBoxesAlreadyBear)
{
    t_jpatcher *p = make();
    jpatcher_linkbox(p, &make_recorder("a", p, "obj-1")->box.b_ob);
    jpatcher_linkbox(p, &make_recorder("b", p, "obj-2")->box.b_ob);
    ASSERT_EQ(p->nextboxid, 1);
    EXPECT_STREQ(jpatcher_newobjid(p)->s_name, "obj-3");
    EXPECT_EQ(p->nextboxid, 4);
    EXPECT_STREQ(jpatcher_newobjid(p)->s_name, "obj-4");
    object_free(p);
}

// Linking puts a box at index 0, the back, so the first object is the newest and the last object
// is the oldest. With two boxes, index 2 is past the end and gives null.
TEST_F(Patcher, BoxListKeepsTheNewestBoxAtTheBackAndIgnoresAbsentOnes)
{
    t_jpatcher *p = make();
    Recorder *older = make_recorder("older", p, "obj-1");
    Recorder *newer = make_recorder("newer", p, "obj-2");
    jpatcher_linkbox(p, &older->box.b_ob);
    jpatcher_linkbox(p, &newer->box.b_ob);
    EXPECT_EQ(jpatcher_getfirstobject(p), &newer->box.b_ob);
    EXPECT_EQ(jpatcher_getlastobject(p), &older->box.b_ob);
    EXPECT_EQ(jpatcher_getnthobject(p, 2), nullptr);
    EXPECT_EQ(jpatcher_getboxfromid(p, gensym("obj-1")), &older->box.b_ob);
    Recorder *stranger = make_recorder("stranger");
    jpatcher_unlinkbox(p, &stranger->box.b_ob);  // not in the list: nothing changes
    EXPECT_EQ(linklist_getsize(p->boxes), 2);
    object_free(stranger);
    object_free(p);
}

// Covers the whole order of freeing. The owner hears "pclose" when the freed flag is up, and the
// view is notified while the box list exists. Then the cord goes before the boxes it could join,
// and the boxes go from index 0, so "back", linked last, is freed first.
TEST_F(Patcher, FreeingClosesTheOwnerTellsViewsThenFreesCordsThenBoxesBackToFront)
{
    t_jpatcher *p = make();
    Recorder *owner = make_recorder("owner");
    Recorder *view = make_recorder("view");
    p->owner = &owner->box.b_ob;
    jpatcher_linkview(p, &view->box.b_ob);
    jpatcher_linkline(p, &make_recorder("cord")->box.b_ob);
    jpatcher_linkbox(p, &make_recorder("front", p, "obj-1")->box.b_ob);
    jpatcher_linkbox(p, &make_recorder("back", p, "obj-2")->box.b_ob);
    // Points #P at this patcher so that the check below can show that freeing resets it to null.
    _common_symbols->s_hash_P->s_thing = &p->p_ob;
    t_symbol *id = p->patcherid;

    object_free(p);

    const std::vector<std::string> expected = {
        "pclose owner freed", "notify view free boxes-alive", "free cord", "free back", "free front",
    };
    // Compared before view and owner are freed, as their own "free" entries would otherwise be
    // added to the log.
    EXPECT_EQ(g_patcher_log, expected);
    EXPECT_EQ(_common_symbols->s_hash_P->s_thing, nullptr);
    EXPECT_EQ(jpatcher_frompatcherid(id), nullptr);
    object_free(view);  // the patcher never owned its views
    object_free(owner);
}

TEST_F(Patcher, AViewStillOpenWhenItsPatcherIsFreedIsToldAtOnceAndKeepsNoPatcher)
{
    t_jpatcher *p = make();
    Recorder *view = make_recorder("view");
    // Set by hand, since linking a view does not fill in this field; the recorder's
    // "patchernotify" clears it.
    view->seen = p;
    jpatcher_linkview(p, &view->box.b_ob);
    object_free(p);
    EXPECT_EQ(view->seen, nullptr);  // told before the patcher's memory went
    object_free(view);
}

// Reading from a dictionary must leave #P as it was without a "pop" message.
TEST_F(Patcher, ADictionaryPatcherIsPoppedAtOnceAndKeepsThisEditionsLockedAndDirty)
{
    t_object *before = _common_symbols->s_hash_P->s_thing;
    t_dictionary *d = dictionary_new();
    // The document says 0, yet the patcher still reads locked as 1 below.
    dictionary_appendlong(d, _common_symbols->s_locked, 0);
    t_jpatcher *p = make({kro_test::obj(reinterpret_cast<t_object *>(d))});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(_common_symbols->s_hash_P->s_thing, before);
    EXPECT_EQ(p->oldformat, 0);
    object_method(p, _common_symbols->s_dirty);
    object_method(p, gensym("write"));
    EXPECT_EQ(p->locked, 1);
    EXPECT_EQ(p->dirty, 0);
    object_free(p);
    object_free(d);
}

// Legacy arguments are x, y, width and height. The new patcher becomes #P, so that what follows in
// an old file reaches it, until "pop" restores the earlier value and ends importing.
TEST_F(Patcher, ALegacyPatcherHoldsHashPUntilPopAndTakesItsRectangle)
{
    t_object *before = _common_symbols->s_hash_P->s_thing;
    t_jpatcher *p = make({kro_test::lng(10), kro_test::lng(20), kro_test::lng(300), kro_test::lng(200)});
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(_common_symbols->s_hash_P->s_thing, &p->p_ob);
    EXPECT_EQ(p->defrect.x, 10.0);
    // The given height 200 becomes 226, because the legacy value leaves out the 26 of the toolbar.
    EXPECT_EQ(p->defrect.height, 200.0 + 26.0);  // the toolbar is added
    EXPECT_EQ(p->importing, 1);
    EXPECT_EQ(p->oldformat, 1);
    object_method(p, gensym("pop"));
    EXPECT_EQ(_common_symbols->s_hash_P->s_thing, before);
    EXPECT_EQ(p->importing, 0);
    object_free(p);
}

}  // namespace
