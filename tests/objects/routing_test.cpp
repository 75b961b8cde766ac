// routing_test.cpp - gate, switch, route, messfilt, select and grab made by
// name through the registry: opening and closing, matching, what each
// outlet sends, grab's three ways of reaching an object, and help texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/inlet.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "objects/routing.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/sink.h"
#include "kernel/inlet_internal.h"

using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

class Routing : public kro_test::SinkTest {
protected:
    // An object whose bang sends 5 from its one outlet, wired to sink 7.
    t_object *answerer()
    {
        // Sink 7 tells the two routes apart: a line starting with "7:" came along the object's own
        // cord, while one starting with "0:" was collected by a grab.
        t_object *plus = make("+", {lng(5)}, false);
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // so the helpers use EXPECT and guard the wiring with an if.
        EXPECT_NE(plus, nullptr);
        if (plus) {
            EXPECT_EQ(outlet_add(outlet_nth(plus, 0), sink(7)), 0);
        }
        return plus;
    }

    // A grab with one result outlet wired to sink 0 (and nothing else wired).
    t_object *grab(t_symbol *name = nullptr)
    {
        // The 1 asks for one result outlet. Without a name a second outlet, number 1, follows it
        // for the connection to the target; with a name that outlet does not exist.
        t_object *g = make("grab", name ? std::vector<t_atom>{lng(1), sym(name->s_name)} : std::vector<t_atom>{lng(1)},
                           false);
        EXPECT_NE(g, nullptr);
        if (g) {
            EXPECT_EQ(outlet_add(outlet_nth(g, 0), sink(0)), 0);
        }
        return g;
    }
};

}  // namespace

TEST_F(Routing, GateOpensTheChosenOutletForItsRightInletAndClosesOnZero)
{
    // Each row gives the object's name, its arguments, the messages as inlet, selector and atoms,
    // and the lines expected from the outlets. States count from 1 and outlets from 0, so state 2
    // sends from "1:". A positive number is cut to the count, 5 to 2, while a negative one ends at
    // 1. A bang in the left inlet reports the state through outlet 0, open or not.
    play({
        {"gate", {lng(2)},
         {{0, "int", {lng(5)}}, {1, "int", {lng(8)}}, {0, "bang", {}},        // 5 opens outlet 1 (state 2)
          {0, "int", {lng(-3)}}, {1, "foo", {lng(1)}}, {0, "bang", {}},       // -3 opens outlet 0 (state 1)
          {0, "int", {lng(0)}}, {1, "int", {lng(8)}}, {0, "bang", {}},        // 0 closes; bang sends 0
          {0, "float", {flt(1.9)}}, {1, "list", {lng(1), lng(2)}}},           // 1.9 opens outlet 0
         {"1: int 8", "0: int 2", "0: foo 1", "0: int 1", "0: int 0", "0: list 1 2"}},
        {"gate", {lng(3), lng(9)}, {{1, "bang", {}}}, {"2: bang"}},  // the initial state is clamped to the count
        {"gate", {}, {{1, "bang", {}}, {0, "int", {lng(4)}}, {1, "bang", {}}}, {"0: bang"}},  // closed at first
    });
}

TEST_F(Routing, GateAndSwitchClampTheirCounts)
{
    // A gate has between 1 and 100 outlets and two inlets whatever its count. A switch has between
    // 2 and 100 data inlets plus the control inlet, so a count of 1 gives 3 inlets and 500 gives
    // 101.
    struct Case {
        const char *name;
        kro_int n, outlets, inlets;
    } cases[] = {
        {"gate", 0, 1, 2}, {"gate", 200, 100, 2}, {"switch", 1, 1, 3}, {"switch", 500, 1, 101},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.n));
        t_object *x = make(k.name, {lng(k.n)}, false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(outlet_count(x), k.outlets);
        EXPECT_EQ(inlet_count(x), k.inlets);
    }
}

TEST_F(Routing, SwitchPassesOnlyTheOpenDataInlet)
{
    // Unlike gate, which takes -3 as 1, switch drops the sign: -2 opens data inlet 2. The 7 is cut
    // to the count of 3. Messages to closed inlets vanish, so the int 1 sent to inlet 1 leaves no
    // line. The second row starts with inlet 1 open through its second argument.
    play({
        {"switch", {lng(3)},
         {{0, "int", {lng(-2)}}, {1, "int", {lng(1)}}, {2, "int", {lng(2)}},  // -2 opens data inlet 2
          {0, "int", {lng(7)}}, {2, "int", {lng(2)}}, {3, "foo", {}},         // 7 opens the third
          {0, "int", {lng(3)}}, {0, "bang", {}},                              // 3 again changes nothing
          {0, "int", {lng(0)}}, {3, "int", {lng(3)}}, {0, "bang", {}}},       // 0 turns it off
         {"0: int 2", "0: foo", "0: int 3", "0: int 0"}},
        {"switch", {lng(2), lng(1)}, {{1, "int", {lng(6)}}}, {"0: int 6"}},
    });
}

TEST_F(Routing, RouteFiresEveryMatchingArgumentWithTheMatchTakenOff)
{
    // A lone float 2.0 does not match the integer 2 and leaves by the last outlet, but a list that
    // starts with 2.0 does match. What remains after the match decides the form: nothing becomes a
    // bang, one number an int or float, a leading symbol a message of its own, and several atoms a
    // list. The words int, float and list match by type and keep the message whole. Equal
    // arguments fire in outlet order, 0 before 1.
    play({
        {"route", {lng(1), lng(2)},
         {{0, "int", {lng(2)}}, {0, "int", {lng(3)}}, {0, "float", {flt(2.0)}}, {0, "list", {lng(2), lng(5)}},
          {0, "list", {flt(2.0), lng(5), lng(6)}}, {0, "list", {lng(9), lng(9)}}},
         {"1: bang", "2: int 3", "2: float 2", "1: int 5", "1: list 5 6", "2: list 9 9"}},
        {"route", {lng(1), lng(1)}, {{0, "int", {lng(1)}}}, {"0: bang", "1: bang"}},
        {"route", {sym("list")}, {{0, "list", {lng(4), lng(5)}}}, {"0: list 4 5"}},
        {"route", {sym("foo")},
         {{0, "foo", {sym("bar"), lng(3)}}, {0, "foo", {}}, {0, "foo", {flt(1.5)}}, {0, "foo", {lng(1), sym("x")}},
          {0, "baz", {lng(1)}}, {0, "bang", {}}, {0, "list", {}}},
         {"0: bar 3", "0: bang", "0: float 1.5", "0: list 1 x", "1: baz 1", "1: bang"}},
        {"route", {sym("int"), sym("float"), sym("bang"), flt(1.5)},
         {{0, "int", {lng(4)}}, {0, "float", {flt(2.5)}}, {0, "bang", {}}, {0, "float", {flt(1.5)}},
          {0, "list", {lng(3), sym("go"), lng(1)}}},
         {"0: int 4", "1: float 2.5", "2: bang", "1: float 1.5", "3: bang", "4: list 3 go 1"}},
        {"route", {}, {{0, "int", {lng(0)}}}, {"0: bang"}},  // no arguments route 0
    });
}

TEST_F(Routing, MessfiltRoutesBySelector)
{
    // Only selectors count here: the argument 3 does not catch an int 3, which leaves by the last
    // outlet. A match on foo takes the selector off, so foo 1 2 becomes list 1 2, while int, list
    // and bang go out unchanged. Repeated arguments fire from the last to the first, the opposite
    // of route's order.
    play({
        {"messfilt", {sym("int"), sym("foo")},
         {{0, "int", {lng(4)}}, {0, "foo", {lng(1), lng(2)}}, {0, "bar", {lng(1)}}, {0, "float", {flt(0.5)}}},
         {"0: int 4", "1: list 1 2", "2: bar 1", "2: float 0.5"}},
        {"messfilt", {sym("a"), lng(3), sym("a")}, {{0, "a", {sym("b")}}, {0, "int", {lng(3)}}},
         {"2: b", "0: b", "3: int 3"}},  // every match, the last argument first
        {"messfilt", {sym("list"), sym("bang")}, {{0, "list", {lng(1), lng(2)}}, {0, "bang", {}}},
         {"0: list 1 2", "1: bang"}},
    });
}

TEST_F(Routing, SelectBangsTheFirstMatchAndPassesTheRestOn)
{
    // Integers are compared after cutting off the fraction, so 2.7 matches 2, and 7.9 matches the
    // 7 that the right inlet put in place of 5. Only the first match fires: the second "a" of the
    // third row stays silent. An unmatched bang leaves the form with several values as symbol
    // bang, but the single-value form as a plain bang. With no arguments the value to match is 0.
    play({
        {"select", {lng(1), lng(2), lng(3)},
         {{0, "int", {lng(2)}}, {0, "float", {flt(2.7)}}, {0, "symbol", {sym("x")}}, {0, "bang", {}},
          {0, "int", {lng(9)}}, {0, "float", {flt(9.5)}}, {0, "foo", {lng(1)}}},
         {"1: bang", "1: bang", "3: symbol x", "3: symbol bang", "3: int 9", "3: float 9.5", "3: foo 1"}},
        {"select", {lng(5)},
         {{0, "int", {lng(5)}}, {1, "int", {lng(7)}}, {0, "int", {lng(5)}}, {0, "int", {lng(7)}}, {0, "foo", {lng(1)}},
          {0, "float", {flt(7.9)}}, {0, "float", {flt(8.5)}}},
         {"0: bang", "1: int 5", "0: bang", "1: foo 1", "0: bang", "1: float 8.5"}},
        {"sel", {sym("a"), sym("a")}, {{0, "symbol", {sym("a")}}, {0, "a", {lng(1)}}}, {"0: bang", "0: bang"}},
        {"sel", {flt(2.5), sym("bang")}, {{0, "float", {flt(2.5)}}, {0, "bang", {}}}, {"0: bang", "1: bang"}},
        {"sel", {}, {{0, "int", {lng(0)}}, {0, "bang", {}}}, {"0: bang", "1: bang"}},
    });
}

TEST_F(Routing, SelectWithOneLongOrNoneIsTheSingleValueFormWithARightInlet)
{
    // The type decides the form as well as the number of arguments: a long, no argument or the
    // symbol "#1" gives the right inlet, while a lone float or another symbol does not.
    struct Case {
        std::vector<t_atom> args;
        kro_int inlets;
    } cases[] = {
        {{}, 2}, {{lng(4)}, 2}, {{sym("#1")}, 2}, {{flt(2.5)}, 1}, {{sym("foo")}, 1}, {{lng(1), lng(2)}, 1},
    };
    for (const Case &k : cases) {
        t_object *x = make("select", k.args, false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inlet_count(x), k.inlets);
        // The single-value form has a match outlet and one for the rest. The other form has one
        // outlet per argument and one for the rest, so two arguments give three.
        EXPECT_EQ(outlet_count(x), kro_int(k.inlets == 2 ? 2 : k.args.size() + 1));
    }
}

TEST_F(Routing, GrabCollectsTheRepliesOfTheObjectOnItsConnectingOutlet)
{
    t_object *plus = answerer();
    t_object *g = grab();
    ASSERT_NE(plus, nullptr);
    ASSERT_NE(g, nullptr);
    // Outlet 1 is the connecting outlet; the object wired to it receives whatever grab gets.
    ASSERT_EQ(outlet_add(outlet_nth(g, 1), plus), 0);
    send(g, 0, "bang");
    // The answer is 2 + 5 = 7, and the 2 stays stored in the object, which is why the bang sent to
    // it directly below gives 7 again.
    send(g, 0, "int", {lng(2)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: int 5", "0: int 7"}));
    // While grab collects, the answer must not reach sink 7. This bang shows that the cord to it
    // works again afterwards.
    send(plus, 0, "bang");  // its own cords are back
    EXPECT_EQ(taken(), std::vector<std::string>{"7: int 7"});
}

TEST_F(Routing, GrabSkipsAConnectionToAnInletWithoutOwnerAndSaysSo)
{
    t_object *plus = answerer();
    t_object *g = grab();
    t_inlet *orphan = c_inlet_new(nullptr, plus, nullptr, nullptr);
    ASSERT_NE(orphan, nullptr);
    ASSERT_EQ(outlet_add(outlet_nth(g, 1), plus), 0);
    // An outlet takes objects, so the inlet is connected through a cast. Grab has to pass over it,
    // report it on the console and still deliver the answer of the valid connection.
    ASSERT_EQ(outlet_add(outlet_nth(g, 1), reinterpret_cast<t_object *>(orphan)), 0);
    send(g, 0, "bang");
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 5"});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"grab: can only connect to leftmost inlet"});
    freeobject(reinterpret_cast<t_object *>(orphan));
}

TEST_F(Routing, GrabByNameReachesTheBoundObjectOrWhatFollowsEveryReceive)
{
    t_symbol *name = gensym("routing_test_grabbed");
    t_object *plus = answerer();
    t_object *g = grab(name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(outlet_count(g), 1);  // no connecting outlet
    send(g, 0, "bang");             // the name is bound to nothing
    EXPECT_TRUE(taken().empty());
    // The binding is made by hand and removed after the bang, so the receive object created below
    // finds the name free.
    name->s_thing = plus;
    send(g, 0, "bang");
    name->s_thing = nullptr;
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 5"});

    t_object *r = make("r", {sym(name->s_name)}, false);
    ASSERT_NE(r, nullptr);
    // Now the name leads to a receive object, and grab must go on to what its outlet feeds. The
    // answer still arrives at sink 0, not at sink 7.
    ASSERT_EQ(outlet_add(outlet_nth(r, 0), plus), 0);
    send(g, 0, "bang");
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 5"});
    // The new name is bound to nothing, so the bang has no target and no line may appear, although
    // the earlier receive object still exists.
    send(g, 0, "set", {sym("routing_test_nothing")});
    send(g, 0, "bang");
    EXPECT_TRUE(taken().empty());
}

TEST_F(Routing, HelpTextsAreVerbatim)
{
    t_object *gate = make("gate", {lng(2)}, false);
    // The second argument opens data inlet 2, so the help for inlet 1 says closed and that for
    // inlet 2 says open.
    t_object *sw = make("switch", {lng(3), lng(2)}, false);
    t_object *route = make("route", {lng(7), sym("foo")}, false);
    t_object *filt = make("messfilt", {sym("foo"), lng(3)}, false);
    t_object *multi = make("sel", {flt(2.5), sym("x")}, false);
    t_object *single = make("sel", {lng(4)}, false);
    // This local variable hides the fixture's grab() helper for the rest of the test.
    t_object *grab = make("grab", {lng(1)}, false);
    // Kind 1 asks about an inlet and kind 2 about an outlet; the index counts from 0. Leading
    // spaces count in the comparison, and so does the apostrophe: messfilt and the select with
    // several values use the curly one, route and the single-value select the straight one. A
    // float argument is shown with six decimals, 2.5 as 2.500000.
    struct Case {
        t_object *x;
        kro_int kind, index;
        const char *text;
    } cases[] = {
        {gate, 1, 0, " 0 Closes gate, Non-zero Opens Gate Outlet"},
        {gate, 1, 1, " Incoming Gated Messages"},
        {gate, 2, 1, " Output of Messages if Open"},
        {sw, 1, 0, "0 Turns switch Off, Non-zero Selects Input"},
        {sw, 1, 1, "Switch Input 1 (Currently Closed)"},
        {sw, 1, 2, "Switch Input 2 (Currently Open)"},
        {sw, 2, 0, "Output if Open Input Receives Anything"},
        {route, 1, 0, "Number or list to be Routed"},
        {route, 2, 0, "Outputs if Input Matches 7"},
        {route, 2, 1, "Outputs if Input Matches foo"},
        {route, 2, 2, "Input if Input Doesn't Match"},
        {filt, 1, 0, "Message to be Routed"},
        {filt, 2, 0, "Message Arguments if Message is foo"},
        {filt, 2, 2, "Input Message if Message Doesn\u2019t Match"},
        {multi, 1, 0, "Number to be Tested"},
        {multi, 2, 0, "bang if Input Matches 2.500000"},
        {multi, 2, 1, "bang if Input Matches x"},
        {multi, 2, 2, "Input if Input Doesn\u2019t Match"},
        {single, 1, 1, "Set Number to Match"},
        {single, 2, 0, "bang if Input Matches 4"},
        {single, 2, 1, "Input if Input Doesn't Match"},
        {grab, 1, 0, "Message to Send to Object"},
        {grab, 2, 0, "Result of Remote Message"},
        {grab, 2, 1, "Connect to Object That Will Receive Message"},
    };
    for (const Case &k : cases) {
        ASSERT_NE(k.x, nullptr);
        EXPECT_EQ(assist(k.x, k.kind, k.index), k.text);
    }
}
