// proxy_test.cpp - proxies: forwarding to the owner, the inlet number at the
// owner's location and from proxy_getinlet, nesting, mapping and recovery.
#include "kro/proxy.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/shellhooks.h"
#include "kernel/sysexception_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/inlet.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "kernel/outlet_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/inlet_internal.h"
#include "kernel/proxy_internal.h"

namespace proxy_test {
namespace {

using kro_test::console_texts;

namespace {

using kro_native::as_method;

// An owner of two proxies.
struct t_owner {
    // This has to be the first member: the pointer from object_alloc is used as a t_owner, and
    // &x->ob is handed back to the kernel as the object.
    t_object ob;             // full header
    kro_int inletnum;        // the proxies' location
    // Entry k - 1 holds the proxy that was created with number k, so proxy[0] is the one behind
    // inlet 1.
    void *proxy[2];          // proxies 1 and 2 (freed in the free method)
    t_outlet *to_proxy2;     // an outlet connected to proxy 2's inlet
    // owner() does not assign this field, so the test for null in owner_int counts on the new
    // object's memory being zeroed.
    t_outlet *loop;          // an outlet connected back to proxy 1 (loop test), or null
};

std::vector<std::string> g_seen;  // what the owner's methods saw

// Notes the value together with both ways of asking for the inlet, the location and
// proxy_getinlet, so one expected line checks that they agree: 5 sent into inlet 2 gives "5 at
// 2/2".
void *owner_int(t_owner *x, kro_int n)
{
    g_seen.push_back(std::to_string(n) + " at " + std::to_string(x->inletnum) + "/" +
                     std::to_string(proxy_getinlet(&x->ob)));
    // The nested value 200 is not 100, so this branch is entered once and the nesting stops at one
    // level.
    if (n == 100) {  // the outer message: send one through proxy 2, then look again
        outlet_int(x->to_proxy2, 200);
        g_seen.push_back("back at " + std::to_string(x->inletnum) + "/" + std::to_string(proxy_getinlet(&x->ob)));
    }
    // With the loop connected, each call sends n + 1 back into inlet 1 before it returns. Nothing
    // here ends that recursion; it goes on until the stack is used up.
    if (x->loop)
        outlet_int(x->loop, n + 1);
    return nullptr;
}

// Registered as A_CANT, so the arguments arrive unpacked by type: the selector in s, the count in
// ac and the atoms in av.
void *owner_mapped(t_owner *x, t_symbol *s, kro_word ac, t_atom *av)
{
    std::string seen = std::string("mapped ") + s->s_name + " " + std::to_string(ac);
    for (kro_word i = 0; i < ac; i++)
        seen += " " + std::to_string(atom_getlong(&av[i]));
    g_seen.push_back(seen);
    return nullptr;
}

// The proxies belong to the owner and go with it. The null check covers an entry that was not
// filled.
void owner_free(t_owner *x)
{
    for (void *p : x->proxy)
        if (p)
            freeobject(static_cast<t_object *>(p));
}

t_class *owner_class(const char *name, bool with_int)
{
    t_class *c = class_new(name, nullptr, as_method(owner_free), sizeof(t_owner), nullptr, 0);
    if (with_int)
        class_addmethod(c, as_method(owner_int), "int", A_LONG, 0);
    class_addmethod(c, as_method(owner_mapped), "mapped", A_CANT, 0);
    class_register(gensym("nobox"), c);
    return c;
}

using Lines = std::vector<std::string>;

class ProxyTest : public ::testing::Test {
protected:
    // The returned lines are dropped; the call is made so that output of earlier tests does not
    // turn up in a later comparison.
    void SetUp() override
    {
        console_texts();
        g_seen.clear();
    }
    // All connections are cut before the first owner is freed, because the outlets lead to inlets
    // of the owners' own proxies. One outlet_rm per outlet is enough, since the tests connect each
    // outlet once.
    void TearDown() override
    {
        for (t_owner *o : owners_)
            for (kro_int k = 0; k < outlet_count(&o->ob); k++)
                if (t_object *r = outlet_get(outlet_nth(&o->ob, k)))
                    outlet_rm(outlet_nth(&o->ob, k), r);
        for (t_owner *o : owners_)
            freeobject(&o->ob);
        console_texts();
    }
    // An owner with proxies 2 and 1 (so inlet 1 is proxy 1), whose outlet
    // reaches proxy 2.
    t_owner *owner(bool with_int = true)
    {
        // Static, so each class is created and registered once and then shared by the tests.
        static t_class *const c = owner_class("ptest_owner", true);
        static t_class *const noint = owner_class("ptest_noint", false);
        auto *x = static_cast<t_owner *>(object_alloc(with_int ? c : noint));
        // A value other than 0 lets the first test see that proxy_new clears the location.
        x->inletnum = 77;
        // A proxy made later lands to the left of an earlier one, so the higher number has to be
        // created first.
        x->proxy[1] = proxy_new(x, 2, &x->inletnum);
        x->proxy[0] = proxy_new(x, 1, &x->inletnum);
        x->to_proxy2 = outlet_new(x, nullptr);
        outlet_add(x->to_proxy2, static_cast<t_object *>(inlet_nth(&x->ob, 2)));
        owners_.push_back(x);
        return x;
    }
    // Sends n into inlet k of x.
    static void send_int(t_owner *x, kro_int k, kro_int n) { inlet_int(static_cast<t_inlet *>(inlet_nth(&x->ob, k)), n); }

    std::vector<t_owner *> owners_;  // freed in TearDown
};

}  // namespace

TEST_F(ProxyTest, TheOwnerReadsTheProxyNumberDuringTheMessageAndTheOldValueAfter)
{
    t_owner *x = owner();
    EXPECT_EQ(x->inletnum, 0);  // proxy_new cleared the location
    EXPECT_EQ(proxy_getinlet(&x->ob), 0);
    send_int(x, 2, 5);
    EXPECT_EQ(g_seen, (Lines{"5 at 2/2"}));
    EXPECT_EQ(x->inletnum, 0);
    EXPECT_EQ(proxy_getinlet(&x->ob), 0);
}

TEST_F(ProxyTest, ANestedMessageThroughAnotherProxySeesItsNumberAndTheOuterOneIsRestored)
{
    t_owner *x = owner();
    send_int(x, 1, 100);
    EXPECT_EQ(g_seen, (Lines{"100 at 1/1", "200 at 2/2", "back at 1/1"}));
    EXPECT_EQ(x->inletnum, 0);
}

TEST_F(ProxyTest, AnOwnerWithoutTheMethodGetsOneLineAndNothingElse)
{
    t_owner *x = owner(false);
    console_texts();
    send_int(x, 1, 3);
    EXPECT_EQ(console_texts(), (Lines{"ptest_noint doesn't understand \"int\""}));
    EXPECT_EQ(g_seen, Lines{});
    EXPECT_EQ(x->inletnum, 0);
}

TEST_F(ProxyTest, AnythingmapSendsTheSelectorAsTheFirstArgumentOfTheMappedMethod)
{
    t_owner *x = owner();
    // The mapping is set on the proxy itself, while the method it names is one of the owner.
    object_method(x->proxy[0], gensym("anythingmap"), gensym("mapped"));
    t_atom a[2];
    atom_setlong(&a[0], 1);
    atom_setlong(&a[1], 2);
    inlet_anything(static_cast<t_inlet *>(inlet_nth(&x->ob, 1)), gensym("foo"), 2, a);
    EXPECT_EQ(g_seen, (Lines{"mapped foo 2 1 2"}));
}

TEST_F(ProxyTest, ProxyInitBindsTheInquiry)
{
    proxy_init();
    // The symbol's s_thing carries a function address here, not an object, so it is compared as a
    // plain pointer and must not be sent messages.
    t_object *bound = gensym("__proxy_getinlet__")->s_thing;
    EXPECT_EQ(reinterpret_cast<void *>(bound), reinterpret_cast<void *>(as_method(proxy_getinlet)));
}

TEST_F(ProxyTest, AStackOverflowThroughAProxyLeavesTheLocationAndThreadStackAsBefore)
{
    t_owner *x = owner();
    x->loop = outlet_new(x, "int");
    outlet_add(x->loop, static_cast<t_object *>(inlet_nth(&x->ob, 1)));
    const shellhooks_table quiet = {[](const char *, const char *, const char *) {}, nullptr, nullptr};
    shellhooks_install(&quiet);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A small stack makes the endless loop reach its limit soon.
    pthread_attr_setstacksize(&attr, 256 * 1024);  // as the other stack tests
    pthread_t thread;
    auto body = [](void *arg) -> void * {
        auto *o = static_cast<t_owner *>(arg);
        sysexception_set(SYSEXCEPTION_KIND_THREAD);
        sysexception_guard(0, [&] { send_int(o, 1, 0); });
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, x), 0);
    // The thread writes x and g_seen without a lock, so nothing may read them before the join.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // The table is a local variable, so it must not stay installed after the test returns.
    shellhooks_install(nullptr);
    sched_restart();
    // Otherwise the next message would start the recursion again, this time on the main thread.
    // The list is emptied too, since it holds a line for each level reached.
    x->loop = nullptr;
    g_seen.clear();

    EXPECT_EQ(x->inletnum, 0);
    send_int(x, 2, 9);  // and the proxies go on working
    EXPECT_EQ(g_seen, (Lines{"9 at 2/2"}));
}

}  // namespace
}  // namespace proxy_test
