// pcontrol_test.cpp - pcontrol made by name under a stand-in patcher: its
// messages reach, one queue turn later, only the patchers of its own
// patcher's class whose inlets its outlet feeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/sink.h"
#include "kernel/classic_internal.h"
#include "kernel/qelem_internal.h"

using kro_native::as_method;
using kro_test::lng;
using kro_test::sym;

namespace {

// A stand-in patcher with one extra inlet; writes "<tag>: <message> <longs>"
// into the sink log for the native messages a controller sends.
struct t_pcontrol_patcher {
    t_object f_ob;    // header
    const char *tag;  // name in the log (static text)
};

t_messlist *s_pcontrol_patcher_class = nullptr;

void record(t_pcontrol_patcher *x, const char *what, kro_word ac, t_atom *av)
{
    kro_test::sink_log(std::string(x->tag) + ": " + what, kro_int(ac), av);
}

void *fake_setrock(t_pcontrol_patcher *x, kro_word ac, t_atom *av) { return record(x, "setrock", ac, av), nullptr; }
void *fake_dblclick(t_pcontrol_patcher *x) { return record(x, "dblclick", 0, nullptr), nullptr; }
void *fake_wclose(t_pcontrol_patcher *x) { return record(x, "wclose", 0, nullptr), nullptr; }

void c_pcontrol_patcher(void)
{
    c_new(gensym("pcontrol_test_patcher"), nullptr, sizeof(t_pcontrol_patcher), 0, 0);
    addmess(as_method(fake_setrock), "setrock", A_CANT, 0);
    addmess(as_method(fake_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(fake_wclose), "wclose", A_CANT, 0);
}

class PcontrolTest : public kro_test::SinkTest {
protected:
    void SetUp() override
    {
        SinkTest::SetUp();
        for (int i = 0; i < 10; i++)
            sched_dequeue();  // whatever earlier tests left
        own = fake("own");
        sub = fake("sub");
        saved_p_ = _common_symbols->s_hash_P->s_thing;
        _common_symbols->s_hash_P->s_thing = own;
    }

    void TearDown() override
    {
        _common_symbols->s_hash_P->s_thing = saved_p_;
        SinkTest::TearDown();
        freeobject(sub);
        freeobject(own);
    }

    // A stand-in patcher with an inlet beside its own.
    static t_object *fake(const char *tag)
    {
        auto *x = static_cast<t_pcontrol_patcher *>(obj_new(&s_pcontrol_patcher_class, as_method(c_pcontrol_patcher)));
        x->tag = tag;
        inlet_new(x, nullptr);
        return &x->f_ob;
    }

    // A pcontrol feeding an inlet of sub and, directly, sink 0.
    t_object *wired_pcontrol()
    {
        t_object *x = make("pcontrol", {}, false);
        EXPECT_NE(x, nullptr);
        if (!x)
            return nullptr;
        EXPECT_EQ(outlet_add(outlet_nth(x, 0), static_cast<t_object *>(inlet_nth(sub, 1))), 0);
        EXPECT_EQ(outlet_add(outlet_nth(x, 0), sink(0)), 0);
        return x;
    }

    t_object *own = nullptr;       // pcontrol's own patcher ("#P" at its creation)
    t_object *sub = nullptr;       // a patcher of the same class whose inlet pcontrol feeds
    t_object *saved_p_ = nullptr;  // "#P" before the test
};

TEST_F(PcontrolTest, ControlsTheConnectedPatcherOneQueueTurnLater)
{
    struct Case {
        const char *selector;           // message to pcontrol
        std::vector<t_atom> atoms;      // its atoms
        std::vector<std::string> want;  // what reaches the patchers
    };
    const std::vector<Case> cases = {
        {"enable", {lng(0)}, {"sub: setrock 0 0"}},
        {"enable", {lng(1), lng(2)}, {"sub: setrock 1 2"}},
        {"open", {}, {"sub: dblclick"}},
        {"close", {sym("now")}, {"sub: wclose"}},
    };
    t_object *x = wired_pcontrol();
    ASSERT_NE(x, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        send(x, 0, c.selector, c.atoms);
        EXPECT_EQ(taken(), std::vector<std::string>{});  // nothing inside the sender's call
        sched_dequeue();
        EXPECT_EQ(taken(), c.want);  // the sink, connected directly, gets nothing
    }
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(PcontrolTest, LoadWithoutAFileNameOrFreedBeforeTheQueueRunsDoesNothing)
{
    t_object *x = wired_pcontrol();
    ASSERT_NE(x, nullptr);
    send(x, 0, "load", {lng(3)});
    send(x, 0, "shroud");
    sched_dequeue();
    send(x, 0, "close");
    drop(x);  // its queued work goes with it
    sched_dequeue();
    EXPECT_EQ(taken(), std::vector<std::string>{});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(PcontrolTest, AnswersAssistance)
{
    t_object *x = make("pcontrol");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(assist(x, 1, 0), " Control Message to Send to Patcher Window");
    EXPECT_EQ(assist(x, 2, 0), " Connect to Inlet of Patcher to be Controlled");
}

}  // namespace
