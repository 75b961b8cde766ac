// jboxgeom.cpp - box geometry: the two rectangles and their size limits, the
// places of inlets and outlets, the order of an outlet's connections,
// hit-testing, drawing parameters and the stacking order of the patcher's
// box list.
//
// Invariants: inlet and outlet places are always computed from the patching
// rectangle; the patcher's box list runs back to front with every background
// box behind every foreground box, and the stacking moves keep it so. The
// horizontal place of an inlet record is computed when it is needed (the
// kernel's records keep none), so it always matches the box's current
// rectangle and iolets. Main thread only.

#include "patcher/jbox_internal.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/atom.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/inlet.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textfield.h"
#include "kernel/inlet_record.h"
#include "kernel/outlet_record.h"
#include "patcher/cordindex.h"
#include "patcher/jpatchline_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/textfield_internal.h"

#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// Rectangles.

t_rect *jbox_rectfield(t_jbox *b, t_symbol *which)
{
    if (!b)
        return nullptr;
    jbox_textsize_resolve(b);
    if (which == SYM(patching_rect))
        return &b->patching_rect;
    if (which == SYM(presentation_rect))
        return &b->presentation_rect;
    return nullptr;
}

kro_int jbox_getrect(t_jbox *b, t_symbol *which, t_rect *r)
{
    t_rect *field = jbox_rectfield(b, which);
    if (!field || !r)
        return -1;
    *r = *field;
    return 0;
}

// Two values of an attribute-attribute ("min" or "max") of the box's
// "patching_size" attribute (size).
static bool size_limit(t_object *size, t_symbol *which, double *w, double *h)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    bool found = object_attr_getvalueof(size, which, &ac, &av) == KRO_ERR_NONE && ac >= 2;
    if (found) {
        *w = double(atom_getfloat(&av[0]));
        *h = double(atom_getfloat(&av[1]));
    }
    if (av)
        sysmem_freeptr(av);
    return found;
}

kro_int jbox_checksize(t_jbox *b, t_symbol *which, t_rect *r)
{
    if (!jbox_rectfield(b, which) || !r)
        return -1;
    if (which == SYM(presentation_rect) && !b->presentation && r->width == 0 && r->height == 0)
        return 0;
    method oksize = jbox_findmethod(b, SYM(oksize));
    if (oksize && !kro_native::fn_cast<kro_word (*)(t_jbox *, t_rect *)>(oksize)(b, r))
        return 0;
    static t_symbol *const s_min = gensym("min"), *const s_max = gensym("max");
    double w = 0, h = 0;
    t_object *size = object_attr_get(b, SYM(patching_size));  // found once for both limits
    if (size && size_limit(size, s_min, &w, &h)) {
        r->width = std::fmax(r->width, w);
        r->height = std::fmax(r->height, h);
    }
    if (size && size_limit(size, s_max, &w, &h)) {
        r->width = std::fmin(r->width, w);
        r->height = std::fmin(r->height, h);
    }
    jbox_checktextsize(b, r);  // a text box's height follows its text
    return 0;
}

static bool rect_equal(const t_rect &a, const t_rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// An inlet or outlet box inside a subpatcher moved: its record moves into
// place in the box that holds the patcher, and the numbers of its peers may
// change. An outlet box whose record is not found stops without repainting.
static void resort_in_holder(t_jbox *b)
{
    t_symbol *cls = object_classname(b);
    bool inlet = cls == SYM(inlet), outlet = cls == SYM(outlet);
    t_jbox *holder = b->patcher ? b->patcher->box : nullptr;
    if (!(inlet || outlet) || !holder)
        return;
    t_object *record = nullptr;
    bool found = (inlet ? jinlet_get_inlet(b, &record) : joutlet_get_outlet(b, &record)) == 0 && record;
    if (found)
        inlet ? jbox_moveinlet(holder, record) : jbox_moveoutlet(holder, record);
    else if (outlet)
        return;
    jbox_redraw(b);
    jbox_redrawpeers(b);
}

kro_int jbox_setrect(t_jbox *b, t_symbol *which, double x, double y, double width, double height)
{
    t_rect *field = jbox_rectfield(b, which);
    if (!field)
        return -1;
    t_rect r{x, y, width, height};
    jbox_checksize(b, which, &r);
    if (rect_equal(r, *field))
        return 0;
    *field = r;
    if (which == SYM(patching_rect))
        jbox_io(b);
    jbox_boxnotify(b, which);
    if (which == SYM(patching_rect))
        resort_in_holder(b);
    return 0;
}

void jbox_validaterects(t_jbox *b)
{
    if (!b)
        return;
    jbox_textsize_resolve(b);
    t_rect r = b->patching_rect;
    jbox_setrect(b, SYM(patching_rect), r.x, r.y, r.width, r.height);
    if (!b->presentation)
        return;
    r = b->presentation_rect;
    jbox_setrect(b, SYM(presentation_rect), r.x, r.y, r.width, r.height);
}

kro_int jbox_intersectsrect(t_jbox *b, t_symbol *which, const t_rect *r)
{
    t_rect *field = jbox_rectfield(b, which);
    if (!field || !r)
        return 0;
    return jgraphics_rectintersectsrect(field, r) ? 1 : 0;
}

kro_int jbox_intersectspt(t_jbox *b, t_symbol *which, const t_pt *p)
{
    t_rect *f = jbox_rectfield(b, which);
    if (!f || !p)
        return 0;
    bool in = f->x <= p->x && p->x < f->x + f->width && f->y <= p->y && p->y < f->y + f->height;
    return in ? -1 : 0;
}

//==============================================================================
// Inlets and outlets of the header.

static kro_int inlet_records(t_jbox *b)
{
    kro_int n = 0;
    for (t_inlet *i = b->b_ob.o_inlet; i; i = i->i_next)
        n++;
    return n;
}

kro_int jbox_numinlets(t_jbox *b) { return b ? inlet_records(b) + (b->drawfirstin ? 1 : 0) : 0; }

kro_int jbox_numoutlets(t_jbox *b)
{
    kro_int n = 0;
    for (t_outlet *o = b ? b->b_ob.o_outlet : nullptr; o; o = o->o_next)
        n++;
    return n;
}

void *jbox_getinlet(t_jbox *b, kro_int n)
{
    if (!b || n < 0)
        return nullptr;
    if (b->drawfirstin) {
        if (n == 0)
            return b->object;
        n--;
    }
    t_inlet *i = b->b_ob.o_inlet;
    for (; i && n > 0; n--)
        i = i->i_next;
    return i;
}

void *jbox_getoutlet(t_jbox *b, kro_int n)
{
    if (!b || n < 0)
        return nullptr;
    t_outlet *o = b->b_ob.o_outlet;
    for (; o && n > 0; n--)
        o = o->o_next;
    return o;
}

kro_int jbox_getinletindex(t_jbox *b, void *inlet)
{
    if (!b || !b->object || !inlet)
        return 0;
    kro_int k = 1;
    for (t_inlet *i = b->b_ob.o_inlet; i; i = i->i_next, k++)
        if (i == inlet)
            return k;
    return 0;
}

kro_int jbox_getoutletindex(t_jbox *b, void *outlet)
{
    if (!b || !b->object || !outlet)
        return 0;
    kro_int k = 1;
    for (t_outlet *o = b->b_ob.o_outlet; o; o = o->o_next, k++)
        if (o == outlet)
            return k;
    return 0;
}

//==============================================================================
// Drawing parameters and iolet placement.

// A class's "getdrawparams" may itself ask jbox_getdrawparams for the
// defaults before adjusting them; while it runs for a box, a nested request
// for that same box answers the defaults alone instead of calling the method
// again (which would recurse until the stack is gone).
static thread_local const t_jbox *s_drawparams_asking;  // box whose "getdrawparams" runs, or null

void jbox_getdrawparams(t_jbox *b, t_object *view, t_jboxdrawparams *p)
{
    if (!b || !p || !b->patcher)
        return;
    *p = b->patcher->drawparams;
    if (!b->border)
        p->bordersize = 0;
    method m = s_drawparams_asking == b ? nullptr : jbox_findmethod(b, SYM(getdrawparams));
    if (!m)
        return;
    struct Asking {  // restores the outer box however the method returns
        const t_jbox *outer = s_drawparams_asking;
        ~Asking() { s_drawparams_asking = outer; }
    } asking;
    s_drawparams_asking = b;
    kro_native::fn_cast<void *(*)(t_jbox *, t_object *, t_jboxdrawparams *)>(m)(b, view, p);
}

// The horizontal extent (left edge, width) of iolet i of n on a box W wide.
static void iolet_span(const t_jpatcher *pat, const t_jboxdrawparams &p, double W, kro_int n, kro_int i,
                       double *left, double *width)
{
    const double tw = pat->inlettargetwidth, ratio = pat->inletscaleratio;
    double g = tw * 0.5 + pat->inletinset;
    double centre = g, w = tw;
    if (n == 1) {
        if (tw * 0.5 + g <= W - 3) {
            w = tw;
        } else if ((W - 3) - g >= 3) {
            w = 2 * ((W - 3) - g);
        } else {  // too narrow: a left edge, not a centre
            *left = W - 9 > 1 ? W - 9 : W * 0.1;
            *width = W - 9 > 1 ? 6 : std::fmin(W * 0.8, 6);
            return;
        }
    } else {
        w = (W - 2 * g) * ratio / (n - ratio);
        if (w > tw)
            w = tw;
        if (w < 4) {
            w = 4;
            if (n * 4 > W - 2 * g + 4)
                g = std::fmax((W - 4 * (n - 1)) * 0.5, 0.3 * p.cornersize);
        }
        centre = g + i * (W - 2 * g) / (n - 1);
    }
    *left = std::fmax(centre - w / 2, 0);
    *width = w;
}

kro_int jbox_ioplacement(t_jbox *b, t_object *view, kro_int n, t_rect *r, double *corner, kro_int isoutlet)
{
    if (!b || !r || !b->patcher)
        return -1;
    kro_int count = isoutlet ? jbox_numoutlets(b) : jbox_numinlets(b);
    if (n < 0 || n >= count)
        return -1;
    t_jboxdrawparams p{};
    jbox_getdrawparams(b, view, &p);
    jbox_textsize_resolve(b);
    const double W = b->patching_rect.width, H = b->patching_rect.height;
    iolet_span(b->patcher, p, W, count, n, &r->x, &r->width);
    r->height = isoutlet ? p.outletheight : p.inletheight;
    r->y = isoutlet ? H - p.outletheight - p.outletoffset : p.inletoffset;
    if (corner)
        *corner = b->patcher->boxcorner;
    return 0;
}

double jbox_iowidth(t_jbox *b)
{
    if (!b || !b->patcher)
        return 0;
    kro_int m = std::max(jbox_numinlets(b), jbox_numoutlets(b));
    double tw = b->patcher->inlettargetwidth;
    return 2 * b->patcher->inletinset + m * tw + (m - 1) * tw * 0.5;
}

//==============================================================================
// Inlets and outlets made by inlet and outlet boxes of a presented patcher.

// The patching x of the box that made a record of the presented object: the
// inlet box whose outlet an inlet record feeds, the outlet box whose inlet
// feeds an outlet record; 0 for any other record.
static double maker_x(t_object *maker) { return maker && jbox_isjbox(maker) ? reinterpret_cast<t_jbox *>(maker)->patching_rect.x : 0; }

static double inlet_key(t_inlet *in)
{
    t_object *d = in->i_dest;
    return maker_x(d && outlet_isrecord(d) ? reinterpret_cast<t_outlet *>(d)->o_owner : nullptr);
}

static double outlet_key(t_outlet *o) { return maker_x(o->o_feeder ? o->o_feeder->i_owner : nullptr); }

// Moves rec within the singly linked list at *head (next field via Next)
// before the first record whose key is not smaller. false when rec is not there.
template <class T, class Key, class Next>
static bool move_sorted(T **head, T *rec, Key key, Next next)
{
    T **at = head;
    while (*at && *at != rec)
        at = &next(*at);
    if (!*at)
        return false;
    *at = next(rec);
    const double k = key(rec);
    at = head;
    while (*at && key(*at) < k)
        at = &next(*at);
    next(rec) = *at;
    *at = rec;
    return true;
}

// Re-numbers the cords of b's patcher that end (inlets) or start at b.
static void renumber_lines(t_jbox *b, bool inlets)
{
    for (t_jpatchline *l : cordindex_at(b->patcher, b)) {
        if (inlets && l->box2 == b)
            jpatchline_updateinletnum(l);
        else if (!inlets && l->box1 == b)
            jpatchline_updateoutletnum(l);
    }
}

void jbox_moveinlet(t_jbox *b, void *inlet)
{
    t_object *obj = b ? b->object : nullptr;
    if (!obj || !inlet)
        return;
    auto next = [](t_inlet *i) -> t_inlet *& { return i->i_next; };
    if (move_sorted(&obj->o_inlet, static_cast<t_inlet *>(inlet), inlet_key, next))
        jbox_io(b);
    renumber_lines(b, true);
    jbox_redraw(b);
}

void jbox_moveoutlet(t_jbox *b, void *outlet)
{
    t_object *obj = b ? b->object : nullptr;
    if (!obj || !outlet)
        return;
    auto next = [](t_outlet *o) -> t_outlet *& { return o->o_next; };
    if (move_sorted(&obj->o_outlet, static_cast<t_outlet *>(outlet), outlet_key, next))
        jbox_io(b);
    renumber_lines(b, false);
    jbox_redraw(b);
}

void jbox_inlet(t_jbox *b, void *inlet)
{
    if (!b)
        return;
    jbox_io(b);
    jbox_moveinlet(b, inlet);
}

void jbox_outlet(t_jbox *b, void *outlet)
{
    if (!b)
        return;
    jbox_io(b);
    jbox_moveoutlet(b, outlet);
}

// The cords of b's patcher that start or end at b (a copy: the caller may free them).
static std::vector<t_jpatchline *> lines_at(t_jbox *b)
{
    return b ? cordindex_at(b->patcher, b) : std::vector<t_jpatchline *>();
}

void jbox_pluginlines(t_jbox *b)
{
    for (t_jpatchline *l : lines_at(b))
        if (jpatchline_plugin(l) != 0)
            object_free(l);
}

void jbox_unpluglines(t_jbox *b)
{
    for (t_jpatchline *l : lines_at(b))
        jpatchline_unplug(l);
}

//==============================================================================
// Order of an outlet's connections.

// The horizontal place of an inlet record on the box that presents it,
// relative to the box, truncated toward zero.
static double inlet_xpos(t_inlet *in, t_jbox *box)
{
    kro_int k = box ? jbox_getinletindex(box, in) : 0;
    t_rect r{};
    if (k == 0 || jbox_ioplacement(box, nullptr, k - 1 + (box->drawfirstin ? 1 : 0), &r, nullptr, 0) != 0)
        return 0;
    return std::trunc(r.x);
}

void jbox_inlet_loc(t_jpatcher *, void *receiver, double *x, double *y)
{
    double lx = 0, ly = 0;
    t_object *obj = static_cast<t_object *>(receiver);
    if (jbox_isinlet(receiver)) {
        auto *in = static_cast<t_inlet *>(receiver);
        obj = in->i_owner;
        lx = inlet_xpos(in, jbox_fromobject(obj));
    }
    t_jbox *box = jbox_fromobject(obj);
    if (box) {
        lx += box->patching_rect.x;
        ly = box->patching_rect.y;
    }
    if (x)
        *x = lx;
    if (y)
        *y = ly;
}

int jbox_compare_inlets(t_jpatcher *p, void *a, void *b)
{
    double ax = 0, ay = 0, bx = 0, by = 0;
    jbox_inlet_loc(p, a, &ax, &ay);
    jbox_inlet_loc(p, b, &bx, &by);
    if (bx != ax)
        return int(std::trunc(bx - ax));
    return int(std::trunc(by - ay));
}

// A connection with its receiver's place, read once per sort.
struct PlacedConnection {
    t_dll *d;  // the connection record; not owned
    double x;  // its receiver's place (jbox_inlet_loc)
    double y;
};

// Whether a comes before b: b's receiver lies left of a's by one unit or
// more, or at exactly the same x above it by one unit or more (the order of
// jbox_compare_inlets: further right first, then lower first).
static bool precedes(const PlacedConnection &a, const PlacedConnection &b)
{
    if (a.x != b.x)
        return std::trunc(a.x - b.x) > 0;
    return std::trunc(a.y - b.y) > 0;
}

// A stable merge sort by precedes, whatever the comparison's quirks (places
// less than a unit apart count as equal): equal receivers keep their order
// in the list, the newest connection first, as when each cord was sorted in
// as it came; every connection's place is read once.
static void merge_sort(std::vector<PlacedConnection> &v)
{
    const size_t n = v.size();
    std::vector<PlacedConnection> out(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                out[k++] = precedes(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid)
                out[k++] = v[i++];
            while (j < hi)
                out[k++] = v[j++];
        }
        v.swap(out);
    }
}

// An outlet being sorted, and whether a sort of it was asked for again
// while its places were read.
struct SortInProgress {
    t_outlet *o;  // not owned
    bool again;
};

// The outlets whose sort is under way, innermost last (main thread).
static std::vector<SortInProgress> s_sorting;

// Marks an outlet's sort as under way for the life of the object.
class SortingOutlet {
public:
    explicit SortingOutlet(t_outlet *o) : index_(s_sorting.size()) { s_sorting.push_back({o, false}); }
    ~SortingOutlet() { s_sorting.resize(index_); }
    SortingOutlet(const SortingOutlet &) = delete;
    SortingOutlet &operator=(const SortingOutlet &) = delete;
    // Whether a sort was asked for again since the last call; clears it.
    bool asked_again() { return std::exchange(s_sorting[index_].again, false); }

private:
    size_t index_;  // this outlet's entry in s_sorting
};

// Whether the outlet's sort is under way; if so, it is asked to read the
// places again.
static bool sort_under_way(t_outlet *o)
{
    for (SortInProgress &s : s_sorting)
        if (s.o == o) {
            s.again = true;
            return true;
        }
    return false;
}

void jbox_sort_outlet(t_jbox *b, void *outlet)
{
    auto *o = static_cast<t_outlet *>(outlet);
    if (!b || !o || !o->o_connections || !o->o_connections->d_next)
        return;
    // Reading a place may lay a box out, and that may connect or disconnect
    // cords of this outlet, or ask for its sort again: the places are read
    // again until the list stands still while they are read and nobody asked.
    // A sort asked for from inside this one only asks for that, so the depth
    // of the calls does not grow with the receivers laid out.
    if (sort_under_way(o))
        return;
    SortingOutlet sorting(o);
    std::vector<PlacedConnection> v;
    for (int tries = 0; tries < 4; tries++) {
        v.clear();
        for (t_dll *d = o->o_connections; d; d = d->d_next)
            v.push_back(PlacedConnection{d, 0, 0});
        for (PlacedConnection &c : v)
            jbox_inlet_loc(b->patcher, c.d->d_receiver, &c.x, &c.y);
        size_t i = 0;
        t_dll *d = o->o_connections;
        for (; d && i < v.size() && d == v[i].d; d = d->d_next)
            i++;
        if (!sorting.asked_again() && !d && i == v.size())
            break;
    }
    merge_sort(v);
    t_dll *prev = nullptr;
    for (PlacedConnection &c : v) {
        c.d->d_prev = prev;
        if (prev)
            prev->d_next = c.d;
        prev = c.d;
    }
    prev->d_next = nullptr;
    o->o_connections = v.front().d;
}

kro_int jbox_outletcanconnecttoinlet(t_jbox *inbox, t_jbox *outbox, kro_int outletnum, kro_int inletnum)
{
    if (!inbox || !outbox || inbox == outbox)
        return 0;
    kro_int n = jbox_numinlets(inbox);
    auto *o = static_cast<t_outlet *>(jbox_getoutlet(outbox, outletnum));
    if (!o || n == 0)
        return 0;
    kro_int first = inletnum < 0 ? 0 : inletnum, last = inletnum < 0 ? n - 1 : inletnum;
    for (kro_int i = first; i <= last; i++) {
        auto *receiver = static_cast<t_object *>(jbox_getinlet(inbox, i));
        if (receiver && outlet_canadd(o, receiver))
            return -1;
    }
    return 0;
}

kro_int jbox_outletcanconnect(t_jbox *inbox, t_jbox *outbox, kro_int outletnum)
{
    return jbox_outletcanconnecttoinlet(inbox, outbox, outletnum, -1);
}

// The one object held by the attribute name of b, as the inlet and outlet
// boxes keep their records.
static kro_int single_object_attr(t_jbox *b, t_symbol *name, t_object **out)
{
    if (!b || !out)
        return -1;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = object_attr_getvalueof(b, name, &ac, &av);
    bool one = err == KRO_ERR_NONE && ac == 1 && av[0].a_type == A_OBJ;
    if (one)
        *out = av[0].a_w.w_obj;
    if (av)
        sysmem_freeptr(av);
    return one ? 0 : -1;
}

kro_int jinlet_get_inlet(t_jbox *b, t_object **inlet) { return single_object_attr(b, SYM(inlet), inlet); }
kro_int joutlet_get_outlet(t_jbox *b, t_object **outlet) { return single_object_attr(b, SYM(outlet), outlet); }

//==============================================================================
// Hit-testing and visibility.

static bool view_flag(t_object *view, t_symbol *name) { return view && object_attr_getlong(view, name) != 0; }

kro_int jbox_hiddenforview(t_jbox *b, t_object *view)
{
    if (!b)
        return 0;
    if (b->hidden && view_flag(view, SYM(locked)))
        return -1;
    if (view_flag(view, SYM(presentation)) && !b->presentation)
        return -1;
    return 0;
}

// The first of count iolets whose placement rectangle (grown by grow in
// height) holds the point, or -1.
static kro_int iolet_hit(t_jbox *b, kro_int count, kro_int isoutlet, double grow, t_pt pt)
{
    for (kro_int i = 0; i < count; i++) {
        t_rect r{};
        double corner = 0;
        if (jbox_ioplacement(b, nullptr, i, &r, &corner, isoutlet) != 0)
            continue;
        r.height += grow;
        if (jgraphics_ptinroundedrect(pt, r, corner, corner))
            return i;
    }
    return -1;
}

// The body test: the class's "hittest" in a locked view, else the rounded box.
static kro_int body_hit(t_jbox *b, t_object *view, bool locked, const t_rect &rect, t_pt pt, float cornersize)
{
    if (pt.y < 0 || pt.y > rect.height || pt.x < 0 || pt.x > rect.width)
        return JBOX_HIT_NONE;
    method m = locked ? jbox_findmethod(b, SYM(hittest)) : nullptr;
    if (m)
        return kro_native::fn_cast<kro_word (*)(t_jbox *, t_object *, t_pt)>(m)(b, view, pt) ? JBOX_HIT_BODY
                                                                                             : JBOX_HIT_NONE;
    t_rect local{0, 0, rect.width, rect.height};
    return jgraphics_ptinroundedrect(pt, local, cornersize, cornersize) ? JBOX_HIT_BODY : JBOX_HIT_NONE;
}

void jbox_hittest(t_jbox *b, t_object *view, double x, double y, kro_int *result, kro_int *index)
{
    kro_int res = JBOX_HIT_NONE, idx = 0;
    if (b) {
        bool locked = view_flag(view, SYM(locked)) || view_flag(view, SYM(unlockedinteraction));
        bool present = view_flag(view, SYM(presentation));
        jbox_textsize_resolve(b);
        const t_rect &rect = present ? b->presentation_rect : b->patching_rect;
        t_pt pt{x - rect.x, y - rect.y};
        t_jboxdrawparams p{};
        jbox_getdrawparams(b, view, &p);
        kro_int hit = -1;
        if (!locked && !present && b->patcher) {
            if (pt.y <= double(p.inletheight + p.inletoffset)) {
                if ((hit = iolet_hit(b, jbox_numinlets(b), 0, 0, pt)) >= 0)
                    res = JBOX_HIT_INLET;
            } else if (pt.y >= rect.height - p.outletheight - p.outletoffset) {
                if ((hit = iolet_hit(b, jbox_numoutlets(b), 1, 2, pt)) >= 0)
                    res = JBOX_HIT_OUTLET;
            }
        }
        if (hit >= 0)
            idx = hit;
        else
            res = body_hit(b, view, locked, rect, pt, p.cornersize);
    }
    if (result)
        *result = res;
    if (index)
        *index = idx;
}

//==============================================================================
// Stacking order.

static t_linklist *box_list(t_jbox *b) { return (b && b->patcher) ? b->patcher->boxes : nullptr; }

// The number of background boxes in the list.
static kro_int bgcount(t_linklist *list)
{
    kro_int n = 0, size = linklist_getsize(list);
    for (kro_int i = 0; i < size; i++) {
        auto *x = static_cast<t_jbox *>(linklist_getindex(list, i));
        if (x && x->background)
            n++;
    }
    return n;
}

static kro_int index_of(t_jbox *b)
{
    t_linklist *list = box_list(b);
    return list ? linklist_objptr2index(list, b) : -1;
}

// The index a forward move may not reach: the front of the box's layer.
static kro_int layer_limit(t_jbox *b)
{
    t_linklist *list = box_list(b);
    return b->background ? bgcount(list) : linklist_getsize(list);
}

static void zorder_changed(t_jbox *b) { jbox_boxnotify(b, SYM(zorder)); }

// Takes the box out and puts it back at the index that place() gives for the
// list without it.
static kro_int restack(t_jbox *b, kro_int (*place)(t_jbox *, t_linklist *))
{
    kro_int i = index_of(b);
    if (i < 0)
        return -1;
    t_linklist *list = box_list(b);
    linklist_chuckindex(list, i);
    linklist_insertindex(list, b, place(b, list));
    zorder_changed(b);
    return 0;
}

static kro_int back_of_layer(t_jbox *b, t_linklist *list) { return b->background ? 0 : bgcount(list); }
static kro_int front_of_layer(t_jbox *b, t_linklist *list)
{
    return b->background ? bgcount(list) : linklist_getsize(list);
}

kro_int jbox_sendtoback(t_jbox *b) { return restack(b, back_of_layer); }
kro_int jbox_bringtofront(t_jbox *b) { return restack(b, front_of_layer); }

kro_int jbox_bringforward(t_jbox *b)
{
    kro_int i = index_of(b);
    if (i < 0)
        return -1;
    if (i < layer_limit(b) - 1)
        linklist_swap(box_list(b), i, i + 1);
    zorder_changed(b);
    return 0;
}

kro_int jbox_sendbackward(t_jbox *b)
{
    kro_int i = index_of(b);
    if (i < 1)
        return -1;
    if (b->background || bgcount(box_list(b)) < i)
        linklist_swap(box_list(b), i - 1, i);
    zorder_changed(b);
    return 0;
}

kro_int jbox_canmoveforward(t_jbox *b)
{
    kro_int i = index_of(b);
    return (i >= 0 && i < layer_limit(b) - 1) ? 1 : 0;
}

kro_int jbox_canmovebackward(t_jbox *b)
{
    kro_int i = index_of(b);
    return (i >= 1 && (b->background || bgcount(box_list(b)) < i)) ? 1 : 0;
}

// Moves b next to other: after it (in front) or before it (behind).
static kro_int order_next_to(t_jbox *b, t_jbox *other, bool after)
{
    t_linklist *list = box_list(b);
    if (!list || other->patcher != b->patcher || other == b)
        return -1;
    t_llelem *moved = after ? linklist_moveafterobjptr(list, b, other) : linklist_movebeforeobjptr(list, b, other);
    if (!moved)
        return -1;
    zorder_changed(b);
    return 0;
}

kro_int jbox_orderafter(t_jbox *b, t_jbox *other)
{
    if (!b)
        return -1;
    return other ? order_next_to(b, other, true) : jbox_sendtoback(b);
}

kro_int jbox_orderbefore(t_jbox *b, t_jbox *other)
{
    if (!b)
        return -1;
    return other ? order_next_to(b, other, false) : jbox_bringtofront(b);
}

kro_int jbox_orderincrement(t_jbox *b)
{
    void *next = nullptr;
    if (!box_list(b) || index_of(b) < 0)
        return -1;
    linklist_next(box_list(b), b, &next);
    return next ? jbox_orderafter(b, static_cast<t_jbox *>(next)) : -1;
}

kro_int jbox_orderdecrement(t_jbox *b)
{
    void *prev = nullptr;
    if (!box_list(b) || index_of(b) < 0)
        return -1;
    linklist_prev(box_list(b), b, &prev);
    return prev ? jbox_orderbefore(b, static_cast<t_jbox *>(prev)) : -1;
}
