// jpatchercontroller.cpp - the editing controller of a patcher: its class,
// transactions and their naming, the undo and redo entry points, the
// functions that record inverses (the vocabulary of undo commands), the
// debugger check, "setdirty" and the undo dump.
//
// Invariants: `transactions` holds the open transactions innermost first and
// owns them; a finished transaction with no entries is dropped, one inside
// another becomes its entry, an outermost one becomes an undo step (in the
// undo object's current context: the redo step under construction while an
// undo runs). Recorded commands name boxes and cords by monikers, which they
// own. Main thread only.
#include "kro/jpatchercontroller.h"

#include <cstring>
#include <vector>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatchline.h"
#include "kro/jundo.h"
#include "kro/kstring.h"
#include "kro/linklist.h"
#include "kro/localize.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "kernel/symname.h"
#include "kernel/msgdebug_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/jpatcherscript_internal.h"

using kro_native::as_method;

// SYM(box) pastes into _common_symbols->s_box, so a misspelt name fails to compile. Selectors
// outside that table are looked up by string with sym().
#define SYM(name) (_common_symbols->s_##name)

namespace {

// Stays null until jpatchercontroller_initclass has registered the class; until then the
// constructor answers null.
t_class *s_controller_class = nullptr;              // "jpatchercontroller"; registered once
t_jpatchercontroller_labelfn s_labelfn = nullptr;   // the menus' command labels; main thread

}  // namespace

//==============================================================================
// Shared helpers.

t_atom jpc_long(kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom jpc_float(double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

t_atom jpc_sym(t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s);
    return a;
}

t_atom jpc_obj(void *o)
{
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

// The objects in the atoms are given away on every path: to the command when it is made, or freed
// here when it is not. A caller must therefore not free or reuse them after the call, whatever the
// result.
kro_int jpc_push(t_jundo_commandgroup *g, const char *name, t_symbol *s, const std::vector<t_atom> &atoms)
{
    t_jundo_command *cmd = jundo_command_new(name, s, kro_int(atoms.size()), atoms.data());
    if (!cmd) {
        for (const t_atom &a : atoms)
            if (a.a_type == A_OBJ && a.a_w.w_obj)
                object_free(a.a_w.w_obj);
        return -1;
    }
    return jundo_commandgroup_push(g, &cmd->c_ob);
}

const char *jpc_localized(t_symbol *key)
{
    // Starts as null so that a lookup that leaves it untouched ends as an empty name; callers
    // never receive a null pointer.
    const char *text = nullptr;
    localize_lookupstring(sym("transactions"), key, &text);
    return text ? text : "";
}

// Resolves the atom to its object first, then has a moniker made for it; *out is left alone on
// failure. The recording functions call this last in their chain of checks, so no moniker is made
// for an item that another check would skip and there is none to free.
bool jpc_moniker_atom(t_jpatchercontroller *c, const t_atom *a, t_atom *out)
{
    t_object *o = jpatchercontroller_boxfromatom(c, a);
    t_dictionary *m = o ? jpatchercontroller_monikerforobject(c, o) : nullptr;
    if (!m)
        return false;
    *out = jpc_obj(m);
    return true;
}

// A null view counts as patching mode.
t_symbol *jpc_rect_for_view(t_object *view)
{
    return view && patcherview_get_presentation(view) ? SYM(presentation_rect) : SYM(patching_rect);
}

// A null av or a count of zero or less leaves the head as it is.
std::vector<t_atom> jpc_join(std::vector<t_atom> head, kro_int ac, const t_atom *av)
{
    if (av && ac > 0)
        head.insert(head.end(), av, av + ac);
    return head;
}

// The atoms come by value because a body takes a writable array; whatever it does to them stays in
// this copy.
kro_int jpc_call(jpc_body body, t_jpatchercontroller *c, const char *selector, std::vector<t_atom> atoms)
{
    return c ? body(c, sym(selector), kro_int(atoms.size()), atoms.data()) : -1;
}

// Reads c->undo without a check, so the controller must not be null.
bool jpc_undoing(t_jpatchercontroller *c) { return jundo_insideundo(c->undo) || jundo_insideredo(c->undo); }

void jpc_addmessages(t_class *c, const jpc_message *table)
{
    for (const jpc_message *m = table; m->name; m++)
        class_addmethod(c, as_method(m->body), m->name, A_GIMME, 0);
}

// A null function is accepted: command transactions then get the empty name.
void jpatchercontroller_setcommandlabelfn(t_jpatchercontroller_labelfn fn) { s_labelfn = fn; }

//==============================================================================
// Life cycle.

t_jpatchercontroller *jpatchercontroller_new(t_jpatcher *p)
{
    if (!s_controller_class)
        return nullptr;
    auto *c = static_cast<t_jpatchercontroller *>(object_alloc(s_controller_class));
    if (!c)
        return nullptr;
    // The patcher is only pointed to; jpatchercontroller_free releases the transactions, the undo
    // object, savebox and savetext, but neither the patcher nor the view.
    c->patcher = p;
    c->undo = jundo_new(&c->c_ob);
    c->transactions = linklist_new();
    c->savebox = c->savetext = nullptr;
    c->view = nullptr;
    c->pasteoffsetx = c->pasteoffsety = 0;
    c->offsetdisabled = c->autoeditnextbox = c->keepnewobjects = 0;
    c->protoname = nullptr;
    c->positionx = c->positiony = 0;
    // Checked only after the fields are set, because object_free runs jpatchercontroller_free,
    // which reads savebox and savetext as well as the two members tested here.
    if (!c->undo || !c->transactions) {
        object_free(c);
        return nullptr;
    }
    return c;
}

void jpatchercontroller_free(t_jpatchercontroller *c)
{
    if (!c)
        return;
    // Each slot may be null, as after a constructor that failed half way, and is cleared once its
    // object is gone.
    for (t_object **slot : {reinterpret_cast<t_object **>(&c->transactions), reinterpret_cast<t_object **>(&c->undo),
                            reinterpret_cast<t_object **>(&c->savebox), reinterpret_cast<t_object **>(&c->savetext)}) {
        if (*slot)
            object_free(*slot);
        *slot = nullptr;
    }
}

//==============================================================================
// Transactions.

kro_int jpatchercontroller_begintransaction(t_jpatchercontroller *c, const char *name)
{
    if (!c)
        return -1;
    t_jundo_commandgroup *g = jundo_commandgroup_new(name ? name : "");
    if (!g)
        return -1;
    jpatchercontroller_pushtransaction(c, g);
    return 0;
}

kro_int jpatchercontroller_begintransaction_localized(t_jpatchercontroller *c, t_symbol *key)
{
    return jpatchercontroller_begintransaction(c, jpc_localized(key));
}

// Without a label function, a command or a label, the transaction still opens, under the empty
// name; only a failed group makes the result -1.
kro_int jpatchercontroller_begintransaction_command(t_jpatchercontroller *c, t_symbol *command)
{
    const char *label = s_labelfn && command ? s_labelfn(command) : nullptr;
    return jpatchercontroller_begintransaction(c, label ? label : "");
}

// Index 0 is the innermost transaction. A null controller and an empty list both give null, and
// the functions that pop or end a transaction rely on that for their own checks.
t_jundo_commandgroup *jpatchercontroller_toptransaction(t_jpatchercontroller *c)
{
    if (!c || linklist_getsize(c->transactions) == 0)
        return nullptr;
    return static_cast<t_jundo_commandgroup *>(linklist_getindex(c->transactions, 0));
}

void jpatchercontroller_pushtransaction(t_jpatchercontroller *c, t_jundo_commandgroup *g)
{
    if (c && g)
        linklist_insertindex(c->transactions, g, 0);
}

t_jundo_commandgroup *jpatchercontroller_poptransaction(t_jpatchercontroller *c)
{
    t_jundo_commandgroup *g = jpatchercontroller_toptransaction(c);
    // Chucking takes the group off the list without freeing it, so it now belongs to the caller.
    if (g)
        linklist_chuckindex(c->transactions, 0);
    return g;
}

// Suppose A is opened, then B inside it. If B ends with two commands, it becomes one entry of A,
// and A then ends with a count of 1 and goes to the undo object. If B ends empty it is freed, and
// when A recorded nothing else A is dropped too: no undo step appears and the dirty flag is not
// touched.
kro_int jpatchercontroller_endtransaction(t_jpatchercontroller *c)
{
    t_jundo_commandgroup *g = jpatchercontroller_poptransaction(c);
    if (!g)
        return -1;
    if (jundo_commandgroup_numcommands(g) == 0) {
        object_free(g);
        return 0;
    }
    if (t_jundo_commandgroup *outer = jpatchercontroller_toptransaction(c)) {
        jundo_commandgroup_push(outer, &g->g_ob);
        return 0;
    }
    t_object *p = &c->patcher->p_ob;
    // The flag must be read before it is set below. If the patcher was clean until now, the step
    // also carries "setdirty 0", so that undoing it restores the clean state; if it was already
    // dirty, nothing is added. Only the outermost transaction does this, so nested groups carry no
    // such command from here.
    if (!jpatcher_get_dirty(p)) {
        t_atom clean = jpc_long(0);
        if (t_jundo_command *cmd = jundo_command_new(nullptr, SYM(setdirty), 1, &clean))
            jundo_commandgroup_append(g, &cmd->c_ob);
    }
    // A push that does not answer 0 leaves the group with this function, which has to free it.
    kro_int result = jundo_pushcommand(c->undo, jundo_getcurrentcontext(c->undo), g);
    if (result != 0)
        object_free(g);
    // Set even when the push failed, since the edits themselves have already been made.
    jpatcher_set_dirty(p, 1);
    return result;
}

// The recorded inverses are run with the controller as their target, which takes back the edits
// made since the transaction opened. The group is off the list before it runs, so nothing recorded
// meanwhile can find it as the top transaction. An enclosing transaction stays open with its own
// entries.
kro_int jpatchercontroller_canceltransaction(t_jpatchercontroller *c)
{
    t_jundo_commandgroup *g = jpatchercontroller_poptransaction(c);
    if (!g)
        return -1;
    jundo_commandgroup_execute(g, &c->c_ob);
    object_free(g);
    return 0;
}

kro_int jpatchercontroller_undo(t_jpatchercontroller *c) { return c ? jundo_undo(c->undo) : -1; }
kro_int jpatchercontroller_redo(t_jpatchercontroller *c) { return c ? jundo_redo(c->undo) : -1; }

//==============================================================================
// Settings.

t_jpatchercontroller *jpatchercontroller_setpatcherview(t_jpatchercontroller *c, t_object *view)
{
    // The view is stored without being taken over; returning c lets the call be chained.
    if (c)
        c->view = view;
    return c;
}

void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *c)
{
    if (c)
        c->autoeditnextbox = 1;
}

void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *c, kro_int flag)
{
    if (c)
        c->keepnewobjects = flag;
}

void jpatchercontroller_setprotoname(t_jpatchercontroller *c, t_symbol *name)
{
    if (c)
        c->protoname = name;
}

void jpatchercontroller_setposition(t_jpatchercontroller *c, double x, double y)
{
    if (c)
        c->positionx = x, c->positiony = y;
}

// The previous value is for restoring: was = disableoffset(c, 1), do the work, then
// disableoffset(c, was). Nested uses then leave the outer setting intact, which resetting to 0
// would not.
kro_int jpatchercontroller_disableoffset(t_jpatchercontroller *c, kro_int flag)
{
    if (!c)
        return 0;
    kro_int was = c->offsetdisabled;
    c->offsetdisabled = flag;
    return was;
}

//==============================================================================
// Naming.

t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *c, const t_atom *a)
{
    return c ? jpatcher_boxfromatom(c->patcher, a) : nullptr;
}

t_dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *c, t_object *obj)
{
    return c ? jpatcher_monikerforobject(c->patcher, nullptr, obj) : nullptr;
}

t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *c, t_object *moniker)
{
    return c ? jpatcher_objectformoniker(c->patcher, moniker) : nullptr;
}

// Changes nothing, so it can be called before an edit to refuse the whole list. Cords, atoms that
// name nothing and boxes without an inner object are passed over, and a null controller or list
// gives 0.
kro_int jpatchercontroller_checkdebugstack(t_jpatchercontroller *c, kro_int ac, const t_atom *av, const char *text)
{
    for (kro_int i = 0; c && av && i < ac; i++) {
        t_object *o = jpatchercontroller_boxfromatom(c, &av[i]);
        // The class test also guards the cast below: only a UI object may be read as a t_jbox.
        if (!o || !class_is_ui(object_class(o)))
            continue;
        t_object *inner = reinterpret_cast<t_jbox *>(o)->object;
        if (inner && msg_stack_contains_object(inner)) {
            object_error(inner, "%s: object in use by debugger", text ? text : "");
            return -1;
        }
    }
    return 0;
}

//==============================================================================
// Recording.

namespace {

// The box an atom names (a cord names none), or null.
t_jbox *box_named(t_jpatchercontroller *c, const t_atom *a)
{
    t_object *o = jpatchercontroller_boxfromatom(c, a);
    return o && class_is_ui(object_class(o)) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

// The value of an attribute, unless it holds objects (a command would take
// them over) -> false.
bool attribute_value(t_object *o, t_symbol *attr, std::vector<t_atom> &out)
{
    kro_int n = 0;
    t_atom *av = nullptr;
    // The call allocates the array, which is why av starts as null and is freed below whether or
    // not the value is usable. On false, out keeps what it held.
    if (object_attr_getvalueof(o, attr, &n, &av) != 0 || !av)
        return false;
    bool plain = true;
    for (kro_int i = 0; i < n; i++)
        plain = plain && av[i].a_type != A_OBJ;
    if (plain)
        out.assign(av, av + n);
    sysmem_freeptr(av);
    return plain;
}

}  // namespace

// Pushes one "setboxrect" per box. For a box at 10, 20 sized 60 by 22 the atoms are: which, 1, the
// moniker, 10., 20., 60., 22. Items that are no box, have no such rect or get no moniker are
// skipped silently, so the result is that of the last push, or 0 when nothing was pushed.
kro_int jpatchercontroller_dosaveboxrects(t_jpatchercontroller *c, t_jundo_commandgroup *g, t_symbol *which,
                                          kro_int ac, const t_atom *av)
{
    if (!c || !g || !which || (ac > 0 && !av))
        return -1;
    kro_int result = 0;
    for (kro_int i = 0; i < ac; i++) {
        t_jbox *b = box_named(c, &av[i]);
        t_rect r{};
        t_atom moniker;
        if (!b || jbox_get_rect_for_sym(&b->b_ob, which, &r) != 0 || !jpc_moniker_atom(c, &av[i], &moniker))
            continue;
        result = jpc_push(g, nullptr, SYM(setboxrect),
                          {jpc_sym(which), jpc_long(1), moniker, jpc_float(r.x), jpc_float(r.y), jpc_float(r.width),
                           jpc_float(r.height)});
    }
    return result;
}

kro_int jpatchercontroller_saveboxrect(t_jpatchercontroller *c, t_jundo_commandgroup *g, kro_int ac, const t_atom *av)
{
    if (!c || !g || ac < 1 || !av)
        return -1;
    // The first atom is always used up, even when it is neither a symbol nor an object. A list
    // that began directly with boxes would lose its first one, and a box object there would be
    // asked for its presentation mode as if it were a view. With only this atom, no boxes follow
    // and the result is 0.
    t_symbol *which = av[0].a_type == A_SYM ? av[0].a_w.w_sym
                      : av[0].a_type == A_OBJ ? jpc_rect_for_view(static_cast<t_object *>(av[0].a_w.w_obj))
                                              : SYM(patching_rect);
    return jpatchercontroller_dosaveboxrects(c, g, which, ac - 1, av + 1);
}

// All patching rects are pushed first, then all presentation rects: three boxes give six commands.
// The second pass is left out when the first does not answer 0.
kro_int jpatchercontroller_savebothboxrects(t_jpatchercontroller *c, t_jundo_commandgroup *g, kro_int ac,
                                            const t_atom *av)
{
    kro_int result = jpatchercontroller_dosaveboxrects(c, g, SYM(patching_rect), ac, av);
    if (result != 0)
        return result;
    return jpatchercontroller_dosaveboxrects(c, g, SYM(presentation_rect), ac, av);
}

// The atoms must hold the cord objects themselves: they are cast directly, and no id or moniker is
// resolved here. Having no cords, or failing to turn them into records, counts as nothing to save
// and gives 0.
kro_int jpatchercontroller_savelines(t_jpatchercontroller *c, t_jundo_commandgroup *g, kro_int ac, const t_atom *av)
{
    if (!c || !g || (ac > 0 && !av))
        return -1;
    std::vector<t_object *> cords;
    for (kro_int i = 0; i < ac; i++)
        if (av[i].a_type == A_OBJ && av[i].a_w.w_obj)
            cords.push_back(static_cast<t_object *>(av[i].a_w.w_obj));
    t_atom *records = nullptr;
    if (cords.empty() || jpatcher_linestodictionaries(c->patcher, kro_int(cords.size()), cords.data(), &records) != 0)
        return 0;
    // The records run parallel to the cords, and a null object marks a cord without one. Only the
    // array is freed below; the dictionaries in it pass to the single "newlines" command.
    std::vector<t_atom> found;
    for (size_t i = 0; i < cords.size(); i++)
        if (records[i].a_w.w_obj)
            found.push_back(records[i]);
    sysmem_freeptr(records);
    return found.empty() ? 0 : jpc_push(g, nullptr, SYM(newlines), found);
}

namespace {

// {"box": record} with "orderbefore" (the id of the box in front) or "orderfront" 1.
t_dictionary *box_entry(t_jbox *b, t_jbox *infront)
{
    t_dictionary *outer = dictionary_new();
    t_dictionary *record = dictionary_new();
    if (!outer || !record) {
        if (outer)
            object_free(outer);
        if (record)
            object_free(record);
        return nullptr;
    }
    jbox_appendtodictionary(b, record);
    if (infront)
        dictionary_appendsym(record, SYM(orderbefore), infront->id);
    else
        dictionary_appendlong(record, SYM(orderfront), 1);
    // The outer dictionary owns the record from here on, so whoever frees the entry frees both.
    dictionary_appenddictionary(outer, SYM(box), &record->d_obj);
    return outer;
}

}  // namespace

// Records what is needed to bring the boxes back: first the cords attached to them as "newlines",
// then the boxes as one "newobjects". The result speaks for the second command only; that of
// savelines is not looked at.
kro_int jpatchercontroller_saveboxes(t_jpatchercontroller *c, t_jundo_commandgroup *g, kro_int ac, const t_atom *av)
{
    if (!c || !g || ac <= 0 || !av)
        return -1;
    t_jpatcher *p = c->patcher;
    kro_int n = 0;
    t_atom *cords = nullptr;
    jpatcher_getsemiconnectedlines(p, ac, av, &n, &cords);
    jpatchercontroller_savelines(c, g, n, cords);
    if (cords)
        sysmem_freeptr(cords);
    // Old marks have to go first, or boxes marked by some earlier use would be saved along with
    // the ones named here.
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, ac, av);
    std::vector<t_object *> order = jpatcher_listitems(p->boxes);
    std::vector<t_atom> atoms{jpc_long(1)};
    // Walks from the front box to the back one, the end of the list being the front. With the
    // order A, B, C and boxes B and C marked, C is written first with "orderfront" 1, then B with
    // "orderbefore" set to C's id. A saved box that another one refers to thus comes earlier in
    // the command. Testing k before the decrement keeps the unsigned index from wrapping and copes
    // with an empty list.
    for (size_t k = order.size(); k-- > 0;) {
        auto *b = reinterpret_cast<t_jbox *>(order[k]);
        kro_int marked = 0;
        jbox_counttemp(b, &marked);
        if (!marked)
            continue;
        t_jbox *infront = k + 1 < order.size() ? reinterpret_cast<t_jbox *>(order[k + 1]) : nullptr;
        if (t_dictionary *entry = box_entry(b, infront))
            atoms.push_back(jpc_obj(entry));
    }
    return jpc_push(g, nullptr, SYM(newobjects), atoms);
}

// Writes one command with a pair of symbols per box: its id, then the id of the box directly in
// front. With the order A, B, C, saving C and A gives C, the empty symbol, A, B. Ids are used
// here, not monikers, so the atoms hold no objects to be taken over.
kro_int jpatchercontroller_savezorders(t_jpatchercontroller *c, t_jundo_commandgroup *g, kro_int ac, const t_atom *av)
{
    if (!c || !g || (ac > 0 && !av))
        return -1;
    std::vector<t_atom> pairs;
    for (kro_int i = 0; i < ac; i++) {
        t_jbox *b = box_named(c, &av[i]);
        if (!b)
            continue;
        void *next = nullptr;
        linklist_next(c->patcher->boxes, b, &next);
        pairs.push_back(jpc_sym(b->id));
        pairs.push_back(jpc_sym(next ? static_cast<t_jbox *>(next)->id : SYM(empty)));
    }
    return jpc_push(g, nullptr, SYM(setzorder), pairs);
}

// Pushes one "setattr" per item, cords included. The atoms are the attribute name, the number of
// values, the values and last the moniker, so a four-part colour gives 4 and the moniker sits at
// index 6. The count is what tells a reader where the values stop. Items whose value cannot be
// read or holds objects are skipped.
kro_int jpatchercontroller_saveattr(t_jpatchercontroller *c, t_jundo_commandgroup *g, kro_int ac, const t_atom *av,
                                    t_symbol *attr)
{
    if (!c || !g || ac <= 0 || !av || !attr)
        return -1;
    kro_int result = 0;
    for (kro_int i = 0; i < ac; i++) {
        t_object *o = jpatchercontroller_boxfromatom(c, &av[i]);
        std::vector<t_atom> value;
        t_atom moniker;
        if (!o || !attribute_value(o, attr, value) || !jpc_moniker_atom(c, &av[i], &moniker))
            continue;
        std::vector<t_atom> atoms{jpc_sym(attr), jpc_long(kro_int(value.size()))};
        atoms.insert(atoms.end(), value.begin(), value.end());
        atoms.push_back(moniker);
        result = jpc_push(g, nullptr, SYM(setattr), atoms);
    }
    return result;
}

// Same layout as jpatchercontroller_saveattr but without a moniker, since the target is the
// controller's own patcher. An unreadable value gives -1 here, as there is no other item to go on
// with.
kro_int jpatchercontroller_savepatcherattr(t_jpatchercontroller *c, t_jundo_commandgroup *g, t_symbol *attr)
{
    std::vector<t_atom> value;
    if (!c || !g || !attr || !attribute_value(&c->patcher->p_ob, attr, value))
        return -1;
    std::vector<t_atom> atoms{jpc_sym(attr), jpc_long(kro_int(value.size()))};
    atoms.insert(atoms.end(), value.begin(), value.end());
    return jpc_push(g, nullptr, SYM(setpatcherattr), atoms);
}

kro_int jpatchercontroller_savetext(t_jpatchercontroller *c, t_jundo_commandgroup *g, const t_atom *box)
{
    t_jbox *b = c && box ? box_named(c, box) : nullptr;
    t_object *field = g && b ? jbox_textfield(b) : nullptr;
    if (!field)
        return -1;
    // The pointer comes from the text field, so the text is copied at once into a string the
    // command can own. A null pointer is recorded as empty text.
    auto *text = reinterpret_cast<const char *>(object_method(field, SYM(getptr)));
    t_string *copy = string_new(text ? text : "");
    t_atom moniker;
    // The moniker is made last, so on failure only the copy is left to free.
    if (!copy || !jpc_moniker_atom(c, box, &moniker)) {
        if (copy)
            object_free(copy);
        return -1;
    }
    // The atoms follow the argument order of jpatchercontroller_entertext: the box, fitwidth as 0,
    // then the text.
    return jpc_push(g, nullptr, SYM(entertext), {moniker, jpc_long(0), jpc_obj(copy)});
}

//==============================================================================
// Messages of the core.

namespace {

// Accepts only a long and turns any non-zero value into 1. The command that
// jpatchercontroller_endtransaction adds for a clean patcher arrives here with 0.
kro_int jpc_setdirty(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != A_LONG)
        return -1;
    jpatcher_set_dirty(&c->patcher->p_ob, av[0].a_w.w_long ? 1 : 0);
    return 0;
}

// Without an argument the flag becomes 0. The answer is the previous flag, not an error code.
kro_int jpc_disableoffset(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontroller_disableoffset(c, ac > 0 && av ? atom_getlong(&av[0]) : 0);
}

kro_int canundo(t_jpatchercontroller *c) { return jundo_canundo(c->undo); }
kro_int canredo(t_jpatchercontroller *c) { return jundo_canredo(c->undo); }
// The second argument picks the side: 0 for the top undo step, 1 for the top redo step.
const char *topundoname(t_jpatchercontroller *c) { return jundo_topname(c->undo, 0); }
const char *topredoname(t_jpatchercontroller *c) { return jundo_topname(c->undo, 1); }

void copyjundo(t_jpatchercontroller *c)
{
    if (!c || !c->undo)
        return;
    t_dictionary *d = dictionary_new();
    // The dictionary and the clipboard object are both temporary. Either may fail to be made, so
    // each is tested and freed on its own below.
    auto *clip = static_cast<t_object *>(object_new(SYM(nobox), SYM(clipboard)));
    if (d && clip) {
        jundo_appendtodictionary(c->undo, d);
        object_method(clip, sym("fromdictionary"), d);
    }
    if (clip)
        object_free(clip);
    if (d)
        object_free(d);
}

// These functions are called with their own C arguments instead of an atom list, so nothing checks
// or converts what a caller passes; it has to match the signature exactly.
struct CodeMessage {
    const char *name;  // selector (code only)
    method fn;
};

const CodeMessage s_code_messages[] = {
    {"begintransaction", as_method(jpatchercontroller_begintransaction)},
    {"endtransaction", as_method(jpatchercontroller_endtransaction)},
    {"canceltransaction", as_method(jpatchercontroller_canceltransaction)},
    {"canundo", as_method(canundo)},
    {"canredo", as_method(canredo)},
    {"topundoname", as_method(topundoname)},
    {"topredoname", as_method(topredoname)},
    {"undo", as_method(jpatchercontroller_undo)},
    {"redo", as_method(jpatchercontroller_redo)},
    {"copyjundo", as_method(copyjundo)},
    {nullptr, nullptr},
};

// The name "setdirty" has to stay in step with the selector that jpatchercontroller_endtransaction
// records, or undoing would no longer reach its handler.
const jpc_message s_core_messages[] = {
    {"disableoffset", jpc_disableoffset},
    {"setdirty", jpc_setdirty},
    {nullptr, nullptr},
};

}  // namespace

// Later calls do nothing once the class exists. If class_new fails, the static stays null and
// another call can try again.
void jpatchercontroller_initclass(void)
{
    if (s_controller_class)
        return;
    // A_CANT leaves the arguments untyped, because the constructor takes a patcher pointer and not
    // atoms.
    t_class *c = class_new("jpatchercontroller", as_method(jpatchercontroller_new),
                           as_method(jpatchercontroller_free), sizeof(t_jpatchercontroller), nullptr, A_CANT, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_jpatchercontroller, obex)));
    // A_CANT keeps these out of reach of messages typed in a patcher; the three tables below are
    // registered as A_GIMME and take atom lists.
    for (const CodeMessage *m = s_code_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    jpc_addmessages(c, g_jpc_ops_messages);
    jpc_addmessages(c, g_jpc_new_messages);
    jpc_addmessages(c, s_core_messages);
    class_register(SYM(nobox), c);
    // Set last, so the constructor sees the class only when its messages are in place and it is
    // registered.
    s_controller_class = c;
}
