// notify.cpp - patcher notifications and redraw: boxes, cords and the
// patcher name each change with a symbol; the patcher keeps its own
// bookkeeping in step (scripting-name table, pvar links, new-object log,
// cords of a box that moved or went away) and hands [name, object] to every
// view as "boxnotify", "linenotify" or "patchernotify". Box repaints are
// flagged on the box and collected by the patcher's paced redraw element.
// Also the setters that only store a value and announce it: the file name
// ("filename") and the background lock ("setbglock").
//
// Invariants: delivery always happens on the main thread: a change made on
// another thread is copied and queued at the head of the low-priority queue,
// bound to the patcher (dropped if the patcher goes first). Pvar connections
// always run later than the table change, from the low-priority queue. Every
// walk over views, boxes or cords works on a snapshot and re-checks that an
// item is still listed before it is used (boxes and cords only once some box
// or cord has left a list during the walk: jpatcher_unlinkcount).
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kro/class.h"
#include "kro/attrattr.h"
#include "kro/commonsyms.h"
#include "kro/defaults.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/locatefile.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kernel/outlet_record.h"
#include "patcher/cordindex.h"
#include "patcher/iobox_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatchline_internal.h"
#include "settings/defaults_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

// The tinge shown while boxes are moved in one view of a patcher with
// several views; owned (a reference list), or null. Main thread.
static t_linklist *s_current_tinge = nullptr;

//==============================================================================
// Snapshots.

// The list's objects in order (no null item), taken in one walk.
static std::vector<t_object *> notify_snapshot(t_linklist *list)
{
    std::vector<t_object *> out = jpatcher_listitems(list);
    std::erase(out, nullptr);
    return out;
}

static bool notify_listed(t_linklist *list, t_object *o) { return list && linklist_objptr2index(list, o) >= 0; }

// Whether o, taken from list when the unlink count was `unlinked`, is still
// listed: looked up only once some box or cord has left a list since (a
// notification may free boxes and cords).
static bool still_listed(t_linklist *list, t_object *o, kro_word unlinked)
{
    return jpatcher_unlinkcount() == unlinked || notify_listed(list, o);
}

// selector [name, object] to every view still listed.
static void tell_views(t_jpatcher *p, t_symbol *selector, kro_int ac, t_atom *av)
{
    for (t_object *view : notify_snapshot(p->views)) {
        if (notify_listed(p->views, view))
            object_method_typed(view, selector, ac, av, nullptr);
    }
}

//==============================================================================
// Pvars.

// The pvars of a patcher by name, so that a notice about a name reaches the
// pvars of that name without a call to every pvar of the patcher (a document
// of n named boxes and n pvars made n*n calls). Made from the patcher's list
// at the first notice after a pvar came or changed its name (a pvar learns
// its name after it is listed), each name's pvars in list order; a pvar that
// goes leaves it at once. Each listed object tells its name through
// "pvarname"; while an object that cannot is listed, every notice goes to
// every listed object, in list order. Main thread.
namespace {

struct PvarIndex {
    bool made = false;     // byName is up to date with the list
    bool foreign = false;  // some listed object does not tell its name
    std::unordered_map<t_symbol *, std::vector<t_object *>> byName;  // in list order
    std::unordered_map<t_object *, t_symbol *> nameOf;               // every pvar in byName
};

std::unordered_map<const t_jpatcher *, PvarIndex> s_pvars;

using t_pvarname_fn = t_symbol *(*)(t_object *);

t_symbol *ps_pvarname() { return gensym("pvarname"); }

PvarIndex &pvar_index(t_jpatcher *p)
{
    PvarIndex &ix = s_pvars[p];
    if (ix.made)
        return ix;
    ix = PvarIndex{};
    ix.made = true;
    for (t_object *pvar : notify_snapshot(p->pvars)) {
        method fn = zgetfn(pvar, ps_pvarname());
        if (!fn) {
            ix.foreign = true;
            continue;
        }
        t_symbol *name = kro_native::fn_cast<t_pvarname_fn>(fn)(pvar);
        ix.byName[name].push_back(pvar);
        ix.nameOf[pvar] = name;
    }
    return ix;
}

}  // namespace

// Each listed pvar of that name hears the notice as a message (the class
// lives in a room above and answers "connectsym", "disconnectsym" and
// "clearconnectsym", and acts only on its own name). A pvar that goes during
// the notices hears none after it went.
static void each_pvar(t_jpatcher *p, t_symbol *name, const char *notice)
{
    if (!p || !name || !p->pvars)
        return;
    t_symbol *msg = gensym(notice);
    PvarIndex &ix = pvar_index(p);
    if (ix.foreign) {
        for (t_object *pvar : notify_snapshot(p->pvars))
            object_method(pvar, msg, name);
        return;
    }
    auto named = ix.byName.find(name);
    if (named == ix.byName.end())
        return;
    const std::vector<t_object *> those = named->second;  // a notice may make or free pvars
    for (t_object *pvar : those) {
        auto still = s_pvars.find(p);
        if (still == s_pvars.end() || !still->second.nameOf.count(pvar))
            continue;
        object_method(pvar, msg, name);
    }
}

void jpatcher_connectpvars(t_jpatcher *p, t_symbol *name) { each_pvar(p, name, "connectsym"); }
void jpatcher_disconnectpvars(t_jpatcher *p, t_symbol *name) { each_pvar(p, name, "disconnectsym"); }
void jpatcher_clearpvars(t_jpatcher *p, t_symbol *name) { each_pvar(p, name, "clearconnectsym"); }

void jpatcher_addpvar(t_jpatcher *p, t_object *pvar)
{
    if (p && pvar && p->pvars) {
        linklist_append(p->pvars, pvar);
        s_pvars[p].made = false;  // its name is not known yet
    }
}

void jpatcher_deletepvar(t_jpatcher *p, t_object *pvar)
{
    if (!p || !pvar || !p->pvars)
        return;
    linklist_chuckobject(p->pvars, pvar);
    auto ix = s_pvars.find(p);
    if (ix == s_pvars.end())
        return;
    auto named = ix->second.nameOf.find(pvar);
    if (named == ix->second.nameOf.end())
        return;
    std::vector<t_object *> &those = ix->second.byName[named->second];
    std::erase(those, pvar);
    ix->second.nameOf.erase(named);
}

// "pvarrenamed": a listed pvar changed its name.
void jpatcher_pvarrenamed(t_jpatcher *p, t_object *pvar)
{
    if (p && pvar)
        s_pvars[p].made = false;
}

void jpatcher_forgetpvars(t_jpatcher *p) { s_pvars.erase(p); }

// Queued pvar steps: the name travels as the selector.
static void connect_deferred(t_jpatcher *p, t_symbol *name, kro_int, t_atom *) { jpatcher_connectpvars(p, name); }
static void disconnect_deferred(t_jpatcher *p, t_symbol *name, kro_int, t_atom *)
{
    jpatcher_disconnectpvars(p, name);
}

//==============================================================================
// Delivery of box notifications.

static bool notify_has_name(t_jbox *b) { return b->varname && b->varname != SYM(empty); }

// The box-name table moved to one of about four times the slots once it
// holds more than two names a slot, so that a look-up never walks a long
// slot list: a document of many named boxes costs the same per name.
static void names_grow(t_jpatcher *p)
{
    t_hashtab *old = p->boxnames;
    if (p->boxnamecount <= 2 * old->ht_slotcount)
        return;
    t_hashtab *bigger = hashtab_new(4 * old->ht_slotcount + 1);
    if (!bigger)
        return;  // the table keeps working, only slower
    hashtab_flags(bigger, HASHTAB_FLAG_REFERENCE);
    kro_int n = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(old, &n, &keys);
    for (kro_int i = 0; i < n; i++) {
        t_object *box = nullptr;
        if (hashtab_lookup(old, keys[i], &box) == 0)
            hashtab_store(bigger, keys[i], box);
    }
    sysmem_freeptr(keys);
    p->boxnames = bigger;
    hashtab_chuck(old);
}

// Whether a notice about a name can reach anyone: with no pvar listed, none
// is queued (a pvar made later finds its box by itself), so that a document
// of thousands of named boxes leaves no queue of idle notices behind it.
static bool has_pvars(t_jpatcher *p) { return linklist_getsize(p->pvars) > 0; }

// "varname_unset" or "free": the box's name leaves the table.
static void name_unset(t_jpatcher *p, t_jbox *b)
{
    t_symbol *name = b->varname;
    jbox_namesreleased();
    object_notify(p, SYM(varname_unset), name);
    t_object *holder = jpatcher_getnamedbox(p, name);
    if (holder == &b->b_ob && hashtab_chuckkey(p->boxnames, name) == 0)
        p->boxnamecount--;
    if (has_pvars(p))
        defer_low(p, as_method(disconnect_deferred), name, 0, nullptr);
}

static void name_set(t_jpatcher *p, t_jbox *b)
{
    t_symbol *name = b->varname;
    if (hashtab_chuckkey(p->boxnames, name) == 0)  // a previous holder gives way
        p->boxnamecount--;
    if (hashtab_store(p->boxnames, name, &b->b_ob) == 0)
        p->boxnamecount++;
    names_grow(p);
    if (has_pvars(p))
        defer_low(p, as_method(connect_deferred), name, 0, nullptr);
    object_notify(p, SYM(varname_set), name);
}

static void cords_follow_box(t_jpatcher *p, t_jbox *b, t_symbol *name)
{
    if (!p->lines || linklist_getsize(p->lines) == 0)
        return;
    bool gone = name == SYM(free);
    if (!gone && name != SYM(patching_rect))
        return;
    // An outlet with many cords into this box is sorted once: the places its
    // sort reads are the same for each of them.
    std::unordered_set<void *> sorted;
    for (t_jpatchline *l : cordindex_at(p, b)) {
        if (!cordindex_has(p, b, l))  // freed by an earlier cord's notification
            continue;
        if (gone) {
            object_free(l);
            continue;
        }
        jpatchline_updateinletnum(l);
        jpatchline_updateoutletnum(l);
        if (l->box2 == b && l->outlet && l->box1 && sorted.insert(l->outlet).second)
            jbox_sort_outlet(l->box1, l->outlet);
        object_method(l, SYM(straighten));
        jpatcher_linenotify(p, &l->l_ob, SYM(linechanged));
    }
}

static void deliver_box(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 2 || !av)
        return;
    t_symbol *name = atom_getsym(&av[0]);
    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(&av[1]));
    if (!b)
        return;
    if (name == SYM(free) && p->newobjects)
        linklist_chuckobject(p->newobjects, b);
    if ((name == SYM(varname_unset) || name == SYM(free)) && notify_has_name(b) && p->boxnames)
        name_unset(p, b);
    else if (name == SYM(varname_set) && notify_has_name(b) && p->boxnames)
        name_set(p, b);
    (void)s;
    tell_views(p, SYM(boxnotify), 2, av);
    cords_follow_box(p, b, name);
}

static void deliver_line(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac >= 2 && av)
        tell_views(p, SYM(linenotify), 2, av);
}

static void deliver_patcher(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac >= 2 && av)
        tell_views(p, SYM(patchernotify), 2, av);
}

//==============================================================================
// Entry points.

// [name, object] delivered now on the main thread, else copied and queued at
// the head of the low-priority queue (bound to the patcher) for the main thread.
static void post_change(t_jpatcher *p, method deliver, t_symbol *name, t_object *obj)
{
    if (!p || !name || !obj)
        return;
    t_atom av[2];
    atom_setsym(&av[0], name);
    atom_setobj(&av[1], obj);
    if (systhread_ismainthread())
        kro_native::fn_cast<void (*)(t_jpatcher *, t_symbol *, kro_int, t_atom *)>(deliver)(p, name, 2, av);
    else
        defer_front(p, deliver, name, 2, av);
}

void jpatcher_boxnotify(t_jpatcher *p, t_jbox *b, t_symbol *name)
{
    post_change(p, as_method(deliver_box), name, reinterpret_cast<t_object *>(b));
}

void jpatcher_linenotify(t_jpatcher *p, t_object *line, t_symbol *name)
{
    post_change(p, as_method(deliver_line), name, line);
}

void jpatcher_patchernotify(t_jpatcher *p, t_symbol *name)
{
    post_change(p, as_method(deliver_patcher), name, p ? &p->p_ob : nullptr);
}

void jpatcher_viewnotify(void) {}

void jpatcher_redraw(t_jpatcher *p) { jpatcher_patchernotify(p, SYM(redraw)); }

void jpatcher_deleteobj(t_jpatcher *p, t_jbox *b)
{
    if (!p || !b)
        return;
    jpatcher_boxnotify(p, b, SYM(free));
    object_free(b);
}

// Boxes whose freeing waits for the main thread's sends to end, in the order
// asked; the boxes are not owned (a box freed meanwhile leaves the queue:
// its entry is passed over). Main thread.
struct t_waitingbox {
    t_jpatcher *p;         // the box's patcher; not owned
    t_jbox *b;             // the box; not owned
    bool unlinked;         // b has left p's box list: p's freeing does not free it
    void (*fn)(t_jpatcher *, t_jbox *); // frees b
    kro_word serial;       // the entry's number: it stands while s_waitingboxes gives b this number
};
static std::deque<t_waitingbox> s_waiting;
static std::unordered_map<const t_jbox *, kro_word> s_waitingboxes;  // each waiting box and its entry's number
static kro_word s_waitingserial = 0;                                 // the number of the last entry

static bool still_waiting(const t_waitingbox &w)
{
    auto at = s_waitingboxes.find(w.b);
    return at != s_waitingboxes.end() && at->second == w.serial;
}

// The sends have ended: the waiting boxes go, first asked first. Each is
// taken off before it is freed (freeing may send, and ask for more).
static void run_waiting(void)
{
    while (!s_waiting.empty()) {
        t_waitingbox w = s_waiting.front();
        s_waiting.pop_front();
        if (!still_waiting(w))
            continue;
        s_waitingboxes.erase(w.b);
        w.fn(w.p, w.b);
    }
}

static void wait_for_sends(t_jpatcher *p, t_jbox *b, bool unlinked, void (*fn)(t_jpatcher *, t_jbox *))
{
    s_waiting.push_back({p, b, unlinked, fn, ++s_waitingserial});
    s_waitingboxes[b] = s_waitingserial;
    outlet_aftersends(run_waiting);
}

static bool must_wait(void) { return outlet_nesting() > 0 && systhread_ismainthread(); }

void jpatcher_deletebox_aftersends(t_jpatcher *p, t_jbox *b)
{
    if (!p || !b)
        return;
    if (!must_wait()) {
        jpatcher_deleteobj(p, b);
        return;
    }
    if (s_waitingboxes.count(b))
        return;
    for (t_jpatchline *cord : cordindex_at(p, b))
        object_free(cord);
    wait_for_sends(p, b, false, jpatcher_deleteobj);
}

void jpatcher_releasebox_aftersends(t_jpatcher *p, t_jbox *b)
{
    if (!p || !b)
        return;
    if (!must_wait()) {
        object_free(b);
        return;
    }
    jpatcher_unlinkbox(p, &b->b_ob);
    wait_for_sends(p, b, true, [](t_jpatcher *, t_jbox *gone) { object_free(gone); });
}

// Patchers let go of while a send was under way, waiting to be freed; first
// let go first. Owned (no box holds them any more). Main thread.
static std::deque<t_jpatcher *> s_waitingpatchers;

static void run_waitingpatchers(void)
{
    while (!s_waitingpatchers.empty()) {
        t_jpatcher *p = s_waitingpatchers.front();
        s_waitingpatchers.pop_front();
        object_free(p);
    }
}

void jpatcher_freepatcher_aftersends(t_jpatcher *p)
{
    if (!p)
        return;
    if (!must_wait()) {
        object_free(p);
        return;
    }
    // Out of its box (its inlets and outlets, which were the box's, go now)
    // and its cords cut: a message passing through it stops where it is, and
    // nothing of it reaches the box or what the box holds next.
    for (t_object *box : jpatcher_listitems(p->boxes))
        jiobox_detach(reinterpret_cast<t_jbox *>(box));
    p->box = nullptr;
    for (t_object *cord : jpatcher_listitems(p->lines))
        object_free(cord);
    s_waitingpatchers.push_back(p);
    outlet_aftersends(run_waitingpatchers);
}

void jpatcher_deletebox_patchergone(t_jpatcher *p)
{
    std::vector<t_jbox *> unlinked;
    for (const t_waitingbox &w : s_waiting)
        if (w.p == p && w.unlinked && still_waiting(w))
            unlinked.push_back(w.b);
    for (t_jbox *b : unlinked)
        object_free(b);  // leaves the list (jpatcher_deletebox_gone)
}

void jpatcher_deletebox_gone(t_jbox *b)
{
    s_waitingboxes.erase(b);  // its entry is passed over
}

kro_int jpatcher_grabfocus(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p || argc < 1 || !argv)
        return -1;
    auto *b = reinterpret_cast<t_jbox *>(atom_getobj(&argv[0]));
    if (b)
        jpatcher_boxnotify(p, b, SYM(grabfocus));
    return 0;
}

void jpatcher_addboxlistener(t_jpatcher *p, t_object *listener)
{
    if (!p || !listener)
        return;
    if (!p->boxlisteners) {
        p->boxlisteners = linklist_new();
        linklist_flags(p->boxlisteners, LINKLIST_FLAG_REFERENCE);
    }
    linklist_append(p->boxlisteners, listener);
}

void jpatcher_removeboxlistener(t_jpatcher *p, t_object *listener)
{
    if (!p || !listener || !p->boxlisteners)
        return;
    linklist_chuckobject(p->boxlisteners, listener);
    if (linklist_getsize(p->boxlisteners) == 0) {
        linklist_chuck(p->boxlisteners);
        p->boxlisteners = nullptr;
    }
}

//==============================================================================
// Redraw.

void jpatcher_redrawqfn(t_jpatcher *p)
{
    if (!p || !p->boxes)
        return;
    const kro_word unlinked = jpatcher_unlinkcount();
    for (t_object *o : notify_snapshot(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        if (!still_listed(p->boxes, o, unlinked) || b->redrawlevel == 0)
            continue;
        char level = b->redrawlevel;
        b->redrawlevel = 0;
        jpatcher_boxnotify(p, b, (level & 1) ? SYM(redrawcontents) : SYM(redraw));
    }
}

//==============================================================================
// Name changes.

void jpatcher_appendnamechange(t_jpatcher *p, t_symbol *oldname, t_symbol *newname)
{
    if (p && p->namechanges && oldname && newname)
        dictionary_appendsym(p->namechanges, oldname, newname);
}

t_symbol *jpatcher_getnamechange(t_jpatcher *p, t_symbol *name)
{
    t_symbol *renamed = nullptr;
    if (p && p->namechanges && name && dictionary_getsym(p->namechanges, name, &renamed) == 0 && renamed)
        return renamed;
    return name;
}

//==============================================================================
// Setters that store and announce.

// Longest file name text kept for the patcher's name, terminator included.
static constexpr kro_int FILENAME_TEXT_SIZE = 512;

// The name is the file name without the suffix of the JSON document type (a
// suffix registered as "nosub", such as a help file's, stays). A patcher read
// from an old-format document loses any patcher-document suffix from its name
// and keeps the file name apart, so that it has no JSON file name of its own
// until it is saved.
void jpatcher_filename(t_jpatcher *p, const char *name, int16_t path)
{
    if (!p || !name)
        return;
    char copy[FILENAME_TEXT_SIZE];
    strncpy_zero(copy, name, FILENAME_TEXT_SIZE);
    const t_fourcc json = KRO_FOURCC('J', 'S', 'O', 'N');
    fileformat_stripsuffix(copy, &json, 1);
    p->pathid = path;
    if (p->oldformat) {
        t_fourcc types[TYPELIST_SIZE];
        int16_t count = 0;
        typelist_make(types, TYPELIST_KROFILES, &count);
        fileformat_stripsuffix(copy, types, count);
        p->name = gensym(copy);
        p->legacyfilename = gensym(name);
    } else {
        p->name = gensym(copy);
        p->filename = gensym(name);
    }
    jpatcher_patchernotify(p, SYM(filepath));
    jpatcher_patchernotify(p, SYM(title));
}

// The message "filename" (file name text, path id, format kind): the loader
// sends it to what it loaded; the format kind is not used.
static void jpatcher_filename_mess(t_jpatcher *p, const char *name, kro_word path)
{
    jpatcher_filename(p, name, int16_t(path));
}

void jpatcher_setbglocked(t_jpatcher *p, kro_int locked)
{
    if (!p)
        return;
    p->bglocked = char(locked);
    jpatcher_patchernotify(p, SYM(bglocked));
}

//==============================================================================
// The patcher's "notify": its views' own notifications.

static kro_int view_index(t_jpatcher *p, void *view) { return linklist_objptr2index(p->views, view); }

static void drop_current_tinge(void)
{
    if (s_current_tinge)
        object_free(s_current_tinge);
    s_current_tinge = nullptr;
}

// New tinges for view in the other views; kept as the current tinge when moving.
static void recompute_tinges(t_jpatcher *p, t_object *view, kro_int keep)
{
    kro_int count = linklist_getsize(p->views);
    t_linklist *t = jpatcher_checktinge(p, view, count, view_index(p, view), keep);
    if (keep) {
        drop_current_tinge();
        s_current_tinge = t;
    } else if (t) {
        object_free(t);
    }
}

// obj has the attribute name and that attribute has a "defaultname".
static bool takes_default(t_object *obj, t_symbol *name)
{
    return object_attr_attr_get(obj, name, gensym("defaultname")) != nullptr;
}

// A changed object default reaches the patcher and its boxes of that class.
static void apply_default(t_jpatcher *p, const t_defaults_change *change)
{
    if (!change || !change->classname || !change->attrname)
        return;
    if (object_classname(p) == change->classname && takes_default(&p->p_ob, change->attrname))
        defaults_setdefaultvalue(&p->p_ob, change);
    const kro_word unlinked = jpatcher_unlinkcount();
    for (t_object *box : notify_snapshot(p->boxes)) {
        if (still_listed(p->boxes, box, unlinked) && object_classname(box) == change->classname &&
            takes_default(box, change->attrname))
            defaults_setdefaultvalue(box, change);
    }
}

void jpatcher_notify(t_jpatcher *p, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    (void)s;
    if (!p || !msg)
        return;
    if (msg == gensym("defaultvaluechanged")) {
        apply_default(p, static_cast<const t_defaults_change *>(data));
        return;
    }
    if (msg == gensym("inspectorchange"))
        return;  // would mark the patcher dirty: "dirty" keeps its creation value (nothing is saved)
    if (!sender || view_index(p, sender) < 0 || linklist_getsize(p->views) < 2)
        return;
    auto *view = static_cast<t_object *>(sender);
    if (msg == SYM(startdrag)) {
        p->dragging = 1;
    } else if (msg == gensym("enddrag")) {
        p->dragging = 0;
        recompute_tinges(p, view, 0);
    } else if (msg == SYM(attr_modified)) {
        auto *attr = static_cast<t_object *>(data);
        if (!p->dragging && attr && static_cast<t_symbol *>(object_method(attr, gensym("getname"))) == SYM(selectedboxes))
            recompute_tinges(p, view, 0);
    } else if (msg == gensym("startmoveboxes")) {
        recompute_tinges(p, view, 1);
    } else if (msg == gensym("endmoveboxes")) {
        if (s_current_tinge)
            jpatcher_fadetinges(s_current_tinge);  // frees the list
        s_current_tinge = nullptr;
    }
}

//==============================================================================
// Set-up.

// Messages of the patcher class, all called from code.
struct NotifyMessage {
    const char *name;  // selector
    method fn;         // the method
};

static const NotifyMessage s_notify_messages[] = {
    {"patchernotify", as_method(jpatcher_patchernotify)},
    {"deleteobj", as_method(jpatcher_deleteobj)},
    {"addpvar", as_method(jpatcher_addpvar)},
    {"deletepvar", as_method(jpatcher_deletepvar)},
    {"pvarrenamed", as_method(jpatcher_pvarrenamed)},
    {"notify", as_method(jpatcher_notify)},
    {"filename", as_method(jpatcher_filename_mess)},
    {nullptr, nullptr},
};

void jpatcher_notify_addmethods(t_class *c)
{
    for (const NotifyMessage *m = s_notify_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    class_addmethod(c, as_method(jpatcher_grabfocus), "grabfocus", A_GIMME, 0);
    jbox_set_boxnotify_fn(jpatcher_boxnotify);
    jbox_set_namechange_fn(jpatcher_appendnamechange);
}
