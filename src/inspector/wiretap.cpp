// wiretap.cpp - watchpoints: the class "wiretap" ("nobox"), the history ring
// "history", the process-wide list of watchpoints in ascending id order and
// the table of ids in use.
//
// Invariant: a live watchpoint is on the list exactly once and, when its id
// is not 0, holds mark id - 1 of the id table; freeing it gives both back. A
// watchpoint acts on its cord's current kernel connection, never on one
// remembered from earlier: a cord is unplugged and plugged again when its
// boxes re-make their outlets, and the old records are gone by then.
//
// The last message, the count, the history and the history switch are
// guarded by the watchpoint's lock: "monitor" runs on whatever thread sends
// through the cord while the main thread reads them for the window. Off the
// main thread the change is announced later, from a queue element.
// Everything else runs on the main thread.

#include "kro/wiretap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "editor/patcherviewcommands.h"
#include "inspector/wiretap_internal.h"
#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "patcher/wiretapcalls.h"
#include "patcher/jpatchline_internal.h"

using kro_native::as_method;

//==============================================================================
// The history ring.

struct _history {
    t_object h_ob;      // object header
    kro_int capacity;   // atoms the storage holds
    kro_int start;      // oldest atom once the ring has wrapped, else 0
    kro_int count;      // atoms held, never above capacity
    t_atom *storage;    // capacity atoms; owned
};

static constexpr kro_int k_history_default = 2048;
static t_class *s_history_class = nullptr;

t_history *history_new(kro_int capacity)
{
    auto *h = s_history_class ? static_cast<t_history *>(object_alloc(s_history_class)) : nullptr;
    if (!h)
        return nullptr;
    h->capacity = capacity < 1 ? k_history_default : capacity;
    h->storage = static_cast<t_atom *>(sysmem_newptrclear(h->capacity * kro_int(sizeof(t_atom))));
    if (!h->storage)
        h->capacity = 0;  // stores nothing; not reported
    return h;
}

static void history_free(t_history *h)
{
    if (h->storage)
        sysmem_freeptr(h->storage);
    h->storage = nullptr;
}

void history_append(t_history *h, kro_int ac, const t_atom *av)
{
    if (!h || !av || h->capacity < 1)
        return;
    for (kro_int i = 0; i < ac; i++) {
        if (h->count + h->start >= h->capacity) {
            h->storage[h->start] = av[i];
            if (++h->start >= h->capacity)
                h->start = 0;
        } else {
            h->storage[h->count++] = av[i];
        }
    }
}

kro_int history_getatom(t_history *h, kro_int pos, t_atom *a)
{
    if (!h || !a || pos < 0 || pos >= h->count)
        return -1;
    kro_int slot = pos + h->start;
    if (slot >= h->capacity)
        slot -= h->capacity;
    *a = h->storage[slot];
    return 0;
}

kro_int history_count(t_history *h) { return h ? h->count : 0; }

void history_clear(t_history *h)
{
    if (h)
        h->count = h->start = 0;
}

// The text of ac atoms into the caller's buffer of size bytes.
static void text_into(kro_int ac, const t_atom *av, char *text, kro_int size)
{
    if (!text || size <= 0)
        return;
    *text = 0;
    if (ac <= 0)
        return;
    kro_int room = size;
    atom_gettext(ac, av, &room, &text, 0);
}

void history_recenttext(t_history *h, kro_int n, char *text, kro_int size)
{
    if (!text || size <= 0)
        return;
    *text = 0;
    if (!h || h->count < 2)
        return;
    if (n == 0)
        n = 3;
    if (n > 16)
        n = 16;
    kro_int k = h->count - 1 < n ? h->count - 1 : n;
    if (k <= 0)
        return;
    t_atom atoms[16];
    for (kro_int i = 0; i < k; i++)
        history_getatom(h, h->count - 2 - i, &atoms[i]);
    text_into(k, atoms, text, size);
}

// The text of ac atoms as a new block (an empty one for no atoms).
static char *text_block(kro_int ac, const t_atom *av, kro_int *length)
{
    char *text = nullptr;
    kro_int size = 0;
    if (ac > 0 && atom_gettext(ac, av, &size, &text, 0) == 0 && text) {
        *length = kro_int(std::strlen(text));
        return text;
    }
    text = static_cast<char *>(sysmem_newptrclear(1));
    *length = 0;
    return text;
}

void history_wholetext(t_history *h, char **text, kro_int *length)
{
    if (!text || !length)
        return;
    std::vector<char> whole;
    auto add = [&whole](kro_int ac, const t_atom *av) {
        kro_int n = 0;
        char *part = text_block(ac, av, &n);
        if (!part)
            return;
        if (!whole.empty() && n > 0)
            whole.push_back(' ');
        whole.insert(whole.end(), part, part + n);
        sysmem_freeptr(part);
    };
    if (h && h->count > 0) {
        if (h->start == 0) {
            add(h->count, h->storage);
        } else {
            add(h->capacity - h->start, h->storage + h->start);  // the older part
            add(h->start, h->storage);                            // the newer part
        }
    }
    if (!*text) {
        *text = static_cast<char *>(sysmem_newptr(kro_int(whole.size()) + 1));
        if (!*text) {
            *length = 0;
            return;
        }
        if (!whole.empty())
            std::memcpy(*text, whole.data(), whole.size());
        (*text)[whole.size()] = 0;
        *length = kro_int(whole.size());
        return;
    }
    if (*length <= 0)
        return;
    size_t n = whole.size() < size_t(*length - 1) ? whole.size() : size_t(*length - 1);
    if (n)
        std::memcpy(*text, whole.data(), n);
    (*text)[n] = 0;
    *length = kro_int(n);
}

//==============================================================================
// A watchpoint.

typedef struct _wiretap {
    t_object w_ob;             // object header
    t_symbol *senderclass;     // class name of sender; the empty symbol without one
    t_object *patcher;         // patcher holding the cord; not owned
    t_object *sender;          // object of the cord's source box; not owned
    t_object *receiver;        // object of the cord's destination box; not owned
    struct _jpatchline *cord;  // the watched cord, which owns this watchpoint; null when made without one
    void *outlet;              // kernel outlet of the connection, as last known; not owned
    kro_int id;                // 1..WIRETAP_MAX_ID, or 0 when the id table was full
    kro_int lastcount;         // atoms of the last message (lock)
    t_atom *lastmessage;       // the last message; owned (lock)
    void *inlet;               // receiver of the connection (inlet record or object), as last known; not owned
    kro_int count;             // messages seen since creation or the last reset (lock)
    t_history *history;        // the ring of atoms; owned (lock)
    kro_int historyon;         // 1: recorded atoms go to the history (lock)
    kro_int flags;             // 0 none, 1 watch, 2 break, 3 both: the connection's flag word
    std::mutex *lock;          // guards the fields marked (lock); owned
    t_qelem *announce;         // announces a change recorded off the main thread; owned
    t_symbol *name;            // registered under this name in "nobox"
} t_wiretap;

static t_class *s_wiretap_class = nullptr;   // "wiretap"; made once, never freed
static t_linklist *s_wiretaps = nullptr;     // every watchpoint, ascending id; items not owned
static uint8_t s_ids[WIRETAP_MAX_ID] = {};   // mark n - 1 is set while id n is in use

static t_wiretap *tap(t_object *x) { return reinterpret_cast<t_wiretap *>(x); }

//==============================================================================
// Ids.

// Takes id when it is free and within range, else the lowest free id; 0 when
// every id is in use. An id outside 1..1000 (from a file) has no mark.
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
    auto *w = tap(x);
    t_outlet *o = nullptr;
    t_object *in = nullptr;
    if (w && watched_connection(w, &o, &in))
        outlet_removemonitor(o, in, _common_symbols->s_monitor, w->flags);
}

//==============================================================================
// Making and freeing.

static void announce_lastmessage(t_wiretap *w);

t_object *wiretap_new(void *outlet, t_object *sender, t_object *receiver, void *inlet, t_object *patcher,
                      struct _jpatchline *cord, kro_int id, kro_int flags)
{
    auto *w = static_cast<t_wiretap *>(s_wiretap_class ? object_alloc(s_wiretap_class) : nullptr);  // zero-filled
    if (!w)
        return nullptr;
    w->lock = new (std::nothrow) std::mutex;
    w->announce = qelem_new(w, as_method(announce_lastmessage));
    if (!w->lock || !w->announce) {
        object_free(w);
        return nullptr;
    }
    w->id = id_take(id);
    w->outlet = outlet;
    w->patcher = patcher;
    w->sender = sender;
    w->senderclass = sender ? object_classname(sender) : _common_symbols->s_empty;
    w->receiver = receiver;
    w->cord = cord;
    w->historyon = 1;
    w->history = history_new(k_history_default);
    w->inlet = inlet;
    w->flags = flags;
    monitor_on(w);
    // A name never given again (unique names are reused after a while), so
    // a deferred call that looks it up never finds a later watchpoint.
    static uint64_t made = 0;
    char name[40];
    snprintf(name, sizeof name, "wiretap-%llu", static_cast<unsigned long long>(++made));
    w->name = gensym(name);
    object_register(_common_symbols->s_nobox, w->name, w);
    list_insert(w);
    tapviewer_addwiretap(&w->w_ob, nullptr);
    return reinterpret_cast<t_object *>(w);
}

// The class free method: the cord has taken the monitor off (wiretap_remove);
// the object system has told the attached rows "free".
static void wiretap_free(t_wiretap *w)
{
    if (w->announce)
        qelem_free(w->announce);
    id_give_back(w->id);
    if (w->lastmessage)
        sysmem_freeptr(w->lastmessage);
    w->lastmessage = nullptr;
    if (s_wiretaps)
        linklist_chuckobject(s_wiretaps, w);
    if (w->history)
        object_free(w->history);
    w->history = nullptr;
    delete w->lock;
    w->lock = nullptr;
}

//==============================================================================
// The process-wide calls.

kro_int wiretap_count(void) { return s_wiretaps ? linklist_getsize(s_wiretaps) : 0; }

t_object *wiretap_getindex(kro_int i)
{
    return s_wiretaps ? static_cast<t_object *>(linklist_getindex(s_wiretaps, i)) : nullptr;
}

void wiretap_redraw(void)
{
    for (kro_int i = 0; i < wiretap_count(); i++) {
        auto *w = static_cast<t_wiretap *>(linklist_getindex(s_wiretaps, i));
        if (w->cord)
            jpatchline_notifychanged(w->cord);
    }
    tapcontroller_redraw();
}

void wiretap_removeall(void)
{
    // Each cord removes its own watchpoint (its views hear "removewiretap",
    // the Watchpoints window loses the row), which also takes it off the
    // list: the cords are gathered first. A watchpoint without a cord
    // belongs to whoever made it and stays.
    std::vector<t_jpatchline *> cords;
    for (kro_int i = 0; i < wiretap_count(); i++)
        if (t_jpatchline *cord = static_cast<t_wiretap *>(linklist_getindex(s_wiretaps, i))->cord)
            cords.push_back(cord);
    for (t_jpatchline *cord : cords)
        jpatchline_removewiretap(cord);
}

//==============================================================================
// What the window reads and changes.

t_symbol *wiretap_getname(t_object *w) { return w ? tap(w)->name : nullptr; }
kro_int wiretap_getid(t_object *w) { return w ? tap(w)->id : 0; }
kro_int wiretap_getflags(t_object *w) { return w ? tap(w)->flags : 0; }
t_symbol *wiretap_getsenderclass(t_object *w) { return w ? tap(w)->senderclass : _common_symbols->s_empty; }
t_object *wiretap_getpatcher(t_object *w) { return w ? tap(w)->patcher : nullptr; }
struct _jpatchline *wiretap_getcord(t_object *w) { return w ? tap(w)->cord : nullptr; }

void wiretap_changeflags(t_object *x, kro_int flags)
{
    t_wiretap *w = tap(x);
    if (!w)
        return;
    w->flags = flags;
    monitor_on(w);
    if (w->cord)
        jpatchline_notifychanged(w->cord);
}

kro_int wiretap_getcount(t_object *x)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    return tap(x)->count;
}

void wiretap_resetcount(t_object *x)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    tap(x)->count = 0;
}

kro_int wiretap_gethistoryon(t_object *x)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    return tap(x)->historyon;
}

void wiretap_sethistoryon(t_object *x, kro_int on)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    tap(x)->historyon = on ? 1 : 0;
}

kro_int wiretap_historycount(t_object *x)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    return history_count(tap(x)->history);
}

void wiretap_clearhistory(t_object *x)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    history_clear(tap(x)->history);
}

void wiretap_recenttext(t_object *x, kro_int n, char *text, kro_int size)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    history_recenttext(tap(x)->history, n, text, size);
}

char *wiretap_wholetext(t_object *x, kro_int *length)
{
    std::lock_guard<std::mutex> g(*tap(x)->lock);
    char *text = nullptr;
    kro_int n = 0;
    history_wholetext(tap(x)->history, &text, &n);
    if (length)
        *length = n;
    return text;
}

//==============================================================================
// Attributes and methods.

// "flags": moves the monitor to the new flags and tells the cord, whose badge shows them.
static kro_int set_flags(t_wiretap *w, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return -1;
    wiretap_changeflags(&w->w_ob, atom_getlong(av));
    return 0;
}

// "lastmessage": a copy of the last message, none when it has no atoms.
static kro_int get_lastmessage(t_wiretap *w, t_object *, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    if (w->lastcount <= 0 || !w->lastmessage) {
        *ac = 0;
        return 0;
    }
    if (!*av || *ac < w->lastcount) {
        *av = static_cast<t_atom *>(sysmem_newptr(w->lastcount * kro_int(sizeof(t_atom))));
        if (!*av) {
            *ac = 0;
            return -1;
        }
    }
    std::memcpy(*av, w->lastmessage, size_t(w->lastcount) * sizeof(t_atom));
    *ac = w->lastcount;
    return 0;
}

// Setting "lastmessage" keeps nothing: it only makes the change announced.
static kro_int set_lastmessage(t_wiretap *, t_object *, kro_int, t_atom *) { return 0; }

static void announce_lastmessage(t_wiretap *w)
{
    object_attr_setvalueof(w, _common_symbols->s_lastmessage, 0, nullptr);
}

// "monitor" (selector, count, atoms): called by the kernel for every message
// on the watched connection while the watch flag is set, on the sending thread.
static void watch_monitor(t_wiretap *w, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 0 || (ac > 0 && !av))
        ac = 0;
    t_atom one;
    kro_int n = 0;
    const t_atom *src = nullptr;
    std::vector<t_atom> joined;
    if (s == _common_symbols->s_bang) {
        atom_setsym(&one, _common_symbols->s_bang);
        n = 1, src = &one;
    } else if (s == _common_symbols->s_int) {
        atom_setlong(&one, ac > 0 ? atom_getlong(av) : 0);
        n = 1, src = &one;
    } else if (s == _common_symbols->s_float) {
        atom_setfloat(&one, double(float(ac > 0 ? atom_getfloat(av) : 0)));
        n = 1, src = &one;
    } else if (ac > 0 && (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT)) {
        n = ac, src = av;
    } else {
        joined.resize(size_t(ac) + 1);
        atom_setsym(&joined[0], s ? s : _common_symbols->s_empty);
        for (kro_int i = 0; i < ac; i++)
            joined[size_t(i) + 1] = av[i];
        n = ac + 1, src = joined.data();
    }
    {
        std::lock_guard<std::mutex> g(*w->lock);
        if (w->lastcount != n || !w->lastmessage) {
            if (w->lastmessage)
                sysmem_freeptr(w->lastmessage);
            w->lastmessage = static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom))));
            w->lastcount = w->lastmessage ? n : 0;
        }
        if (w->lastmessage)
            std::memcpy(w->lastmessage, src, size_t(n) * sizeof(t_atom));
        w->count++;
        if (w->historyon)
            history_append(w->history, n, src);
    }
    // The attached row redraws its cells; it may only be told on the main thread.
    if (systhread_ismainthread())
        announce_lastmessage(w);
    else
        qelem_set(w->announce);
}

static void watch_removemethod(t_wiretap *w) { wiretap_remove(reinterpret_cast<t_object *>(w)); }

static void wiretap_add_attributes(t_class *c)
{
    const kro_int flags = ATTR_FLAG_NOUSERSET;
    if (t_object *a = attr_offset_new("id", _common_symbols->s_long, flags, nullptr, nullptr,
                                      kro_int(offsetof(t_wiretap, id))))
        class_addattr(c, a);
    if (t_object *a = attr_offset_new("flags", _common_symbols->s_long, flags, nullptr, as_method(set_flags),
                                      kro_int(offsetof(t_wiretap, flags))))
        class_addattr(c, a);
    if (t_object *a = attribute_new("lastmessage", _common_symbols->s_atom, flags, as_method(get_lastmessage),
                                    as_method(set_lastmessage)))
        class_addattr(c, a);
}

static void make_history_class()
{
    t_class *c = class_new("history", nullptr, as_method(history_free), kro_int(sizeof(t_history)), nullptr, 0, 0);
    if (!c)
        return;
    class_register(_common_symbols->s_nobox, c);
    s_history_class = c;
}

void wiretap_initclass(void)
{
    if (s_wiretap_class)
        return;
    // Made only by wiretap_new, never by name: no constructor.
    t_class *c = class_new("wiretap", nullptr, as_method(wiretap_free), kro_int(sizeof(t_wiretap)), nullptr, 0, 0);
    if (!c)
        return;
    wiretap_add_attributes(c);
    class_addmethod(c, as_method(watch_monitor), "monitor", A_CANT, 0);
    class_addmethod(c, as_method(watch_removemethod), "remove", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_wiretap_class = c;
    static const t_jpatchline_wiretapcalls calls{wiretap_new, wiretap_remove};
    jpatchline_setwiretapcalls(&calls);  // the cords reach their watchpoints through these
    static const patcherview_watchpointcalls viewcalls{wiretap_count};
    patcherview_setwatchpointcalls(&viewcalls);  // and the patcher views' commands these
    tapwindow_initclasses();  // the window's classes, the binding of "tapcontroller_show" and its preference
    make_history_class();
    if (!s_wiretaps)
        s_wiretaps = linklist_new();
    for (uint8_t &mark : s_ids)
        mark = 0;
}
