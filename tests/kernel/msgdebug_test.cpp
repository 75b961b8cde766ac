// msgdebug_test.cpp - the message debugger's stacks: records made by traced
// sends, walking a stack, the atom limit, and the stack queries.
#include "kro/msgdebug.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/outlet_record.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "kernel/msgdebug_internal.h"

namespace msgdebug_test {
namespace {

namespace {

using kro_native::as_method;

// What the receiver saw of the top record while its int method ran.
struct Seen {
    // Starts at -1, which no real count can be, so a test can tell a receiver that was never
    // called from one that ran with an empty stack.
    kro_int count = -1;          // records on the stack
    t_object *src = nullptr;     // top record's sender
    t_object *dst = nullptr;     // top record's receiver
    kro_int outletindex = -1;    // top record's outlet index
    t_symbol *message = nullptr; // top record's selector
};
Seen g_seen;

struct t_node {
    // Comes first, so the memory from object_alloc can be used both as a t_node and as a t_object.
    t_object ob;  // full header
};

void *node_int(t_node *, kro_int)
{
    // The stack has to be read here, inside the method: the record of a traced send is gone by the
    // time outlet_int returns, so its fields are copied into g_seen.
    t_msg_stack_node *top = msg_stack_top(msg_stack_current());
    g_seen = {msg_stack_objectcount(), msg_stack_node_getsrc(top), msg_stack_node_getdst(top),
              msg_stack_node_getoutletindex(top), msg_stack_node_getmessage(top)};
    return nullptr;
}
// An int sent through the inlet made by intin(x, 1) arrives here, not at node_int. The record
// still names the message "int", because that is what the outlet sent.
void *node_in1(t_node *x, kro_int n) { return node_int(x, n); }

t_node *new_node()
{
    // The class is built and registered by the first call and kept in a static, so later nodes
    // share it and the name is registered once.
    static t_class *const c = [] {
        t_class *k = class_new("msgdebug_test_node", nullptr, nullptr, sizeof(t_node), nullptr, 0);
        class_addmethod(k, as_method(node_int), "int", A_LONG, 0);
        class_addmethod(k, as_method(node_in1), "in1", A_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_node *>(object_alloc(c));
}

class MsgDebug : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stack is set up before it is emptied, so a test starts with no records whatever ran
        // before it.
        msg_stack_init();
        msg_stack_obliterate(msg_stack_current());
        g_seen = Seen{};
    }
    void TearDown() override
    {
        // Tracing is a global switch. It is turned off here too, so that a test that stops early
        // cannot leave it on for the next one.
        g_kro_trace = 0;
        msg_stack_obliterate(msg_stack_current());
    }
};

TEST_F(MsgDebug, ATracedSendFromTheSecondOutletRecordsSenderReceiverAndIndexUntilItReturns)
{
    t_node *sender = new_node();
    t_node *receiver = new_node();
    outlet_new(sender, nullptr);
    outlet_new(sender, nullptr);
    t_inlet *in1 = intin(receiver, 1);
    // outlet_new puts the newest outlet at the head of the list, so o_next of the head is the one
    // made first, at index 1. An index of 0 could not be told from a default.
    t_outlet *second = sender->ob.o_outlet->o_next;
    ASSERT_NE(second, nullptr);
    outlet_add(second, reinterpret_cast<t_object *>(in1));

    // Tracing covers just this one send, so the count of 1 read in the receiver can come from
    // nothing else.
    g_kro_trace = 1;
    outlet_int(second, 7);
    g_kro_trace = 0;

    EXPECT_EQ(g_seen.count, 1);
    EXPECT_EQ(g_seen.src, &sender->ob);
    EXPECT_EQ(g_seen.dst, &receiver->ob);  // the inlet's owner, not the inlet
    EXPECT_EQ(g_seen.outletindex, 1);
    EXPECT_EQ(g_seen.message, gensym("int"));
    EXPECT_EQ(msg_stack_objectcount(), 0);  // gone after the send
    object_free(sender);
    object_free(receiver);
}

TEST_F(MsgDebug, AStackOfThreeRecordsIsWalkedFromItsBase)
{
    t_msg_stack *stack = msg_stack_current();
    for (int i = 0; i < 3; i++)
        msg_stack_push(stack, nullptr, gensym("bang"), 0, nullptr);
    t_msg_stack_node *base = msg_stack_getstackbase(stack);
    EXPECT_EQ(msg_stack_node_getsize(base), 3);
    // Indexes count up from the base at 0: with three records, 2 is the top and 3 is past the end
    // and gives null. A null node has size 0.
    EXPECT_EQ(msg_stack_node_getindex(base, 2), msg_stack_getstacktop(stack));
    EXPECT_EQ(msg_stack_node_getindex(base, 3), nullptr);
    EXPECT_EQ(msg_stack_node_getsize(nullptr), 0);
    msg_stack_pop(stack);
    EXPECT_EQ(msg_stack_objectcount(), 2);
    msg_stack_obliterate(stack);
    EXPECT_EQ(msg_stack_getstackbase(stack), nullptr);
    EXPECT_EQ(msg_stack_pop(stack), 0);  // popping an empty stack changes nothing
}

TEST_F(MsgDebug, AMessageOfThreeHundredAtomsIsRecordedWithItsFirst256)
{
    // Atom i holds the value i, so a kept atom shows its place in the message: the last one kept,
    // at 255, must read 255 if the cut is made at the end.
    std::vector<t_atom> atoms(300);
    for (size_t i = 0; i < atoms.size(); i++)
        atoms[i] = kro_test::lng(kro_int(i));
    t_msg_stack_node *top = msg_stack_push(msg_stack_current(), nullptr, gensym("list"), 300, atoms.data());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(msg_stack_node_getargcount(top), MSG_STACK_MAXATOMS);
    EXPECT_EQ(msg_stack_node_getargs(top)[255].a_w.w_long, 255);
}

TEST_F(MsgDebug, ContainsObjectSeesTheBaseSenderAndEveryReceiverOnly)
{
    t_node *a = new_node();
    t_node *b = new_node();
    t_node *c = new_node();
    EXPECT_EQ(msg_stack_contains_object(&a->ob), 0);  // nothing traced: nothing on the stack
    t_msg_stack *stack = msg_stack_current();
    // The record has a receiver and no sender. Asking for null must still give 0, so an absent
    // sender does not count as a match.
    msg_stack_push(stack, &b->ob, gensym("bang"), 0, nullptr);
    EXPECT_EQ(msg_stack_contains_object(&b->ob), 1);
    EXPECT_EQ(msg_stack_contains_object(&c->ob), 0);
    EXPECT_EQ(msg_stack_contains_object(nullptr), 0);
    msg_stack_obliterate(stack);
    EXPECT_EQ(msg_stack_contains_object(&b->ob), 0);
    object_free(a);
    object_free(b);
    object_free(c);
}

TEST_F(MsgDebug, ARecordShowsItsMessageThroughReadOnlyAttributes)
{
    t_node *receiver = new_node();
    const t_atom args[] = {kro_test::lng(4), kro_test::lng(5)};
    t_msg_stack_node *top = msg_stack_push(msg_stack_current(), &receiver->ob, gensym("foo"), 2, args);
    ASSERT_NE(top, nullptr);
    struct Case {
        const char *attr;
        const char *expected;
    } cases[] = {{"classsym", "msgdebug_test_node"}, {"messagesym", "foo"}, {"patchersym", "<none>"},
                 {"senderclasssym", "<none>"}, {"breakpoint", ""}};
    for (const Case &c : cases)
        EXPECT_STREQ(object_attr_getsym(top, gensym(c.attr))->s_name, c.expected) << c.attr;
    // Filled with zeros first, so the 5 found in the second place must have come from the record's
    // own arguments.
    kro_int values[2] = {0, 0};
    EXPECT_EQ(object_attr_getlong_array(top, gensym("arguments"), 2, values), 2);
    EXPECT_EQ(values[1], 5);
    EXPECT_NE(object_attr_setlong(top, gensym("breakpoint"), 3), 0);  // read-only
    object_free(receiver);
}

TEST_F(MsgDebug, StepsNeedAHeldMessage)
{
    // SetUp leaves the stack empty and tracing is off, so there is no message to step from or to
    // pause.
    EXPECT_EQ(msg_debug_canstep(), 0);
    EXPECT_EQ(msg_debug_canpause(), 0);
    EXPECT_EQ(msg_debug_pause(), 0);  // tracing is off
    msg_debug_step();                 // nothing held: nothing happens
}

}  // namespace

}  // namespace
}  // namespace msgdebug_test
