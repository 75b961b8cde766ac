// jundo.cpp - undo stacks: the "nobox" classes "jundo_command" (a recorded
// message), "jundo_commandgroup" (an ordered list of commands and groups run
// as one step) and "jundo" (an undo and a redo stack of groups).
//
// Invariants: a group's entry list owns its entries; push puts an entry at
// index 0, execution runs from index 0 onward, so pushed entries run newest
// first. A command owns its name, its atom copy and the objects its object
// atoms name. While an undo (redo) runs, the redo (undo) stack is set aside
// and a fresh group of the step's name stands in its place, so the target's
// recorded inverses become the opposite step. Main thread only.
#include "kro/jundo.h"

#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jundo_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

//==============================================================================
// Classes (made once at start-up, never freed).

static t_class *s_jundo_class = nullptr;
// Null until jundo_initclass has run; until then the matching constructors return null.
static t_class *s_command_class = nullptr;
static t_class *s_group_class = nullptr;
// Interned class names, compared by pointer with object_classname to tell a command from a group
// inside an entry list.
static t_symbol *ps_jundo_command = nullptr;
static t_symbol *ps_jundo_commandgroup = nullptr;

//==============================================================================
// Owned text.

// A sysmem copy of text, or null for null text. Caller frees.
static char *text_copy(const char *text)
{
    // Null stays null, so an object without a name remains distinct from one named "". A failed
    // allocation gives null as well.
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(sysmem_newptr(static_cast<kro_int>(n)));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// The old string is freed before the new one is copied, so text must not point into the string
// that slot holds, such as the result of the same object's getname function.
static void text_replace(char *&slot, const char *text)
{
    if (slot)
        sysmem_freeptr(slot);
    slot = text_copy(text);
}

//==============================================================================
// Commands.

t_jundo_command *jundo_command_new(const char *name, t_symbol *message, kro_int argc, const t_atom *argv)
{
    if (!s_command_class)
        return nullptr;
    auto *c = static_cast<t_jundo_command *>(object_alloc(s_command_class));
    if (!c)
        return nullptr;
    c->name = text_copy(name);
    c->message = message;
    // The count stays 0 until the copy exists, so code that walks argc atoms never meets a null
    // array.
    c->argc = 0;
    c->argv = nullptr;
    if (argc > 0 && argv) {
        c->argv = static_cast<t_atom *>(sysmem_newptr(argc * static_cast<kro_int>(sizeof(t_atom))));
        if (c->argv) {
            // Copies the atoms but not the objects they point to. The command takes those over and
            // frees them with itself, so the caller must not free them too.
            std::memcpy(c->argv, argv, sizeof(t_atom) * static_cast<size_t>(argc));
            c->argc = argc;
        }
    }
    return c;
}

// The free function: each object atom's object, then the array and the name.
static void jundo_command_free(t_jundo_command *c)
{
    for (kro_int i = 0; i < c->argc; i++) {
        if (c->argv[i].a_type == A_OBJ && c->argv[i].a_w.w_obj)
            object_free(c->argv[i].a_w.w_obj);
    }
    if (c->argv)
        sysmem_freeptr(c->argv);
    if (c->name)
        sysmem_freeptr(c->name);
    c->argv = nullptr;
    c->name = nullptr;
    c->argc = 0;
}

void jundo_command_setname(t_jundo_command *c, const char *name)
{
    if (c)
        text_replace(c->name, name);
}

// The string belongs to the command and is valid only until it is renamed or freed.
const char *jundo_command_getname(t_jundo_command *c) { return c ? c->name : nullptr; }

t_symbol *jundo_command_getmessage(t_jundo_command *c) { return c ? c->message : nullptr; }

kro_int jundo_command_getargs(t_jundo_command *c, kro_int *argc, t_atom **argv)
{
    // On success the caller gets the command's own array, not a copy, and must not free it. On -1
    // the outputs are left untouched.
    if (!c || !argc || !argv)
        return -1;
    *argc = c->argc;
    *argv = c->argv;
    return 0;
}

kro_int jundo_command_execute(t_jundo_command *c, t_object *target)
{
    if (!c || !target || !c->message)
        return -1;
    // The stored atoms themselves are passed, and what the method returns as a value is dropped;
    // only the error code comes back.
    return object_method_typed(target, c->message, c->argc, c->argv, nullptr);
}

// {"command": {"name": ..., "message": ..., "argv": [...]}} into d.
static kro_int jundo_command_appendtodictionary(t_jundo_command *c, t_dictionary *d)
{
    if (!c || !d)
        return -1;
    t_dictionary *sub = dictionary_new();
    if (!sub)
        return -1;
    // A missing name is written as "", so the dump does not tell it apart from an empty one.
    dictionary_appendstring(sub, gensym("name"), c->name ? c->name : "");
    dictionary_appendsym(sub, gensym("message"), c->message ? c->message : _common_symbols->s_empty);
    dictionary_appendatoms(sub, gensym("argv"), c->argc, c->argv);
    // From here d owns sub.
    return dictionary_appenddictionary(d, gensym("command"), &sub->d_obj);
}

//==============================================================================
// Command groups.

t_jundo_commandgroup *jundo_commandgroup_new(const char *name)
{
    if (!s_group_class)
        return nullptr;
    auto *g = static_cast<t_jundo_commandgroup *>(object_alloc(s_group_class));
    if (!g)
        return nullptr;
    g->entries = linklist_new();
    g->name = text_copy(name);
    // A half-built group goes through the ordinary free function, which therefore has to accept a
    // null list as well as a null name.
    if (!g->entries) {
        object_free(g);
        return nullptr;
    }
    return g;
}

// The free function: the list frees its entries as objects.
static void jundo_commandgroup_free(t_jundo_commandgroup *g)
{
    if (g->entries)
        object_free(g->entries);
    if (g->name)
        sysmem_freeptr(g->name);
    g->entries = nullptr;
    g->name = nullptr;
}

void jundo_commandgroup_setname(t_jundo_commandgroup *g, const char *name)
{
    if (g)
        text_replace(g->name, name);
}

// Borrowed like a command's name: valid until the group is renamed or freed.
const char *jundo_commandgroup_getname(t_jundo_commandgroup *g) { return g ? g->name : nullptr; }

// Counts direct entries only; a nested group counts as one, however many commands it holds.
kro_int jundo_commandgroup_numcommands(t_jundo_commandgroup *g) { return g ? linklist_getsize(g->entries) : 0; }

kro_int jundo_commandgroup_getsize(t_jundo_commandgroup *g) { return jundo_commandgroup_numcommands(g); }

kro_int jundo_commandgroup_push(t_jundo_commandgroup *g, t_object *entry)
{
    if (!g || !entry)
        return -1;
    // Index 0 makes the list a stack: pushing A, B, C leaves C, B, A, and execution runs C first.
    // The group now owns the entry.
    linklist_insertindex(g->entries, entry, 0);
    return 0;
}

kro_int jundo_commandgroup_append(t_jundo_commandgroup *g, t_object *entry)
{
    if (!g || !entry)
        return -1;
    // The list's new index is reduced to 0 for success. Unlike pushed entries, appended ones run
    // in the order they were added.
    return linklist_append(g->entries, entry) < 0 ? -1 : 0;
}

kro_int jundo_commandgroup_pop(t_jundo_commandgroup *g, t_object **entry)
{
    // Cleared up front, so a failed pop leaves null in the caller's variable when one was given.
    if (entry)
        *entry = nullptr;
    if (!g || !entry || linklist_getsize(g->entries) == 0)
        return -1;
    *entry = static_cast<t_object *>(linklist_getindex(g->entries, 0));
    // Chucking removes the entry without freeing it, which passes ownership to the caller; a
    // deleting call would leave *entry dangling.
    linklist_chuckindex(g->entries, 0);
    return 0;
}

kro_int jundo_commandgroup_getindex(t_jundo_commandgroup *g, kro_int index, t_object **entry)
{
    // The entry handed out is still owned by the group. An index out of range gives -1 and does
    // not write *entry.
    if (!g || !entry || index < 0 || index >= linklist_getsize(g->entries))
        return -1;
    *entry = static_cast<t_object *>(linklist_getindex(g->entries, index));
    return *entry ? 0 : -1;
}

kro_int jundo_commandgroup_getcommand(t_jundo_commandgroup *g, kro_int index, t_object **entry)
{
    return jundo_commandgroup_getindex(g, index, entry);
}

kro_int jundo_commandgroup_getargsiftopmatches(t_jundo_commandgroup *g, t_symbol *message, kro_int *argc,
                                               t_atom **argv)
{
    if (!g || !message)
        return -1;
    kro_int n = linklist_getsize(g->entries);
    if (n == 0)
        return -1;
    t_object *entry = nullptr;
    // Top here means the last entry, the one most recently appended, whereas
    // jundo_commandgroup_pop and jundo_topname take index 0.
    kro_int err = jundo_commandgroup_getindex(g, n - 1, &entry);
    if (err)
        return err;
    // A nested group or another message also returns 0, but without writing argc and argv. Callers
    // must set these beforehand to tell a mismatch from a match.
    if (object_classname(entry) != ps_jundo_command)
        return 0;
    auto *c = reinterpret_cast<t_jundo_command *>(entry);
    if (c->message != message)
        return 0;
    return jundo_command_getargs(c, argc, argv);
}

// linklist_funall callback: "execute" to one entry.
static void *execute_entry(t_object *entry, t_object *target)
{
    // Sent by selector, so a nested group runs its own entries through the same call that runs a
    // command.
    if (entry)
        object_method(entry, _common_symbols->s_execute, target);
    return nullptr;
}

kro_int jundo_commandgroup_execute(t_jundo_commandgroup *g, t_object *target)
{
    if (!g)
        return -1;
    // The result of each entry is dropped, so one failing command does not stop those after it,
    // and the return value is 0 for any non-null group.
    linklist_funall(g->entries, as_method(execute_entry), target);
    return 0;
}

// The walk of funall_break: the caller's function and argument.
struct FunallBreak {
    // A non-zero result ends the walk.
    kro_int (*fn)(t_jundo_command *, void *);  // called with each command
    void *arg;                                   // passed through; not owned
};

static kro_int funall_break_entry(t_object *entry, FunallBreak *walk)
{
    if (!entry)
        return 0;
    // Groups are descended into in place, so fn sees only commands, depth first. The nested walk's
    // result is passed up, so a stop inside a nested group also stops the lists around it.
    if (object_classname(entry) == ps_jundo_commandgroup) {
        auto *g = reinterpret_cast<t_jundo_commandgroup *>(entry);
        return linklist_funall_break(g->entries, as_method(funall_break_entry), walk);
    }
    // Whatever is not a group is cast to a command, so entry lists may hold nothing but these two
    // classes.
    return walk->fn(reinterpret_cast<t_jundo_command *>(entry), walk->arg) != 0;
}

kro_int jundo_commandgroup_funall_break(t_jundo_commandgroup *g, method fn, void *arg)
{
    if (!g || !fn)
        return 0;
    // The method pointer is cast back to this signature, so the caller must supply a function of
    // exactly this type. The struct lives on the stack, which suffices because the walk ends
    // before the return.
    FunallBreak walk{fn_cast<kro_int (*)(t_jundo_command *, void *)>(fn), arg};
    return linklist_funall_break(g->entries, as_method(funall_break_entry), &walk);
}

// {"commandgroup": {"name": ..., "commands": [{...}, ...]}} into d.
static kro_int jundo_commandgroup_appendtodictionary(t_jundo_commandgroup *g, t_dictionary *d)
{
    if (!g || !d)
        return -1;
    t_dictionary *sub = dictionary_new();
    if (!sub)
        return -1;
    dictionary_appendstring(sub, gensym("name"), g->name ? g->name : "");
    kro_int n = linklist_getsize(g->entries);
    t_atom *av = n > 0 ? static_cast<t_atom *>(sysmem_newptr(n * static_cast<kro_int>(sizeof(t_atom)))) : nullptr;
    kro_int count = 0;
    // The test of av covers both an empty group and a failed allocation; either way an empty
    // "commands" array is written.
    for (kro_int i = 0; av && i < n; i++) {
        t_dictionary *entry = dictionary_new();
        if (!entry)
            break;
        // Goes by selector too, so a nested group writes its own "commandgroup" dictionary and the
        // dump mirrors the nesting.
        object_method(linklist_getindex(g->entries, i), _common_symbols->s_appendtodictionary, entry);
        // Counts only filled atoms: if the fourth of five dictionaries cannot be made, count is 3
        // and just those are appended.
        atom_setobj(&av[count++], entry);
    }
    // The array takes the entry dictionaries; the dictionary holding it frees them.
    dictionary_appendatoms(sub, gensym("commands"), count, av);
    // Frees only the temporary atom array, not the dictionaries its atoms point to.
    if (av)
        sysmem_freeptr(av);
    return dictionary_appenddictionary(d, _common_symbols->s_commandgroup, &sub->d_obj);
}

//==============================================================================
// Undo objects.

t_jundo *jundo_new(t_object *target)
{
    if (!s_jundo_class)
        return nullptr;
    auto *u = static_cast<t_jundo *>(object_alloc(s_jundo_class));
    if (!u)
        return nullptr;
    // Not owned: jundo_free leaves it alone, so the target must outlive any undo or redo run on
    // this object.
    u->target = target;
    // Each stack is itself a command group whose entries are the steps, which lets push, pop and
    // dump share the group code.
    u->undostack = jundo_commandgroup_new("undostack");
    u->redostack = jundo_commandgroup_new("redostack");
    u->currentcontext = 0;
    u->insideredo = u->insideundo = 0;
    // The free function accepts a missing stack, so whichever of the two was made is released.
    if (!u->undostack || !u->redostack) {
        object_free(u);
        return nullptr;
    }
    return u;
}

// Registered as the class's free function: it releases the stacks with all their steps, but not u
// itself, so owners end a jundo with object_free.
void jundo_free(t_jundo *u)
{
    if (!u)
        return;
    if (u->undostack)
        object_free(u->undostack);
    if (u->redostack)
        object_free(u->redostack);
    u->undostack = u->redostack = nullptr;
}

// The stack a context names, or null for any other value.
static t_jundo_commandgroup *stack_of(t_jundo *u, t_jundo_context context)
{
    if (context == 0)
        return u->undostack;
    if (context == 1)
        return u->redostack;
    return nullptr;
}

kro_int jundo_pushcommand(t_jundo *u, t_jundo_context context, t_jundo_commandgroup *group)
{
    // On -1 the group stays with the caller; once pushed it belongs to the stack.
    if (!u || !group || !stack_of(u, context))
        return -1;
    // A new step makes the undone ones obsolete, so the redo stack is emptied. A running redo is
    // exempt: with steps C and B waiting, redoing C pushes its inverse here, and B must survive.
    if (context == 0 && !u->insideredo && linklist_getsize(u->redostack->entries) > 0)
        linklist_clear(u->redostack->entries);
    return jundo_commandgroup_push(stack_of(u, context), &group->g_ob);
}

kro_int jundo_popcommand(t_jundo *u, t_jundo_context context, t_jundo_commandgroup **group)
{
    if (group)
        *group = nullptr;
    if (!u || !group || !stack_of(u, context))
        return -1;
    t_object *entry = nullptr;
    // The caller owns the popped group. The cast below relies on jundo_pushcommand letting only
    // groups onto the stacks.
    if (jundo_commandgroup_pop(stack_of(u, context), &entry) != 0)
        return -1;
    *group = reinterpret_cast<t_jundo_commandgroup *>(entry);
    return 0;
}

// A new group named like step (asked through its "getname").
static t_jundo_commandgroup *group_named_like(t_jundo_commandgroup *step)
{
    // The name is borrowed from step, but the new group copies it, so step can be freed later.
    auto *name = reinterpret_cast<const char *>(object_method(step, _common_symbols->s_getname));
    return jundo_commandgroup_new(name);
}

kro_int jundo_undo(t_jundo *u)
{
    t_jundo_commandgroup *step = nullptr;
    // The step leaves the stack before it runs, so nothing pushed meanwhile can displace it.
    if (jundo_popcommand(u, 0, &step) != 0)
        return -1;
    t_jundo_commandgroup *inverse = group_named_like(step);
    t_jundo_commandgroup *realredo = u->redostack;
    // If a step runs c1 then c2, the target pushes inverses i1 then i2, leaving i2 at index 0. A
    // later redo thus runs i2 before i1, the reverse order. If no group could be made, the pushes
    // go to the real redo stack.
    if (inverse)
        u->redostack = inverse;  // the target's pushes with context 1 land here
    // A target can ask jundo_getcurrentcontext for the stack its inverses belong on: 1 during an
    // undo, 0 otherwise.
    u->currentcontext = 1;
    u->insideundo = 1;
    jundo_commandgroup_execute(step, u->target);
    object_free(step);
    u->insideundo = 0;
    u->currentcontext = 0;
    // Must come before the push below, which would otherwise insert the inverse group into its own
    // entry list.
    u->redostack = realredo;
    // Pushed even when the target recorded nothing, so the undone step still has a counterpart on
    // the redo stack.
    if (inverse)
        jundo_pushcommand(u, 1, inverse);
    return 0;
}

kro_int jundo_redo(t_jundo *u)
{
    t_jundo_commandgroup *step = nullptr;
    if (jundo_popcommand(u, 1, &step) != 0)
        return -1;
    t_jundo_commandgroup *inverse = group_named_like(step);
    t_jundo_commandgroup *realundo = u->undostack;
    // Mirror of jundo_undo. The current context needs no change, because its resting value 0
    // already names the undo stack.
    if (inverse)
        u->undostack = inverse;  // the target's pushes with context 0 land here
    u->insideredo = 1;
    jundo_commandgroup_execute(step, u->target);
    object_free(step);
    u->undostack = realundo;
    if (inverse)
        jundo_pushcommand(u, 0, inverse);  // inside redo: the redo stack survives
    // Reset only after the push above: with the flag already 0, jundo_pushcommand would clear the
    // remaining redo steps.
    u->insideredo = 0;
    return 0;
}

// While a redo runs, this looks at the temporary group standing in for the undo stack, not at the
// real history.
kro_int jundo_canundo(t_jundo *u) { return u && linklist_getsize(u->undostack->entries) > 0; }

kro_int jundo_canredo(t_jundo *u) { return u && linklist_getsize(u->redostack->entries) > 0; }

const char *jundo_topname(t_jundo *u, t_jundo_context context)
{
    if (!u || !stack_of(u, context))
        return nullptr;
    t_object *top = nullptr;
    if (jundo_commandgroup_getindex(stack_of(u, context), 0, &top) != 0)
        return nullptr;
    // The text belongs to the step on top, so it must be copied if it is needed after that step is
    // popped or freed.
    return reinterpret_cast<const char *>(object_method(top, _common_symbols->s_getname));
}

kro_int jundo_insideundo(t_jundo *u) { return u ? u->insideundo : 0; }

kro_int jundo_insideredo(t_jundo *u) { return u ? u->insideredo : 0; }

t_jundo_context jundo_getcurrentcontext(t_jundo *u) { return u ? u->currentcontext : 0; }

kro_int jundo_appendtodictionary(t_jundo *u, t_dictionary *d)
{
    if (!u || !d)
        return -1;
    t_dictionary *undo = dictionary_new();
    if (!undo)
        return -1;
    t_jundo_commandgroup *stacks[2] = {u->undostack, u->redostack};
    const char *keys[2] = {"undostack", "redostack"};
    for (int i = 0; i < 2; i++) {
        t_dictionary *dump = dictionary_new();
        // A stack whose dictionary cannot be made is left out, and the other is still written.
        // Each key holds a "commandgroup" dictionary, as the group's own dump makes it.
        if (!dump)
            continue;
        jundo_commandgroup_appendtodictionary(stacks[i], dump);
        dictionary_appenddictionary(undo, gensym(keys[i]), &dump->d_obj);
    }
    return dictionary_appenddictionary(d, gensym("undo"), &undo->d_obj);
}

//==============================================================================
// Class set-up.

// Methods of commands and groups, all called from code.
struct UndoMethod {
    // A null name ends a table.
    const char *name;  // selector
    method fn;         // the method (code only)
};

// Commands and groups answer the same three selectors, which lets the list code call an entry
// without knowing its class. A selector added to one table and used on entries belongs in the
// other too.
static const UndoMethod s_command_methods[] = {
    {"execute", as_method(jundo_command_execute)},
    {"getname", as_method(jundo_command_getname)},
    {"appendtodictionary", as_method(jundo_command_appendtodictionary)},
    {nullptr, nullptr},
};

static const UndoMethod s_group_methods[] = {
    {"execute", as_method(jundo_commandgroup_execute)},
    {"getname", as_method(jundo_commandgroup_getname)},
    {"appendtodictionary", as_method(jundo_commandgroup_appendtodictionary)},
    {nullptr, nullptr},
};

static t_class *jundo_make_class(const char *name, method newfn, method freefn, kro_int size, const UndoMethod *methods)
{
    t_class *c = class_new(name, newfn, freefn, size, nullptr, A_CANT, 0);
    if (!c)
        return nullptr;
    // A null table is allowed and adds no methods, as for "jundo" itself. A_CANT marks each method
    // as callable from code only, not by a typed message.
    for (const UndoMethod *m = methods; m && m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    return c;
}

void jundo_initclass(void)
{
    // Makes repeated calls harmless: the classes are registered once.
    if (s_jundo_class)
        return;
    s_jundo_class = jundo_make_class("jundo", as_method(jundo_new), as_method(jundo_free), sizeof(t_jundo), nullptr);
    s_command_class = jundo_make_class("jundo_command", as_method(jundo_command_new), as_method(jundo_command_free), sizeof(t_jundo_command),
                                 s_command_methods);
    s_group_class = jundo_make_class("jundo_commandgroup", as_method(jundo_commandgroup_new),
                               as_method(jundo_commandgroup_free),
                               sizeof(t_jundo_commandgroup), s_group_methods);
    // These must spell the class names given above, or the tests on object_classname would take a
    // group for a command.
    ps_jundo_command = gensym("jundo_command");
    ps_jundo_commandgroup = gensym("jundo_commandgroup");
}
