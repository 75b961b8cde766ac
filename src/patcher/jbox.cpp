// jbox.cpp - the box base's life cycle: jbox_new sets up the t_jbox header of
// a newly allocated box, jbox_ready finishes it, jbox_free tears it down; and
// the small services on the whole box (repaint flags, notification, focus,
// the presented object and its iolets, the box text).
//
// Invariant: a box is in its patcher's box list from the end of jbox_new to
// jbox_free, and is announced to the views ("newobject") only by jbox_ready.
// The header's inlet and outlet lists are borrowed from the presented object
// when that is another object; jbox_free hands them back (clears them) so that
// freeing the box never frees the object's records. Main thread only.
// Geometry and stacking: jboxgeom.cpp; attributes and methods: jboxattr.cpp.

#include "patcher/jbox_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kro/atombuf.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/fileformat.h"
#include "kro/inlet.h"
#include "kro/iobox.h"
#include "kro/jpatcherdoc.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/textfield.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/fileformat_internal.h"
#include "patcher/textfield_internal.h"
#include "obex/obex_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/iobox_internal.h"
#include "obex/sysqelem_internal.h"
#include "obex/attrattr_internal.h"

static kro_int s_instances = 0;                      // live boxes; main thread
static jbox_boxnotify_fn s_boxnotify_fn = nullptr;   // installed by the notification module, or null
static jbox_namechange_fn s_namechange_fn = nullptr; // installed by the scripting module, or null
static t_jbox *s_reading = nullptr;                  // the box whose record read_dictionary applies, or null

#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// Hooks into the patcher.

void jbox_set_boxnotify_fn(jbox_boxnotify_fn fn) { s_boxnotify_fn = fn; }
void jbox_set_namechange_fn(jbox_namechange_fn fn) { s_namechange_fn = fn; }

void jbox_boxnotify(t_jbox *b, t_symbol *name)
{
    if (b && b->patcher && s_boxnotify_fn)
        s_boxnotify_fn(b->patcher, b, name);
}

// Without an installed recorder the change goes into the patcher's name-change
// dictionary, which exists only while a paste runs.
void jbox_namechange(t_jbox *b, t_symbol *oldname, t_symbol *newname)
{
    if (!b || !b->patcher)
        return;
    if (s_namechange_fn)
        s_namechange_fn(b->patcher, oldname, newname);
    else if (b->patcher->namechanges)
        dictionary_appendsym(b->patcher->namechanges, oldname, newname);
}

bool jbox_readingrecord(t_jbox *b) { return b && b == s_reading; }

void jbox_count(kro_int delta) { s_instances += delta; }
kro_int jbox_instances(void) { return s_instances; }

method jbox_findmethod(void *x, t_symbol *s)
{
    method m = x ? object_getmethod(x, s) : nullptr;
    return (m && m != kro_native::as_method(&method_false)) ? m : nullptr;
}

t_jbox *jbox_fromobject(t_object *obj)
{
    t_object *box = nullptr;
    if (!obj || object_obex_lookup(obj, SYM(hash_B), &box) != KRO_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_jbox *>(box);
}

//==============================================================================
// Creation.

// The patcher and the box dictionary of jbox_new's two argument forms.
// Returns false (after the console error) when the dictionary form has no
// patcher.
static bool find_patcher(t_jbox *b, kro_int argc, t_atom *argv, t_jpatcher **p, t_dictionary **d)
{
    t_class *c = object_class(b);
    auto obj_at = [&](kro_int i) { return (argc > i && argv && argv[i].a_type == A_OBJ) ? argv[i].a_w.w_obj : nullptr; };
    *p = nullptr;
    *d = nullptr;
    if (c && (c->c_flags & CLASS_FLAG_NEWDICTIONARY)) {
        *d = reinterpret_cast<t_dictionary *>(obj_at(0));
        t_object *po = nullptr;
        if (!*d || dictionary_getobject(*d, SYM(hash_P), &po) != KRO_ERR_NONE || !po) {
            error("no patcher in box dictionary constructor");
            return false;
        }
        *p = reinterpret_cast<t_jpatcher *>(po);
        return true;
    }
    *p = reinterpret_cast<t_jpatcher *>(obj_at(0));
    *d = argc >= 2 ? reinterpret_cast<t_dictionary *>(obj_at(1))
                   : (c ? static_cast<t_dictionary *>(class_extra_lookup(c, SYM(prototype))) : nullptr);
    return true;
}

// True when d is the prototype of b's class (a box made without a record).
static bool is_prototype(t_jbox *b, t_dictionary *d)
{
    t_class *c = object_class(b);
    return d && c && class_extra_lookup(c, SYM(prototype)) == d;
}

// One creation flag bit as a field value.
static char bit(kro_int flags, kro_int mask) { return (flags & mask) ? 1 : 0; }

static void set_creation_flags(t_jbox *b, kro_int flags)
{
    b->drawfirstin = bit(flags, JBOX_NEW_DRAWFIRSTIN);
    b->border = !bit(flags, JBOX_NEW_NOBORDER);
    b->drawinlast = bit(flags, JBOX_NEW_DRAWINLAST);
    b->nogrow = bit(flags, JBOX_NEW_NOGROW);
    b->growy = bit(flags, JBOX_NEW_GROWY);
    b->growboth = bit(flags, JBOX_NEW_GROWBOTH);
    b->ignoreclick = bit(flags, JBOX_NEW_IGNORECLICK);
    b->canhilite = bit(flags, JBOX_NEW_CANHILITE);
    b->background = bit(flags, JBOX_NEW_BACKGROUND);
    b->mousedragdelta = bit(flags, JBOX_NEW_MOUSEDRAGDELTA);
    b->drawiolocked = bit(flags, JBOX_NEW_DRAWIOLOCKED);
    b->drawbackground = bit(flags, JBOX_NEW_DRAWBACKGROUND);
    b->inspectbox = bit(flags, JBOX_NEW_INSPECTBOX);
}

// Fields of step 5 and the font of step 6 (the patcher's defaults).
static void set_initial_fields(t_jbox *b, t_jpatcher *p, kro_int flags)
{
    b->patcher = p;
    b->hidden = (p && p->hidenext) ? 1 : 0;
    b->varname = b->id = b->prototypename = SYM(empty);
    set_creation_flags(b, flags);
    jrgba_set(&b->color, 1, 1, 1, 1);
    b->useimagebuffer = 1;
    b->fontname = p && p->default_fontname ? p->default_fontname : SYM(empty);
    b->fontsize = p ? double(float(p->default_fontsize)) : 0.0;
    b->fontface = p ? char(p->default_fontface) : 0;
    b->text = (flags & JBOX_NEW_TEXT) ? atombuf_new(0, nullptr) : nullptr;
}

// Applies the dictionary entry key to the attribute of that name, only when
// the dictionary holds it (an absent key leaves the box as it is).
static void apply_key(t_jbox *b, t_dictionary *d, t_symbol *key)
{
    // One look-up for the value (the record holds it, so the class's
    // prototype, where the attribute reading would turn, is never read).
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, &av) == KRO_ERR_NONE)
        object_attr_setvalueof(b, key, ac, av);
}

// The keys of a box record that the box base reads, in their fixed order:
// the text and the patcher's arguments first, then the rectangle (with its
// fallbacks) and the attributes (boxrecord.cpp reads the text, arguments,
// instance and frozen attributes). Returns the id the dictionary gave (or null).
// A box made without a record reads its class's prototype (from_prototype) but keeps
// what its patcher and its creation flags gave it: the hide flag, the font,
// the white colour, the background and click flags.
static t_symbol *read_dictionary(t_jbox *b, t_dictionary *d, bool from_prototype)
{
    jbox_readtext(b, d);
    jbox_rectfallback(b, d);
    static t_symbol *const first[] = {SYM(patching_rect), SYM(patching_position), SYM(presentation)};
    for (t_symbol *key : first)
        apply_key(b, d, key);
    t_rect pr{};
    if (dictionary_gettrect(d, SYM(presentation_rect), &pr) == KRO_ERR_NONE && pr.width > 0 && pr.height > 0)
        apply_key(b, d, SYM(presentation_rect));
    static t_symbol *const second[] = {SYM(presentation_position), SYM(hint),     SYM(hidden),
                                       SYM(fontname),              SYM(fontface), SYM(fontsize),
                                       SYM(color),                 SYM(varname)};
    for (t_symbol *key : second)
        if (object_attr_get(b, key) && !(from_prototype && key != SYM(presentation_position) &&
                                         key != SYM(hint) && key != SYM(varname)))
            apply_key(b, d, key);
    t_symbol *id = nullptr;
    if (dictionary_getsym(d, SYM(id), &id) != KRO_ERR_NONE || id == SYM(empty))
        id = nullptr;
    static t_symbol *const third[] = {SYM(background), SYM(ignoreclick), SYM(annotation), SYM(hinttrack)};
    for (t_symbol *key : third)
        if (!(from_prototype && (key == SYM(background) || key == SYM(ignoreclick))))
            apply_key(b, d, key);
    t_symbol *proto = nullptr;
    if (dictionary_getsym(d, SYM(prototypename), &proto) == KRO_ERR_NONE)
        b->prototypename = proto;
    return id;
}

// Step 9: keep the given id unless it is missing or taken; a replaced id is
// recorded so that cords read later still find the box.
static void assign_id(t_jbox *b, t_symbol *given)
{
    t_jpatcher *p = b->patcher;
    if (!p)
        return;
    if (given && !jpatcher_getboxfromid(p, given)) {
        b->id = given;
        return;
    }
    b->id = jpatcher_newobjid(p);
    if (given)
        jbox_namechange(b, given, b->id);
}

// Step 11: the text field, filled from the box text or the dictionary.
void jbox_maketextfield(t_jbox *b, t_dictionary *d)
{
    if (jnewobj_fieldstep(b)) {
        // Made on need; the box is marked for a repaint as the text put into
        // a field made now would mark it.
        if (b->text && b->useimagebuffer)
            jbox_redraw(b);
        return;
    }
    if (!class_findbyname(SYM(nobox), SYM(textfield)))
        return;  // the text-field class is not registered: the box goes without
    t_atom a;
    atom_setobj(&a, b);
    b->textfield = static_cast<t_object *>(object_new_typed(SYM(nobox), SYM(textfield), 1, &a));
    if (!b->textfield)
        return;
    const char *text = nullptr;
    if (b->text)
        jbox_updatetextfield(b);
    else if (d && dictionary_getstring(d, SYM(text), &text) == KRO_ERR_NONE && text && *text)
        object_method(b->textfield, SYM(settext), text);
    if (d)
        apply_key(b, d, SYM(textcolor));
}

// The record's integer under key, or dflt when it has none.
static kro_int record_long(t_dictionary *d, t_symbol *key, kro_int dflt)
{
    kro_int v = dflt;
    if (!d || dictionary_getlong(d, key, &v) != KRO_ERR_NONE)
        return dflt;
    return v;
}

// Steps 12-13: a text box fits its width to its text when the record says
// "fixwidth", and keeps the record's line counts (1 when not given). A box
// made from a record puts keeping one line off until its size is needed
// (jbox_internal.h).
static void fit_text(t_jbox *b, t_dictionary *d)
{
    const bool fix = record_long(d, SYM(fixwidth), 0) != 0;
    const kro_int lines = record_long(d, SYM(linecount), 1);
    const kro_int plines = record_long(d, SYM(presentation_linecount), 1);
    const bool reline = !b->growboth && lines >= 1, preline = b->presentation && plines >= 1;
    if (d && jbox_hastextfield(b) && !fix && (!reline || lines == 1) && (!preline || plines == 1)) {
        jbox_textsize_defer(b, char((reline ? JBOX_TEXTPENDING_RELINE : 0) |
                                    (preline ? JBOX_TEXTPENDING_RELINE_PRESENTATION : 0)));
        return;
    }
    jbox_textsize_resolve(b);
    if (fix)
        jbox_bfixwidth(b, SYM(fixwidth), 0, nullptr);
    if (reline)
        jbox_reline(b, SYM(patching_rect), lines);
    if (preline)
        jbox_reline(b, SYM(presentation_rect), plines);
}

// Step 15: "orderbefore" names the box to stack in front of; else "orderfront".
static void apply_order(t_jbox *b, t_dictionary *d)
{
    t_symbol *before = nullptr;
    kro_int front = 0;
    if (dictionary_getsym(d, SYM(orderbefore), &before) == KRO_ERR_NONE) {
        t_object *other = jpatcher_getboxfromid(b->patcher, before);
        if (other) {
            jbox_orderbefore(b, reinterpret_cast<t_jbox *>(other));
            return;
        }
    }
    if (dictionary_getlong(d, SYM(orderfront), &front) == KRO_ERR_NONE && front)
        jbox_bringtofront(b);
}

// Step 17: boxes other than object, message and comment boxes are registered
// in "box"; dictionary-constructed ones hear their own attribute changes.
static void register_box(t_jbox *b)
{
    t_symbol *cls = object_classname(b);
    if (cls == SYM(newobj) || cls == SYM(message) || cls == SYM(comment))
        return;
    object_register(SYM(box), symbol_unique(), b);
    t_class *c = object_class(b);
    if (c && (c->c_flags & CLASS_FLAG_NEWDICTIONARY))
        object_attach_byptr(b, b);
}

kro_int jbox_new(t_jbox *b, kro_int flags, kro_int argc, t_atom *argv)
{
    if (!b)
        return -1;
    t_object *newest = g_kro_newest;
    std::memset(reinterpret_cast<char *>(b) + offsetof(t_jbox, patcher), 0, sizeof(t_jbox) - offsetof(t_jbox, patcher));
    t_jpatcher *p = nullptr;
    t_dictionary *d = nullptr;
    if (!find_patcher(b, argc, argv, &p, &d))
        return -1;
    object_obex_chuck(b, SYM(hash_B));
    object_obex_store(b, SYM(hash_B), reinterpret_cast<t_object *>(b));
    set_initial_fields(b, p, flags);
    // The record the box is made from: not the class's prototype, which a box
    // made without one reads only for its attribute values.
    t_dictionary *record = is_prototype(b, d) ? nullptr : d;
    t_symbol *id = nullptr;
    if (d) {
        struct Reading {  // the box whose record is read, put back even when a call out unwinds
            t_jbox *outer = s_reading;
            ~Reading() { s_reading = outer; }
        } reading;
        s_reading = b;
        id = read_dictionary(b, d, !record);
    }
    assign_id(b, id);
    jbox_getinstanceattributes(b, record);
    jbox_markfrozenattributes(b, record);
    if (flags & JBOX_NEW_TEXTFIELD)
        jbox_maketextfield(b, d);
    fit_text(b, record);
    if (p)
        jpatcher_linkbox(p, reinterpret_cast<t_object *>(b));
    if (p && record)
        apply_order(b, record);
    g_kro_newest = newest;
    register_box(b);
    jbox_count(1);
    return 0;
}

void jbox_ready(t_jbox *b)
{
    if (!b)
        return;
    jbox_process_frozen_pendingattrs(b);
    jbox_io(b);
    if (b->textfield)
        object_attr_setlong(b->textfield, gensym("ready"), 1);
    object_obex_autostimulate_set(b, 1);
    if (b->textpending)
        jbox_textsize_defer(b, JBOX_TEXTPENDING_VALIDATE);  // its sizing waits until it is needed
    else
        jbox_validaterects(b);
    jbox_boxnotify(b, SYM(newobject));
    SYM(g_kro_newest_box)->s_thing = reinterpret_cast<t_object *>(b);
}

// Frees the string object held by the attribute "frozen_text", when the box
// has that attribute.
static void free_frozen_text(t_jbox *b)
{
    if (!object_attr_get(b, SYM(frozen_text)))
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_object *held = nullptr;
    if (object_attr_getvalueof(b, SYM(frozen_text), &ac, &av) == KRO_ERR_NONE && ac > 0 && av[0].a_type == A_OBJ)
        held = av[0].a_w.w_obj;
    if (av)
        sysmem_freeptr(av);
    object_attr_setobj(b, SYM(frozen_text), nullptr);
    if (held)
        object_free(held);
}

// Frees an owned text block and clears its field.
static void free_block(char **field)
{
    if (*field)
        sysmem_freeptr(*field);
    *field = nullptr;
}

void jbox_free(t_jbox *b)
{
    if (!b)
        return;
    jiobox_detach(b);  // an inlet or outlet box: its cords and record leave the enclosing box first
    jpatcher_deletebox_gone(b);
    jbox_boxnotify(b, SYM(free));
    if (b->patcher)
        jpatcher_unlinkbox(b->patcher, reinterpret_cast<t_object *>(b));
    free_frozen_text(b);
    if (b->textfield)
        object_free(b->textfield);
    b->textfield = nullptr;
    atombuf_free(b->text);
    b->text = nullptr;
    free_block(&b->annotation);
    free_block(&b->hint);
    if (b->object && b->object != reinterpret_cast<t_object *>(b)) {
        // The lists belong to the presented object; freeing the box must not free them.
        b->b_ob.o_inlet = nullptr;
        b->b_ob.o_outlet = nullptr;
    }
    if (SYM(g_kro_newest_box)->s_thing == reinterpret_cast<t_object *>(b))
        SYM(g_kro_newest_box)->s_thing = nullptr;
    if (b->id)  // set up by jbox_new (a failed set-up leaves it null and was never counted)
        jbox_count(-1);
}

//==============================================================================
// Repaint, notification, focus.

static void redraw_level(t_jbox *b, char level)
{
    if (!b)
        return;
    b->redrawlevel = level;
    // Only views hear the redraw: a patcher without one queues nothing (a
    // view made later paints every box anyway).
    if (b->patcher && b->patcher->redrawqelem && linklist_getsize(b->patcher->views) > 0)
        sysqelem_set(reinterpret_cast<t_sysqelem *>(b->patcher->redrawqelem));
}

void jbox_redraw(t_jbox *b) { redraw_level(b, 2); }
void jbox_redrawcontents(t_jbox *b) { redraw_level(b, 1); }

void jbox_redrawpeers(t_jbox *b)
{
    if (!b || !b->patcher || b->patcher->freeing || !b->patcher->boxes)
        return;
    t_class *c = object_class(b);
    kro_int n = linklist_getsize(b->patcher->boxes);
    for (kro_int i = 0; i < n; i++) {
        auto *other = static_cast<t_jbox *>(linklist_getindex(b->patcher->boxes, i));
        if (other && other != b && object_class(other) == c)
            jbox_redraw(other);
    }
}

kro_int jbox_notify(t_jbox *b, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (!b || msg != SYM(attr_modified) || sender != b || !data)
        return 0;
    t_symbol *name = reinterpret_cast<t_attr *>(data)->name;
    if (name && object_attr_attr_getlong(b, name, SYM(paint)))
        jbox_redraw(b);
    return 0;
}

void jbox_grabfocus(t_jbox *b)
{
    if (!b || !b->patcher || !jbox_findmethod(b->patcher, SYM(grabfocus)))
        return;
    t_atom a;
    atom_setobj(&a, b);
    object_method_typed(b->patcher, SYM(grabfocus), 1, &a, nullptr);
}

void jbox_show_caption(t_jbox *b) { jbox_boxnotify(b, SYM(showcaption)); }
void jbox_hide_caption(t_jbox *b) { jbox_boxnotify(b, SYM(hidecaption)); }

//==============================================================================
// The presented object and its iolets.

// Whether obj's class is marked as having no first inlet.
static bool has_noinlet(t_object *obj)
{
    t_class *c = object_class(obj);
    return c && c->c_noinlet;
}

void jbox_setinlet(t_jbox *b, t_object *obj)
{
    if (!b)
        return;
    jbox_redraw(b);
    b->drawfirstin = 0;
    b->object = obj;
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
    if (!obj)
        return;
    method imbed = jbox_findmethod(obj, SYM(imbed));
    if (imbed) {
        kro_native::fn_cast<void *(*)(t_object *, t_jbox *)>(imbed)(obj, b);
        return;
    }
    b->drawfirstin = has_noinlet(obj) ? 0 : 1;
    jbox_io(b);
}

void jbox_iosetup(t_jbox *b, t_object *obj)
{
    if (!b)
        return;
    b->drawfirstin = (obj && !has_noinlet(obj)) ? 1 : 0;
    jbox_io(b);
}

void jbox_io(t_jbox *b)
{
    if (!b)
        return;
    t_object *obj = b->object;
    if (!obj) {
        b->b_ob.o_inlet = nullptr;
        b->b_ob.o_outlet = nullptr;
    } else if (obj != reinterpret_cast<t_object *>(b)) {
        // A box presenting itself already holds its own lists.
        b->b_ob.o_inlet = static_cast<struct inlet *>(inlet_nth(obj, 1));
        b->b_ob.o_outlet = obj->o_outlet;
    }
    jbox_boxnotify(b, SYM(inletoutlet));
}

t_object *jbox_getobject(t_jbox *b)
{
    if (!b)
        return nullptr;
    return b->object ? b->object : reinterpret_cast<t_object *>(b);
}

t_symbol *jbox_getclassname(t_jbox *b) { return b ? object_classname(jbox_getobject(b)) : nullptr; }

t_symbol *jbox_getclassfilename(t_jbox *b)
{
    t_class *c = b ? object_class(b->object) : nullptr;
    return c ? c->c_filename : nullptr;
}

// The object's "helpname" into buf (cleared first); true when it gave text.
static bool helpname(t_object *obj, char *buf, size_t size)
{
    std::memset(buf, 0, size);
    method m = jbox_findmethod(obj, SYM(helpname));
    if (!m)
        return false;
    kro_native::fn_cast<void *(*)(t_object *, char *)>(m)(obj, buf);
    buf[size - 1] = 0;
    return buf[0] != 0;
}

// "patcher - name" or "bpatcher - name" for a box presenting a patcher.
static t_symbol *patcher_description(t_jbox *b, t_object *obj)
{
    auto *inner = reinterpret_cast<t_jpatcher *>(obj);
    t_symbol *n = inner->filename;
    if (!n || !*n->s_name)
        n = inner->name;
    const char *prefix = object_classname(b) == SYM(bpatcher) ? "bpatcher - " : "patcher - ";
    char text[512];
    std::snprintf(text, sizeof text, "%s%s", prefix, n ? n->s_name : "");
    return gensym(text);
}

t_symbol *jbox_getdescription(t_jbox *b)
{
    if (!b)
        return nullptr;
    t_object *obj = jbox_getobject(b);
    t_symbol *name = object_classname(obj);
    t_symbol *file = jbox_getclassfilename(b);
    char buf[256];
    if (name && file && nametab_objectcount(file->s_name) > 1) {
        if (jbox_findmethod(obj, SYM(helpname))) {
            if (helpname(obj, buf, sizeof buf))
                name = gensym(buf);
        } else if (atombuf_count(b->text) > 0 && b->text->a_argv[0].a_type == A_SYM) {
            name = b->text->a_argv[0].a_w.w_sym;
        }
    }
    if (name == SYM(jpatcher))
        return patcher_description(b, obj);
    if (name == SYM(jbogus) && helpname(obj, buf, sizeof buf))
        return gensym(buf);
    return name;
}

void jbox_swapme(t_jbox *b, t_object *other)
{
    if (!b || !other || !b->patcher)
        return;
    t_atom av[2];
    atom_setobj(&av[0], other);
    atom_setobj(&av[1], b);
    object_method_typed(b->patcher, SYM(replace), 2, av, nullptr);
}

kro_int jbox_get_bogus(t_jbox *b) { return b ? b->bogus : 0; }

kro_int jbox_is_empty_newobj(t_jbox *b)
{
    t_object *field = b && object_classname(b) == SYM(newobj) ? jbox_textfield(b) : nullptr;
    if (!field)
        return 0;
    auto *text = static_cast<const char *>(object_method(field, SYM(getptr)));
    return (!text || !*text) ? 1 : 0;
}

kro_int jbox_isjbox(t_object *) { return 1; }

kro_int jbox_isinlet(void *o)
{
    return (o && object_classname(o) == SYM(inlet)) ? 1 : 0;
}

void jbox_dump(t_jbox *b)
{
    if (!b)
        return;
    t_symbol *cls = jbox_getclassname(b);
    post("jbox: varname=[%s] kroclass=[%s] background=[%d]", b->varname ? b->varname->s_name : "",
         cls ? cls->s_name : "", int(b->background));
}

//==============================================================================
// Text.

t_object *jbox_textfield(t_jbox *b)
{
    if (!b)
        return nullptr;
    return b->textfield ? b->textfield : jnewobj_textfield(b);
}

bool jbox_hastextfield(t_jbox *b)
{
    if (!b)
        return false;
    const char later = jnewobj_fieldlater(b);
    return b->textfield || later == JNEWOBJ_FIELD_LATER || later == JNEWOBJ_FIELD_READY;
}

void jbox_settext(t_jbox *b, const char *text)
{
    t_object *field = text ? jbox_textfield(b) : nullptr;
    if (!field)
        return;
    object_method(field, SYM(settext), text);
    if (b->useimagebuffer)
        jbox_redraw(b);
}

void jbox_updatetextfield(t_jbox *b) { jbox_updatetextfield_safe(b, 0); }

void jbox_updatetextfield_safe(t_jbox *b, kro_int lock)
{
    if (!b || !b->text)
        return;
    const char later = b->textfield ? char(JNEWOBJ_FIELD_MADE) : jnewobj_fieldlater(b);
    if (later == JNEWOBJ_FIELD_NOTYET)
        return;  // as without a field
    if (later == JNEWOBJ_FIELD_LATER) {
        // While the box is made, its field put off takes the buffer's text
        // when it is made; the box is marked for a repaint as the text set
        // in the field would have.
        if (b->useimagebuffer)
            jbox_redraw(b);
        return;
    }
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return;
    kro_int length = 0;
    if (lock)
        critical_enter(nullptr);
    kro_int err = atombuf_totext(b->text, h, &length);
    if (lock)
        critical_exit(nullptr);
    if (err == 0 && sysmem_resizehandle(h, length + 1) == KRO_ERR_NONE) {
        (*h)[length] = 0;
        jbox_settext(b, *h);
    }
    sysmem_freehandle(h);
}
