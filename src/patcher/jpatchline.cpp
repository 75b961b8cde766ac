// jpatchline.cpp - patch cords: the class "jpatchline" ("nobox"), making and
// freeing cords, their kernel connections, midpoints, hit testing, colour,
// paint records, watchpoints and their "patchline" dictionary record.
//
// Invariant: `plugged` is set exactly while the kernel connection from
// `outlet` to `inlet` exists, and after every connection the source outlet's
// connections are ordered by their receivers' inlet positions
// (jbox_sort_outlet). A cord whose ends cannot be found is never made: the
// constructor posts why and returns null, so that a document keeps loading
// without it. Every cord without midpoints of its own reads one shared empty
// midpoint block (s_emptytrail), never written or freed; a cord gets a block
// of its own when its first midpoint comes. Main thread only.

#include "kro/jpatchline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/inlet.h"
#include "kro/jbox.h"
#include "kro/jdraw.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objectbox.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/cordindex.h"
#include "patcher/viewgraphicshooks.h"
#include "patcher/wiretapcalls.h"
#include "kernel/inlet_record.h"
#include "kernel/outlet_record.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/objectbox_internal.h"
#include "kernel/outlet_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_jpatchline_class = nullptr;  // "jpatchline"; main thread, made once
// Paint records by cord type; the records live for the program (plain memory).
static std::unordered_map<t_symbol *, t_jpatchline_paintmethod *> *s_paintmethods = nullptr;
static t_symbol *ps_savewatchpoints = nullptr;  // "savewatchpoints", the preference; made once

enum { TRAIL_MIN_CAPACITY = 10, TRAIL_GROW = 20, MIDPOINT_MAX_VALUES = 1024 };

//==============================================================================
// Announcements.

// Announces the change name for l to its patcher's views.
static void jpatchline_announce(t_jpatchline *l, t_symbol *name)
{
    if (l && l->patcher)
        jpatcher_linenotify(l->patcher, reinterpret_cast<t_object *>(l), name);
}

static void free_path(t_jpatchline *l)
{
    jgraphics_path_destroy(reinterpret_cast<t_jpath *>(l->path));
    l->path = nullptr;
}

void jpatchline_notifychanged(t_jpatchline *l)
{
    if (!l)
        return;
    free_path(l);
    jpatchline_announce(l, SYM(linechanged));
}

//==============================================================================
// Finding the boxes at the ends.

// The id a box id was renamed to during the current paste, or id itself.
static t_symbol *renamed(t_jpatcher *p, t_symbol *id)
{
    t_symbol *to = nullptr;
    if (p->namechanges && dictionary_getsym(p->namechanges, id, &to) == KRO_ERR_NONE && to && to->s_name[0])
        return to;
    return id;
}

// The box an end atom names: a box id (translated through the paste's
// renamings) or scripting name, or (from the system's own callers, never
// from a record) the box itself as an object atom. A cord
// record's end that holds an object (a dictionary or a list where the id
// belongs) names no box, and the object is not looked at.
static t_jbox *resolve_box(t_jpatcher *p, const t_atom *a, bool record)
{
    if (a->a_type == A_OBJ && record)
        return nullptr;
    if (a->a_type == A_OBJ)
        return jbox_isjbox(a->a_w.w_obj) ? reinterpret_cast<t_jbox *>(a->a_w.w_obj) : nullptr;
    if (a->a_type != A_SYM)
        return nullptr;
    t_symbol *name = renamed(p, a->a_w.w_sym);
    t_object *box = jpatcher_getboxfromid(p, name);
    if (!box)
        box = jpatcher_getnamedbox(p, name);
    return reinterpret_cast<t_jbox *>(box);
}

//==============================================================================
// Midpoint block.

// The midpoints of every cord that has none of its own: count 0 and room
// for TRAIL_MIN_CAPACITY points, read like a cord's own block (plug-ins read
// the trail through the public record), never written and never freed. Most
// cords never get a midpoint, and a block each would cost more than the cord.
struct t_emptytrail {
    t_jpatchline_trail head;                // count 0, capacity TRAIL_MIN_CAPACITY
    t_pt rest[TRAIL_MIN_CAPACITY - 1];      // the remaining room, all zero
};
static t_emptytrail s_emptytrail = {{0, TRAIL_MIN_CAPACITY, {}}, {}};

static t_jpatchline_trail *trail_new(kro_int capacity)
{
    if (capacity < TRAIL_MIN_CAPACITY)
        capacity = TRAIL_MIN_CAPACITY;
    size_t bytes = offsetof(t_jpatchline_trail, points) + sizeof(t_pt) * size_t(capacity);
    auto *t = static_cast<t_jpatchline_trail *>(sysmem_newptrclear(kro_int(bytes)));
    if (t)
        t->capacity = capacity;
    return t;
}

static bool trail_isshared(const t_jpatchline_trail *t) { return t == &s_emptytrail.head; }

// Frees a cord's own block; the shared empty one stays.
static void trail_free(t_jpatchline_trail *t)
{
    if (t && !trail_isshared(t))
        sysmem_freeptr(t);
}

static kro_int trail_count(const t_jpatchline *l) { return l->trail ? l->trail->count : 0; }

// Makes room for one more point, in a block of the cord's own. false when
// memory runs out (nothing changed).
static bool trail_reserve_one(t_jpatchline *l)
{
    if (l->trail && !trail_isshared(l->trail) && l->trail->count < l->trail->capacity)
        return true;
    // The shared block stands for the block of minimum room a cord was given.
    kro_int capacity = !l->trail ? TRAIL_GROW : trail_isshared(l->trail) ? TRAIL_MIN_CAPACITY
                                                                      : l->trail->capacity + TRAIL_GROW;
    t_jpatchline_trail *bigger = trail_new(capacity);
    if (!bigger)
        return false;
    if (l->trail) {
        bigger->count = l->trail->count;
        std::memcpy(bigger->points, l->trail->points, sizeof(t_pt) * size_t(l->trail->count));
        trail_free(l->trail);
    }
    l->trail = bigger;
    return true;
}

//==============================================================================
// End points.

kro_int jpatchline_startpoint(t_jpatchline *l, t_pt *p)
{
    t_rect r{};
    if (!l || !p || !l->box1 || jbox_ioplacement(l->box1, nullptr, l->outletnum, &r, nullptr, 1) != 0)
        return -1;
    const t_rect &b = l->box1->patching_rect;
    p->x = b.x + r.x + 0.5 * r.width;
    p->y = b.y + r.y + r.height - 1;
    return 0;
}

kro_int jpatchline_endpoint(t_jpatchline *l, t_pt *p)
{
    t_rect r{};
    if (!l || !p || !l->box2 || jbox_ioplacement(l->box2, nullptr, l->inletnum, &r, nullptr, 0) != 0)
        return -1;
    const t_rect &b = l->box2->patching_rect;
    p->x = b.x + r.x + 0.5 * r.width;
    p->y = b.y + r.y;
    return 0;
}

//==============================================================================
// Midpoint editing.

kro_int jpatchline_insertsegment(t_jpatchline *l, kro_int index, double x, double y)
{
    if (!l)
        return -1;
    if (!trail_reserve_one(l))
        return KRO_ERR_OUT_OF_MEMORY;
    t_jpatchline_trail *t = l->trail;
    if (index < 0 || index > t->count)
        index = t->count;
    std::memmove(&t->points[index + 1], &t->points[index], sizeof(t_pt) * size_t(t->count - index));
    t->points[index] = t_pt{x, y};
    t->count++;
    jpatchline_notifychanged(l);
    return 0;
}

kro_int jpatchline_removesegment(t_jpatchline *l, kro_int index)
{
    if (!l || trail_count(l) == 0)
        return 0;
    t_jpatchline_trail *t = l->trail;
    if (index < 0 || index >= t->count)
        index = t->count - 1;
    std::memmove(&t->points[index], &t->points[index + 1], sizeof(t_pt) * size_t(t->count - index - 1));
    t->count--;
    jpatchline_notifychanged(l);
    return 0;
}

kro_int jpatchline_dosetmidpoint(t_jpatchline *l, kro_int index, double x, double y)
{
    if (!l || trail_count(l) == 0)
        return -1;
    t_jpatchline_trail *t = l->trail;
    if (index < 0 || index >= t->count)
        index = t->count - 1;
    t_pt prev{};
    bool have_prev = index > 0 ? (prev = t->points[index - 1], true) : jpatchline_startpoint(l, &prev) == 0;
    const double thresh = l->straightthresh;
    if (thresh > 0 && have_prev) {
        double dx = std::fabs(prev.x - x), dy = std::fabs(prev.y - y);
        if (dx > dy) {  // mostly horizontal: hold the height of the previous point
            if (index > 0 && dy <= thresh)
                y = prev.y;
        } else if (dx <= thresh) {  // mostly vertical: hold its x
            x = prev.x;
        }
    }
    t->points[index] = t_pt{x, y};
    return 0;
}

kro_int jpatchline_setmidpoint(t_jpatchline *l, kro_int index, double x, double y)
{
    kro_int err = jpatchline_dosetmidpoint(l, index, x, y);
    if (err == 0)
        jpatchline_notifychanged(l);
    return err;
}

kro_int jpatchline_offsetmidpoints(t_jpatchline *l, double dx, double dy)
{
    if (!l)
        return -1;
    for (kro_int i = 0; i < trail_count(l); i++) {
        l->trail->points[i].x += dx;
        l->trail->points[i].y += dy;
    }
    jpatchline_dostraighten(l, 0);
    jpatchline_notifychanged(l);
    return 0;
}

kro_int jpatchline_settrail(t_jpatchline *l, kro_int argc, t_atom *argv)
{
    if (!l || argc < 0 || (argc > 0 && !argv))
        return -1;
    kro_int n = argc / 2;
    if (!l->trail || l->trail->capacity < n || (n > 0 && trail_isshared(l->trail))) {
        t_jpatchline_trail *t = trail_new(n);
        if (!t)
            return KRO_ERR_OUT_OF_MEMORY;
        trail_free(l->trail);
        l->trail = t;
    }
    if (!trail_isshared(l->trail))
        l->trail->count = n;
    const t_pt offset = l->patcher ? l->patcher->pasteoffset : t_pt{0, 0};
    for (kro_int i = 0; i < n; i++) {
        double x = double(float(atom_getfloat(&argv[2 * i]))) + offset.x;
        double y = double(float(atom_getfloat(&argv[2 * i + 1]))) + offset.y;
        jpatchline_dosetmidpoint(l, i, x, y);
    }
    jpatchline_straightenends(l);
    jpatchline_notifychanged(l);
    return 0;
}

// Holds the end midpoint m on the iolet point's x when it lies within 6 units;
// first, a midpoint level with its neighbour goes onto that x outright.
static char straighten_end(t_pt *m, const t_pt &neighbour, bool have, const t_pt &iolet)
{
    if (!have)
        return 0;
    if (m->y == neighbour.y)
        m->x = iolet.x;
    bool near = iolet.x - 6 < m->x && m->x < iolet.x + 6;
    if (near)
        m->x = iolet.x;
    return near ? 1 : 0;
}

void jpatchline_straightenends(t_jpatchline *l)
{
    if (!l || trail_count(l) < 2)
        return;
    t_jpatchline_trail *t = l->trail;
    t_pt s{}, e{};
    bool have_s = jpatchline_startpoint(l, &s) == 0, have_e = jpatchline_endpoint(l, &e) == 0;
    l->straightstart = straighten_end(&t->points[0], t->points[1], have_s, s);
    l->straightend = straighten_end(&t->points[t->count - 1], t->points[t->count - 2], have_e, e);
    jpatchline_dostraighten(l, 0);
}

void jpatchline_dostraighten(t_jpatchline *l, kro_int notify)
{
    if (!l || trail_count(l) < 2)
        return;
    t_jpatchline_trail *t = l->trail;
    t_pt p{};
    bool applied = false;
    if (l->straightstart && jpatchline_startpoint(l, &p) == 0) {
        t->points[0].x = p.x;
        applied = true;
    }
    if (l->straightend && jpatchline_endpoint(l, &p) == 0) {
        t->points[t->count - 1].x = p.x;
        applied = true;
    }
    if (applied && notify)
        jpatchline_notifychanged(l);
}

//==============================================================================
// Hit testing.

kro_int rect_intersectsrect(const t_rect *a, const t_rect *b)
{
    if (!a || !b || a->width <= 0 || a->height <= 0)
        return 0;
    return b->x < a->x + a->width && b->y < a->y + a->height && a->x < b->x + b->width && a->y < b->y + b->height;
}

namespace {
struct fpt {
    float x, y;
};
}  // namespace

static bool zero_to_one(float v) { return v >= 0.0f && v <= 1.0f; }

// Whether segment p1-p2 meets segment p3-p4, end points included. Parallel
// segments (a point among them) meet only where p2 is p3.
static bool segments_meet(fpt p1, fpt p2, fpt p3, fpt p4)
{
    if (p2.x == p3.x && p2.y == p3.y)
        return true;
    const fpt d1{p2.x - p1.x, p2.y - p1.y}, d2{p4.x - p3.x, p4.y - p3.y};
    const float divisor = d1.x * d2.y - d2.x * d1.y;
    if (divisor == 0.0f)
        return false;
    const float along1 = ((p1.y - p3.y) * d2.x - (p1.x - p3.x) * d2.y) / divisor;
    if (!zero_to_one(along1))
        return false;
    return zero_to_one(((p1.y - p3.y) * d1.x - (p1.x - p3.x) * d1.y) / divisor);
}

kro_int jpatchline_lineintersectsrect(const t_pt *a, const t_pt *b, const t_rect *r)
{
    if (!a || !b || !r)
        return 0;
    const fpt p{float(a->x), float(a->y)}, q{float(b->x), float(b->y)};
    const float left = float(r->x), top = float(r->y);
    const float right = float(r->x + r->width), bottom = float(r->y + r->height);
    if ((p.x < left && q.x < left) || (p.x > right && q.x > right) || (p.y < top && q.y < top) ||
        (p.y > bottom && q.y > bottom))
        return 0;  // both ends beyond the same side
    const fpt tl{left, top}, tr{right, top}, bl{left, bottom}, br{right, bottom};
    return segments_meet(p, q, tl, bl) || segments_meet(p, q, tl, tr) || segments_meet(p, q, bl, br) ||
           segments_meet(p, q, tr, br);
}

// The first segment of l that crosses r, or -1: segment i ends at midpoint i
// and starts at the midpoint before it (the start point for segment 0); the
// segment numbered by the midpoint count runs on to the end point.
static kro_int hit_segment(t_jpatchline *l, const t_rect *r)
{
    const kro_int n = trail_count(l);
    t_pt from{};
    bool have_from = jpatchline_startpoint(l, &from) == 0;
    for (kro_int i = 0; i < n; i++) {
        const t_pt &to = l->trail->points[i];
        if (have_from && jpatchline_lineintersectsrect(&from, &to, r))
            return i;
        from = to;
        have_from = true;
    }
    t_pt end{};
    if (l->box2 && have_from && jpatchline_endpoint(l, &end) == 0 && jpatchline_lineintersectsrect(&from, &end, r))
        return n;
    return -1;
}

//==============================================================================
// Looks.

void jpatchline_sethidden(t_jpatchline *l, kro_int flag)
{
    if (!l)
        return;
    l->hidden = flag != 0;
    jpatchline_announce(l, SYM(hidden));
}

static bool same_color(const t_jrgba &a, const t_jrgba &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

void jpatchline_getcolor(t_jpatchline *l, t_jrgba *c)
{
    if (!l || !c)
        return;
    *c = (l->owncolor || !l->patcher) ? l->color : l->patcher->default_plcolor;
}

void jpatchline_setcolor(t_jpatchline *l, const t_jrgba *c)
{
    if (!l || !c)
        return;
    l->color = *c;
    l->owncolor = !(l->patcher && same_color(*c, l->patcher->default_plcolor));
    jpatchline_announce(l, SYM(color));
}

void jpatchline_pulsate(t_jpatchline *l, kro_int n)
{
    if (!l)
        return;
    l->pulsate = char(n);
    jpatchline_announce(l, SYM(pulsate));
}

void jpatchline_addpaintmethod(t_symbol *type, t_jpatchline_paintfn fn, double width, double highlightwidth)
{
    if (!type)
        return;
    auto *rec = static_cast<t_jpatchline_paintmethod *>(sysmem_newptrclear(sizeof(t_jpatchline_paintmethod)));
    if (!rec)
        return;
    *rec = t_jpatchline_paintmethod{fn, width, highlightwidth};
    if (!s_paintmethods)
        s_paintmethods = new std::unordered_map<t_symbol *, t_jpatchline_paintmethod *>();
    (*s_paintmethods)[type] = rec;  // an earlier record is dropped, not freed: a plug-in may hold it
}

t_jpatchline_paintmethod *jpatchline_getpaintmethod(t_symbol *type)
{
    if (!type || !s_paintmethods)
        return nullptr;
    auto it = s_paintmethods->find(type);
    return it == s_paintmethods->end() ? nullptr : it->second;
}

//==============================================================================
// Watchpoints.

static const t_jpatchline_wiretapcalls *s_wiretapcalls = nullptr;  // installed by the watchpoints

void jpatchline_setwiretapcalls(const t_jpatchline_wiretapcalls *calls) { s_wiretapcalls = calls; }

void jpatchline_addwiretap(t_jpatchline *l, kro_int id, kro_int flags)
{
    if (!l)
        return;
    if (l->wiretap) {
        wiretap_set_flags(l->wiretap, flags);
        jpatchline_announce(l, SYM(linechanged));
        return;
    }
    t_object *sender = l->box1 ? jbox_getobject(l->box1) : nullptr;
    t_object *receiver = l->box2 ? jbox_getobject(l->box2) : nullptr;
    if (!s_wiretapcalls || !s_wiretapcalls->make)
        return;
    l->wiretap = s_wiretapcalls->make(l->outlet, sender, receiver, l->inlet, reinterpret_cast<t_object *>(l->patcher),
                                      l, id, flags);
    if (l->wiretap)
        jpatchline_announce(l, SYM(addwiretap));
}

// Takes the watchpoint off the connection and frees it.
static void drop_wiretap(t_jpatchline *l)
{
    if (s_wiretapcalls && s_wiretapcalls->remove)
        s_wiretapcalls->remove(l->wiretap);
    object_free(l->wiretap);
    l->wiretap = nullptr;
}

void jpatchline_removewiretap(t_jpatchline *l)
{
    if (!l || !l->wiretap)
        return;
    jpatchline_announce(l, SYM(removewiretap));
    drop_wiretap(l);
}

void jpatchline_disablewiretap(t_jpatchline *l)
{
    if (!l)
        return;
    if (l->wiretap)
        wiretap_set_flags(l->wiretap, 0);
    jpatchline_announce(l, SYM(linechanged));
}

// The record's watchpoint: only both keys together make one.
static void restore_wiretap(t_jpatchline *l, t_dictionary *d)
{
    kro_int id = 0, flags = 0;
    if (dictionary_getlong(d, SYM(watchpoint_id), &id) == KRO_ERR_NONE &&
        dictionary_getlong(d, SYM(watchpoint_flags), &flags) == KRO_ERR_NONE)
        jpatchline_addwiretap(l, id, flags);
}

//==============================================================================
// Types through patcher boundaries.

// The first outlet record among the connections arriving at in, or null.
static t_outlet *incoming_outlet(t_inlet *in)
{
    for (t_dll *d = in->i_backlist; d; d = d->d_next)
        if (d->d_source && outlet_isrecord(d->d_source))
            return d->d_source;
    return nullptr;
}

t_symbol *outlet_gets2(void *outlet, t_object **owner, kro_int *ordinal)
{
    auto *o = static_cast<t_outlet *>(outlet);
    for (int depth = 0; o && depth < 256; depth++) {  // depth bound: a feeder loop cannot hang us
        if (!o->o_feeder) {
            if (ordinal)
                *ordinal = outlet_ordinal(o);
            return o->o_type;
        }
        t_inlet *in = o->o_feeder;
        if (!jbox_isinlet(in))
            return nullptr;
        o = incoming_outlet(in);
        if (o && owner)
            *owner = o->o_owner;
    }
    return nullptr;
}

t_symbol *jpatchline_gettype(t_jpatchline *l) { return l && l->outlet ? outlet_gets2(l->outlet, nullptr, nullptr) : nullptr; }

//==============================================================================
// Connection.

// While a document's cords are made (its sorts held), each box's inlets and
// outlets are listed once, so that a cord finds its ports by index without
// walking the box's lists: n cords into the n inlets of one box cost n walks
// of n. Nothing adds or takes away a port while the cords of a document are
// made, but a placeholder growing, which drops its box's lists. Main thread.
namespace {

struct PortLists {
    std::vector<void *> inlets;   // as jbox_getinlet numbers them
    std::vector<void *> outlets;  // as jbox_getoutlet numbers them
};

int s_port_holds = 0;                                  // open holds of any patcher
std::unordered_map<const t_jbox *, PortLists> s_ports;  // boxes listed since the first hold; emptied at the last release

PortLists &ports_of(t_jbox *box)
{
    auto [at, made] = s_ports.try_emplace(box);
    if (made) {
        if (box->drawfirstin)
            at->second.inlets.push_back(box->object);
        for (t_inlet *i = box->b_ob.o_inlet; i; i = i->i_next)
            at->second.inlets.push_back(i);
        for (t_outlet *o = box->b_ob.o_outlet; o; o = o->o_next)
            at->second.outlets.push_back(o);
    }
    return at->second;
}

}  // namespace

// Port n of box (inlet or outlet), from its lists while held.
static void *nth_port(t_jbox *box, kro_int n, bool outlet)
{
    if (s_port_holds == 0 || n < 0)
        return outlet ? jbox_getoutlet(box, n) : jbox_getinlet(box, n);
    const std::vector<void *> &list = outlet ? ports_of(box).outlets : ports_of(box).inlets;
    return size_t(n) < list.size() ? list[size_t(n)] : nullptr;
}

static void *nth_inlet(t_jbox *box, kro_int n) { return nth_port(box, n, false); }
static void *nth_outlet(t_jbox *box, kro_int n) { return nth_port(box, n, true); }

// jbogus_hasport, answered from the lists while held when the port is there.
static bool has_port(t_jbox *box, kro_int n, bool outlet)
{
    if (s_port_holds > 0 && n >= 0 && nth_port(box, n, outlet))
        return true;
    s_ports.erase(box);  // a placeholder may grow
    return jbogus_hasport(box, n, outlet ? 1 : 0) != 0;
}

// Port n of box as nth finds it, grown with grow on a placeholder; null with
// a console error naming the kind of port ("inlet" or "outlet").
using t_port_fn = void *(*)(t_jbox *box, kro_int n);
static void *end_port(t_jbox *box, kro_int n, t_port_fn nth, t_port_fn grow, const char *kind)
{
    void *port = nth(box, n);
    if (!port && box->bogus) {
        s_ports.erase(box);
        port = grow(box, n);
    }
    if (!port)
        error("jpatchline_plugin: box missing %s number %d", kind, int(n + 1));
    return port;
}

// Outlet n of the source (see end_port).
static t_outlet *source_outlet(t_jpatchline *l)
{
    return static_cast<t_outlet *>(end_port(l->box1, l->outletnum, nth_outlet, jbogus_makeoutlet, "outlet"));
}

// Inlet n of the destination (see end_port).
static t_object *destination_inlet(t_jpatchline *l)
{
    return static_cast<t_object *>(end_port(l->box2, l->inletnum, nth_inlet, jbogus_makeinlet, "inlet"));
}

//==============================================================================
// Sorting an outlet's connections once per load.

// While a document's cords are made (held sorts, or a legacy patcher being
// built), each cord's outlet waits, and is sorted once when the cords are
// all made: a sort after every cord made a load of n cords from one outlet
// cost n sorts of up to n connections. No message passes through an outlet
// while its document loads. Main thread.
namespace {

struct HeldSorts {
    int holds = 0;  // open jpatchline_holdsorts calls
    std::vector<std::pair<t_jbox *, t_jpatchline *>> cords;  // cords made since, with their source box
};

std::unordered_map<t_jpatcher *, HeldSorts> s_heldsorts;  // by patcher; an entry goes with its last cord sorted

}  // namespace

void jpatchline_holdsorts(t_jpatcher *p)
{
    if (!p)
        return;
    s_heldsorts[p].holds++;
    s_port_holds++;
}

// The outlets of the held cords of p that are still linked, each sorted once.
static void sort_held(t_jpatcher *p)
{
    auto entry = s_heldsorts.find(p);
    if (entry == s_heldsorts.end() || entry->second.holds > 0 || p->importing)
        return;
    std::vector<std::pair<t_jbox *, t_jpatchline *>> cords = std::move(entry->second.cords);
    s_heldsorts.erase(entry);
    std::unordered_set<void *> sorted;
    for (auto [box, l] : cords)
        if (cordindex_has(p, box, l) && l->outlet && sorted.insert(l->outlet).second)
            jbox_sort_outlet(box, l->outlet);
}

void jpatchline_releasesorts(t_jpatcher *p)
{
    auto entry = s_heldsorts.find(p);
    if (entry == s_heldsorts.end())
        return;
    if (entry->second.holds > 0) {
        entry->second.holds--;
        if (--s_port_holds == 0)
            s_ports.clear();
    }
    sort_held(p);
}

void jpatchline_sortimported(t_jpatcher *p)
{
    if (p)
        sort_held(p);
}

void jpatchline_forgetsorts(t_jpatcher *p)
{
    auto entry = s_heldsorts.find(p);
    if (entry == s_heldsorts.end())
        return;
    s_port_holds -= entry->second.holds;
    if (s_port_holds <= 0) {
        s_port_holds = 0;
        s_ports.clear();
    }
    s_heldsorts.erase(entry);
}

void jpatchline_boxgone(t_jbox *box) { s_ports.erase(box); }

// The outlet of l sorted now, or once its document's cords are all made.
static void sort_outlet_of(t_jpatchline *l)
{
    t_jpatcher *p = l->box1->patcher;
    if (p && (p->importing || s_heldsorts.count(p))) {
        s_heldsorts[p].cords.emplace_back(l->box1, l);
        return;
    }
    jbox_sort_outlet(l->box1, l->outlet);
}

kro_int jpatchline_plugin(t_jpatchline *l)
{
    if (!l || !l->box1 || !l->box2)
        return -1;
    l->outlet = nullptr;
    l->inlet = nullptr;
    t_outlet *o = source_outlet(l);
    t_object *in = o ? destination_inlet(l) : nullptr;
    if (!in)
        return -1;
    if (outlet_add(o, in) != 0) {
        object_error(jbox_getobject(l->box1), "error connecting outlet %d to %s inlet %d", int(l->outletnum + 1),
                     jbox_getclassname(l->box2)->s_name, int(l->inletnum + 1));
        return -1;
    }
    l->plugged = 1;
    l->outlet = o;
    l->inlet = in;
    sort_outlet_of(l);
    jpatchline_straightenends(l);
    jpatchline_notifychanged(l);
    return 0;
}

kro_int jpatchline_unplug(t_jpatchline *l)
{
    if (!l)
        return 0;
    if (l->plugged && l->outlet && l->inlet)
        outlet_rm(static_cast<t_outlet *>(l->outlet), static_cast<t_object *>(l->inlet));
    l->plugged = 0;
    l->outlet = nullptr;
    l->inlet = nullptr;
    return 0;
}

void jpatchline_unplugat(t_jpatcher *p, t_jbox *box)
{
    if (!p || !box)
        return;
    for (t_jpatchline *l : cordindex_at(p, box))
        jpatchline_unplug(l);
}

kro_int jpatchline_completeconnection(t_jpatchline *l, t_jbox *box, kro_int inletnum)
{
    if (!l || !box)
        return -1;
    if (l->box2) {
        error("jpatchline_completeconnection: connection already completed.");
        return -1;
    }
    if (!has_port(box, inletnum, false)) {  // a placeholder grows it, within its bound
        error("jpatchline_completeconnection: index out of range.");
        return -1;
    }
    l->box2 = box;
    l->inletnum = inletnum;
    cordindex_update(l->patcher, l);
    return jpatchline_plugin(l);
}

// The number of port among box's inlets (as jbox_getinlet numbers them) or
// outlets, found in one walk; -1 when box has no such port.
static kro_int port_index(t_jbox *box, void *port, bool outlet)
{
    if (!port)
        return -1;
    kro_int i = 0;
    if (outlet) {
        for (t_outlet *o = box->b_ob.o_outlet; o; o = o->o_next, i++)
            if (o == port)
                return i;
        return -1;
    }
    if (box->drawfirstin) {
        if (box->object == port)
            return 0;
        i = 1;
    }
    for (t_inlet *in = box->b_ob.o_inlet; in; in = in->i_next, i++)
        if (in == port)
            return i;
    return -1;
}

// Stores port's number on box in *num and announces the cord's change;
// false, with nothing changed, when box has no such port.
static bool renumber(t_jpatchline *l, t_jbox *box, bool outlet, void *port, kro_int *num)
{
    kro_int i = port_index(box, port, outlet);
    if (i < 0)
        return false;
    *num = i;
    jpatchline_notifychanged(l);
    return true;
}

void jpatchline_updateinletnum(t_jpatchline *l)
{
    if (l && l->box2 && !renumber(l, l->box2, false, l->inlet, &l->inletnum))
        error("jpatchline_updateinletnum: inlet not found");
}

void jpatchline_updateoutletnum(t_jpatchline *l)
{
    if (l && l->box1 && !renumber(l, l->box1, true, l->outlet, &l->outletnum))
        error("jpatchline_updateoutletnum: outlet not found");
}

//==============================================================================
// Construction and freeing.

// The atoms of the two ends: from the record (dictionary form) or after the
// patcher (atom form). The atoms are not owned.
struct line_ends {
    kro_int srcc = 0;         // source atoms: box, outlet
    t_atom *srcv = nullptr;
    kro_int dstc = 0;         // destination atoms: box[, inlet]; 0 for a pending cord
    t_atom *dstv = nullptr;
    t_dictionary *d = nullptr; // the cord record, or null in the atom form
};

static bool read_ends(kro_int argc, t_atom *argv, line_ends *e)
{
    if (argc >= 2 && argv[1].a_type == A_OBJ && object_classname(argv[1].a_w.w_obj) == SYM(dictionary)) {
        e->d = reinterpret_cast<t_dictionary *>(argv[1].a_w.w_obj);
        if (dictionary_getatoms(e->d, SYM(source), &e->srcc, &e->srcv) != KRO_ERR_NONE || e->srcc < 1) {
            error("jpatchline_new: missing source information.");
            return false;
        }
        // A record names both ends: one without a destination (no key, an
        // empty list) would make a pending cord, which no record holds.
        if (dictionary_getatoms(e->d, SYM(destination), &e->dstc, &e->dstv) != KRO_ERR_NONE || e->dstc < 1) {
            error("jpatchline_new: can't find destination box");
            return false;
        }
        return true;
    }
    e->srcc = argc - 1 < 2 ? argc - 1 : 2;
    e->srcv = argv + 1;
    if (argc >= 4) {
        e->dstc = argc - 3;
        e->dstv = argv + 3;
    }
    return true;
}

// The outlet or inlet number of an end. A record's number that is no number
// (a symbol, a dictionary, a list) is -1, which no box has: the cord is
// refused as one whose number is out of range, not made to port 0.
static kro_int end_index(const line_ends &e, const t_atom *a)
{
    if (e.d && a->a_type != A_LONG && a->a_type != A_FLOAT)
        return -1;
    return atom_getlong(a);
}

// A new cord from outlet n of box1, not yet linked; null when memory runs out.
static t_jpatchline *alloc_line(t_jpatcher *p, t_jbox *box1, kro_int n)
{
    auto *l = static_cast<t_jpatchline *>(object_alloc(s_jpatchline_class));  // zero-filled
    if (!l)
        return nullptr;
    l->trail = &s_emptytrail.head;
    l->patcher = p;
    l->box1 = box1;
    l->outletnum = n;
    l->outlet = nth_outlet(box1, n);
    l->straightthresh = 6;
    l->color = p->default_plcolor;
    jpatcher_getdefaultcolor(p, SYM(default_plcolor), &l->color);
    return l;
}

// Gives l its destination from the end atoms. false (with a console line)
// when a destination was named but cannot be found or connected: a cord
// with a missing destination would be saved as garbage, so it is dropped.
static bool attach_destination(t_jpatchline *l, const line_ends &e)
{
    if (e.dstc < 1)
        return true;
    t_jbox *box2 = resolve_box(l->patcher, &e.dstv[0], e.d != nullptr);
    if (!box2) {
        error("jpatchline_new: can't find destination box");
        return false;
    }
    kro_int n = e.dstc >= 2 ? end_index(e, &e.dstv[1]) : l->outletnum;
    return jpatchline_completeconnection(l, box2, n) == 0;
}

// The record's "hidden", "color" and "midpoints" where present.
static void apply_record(t_jpatchline *l, t_dictionary *d)
{
    t_object *o = reinterpret_cast<t_object *>(l);
    t_symbol *const keys[] = {SYM(hidden), SYM(color), SYM(midpoints)};
    for (t_symbol *k : keys)
        if (dictionary_hasentry(d, k))
            dictionary_getattribute(d, k, k, o);
}

void *jpatchline_new(t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_OBJ || object_classname(argv[0].a_w.w_obj) != SYM(jpatcher)) {
        error("jpatchline_new: missing patcher");
        return nullptr;
    }
    auto *p = reinterpret_cast<t_jpatcher *>(argv[0].a_w.w_obj);
    line_ends e;
    if (!read_ends(argc, argv, &e))
        return nullptr;
    t_jbox *box1 = e.srcc >= 1 ? resolve_box(p, &e.srcv[0], e.d != nullptr) : nullptr;
    if (!box1) {
        error("jpatchline_new: can't find box");
        return nullptr;
    }
    kro_int n = e.srcc >= 2 ? end_index(e, &e.srcv[1]) : 0;
    if (!has_port(box1, n, true)) {  // a placeholder grows it, within its bound
        object_error(reinterpret_cast<t_object *>(box1), "jpatchline_new: outlet index out of range");
        return nullptr;
    }
    t_jpatchline *l = alloc_line(p, box1, n);
    if (!l)
        return nullptr;
    if (!attach_destination(l, e)) {
        l->patcher = nullptr;  // never linked: freeing must not announce or unlink
        object_free(l);
        return nullptr;
    }
    if (e.d)
        apply_record(l, e.d);
    l->paintmethod = jpatchline_getpaintmethod(jpatchline_gettype(l));
    jpatcher_linkline(p, reinterpret_cast<t_object *>(l));
    jpatchline_announce(l, SYM(newobject));
    if (e.d)
        restore_wiretap(l, e.d);
    return l;
}

void jpatchline_free(t_jpatchline *l)
{
    if (!l)
        return;
    if (l->plugged && l->box1 && l->box2)
        jpatchline_unplug(l);
    jpatchline_announce(l, SYM(free));
    if (l->patcher)
        jpatcher_unlinkline(l->patcher, reinterpret_cast<t_object *>(l));
    trail_free(l->trail);
    l->trail = nullptr;
    free_path(l);
    if (l->wiretap)
        drop_wiretap(l);
}

//==============================================================================
// The "patchline" record.

// [box id, number] under key.
static void append_end(t_dictionary *d, t_symbol *key, t_jbox *box, kro_int n)
{
    t_atom av[2];
    atom_setsym(&av[0], box && box->id ? box->id : gensym(""));
    atom_setlong(&av[1], n);
    dictionary_appendatoms(d, key, 2, av);
}

void jpatchline_appendtodictionary(t_jpatchline *l, t_dictionary *d)
{
    if (!l || !d || !l->box2)  // a pending cord has no record: it would not load back
        return;
    t_object *o = reinterpret_cast<t_object *>(l);
    append_end(d, SYM(source), l->box1, l->outletnum);
    append_end(d, SYM(destination), l->box2, l->inletnum);
    dictionary_appendattribute(d, SYM(hidden), SYM(hidden), o);
    if ((l->patcher && l->patcher->imprint) || l->owncolor)
        dictionary_appendattribute(d, SYM(color), SYM(color), o);
    dictionary_appendattribute(d, SYM(midpoints), SYM(midpoints), o);
    if (l->wiretap && preferences_getchar(ps_savewatchpoints)) {
        dictionary_appendlong(d, SYM(watchpoint_id), wiretap_get_id(l->wiretap));
        dictionary_appendlong(d, SYM(watchpoint_flags), wiretap_get_flags(l->wiretap));
    }
}

//==============================================================================
// Accessors.

static t_jpatchline *as_line(t_object *o) { return reinterpret_cast<t_jpatchline *>(o); }

t_object *jpatchline_get_box1(t_object *l) { return l ? reinterpret_cast<t_object *>(as_line(l)->box1) : nullptr; }
t_object *jpatchline_get_box2(t_object *l) { return l ? reinterpret_cast<t_object *>(as_line(l)->box2) : nullptr; }
kro_int jpatchline_get_outletnum(t_object *l) { return l ? as_line(l)->outletnum : -1; }
kro_int jpatchline_get_inletnum(t_object *l) { return l ? as_line(l)->inletnum : -1; }

t_class *jpatchline_class(void) { return s_jpatchline_class; }

//==============================================================================
// Attributes.

// One long or object value into the caller's atoms (allocated when needed).
static kro_int give_atoms(kro_int n, kro_int *ac, t_atom **av)
{
    if (n < 1) {
        *ac = 0;
        return 0;
    }
    return atom_alloc_array(n, ac, av, nullptr) == KRO_ERR_NONE ? 0 : KRO_ERR_OUT_OF_MEMORY;
}

static kro_int give_point(kro_int ok, const t_pt &p, kro_int *ac, t_atom **av)
{
    if (ok != 0)
        return give_atoms(0, ac, av);
    kro_int err = give_atoms(2, ac, av);
    if (err == 0) {
        atom_setfloat(&(*av)[0], p.x);
        atom_setfloat(&(*av)[1], p.y);
    }
    return err;
}

static kro_int get_startpoint(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    t_pt p{};
    return give_point(jpatchline_startpoint(l, &p), p, ac, av);
}

static kro_int get_endpoint(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    t_pt p{};
    return give_point(jpatchline_endpoint(l, &p), p, ac, av);
}

static kro_int get_nummidpoints(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    kro_int err = give_atoms(1, ac, av);
    if (err == 0)
        atom_setlong(*av, trail_count(l));
    return err;
}

static kro_int get_midpoints(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    kro_int n = trail_count(l);
    if (2 * n > MIDPOINT_MAX_VALUES)
        n = MIDPOINT_MAX_VALUES / 2;
    kro_int err = give_atoms(2 * n, ac, av);
    for (kro_int i = 0; err == 0 && i < n; i++) {
        atom_setfloat(&(*av)[2 * i], l->trail->points[i].x);
        atom_setfloat(&(*av)[2 * i + 1], l->trail->points[i].y);
    }
    return err;
}

static kro_int set_midpoints(t_jpatchline *l, t_object *, kro_int ac, t_atom *av)
{
    return jpatchline_settrail(l, ac, av);
}

static kro_int get_pending(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    kro_int err = give_atoms(1, ac, av);
    if (err == 0)
        atom_setlong(*av, l->box2 ? 0 : 1);
    return err;
}

static kro_int set_hidden(t_jpatchline *l, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return -1;
    jpatchline_sethidden(l, atom_getlong(av));
    return 0;
}

static kro_int cord_get_color(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    kro_int err = give_atoms(4, ac, av);
    if (err == 0) {
        t_jrgba c{};
        jpatchline_getcolor(l, &c);
        jrgbatoatoms(&c, *av);
    }
    return err;
}

// Three or four numbers, each through single precision; alpha 1 when missing.
static kro_int cord_set_color(t_jpatchline *l, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 3 || !av)
        return -1;
    t_jrgba c{double(float(atom_getfloat(&av[0]))), double(float(atom_getfloat(&av[1]))),
              double(float(atom_getfloat(&av[2]))), ac > 3 ? double(float(atom_getfloat(&av[3]))) : 1.0};
    jpatchline_setcolor(l, &c);
    return 0;
}

static kro_int get_nextline(t_jpatchline *l, t_object *, kro_int *ac, t_atom **av)
{
    void *next = nullptr;
    if (l->patcher && l->patcher->lines)
        linklist_next(l->patcher->lines, l, &next);
    kro_int err = give_atoms(1, ac, av);
    if (err == 0)
        atom_setobj(*av, next);
    return err;
}

static kro_int jpatchline_set_readonly(t_jpatchline *, t_object *, kro_int, t_atom *) { return -1; }

// One row of the attribute table: kind 'c' char, 'l' long, 'o' object,
// 'd' float64 values; offset -1 for a value computed by the getter.
struct line_attr {
    const char *name;
    char kind;
    bool readonly;
    kro_int offset;
    method get;
    method set;
    kro_int size;  // most values (arrays), 1 for one
};

#define LOFF(field) kro_int(offsetof(t_jpatchline, field))

static t_symbol *line_attr_type(char kind)
{
    switch (kind) {
    case 'c': return SYM(char);
    case 'l': return SYM(long);
    case 'd': return SYM(float64);
    default: return SYM(object);
    }
}

static void add_patchline_attributes(t_class *c)
{
    const line_attr rows[] = {
        {"startpoint", 'd', true, -1, as_method(get_startpoint), nullptr, 2},
        {"endpoint", 'd', true, -1, as_method(get_endpoint), nullptr, 2},
        {"nummidpoints", 'l', true, -1, as_method(get_nummidpoints), nullptr, 1},
        {"midpoints", 'd', false, -1, as_method(get_midpoints), as_method(set_midpoints), MIDPOINT_MAX_VALUES},
        {"box1", 'o', true, LOFF(box1), nullptr, nullptr, 1},
        {"outletnum", 'l', true, LOFF(outletnum), nullptr, nullptr, 1},
        {"box2", 'o', true, LOFF(box2), nullptr, nullptr, 1},
        {"inletnum", 'l', true, LOFF(inletnum), nullptr, nullptr, 1},
        {"pending", 'c', true, -1, as_method(get_pending), nullptr, 1},
        {"hidden", 'c', false, LOFF(hidden), nullptr, as_method(set_hidden), 1},
        {"color", 'd', false, -1, as_method(cord_get_color), as_method(cord_set_color), 4},
        {"straightthresh", 'c', false, LOFF(straightthresh), nullptr, nullptr, 1},
        {"straightstart", 'c', false, LOFF(straightstart), nullptr, nullptr, 1},
        {"straightend", 'c', false, LOFF(straightend), nullptr, nullptr, 1},
        {"nextline", 'o', true, -1, as_method(get_nextline), nullptr, 1},
        {"wiretap", 'o', true, LOFF(wiretap), nullptr, nullptr, 1},
        {"inlet", 'o', true, LOFF(inlet), nullptr, nullptr, 1},
        {"outlet", 'o', true, LOFF(outlet), nullptr, nullptr, 1},
    };
    for (const line_attr &a : rows) {
        kro_int flags = a.readonly ? (ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET) : 0;
        method set = a.set ? a.set : a.readonly ? as_method(jpatchline_set_readonly) : nullptr;
        kro_int offset = a.offset < 0 ? 0 : a.offset;
        t_object *attr = a.size > 1
                             ? attr_offset_array_new(a.name, line_attr_type(a.kind), a.size, flags, a.get, set, 0, offset)
                             : attr_offset_new(a.name, line_attr_type(a.kind), flags, a.get, set, offset);
        if (attr)
            class_addattr(c, attr);
    }
}

//==============================================================================
// The drawing path and its bounds.

// Truncated to a whole unit, then moved to the middle of the pixel.
static double pixel_centre(double c) { return std::trunc(c) + 0.5; }

void jpatchline_updatepath(t_jpatchline *l)
{
    if (!l || l->path)
        return;
    t_jgraphics *g = jgraphics_create(nullptr);
    if (!g)
        return;
    t_pt start{}, end{};
    if (jpatchline_startpoint(l, &start) == 0) {
        jgraphics_move_to(g, pixel_centre(start.x), pixel_centre(start.y));
        for (kro_int i = 0; i < trail_count(l); i++)
            jgraphics_line_to(g, pixel_centre(l->trail->points[i].x), pixel_centre(l->trail->points[i].y));
        if (l->box2 && jpatchline_endpoint(l, &end) == 0)
            jgraphics_line_to(g, pixel_centre(end.x), pixel_centre(end.y));
        jgraphics_path_roundcorners(g, 3.0);
    }
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    jgraphics_fill_extents(g, &x1, &y1, &x2, &y2);
    const double h = l->paintmethod ? l->paintmethod->highlightwidth : 2.0;
    l->bounds = {x1 - h, y1 - h, x2 - x1 + 2 * h, y2 - y1 + 2 * h};
    l->path = reinterpret_cast<t_object *>(jgraphics_copy_path(g));
    jgraphics_destroy(g);
}

void jpatchline_getbounds(t_jpatchline *l, t_rect *r)
{
    if (!l || !r)
        return;
    jpatchline_updatepath(l);
    *r = l->path ? l->bounds : t_rect{0, 0, 0, 0};
}

//==============================================================================
// Messages.

static kro_int msg_insertsegment(t_jpatchline *l, kro_int index, double x, double y)
{
    return jpatchline_insertsegment(l, index, x, y);
}

static kro_int msg_setmidpoint(t_jpatchline *l, kro_int index, double x, double y)
{
    return jpatchline_setmidpoint(l, index, x, y);
}

static kro_int msg_offsetmidpoints(t_jpatchline *l, double dx, double dy) { return jpatchline_offsetmidpoints(l, dx, dy); }
static kro_int msg_removesegment(t_jpatchline *l, kro_int index) { return jpatchline_removesegment(l, index); }
static void msg_pulsate(t_jpatchline *l, kro_int n) { jpatchline_pulsate(l, n); }

// "straighten" [notify]: notify defaults to 1.
static kro_int msg_straighten(t_jpatchline *l, t_symbol *, kro_int ac, t_atom *av, t_atom *)
{
    jpatchline_dostraighten(l, ac > 0 ? atom_getlong(av) : 1);
    return 0;
}

// "movesegment" [segment, dx, dy, free]: moves the segment from midpoint
// segment - 1 to midpoint segment; a level segment moves only up and down and
// an upright one only sideways unless free is non-zero.
static kro_int msg_movesegment(t_jpatchline *l, t_symbol *, kro_int ac, t_atom *av, t_atom *)
{
    if (ac < 3 || !av)
        return -1;
    kro_int seg = atom_getlong(&av[0]);
    if (seg < 1 || seg >= trail_count(l))
        return -1;
    double dx = float(atom_getfloat(&av[1])), dy = float(atom_getfloat(&av[2]));
    t_pt *a = &l->trail->points[seg - 1], *b = &l->trail->points[seg];
    if (!(ac > 3 && atom_getlong(&av[3]))) {
        if (a->y == b->y)
            dx = 0;
        if (a->x == b->x)
            dy = 0;
    }
    a->x += dx, a->y += dy, b->x += dx, b->y += dy;
    jpatchline_notifychanged(l);
    return 0;
}

// "paint" (view, highlighted): the cord's path stroked into the view's
// current drawing context; a paint record of the cord's type draws instead.
// While pulsating the width swells 1, 2, 3, 4, 3, 2 and the colour reddens.
void jpatchline_paint(t_jpatchline *l, t_object *view, kro_int highlighted)
{
    if (!l)
        return;
    jpatchline_updatepath(l);
    if (l->paintmethod && l->paintmethod->fn) {
        l->paintmethod->fn(l, view, highlighted);
        return;
    }
    t_jgraphics *g = view ? kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view) : nullptr;
    if (!l->path || !g)
        return;
    t_jrgba c{};
    jpatchline_getcolor(l, &c);
    double width = highlighted ? 2 : 1;
    if (l->pulsate) {
        const int s = l->pulsestep;
        width = s <= 3 ? s + 1 : 6 - s;
        if (width > 1) {
            const double d = (width - 1) * 0.05;
            c = {std::max(0.0, 0.866 - d), std::max(0.0, 0.274 - d), std::max(0.0, 0.321 - d), c.alpha};
        } else {
            c = l->color;
        }
    }
    jgraphics_new_path(g);
    jgraphics_append_path(g, reinterpret_cast<t_jpath *>(l->path));
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_set_line_width(g, width);
    jgraphics_stroke(g);
}

// "hittest" [x, y, width, height]: the result atom is the first segment that
// crosses the rectangle, or -1 (also when the rectangle is missing, so that a
// caller reading the result as a number never takes a refusal for segment 0).
static kro_int msg_hittest(t_jpatchline *l, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    if (ac < 4 || !av) {
        if (rv)
            atom_setlong(rv, -1);
        return -1;
    }
    const t_rect r{atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]), atom_getfloat(&av[3])};
    if (rv)
        atom_setlong(rv, hit_segment(l, &r));
    return 0;
}

static void jpatchline_add_messages(t_class *c)
{
    class_addmethod(c, as_method(msg_insertsegment), "insertsegment", A_LONG, A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, as_method(msg_removesegment), "removesegment", A_LONG, 0);
    class_addmethod(c, as_method(jpatchline_completeconnection), "completeconnection", A_CANT, 0);
    class_addmethod(c, as_method(msg_setmidpoint), "setmidpoint", A_LONG, A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, as_method(msg_offsetmidpoints), "offsetmidpoints", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, as_method(msg_movesegment), "movesegment", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(msg_hittest), "hittest", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(msg_straighten), "straighten", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(jpatchline_appendtodictionary), "appendtodictionary", A_CANT, 0);
    class_addmethod(c, as_method(jpatchline_getbounds), "getbounds", A_CANT, 0);
    class_addmethod(c, as_method(jpatchline_paint), "paint", A_CANT, 0);
    class_addmethod(c, as_method(jpatchline_addwiretap), "addwiretap", A_CANT, 0);
    class_addmethod(c, as_method(jpatchline_removewiretap), "removewiretap", A_CANT, 0);
    class_addmethod(c, as_method(jpatchline_disablewiretap), "disablewiretap", A_CANT, 0);
    class_addmethod(c, as_method(msg_pulsate), "pulsate", A_LONG, 0);
}

void jpatchline_initclass(void)
{
    if (s_jpatchline_class)
        return;
    ps_savewatchpoints = gensym("savewatchpoints");
    t_class *c = class_new("jpatchline", as_method(jpatchline_new), as_method(jpatchline_free),
                           kro_int(sizeof(t_jpatchline)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    add_patchline_attributes(c);
    jpatchline_add_messages(c);
    jpatchline_lineup_addmethods(c);
    class_register(SYM(nobox), c);
    s_jpatchline_class = c;
}
