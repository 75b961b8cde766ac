// classic_test.cpp - describing classes call by call, obj_new and freeobject
// (box classes made in a patcher and the object creator:
// tests/objects/classic_objects_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/critical.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/sysmem.h"
#include "kro/symbol.h"
#include "obex/class_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/critical_internal.h"

namespace classic_test {
namespace {

namespace {

using kro_native::as_method;

// Texts of the console lines posted since the last call.
std::vector<std::string> taken_lines()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// The head entry of a message list keeps the class pointer in its m_sym field, hence the cast. A
// location that is still null, as after a refused description, gives null rather than a bad read.
t_class *class_at(t_messlist *location) { return location ? reinterpret_cast<t_class *>(location->m_sym) : nullptr; }

// Fills the method slots that the tests describe. They look up its entries or compare its address,
// so its result doesn't matter.
void *some_method(void *x) { return x; }

// The class described by the next describe_* set-up function.
const char *g_next_name = nullptr;
// Set-up functions take no arguments, so a test passes the class name and inlet number through
// these globals before it calls obj_new.
kro_int g_next_inlet = 0;
// Counts runs of describe_inlets. The test that reads it resets it first, because other tests
// raise it too.
int g_setup_calls = 0;

void describe_inlets(void)
{
    g_setup_calls++;
    // c_new has to come first: the add calls that follow extend the description it opens.
    c_new(gensym(g_next_name), nullptr, sizeof(t_object), 0, 0);
    addinx(as_method(some_method), g_next_inlet);
    addftx(as_method(some_method), g_next_inlet);
}

class ClassicTest : public ::testing::Test {
protected:
    // Throws away lines left by earlier code, since the tests compare the whole list of posted
    // lines and one stray line would fail them.
    void SetUp() override { taken_lines(); }
    void TearDown() override { taken_lines(); }
};

}  // namespace

TEST_F(ClassicTest, NumberedInletMethodsOutsideOneToNineAreReportedAndTakenAsInletOne)
{
    struct Case {
        const char *name;
        kro_int n;
        // Message names under which the two methods should be found. An inlet number of 12 or 0
        // should lead to in1 and ft1, while 5 leads to in5 and ft5.
        const char *in, *ft;
        bool reported;
    } cases[] = {
        {"classic_inx_12", 12, "in1", "ft1", true},
        {"classic_inx_0", 0, "in1", "ft1", true},
        {"classic_inx_5", 5, "in5", "ft5", false},
        {"classic_inx_9", 9, "in9", "ft9", false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A null location for each case makes obj_new run the set-up function again. With a filled
        // one it would be skipped and the new name and inlet ignored.
        t_messlist *location = nullptr;
        g_next_name = k.name;
        g_next_inlet = k.n;
        t_object *x = static_cast<t_object *>(obj_new(&location, as_method(describe_inlets)));
        ASSERT_NE(x, nullptr);
        t_messlist *in = class_mess(class_at(location), gensym(k.in));
        t_messlist *ft = class_mess(class_at(location), gensym(k.ft));
        ASSERT_NE(in, nullptr);
        ASSERT_NE(ft, nullptr);
        // The two add calls differ in the argument type they record: a long for the "in" message
        // and a float for the "ft" message.
        EXPECT_EQ(in->m_type[0], A_LONG);
        EXPECT_EQ(ft->m_type[0], A_FLOAT);
        // A bad number gives two equal lines because describe_inlets passes it to both addinx and
        // addftx, and each reports it.
        const std::vector<std::string> expected =
            k.reported ? std::vector<std::string>{"inlet method out of range", "inlet method out of range"}
                       : std::vector<std::string>{};
        EXPECT_EQ(taken_lines(), expected);
        freeobject(x);
    }
}

TEST_F(ClassicTest, TwoObjNewCallsOnOneLocationInstallTheClassOnce)
{
    t_messlist *location = nullptr;
    g_next_name = "classic_once";
    g_next_inlet = 1;
    g_setup_calls = 0;
    t_object *a = static_cast<t_object *>(obj_new(&location, as_method(describe_inlets)));
    // Kept so that the check below can show that the second obj_new leaves the location as the
    // first one set it.
    t_messlist *first_list = location;
    t_object *b = static_cast<t_object *>(obj_new(&location, as_method(describe_inlets)));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g_setup_calls, 1);
    EXPECT_EQ(location, first_list);
    EXPECT_EQ(object_class(a), object_class(b));
    // Entry 0 is the head that holds the class, so an object's own list pointer starts one entry
    // further on, at the first message.
    EXPECT_EQ(a->o_messlist, location + 1);
    EXPECT_EQ(class_getifloaded(_common_symbols->s_nobox, gensym("classic_once")), class_at(location));
    EXPECT_EQ(class_at(location)->c_flags, 0);
    freeobject(a);
    freeobject(b);
}

TEST_F(ClassicTest, SetupDescribesAnExternalsBoxClassRegisteredInBoxWithItsFileNameAsAlias)
{
    t_symbol *name = gensym("classic_ext");
    // Starts with no function. After the install its m_fun must be the new function given to
    // setup, which is checked further down.
    t_messlist holder = {name, nullptr, {0}};  // what the loader hands to c_setup
    t_messlist *location = nullptr;

    // Opens the install with path number 7. setup, addint and check_alias then act on it, and
    // c_install closes it, after which the loading path reads 0 again.
    c_setup(&holder, name, 7, gensym("classic_ext_file.qzo"));
    EXPECT_EQ(install_loadingpath(), 7);
    // The 8 extra bytes make the size differ from a plain t_object, so the c_size check proves
    // that the given size is used. The final 0 ends the argument type list.
    setup(&location, as_method(some_method), nullptr, sizeof(t_object) + 8, nullptr, A_LONG, A_SYM, 0);
    addint(as_method(some_method));
    check_alias("classic_ext_file.qzo", "classic_ext");
    EXPECT_EQ(c_install(nullptr), 0);
    EXPECT_EQ(install_loadingpath(), 0);

    t_class *c = class_at(location);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_flags, 0x10001);
    EXPECT_EQ(c->c_size, kro_int(sizeof(t_object) + 8));
    EXPECT_EQ(class_getifloaded(_common_symbols->s_box, name), c);
    EXPECT_EQ(class_getifloaded(_common_symbols->s_nobox, name), nullptr);
    ASSERT_NE(class_mess(c, _common_symbols->s_sendbox), nullptr);
    ASSERT_NE(class_mess(c, _common_symbols->s_int), nullptr);
    ASSERT_NE(c->c_newmess, nullptr);
    EXPECT_EQ(c->c_newmess->m_fun, as_method(some_method));
    // m_type is read as a zero-ended string, so this also checks that nothing follows the two
    // types.
    EXPECT_EQ(std::string(c->c_newmess->m_type), std::string({A_LONG, A_SYM}));
    EXPECT_EQ(holder.m_fun, as_method(some_method));

    // The alias is looked up without the ".qzo" ending that check_alias was given.
    t_class *alias = class_getifloaded(_common_symbols->s_box, gensym("classic_ext_file"));
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->c_flags & CLASS_FLAG_ALIAS, CLASS_FLAG_ALIAS);
    // The alias is a class entry of its own but shares the message list of the real class, so both
    // names lead to the same methods.
    EXPECT_EQ(alias->c_messlist, c->c_messlist);
    EXPECT_EQ(taken_lines(), std::vector<std::string>{});
}

TEST_F(ClassicTest, RefusedDescriptionsReportAndInstallNothing)
{
    struct Case {
        const char *name;
        // False passes a null holder to c_setup, which is what leads to the "no newmess defined"
        // line.
        bool with_holder;
        // A non-null function here is enough for the description to be refused, even though the
        // holder and size are good.
        method menufun;
        kro_int size;
        std::string line;
    } cases[] = {
        {"classic_refused_ui", true, as_method(some_method), sizeof(t_object),
         "classic_refused_ui: old user interface objects not supported"},
        {"classic_refused_nonewmess", false, nullptr, sizeof(t_object), "extern class install: no newmess defined"},
        {"classic_refused_small", true, nullptr, 8, "classic_refused_small: bad instance size 8"},
        {"classic_refused_large", true, nullptr, 40000, "classic_refused_large: bad instance size 40000"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        t_symbol *name = gensym(k.name);
        t_messlist holder = {name, nullptr, {0}};
        t_messlist *location = nullptr;
        // Path 3 is non-zero so that the later check for 0 shows that c_install ends the loading
        // even when the class was refused.
        c_setup(k.with_holder ? &holder : nullptr, name, 3, name);
        setup(&location, as_method(some_method), nullptr, k.size, k.menufun, 0);
        c_install(nullptr);
        EXPECT_EQ(location, nullptr);
        EXPECT_EQ(class_getifloaded(_common_symbols->s_box, name), nullptr);
        EXPECT_EQ(install_loadingpath(), 0);
        EXPECT_EQ(taken_lines(), std::vector<std::string>{k.line});
    }
}

namespace {

// Global because describe_outer has no parameter to receive it through and the test reads the
// inner class from it afterwards.
t_messlist *g_inner_location = nullptr;

void describe_inner(void)
{
    c_new(gensym("classic_inner"), nullptr, sizeof(t_object), 0, 0);
    addbang(as_method(some_method));
}

// Describes an outer class and, half-way, makes the first object of another.
void describe_outer(void)
{
    c_new(gensym("classic_outer"), nullptr, sizeof(t_object), 0, 0);
    addint(as_method(some_method));
    // This runs describe_inner between the outer class's addint and addfloat. If the inner c_new
    // simply replaced the current description, the float method below would miss classic_outer and
    // the counts of 4 and 3 entries would be wrong.
    freeobject(static_cast<t_object *>(obj_new(&g_inner_location, as_method(describe_inner))));
    addfloat(as_method(some_method));
}

}  // namespace

TEST_F(ClassicTest, AClassSetUpWhileAnotherIsDescribedKeepsTheDescriptionsApart)
{
    t_messlist *outer = nullptr;
    freeobject(static_cast<t_object *>(obj_new(&outer, as_method(describe_outer))));
    t_class *o = class_at(outer);
    t_class *i = class_at(g_inner_location);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(o->c_messcount, 4);  // head, "int", "float", end
    // Entries keep the order in which they were added, starting at index 1 after the head.
    EXPECT_EQ(outer[1].m_sym, _common_symbols->s_int);
    EXPECT_EQ(outer[2].m_sym, _common_symbols->s_float);
    EXPECT_EQ(i->c_messcount, 3);  // head, "bang", end
    EXPECT_EQ(g_inner_location[1].m_sym, _common_symbols->s_bang);
}

TEST_F(ClassicTest, BoxClassRegisterGivesTheClassTheFileNameAndPathBeingInstalled)
{
    t_symbol *name = gensym("classic_boxreg");
    t_messlist holder = {name, nullptr, {0}};
    // The file name differs from the class name, so the c_filename check can tell which was used.
    // It also shows that the ending is dropped.
    c_setup(&holder, name, 5, gensym("classic_boxreg_file.qzo"));
    t_class *c = class_new("classic_boxreg", as_method(some_method), nullptr, sizeof(t_object), nullptr, 0);
    ASSERT_NE(c, nullptr);
    // Registering must happen between c_setup and c_install, while the file name and path 5 are
    // current, for the class to receive them.
    EXPECT_EQ(class_register(_common_symbols->s_box, c), 0);
    c_install(nullptr);
    EXPECT_EQ(c->c_filename, gensym("classic_boxreg_file"));
    EXPECT_EQ(class_getpath(c), 5);
    EXPECT_EQ(class_getifloaded(_common_symbols->s_box, name), c);
    EXPECT_EQ(box_class_register(nullptr), KRO_ERR_INVALID_PTR);
}

TEST_F(ClassicTest, FreeobjectOfAPointerWithoutTheMagicWordPostsAndFreesNothing)
{
    // A cleared block has the size of an object but zero in o_magic, so freeobject must refuse it.
    auto *stale = static_cast<t_object *>(sysmem_newptrclear(sizeof(t_object)));
    for (t_object *x : {static_cast<t_object *>(nullptr), stale}) {
        char expected[64];
        // How %p prints a pointer, null above all, depends on the platform, so the expected text
        // is formatted at run time.
        std::snprintf(expected, sizeof expected, "freeobject: %p: bad object", static_cast<void *>(x));
        freeobject(x);
        EXPECT_EQ(taken_lines(), std::vector<std::string>{expected});
    }
    EXPECT_EQ(sysmem_ptrsize(stale), kro_int(sizeof(t_object)));  // still a live block
    // freeobject refused the block, so the test still owns it and has to release it.
    sysmem_freeptr(stale);
}

namespace {

// What the free function of the test class saw.
struct FreeLog {
    // The -1 defaults below mean "not recorded", which keeps a free function that never ran apart
    // from one that saw 0.
    int calls = 0;
    kro_int within = -1;
    kro_int lockout = -1;
};
FreeLog g_free_log;

void record_free(t_object *x)
{
    g_free_log.calls++;
    g_free_log.within = within_freeobject();
    g_free_log.lockout = lockout_set(1);  // reads the flag, leaves it raised
}

// Shared by two tests. Whichever runs first installs the class and the other reuses it.
t_messlist *g_freeing_location = nullptr;

void describe_freeing(void)
{
    c_new(gensym("classic_freeing"), as_method(record_free), sizeof(t_object), 0, 0);
}

}  // namespace

TEST_F(ClassicTest, FreeobjectCallsTheFreeFunctionOnceInsideTheLockedOutSpan)
{
    g_free_log = FreeLog();
    // Lowers the flag first, so that the 1 recorded by the free function can only come from
    // freeobject. The old value is put back at the end.
    kro_int before = lockout_set(0);
    freeobject(static_cast<t_object *>(obj_new(&g_freeing_location, as_method(describe_freeing))));
    EXPECT_EQ(g_free_log.calls, 1);
    EXPECT_EQ(g_free_log.within, 1);
    EXPECT_EQ(g_free_log.lockout, 1);
    EXPECT_EQ(within_freeobject(), 0);
    // lockout_set returns the previous value, so one call checks that freeobject lowered the flag,
    // although record_free left it raised, and restores the earlier state.
    EXPECT_EQ(lockout_set(before), 0);
}

namespace {

// Whether another thread found the global timer region taken while the free
// function of the test class ran, and the calling thread's region log depth.
struct RegionLog {
    bool timer_taken = false;
    kro_int depth = -1;
};
RegionLog g_region_log;

// Whether another thread finds the global timer region taken.
bool timer_region_taken()
{
    // Any result other than 0 counts as taken.
    int16_t result = -1;
    // Trying from a second thread makes a region held by the caller show up as taken. The join
    // ensures that result is written before it is read and that the captured reference stays
    // valid.
    std::thread([&] {
        // 0 means the region was entered, so it must be left again before this thread ends, or it
        // would stay held.
        result = critical_tryenter(g_timer_critical);
        if (result == 0)
            critical_exit(g_timer_critical);
    }).join();
    return result != 0;
}

void record_region(t_object *)
{
    // Runs as the free function, so both values are sampled in the middle of freeobject. The depth
    // is read on the thread that is freeing.
    g_region_log.timer_taken = timer_region_taken();
    g_region_log.depth = critical_helddepth();
}

t_messlist *g_region_location = nullptr;

void describe_region(void)
{
    c_new(gensym("classic_region"), as_method(record_region), sizeof(t_object), 0, 0);
}

}  // namespace

TEST_F(ClassicTest, FreeobjectHoldsTheTimerRegionExactlyWhileOverdriveIsOn)
{
    for (kro_int overdrive : {0, 1}) {
        // exchange sets the mode and hands back the old one, which is restored before the checks.
        kro_int old = kro_preempt.exchange(overdrive);
        g_region_log = RegionLog();
        kro_int depth = critical_helddepth();
        freeobject(static_cast<t_object *>(obj_new(&g_region_location, as_method(describe_region))));
        kro_preempt.store(old);
        EXPECT_EQ(g_region_log.timer_taken, overdrive != 0) << "overdrive " << overdrive;
        // With overdrive 0 the depth stays at its starting value, and with 1 it is one higher, for
        // the single region held.
        EXPECT_EQ(g_region_log.depth, depth + overdrive) << "overdrive " << overdrive;
        EXPECT_EQ(critical_helddepth(), depth);
        EXPECT_FALSE(timer_region_taken());
    }
}

TEST_F(ClassicTest, FreeobjectOfAnObjectTheRegistryStillHoldsLeavesItAndTheLockOutFlag)
{
    auto *x = static_cast<t_object *>(obj_new(&g_freeing_location, as_method(describe_freeing)));
    ASSERT_NE(x, nullptr);
    t_symbol *ns = gensym("classic_test_space");
    // Registering the same object under the same name returns the same pointer and adds a
    // reference. Three of them outlast the two freeobject calls in the loop below.
    for (int ref = 0; ref < 3; ref++)  // three references
        ASSERT_EQ(object_register(ns, gensym("held"), x), x);

    for (kro_int flag : {0, 1}) {
        g_free_log = FreeLog();
        // Both flag values are tried because a freeobject that frees nothing must leave the flag
        // as it found it, not just lower it.
        lockout_set(flag);
        freeobject(x);  // drops one reference, leaving at least one
        EXPECT_EQ(lockout_set(0), flag);
    }
    EXPECT_EQ(x->o_magic, OBJ_MAGIC);
    EXPECT_EQ(g_free_log.calls, 0);
    EXPECT_EQ(object_findregistered(ns, gensym("held")), x);

    // Takes the object out of the registry, so the next freeobject really frees it and the count
    // goes from 0 to 1.
    object_unregister(x);
    freeobject(x);
    EXPECT_EQ(g_free_log.calls, 1);
    EXPECT_EQ(object_findregistered(ns, gensym("held")), nullptr);
}

TEST_F(ClassicTest, FreerawCallsTheFreeFunctionAndReleasesTheBlock)
{
    g_free_log = FreeLog();
    // A zeroed class on the stack is enough here, with only the free function filled in.
    t_class c = {};
    c.c_freefun = as_method(record_free);
    // record_free doesn't look at its argument, so a bare 32-byte block can stand in for an
    // object.
    freeraw(sysmem_newptr(32), &c);
    // With a null block the free function must not run, which is why the count below stays at 1.
    freeraw(nullptr, &c);
    EXPECT_EQ(g_free_log.calls, 1);
    // record_free raised the lock-out flag, so it is lowered here for the tests that follow.
    lockout_set(0);
}

TEST_F(ClassicTest, ClassNoinletSetsTheFlagOfTheClassInTheHeadEntry)
{
    t_class c = {};
    // Builds a head entry by hand, with the class pointer in the symbol field, the same layout
    // that class_at reads.
    t_messlist head = {reinterpret_cast<t_symbol *>(&c), nullptr, {0}};
    class_noinlet(&head);
    class_noinlet(nullptr);
    EXPECT_EQ(c.c_noinlet, 1);
}

TEST_F(ClassicTest, ExterrorPostsABulletLineThenTheMessage)
{
    exterror("bad value %d", 3);
    c_notyet();
    // Each of the two calls posts a pair of lines. c_notyet gives the same heading as exterror,
    // followed by its own fixed message.
    const std::vector<std::string> expected = {
        "\xE2\x80\xA2 external object error:", "bad value 3",
        "\xE2\x80\xA2 external object error:", "function not yet implemented"};
    EXPECT_EQ(taken_lines(), expected);
    EXPECT_EQ(callback_new(), nullptr);
}

}  // namespace
}  // namespace classic_test
