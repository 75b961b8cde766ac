// jpatcherdoc.cpp - the patcher document: reading a patcher dictionary into a
// patcher (its keys, then one box per box dictionary and one cord per cord
// dictionary), pasting boxes and cords into a patcher, making one box from a
// box dictionary (a "juibogus" placeholder when that fails), replacing boxes
// by a template box, and writing a patcher back into a dictionary, a JSON
// handle or a file.
//
// Invariants: the writer lists boxes front-most first and cords newest first,
// and every new box goes to the back, so a document read back rebuilds the
// saved stacking order; a box dictionary that cannot become its box becomes a
// placeholder that keeps it, so nothing of a document is lost by a load; a
// box record handed to a constructor comes back as it was ("replaced_args" is
// undone). A load whose document is freed once loaded and read by no other
// load (loader_recordsdisposable) frees each box and cord record as soon as
// its box or cord is made, those of its subpatchers included, so that the
// document and the patcher it becomes are never both held whole; the
// outermost document's own records may not be in its dictionary at all but
// held by the loader as text (loader_heldcount), each read as it is made. The
// outermost patcher of a save is class-wide state (one save at a time). Main
// thread only. The box record itself: boxrecord.cpp.

#include "kro/jpatcherdoc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "kernel/tempfile.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dbquery.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/json.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/loader.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "files/loader.h"
#include "files/loadrecords.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatcherservices.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcherservices_internal.h"
#include "files/loader_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "obex/json_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "settings/defaults_internal.h"
#include "obex/dictionary_internal.h"
#include "obex/dbquery_internal.h"
#include "kernel/kroglobals.h"
#include "kernel/sysfile_internal.h"

#define SYM(name) (_common_symbols->s_##name)

static t_jpatcher *s_outermost_save = nullptr;  // patcher whose save is running; main thread
// The "patcher" dictionary of the box record being made, when the record is
// freed once its box is made and its class makes its subpatcher from that
// dictionary with no step after it that can fail ("newobj", "bpatcher"): the
// subpatcher may then free its own records as it reads them, since nothing
// reads the record again. Null otherwise; not owned; main thread.
static t_dictionary *s_disposable_inner = nullptr;


//==============================================================================
// Small helpers.

namespace {

t_dictionary *as_dictionary(t_object *o) { return reinterpret_cast<t_dictionary *>(o); }

// The dictionary in atom a, or null (any other atom or object class).
t_dictionary *dictionary_in(const t_atom *a)
{
    if (!a || a->a_type != A_OBJ || !a->a_w.w_obj || object_classname(a->a_w.w_obj) != SYM(dictionary))
        return nullptr;
    return as_dictionary(a->a_w.w_obj);
}

// The sub-dictionary under key, or null.
t_dictionary *sub_dictionary(t_dictionary *d, t_symbol *key)
{
    t_object *sub = nullptr;
    if (!d || dictionary_getdictionary(d, key, &sub) != KRO_ERR_NONE)
        return nullptr;
    return as_dictionary(sub);
}

// A new dictionary in its lock-free (read-only) mode, or null.
t_dictionary *new_writing_dictionary()
{
    t_dictionary *d = dictionary_new();
    if (d)
        dictionary_readonly(d, 1);
    return d;
}

// Applies the key to the patcher's attribute of that name when d holds it.
void read_attr(t_jpatcher *p, t_dictionary *d, t_symbol *key)
{
    if (dictionary_hasentry(d, key))
        dictionary_getattribute(d, key, key, &p->p_ob);
}

} // namespace

//==============================================================================
// Reading the patcher keys.

namespace {

// "arguments": an invisible instance attribute of the patcher.
void read_arguments(t_jpatcher *p, t_dictionary *d)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, SYM(arguments), &ac, &av) != KRO_ERR_NONE || ac < 1)
        return;
    std::vector<t_atom> args(av, av + ac);
    if (!object_attr_get(&p->p_ob, SYM(arguments))) {
        t_object *attr = attribute_new("arguments", SYM(atom), 0, nullptr, nullptr);
        if (!attr || object_addattr(&p->p_ob, attr) != KRO_ERR_NONE)
            return;
    }
    object_attr_setvalueof(&p->p_ob, SYM(arguments), ac, args.data());
    object_attr_setinvisible(&p->p_ob, SYM(arguments), 1);
}

// Older documents (format version 0) give the size in the font's nominal
// points; it becomes the size whose character height matches.
void read_fontsize(t_jpatcher *p, t_dictionary *d)
{
    if (p->fileversion >= 1) {
        read_attr(p, d, SYM(default_fontsize));
        return;
    }
    double size = 0;
    if (dictionary_getfloat(d, SYM(default_fontsize), &size) != KRO_ERR_NONE)
        return;
    t_symbol *name = p->default_fontname ? p->default_fontname : SYM(empty);
    t_jfont *font = jfont_create(name->s_name, 0, 0, size);
    if (font) {
        double ratio = jfont_get_heighttocharheightratio(font);
        if (ratio > 0)
            size = 1.333333333333 * size / ratio;
        jfont_destroy(font);
    }
    p->default_fontsize = size;
}

// "gridsize": exactly two numbers, each through single precision.
void read_gridsize(t_jpatcher *p, t_dictionary *d)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, SYM(gridsize), &ac, &av) != KRO_ERR_NONE || ac != 2)
        return;
    p->gridsize.x = double(float(atom_getfloat(&av[0])));
    p->gridsize.y = double(float(atom_getfloat(&av[1])));
}

// A fixed opening rectangle overrides the parts of defrect it gives.
void apply_openrect(t_jpatcher *p)
{
    const t_rect &o = p->openrect;
    if (o.x != 0 && o.y != 0) {
        p->defrect.x = o.x;
        p->defrect.y = o.y;
    }
    if (o.width != 0 && o.height != 0) {
        p->defrect.width = o.width;
        p->defrect.height = o.height;
    }
    t_object *view = jpatcher_getfirstview(p);
    if (view)
        object_attr_setdouble_array(view, SYM(rect), 4, &p->defrect.x);
}

void read_file(t_jpatcher *p, t_dictionary *d)
{
    const char *filename = nullptr;
    kro_int vol = 0;
    if (dictionary_getstring(d, SYM(filename), &filename) != KRO_ERR_NONE || !filename)
        return;
    if (dictionary_getlong(d, SYM(vol), &vol) != KRO_ERR_NONE || vol == 0)
        return;
    jpatcher_filename(p, filename, int16_t(vol));
}

} // namespace

void jpatcher_fromdictionary(t_jpatcher *p, t_dictionary *d)
{
    if (!p || !d)
        return;
    jpatcher_initdefaults(p);
    read_arguments(p, d);
    kro_int version = 0;
    static t_symbol *const s_fileversion = gensym("fileversion");
    dictionary_getlong(d, s_fileversion, &version);
    p->fileversion = version;
    static t_symbol *const first[] = {SYM(rect), SYM(defrect), SYM(openrect), SYM(bgcolor),
                                      SYM(default_fontname), SYM(default_fontface)};
    for (t_symbol *key : first)
        read_attr(p, d, key);
    read_fontsize(p, d);
    // Interned once: every patcher of a load reads them.
    static t_symbol *const second[] = {gensym("bglocked"),       gensym("boxanimatetime"), gensym("openinpresentation"),
                                       gensym("globalpatchername"), gensym("toolbarid"),   gensym("toolbarheight"),
                                       gensym("gridonopen"),     gensym("gridsnaponopen"), gensym("toolbarvisible"),
                                       gensym("enablehscroll"),  gensym("enablevscroll"),  gensym("defaultfocusbox"),
                                       gensym("imprint")};
    for (t_symbol *key : second)
        read_attr(p, d, key);
    read_gridsize(p, d);
    t_symbol *name = nullptr;
    if (dictionary_getsym(d, SYM(name), &name) == KRO_ERR_NONE)
        p->name = name;
    read_attr(p, d, SYM(title));
    apply_openrect(p);
    read_file(p, d);
    jpatcher_pastefromdictionary(p, d);
    p->fileversion = 1;
}

//==============================================================================
// Pasting.

void jpatcher_beginlognamechanges(t_jpatcher *p)
{
    if (p && !p->namechanges)
        p->namechanges = dictionary_new();
}

void jpatcher_endlognamechanges(t_jpatcher *p)
{
    if (!p || !p->namechanges)
        return;
    object_free(p->namechanges);
    p->namechanges = nullptr;
}

namespace {

// The array of dictionaries under key (atoms in place, not owned); 0 when absent.
kro_int array_of(t_dictionary *d, t_symbol *key, t_atom **av)
{
    kro_int ac = 0;
    *av = nullptr;
    if (dictionary_getatoms(d, key, &ac, av) != KRO_ERR_NONE)
        return 0;
    return ac;
}

// Whether the records of the patcher dictionary d may be freed as soon as
// each box or cord is made.
bool records_disposable(t_dictionary *d)
{
    return d && (d == s_disposable_inner || loader_recordsdisposable(d));
}

// The subpatcher dictionary of a record that goes with its box (see
// s_disposable_inner), or null.
t_dictionary *disposable_inner(t_dictionary *record)
{
    t_dictionary *inner = sub_dictionary(record, SYM(box));
    t_dictionary *box = inner ? inner : record;
    t_symbol *cls = nullptr;
    if (dictionary_getsym(box, SYM(kroclass), &cls) != KRO_ERR_NONE || (cls != SYM(newobj) && cls != SYM(bpatcher)))
        return nullptr;
    return sub_dictionary(box, SYM(patcher));
}

// Frees the record at index i of the array under key once its box or cord
// is made: the element becomes a null object. An array changed meanwhile
// (the element no longer holds the record) is left alone.
void dispose_record(t_dictionary *d, t_symbol *key, size_t i, t_dictionary *record)
{
    t_object *array = nullptr;
    if (dictionary_getatomarray(d, key, &array) != KRO_ERR_NONE || !array)
        return;
    auto *a = reinterpret_cast<t_atomarray *>(array);
    if (i >= size_t(a->ac) || a->av[i].a_type != A_OBJ || a->av[i].a_w.w_obj != &record->d_obj)
        return;
    atom_setobj(&a->av[i], nullptr);
    object_free(record);
}

// Makes the box of record (in atom a); dispose: the record goes once its
// box is made, and a subpatcher made from it may free its own records.
// Runs make, the making of one box or cord of a patcher being read. Memory
// that runs out in it sets the low-memory flag instead of going on as an
// exception: the load it belongs to is then lost as a whole (its loader frees
// what was made and says so), and no more boxes or cords are made for it.
template <class Make> void make_unless_starved(Make make)
{
    if (g_kro_memislow.load())
        return;
    try {
        make();
    } catch (const std::bad_alloc &) {
        g_kro_memislow.store(1);
    }
}

void paste_box(t_jpatcher *p, t_atom *a, t_dictionary *record, bool dispose)
{
    t_dictionary *outer = s_disposable_inner;
    s_disposable_inner = dispose ? disposable_inner(record) : nullptr;
    t_atom result;
    atom_setobj(&result, nullptr);
    make_unless_starved([&] { jpatcher_newobject(p, SYM(newobject), 1, a, &result); });
    s_disposable_inner = outer;
}

// Makes the cord of record, when it holds one.
void paste_line(t_jpatcher *p, t_dictionary *record)
{
    t_dictionary *line = sub_dictionary(record, SYM(patchline));
    if (!line)
        return;
    t_atom args[2];
    atom_setobj(&args[0], p);
    atom_setobj(&args[1], line);
    make_unless_starved([&] { object_new_typed(SYM(nobox), SYM(jpatchline), 2, args); });
}

// The records under key that the loader holds as text for d, each read,
// handed to make and freed in turn; false when d holds its own records.
template <class Make> bool paste_held(t_dictionary *d, t_symbol *key, Make make)
{
    kro_int n = loader_heldcount(d, key);
    if (n < 0)
        return false;
    for (kro_int i = 0; i < n; i++) {
        if (t_dictionary *record = loader_heldrecord(d, key, i)) {
            make(record);
            object_free(record);
        }
    }
    return true;
}

void paste_boxes(t_jpatcher *p, t_dictionary *d)
{
    if (paste_held(d, SYM(boxes), [p](t_dictionary *record) {
            t_atom a;
            atom_setobj(&a, record);
            paste_box(p, &a, record, true);
        }))
        return;
    t_atom *av = nullptr;
    kro_int n = array_of(d, SYM(boxes), &av);
    std::vector<t_atom> boxes(av, av + n);  // the array may change while boxes are made
    const bool dispose = records_disposable(d);
    for (size_t i = 0; i < boxes.size(); i++) {
        t_dictionary *record = dictionary_in(&boxes[i]);
        if (!record)
            continue;
        paste_box(p, &boxes[i], record, dispose);
        if (dispose)
            dispose_record(d, SYM(boxes), i, record);
    }
}

// The cords of d, their outlets sorted once all are made.
void paste_lines(t_jpatcher *p, t_dictionary *d);

void paste_lines_sorted(t_jpatcher *p, t_dictionary *d)
{
    jpatchline_holdsorts(p);
    paste_lines(p, d);
    jpatchline_releasesorts(p);
}

void paste_lines(t_jpatcher *p, t_dictionary *d)
{
    if (paste_held(d, SYM(lines), [p](t_dictionary *record) { paste_line(p, record); }))
        return;
    t_atom *av = nullptr;
    kro_int n = array_of(d, SYM(lines), &av);
    std::vector<t_atom> lines(av, av + n);
    const bool dispose = records_disposable(d);
    for (size_t i = 0; i < lines.size(); i++) {
        t_dictionary *record = dictionary_in(&lines[i]);
        if (!sub_dictionary(record, SYM(patchline)))
            continue;
        paste_line(p, record);
        if (dispose)
            dispose_record(d, SYM(lines), i, record);
    }
}

} // namespace

kro_int jpatcher_pastefromdictionary(t_jpatcher *p, t_dictionary *d)
{
    if (!p || !d)
        return 0;
    const bool started = !p->namechanges;
    jpatcher_beginlognamechanges(p);
    t_dictionary *inner = sub_dictionary(d, SYM(patcher));
    t_dictionary *doc = inner ? inner : d;
    try {
        paste_boxes(p, doc);
        paste_lines_sorted(p, doc);
    } catch (const std::bad_alloc &) {
        // Memory ran out around the making of the boxes and cords (their
        // records, the sorting of the outlets once the cords are made): as
        // when a box cannot be made, the load this belongs to is lost, and
        // its loader frees the patcher with all that it holds, so the order
        // of its cords no longer matters.
        jpatchline_forgetsorts(p);
        g_kro_memislow.store(1);
    }
    if (started)
        jpatcher_endlognamechanges(p);
    return 0;
}

//==============================================================================
// Making one box.

void jpatcher_offsetobject(t_jpatcher *p, t_object *box)
{
    if (!p || !box || (p->pasteoffset.x == 0 && p->pasteoffset.y == 0))
        return;
    auto *b = reinterpret_cast<t_jbox *>(box);
    double pos[2] = {0, 0};
    if (object_attr_getdouble_array(box, SYM(patching_position), 2, pos) == 2) {
        pos[0] += p->pasteoffset.x;
        pos[1] += p->pasteoffset.y;
        object_attr_setdouble_array(box, SYM(patching_position), 2, pos);
    }
    jbox_textsize_resolve(b);
    t_rect r = b->presentation_rect;
    if (r.width != 0 && r.height != 0)
        jbox_setrect(b, SYM(presentation_rect), r.x + p->pasteoffset.x, r.y + p->pasteoffset.y, r.width, r.height);
}

t_object *jpatcher_makejuibogus(t_jpatcher *p, t_symbol *classname, t_dictionary *d)
{
    if (!p)
        return nullptr;
    t_dictionary *copy = d ? as_dictionary(object_clone(&d->d_obj)) : dictionary_new();
    if (!copy)
        return nullptr;
    dictionary_readonly(copy, 1);
    dictionary_appendobject_flags(copy, SYM(hash_P), &p->p_ob, DICTIONARY_ENTRY_REFERENCE);
    dictionary_deleteentry(copy, SYM(realclass));
    dictionary_appendsym(copy, SYM(realclass), classname ? classname : SYM(empty));
    t_atom a;
    atom_setobj(&a, copy);
    auto *box = static_cast<t_object *>(object_new_typed(SYM(box), SYM(juibogus), 1, &a));
    object_free(copy);
    if (box) {
        reinterpret_cast<t_jbox *>(box)->bogus = 1;
        object_error(box, "%s: no such object", classname ? classname->s_name : "");
    }
    return box;
}

namespace {

// Gives every key of "replaced_args" its atoms before substitution back and
// removes "replaced_args": the record is the caller's and stays as it came.
void restore_replaced_args(t_dictionary *box)
{
    t_dictionary *replaced = sub_dictionary(box, SYM(replaced_args));
    if (!replaced)
        return;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(replaced, &count, &keys) == KRO_ERR_NONE && keys) {
        for (kro_int i = 0; i < count; i++) {
            kro_int ac = 0;
            t_atom *av = nullptr;
            if (dictionary_getatoms(replaced, keys[i], &ac, &av) != KRO_ERR_NONE)
                continue;
            dictionary_deleteentry(box, keys[i]);
            dictionary_appendatoms(box, keys[i], ac, av);
        }
        dictionary_freekeys(replaced, count, keys);
    }
    dictionary_deleteentry(box, SYM(replaced_args));
}

// The box of a dictionary-constructed class: the record carries "#P".
t_object *make_from_dictionary(t_jpatcher *p, t_symbol *classname, t_dictionary *box)
{
    dictionary_deleteentry(box, SYM(hash_P));
    dictionary_appendobject_flags(box, SYM(hash_P), &p->p_ob, DICTIONARY_ENTRY_REFERENCE);
    t_atom a;
    atom_setobj(&a, box);
    auto *made = static_cast<t_object *>(object_new_typed(SYM(box), classname, 1, &a));
    dictionary_deleteentry(box, SYM(hash_P));
    return made;
}

t_object *make_box(t_jpatcher *p, t_class *c, t_dictionary *box)
{
    t_object *made = nullptr;
    if (c->c_flags & CLASS_FLAG_NEWDICTIONARY) {
        made = make_from_dictionary(p, c->c_sym, box);
    } else {
        t_atom args[2];
        atom_setobj(&args[0], p);
        atom_setobj(&args[1], box);
        made = static_cast<t_object *>(object_new_typed(SYM(box), c->c_sym, 2, args));
    }
    restore_replaced_args(box);
    return made;
}

// A placeholder for a box dictionary whose class or constructor failed; a
// record with only a position gets a rectangle of 100 by 20 there.
t_object *make_placeholder(t_jpatcher *p, t_symbol *classname, t_dictionary *box)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!dictionary_hasentry(box, SYM(patching_rect)) &&
        dictionary_getatoms(box, SYM(patching_position), &ac, &av) == KRO_ERR_NONE) {
        t_atom r[4];
        atom_setfloat(&r[0], ac > 0 ? atom_getfloat(&av[0]) : 0);
        atom_setfloat(&r[1], ac > 1 ? atom_getfloat(&av[1]) : 0);
        atom_setfloat(&r[2], 100);
        atom_setfloat(&r[3], 20);
        dictionary_appendatoms(box, SYM(patching_rect), 4, r);
    }
    return jpatcher_makejuibogus(p, classname, box);
}

// The dictionary form of "newobject": 0 with *made the box (or placeholder),
// or the lookup's error for a record without "kroclass".
kro_int newobject_dictionary(t_jpatcher *p, t_dictionary *arg, t_object **made)
{
    t_dictionary *inner = sub_dictionary(arg, SYM(box));
    t_dictionary *box = inner ? inner : arg;
    t_symbol *classname = nullptr;
    kro_int err = dictionary_getsym(box, SYM(kroclass), &classname);
    if (err != KRO_ERR_NONE)
        return err;
    t_class *c = class_findbyname_casefree(SYM(box), classname);
    *made = c ? make_box(p, c, box) : nullptr;
    if (!*made)
        *made = make_placeholder(p, classname, box);
    jpatcher_offsetobject(p, *made);
    return 0;
}

// The legacy form: the patcher's own method named by argv[0].
kro_int newobject_legacy(t_jpatcher *p, kro_int argc, t_atom *argv, t_object **made)
{
    t_atom rv;
    atom_setobj(&rv, nullptr);
    object_method_typed(&p->p_ob, atom_getsym(&argv[0]), argc, argv, &rv);
    *made = rv.a_type == A_OBJ ? rv.a_w.w_obj : nullptr;
    return *made ? 0 : -1;
}

// The result atom, newestbox, the new-object log and hiding on lock.
void note_new_box(t_jpatcher *p, t_object *box, t_atom *rv)
{
    atom_setobj(rv, box);
    p->newestbox = reinterpret_cast<t_jbox *>(box);
    if (!box)
        return;
    if (p->newobjects)
        jpatcher_appendnewobject(p, box);
    if (p->hidenext)
        object_attr_setchar(box, SYM(hidden), 1);
}

} // namespace

kro_int jpatcher_newobject(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv, t_atom *rv)
{
    (void)s;
    if (!p || argc < 1 || !argv)
        return -1;
    t_object *savedp = SYM(hash_P)->s_thing;
    const int16_t savedpath = path_getdefault();
    const bool movepath = savedpath != int16_t(p->pathid);  // a rebuild of the default list only when it changes
    SYM(hash_P)->s_thing = &p->p_ob;
    if (movepath)
        path_setdefault(int16_t(p->pathid), 0);
    t_object *made = nullptr;
    kro_int result = -1;
    if (argv[0].a_type == A_SYM)
        result = newobject_legacy(p, argc, argv, &made);
    else if (t_dictionary *d = dictionary_in(&argv[0]))
        result = newobject_dictionary(p, d, &made);
    if (rv)
        note_new_box(p, made, rv);
    SYM(hash_P)->s_thing = savedp;
    if (movepath)
        path_setdefault(savedpath, 0);
    return result;
}

kro_int jpatcher_newpatchline(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv, t_atom *rv)
{
    (void)s;
    t_object *line = nullptr;
    t_dictionary *d = (p && argc >= 1) ? sub_dictionary(dictionary_in(&argv[0]), SYM(patchline)) : nullptr;
    if (d) {
        t_atom args[2];
        atom_setobj(&args[0], p);
        atom_setobj(&args[1], d);
        line = static_cast<t_object *>(object_new_typed(SYM(nobox), SYM(jpatchline), 2, args));
    }
    if (rv)
        atom_setobj(rv, line);
    return 0;
}

//==============================================================================
// Writing: boxes and cords.

namespace {

// A new {key: {...}} for one box or cord, the inner record written by its own
// "appendtodictionary"; make makes both dictionaries. Caller frees; null when
// memory runs out.
t_dictionary *wrapped_record(t_symbol *key, t_object *item, t_dictionary *(*make)())
{
    t_dictionary *outer = make();
    t_dictionary *inner = make();
    if (!outer || !inner) {
        if (outer)
            object_free(outer);
        if (inner)
            object_free(inner);
        return nullptr;
    }
    dictionary_appenddictionary(outer, key, &inner->d_obj);
    object_method(item, SYM(appendtodictionary), inner);
    return outer;
}

// Appends {key: {...}} for one box or cord to the array block.
void append_record(std::vector<t_atom> &records, t_symbol *key, t_object *item)
{
    t_dictionary *outer = wrapped_record(key, item, new_writing_dictionary);
    if (!outer)
        return;
    t_atom a;
    atom_setobj(&a, outer);
    records.push_back(a);
}

// Writes the records under key: the block grows as needed, so no item is
// ever skipped; the atom array takes the dictionaries over.
void append_array(t_dictionary *d, t_symbol *key, std::vector<t_atom> &records)
{
    t_atomarray *array = atomarray_new(kro_int(records.size()), records.data());
    if (!array) {
        for (t_atom &a : records)
            object_free(a.a_w.w_obj);
        return;
    }
    dictionary_appendatomarray(d, key, &array->ob);
}

bool in_set(t_object *item, kro_int n, t_object **set)
{
    for (kro_int i = 0; i < n; i++)
        if (set[i] == item)
            return true;
    return false;
}

// The items of list in list order (taken before any is written, so that an
// item that changes the list while it writes itself cannot shift the walk).
std::vector<t_object *> snapshot(t_linklist *list)
{
    std::vector<t_object *> items(size_t(linklist_getsize(list)));
    for (size_t i = 0; i < items.size(); i++)
        items[i] = static_cast<t_object *>(linklist_getindex(list, kro_int(i)));
    return items;
}

// The records of the items under key (n < 0: all; else those in set).
void write_items(t_dictionary *d, t_symbol *arraykey, t_symbol *key, const std::vector<t_object *> &items,
                 kro_int n, t_object **set)
{
    std::vector<t_atom> records;
    records.reserve(n < 0 ? items.size() : size_t(n));
    for (t_object *item : items)
        if (item && (n < 0 || in_set(item, n, set)))
            append_record(records, key, item);
    append_array(d, arraykey, records);
}

// The boxes front-most first.
void write_boxes(t_jpatcher *p, t_dictionary *d, kro_int n, t_object **set)
{
    std::vector<t_object *> boxes = snapshot(p->boxes);
    std::reverse(boxes.begin(), boxes.end());
    write_items(d, SYM(boxes), SYM(box), boxes, n, set);
}

// The cords newest first.
void write_lines(t_jpatcher *p, t_dictionary *d, kro_int n, t_object **set)
{
    write_items(d, SYM(lines), SYM(patchline), snapshot(p->lines), n, set);
}

} // namespace

void jpatcher_appendboxestodictionary(t_jpatcher *p, t_dictionary *d, kro_int n, t_object **boxes)
{
    if (p && d && n >= 0 && (boxes || n == 0))
        write_boxes(p, d, n, boxes);
}

void jpatcher_appendlinestodictionary(t_jpatcher *p, t_dictionary *d, kro_int n, t_object **lines)
{
    if (p && d && n >= 0 && (lines || n == 0))
        write_lines(p, d, n, lines);
}

//==============================================================================
// Writing: metadata from the database, when there is one.

namespace {

// The query for the metadata rows of a file; the file name is its one
// bound value.
const char k_metadata_query[] =
    "SELECT class, data FROM metadata WHERE object_id_ext IN "
    "\t\t\t\t\t\t\t(SELECT object_id FROM objects WHERE file_id_ext IN "
    "\t\t\t\t\t\t\t(SELECT file_id FROM files WHERE filename = ?)) ";

// Reads the result's records into dictionaries {class: data}.
void jpatcherdoc_read_metadata(t_object *result, t_atomarray *array)
{
    while (auto *record = static_cast<char **>(object_method(result, SYM(nextrecord)))) {
        if (!record[0] || !record[1])
            continue;
        t_dictionary *entry = dictionary_new();
        if (!entry)
            break;
        dictionary_appendsym(entry, gensym(record[0]), gensym(record[1]));
        t_atom a;
        atom_setobj(&a, entry);
        atomarray_appendatom(array, &a);
    }
}

void write_metadata(t_jpatcher *p, t_dictionary *d)
{
    if (!class_getifloaded(SYM(nobox), SYM(sqlite)))
        return;  // no database in this system: no "metadata"
    t_atom args[2];
    atom_setsym(&args[0], gensym("@db"));
    atom_setsym(&args[1], gensym("__kro5db__"));
    auto *db = static_cast<t_object *>(object_new_typed(SYM(nobox), SYM(sqlite), 2, args));
    if (!db)
        return;
    t_atom filename;
    atom_setsym(&filename, p->filename ? p->filename : SYM(empty));
    t_object *result = nullptr;
    if (dbquery_exec(db, k_metadata_query, 1, &filename, &result) == 0 && result) {
        t_atomarray *array = atomarray_new(0, nullptr);
        if (array) {
            jpatcherdoc_read_metadata(result, array);
            dictionary_appendatomarray(d, SYM(metadata), &array->ob);
        }
    }
    if (result)
        object_free(result);
    object_free(db);
}

} // namespace

//==============================================================================
// Writing the patcher.

namespace {

// The view whose state the save writes, with its rectangle copied into defrect.
t_object *take_saveview(t_jpatcher *p, bool *visible)
{
    t_object *view = p->saveview ? reinterpret_cast<t_object *>(p->saveview) : jpatcher_getfirstview(p);
    p->saveview = nullptr;
    *visible = false;
    if (!view)
        return nullptr;
    *visible = object_attr_getlong(view, SYM(visible)) != 0;
    double r[4];
    if (object_attr_getdouble_array(view, SYM(rect), 4, r) == 4) {
        p->defrect.x = r[0];
        p->defrect.y = r[1];
        p->defrect.width = r[2];
        p->defrect.height = r[3];
    }
    return view;
}

void write_attr(t_jpatcher *p, t_dictionary *d, t_symbol *key)
{
    dictionary_appendattribute(d, key, key, &p->p_ob);
}

// Symbol attributes written only when not the empty symbol.
void write_named(t_jpatcher *p, t_dictionary *d, t_symbol *key)
{
    t_symbol *v = object_attr_getsym(&p->p_ob, key);
    if (v && v != SYM(empty))
        write_attr(p, d, key);
}

bool wants_visible(t_jpatcher *p, bool viewvisible)
{
    return viewvisible && p->box && p != s_outermost_save &&
           object_classname(reinterpret_cast<t_object *>(p->box)) != SYM(bpatcher);
}

void write_keys(t_jpatcher *p, t_dictionary *pd, bool viewvisible)
{
    write_attr(p, pd, gensym("fileversion"));
    write_attr(p, pd, SYM(rect));
    if (p->imprint || !defaults_comparevalue(&p->p_ob, SYM(bgcolor)))
        write_attr(p, pd, SYM(bgcolor));
    static const char *const plain[] = {"bglocked",         "defrect",         "openrect",        "openinpresentation",
                                        "default_fontsize", "default_fontface", "default_fontname", "gridonopen",
                                        "gridsize",         "gridsnaponopen",  "toolbarvisible",  "boxanimatetime",
                                        "imprint"};
    for (const char *key : plain)
        write_attr(p, pd, gensym(key));
    static t_symbol *const named[] = {SYM(globalpatchername), SYM(defaultfocusbox), SYM(title)};
    for (t_symbol *key : named)
        write_named(p, pd, key);
    if (wants_visible(p, viewvisible))
        dictionary_appendlong(pd, SYM(visible), 1);
}

} // namespace

kro_int jpatcher_appendtodictionary(t_jpatcher *p, t_dictionary *d)
{
    if (!p || !d)
        return -1;
    const bool outermost = !s_outermost_save;
    if (outermost)
        s_outermost_save = p;
    bool viewvisible = false;
    take_saveview(p, &viewvisible);
    t_dictionary *pd = new_writing_dictionary();
    if (pd) {
        dictionary_appenddictionary(d, SYM(patcher), &pd->d_obj);
        write_keys(p, pd, viewvisible);
        if (!p->savingdefault) {
            write_metadata(p, pd);
            write_boxes(p, pd, -1, nullptr);
            write_lines(p, pd, -1, nullptr);
        }
    }
    if (outermost)
        s_outermost_save = nullptr;
    return 0;
}

kro_int jpatcher_savetohandle(t_jpatcher *p, t_handle *out)
{
    if (!p || !out)
        return -1;
    *out = nullptr;
    t_dictionary *d = dictionary_new();
    t_jsonwriter *w = jsonwriter_new();
    kro_int err = (d && w) ? jpatcher_appendtodictionary(p, d) : -1;
    if (err == 0)
        err = jsonwriter_writedictionary(w, d);
    if (err == 0 && jsonwriter_getoutput(w, out) == 0 && *out)
        jsonwriter_detachoutput(w, 1);
    else
        err = err ? err : -1;
    if (w)
        jsonwriter_free(w);
    if (d)
        object_free(d);
    return err;
}

namespace {

// Writes the handle as the file name in path: a new version replaces the old
// one only once it is complete (a failed save leaves the old file as it was).
kro_int write_file(t_handle h, const char *name, int16_t path)
{
    return file_replacein(name, path, [h](t_filehandle f) { return sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_NATIVE); });
}

// After a successful save: the new name, and boxes loading this file updated.
void note_saved(t_jpatcher *p, const char *name, int16_t path)
{
    p->oldformat = 0;
    t_symbol *legacy = (p->legacyfilename && p->legacyfilename != SYM(empty)) ? p->legacyfilename : nullptr;
    jpatcher_filename(p, name, path);
    jpatcher_set_dirty(&p->p_ob, 0);
    loader_startrecursecheck();
    patcher_eachdo(kro_native::as_method(jpatcher_classupdate), legacy ? legacy : gensym(name));
    p->legacyfilename = SYM(empty);
}

} // namespace

kro_int jpatcher_saveto(t_jpatcher *p, t_object *view, const char *name, int16_t path, kro_int flags)
{
    if (!p || !name)
        return -1;
    p->saveview = nullptr;
    t_jpatcher *doc = p;
    if (flags & 1)
        while (doc->box && doc->pathid == 0 && doc->box->patcher)
            doc = doc->box->patcher;
    if (doc == p)
        doc->saveview = reinterpret_cast<struct _patcherview *>(view);
    t_handle h = nullptr;
    kro_int err = jpatcher_savetohandle(doc, &h);
    if (err == 0)
        err = write_file(h, name, path);
    if (err != 0)
        error("jpatcher_saveto: error %d writing %s (%s)", int(err), name, sysfile_errortext(int(err)));
    if (h)
        sysmem_freehandle(h);
    if (err == 0 && !doc->savingdefault)
        note_saved(doc, name, path);
    return err;
}

kro_int jpatcher_linestodictionaries(t_jpatcher *p, kro_int n, t_object **monikers, t_atom **out)
{
    if ((!monikers && n > 0) || !out || n < 0)
        return -1;
    *out = static_cast<t_atom *>(sysmem_newptrclear(kro_int(sizeof(t_atom)) * (n > 0 ? n : 1)));
    if (!*out)
        return -1;
    for (kro_int i = 0; i < n; i++) {
        atom_setobj(&(*out)[i], nullptr);
        t_object *line = p ? jpatcher_objectformoniker(p, monikers[i]) : nullptr;
        if (!line || object_classname(line) != SYM(jpatchline))
            continue;
        atom_setobj(&(*out)[i], wrapped_record(SYM(patchline), line, dictionary_new));
    }
    return 0;
}

//==============================================================================
// Replacing boxes by a template box.

namespace {

// The box of p that the atom names (a box id, a box, or a moniker), or null.
t_jbox *jpatcherdoc_box_named(t_jpatcher *p, t_atom *a)
{
    t_object *o = nullptr;
    if (a->a_type == A_SYM)
        o = jpatcher_getboxfromid(p, a->a_w.w_sym);
    else if (a->a_type == A_OBJ && a->a_w.w_obj)
        o = jpatcher_objectformoniker(p, a->a_w.w_obj);
    return (o && linklist_objptr2index(p->boxes, o) >= 0) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

// The cords of p with an end at box, in list order.
std::vector<t_object *> cords_at(t_jpatcher *p, t_jbox *box)
{
    std::vector<t_object *> cords;
    for (t_object *line : snapshot(p->lines))
        if (line && (jpatchline_get_box1(line) == &box->b_ob || jpatchline_get_box2(line) == &box->b_ob))
            cords.push_back(line);
    return cords;
}

// The size (width, height) of the template's rectangle key, 0, 0 when absent.
t_pt template_size(t_dictionary *tpl, t_symbol *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(tpl, key, &ac, &av) != KRO_ERR_NONE || ac < 4)
        return t_pt{0, 0};
    return t_pt{atom_getfloat(&av[2]), atom_getfloat(&av[3])};
}

void put_rect(t_dictionary *tpl, t_symbol *rectkey, t_symbol *poskey, double x, double y, t_pt size)
{
    dictionary_deleteentry(tpl, rectkey);
    dictionary_deleteentry(tpl, poskey);
    t_atom r[4];
    atom_setfloat(&r[0], x);
    atom_setfloat(&r[1], y);
    atom_setfloat(&r[2], size.x);
    atom_setfloat(&r[3], size.y);
    if (size.x != 0 && size.y != 0)
        dictionary_appendatoms(tpl, rectkey, 4, r);
    else
        dictionary_appendatoms(tpl, poskey, 2, r);
}

// The keys the old box hands to the template: id, kept settings, place, order.
void describe_place(t_jpatcher *p, t_jbox *box, t_dictionary *tpl, bool keep, t_pt psize, t_pt qsize)
{
    dictionary_deleteentry(tpl, SYM(id));
    dictionary_appendsym(tpl, SYM(id), box->id);
    if (keep) {
        static t_symbol *const named[] = {SYM(varname), SYM(annotation), SYM(hint)};
        for (t_symbol *key : named) {
            t_symbol *v = object_attr_getsym(box, key);
            dictionary_deleteentry(tpl, key);
            if (v && v != SYM(empty))
                dictionary_appendsym(tpl, key, v);
        }
        static t_symbol *const flags[] = {SYM(background), SYM(hidden), SYM(ignoreclick)};
        for (t_symbol *key : flags) {
            dictionary_deleteentry(tpl, key);
            dictionary_appendlong(tpl, key, object_attr_getlong(box, key));
        }
    }
    put_rect(tpl, SYM(patching_rect), SYM(patching_position), box->patching_rect.x, box->patching_rect.y, psize);
    dictionary_deleteentry(tpl, SYM(presentation));
    dictionary_deleteentry(tpl, SYM(presentation_rect));
    if (box->presentation) {
        t_pt size = (qsize.x != 0 && qsize.y != 0) ? qsize : psize;
        put_rect(tpl, SYM(presentation_rect), SYM(presentation_position), box->presentation_rect.x,
                 box->presentation_rect.y, size);
        dictionary_appendlong(tpl, SYM(presentation), 1);
    }
    dictionary_deleteentry(tpl, SYM(orderbefore));
    dictionary_deleteentry(tpl, SYM(orderfront));
    kro_int index = linklist_objptr2index(p->boxes, box);
    auto *next = static_cast<t_jbox *>(linklist_getindex(p->boxes, index + 1));
    if (next)
        dictionary_appendsym(tpl, SYM(orderbefore), next->id);
    else
        dictionary_appendlong(tpl, SYM(orderfront), 1);
}

// Replaces one box: its cords are kept as dictionaries, the box and its cords
// go, the template is pasted with the old id and the cords come back.
void replace_one(t_jpatcher *p, t_jbox *box, t_dictionary *doc, t_dictionary *tpl, bool keep, t_pt psize, t_pt qsize)
{
    std::vector<t_object *> cords = cords_at(p, box);
    t_atom *saved = nullptr;
    if (jpatcher_linestodictionaries(p, kro_int(cords.size()), cords.data(), &saved) != 0)
        return;
    describe_place(p, box, tpl, keep, psize, qsize);
    for (t_object *cord : cords)
        object_free(cord);
    jpatcher_releasebox_aftersends(p, box);  // a message may still be passing through it
    dictionary_deleteentry(doc, SYM(lines));
    t_atomarray *lines = atomarray_new(kro_int(cords.size()), saved);
    if (lines)
        dictionary_appendatomarray(doc, SYM(lines), &lines->ob);  // takes the dictionaries over
    else
        for (size_t i = 0; i < cords.size(); i++)
            if (saved[i].a_w.w_obj)
                object_free(saved[i].a_w.w_obj);
    jpatcher_pastefromdictionary(p, doc);
    dictionary_deleteentry(doc, SYM(lines));
    sysmem_freeptr(saved);
}

} // namespace

kro_int jpatcher_replace(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p || argc < 2 || !argv || argv[0].a_type != A_OBJ || !dictionary_in(&argv[0]))
        return -1;
    t_dictionary *doc = dictionary_in(&argv[0]);
    const bool haskeep = argv[1].a_type == A_LONG;
    const bool keep = haskeep && argv[1].a_w.w_long != 0;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = dictionary_getatoms(doc, SYM(boxes), &ac, &av);
    if (err != KRO_ERR_NONE || ac < 1)
        return err != KRO_ERR_NONE ? err : -1;
    t_dictionary *tpl = sub_dictionary(dictionary_in(&av[0]), SYM(box));
    if (!tpl)
        return -1;
    const t_pt psize = template_size(tpl, SYM(patching_rect));
    const t_pt qsize = template_size(tpl, SYM(presentation_rect));
    std::vector<t_atom> refs(argv + (haskeep ? 2 : 1), argv + argc);
    for (t_atom &ref : refs)
        if (t_jbox *box = jpatcherdoc_box_named(p, &ref))
            replace_one(p, box, doc, tpl, keep, psize, qsize);
    return 0;
}

void jpatcher_dowrite(t_jpatcher *p) { (void)p; }
void jpatcher_dowriteas(t_jpatcher *p) { (void)p; }
