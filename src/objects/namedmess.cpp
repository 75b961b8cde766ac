// namedmess.cpp - named messages: "send" ("s"), "receive" ("r") and "value"
// ("v"), meeting in one hub of the class "through" per name.
//
// Invariant: a hub lives exactly while its reference count (the send,
// receive and value objects holding it) is above 0, and while it lives its
// name's bound object is the hub. A send costs one outlet call: the send
// holds the hub and every receive's outlet is a plain connection of the
// hub's outlet, newest first, so no name or receiver is looked up per
// message. See namedmess.h for the threads.
#include "objects/namedmess.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jpatcher_accessors.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/objectsupport.h"
#include "kernel/classic_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/windowhooks.h"

using kro_native::as_method;

namespace {

// A send object.
struct t_send {
    t_object s_ob;      // header: its own inlet, no outlets
    t_through *s_hub;   // the hub of its name; holds one reference
};

// A receive object.
struct t_receive {
    t_object r_ob;      // header: its one outlet (and its own inlet only when made unassigned)
    t_through *r_hub;   // the hub it is attached to and holds a reference on, or null (unassigned)
    t_outlet *r_out;    // its outlet; a connection of the hub's outlet while attached
};

// A value object.
struct t_value {
    t_object v_ob;      // header: its own inlet and its one outlet
    t_through *v_hub;   // the hub of its name, where the shared value lives; holds one reference
    t_outlet *v_out;    // its outlet: the shared value goes out here on "bang"
};

constexpr kro_int k_max_value = INT16_MAX;  // most atoms in a shared value (its count is 16-bit)
constexpr int k_local_atoms = 16;       // atoms of a shared value copied on the stack on "bang"

t_symbol *s_preset_sym = nullptr;  // "_preset", made on first use (main thread)
t_symbol *s_send_sym = nullptr;    // "send", made on first use (main thread)

// A count of atoms as the outlets take it.

// The bound object of "#B": the box under construction, for creators' errors.
t_object *box_under_construction(void) { return _common_symbols->s_hash_B->s_thing; }

//==============================================================================
// Finding, holding and releasing hubs.

enum class HubResult { ok, clash, failed };

// Finds or makes the hub of name and takes one reference on it.
HubResult hub_acquire(t_symbol *name, t_through **hub)
{
    t_object *bound = name->s_thing;
    if (bound && (symbol_hasvalue(name) || !through_ishub(bound)))
        return HubResult::clash;
    t_through *h = bound ? reinterpret_cast<t_through *>(bound) : through_new(name);
    if (!h)
        return HubResult::failed;
    h->t_refcount++;
    *hub = h;
    return HubResult::ok;
}

// hub_acquire for a creator: a clash posts fmt (with the name) for the box
// under construction. Null when no hub is held.
t_through *hub_for_creator(t_symbol *name, const char *fmt)
{
    t_through *hub = nullptr;
    if (hub_acquire(name, &hub) == HubResult::clash)
        object_error(box_under_construction(), fmt, name->s_name);
    return hub;
}

// Drops one reference; the last one frees the hub, which unbinds its name.
void hub_release(t_through *h)
{
    if (--h->t_refcount <= 0)
        freeobject(&h->t_ob);
}

// Sends the message of a list-or-anything method through an outlet.
void pass_on(t_outlet *o, t_symbol *s, kro_int ac, t_atom *av)
{
    if (s == ps_list)
        outlet_list(o, s, short_count(ac), av);
    else
        outlet_anything(o, s, short_count(ac), av);
}

//==============================================================================
// The hub ("through").

t_messlist *s_through_class = nullptr;  // class variable of "through"; main thread

void *through_bang(t_through *x) { return outlet_bang(x->t_out); }
void *through_int(t_through *x, kro_int n) { return outlet_int(x->t_out, n); }
void *through_float(t_through *x, double f) { return outlet_float(x->t_out, f); }

void *through_anything(t_through *x, t_symbol *s, kro_int ac, t_atom *av)
{
    pass_on(x->t_out, s, ac, av);
    return nullptr;
}

void *through_free(t_through *x)
{
    if (x->t_count != 0)
        through_newdata(x, 0);
    if (x->t_name && x->t_name->s_thing == &x->t_ob)
        x->t_name->s_thing = nullptr;
    return nullptr;
}

void c_through(void)
{
    c_new(gensym("through"), as_method(through_free), sizeof(t_through), 0, 0);
    addbang(as_method(through_bang));
    addint(as_method(through_int));
    addfloat(as_method(through_float));
    addmess(as_method(through_anything), "list", A_GIMME, 0);
    addmess(as_method(through_anything), "anything", A_GIMME, 0);
}

//==============================================================================
// send.

t_messlist *s_send_class = nullptr;  // class variable of "send"; main thread

void *send_bang(t_send *x) { return outlet_bang(x->s_hub->t_out); }
void *send_int(t_send *x, kro_int n) { return outlet_int(x->s_hub->t_out, n); }
void *send_float(t_send *x, double f) { return outlet_float(x->s_hub->t_out, f); }

void *send_anything(t_send *x, t_symbol *s, kro_int ac, t_atom *av)
{
    pass_on(x->s_hub->t_out, s, ac, av);
    return nullptr;
}

// Appends one captured message to dest with the send object and "send" in
// place of its first two atoms (atoms beyond the second stay).
void preset_append(t_send *x, t_binbuf *dest, std::vector<t_atom> &msg)
{
    if (msg.empty())
        return;
    if (msg.size() < 2)
        msg.resize(2);
    atom_setobj(&msg[0], &x->s_ob);
    atom_setsym(&msg[1], s_send_sym);
    binbuf_insert(dest, nullptr, kro_int(msg.size()), msg.data());
    msg.clear();
}

// Copies every message of captured to dest through preset_append. A
// message is gathered in a growing buffer, so a long one is never cut here
// (binbuf_insert keeps its own limit and says so).
void preset_copy(t_send *x, t_binbuf *captured, t_binbuf *dest)
{
    std::vector<t_atom> msg;
    msg.reserve(256);
    kro_int type = 0, value = 0;
    t_atom a;
    while (binbuf_getatom(captured, &type, &value, &a) == 0) {
        if (a.a_type == A_SEMI)
            preset_append(x, dest, msg);
        else
            msg.push_back(a);
    }
    preset_append(x, dest, msg);
}

// "preset": the preset messages of the objects downstream of every receive
// of the name, captured in a binbuf of our own and copied into the preset
// binbuf as messages to this send.
void *send_preset(t_send *x)
{
    if (!s_preset_sym)
        s_preset_sym = gensym("_preset"), s_send_sym = gensym("send");
    t_object *old = s_preset_sym->s_thing;
    t_binbuf *captured = binbuf_new();
    if (!captured)
        return nullptr;
    s_preset_sym->s_thing = reinterpret_cast<t_object *>(captured);
    try {
        outlet_anything(x->s_hub->t_out, gensym("preset"), 0, nullptr);
        if (old)
            preset_copy(x, captured, reinterpret_cast<t_binbuf *>(old));
    } catch (...) {
        s_preset_sym->s_thing = old;
        freeobject(reinterpret_cast<t_object *>(captured));
        throw;  // a stack-overflow recovery on its way to its recovery point
    }
    s_preset_sym->s_thing = old;
    freeobject(reinterpret_cast<t_object *>(captured));
    return nullptr;
}

void *send_dblclick(t_send *x)
{
    through_dblclick(x->s_hub);
    return nullptr;
}

void *send_assist(t_send *x, void *box, kro_int kind, kro_int index, char *text)
{
    std::snprintf(text, k_assist_size, "Message to Send to receive %s", x->s_hub->t_name->s_name);
    return nullptr;
}

kro_int send_checkin(t_send *x, t_symbol *s) { return 0; }

void *send_free(t_send *x)
{
    if (x->s_hub)
        hub_release(x->s_hub);
    return nullptr;
}

void c_send(void)
{
    c_new(gensym("send"), as_method(send_free), sizeof(t_send), 0, 0);
    addbang(as_method(send_bang));
    addint(as_method(send_int));
    addfloat(as_method(send_float));
    addmess(as_method(send_anything), "list", A_GIMME, 0);
    addmess(as_method(send_anything), "anything", A_GIMME, 0);
    addmess(as_method(send_preset), "preset", 0);
    addmess(as_method(send_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(send_assist), "assist", A_CANT, 0);
    addmess(as_method(send_checkin), "checkin", A_CANT, 0);
}

//==============================================================================
// receive.

t_messlist *s_receive_class = nullptr;  // class variable of "receive"; main thread

// Takes the receive's outlet off its hub and releases the hub.
void receive_detach(t_receive *x)
{
    if (!x->r_hub)
        return;
    outlet_rm(x->r_hub->t_out, reinterpret_cast<t_object *>(x->r_out));
    hub_release(x->r_hub);
    x->r_hub = nullptr;
}

// Hangs the receive's outlet first on hub's outlet; the reference is taken.
void receive_attach(t_receive *x, t_through *hub)
{
    x->r_hub = hub;
    outlet_add(hub->t_out, reinterpret_cast<t_object *>(x->r_out));
}

// The deferred body of "set": the same name changes nothing; the empty
// symbol detaches; a name bound to something else than a hub is refused;
// otherwise the receive moves to the name's hub (made when needed), where it
// is served first.
void *receive_doset(t_receive *x, t_symbol *name, kro_word ac, t_atom *av)
{
    if (x->r_hub && x->r_hub->t_name == name)
        return nullptr;
    if (name == ps_) {
        receive_detach(x);
        return nullptr;
    }
    t_through *hub = nullptr;
    switch (hub_acquire(name, &hub)) {
    case HubResult::clash:
        object_error(&x->r_ob, "%s: already exists", name->s_name);
        return nullptr;
    case HubResult::failed:
        return nullptr;
    case HubResult::ok:
        break;
    }
    receive_detach(x);
    receive_attach(x, hub);
    return nullptr;
}

// "set": deferred to the main thread when it comes from the timer thread.
void *receive_set(t_receive *x, t_symbol *name)
{
    defer(x, as_method(receive_doset), name ? name : ps_, 0, nullptr);
    return nullptr;
}

void *receive_dblclick(t_receive *x)
{
    if (x->r_hub)
        through_dblclick(x->r_hub);
    return nullptr;
}

void *receive_assist(t_receive *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (kind == k_assist_inlet)
        std::snprintf(text, k_assist_size, "set Changes Receive Source (currently %s)",
                      x->r_hub ? x->r_hub->t_name->s_name : "not assigned");
    else
        std::snprintf(text, k_assist_size, "Message Received from send %s", x->r_hub ? x->r_hub->t_name->s_name : "");
    return nullptr;
}

void *receive_free(t_receive *x)
{
    receive_detach(x);
    return nullptr;
}

void c_receive(void)
{
    c_new(gensym("receive"), as_method(receive_free), sizeof(t_receive), 0, 0);
    addmess(as_method(receive_set), "set", A_DEFSYM, 0);
    addmess(as_method(receive_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(receive_assist), "assist", A_CANT, 0);
}

//==============================================================================
// value.

t_messlist *s_value_class = nullptr;  // class variable of "value"; main thread

// Stores head (when given) followed by the ac atoms as the shared value; a
// value longer than a message can carry is cut, with a line saying so.
void value_store(t_value *x, const t_atom *head, kro_int ac, const t_atom *av)
{
    t_through *hub = x->v_hub;
    kro_int lead = head ? 1 : 0;
    if (ac > k_max_value - lead) {
        object_error(&x->v_ob, "value %s: more than %d atoms, the rest is dropped", hub->t_name->s_name,
                     int(k_max_value));
        ac = k_max_value - lead;
    }
    kro_int n = ac + lead;
    if (n != hub->t_count && through_newdata(hub, n) != 0)
        return;
    if (head)
        hub->t_data[0] = *head;
    if (ac > 0)
        std::memcpy(hub->t_data + lead, av, size_t(ac) * sizeof(t_atom));
}

// Sends the atoms as the message they spell (see "bang").
void value_send(t_outlet *o, int16_t n, t_atom *atoms)
{
    if (n == 1) {
        switch (atoms[0].a_type) {
        case A_LONG: outlet_int(o, atoms[0].a_w.w_long); return;
        case A_FLOAT: outlet_float(o, atoms[0].a_w.w_float); return;
        case A_SYM: outlet_anything(o, atoms[0].a_w.w_sym, 0, nullptr); return;
        default: return;
        }
    }
    if (atoms[0].a_type == A_SYM)
        outlet_anything(o, atoms[0].a_w.w_sym, int16_t(n - 1), atoms + 1);
    else
        outlet_list(o, ps_list, n, atoms);
}

// "bang": the shared value out of this object's outlet. The atoms are
// copied first: an object downstream may store a new value in the same hub
// while the receivers are still reading the message.
void *value_bang(t_value *x)
{
    int16_t n = x->v_hub->t_count;
    if (n <= 0 || !x->v_hub->t_data)
        return nullptr;
    t_atom local[k_local_atoms];
    std::vector<t_atom> big;
    t_atom *copy = local;
    if (n > k_local_atoms) {
        big.assign(x->v_hub->t_data, x->v_hub->t_data + n);
        copy = big.data();
    } else {
        std::memcpy(local, x->v_hub->t_data, size_t(n) * sizeof(t_atom));
    }
    value_send(x->v_out, n, copy);
    return nullptr;
}

void *value_int(t_value *x, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    value_store(x, nullptr, 1, &a);
    return nullptr;
}

void *value_float(t_value *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    value_store(x, nullptr, 1, &a);
    return nullptr;
}

void *value_symbol(t_value *x, t_symbol *s)
{
    t_atom a[2];
    atom_setsym(&a[0], ps_symbol);
    atom_setsym(&a[1], s ? s : ps_);
    value_store(x, nullptr, 2, a);
    return nullptr;
}

void *value_list(t_value *x, t_symbol *s, kro_int ac, t_atom *av)
{
    value_store(x, nullptr, ac, av);
    return nullptr;
}

void *value_anything(t_value *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_atom head;
    atom_setsym(&head, s);
    value_store(x, &head, ac, av);
    return nullptr;
}

void *value_dblclick(t_value *x)
{
    through_dblclick(x->v_hub);
    return nullptr;
}

void *value_assist(t_value *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (kind == k_assist_inlet)
        std::snprintf(text, k_assist_size, "int or float Sets Value, bang Causes Output");
    else
        std::snprintf(text, k_assist_size, "Value Shared by All value %s Objects", x->v_hub->t_name->s_name);
    return nullptr;
}

void *value_free(t_value *x)
{
    if (x->v_hub)
        hub_release(x->v_hub);
    return nullptr;
}

void c_value(void)
{
    c_new(gensym("value"), as_method(value_free), sizeof(t_value), 0, 0);
    addbang(as_method(value_bang));
    addint(as_method(value_int));
    addfloat(as_method(value_float));
    addmess(as_method(value_symbol), "symbol", A_DEFSYM, 0);
    addmess(as_method(value_list), "list", A_GIMME, 0);
    addmess(as_method(value_anything), "anything", A_GIMME, 0);
    addmess(as_method(value_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(value_assist), "assist", A_CANT, 0);
}

}  // namespace

//==============================================================================
// The interface.

t_messlist **through_getclass(void) { return &s_through_class; }
t_messlist **send_getclass(void) { return &s_send_class; }
t_messlist **receive_getclass(void) { return &s_receive_class; }
t_messlist *receive_getmesslist(void) { return s_receive_class; }
t_messlist **value_getclass(void) { return &s_value_class; }

kro_int through_ishub(t_object *x)
{
    return x && s_through_class && x->o_messlist == s_through_class + 1;
}

t_through *through_lookup(t_symbol *name)
{
    t_object *bound = symbol_boundobject(name);
    return through_ishub(bound) ? reinterpret_cast<t_through *>(bound) : nullptr;
}

t_through *through_new(t_symbol *name)
{
    auto *x = static_cast<t_through *>(obj_new(&s_through_class, as_method(c_through)));
    if (!x)
        return nullptr;
    x->t_out = outlet_new(x, nullptr);
    if (!x->t_out) {
        freeobject(&x->t_ob);
        return nullptr;
    }
    x->t_name = name;
    name->s_thing = &x->t_ob;
    return x;
}

kro_int through_newdata(t_through *x, kro_int n)
{
    if (x->t_data)
        sysmem_freeptr(x->t_data);
    x->t_data = nullptr;
    x->t_count = 0;
    if (n <= 0)
        return 0;
    x->t_data = static_cast<t_atom *>(sysmem_newptr(kro_int(size_t(n) * sizeof(t_atom))));
    if (!x->t_data)
        return -1;
    x->t_count = int16_t(n);
    return 0;
}

namespace {

// The double-click menu under construction: the objects listed, in item
// order (item n is entry n - 1), and the menu; without a menu, the objects
// of the name as they stand, all of them (whether a chosen one still
// exists). Main thread.
constexpr size_t k_max_listed = 256;
struct t_throughlist {
    t_through *hub;
    std::vector<t_object *> objects;
    std::vector<std::string> *texts;  // the menu's texts, or null for the objects alone
};

// The hub an object of one of the three classes holds; null for any other
// (the method list tells the class, so that a class of another name space
// with one of these names is not taken for it).
t_through *hub_of(t_object *o)
{
    auto is = [o](t_messlist *c) { return c && o->o_messlist == c + 1; };
    if (is(s_send_class))
        return reinterpret_cast<t_send *>(o)->s_hub;
    if (is(s_receive_class))
        return reinterpret_cast<t_receive *>(o)->r_hub;
    if (is(s_value_class))
        return reinterpret_cast<t_value *>(o)->v_hub;
    return nullptr;
}

// patcher_eachdo's visit of one patcher: its own boxes, not those of its
// subpatchers (the walk visits those itself).
kro_int through_listpatcher(t_object *patcher, t_throughlist *list)
{
    // The boxes are walked through their attributes, as the accessors read
    // them: the objects room is built without the patcher room's bodies
    // where the program's core library stands alone (Windows).
    auto attr = [](t_object *x, const char *name) { return object_attr_getobj(x, gensym(name)); };
    for (t_object *box = attr(patcher, "firstobject"); box; box = attr(box, "nextobject")) {
        t_object *o = attr(box, "object");
        if (!o || o == box || hub_of(o) != list->hub || (list->texts && list->objects.size() >= k_max_listed))
            continue;
        t_object *home = attr(box, "patcher");
        if (!home || !ispatcher(home))
            continue;
        if (!list->texts) {
            list->objects.push_back(o);
            continue;
        }
        t_symbol *title = object_attr_getsym(home, gensym("fulltitle"));
        char text[1024];
        snprintf(text, sizeof text, "%s %s (%s)", object_classname(o)->s_name, list->hub->t_name->s_name,
                 title ? title->s_name : "");
        list->objects.push_back(o);
        list->texts->emplace_back(text);
    }
    return 0;
}

}  // namespace

void through_dblclick(t_through *x)
{
    if (!x || !x->t_name)
        return;
    std::vector<std::string> texts;
    t_throughlist list{x, {}, &texts};
    patcher_eachdo(as_method(through_listpatcher), &list);
    if (list.objects.empty())
        return;
    std::vector<const char *> items;
    for (const std::string &t : texts)
        items.push_back(t.c_str());
    kro_int chosen = kro_upcall(kro_windowhooks.popup_texts, kro_int(items.size()), items.data());
    if (chosen <= 0 || size_t(chosen) > list.objects.size())
        return;
    // The menu ran the program's loop: the chosen object, or its patcher,
    // may have gone meanwhile (and this object with it). It is shown only
    // when it is still one of the name's objects in an open patcher.
    t_object *o = list.objects[size_t(chosen - 1)];
    t_throughlist now{list.hub, {}, nullptr};
    patcher_eachdo(as_method(through_listpatcher), &now);
    if (std::find(now.objects.begin(), now.objects.end(), o) != now.objects.end())
        kro_upcall(kro_windowhooks.object_show, 1, &o);
}

void *send_new(t_symbol *name)
{
    t_through *hub = hub_for_creator(name, "%s: already exists");
    if (!hub)
        return nullptr;
    auto *x = static_cast<t_send *>(box_obj_new(&s_send_class, as_method(c_send)));
    if (!x) {
        hub_release(hub);
        return nullptr;
    }
    x->s_hub = hub;
    return x;
}

void *receive_new(t_symbol *name)
{
    bool named = name && name != ps_;
    t_through *hub = named ? hub_for_creator(name, "%s: already exists") : nullptr;
    if (named && !hub)
        return nullptr;
    auto *x = static_cast<t_receive *>(box_obj_new(&s_receive_class, as_method(c_receive)));
    if (x)
        x->r_out = outlet_new(x, nullptr);
    if (!x || !x->r_out) {
        if (x)
            freeobject(&x->r_ob);
        if (hub)
            hub_release(hub);
        return nullptr;
    }
    // A named receive shows no inlet; the box reads the flag when it is built.
    reinterpret_cast<t_class *>(s_receive_class->m_sym)->c_noinlet = named ? 1 : 0;
    if (hub)
        receive_attach(x, hub);
    return x;
}

void *value_new(t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1 || av[0].a_type != A_SYM) {
        object_error(box_under_construction(), "value: new: missing or bad arguments");
        return nullptr;
    }
    t_symbol *name = av[0].a_w.w_sym;
    t_through *hub = hub_for_creator(name, "value: %s: already exists");
    if (!hub)
        return nullptr;
    auto *x = static_cast<t_value *>(box_obj_new(&s_value_class, as_method(c_value)));
    if (x)
        x->v_out = outlet_new(x, nullptr);
    if (!x || !x->v_out) {
        if (x)
            freeobject(&x->v_ob);
        hub_release(hub);
        return nullptr;
    }
    x->v_hub = hub;
    if (ac > 1)
        value_store(x, nullptr, ac - 1, av + 1);
    return x;
}
