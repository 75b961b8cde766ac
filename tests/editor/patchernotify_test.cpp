// patchernotify_test.cpp - patcher notifications: the order and bookkeeping of a
// scripting-name change, unique scripting names and their name-change
// record, the paced redraw of boxes, delivery on the main thread only, and
// the setters that store and announce (file name, background lock).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kro/attrargs.h"
#include "kro/dictionary.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/linklist.h"
#include "kro/qelem.h"
#include "kro/sysqelem.h"
#include "patcher/jbox_fixture.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/qelem_internal.h"
#include "obex/sysqelem_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// A view that logs "<selector> <name>" and, for boxes, the box's scripting
// name at the time of delivery.

struct NoteView {
    // The header has to be the first member, because the object system treats a pointer to the
    // struct as a pointer to the object.
    t_object ob;           // object header
    t_jpatcher *patcher;   // the patcher shown; not owned
};

std::vector<std::string> g_notes_heard;
t_class *g_noteview_class = nullptr;

// Expects a symbol in the first atom. A box notice carries the box in the second, so a renaming
// logs "boxnotify varname_set b".
void noteview_note(NoteView *, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = std::string(s->s_name) + " " + atom_getsym(&av[0])->s_name;
    if (s == _common_symbols->s_boxnotify && ac > 1) {
        auto *b = reinterpret_cast<t_jbox *>(atom_getobj(&av[1]));
        // An unnamed box adds nothing, not even a space, so its redraw is logged as plain
        // "boxnotify redraw".
        if (b->varname != _common_symbols->s_empty)
            line += std::string(" ") + b->varname->s_name;
    }
    g_notes_heard.push_back(line);
}

// The patcher keeps a list of its views; without the unlinking it would go on notifying freed
// memory.
void noteview_free(NoteView *v) { jpatcher_unlinkview(v->patcher, &v->ob); }

class PatcherNotifyTest : public kro_test::BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // Done after the base SetUp, so that box notices and name changes go through the patcher's
        // own functions during the tests.
        install_patcher_hooks();
        // The class is made and registered once per run; its pointer is kept in a global and
        // reused by every test.
        if (!g_noteview_class) {
            g_noteview_class = class_new("x6_logview", nullptr, as_method(noteview_free), sizeof(NoteView), nullptr, 0);
            // Three selectors lead to the same method, which logs the selector in front. Other
            // messages are not logged.
            for (const char *s : {"boxnotify", "linenotify", "patchernotify"})
                class_addmethod(g_noteview_class, as_method(noteview_note), s, A_GIMME, 0);
            class_register(_common_symbols->s_nobox, g_noteview_class);
        }
        view = static_cast<NoteView *>(object_alloc(g_noteview_class));
        view->patcher = patcher;
        jpatcher_linkview(patcher, &view->ob);
        // Cleared last, so nothing heard while the view was made and linked counts in a test.
        g_notes_heard.clear();
    }
    void TearDown() override
    {
        // The view goes before the base fixture, because its free method still uses the patcher.
        object_free(view);
        BoxTest::TearDown();
        install_patcher_hooks();  // the library's own delivery, as at start-up
    }
    static void install_patcher_hooks()
    {
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        jbox_set_namechange_fn(jpatcher_appendnamechange);
    }
    // Matches only at the start of a line. A prefix may be cut short to catch several notices:
    // "boxnotify redraw" also finds "boxnotify redrawcontents".
    std::vector<std::string> heard(const char *prefix)
    {
        std::vector<std::string> out;
        for (const std::string &s : g_notes_heard)
            if (s.rfind(prefix, 0) == 0)
                out.push_back(s);
        return out;
    }
    NoteView *view = nullptr;
};

//==============================================================================

TEST_F(PatcherNotifyTest, RenamingABoxUnsetsTheOldNameBeforeSettingTheNewOne)
{
    t_jbox *b = make();
    jbox_setname(b, gensym("a"));
    // Drops the notice of the first naming, so only the renaming from a to b is compared.
    g_notes_heard.clear();
    jbox_setname(b, gensym("b"));
    // The name at the end of each line is read from the box at delivery. "varname_unset a"
    // therefore also shows that the box still had its old name when that notice went out.
    EXPECT_EQ(heard("boxnotify varname"),
              (std::vector<std::string>{"boxnotify varname_unset a", "boxnotify varname_set b"}));
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("b")), &b->b_ob);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("a")), nullptr);
}

TEST_F(PatcherNotifyTest, FreeingANamedBoxTakesItsNameOutOfTheTable)
{
    t_jbox *b = make();
    jbox_setname(b, gensym("gone"));
    object_free(b);
    // The lookup has to give null here, not the pointer of the freed box.
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("gone")), nullptr);
}

// Each row: names the other boxes already hold, the name asked for, the name
// given, and the renaming recorded.
struct UniqueNameCase {
    std::vector<const char *> taken;
    const char *asked;
    const char *given;
};

TEST_F(PatcherNotifyTest, ATakenScriptingNameGetsTheFirstFreeNumberAndTheRenamingIsRecorded)
{
    // In the third row the taken name already ends in a number: the number is dropped and the
    // search starts at 1, so "osc[5]" becomes "osc[1]" and not "osc[5][1]" or "osc[6]". In the
    // last row nothing is taken and the name stays.
    const UniqueNameCase cases[] = {
        {{"osc"}, "osc", "osc[1]"},
        {{"osc", "osc[1]"}, "osc", "osc[2]"},
        {{"osc[5]"}, "osc[5]", "osc[1]"},
        {{}, "osc", "osc"},
    };
    for (const UniqueNameCase &c : cases) {
        // The record of renamings exists only while a dictionary is in place, so each row gets a
        // fresh one.
        patcher->namechanges = dictionary_new();
        std::vector<t_jbox *> made;
        for (const char *name : c.taken) {
            made.push_back(make());
            jbox_setname(made.back(), gensym(name));
        }
        t_jbox *b = make();
        jbox_setname(b, gensym(c.asked));
        EXPECT_STREQ(b->varname->s_name, c.given) << c.asked;
        // Looking up a name that was not changed gives the name itself, as the last row shows.
        EXPECT_STREQ(jpatcher_getnamechange(patcher, gensym(c.asked))->s_name, c.given) << c.asked;
        made.push_back(b);
        // Frees every box of the row, so that its names are not taken in the next one.
        for (t_jbox *m : made)
            object_free(m);
        object_free(patcher->namechanges);
        // Cleared so that the patcher does not keep a pointer to the freed dictionary.
        patcher->namechanges = nullptr;
    }
}

TEST_F(PatcherNotifyTest, OneNameAskedForAgainAndAgainGetsTheFirstFreeNumberEachTimeAlsoAfterANameIsFreed)
{
    std::vector<t_jbox *> made;
    // Makes a box, asks for the name and returns the name it really got. The boxes stay in order
    // of making, so made[2] is osc[2] and made[3] is osc[3].
    auto named = [&](const char *asked) {
        made.push_back(make());
        jbox_setname(made.back(), gensym(asked));
        return std::string(made.back()->varname->s_name);
    };
    for (const char *given : {"osc", "osc[1]", "osc[2]", "osc[3]", "osc[4]"})
        EXPECT_EQ(named("osc"), given);
    EXPECT_EQ(named("lfo"), "lfo");    // another name between
    EXPECT_EQ(named("osc"), "osc[5]");
    // The freed pointer stays in the list for now, because erasing it here would shift made[3].
    object_free(made[2]);              // osc[2] is free again
    EXPECT_EQ(named("osc"), "osc[2]");
    // The gap at 2 is filled again, and 1 to 5 are all in use, so the next free number is 6.
    EXPECT_EQ(named("osc"), "osc[6]");
    jbox_setname(made[3], gensym("renamed"));  // osc[3] is free again
    EXPECT_EQ(named("osc"), "osc[3]");
    // After osc[3] has been given out again, 1 to 6 are taken and the next number is 7.
    EXPECT_EQ(named("osc"), "osc[7]");
    // Takes out the pointer freed above, so that the loop does not free that box a second time.
    made.erase(made.begin() + 2);
    for (t_jbox *m : made)
        object_free(m);
}

TEST_F(PatcherNotifyTest, FiveRedrawsBeforeTheQueueRunsGiveOneRedraw)
{
    t_jbox *b = make();
    // A global setting, saved here and put back at the end for the tests that follow.
    double flushrate = g_kro_flushrate;
    g_kro_flushrate = 0.0;  // the paced queue runs at every call
    // Runs whatever making the box has queued, so that it cannot be mistaken for one of the
    // redraws below.
    sysqelem_dequeue();
    g_notes_heard.clear();
    for (int i = 0; i < 5; i++)
        jbox_redraw(b);
    sysqelem_dequeue();
    EXPECT_EQ(heard("boxnotify redraw"), (std::vector<std::string>{"boxnotify redraw"}));

    g_notes_heard.clear();
    // A request for the contents followed by one for the whole box gives one notice, and it is the
    // stronger "redraw".
    jbox_redrawcontents(b);
    jbox_redraw(b);
    sysqelem_dequeue();
    EXPECT_EQ(heard("boxnotify redraw"), (std::vector<std::string>{"boxnotify redraw"}));

    g_notes_heard.clear();
    jbox_redrawcontents(b);
    sysqelem_dequeue();
    EXPECT_EQ(heard("boxnotify redraw"), (std::vector<std::string>{"boxnotify redrawcontents"}));
    // The pending level is back at 0 after delivery, so a later request starts afresh.
    EXPECT_EQ(b->redrawlevel, 0);
    g_kro_flushrate = flushrate;
}

TEST_F(PatcherNotifyTest, ANotificationMadeOffTheMainThreadArrivesOnTheMainThread)
{
    std::thread other([this] { jpatcher_patchernotify(patcher, gensym("title")); });
    // Joining first means the other thread has finished: an empty log then shows that the notice
    // was deferred, and the log can be read without a lock.
    other.join();
    EXPECT_TRUE(heard("patchernotify").empty());  // nothing ran on the other thread
    // Runs the deferred call on this thread, the main one.
    sched_dequeue();
    EXPECT_EQ(heard("patchernotify"), (std::vector<std::string>{"patchernotify title"}));
}

TEST_F(PatcherNotifyTest, ViewMessagesCountOnlyFromOneOfSeveralViews)
{
    patcherview_initclass();
    t_object *first = jpatcher_makeview(patcher);  // with the log view: two views
    // The sender is one of two linked views, so the drag messages change the patcher's flag.
    jpatcher_notify(patcher, nullptr, _common_symbols->s_startdrag, first, nullptr);
    EXPECT_EQ(patcher->dragging, 1);
    jpatcher_notify(patcher, nullptr, gensym("enddrag"), first, nullptr);
    EXPECT_EQ(patcher->dragging, 0);
    object_free(first);  // one view left: ignored
    jpatcher_notify(patcher, nullptr, _common_symbols->s_startdrag, &view->ob, nullptr);
    EXPECT_EQ(patcher->dragging, 0);
    jpatcher_notify(patcher, nullptr, _common_symbols->s_startdrag, patcher, nullptr);  // not a view
    EXPECT_EQ(patcher->dragging, 0);
}

// Each row: an old-format patcher or not, the file name given, and the name,
// "filename" and legacy file name the patcher ends with.
struct FileNameCase {
    char oldformat;
    std::string given;
    std::string name;
    std::string filename;
    std::string legacy;
};

TEST_F(PatcherNotifyTest, TheFileNameLosesOnlyTheDocumentSuffixFromTheNameAndIsAnnounced)
{
    jpatcher_registerfileformats();  // ".json" as a JSON suffix, as the library's start-up registers it
    // The name has 600 + 7 = 607 characters. Only the first 511 are used for the patcher's name,
    // and these are all "a": the suffix lies beyond the cut. The stored file name keeps its full
    // length.
    const std::string longname = std::string(600, 'a') + ".kropat";
    const FileNameCase cases[] = {
        {0, "song.kropat", "song", "song.kropat", ""},
        {0, "data.json", "data", "data.json", ""},
        {0, "notes.txt", "notes.txt", "notes.txt", ""},         // not a JSON suffix: kept
        {0, "tour.krohelp", "tour.krohelp", "tour.krohelp", ""},  // a help suffix stays on names
        {0, "a.b.kropat", "a.b", "a.b.kropat", ""},
        {0, longname, std::string(511, 'a'), longname, ""},  // the name from at most 511 characters
        {1, "synth.pat", "synth", "", "synth.pat"},           // old format: filename left as it was
        {1, "synth.kropat", "synth", "", "synth.kropat"},
    };
    for (const FileNameCase &c : cases) {
        patcher->oldformat = c.oldformat;
        // Both fields are reset for each row, since the old-format rows expect filename to be
        // untouched, which shows as empty only if it was empty before.
        patcher->filename = _common_symbols->s_empty;
        patcher->legacyfilename = _common_symbols->s_empty;
        g_notes_heard.clear();
        // The path id -7 is just a recognisable value that has to arrive unchanged.
        jpatcher_filename(patcher, c.given.c_str(), -7);
        // Compares the characters, not the pointers, because the right-hand side is a std::string.
        EXPECT_EQ(patcher->name->s_name, c.name) << c.given;
        EXPECT_EQ(patcher->filename->s_name, c.filename) << c.given;
        EXPECT_EQ(patcher->legacyfilename->s_name, c.legacy) << c.given;
        EXPECT_EQ(patcher->pathid, -7) << c.given;
        // Exactly two notices are expected, the path before the title, also in the old-format
        // rows.
        EXPECT_EQ(heard("patchernotify"),
                  (std::vector<std::string>{"patchernotify filepath", "patchernotify title"}))
            << c.given;
    }
    patcher->oldformat = 0;
}

TEST_F(PatcherNotifyTest, TheFileNameIsAMessageForCodeOnly)
{
    // An untyped call passes its arguments as they are, so the integers are cast to the word size
    // the method reads.
    object_method(patcher, gensym("filename"), "mix.kropat", kro_word(-2), kro_word(0));
    EXPECT_STREQ(patcher->name->s_name, "mix");
    EXPECT_STREQ(patcher->filename->s_name, "mix.kropat");
    EXPECT_EQ(patcher->pathid, -2);
    t_atom a;
    atom_setsym(&a, gensym("other.kropat"));
    // The typed call must fail and must also leave the stored name alone, which the next check
    // confirms.
    EXPECT_NE(object_method_typed(patcher, gensym("filename"), 1, &a, nullptr), KRO_ERR_NONE);
    EXPECT_STREQ(patcher->filename->s_name, "mix.kropat");  // not reachable by a typed message
}

TEST_F(PatcherNotifyTest, SetbglockStoresTheFlagAndAnnouncesIt)
{
    const struct {
        // The flag is given as an integer and stored in a char. The row with 1 comes first, so the
        // row with 0 really changes the value.
        kro_int given;
        char stored;
    } cases[] = {{1, 1}, {0, 0}};
    for (const auto &c : cases) {
        g_notes_heard.clear();
        t_atom a;
        atom_setlong(&a, c.given);
        EXPECT_EQ(object_method_typed(patcher, gensym("setbglock"), 1, &a, nullptr), KRO_ERR_NONE);
        EXPECT_EQ(patcher->bglocked, c.stored) << c.given;
        // The attribute has to report the same value as the field, so both ways of reading it
        // agree.
        EXPECT_EQ(object_attr_getlong(patcher, _common_symbols->s_bglocked), c.stored) << c.given;
        EXPECT_EQ(heard("patchernotify"), (std::vector<std::string>{"patchernotify bglocked"})) << c.given;
    }
}

TEST_F(PatcherNotifyTest, BoxListenersAreHeldUntilTheLastOneLeaves)
{
    t_jbox *b = make();
    // The list is created when the first listener is added. Removing the only one frees it again,
    // and the pointer goes back to null instead of to an empty list.
    jpatcher_addboxlistener(patcher, &b->b_ob);
    ASSERT_NE(patcher->boxlisteners, nullptr);
    jpatcher_removeboxlistener(patcher, &b->b_ob);
    EXPECT_EQ(patcher->boxlisteners, nullptr);
}

}  // namespace
