// thispatcher.cpp - the "thispatcher" object: passes any message on to the
// patcher that holds it, and lends the patcher and its window its two outlets
// for their answers while it does.
//
// Invariants: the reply slots `g_thispatcher_out` and `g_thispatcher_out2`
// hold this object's outlets exactly during one forwarded call and are put
// back to what they held before it, also when the call is left by a stack
// recovery; "#Q" is bound to the thispatcher made last until it gets "end" or
// is freed, so the binding never outlives its object. Messages that replace
// or re-window the patcher ("replace", "patcher", "window" outside a legacy
// load) always run one queue turn later, never inside the call chain that
// asked for them.
//
// Threads: main thread. A message arriving in the timer's context is queued
// to the main thread (defer_medium).
#include "kro/thispatcher.h"

#include <cstdio>

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "objects/creators.h"
#include "objects/objectsupport.h"
#include "kernel/classic_internal.h"
#include "kernel/symbol_internal.h"

using kro_native::as_method;

t_outlet *g_thispatcher_out = nullptr;
t_outlet *g_thispatcher_out2 = nullptr;

namespace {

// A thispatcher object.
struct t_thispatcher {
    t_object t_ob;         // header: one inlet, two outlets
    t_object *t_patcher;   // the patcher ("#P" at creation), or null; not owned, outlives the object
    t_outlet *t_left;      // left outlet: the window's information replies; not owned
    t_outlet *t_right;     // right outlet: the patcher's "path" reply; not owned
    int16_t t_savewindow;  // 1: "save" also writes the patcher's window settings
};

t_messlist *thispatcher_messlist = nullptr;  // class variable; main thread

t_symbol *sym_Q() { return gensym("#Q"); }

// Puts this thispatcher's outlets in the reply slots for one call, and the
// previous contents back afterwards (a forwarded message may reach another
// thispatcher before it returns).
class ReplySlots {
public:
    ReplySlots(t_outlet *left, t_outlet *right) : left_(g_thispatcher_out), right_(g_thispatcher_out2)
    {
        g_thispatcher_out = left;
        g_thispatcher_out2 = right;
    }
    ~ReplySlots()
    {
        g_thispatcher_out = left_;
        g_thispatcher_out2 = right_;
    }
    ReplySlots(const ReplySlots &) = delete;
    ReplySlots &operator=(const ReplySlots &) = delete;

private:
    t_outlet *left_;   // slot contents found on entry
    t_outlet *right_;
};

//==============================================================================
// Forwarding.

// The deferred call: the message goes to the patcher with the slots set.
void thispatcher_forward(t_thispatcher *x, t_symbol *s, int16_t ac, t_atom *av)
{
    if (!x->t_patcher)
        return;
    ReplySlots slots(x->t_left, x->t_right);
    typedmess(x->t_patcher, s, ac, av);
}

// Messages that must never run inside the chain that sent them.
bool always_later(const t_thispatcher *x, t_symbol *s)
{
    if (s == _common_symbols->s_window)
        return sym_Q()->s_thing != &x->t_ob;  // while a legacy file is read: at once
    return s == _common_symbols->s_replace || s == _common_symbols->s_patcher;
}

void *thispatcher_anything(t_thispatcher *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 0 || (ac > 0 && !av))
        ac = 0;
    int16_t count = ac > INT16_MAX ? INT16_MAX : static_cast<int16_t>(ac);
    method fn = as_method(thispatcher_forward);
    if (always_later(x, s))
        defer_low(x, fn, s, count, av);
    else
        defer_medium(x, fn, s, count, av);
    return nullptr;
}

//==============================================================================
// Legacy text, binding and assistance.

void *thispatcher_end(t_thispatcher *x)
{
    (void)x;
    sym_Q()->s_thing = nullptr;
    return nullptr;
}

void *thispatcher_savewindow(t_thispatcher *x, kro_int flag)
{
    x->t_savewindow = flag ? 1 : 0;
    return nullptr;
}

// Writes the lines that make this object again when the text is read back:
// itself, then (when asked) the patcher's window settings addressed to "#Q".
void *thispatcher_save(t_thispatcher *x, t_binbuf *b)
{
    if (!b)
        return nullptr;
    binbuf_vinsert(b, "ss", _common_symbols->s_hash_N, gensym("thispatcher"));
    if (x->t_savewindow) {
        if (x->t_patcher)
            object_method(x->t_patcher, _common_symbols->s_savewindow, b, sym_Q());
        binbuf_vinsert(b, "ssl", sym_Q(), _common_symbols->s_savewindow, 1);
    }
    binbuf_vinsert(b, "ss", sym_Q(), gensym("end"));
    return nullptr;
}

void *thispatcher_assist(t_thispatcher *x, void *box, kro_int kind, kro_int index, char *text)
{
    (void)x, (void)box;
    static const char *const outlets[] = {" Output From window info Messages", " Pathname If patcher Is a File"};
    const char *found = "";
    if (kind == k_assist_inlet)
        found = index == 0 ? " Messages (write,dispose,etc.) to Send to Patcher" : "";
    else if (index >= 0 && index < 2)
        found = outlets[index];
    std::snprintf(text, k_assist_size, "%s", found);
    return nullptr;
}

// The binding of "#Q" must not outlive the object it names.
void *thispatcher_free(t_thispatcher *x)
{
    if (sym_Q()->s_thing == &x->t_ob)
        sym_Q()->s_thing = nullptr;
    return nullptr;
}

struct ThispatcherMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument code of its one argument, or 0 for none
};

const ThispatcherMessage s_thispatcher_messages[] = {
    {"end", as_method(thispatcher_end), 0},
    {"savewindow", as_method(thispatcher_savewindow), A_LONG},
    {"save", as_method(thispatcher_save), A_CANT},
    {"assist", as_method(thispatcher_assist), A_CANT},
    {nullptr, nullptr, 0},
};

void c_thispatcher(void)
{
    c_new(gensym("thispatcher"), as_method(thispatcher_free), sizeof(t_thispatcher), 0, 0);
    for (const ThispatcherMessage *m = s_thispatcher_messages; m->name; m++)
        addmess(m->fn, m->name, m->type, 0);
    addanything(as_method(thispatcher_anything));
    // The patcher and the window object find the reply slots through these.
    symbol_bindvalue(gensym("g_thispatcher_out"), &g_thispatcher_out);
    symbol_bindvalue(gensym("g_thispatcher_out2"), &g_thispatcher_out2);
}

}  // namespace

void *thispatcher_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    auto *x = static_cast<t_thispatcher *>(box_obj_new(&thispatcher_messlist, as_method(c_thispatcher)));
    if (!x)
        return nullptr;
    x->t_patcher = _common_symbols->s_hash_P->s_thing;
    x->t_savewindow = 0;
    x->t_right = outlet_new(x, nullptr);
    x->t_left = outlet_new(x, nullptr);
    sym_Q()->s_thing = &x->t_ob;
    return x;
}
