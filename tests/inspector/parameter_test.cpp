// parameter_test.cpp - parameter mode: records in the table of their top
// patcher (orders, unique names, takeover), values limited, floored and
// quantised, names that follow the box, the hub and its clients, and the
// method wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jpatcher_accessors.h"
#include "kro/atomtext.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "parameter_support.h"
#include "support/console.h"
#include "support/symbol_short.h"
#include "obex/class_internal.h"
#include "obex/attrattr_internal.h"

using namespace kro_test;
using kro_native::as_method;

namespace {

// Checks parameter mode by changing records, boxes and values and then reading the record, the
// owner's value, the hub's slots, the console and the heard notifications. Most tests make
// objects, enable them and run the queue, since orders, table keys and hub rows exist only after
// that. The small helpers build atoms and send them either as attributes or as messages; messages
// also exercise the method wrappers. Each group of tests is an alias of the shared fixture, so
// every test starts with a fresh top patcher, an empty list of heard lines and an emptied console.
t_atom L(kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}
t_atom F(double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}
t_atom Y(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

// Given a record, this sets a parameter attribute directly; given the owner, it would look among
// the owner's own attributes. The atoms are taken by value because the call wants a pointer that
// is not const.
void setattr(t_object *o, const char *name, std::vector<t_atom> atoms)
{
    object_attr_setvalueof(o, S(name), kro_int(atoms.size()), atoms.data());
}

// Goes through message dispatch, so wrappers and the "anything" of parameter mode take part,
// unlike setattr. No atoms means count 0 and a null pointer.
void send(t_object *o, const char *selector, std::vector<t_atom> atoms = {})
{
    typedmess(o, S(selector), kro_int(atoms.size()), atoms.empty() ? nullptr : atoms.data());
}

// Looks the table up by the name stored in the record, so two records of one top patcher give the
// same pointer.
t_hashtab *table_of(t_param_object *p) { return reinterpret_cast<t_hashtab *>(param_object_findtable(p->tablename)); }

bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}

using ParamRecords = ParameterTest;

// Places run from 0 without gaps. Moving one record closes the gap it leaves and opens one at its
// new place.
TEST_F(ParamRecords, OrdersFollowRegistrationAndReorderingShiftsTheOthers)
{
    t_object *a = make(), *b = make(), *c = make();
    for (t_object *o : {a, b, c})
        enable(o);
    // Registration is queued by enable in the order a, b, c, and that order decides both the
    // places and the numbered names.
    run();
    EXPECT_EQ(rec(a)->order, 0);
    EXPECT_EQ(rec(b)->order, 1);
    EXPECT_EQ(rec(c)->order, 2);
    EXPECT_EQ(rec(a)->longname, S("param_tester"));
    EXPECT_EQ(rec(b)->longname, S("param_tester[1]"));
    EXPECT_EQ(jbox_get_varname(box(c)), S("param_tester[2]"));

    // c goes from 2 to 0, so a moves from 0 to 1 and b from 1 to 2.
    object_attr_setlong(rec(c), S("parameter_order"), 0);
    EXPECT_EQ(rec(a)->order, 1);
    EXPECT_EQ(rec(b)->order, 2);
    EXPECT_EQ(rec(c)->order, 0);
    // With three records 5 becomes 2. a leaves place 1, so b moves down from 2 to 1, while c at 0
    // is not touched.
    object_attr_setlong(rec(a), S("parameter_order"), 5);  // clamped to the last place
    EXPECT_EQ(rec(a)->order, 2);
    EXPECT_EQ(rec(b)->order, 1);
    EXPECT_EQ(rec(c)->order, 0);
}

// A free name is kept as given, brackets included. A taken one loses its bracketed number and gets
// the lowest free one: when the second "freq[5]" arrives, 1 and 2 are in use, so it becomes
// "freq[3]" and not "freq[6]".
TEST_F(ParamRecords, TakenLongNamesGetTheFirstFreeNumberOfTheirBase)
{
    // Long names set before registration, not following the box names.
    struct Case {
        const char *given, *registered;
    } cases[] = {{"freq", "freq"}, {"freq", "freq[1]"}, {"freq", "freq[2]"}, {"freq[5]", "freq[5]"},
                 {"freq[5]", "freq[3]"}};
    for (const Case &k : cases) {
        t_object *o = make();
        // Must come before the long name is set: while linked, the record takes the box name and
        // "freq" would be lost.
        rec(o)->linknames = 0;
        object_attr_setsym(rec(o), S("parameter_longname"), S(k.given));
        enable(o);
        run();
        EXPECT_EQ(rec(o)->longname, S(k.registered)) << k.given;
        EXPECT_EQ(rec(o)->shortname, S(k.registered)) << "an empty short name becomes the key";
    }

    // The base is at most 256 characters.
    std::string huge(300, 'a');
    // x finds its name free and keeps all 300 characters. Only y, whose name is taken, has its
    // base cut to 256 before "[1]" is added.
    t_object *x = make(), *y = make();
    for (t_object *o : {x, y}) {
        rec(o)->linknames = 0;
        object_attr_setsym(rec(o), S("parameter_longname"), S(huge.c_str()));
        enable(o);
    }
    run();
    EXPECT_EQ(rec(x)->longname, S(huge.c_str()));
    EXPECT_EQ(rec(y)->longname, S((std::string(256, 'a') + "[1]").c_str()));
}

// Types stay within 0 to 2, so 7 becomes 2 and -3 becomes 0. For type 2 the second range follows
// the items: three items give 0 to 2. Back at type 0 its upper end is 127 again.
TEST_F(ParamRecords, TypeIsClampedAndEnumItemsSetTheSecondRange)
{
    t_object *o = make();
    t_param_object *p = rec(o);
    setattr(&p->ob, "parameter_enum", {Y("a"), Y("b"), Y("c")});
    object_attr_setlong(p, S("parameter_type"), 7);
    EXPECT_EQ(p->type, 2);
    EXPECT_EQ(p->lmin, 0);
    EXPECT_EQ(p->lmax, 2);
    object_attr_setlong(p, S("parameter_type"), -3);
    EXPECT_EQ(p->type, 0);
    EXPECT_EQ(p->lmax, 127) << "Float takes the value range";

    // More than 256 items: the rest are dropped.
    std::vector<t_atom> many(300, L(1));
    // The limit must show both in the stored count and in what the getter returns, hence the two
    // checks of 256.
    setattr(&p->ob, "parameter_enum", many);
    EXPECT_EQ(p->enumcount, 256);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(p, S("parameter_enum"), &ac, &av);
    EXPECT_EQ(ac, 256);
    sysmem_freeptr(av);
}

// The table name hangs on the top patcher: asking twice gives the same symbol, a subpatcher gives
// its parent's, and a null patcher gives the empty symbol.
TEST_F(ParamRecords, TableNamesAreNeverReusedAndTablesGoWithTheirLastRecord)
{
    t_symbol *first = param_object_patcher_to_hashtab_name(top);
    EXPECT_EQ(param_object_patcher_to_hashtab_name(top), first);
    EXPECT_EQ(param_object_patcher_to_hashtab_name(nullptr), S(""));
    t_object *inner = subpatcher(top);
    EXPECT_EQ(param_object_patcher_to_hashtab_name(inner), first) << "a subpatcher uses its top patcher's table";

    // A patcher made after one is freed never gets its name, even at the same address.
    t_object *p = patcher();
    // The symbol is kept, not the patcher, because it can still be compared after the patcher is
    // freed.
    t_symbol *second = param_object_patcher_to_hashtab_name(p);
    object_free(p);
    // Takes the freed patcher off the fixture's list, which TearDown would otherwise free again.
    patchers.pop_back();
    t_object *q = patcher();
    EXPECT_NE(param_object_patcher_to_hashtab_name(q), second);
    EXPECT_NE(second, first);
}

// Follows one record through its owner's end: it stays in the table under its name, marked bogus,
// until a new object registers with the same long name, takes its settings and its place, and
// replaces it as the table entry.
TEST_F(ParamRecords, DeletedObjectsLeaveBogusRecordsThatANewObjectTakesOver)
{
    t_object *a = make();
    enable(a);
    run();
    t_param_object *old = rec(a);
    object_attr_setlong(old, S("parameter_type"), 1);
    setattr(&old->ob, "parameter_mmin", {F(10)});
    setattr(&old->ob, "parameter_mmax", {F(20)});
    setattr(&old->ob, "parameter_enum", {Y("x"), Y("y")});
    setattr(&old->ob, "parameter_units", {Y("Hz")});
    setattr(&old->ob, "parameter_scaleval", {F(2.5)});
    setattr(&old->ob, "parameter_speedlim", {L(40)});
    // Written straight into the field, so nothing is pushed into the owner. It differs from 0 so
    // that a value wrongly taken over would show below.
    old->lval = 15;
    // Name and table are saved now because the old record is not to be read once b has taken over.
    t_symbol *name = old->longname;
    t_hashtab *table = table_of(old);
    param_hub_show_window(hub());
    // Attached after a has registered, so the "param_add" checked at the end can only come from b.
    t_object *watcher = listen(&hub()->ob);
    (void)watcher;

    // Freeing the box frees the object in it. The record outlives both, with its owner set to
    // null.
    object_free(box(a));  // deleting the object keeps its record, bogus
    EXPECT_EQ(old->bogus, 1);
    EXPECT_EQ(old->owner, nullptr);
    t_object *held = nullptr;
    ASSERT_EQ(hashtab_lookup(table, name, &held), 0);
    EXPECT_EQ(held, &old->ob);
    EXPECT_TRUE(contains(g_param_heard, "param_modify parameter_bogus")) << "the row is greyed";

    t_object *b = make();
    // Unlinked so that b can ask for the old long name instead of following its own box name.
    rec(b)->linknames = 0;
    object_attr_setsym(rec(b), S("parameter_longname"), name);
    enable(b);
    run();
    t_param_object *now = rec(b);
    EXPECT_EQ(now->longname, name);
    // b gets place 0, the one the old record held; as an additional record it would have come
    // second.
    EXPECT_EQ(now->order, 0);
    EXPECT_EQ(now->type, 1);
    EXPECT_EQ(now->mmin, 10);
    EXPECT_EQ(now->mmax, 20);
    EXPECT_EQ(now->enumcount, 2);
    EXPECT_EQ(now->units, S("Hz"));
    EXPECT_EQ(now->scaleval, 2.5);
    EXPECT_EQ(now->speedlim, 40);
    EXPECT_EQ(now->linknames, 0) << "not taken over";
    EXPECT_EQ(now->lval, 0) << "values are not taken over";
    EXPECT_EQ(now->bogus, 0);
    ASSERT_EQ(hashtab_lookup(table, name, &held), 0);
    EXPECT_EQ(held, &now->ob);
    // The old record is gone from the hub's slots; the row is the new record's.
    EXPECT_TRUE(contains(g_param_heard, "param_remove"));
    EXPECT_TRUE(contains(g_param_heard, "param_add"));
    ASSERT_GE(hub()->count, 1);
    EXPECT_EQ(hub()->slots[0], now);
}

using ParamValues = ParameterTest;

// With type 1 a value is limited to 0 to 127 and floored: 200.7 gives 127, 3.9 gives 3 and -5
// gives 0. A symbol counts as 0. With type 2 and three items, 2.9 is floored to 2, the last item.
TEST_F(ParamValues, ValuesAreLimitedAndFlooredByType)
{
    t_object *o = make();
    enable(o);
    run();
    t_param_object *p = rec(o);
    object_attr_setlong(p, S("parameter_type"), 1);
    struct Case {
        t_atom in;
        double out;
    } cases[] = {{F(200.7), 127}, {F(3.9), 3}, {F(-5), 0}, {Y("foo"), 0}, {L(64), 64}};
    for (const Case &c : cases) {
        setvalueof(o, c.in);
        EXPECT_EQ(value(o), c.out);
    }
    setattr(&p->ob, "parameter_enum", {Y("a"), Y("b"), Y("c")});
    object_attr_setlong(p, S("parameter_type"), 2);
    setvalueof(o, F(2.9));
    EXPECT_EQ(value(o), 2);
    EXPECT_EQ(getsub(o, "parameter_lmax"), 2);
}

// Steps divide the range: 10 over 4 steps is a grid of 2.5, on which 6 becomes 5. The range 1 to
// 11 also gives 5, because the grid starts at 0; counted from 1 it would hold 6 itself. With 0
// steps 6.5 is kept, and 40 is limited to 10.
TEST_F(ParamValues, TheSecondValueIsQuantisedOnAGridFromZero)
{
    t_object *o = make();
    enable(o);
    run();
    t_param_object *p = rec(o);
    struct Case {
        double lmin, lmax;
        kro_int steps;
        double in, lval;
    } cases[] = {{0, 10, 4, 6, 5}, {1, 11, 4, 6, 5}, {0, 10, 0, 6.5, 6.5}, {0, 10, 4, 40, 10}};
    for (const Case &c : cases) {
        // Range and steps are set before the value, since the value is worked out from them at the
        // moment it is set.
        setattr(&p->ob, "parameter_lmin", {F(c.lmin)});
        setattr(&p->ob, "parameter_lmax", {F(c.lmax)});
        setattr(&p->ob, "parameter_steps", {L(c.steps)});
        setattr(&p->ob, "parameter_lval", {F(c.in)});
        EXPECT_EQ(p->lval, c.lval) << c.lmin << ".." << c.lmax << " steps " << c.steps;
        EXPECT_EQ(value(o), c.lval) << "pushed into the owner";
    }
    // An empty second range: the result is 0 and the record keeps its value.
    setattr(&p->ob, "parameter_lmin", {F(3)});
    setattr(&p->ob, "parameter_lmax", {F(3)});
    setattr(&p->ob, "parameter_lval", {F(6)});
    // 10 is left over from the last case above; the record and its owner differ here, as the owner
    // receives the 0.
    EXPECT_EQ(p->lval, 10);
    EXPECT_EQ(value(o), 0);
}

using ParamMode = ParameterTest;

// Switching on has two stages. The value attribute and the box name are there at once, but the
// order stays -1 until the queue has run.
TEST_F(ParamMode, SwitchingOnAddsTheValueAndNamesTheBoxSwitchingOffTakesItAway)
{
    t_object *a = make(), *b = make();
    EXPECT_EQ(object_attr_get(a, S("valueof")), nullptr);
    enable(a);
    enable(b);
    EXPECT_NE(object_attr_get(a, S("valueof")), nullptr);
    EXPECT_EQ(object_attr_getlong(a, S("parameter_enable")), 1);
    EXPECT_EQ(jbox_get_varname(box(a)), S("param_tester"));
    EXPECT_EQ(jbox_get_varname(box(b)), S("param_tester[1]"));
    EXPECT_EQ(object_attr_attr_getlong(a, S("valueof"), S("parameter_order")), -1) << "not registered yet";
    run();
    EXPECT_EQ(object_attr_attr_getlong(b, S("valueof"), S("parameter_order")), 1);

    // Switching off needs no run: the attribute goes at once, while the record stays with the
    // object and is only marked bogus, so rec(a) can still be read.
    enable(a, false);
    EXPECT_EQ(object_attr_get(a, S("valueof")), nullptr);
    EXPECT_EQ(rec(a)->bogus, 1);
    EXPECT_EQ(object_attr_getlong(a, S("parameter_enable")), 0);
}

// While linked, a long name sent by message gives way to the box name "osc1". After linknames is 0
// the same message takes effect.
TEST_F(ParamMode, TheLongNameFollowsTheBoxNameWhileLinked)
{
    t_object *o = make("param_probe", nullptr, "osc1");
    enable(o);
    send(o, "parameter_longname", {Y("freq")});
    EXPECT_EQ(rec(o)->longname, S("osc1"));
    send(o, "parameter_linknames", {L(0)});
    send(o, "parameter_longname", {Y("freq")});
    EXPECT_EQ(rec(o)->longname, S("freq"));
    // Renames the box itself; since the link is off, the long name stays "freq".
    send(o, "parameter_name", {Y("osc2")});
    EXPECT_EQ(jbox_get_varname(box(o)), S("osc2"));
    EXPECT_EQ(rec(o)->longname, S("freq")) << "unlinked";
}

// A "get" message prints the sub-attribute on the console, and the plain name with atoms sets it.
TEST_F(ParamMode, GetAndSetMessagesReachTheSubAttributes)
{
    t_object *o = make("param_probe");
    enable(o);
    console_texts();
    send(o, "getparameter_type");
    send(o, "parameter_type", {L(1)});
    send(o, "getparameter_type");
    // Sent as a whole number but stored as a float, which is why it prints as "100." with a point.
    send(o, "parameter_mmax", {L(100)});
    send(o, "getparameter_mmax");
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"parameter_type: 0", "parameter_type: 1",
                                                          "parameter_mmax: 100."}));
    EXPECT_EQ(rec(o)->type, 1);
}

// The path joins box ids from the outermost to the object's own with "::". The top patcher sits in
// no box and adds no part, so one level of nesting gives two ids.
TEST_F(ParamMode, PathsNameTheBoxesOnTheWayUp)
{
    t_object *inner = subpatcher(top);
    t_object *o = make("param_probe", inner);
    enable(o);
    t_object *holder = jpatcher_get_box(inner);
    ASSERT_NE(holder, nullptr);
    std::string expected = std::string(jbox_get_id(holder)->s_name) + "::" + jbox_get_id(box(o))->s_name;
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(o, S("valueof"), S("parameter_path"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(std::string(atom_getsym(av)->s_name), expected);
    sysmem_freeptr(av);

    // A box on the way without an id adds nothing and says so.
    reinterpret_cast<t_jbox *>(holder)->id = S("");
    console_texts();
    // The atoms were just freed. Count and pointer are reset so that the getter allocates again
    // instead of writing to freed memory.
    ac = 0;
    av = nullptr;
    object_attr_attr_getvalueof(o, S("valueof"), S("parameter_path"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(std::string(atom_getsym(av)->s_name), std::string(jbox_get_id(box(o))->s_name));
    sysmem_freeptr(av);
    EXPECT_TRUE(contains(console_texts(), "error constructing path for parameter object"));
}

TEST_F(ParamMode, ObjectsWithoutAnExtensionTableGetNoParameter)
{
    // Static because a registered class stays for the whole run, even if the test is repeated.
    static t_class *bare = nullptr;
    if (!bare) {
        bare = class_new("param_bare", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_register(S("nobox"), bare);
    }
    // Allocated directly since the class has no new method; object_parameter_init is then called
    // by hand and must fail with -1 and a console line.
    auto *o = static_cast<t_object *>(object_alloc(bare));
    console_texts();
    EXPECT_EQ(object_parameter_init(o), -1);
    EXPECT_TRUE(contains(console_texts(), "param_bare: missing obex! cannot install parameter"));
    object_free(o);
}

// Keys enter the table at registration, so the same message prints nothing before the queue runs
// and both names after it.
TEST_F(ParamMode, GetnamesListsTheTableKeys)
{
    t_object *a = make(), *b = make();
    enable(a);
    enable(b);
    send(a, "getnames");
    EXPECT_EQ(console_texts(), std::vector<std::string>{}) << "not registered yet";
    run();
    send(a, "getnames");
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"name 0: param_tester", "name 1: param_tester[1]"}));
}

using ParamHub = ParameterTest;

// The hub's slots are indexed by order. When b moves to 0 the hub gathers again, so b is in slot 0
// and a in slot 1 without another run.
TEST_F(ParamHub, OrderChangesRegatherAndReachTheClients)
{
    t_object *a = make(), *b = make();
    enable(a);
    enable(b);
    run();
    ASSERT_NE(hub(), nullptr);
    EXPECT_EQ(hub()->count, 2);
    listen(&hub()->ob);
    object_attr_setlong(rec(b), S("parameter_order"), 0);
    EXPECT_EQ(hub()->slots[0], rec(b));
    EXPECT_EQ(hub()->slots[1], rec(a));
    EXPECT_TRUE(contains(g_param_heard, "param_modify parameter_order"));
}

// The hub belongs to the top patcher alone: asking for a subpatcher's hub gives null, yet
// parameters from both subpatchers are counted in the one hub and share one table.
TEST_F(ParamHub, SubpatchersShareTheTopPatchersHub)
{
    t_object *one = subpatcher(top), *two = subpatcher(top);
    t_object *a = make("param_probe", one), *b = make("param_probe", two);
    enable(a);
    enable(b);
    run();
    ASSERT_NE(hub(), nullptr);
    EXPECT_EQ(param_hub_of(one), nullptr);
    EXPECT_EQ(hub()->count, 2);
    EXPECT_EQ(table_of(rec(a)), table_of(rec(b)));
}

TEST_F(ParamHub, SummoningWithoutAHubAndBadOrdersSaySo)
{
    t_object *a = make();
    console_texts();
    // Nothing has been enabled in this patcher yet, so it has no hub to show.
    send(a, "dblclick");
    EXPECT_EQ(console_texts(), std::vector<std::string>{"parameter: missing parameter hub."});

    enable(a);
    run();
    // Set in the field directly, because the attribute would clamp it. Gathering still counts the
    // one record, but 9 lies outside its single slot, so slot 0 stays null.
    rec(a)->order = 9;
    param_hub_gather_parameters(hub(), top);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"parameter: bad order in gather"});
    EXPECT_EQ(hub()->count, 1);
    EXPECT_EQ(hub()->slots[0], nullptr);
}

// A second summon keeps the window that is open, and a record registered while it is open gets its
// row without a further summon.
TEST_F(ParamHub, SummoningTwiceLeavesOneWindowAndNewRecordsBecomeRowsAtOnce)
{
    t_object *a = make();
    enable(a);
    run();
    send(a, "dblclick");
    t_object *window = hub()->window;
    ASSERT_NE(window, nullptr);
    send(a, "dblclick");
    EXPECT_EQ(hub()->window, window);
    // The rows are reached through the window's viewer and the data view it holds in "dv".
    auto *viewer = static_cast<t_object *>(object_method(window, S("getviewer")));
    auto *dv = reinterpret_cast<t_jdataview *>(object_attr_getobj(viewer, S("dv")));
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv), 1);
    t_object *b = make();
    enable(b);
    run();
    EXPECT_EQ(jdataview_getnumrows(dv), 2);
    // Row ids are the record pointers themselves, so the second row can be compared with b's
    // record.
    EXPECT_EQ(jdataview_id2row(dv, 1), static_cast<void *>(rec(b)));
}

TEST_F(ParamHub, AClosedWindowsViewerHearsTheHubNoMore)
{
    t_object *a = make();
    enable(a);
    run();
    param_hub_show_window(hub());
    // Closing must also clear the hub's window pointer, or the next show would find a freed window
    // instead of making a new one.
    object_free(hub()->window);  // closes it: the viewer goes with its patcher
    EXPECT_EQ(hub()->window, nullptr);
    t_object *b = make();
    enable(b);
    run();  // the hub tells its clients "param_add": no freed viewer hears it
    EXPECT_EQ(hub()->count, 2);
    param_hub_show_window(hub());
    EXPECT_NE(hub()->window, nullptr);
}

// The value is stored at once on the calling thread, but telling the hub is queued, so its clients
// hear of it only when the main thread runs the queue.
TEST_F(ParamHub, ValuesSetOnAnotherThreadReachTheHubOnTheMainThread)
{
    t_object *a = make();
    enable(a);
    run();
    listen(&hub()->ob);
    g_param_heard.clear();
    // The join ends the thread before the value is read, so the checks below do not race with it.
    std::thread([a] {
        t_atom v;
        atom_setfloat(&v, 12);
        object_attr_setvalueof(a, gensym("valueof"), 1, &v);
    }).join();
    EXPECT_EQ(value(a), 12);
    EXPECT_EQ(g_param_heard, std::vector<std::string>{}) << "nothing reached the hub's clients off the main thread";
    run();
    EXPECT_TRUE(contains(g_param_heard, "param_modify parameter_lval"));
}

using ParamWrappers = ParameterTest;

// In parameter mode a number sent to the object is also stored as its value, limited like any
// other: 300 with type 1 gives 127, both in the owner and in the record.
TEST_F(ParamWrappers, NumbersAreStoredAsTheValueOnlyInParameterMode)
{
    t_object *o = make();
    send(o, "int", {L(300)});
    EXPECT_EQ(value(o), 0) << "mode off: only the real method";
    enable(o);
    run();
    object_attr_setlong(rec(o), S("parameter_type"), 1);
    send(o, "int", {L(300)});
    EXPECT_EQ(value(o), 127);
    EXPECT_EQ(getsub(o, "parameter_mval"), 127);

    object_attr_setlong(rec(o), S("parameter_type"), 0);
    // Lowers the upper limit to 1, so that 0.25 passes unchanged and 3 is cut to 1.
    setattr(&rec(o)->ob, "parameter_mmax", {F(1)});
    send(o, "float", {F(0.25)});
    EXPECT_FLOAT_EQ(value(o), 0.25);
    send(o, "float", {F(3)});
    EXPECT_EQ(value(o), 1);
}

// Both functions write to this one list, so it shows their order as well as their arguments. It is
// cleared before each send.
std::vector<std::string> g_calls;
// A pre function gets a pointer to the value, so it sees it, and could change it, before the real
// method is called with the plain number.
void pre_int(t_object *, kro_int *v) { g_calls.push_back("pre " + std::to_string(*v)); }
void real_int(t_object *, kro_int v) { g_calls.push_back("real " + std::to_string(v)); }
void other_wrapper(t_object *) {}
void given_fn(t_object *) {}

struct t_prewrapped {
    t_object ob;
    double value;
    void *obex;
};
t_class *s_prewrapped = nullptr;

void *prewrapped_new(t_symbol *, kro_int, t_atom *)
{
    auto *x = static_cast<t_prewrapped *>(object_alloc(s_prewrapped));
    if (x)
        object_parameter_init(&x->ob);
    return x;
}
kro_int prewrapped_getvalueof(t_prewrapped *x, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setfloat(*av, x->value);
    return 0;
}
kro_int prewrapped_setvalueof(t_prewrapped *x, kro_int ac, t_atom *av)
{
    // Without atoms the old value is kept.
    x->value = ac > 0 ? atom_getfloat(av) : x->value;
    return 0;
}

// With the mode off the wrapper calls the real method alone. With it on, the pre function runs
// first, then the real method, then the default post step that stores 8 as the value.
TEST_F(ParamWrappers, APreFunctionSeesTheValueBeforeTheRealMethodWhileOn)
{
    if (!s_prewrapped) {
        t_class *c = class_new("param_prewrapped", as_method(prewrapped_new), nullptr, sizeof(t_prewrapped), nullptr,
                               A_GIMME, 0);
        class_obexoffset_set(c, kro_int(offsetof(t_prewrapped, obex)));
        // Flag 1 announces a pre function, which stands between the flags and the type codes in
        // the argument list.
        EXPECT_EQ(class_parameter_addmethod(c, as_method(real_int), "int", 1, as_method(pre_int), A_LONG, 0), 0);
        class_parameter_addmethod(c, as_method(prewrapped_getvalueof), "getvalueof", 0, A_CANT, 0);
        class_parameter_addmethod(c, as_method(prewrapped_setvalueof), "setvalueof", 0, A_CANT, 0);
        class_parameter_init(c);
        class_register(S("box"), c);
        s_prewrapped = c;
    }
    t_object *o = make("param_prewrapped");
    g_calls.clear();
    send(o, "int", {L(7)});
    EXPECT_EQ(g_calls, std::vector<std::string>{"real 7"});
    enable(o);
    g_calls.clear();
    send(o, "int", {L(8)});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pre 8", "real 8"}));
    EXPECT_EQ(value(o), 8) << "the default post stored it";
}

// Flag 0x8000 enters the given function itself in the class, and flag 4 enters the wrapper passed
// after the flags, with the real method kept behind it. Nine type codes are cut to seven. A null
// class gives -2.
TEST_F(ParamWrappers, FlagsChooseTheEnteredFunctionAndTypeCodesAreCut)
{
    EXPECT_EQ(class_parameter_addmethod(nullptr, as_method(given_fn), "x", 0, 0), -2);
    t_class *c = class_new("param_flags", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_parameter_addmethod(c, as_method(given_fn), "direct", 0x8000, A_LONG, 0);
    class_parameter_addmethod(c, as_method(given_fn), "given", 4, as_method(other_wrapper), A_LONG, 0);
    class_parameter_addmethod(c, as_method(given_fn), "many", 0x8000, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG, A_LONG,
                              A_LONG, A_LONG, A_LONG, 0);
    t_messlist *direct = class_fastmess(c, S("direct"));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->m_fun, as_method(given_fn));
    t_messlist *given = class_fastmess(c, S("given"));
    ASSERT_NE(given, nullptr);
    EXPECT_EQ(given->m_fun, as_method(other_wrapper));
    EXPECT_EQ(strlen(class_fastmess(c, S("many"))->m_type), 7u);

    auto *o = static_cast<t_object *>(object_alloc(c));
    method real = nullptr, pre = nullptr, post = nullptr;
    parameter_get_methods(o, S("given"), 1, &real, &pre, &post);
    EXPECT_EQ(real, as_method(given_fn));
    EXPECT_EQ(pre, nullptr);
    // real still holds given_fn from the call before, so the check below proves that the lookup
    // resets it to null when it finds nothing.
    parameter_get_methods(o, S("direct"), 1, &real, &pre, &post);
    EXPECT_EQ(real, nullptr) << "no real method behind a function entered itself";
    object_free(o);
}

}  // namespace
