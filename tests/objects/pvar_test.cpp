// pvar_test.cpp - pvar objects made by name in a patcher whose boxes carry
// scripting names: passing messages to the named box's object, relaying its
// outlets, following the name, reading the arguments, and letting go of a
// box that is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherview.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/pvar.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "patcher/jbox_internal.h"
#include "support/atoms.h"
#include "support/sink.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/qelem_internal.h"
#include "objects/pvar_internal.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

//==============================================================================
// A box class whose object is the box itself: it writes down what it gets
// ("box: <message>") and answers "int n" with n + 100 from its one outlet.

struct PvarTestBox {
    t_jbox box;       // the box header
    t_outlet *out;    // its one outlet
};

void *testbox_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<PvarTestBox *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, 0, ac, av) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.object = reinterpret_cast<t_object *>(x);
    x->out = outlet_new(x, nullptr);
    jbox_ready(&x->box);
    return x;
}

void testbox_free(PvarTestBox *x) { jbox_free(&x->box); }

void testbox_int(PvarTestBox *x, kro_int n)
{
    kro_test::g_sink_log.push_back("box: int " + std::to_string(n));
    outlet_int(x->out, n + 100);
}

void testbox_anything(PvarTestBox *x, t_symbol *s, kro_int ac, t_atom *av)
{
    kro_test::sink_log("box: " + std::string(s->s_name), ac, av);
}

t_class *testbox_class()
{
    const char *name = "pvar_test_box";
    if (t_class *c = class_findbyname(_common_symbols->s_box, gensym(name)))
        return c;
    t_class *c = class_new(name, as_method(testbox_new), as_method(testbox_free), sizeof(PvarTestBox), nullptr,
                           A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, as_method(testbox_int), "int", A_LONG, 0);
    class_addmethod(c, as_method(testbox_anything), "anything", A_GIMME, 0);
    class_register(_common_symbols->s_box, c);
    return c;
}

//==============================================================================
// The fixture: a patcher bound to "#P" while pvars are made, and boxes in
// it. The patcher's own delivery of box notifications keeps its name table
// and queues its notices to the pvars.

class PvarTest : public kro_test::SinkTest {
protected:
    void SetUp() override
    {
        SinkTest::SetUp();
        jpatcher_initclass();
        testbox_class();
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        run_queue();  // whatever earlier tests left
        saved_p_ = _common_symbols->s_hash_P->s_thing;
        patcher = static_cast<t_jpatcher *>(
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
        ASSERT_NE(patcher, nullptr);
        _common_symbols->s_hash_P->s_thing = &patcher->p_ob;
    }

    void TearDown() override
    {
        _common_symbols->s_hash_P->s_thing = saved_p_;
        SinkTest::TearDown();  // the pvars first
        object_free(patcher);
    }

    // The patcher's queued notices run.
    static void run_queue()
    {
        for (int i = 0; i < 10; i++)
            sched_dequeue();
    }

    // A new box of the patcher named name (owned by the patcher).
    t_object *box(const char *name)
    {
        t_atom a = kro_test::obj(&patcher->p_ob);
        auto *b = static_cast<t_jbox *>(object_new_typed(_common_symbols->s_box, gensym("pvar_test_box"), 1, &a));
        EXPECT_NE(b, nullptr);
        if (b)
            jbox_setname(b, gensym(name));
        return reinterpret_cast<t_object *>(b);
    }

    // The inlet's help text, then each outlet's.
    static std::vector<std::string> assists(t_object *x)
    {
        std::vector<std::string> texts{assist(x, 1, 0)};
        for (kro_int i = 0; i < outlet_count(x); i++)
            texts.push_back(assist(x, 2, i));
        return texts;
    }

    t_jpatcher *patcher = nullptr;  // holds the boxes; freed after the pvars
    t_object *saved_p_ = nullptr;   // "#P" before the test
};

TEST_F(PvarTest, PassesEveryMessageToTheNamedObjectAndRelaysItsOutlet)
{
    box("foo");
    t_object *x = make("pvar", {sym("foo"), lng(2)});
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(outlet_count(x), 2);
    send(x, 0, "int", {lng(5)});
    send(x, 0, "float", {flt(2.5)});
    send(x, 0, "bang");
    send(x, 0, "list", {lng(1), lng(2)});
    send(x, 0, "set", {sym("a"), lng(3)});
    send(x, 0, "preset", {lng(7)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"box: int 5", "0: int 105", "box: float 2.5", "box: bang",
                                                 "box: list 1 2", "box: set a 3", "box: preset 7"}));
    EXPECT_EQ(assists(x), (std::vector<std::string>{"Messages for Object foo (Connected)",
                                                    "Object foo (Connected) output 1 (In Use)",
                                                    "Object foo (Connected) output 2 (Not In Use)"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(PvarTest, MadeBeforeItsBoxConnectsWhenTheBoxTakesTheNameOrAtLoadbang)
{
    // Each way the pending pvar learns of the box: the patcher's queued
    // notice that a box took the name, or its own "loadbang" first.
    for (bool loadbang : {false, true}) {
        SCOPED_TRACE(loadbang ? "loadbang" : "patcher's notice");
        t_object *x = make("pvar", {sym("foo")});
        ASSERT_NE(x, nullptr);
        t_object *b = box("foo");
        pvar_connectsym(x, gensym("other"));  // another name: nothing
        send(x, 0, "int", {lng(1)});
        EXPECT_EQ(taken(), std::vector<std::string>{"box: int 1"});  // reached, but not relayed yet
        if (loadbang)
            typedmess(x, _common_symbols->s_loadbang, 0, nullptr);
        run_queue();
        send(x, 0, "int", {lng(2)});
        EXPECT_EQ(taken(), (std::vector<std::string>{"box: int 2", "0: int 102"}));
        drop(x);
        object_free(b);
        run_queue();
    }
}

TEST_F(PvarTest, FollowsTheNameNotTheBox)
{
    t_object *b = box("foo");
    t_object *x = make("pvar", {sym("foo")});
    ASSERT_NE(x, nullptr);
    jbox_setname(reinterpret_cast<t_jbox *>(b), gensym("bar"));
    run_queue();  // the patcher's notice that foo went away
    send(x, 0, "int", {lng(5)});
    EXPECT_EQ(taken(), std::vector<std::string>{});  // dropped without a line
    EXPECT_EQ(assist(x, 1, 0), "Messages for Object foo (Disconnected)");
    send(x, 0, "setname", {sym("bar")});
    send(x, 0, "int", {lng(6)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"box: int 6", "0: int 106"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(PvarTest, ANameReachesEveryPvarOfItAndOnlyThemAndARenamedPvarHearsOfItsNewName)
{
    // Many pvars of other names beside two of one name: the name's notice
    // connects both; a pvar renamed before its box takes the new name hears
    // of that name.
    for (int i = 0; i < 50; i++)
        ASSERT_NE(make("pvar", {sym(("n" + std::to_string(i)).c_str())}), nullptr);
    t_object *first = make("pvar", {sym("foo")});
    t_object *renamed = make("pvar", {sym("bar")});
    t_object *second = make("pvar", {sym("foo")});
    ASSERT_TRUE(first && renamed && second);
    run_queue();
    ASSERT_NE(box("foo"), nullptr);
    run_queue();
    send(first, 0, "int", {lng(1)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"box: int 1", "0: int 101", "0: int 101"}));
    send(renamed, 0, "setname", {sym("baz")});
    ASSERT_NE(box("baz"), nullptr);
    run_queue();
    send(renamed, 0, "int", {lng(2)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"box: int 2", "0: int 102"}));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// The object's "free" notice takes the pvar's outlets off the object's
// outlets while they still exist; afterwards the pvar never reads the freed
// object (the address sanitizer would report it).
TEST_F(PvarTest, LetsGoOfANamedBoxThatIsFreed)
{
    t_object *b = box("foo");
    t_object *x = make("pvar", {sym("foo"), lng(2)});
    ASSERT_NE(x, nullptr);
    object_free(b);
    EXPECT_EQ(assists(x), (std::vector<std::string>{"Messages for Object foo (Disconnected)",
                                                    "Object foo (Disconnected) output 1 (Not In Use)",
                                                    "Object foo (Disconnected) output 2 (Not In Use)"}));
    send(x, 0, "int", {lng(5)});
    EXPECT_EQ(taken(), std::vector<std::string>{});
    box("foo");  // a new box of the name: connected again at the patcher's notice
    run_queue();
    send(x, 0, "int", {lng(7)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"box: int 7", "0: int 107"}));
    drop(x);  // freed while connected: leaves the live box's outlet
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(PvarTest, ReadsANameAndAnOutletCountFromItsArguments)
{
    struct Case {
        std::vector<t_atom> args;          // creation atoms
        kro_int outlets;                   // outlets made
        const char *inlet_help;            // inlet help text (shows the name)
        std::vector<std::string> console;  // lines posted at creation
    };
    const std::vector<Case> cases = {
        {{}, 1, "Messages for Object  (Disconnected)", {}},
        {{sym("foo")}, 1, "Messages for Object foo (Connected)", {}},
        {{sym("foo"), lng(3)}, 3, "Messages for Object foo (Connected)", {}},
        {{lng(3), sym("foo")}, 3, "Messages for Object  (Disconnected)", {}},
        {{sym("foo"), flt(3)}, 1, "Messages for Object foo (Connected)", {}},
        {{sym("foo"), lng(0)}, 0, "Messages for Object foo (Connected)", {}},
        {{sym("foo"), lng(-1)}, 0, "Messages for Object foo (Connected)", {"pvar: bad outlet count argument"}},
    };
    box("foo");
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        t_object *x = make("pvar", cases[i].args);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(outlet_count(x), cases[i].outlets);
        EXPECT_EQ(assist(x, 1, 0), cases[i].inlet_help);
        EXPECT_EQ(kro_test::console_texts(), cases[i].console);
    }
}

TEST_F(PvarTest, BelongsToItsPatchersListFromCreationToFree)
{
    t_object *x = make("pvar", {sym("foo")});
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(linklist_getsize(patcher->pvars), 1);
    EXPECT_EQ(linklist_getindex(patcher->pvars, 0), x);
    drop(x);
    EXPECT_EQ(linklist_getsize(patcher->pvars), 0);
}

TEST_F(PvarTest, WithoutOutletsStillPassesMessages)
{
    box("foo");
    t_object *x = make("pvar", {sym("foo"), lng(0)});
    ASSERT_NE(x, nullptr);
    send(x, 0, "int", {lng(5)});
    EXPECT_EQ(taken(), std::vector<std::string>{"box: int 5"});
}

}  // namespace
