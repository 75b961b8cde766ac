// wiretap.cpp - watchpoints: the class "wiretap" ("nobox"), the process-wide
// list of watchpoints in ascending id order and the table of ids in use.
//
// Invariant: a live watchpoint is on the list exactly once and, when its id
// is not 0, holds mark id - 1 of the id table; freeing it gives both back. A
// watchpoint acts on its cord's current kernel connection, never on one
// remembered from earlier: a cord is unplugged and plugged again when its
// boxes re-make their outlets, and the old records are gone by then.
//
// Least form: id, flags and a message count. The last message, the history
// ring and the Watchpoints window come with the rest of this room.
// Main thread, except watch_monitor (the sending thread).

#include "kro/wiretap.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"

using kro_native::as_method;

// One watchpoint. Every field but count belongs to the main thread.
typedef struct _wiretap {
    t_object w_ob;             // object header
    t_symbol *senderclass;     // class name of sender; the empty symbol without one
    t_object *patcher;         // patcher holding the cord; not owned
    t_object *sender;          // object of the cord's source box; not owned
    t_object *receiver;        // object of the cord's destination box; not owned
    struct _jpatchline *cord;  // the watched cord, which owns this watchpoint; null when made without one
    void *outlet;              // kernel outlet of the connection, as last known; not owned
    kro_int id;                // 1..WIRETAP_MAX_ID, or 0 when the id table was full
    void *inlet;               // receiver of the connection (inlet record or object), as last known; not owned
    kro_int count;             // messages seen; bumped on the sending thread (relaxed atomic)
    kro_int flags;             // 0 none, 1 watch, 2 break, 3 both: the connection's flag word
} t_wiretap;

static t_class *s_wiretap_class = nullptr;   // "wiretap"; made once, never freed
static t_linklist *s_wiretaps = nullptr;     // every watchpoint, ascending id; items not owned
static uint8_t s_ids[WIRETAP_MAX_ID] = {};   // mark n - 1 is set while id n is in use

//==============================================================================
// Ids.

// Takes id when it is free and within range, else the lowest free id; 0 when
// every id is in use.
static kro_int id_take(kro_int id)
{
    if (id >= 1 && id <= WIRETAP_MAX_ID && !s_ids[id - 1]) {
        s_ids[id - 1] = 1;
        return id;
    }
    for (kro_int i = 0; i < WIRETAP_MAX_ID; i++) {
        if (!s_ids[i]) {
            s_ids[i] = 1;
            return i + 1;
        }
    }
    return 0;
}

static void id_give_back(kro_int id)
{
    if (id >= 1 && id <= WIRETAP_MAX_ID)
        s_ids[id - 1] = 0;
}

//==============================================================================
// The list.

// Puts w before the first watchpoint with a greater id, so that among equal
// ids (only 0 repeats) the newest is last.
static void list_insert(t_wiretap *w)
{
    kro_int n = linklist_getsize(s_wiretaps), i = 0;
    while (i < n && static_cast<t_wiretap *>(linklist_getindex(s_wiretaps, i))->id <= w->id)
        i++;
    linklist_insertindex(s_wiretaps, w, i);
}

//==============================================================================
// The connection.

// The connection w watches now: its cord's while the cord is plugged in (the
// remembered ends are refreshed from it); for a watchpoint made without a
// cord, the ends it was given. false when there is none.
static bool watched_connection(t_wiretap *w, t_outlet **o, t_object **in)
{
    if (w->cord) {
        if (!w->cord->plugged)
            return false;
        w->outlet = w->cord->outlet;
        w->inlet = w->cord->inlet;
    }
    *o = static_cast<t_outlet *>(w->outlet);
    *in = static_cast<t_object *>(w->inlet);
    return *o && *in;
}

// Makes w the monitor of its connection with its flags (the connection's
// flag word becomes the flags; an earlier monitor is replaced).
static void monitor_on(t_wiretap *w)
{
    t_outlet *o = nullptr;
    t_object *in = nullptr;
    if (watched_connection(w, &o, &in))
        outlet_addmonitor(o, reinterpret_cast<t_object *>(w), in, _common_symbols->s_monitor, w->flags);
}

void wiretap_remove(t_object *x)
{
    auto *w = reinterpret_cast<t_wiretap *>(x);
    t_outlet *o = nullptr;
    t_object *in = nullptr;
    if (w && watched_connection(w, &o, &in))
        outlet_removemonitor(o, in, _common_symbols->s_monitor, w->flags);
}

//==============================================================================
// Making and freeing.

t_object *wiretap_new(void *outlet, t_object *sender, t_object *receiver, void *inlet, t_object *patcher,
                      struct _jpatchline *cord, kro_int id, kro_int flags)
{
    auto *w = static_cast<t_wiretap *>(s_wiretap_class ? object_alloc(s_wiretap_class) : nullptr);  // zero-filled
    if (!w)
        return nullptr;
    w->id = id_take(id);
    w->outlet = outlet;
    w->patcher = patcher;
    w->sender = sender;
    w->senderclass = sender ? object_classname(sender) : _common_symbols->s_empty;
    w->receiver = receiver;
    w->cord = cord;
    w->inlet = inlet;
    w->flags = flags;
    monitor_on(w);
    list_insert(w);
    return reinterpret_cast<t_object *>(w);
}

// The class free method: the cord has taken the monitor off (wiretap_remove).
static void wiretap_free(t_wiretap *w)
{
    id_give_back(w->id);
    linklist_chuckobject(s_wiretaps, w);
}

//==============================================================================
// The process-wide calls.

kro_int wiretap_count(void) { return s_wiretaps ? linklist_getsize(s_wiretaps) : 0; }

void wiretap_redraw(void)
{
    for (kro_int i = 0; i < wiretap_count(); i++) {
        auto *w = static_cast<t_wiretap *>(linklist_getindex(s_wiretaps, i));
        if (w->cord)
            jpatchline_notifychanged(w->cord);
    }
}

void wiretap_removeall(void) {}

//==============================================================================
// Attributes and methods.

// "flags": moves the monitor to the new flags and tells the cord, whose badge shows them.
static kro_int set_flags(t_wiretap *w, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return -1;
    w->flags = atom_getlong(av);
    monitor_on(w);
    if (w->cord)
        jpatchline_notifychanged(w->cord);
    return 0;
}

// "monitor" (selector, count, atoms): called by the kernel for every message
// on the watched connection while the watch flag is set, on the sending thread.
static void watch_monitor(t_wiretap *w, t_symbol *, kro_int, t_atom *)
{
    std::atomic_ref<kro_int>(w->count).fetch_add(1, std::memory_order_relaxed);
}

static void watch_removemethod(t_wiretap *w) { wiretap_remove(reinterpret_cast<t_object *>(w)); }

static void add_attributes(t_class *c)
{
    const kro_int flags = ATTR_FLAG_NOUSERSET;
    if (t_object *a = attr_offset_new("id", _common_symbols->s_long, flags, nullptr, nullptr,
                                      kro_int(offsetof(t_wiretap, id))))
        class_addattr(c, a);
    if (t_object *a = attr_offset_new("flags", _common_symbols->s_long, flags, nullptr, as_method(set_flags),
                                      kro_int(offsetof(t_wiretap, flags))))
        class_addattr(c, a);
}

void wiretap_initclass(void)
{
    if (s_wiretap_class)
        return;
    // Made only by wiretap_new, never by name: no constructor.
    if (!s_wiretaps)
        s_wiretaps = linklist_new();
    if (!s_wiretaps)
        return;
    t_class *c = class_new("wiretap", nullptr, as_method(wiretap_free), kro_int(sizeof(t_wiretap)), nullptr, 0, 0);
    if (!c)
        return;
    add_attributes(c);
    class_addmethod(c, as_method(watch_monitor), "monitor", A_CANT, 0);
    class_addmethod(c, as_method(watch_removemethod), "remove", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_wiretap_class = c;
}
