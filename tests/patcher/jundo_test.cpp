// jundo_test.cpp - undo stacks: execution order of groups, undo and redo
// through a target that records its own inverses, the clearing of the redo
// stack, ownership of command atoms, and the dictionary dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atomarray.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jundo.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "patcher/jundo_internal.h"
#include "obex/dictionary_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// A target: a number changed by "add", which records its inverse with the
// undo object the way an editing controller does; and a log of selectors.

struct Target {
    t_object ob;     // object header
    t_jundo *undo;   // the undo object sending to this target; not owned
    kro_int value;   // the edited state
};

// Shared by all tests and filled by target_anything; SetUp empties it, so each test sees only its
// own messages.
std::vector<std::string> g_ran;
t_class *g_target_class = nullptr;

// Each change records its opposite, also while undoing or redoing. Adding 5 records add -5;
// undoing sends that, which records add 5 for redo.
void target_add(Target *x, t_symbol *, kro_int ac, t_atom *av)
{
    kro_int n = ac > 0 ? atom_getlong(av) : 0;
    x->value += n;
    t_atom inverse;
    atom_setlong(&inverse, -n);
    t_jundo_commandgroup *g = jundo_commandgroup_new("Add");
    jundo_commandgroup_push(g, &jundo_command_new(nullptr, gensym("add"), 1, &inverse)->c_ob);
    // The current context picks the stack, so the same code serves edits, undo and redo. On
    // success the group belongs to the undo object; on failure it is still ours and must be freed
    // here.
    if (jundo_pushcommand(x->undo, jundo_getcurrentcontext(x->undo), g) != 0)
        object_free(g);
}

// Receives messages with no method of their own, so add never appears in the log.
void target_anything(Target *, t_symbol *s, kro_int, t_atom *) { g_ran.push_back(s->s_name); }

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        jundo_initclass();
        // The class is registered once and reused by later tests through the global pointer; the
        // target and undo object are new for each test.
        if (!g_target_class) {
            g_target_class = class_new("x6_undotarget", nullptr, nullptr, sizeof(Target), nullptr, 0);
            class_addmethod(g_target_class, as_method(target_add), "add", A_GIMME, 0);
            class_addmethod(g_target_class, as_method(target_anything), "anything", A_GIMME, 0);
            class_register(_common_symbols->s_nobox, g_target_class);
        }
        target = static_cast<Target *>(object_alloc(g_target_class));
        target->value = 0;
        target->undo = undo = jundo_new(&target->ob);
        g_ran.clear();
    }
    void TearDown() override
    {
        // The undo object was made with the target's address, so it goes first, while the target
        // still exists.
        object_free(undo);
        object_free(target);
    }
    // An edit as the controller makes it: change, and record the inverse.
    void edit(kro_int n)
    {
        t_atom a;
        atom_setlong(&a, n);
        // Sent as a message, so an edit reaches target_add by selector just as a replayed command
        // does.
        object_method_typed(target, gensym("add"), 1, &a, nullptr);
    }
    static t_object *command(const char *selector)
    {
        // The name and the message are the same text, so tests can recognise a command by either.
        // The caller hands the new command to a group, and freeing the group frees it.
        return &jundo_command_new(selector, gensym(selector), 0, nullptr)->c_ob;
    }
    Target *target = nullptr;
    t_jundo *undo = nullptr;
};

//==============================================================================

TEST_F(UndoTest, AGroupRunsPushedEntriesNewestFirstAndAppendedEntriesLast)
{
    // Push adds at the front and append at the end: pushing x, y, z gives z, y, x, then w goes
    // last. The nested group is pushed to the front and runs a, b in its place, so five entries
    // send six messages.
    t_jundo_commandgroup *g = jundo_commandgroup_new("step");
    for (const char *s : {"x", "y", "z"})
        jundo_commandgroup_push(g, command(s));
    jundo_commandgroup_append(g, command("w"));
    t_jundo_commandgroup *inner = jundo_commandgroup_new("inner");
    jundo_commandgroup_push(inner, command("b"));
    jundo_commandgroup_push(inner, command("a"));
    jundo_commandgroup_push(g, &inner->g_ob);

    EXPECT_EQ(jundo_commandgroup_getsize(g), 5);  // the nested group counts once
    jundo_commandgroup_execute(g, &target->ob);
    EXPECT_EQ(g_ran, (std::vector<std::string>{"a", "b", "z", "y", "x", "w"}));
    object_free(g);
}

TEST_F(UndoTest, EditUndoRedoUndoReturnsToTheStartWithOneRedoStep)
{
    edit(5);
    EXPECT_EQ(target->value, 5);
    ASSERT_EQ(jundo_undo(undo), 0);
    EXPECT_EQ(target->value, 0);
    // Context 1 selects the redo stack and 0 the undo stack.
    EXPECT_STREQ(jundo_topname(undo, 1), "Add");  // the Redo item shows the Undo item's text
    ASSERT_EQ(jundo_redo(undo), 0);
    EXPECT_EQ(target->value, 5);
    EXPECT_EQ(jundo_canredo(undo), 0);
    ASSERT_EQ(jundo_undo(undo), 0);
    EXPECT_EQ(target->value, 0);
    EXPECT_EQ(jundo_canundo(undo), 0);
    // One step after the whole round trip: redo used up its entry, and the second undo put one
    // back.
    EXPECT_EQ(jundo_commandgroup_getsize(undo->redostack), 1);
    // The three values are combined with OR, so the result is zero only when each one is, meaning
    // no undo or redo state was left set.
    EXPECT_EQ(jundo_insideundo(undo) | jundo_insideredo(undo) | jundo_getcurrentcontext(undo), 0);
}

TEST_F(UndoTest, ANewEditDiscardsTheRedoStepsAndUndoThenRunsBackwards)
{
    // The value goes 1, 11, back to 1 by undo, then 101. The edit of 100 drops the redo step for
    // 10, so the two undos give 1 and 0, and a third finds nothing.
    edit(1);
    edit(10);
    jundo_undo(undo);
    EXPECT_EQ(jundo_canredo(undo), 1);
    edit(100);
    EXPECT_EQ(jundo_canredo(undo), 0);
    jundo_undo(undo);
    EXPECT_EQ(target->value, 1);
    jundo_undo(undo);
    EXPECT_EQ(target->value, 0);
    EXPECT_EQ(jundo_undo(undo), -1);
}

TEST_F(UndoTest, EmptyStacksAndUnknownContextsChangeNothing)
{
    EXPECT_EQ(jundo_undo(undo), -1);
    EXPECT_EQ(jundo_redo(undo), -1);
    // Leaves exactly one redo step, which the refused calls below must not clear.
    edit(1);
    jundo_undo(undo);
    t_jundo_commandgroup *g = jundo_commandgroup_new("stray");
    // Only contexts 0 and 1 name a stack. The refused group stays with the caller, which is why
    // the test frees it at the end.
    EXPECT_EQ(jundo_pushcommand(undo, 2, g), -1);
    EXPECT_EQ(jundo_topname(undo, 2), nullptr);
    t_jundo_commandgroup *out = nullptr;
    EXPECT_EQ(jundo_popcommand(undo, 2, &out), -1);
    EXPECT_EQ(jundo_canredo(undo), 1);  // nothing was cleared
    EXPECT_EQ(jundo_canundo(nullptr), 0);
    object_free(g);
}

TEST_F(UndoTest, FreeingACommandFreesTheObjectsOfItsAtomsOnce)
{
    // Compared with a starting count because other dictionaries may be alive.
    kro_int before = dictionary_instancecount();
    t_atom a[2];
    atom_setobj(&a[0], dictionary_new());
    atom_setlong(&a[1], 3);
    t_jundo_command *c = jundo_command_new("named", gensym("m"), 2, a);
    // Still only one more dictionary, so the command holds the one it was given and did not copy
    // it. From here the command owns it, and the test must not free it.
    EXPECT_EQ(dictionary_instancecount(), before + 1);
    object_free(c);
    EXPECT_EQ(dictionary_instancecount(), before);
    object_free(jundo_command_new(nullptr, gensym("bare"), 0, nullptr));  // frees only what it has
}

TEST_F(UndoTest, TheFirstPushedCommandCanBeMergedInPlace)
{
    t_jundo_commandgroup *g = jundo_commandgroup_new("move");
    t_atom a = kro_test::lng(4);
    jundo_commandgroup_push(g, &jundo_command_new(nullptr, gensym("move"), 1, &a)->c_ob);
    jundo_commandgroup_push(g, command("other"));
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The command looked at is the first one pushed, which later pushes have moved to the end of
    // the list. A mismatch also returns 0, so callers must test whether av was set, not the return
    // value.
    EXPECT_EQ(jundo_commandgroup_getargsiftopmatches(g, gensym("other"), &ac, &av), 0);
    EXPECT_EQ(av, nullptr);  // not the first pushed: untouched
    ASSERT_EQ(jundo_commandgroup_getargsiftopmatches(g, gensym("move"), &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    // av points at the command's own atoms, so writing 9 replaces the stored 4. Index 1 is the
    // move command, since other was pushed in front of it.
    atom_setlong(av, 9);
    t_object *first = nullptr;
    jundo_commandgroup_getindex(g, 1, &first);
    EXPECT_EQ(atom_getlong(reinterpret_cast<t_jundo_command *>(first)->argv), 9);
    object_free(g);
}

// Callback for the walk: records each command's name and returns nonzero at b, which asks the walk
// to stop.
kro_int stop_at_b(t_jundo_command *c, std::vector<std::string> *seen)
{
    seen->push_back(jundo_command_getname(c));
    return std::string(jundo_command_getname(c)) == "b";
}

TEST_F(UndoTest, AStopInsideANestedGroupEndsTheWholeWalk)
{
    t_jundo_commandgroup *g = jundo_commandgroup_new("outer");
    t_jundo_commandgroup *inner = jundo_commandgroup_new("inner");
    jundo_commandgroup_append(inner, command("a"));
    jundo_commandgroup_append(inner, command("b"));
    jundo_commandgroup_append(g, &inner->g_ob);
    jundo_commandgroup_append(g, command("c"));
    std::vector<std::string> seen;
    // The stop comes from inside the nested group and has to pass through to the outer walk;
    // otherwise c would be visited too.
    EXPECT_EQ(jundo_commandgroup_funall_break(g, as_method(stop_at_b), &seen), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    object_free(g);
}

TEST_F(UndoTest, TheDumpOfEmptyStacksNamesBothStacksWithNoCommands)
{
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(jundo_appendtodictionary(undo, d), 0);
    t_dictionary *u = nullptr;
    // The dump nests as undo, then the stack key, then commandgroup, which holds a name and a
    // commands array. The stacks are groups themselves, named after their keys.
    ASSERT_EQ(dictionary_getdictionary(d, gensym("undo"), reinterpret_cast<t_object **>(&u)), 0);
    for (const char *key : {"undostack", "redostack"}) {
        t_dictionary *stack = nullptr, *group = nullptr;
        ASSERT_EQ(dictionary_getdictionary(u, gensym(key), reinterpret_cast<t_object **>(&stack)), 0) << key;
        ASSERT_EQ(dictionary_getdictionary(stack, gensym("commandgroup"), reinterpret_cast<t_object **>(&group)),
                  0);
        const char *name = nullptr;
        ASSERT_EQ(dictionary_getstring(group, gensym("name"), &name), 0);
        EXPECT_STREQ(name, key);
        t_atomarray *commands = nullptr;
        ASSERT_EQ(dictionary_getatomarray(group, gensym("commands"), reinterpret_cast<t_object **>(&commands)), 0);
        // An empty stack still writes its commands array, with size 0, so a reader can count on
        // the key being there.
        EXPECT_EQ(atomarray_getsize(commands), 0);
    }
    EXPECT_EQ(jundo_appendtodictionary(undo, nullptr), -1);
    // Frees only the outer dictionary; the inner ones were looked up in it and are not the test's
    // to free.
    object_free(d);
}

}  // namespace
