// iobox.cpp - inlet and outlet boxes ("inlet", "outlet" in "box"): each makes
// one inlet or outlet of its patcher object and registers it with the box
// that holds the patcher; and the assistance texts of inlets and outlets.
//
// Wiring: an inlet box owns one untyped outlet; its patcher inlet passes
// every message on to that outlet and is marked as its feeder. An outlet box
// owns one inlet passing every message on to its patcher outlet, marked as
// that outlet's feeder. The feeder marks let a cord's type be traced through
// a patcher boundary (outlet_gets2).
//
// Invariant: the patcher inlet (outlet) of a box lives from the constructor
// to jbox_free, which frees the cords at it and the record itself
// (jiobox_detach). Main thread only.

#include "kro/iobox.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/inlet.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/kstring.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/inlet_record.h"
#include "kernel/outlet_record.h"
#include "patcher/cordindex.h"
#include "patcher/jbox_internal.h"
#include "patcher/boxnew.h"
#include "patcher/viewgraphicshooks.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/iobox_internal.h"
#include "kernel/inlet_internal.h"
#include "obex/kstring_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_inlet_class = nullptr;   // "inlet" in "box"; made once
static t_class *s_outlet_class = nullptr;  // "outlet" in "box"; made once

enum { IOBOX_NEW_FLAGS = JBOX_NEW_NOBORDER | JBOX_NEW_DRAWINLAST | JBOX_NEW_GROWY };  // 0x26

static const char *const k_inlet_default = "Outputs Incoming Messages to Patcher";
static const char *const k_outlet_default = "Sends Messages Out Patcher's Outlet";

//==============================================================================
// Text buffers.

// Copies s into an assistance buffer, cut to its size.
static void put_text(char *text, const std::string &s)
{
    size_t n = s.size() < ASSIST_STRING_MAX - 1 ? s.size() : ASSIST_STRING_MAX - 1;
    std::memcpy(text, s.data(), n);
    text[n] = 0;
}

//==============================================================================
// Which kind of box.

static bool is_inlet_box(const void *x) { return s_inlet_class && object_class(const_cast<void *>(x)) == s_inlet_class; }
static bool is_outlet_box(const void *x) { return s_outlet_class && object_class(const_cast<void *>(x)) == s_outlet_class; }

static t_jiobox *as_iobox(void *x) { return (is_inlet_box(x) || is_outlet_box(x)) ? static_cast<t_jiobox *>(x) : nullptr; }

// The box that holds x's patcher, or null at top level.
static t_jbox *enclosing_box(t_jiobox *x) { return x->patcher ? x->patcher->box : nullptr; }

//==============================================================================
// Construction.

// Inlet box: its own outlet, fed by a new inlet of the patcher.
static bool wire_inlet(t_jiobox *x)
{
    t_outlet *out = outlet_new(x, nullptr);
    t_inlet *in = out ? inlet4(x->patcher, out, nullptr, nullptr) : nullptr;
    if (!in)
        return false;
    inlet_chain(in);
    x->iolet = reinterpret_cast<t_object *>(in);
    return true;
}

// Outlet box: a new outlet of the patcher, fed by the box's own inlet.
static bool wire_outlet(t_jiobox *x)
{
    t_outlet *out = outlet_new(x->patcher, nullptr);
    t_inlet *in = out ? inlet4(x, out, nullptr, nullptr) : nullptr;
    if (!in) {
        if (out)
            freeobject(reinterpret_cast<t_object *>(out));
        return false;
    }
    inlet_chain(in);
    x->iolet = reinterpret_cast<t_object *>(out);
    return true;
}

static void *iobox_new(t_symbol *s, kro_int argc, t_atom *argv, bool inlet)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_jiobox *>(
        box_newinstance(inlet ? s_inlet_class : s_outlet_class, IOBOX_NEW_FLAGS, argc, argv, &d));
    if (!x)
        return nullptr;
    x->patcher = x->box.patcher;
    if (!(inlet ? wire_inlet(x) : wire_outlet(x))) {
        object_free(x);
        return nullptr;
    }
    x->comment = reinterpret_cast<t_object *>(string_new(""));
    if (t_jbox *holder = enclosing_box(x))
        inlet ? jinlet_imbed(x, holder) : joutlet_imbed(x, holder);
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    (void)s;
    return x;
}

void *jinlet_new(t_symbol *s, kro_int argc, t_atom *argv) { return iobox_new(s, argc, argv, true); }
void *joutlet_new(t_symbol *s, kro_int argc, t_atom *argv) { return iobox_new(s, argc, argv, false); }

static void iobox_free(t_jiobox *x)
{
    jbox_redrawpeers(&x->box);
    jbox_free(&x->box);
    jiobox_detach(&x->box);  // a no-op when jbox_free already released the record
    if (x->comment)
        object_free(x->comment);
    x->comment = nullptr;
}

void jinlet_free(t_jiobox *x) { iobox_free(x); }
void joutlet_free(t_jiobox *x) { iobox_free(x); }

//==============================================================================
// Leaving the patcher.

// Frees every cord at the holder whose inlet (outlet) is the record, oldest first.
static void free_cords_at(t_jbox *holder, void *record, bool inlet)
{
    t_jpatcher *p = holder->patcher;
    if (!p || !p->lines || p->freeing)
        return;
    std::vector<t_jpatchline *> cords = cordindex_at(p, holder);
    for (auto it = cords.rbegin(); it != cords.rend(); ++it)
        if (cordindex_has(p, holder, *it) && (inlet ? (*it)->inlet : (*it)->outlet) == record)
            object_free(*it);
}

// Re-numbers the cords of the holder's patcher at the holder.
static void renumber_cords(t_jbox *holder, bool inlet)
{
    t_jpatcher *p = holder->patcher;
    if (!p || !p->lines)
        return;
    for (t_jpatchline *l : cordindex_at(p, holder)) {
        if (inlet && l->box2 == holder)
            jpatchline_updateinletnum(l);
        else if (!inlet && l->box1 == holder)
            jpatchline_updateoutletnum(l);
    }
}

// Cuts the box's own side of the wiring loose from the record about to go:
// the box outlet's feeder mark (inlet box), the box inlet's destination
// (outlet box).
static void unchain(t_jiobox *x, t_object *record, bool inlet)
{
    if (inlet) {
        t_object *dest = reinterpret_cast<t_inlet *>(record)->i_dest;
        if (dest && outlet_isrecord(dest))
            reinterpret_cast<t_outlet *>(dest)->o_feeder = nullptr;
        return;
    }
    for (t_inlet *in = x->box.b_ob.o_inlet; in; in = in->i_next)
        if (in->i_dest == record)
            inlet_to(in, nullptr);
}

void jiobox_detach(t_jbox *b)
{
    t_jiobox *x = as_iobox(b);
    if (!x || !x->iolet)
        return;
    const bool inlet = is_inlet_box(x);
    t_object *record = x->iolet;
    t_jbox *holder = enclosing_box(x);
    if (holder)
        free_cords_at(holder, record, inlet);
    x->iolet = nullptr;
    unchain(x, record, inlet);
    freeobject(record);  // unlinks it from the patcher and drops what still arrives at it
    if (holder && holder->object == reinterpret_cast<t_object *>(x->patcher) && !x->patcher->freeing) {
        jbox_io(holder);
        renumber_cords(holder, inlet);
        jbox_redraw(holder);
    }
}

//==============================================================================
// The enclosing box and the numbering.

void jinlet_imbed(t_jiobox *x, t_jbox *b)
{
    if (x && b && x->iolet)
        jbox_inlet(b, x->iolet);
}

void joutlet_imbed(t_jiobox *x, t_jbox *b)
{
    if (x && b && x->iolet)
        jbox_outlet(b, x->iolet);
}

kro_int jinlet_getindex(t_jiobox *x)
{
    t_jbox *holder = x ? enclosing_box(x) : nullptr;
    return holder ? jbox_getinletindex(holder, x->iolet) : 0;
}

kro_int joutlet_getindex(t_jiobox *x)
{
    t_jbox *holder = x ? enclosing_box(x) : nullptr;
    return holder ? jbox_getoutletindex(holder, x->iolet) : 0;
}

static kro_int iobox_getindex(t_jiobox *x) { return is_inlet_box(x) ? jinlet_getindex(x) : joutlet_getindex(x); }

// The glyph in the unit square: a grey rounded plate, a coloured knob and a
// stem to the top edge (inlet box) or the bottom edge (outlet box).
static void draw_plate(t_jgraphics *g, bool inlet, const t_jrgba &grey, const t_jrgba &fill)
{
    jgraphics_rectangle_rounded(g, 0, 0, 1, 1, 0.3, 0.3);
    jgraphics_set_source_jrgba(g, &grey);
    jgraphics_fill(g);
    jgraphics_rectangle_rounded(g, 0.2, 0.2, 0.6, 0.6, 0.2, 0.2);
    jgraphics_rectangle(g, 0.4, inlet ? 0 : 0.5, 0.2, 0.5);
    jgraphics_set_source_jrgba(g, &fill);
    jgraphics_fill(g);
}

// The number (or "i" / "o" outside any box) in white on the knob.
static void draw_label(t_jgraphics *g, bool inlet, kro_int index, double w, const t_jrgba &bg)
{
    char text[32];
    if (index)
        std::snprintf(text, sizeof text, "%ld", long(index));
    else
        std::snprintf(text, sizeof text, "%s", inlet ? "i" : "o");
    t_jfont *font = jfont_create("Arial", 0, 1, 0.45 * w);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &bg);
    const t_jrgba white{1, 1, 1, 1};
    jtextlayout_settextcolor(layout, &white);
    jtextlayout_set(layout, text, font, 0.2 * w, 0.2 * w, 0.6 * w, 0.6 * w, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED,
                    0);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}

// "paint": the glyph with the box's number; a changed number repaints every
// box of the class, so all numbers stay current.
static void iobox_paint(t_jiobox *x, t_object *view)
{
    kro_int index = iobox_getindex(x);
    if (index != x->lastindex) {
        x->lastindex = index;
        jbox_redrawpeers(&x->box);
    }
    t_jgraphics *g = view ? kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view) : nullptr;
    t_rect r{};
    if (!g || jbox_get_rect_for_view(&x->box.b_ob, view, &r) != 0 || r.width <= 0 || r.height <= 0)
        return;
    const bool inlet = is_inlet_box(x);
    const t_jrgba grey{164 / 255.0, 164 / 255.0, 164 / 255.0, 1};
    const t_jrgba fill = inlet ? t_jrgba{108 / 255.0, 95 / 255.0, 70 / 255.0, 1} : t_jrgba{0, 116 / 255.0, 127 / 255.0, 1};
    jgraphics_save(g);
    jgraphics_scale(g, r.width, r.height);
    draw_plate(g, inlet, grey, fill);
    jgraphics_restore(g);
    if (r.width >= 14)
        draw_label(g, inlet, index, r.width, inlet ? grey : fill);
}

static void iobox_getdrawparams(t_jiobox *, t_object *, t_jboxdrawparams *p)
{
    p->cornersize = 16;
    p->bordersize = 0;
}

// "mousedoubleclick": shows the patcher that holds this box's patcher.
static void iobox_mousedoubleclick(t_jiobox *x, t_object *, t_pt, kro_int)
{
    t_jbox *holder = enclosing_box(x);
    if (holder && holder->patcher)
        object_method(holder->patcher, SYM(vis));
}

//==============================================================================
// Comment and record.

static const char *comment_text(t_jiobox *x)
{
    const char *t = x->comment ? string_getptr(reinterpret_cast<t_string *>(x->comment)) : nullptr;
    return t ? t : "";
}

static kro_int get_comment(t_jiobox *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!x->comment) {
        *ac = 0;
        return 0;
    }
    if (atom_alloc(ac, av, nullptr) != KRO_ERR_NONE)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setsym(*av, gensym(comment_text(x)));
    return 0;
}

static kro_int set_comment(t_jiobox *x, t_object *, kro_int ac, t_atom *av)
{
    if (!x->comment || ac < 1 || !av)
        return -1;
    t_symbol *s = atom_getsym(av);
    string_setvaluetext(reinterpret_cast<t_string *>(x->comment), s ? s->s_name : "");
    return 0;
}

static void iobox_jsave(t_jiobox *x, t_dictionary *d)
{
    if (d)
        dictionary_appendsym(d, SYM(comment), gensym(comment_text(x)));
}

static void iobox_assist(t_jiobox *x, void *b, kro_int kind, kro_int index, char *text)
{
    is_inlet_box(x) ? jinlet_assist(x, b, kind, index, text) : joutlet_assist(x, b, kind, index, text);
}

// The comment in double quotes, or the default text.
static void write_assist(t_jiobox *x, char *text, const char *fallback)
{
    if (!text)
        return;
    const char *c = comment_text(x);
    put_text(text, c[0] ? "\"" + std::string(c) + "\"" : std::string(fallback));
}

void jinlet_assist(t_jiobox *x, void *, kro_int, kro_int, char *text) { write_assist(x, text, k_inlet_default); }
void joutlet_assist(t_jiobox *x, void *, kro_int, kro_int, char *text) { write_assist(x, text, k_outlet_default); }

//==============================================================================
// Legacy reading.

// Takes the comment kept by "comlet" (used once): a text the caller frees, or null.
static char *take_kept_comment(void)
{
    auto *kept = reinterpret_cast<t_binbuf *>(SYM(g_inout_binlet)->s_thing);
    SYM(g_inout_binlet)->s_thing = nullptr;
    if (!kept)
        return nullptr;
    char *text = nullptr;
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    if (h && kept->b_count > 0 && binbuf_totext(kept, h, &length) == 0) {
        text = static_cast<char *>(sysmem_newptrclear(length + 1));
        if (text)
            std::memcpy(text, *h, size_t(length));
    }
    if (h)
        sysmem_freehandle(h);
    freeobject(reinterpret_cast<t_object *>(kept));
    return text;
}

static kro_int iobox_stdargs(t_dictionary *d, kro_int argc, t_atom *argv)
{
    char *comment = take_kept_comment();
    if (d && argc >= 3) {
        double x = atom_getlong(&argv[0]), y = atom_getlong(&argv[1]), w = atom_getlong(&argv[2]);
        t_atom r[4];
        atom_setfloat(&r[0], x);
        atom_setfloat(&r[1], y);
        atom_setfloat(&r[2], w);
        atom_setfloat(&r[3], w);
        dictionary_appendatoms(d, SYM(patching_rect), 4, r);
    }
    if (d && comment)
        dictionary_appendsym(d, SYM(comment), gensym(comment));
    if (comment)
        sysmem_freeptr(comment);
    return 0;
}

kro_int jinlet_stdargs(t_dictionary *d, t_symbol *, kro_int argc, t_atom *argv) { return iobox_stdargs(d, argc, argv); }
kro_int joutlet_stdargs(t_dictionary *d, t_symbol *, kro_int argc, t_atom *argv) { return iobox_stdargs(d, argc, argv); }

void *comlet_new(t_symbol *, kro_int argc, t_atom *argv)
{
    auto *kept = reinterpret_cast<t_binbuf *>(SYM(g_inout_binlet)->s_thing);
    if (!kept)
        kept = binbuf_new();
    if (!kept)
        return nullptr;
    binbuf_set(kept, nullptr, argc, argv);
    SYM(g_inout_binlet)->s_thing = reinterpret_cast<t_object *>(kept);
    return nullptr;
}

//==============================================================================
// Assistance texts.

void jpatcher_assist(void *, void *, kro_int, kro_int, char *) {}

// "description: " or "description (name): " into text; false (text as it
// was) when the description is empty.
static bool assist_boxname(t_jbox *box, char *text)
{
    t_symbol *desc = jbox_getdescription(box);
    if (!desc || !desc->s_name[0])
        return false;
    if (box->varname && box->varname->s_name[0])
        put_text(text, std::string(desc->s_name) + " (" + box->varname->s_name + "): ");
    else
        put_text(text, std::string(desc->s_name) + ": ");
    return true;
}

// Selectors no user sends: "preset", "in" or "ft" followed by a digit.
static bool badsym(t_symbol *s)
{
    const char *n = s->s_name;
    if (std::strcmp(n, "preset") == 0)
        return true;
    bool numbered = (n[0] == 'i' && n[1] == 'n') || (n[0] == 'f' && n[1] == 't');
    return numbered && n[2] >= '0' && n[2] <= '9';
}

// "(sel1,sel2,...)" of the first four messages users can send to obj's
// class, "..." after the fourth. Empty for a patcher or when there are none.
static std::string ob_gathertypes(t_object *obj)
{
    t_class *c = object_class(obj);
    if (!c || c->c_sym == SYM(jpatcher) || c->c_sym == SYM(patcher) || !c->c_messlist)
        return {};
    std::string joined;
    int found = 0;
    for (kro_int i = 1; i < c->c_messcount - 1; i++) {
        const t_messlist &m = c->c_messlist[i];
        if (!m.m_sym || m.m_type[0] == A_CANT || badsym(m.m_sym))
            continue;
        joined += (found++ ? "," : "") + std::string(m.m_sym->s_name);
        if (found == 4) {
            joined += "...";
            break;
        }
    }
    return found ? "(" + joined + ")" : std::string();
}

// The declared type of the box's inlet record n (from 1), or null.
static t_symbol *inlet_type(t_jbox *box, kro_int n)
{
    t_inlet *in = box->b_ob.o_inlet;
    for (kro_int k = 1; in && k < n; k++)
        in = in->i_next;
    return in ? in->i_type : nullptr;
}

static t_symbol *outlet_type(t_jbox *box, kro_int n)
{
    auto *o = static_cast<t_outlet *>(jbox_getoutlet(box, n));
    return o ? o->o_type : nullptr;
}

static std::string in_parens(t_symbol *t) { return t ? "(" + std::string(t->s_name) + ")" : std::string(); }

// The fallback text of an object without "assist": "desc (name) inlet n (type)".
static void assist_line1(t_jbox *box, t_object *obj, kro_int kind, kro_int index, char *text)
{
    text[0] = 0;
    std::string name = box->varname && box->varname->s_name[0] ? "(" + std::string(box->varname->s_name) + ") " : "";
    t_symbol *d = jbox_getdescription(box);
    std::string head = std::string(d ? d->s_name : "") + " " + name;
    if (kind == 1 && index > 0) {
        put_text(text, head + "inlet " + std::to_string(index + 1) + " " + in_parens(inlet_type(box, index)));
    } else if (kind == 1) {
        std::string list = ob_gathertypes(obj);  // the presented object's messages, not the box class's
        put_text(text, head + "inlet 1" + (list.empty() ? "" : " " + list));
    } else if (kind == 2) {
        put_text(text, head + "outlet " + std::to_string(index + 1) + " " + in_parens(outlet_type(box, index)));
    }
}

void assist_getstring(t_jbox *box, kro_int kind, kro_int index, char *text, char *info)
{
    if (!box || !box->object || !text)
        return;
    t_object *obj = box->object;
    method assist = jbox_findmethod(obj, SYM(assist));
    if (!assist) {
        assist_line1(box, obj, kind, index, text);
        if (info)
            info[0] = 0;
        return;
    }
    assist_boxname(box, text);
    size_t used = std::strlen(text);
    fn_cast<void *(*)(t_object *, t_jbox *, kro_int, kro_int, char *)>(assist)(obj, box, kind, index, text + used);
    if (kind != 1 || !info)
        return;
    info[0] = 0;
    method inletinfo = jbox_findmethod(obj, SYM(inletinfo));
    if (inletinfo)
        fn_cast<void *(*)(t_object *, t_jbox *, kro_int, char *)>(inletinfo)(obj, box, index, info);
}

//==============================================================================
// Classes.

static void iobox_add_attributes(t_class *c, bool inlet)
{
    const char *record = inlet ? "inlet" : "outlet";
    t_object *rec = attr_offset_new(record, SYM(object), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERGET | ATTR_FLAG_NOUSERSET,
                                    nullptr, nullptr, kro_int(offsetof(t_jiobox, iolet)));
    t_object *comment = attr_offset_new("comment", SYM(symbol), 0, as_method(get_comment), as_method(set_comment),
                                        kro_int(offsetof(t_jiobox, comment)));
    if (!inlet && rec)
        class_addattr(c, rec);
    if (comment) {
        class_addattr(c, comment);
        class_attr_addattr_parse(c, "comment", "style", SYM(symbol), 0, "text_onesymbol");
        class_attr_addattr_parse(c, "comment", "label", SYM(symbol), 0, "Comment");
        class_attr_addattr_parse(c, "comment", "category", SYM(symbol), 0, "Behavior");
        class_attr_addattr_parse(c, "comment", "selfsave", SYM(long), 0, "1");
    }
    if (inlet && rec)
        class_addattr(c, rec);
    class_attr_addattr_parse(c, "patching_rect", "default", SYM(atom), 0, "0. 0. 25. 25.");
}

static void add_methods(t_class *c, bool inlet)
{
    class_addmethod(c, as_method(iobox_jsave), "jsave", A_CANT, 0);
    class_addmethod(c, as_method(iobox_paint), "paint", A_CANT, 0);
    class_addmethod(c, as_method(inlet ? jinlet_imbed : joutlet_imbed), "imbed", A_CANT, 0);
    class_addmethod(c, as_method(iobox_getdrawparams), "getdrawparams", A_CANT, 0);
    class_addmethod(c, as_method(iobox_mousedoubleclick), "mousedoubleclick", A_CANT, 0);
    class_addmethod(c, as_method(iobox_assist), "assist", A_CANT, 0);
    class_addmethod(c, as_method(inlet ? jinlet_stdargs : joutlet_stdargs), "stdargs", A_CANT, 0);
    class_addmethod(c, as_method(iobox_getindex), "getindex", A_CANT, 0);
}

static t_class *make_class(const char *name, bool inlet)
{
    t_class *c = class_new(name, as_method(inlet ? jinlet_new : joutlet_new),
                           as_method(inlet ? jinlet_free : joutlet_free), kro_int(sizeof(t_jiobox)), nullptr,
                           A_GIMME, 0);
    if (!c)
        return nullptr;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FIXWIDTH);
    iobox_add_attributes(c, inlet);
    add_methods(c, inlet);
    class_register(SYM(box), c);
    return c;
}

void jinlet_initclass(void)
{
    if (!s_inlet_class)
        s_inlet_class = make_class("inlet", true);
}

void joutlet_initclass(void)
{
    if (!s_outlet_class)
        s_outlet_class = make_class("outlet", false);
}
