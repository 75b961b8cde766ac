// jbpatcher.cpp - the embedded-patcher box "bpatcher": loading its inner
// patcher from a file (with "args") or from its own saved dictionary, the
// switch between the two ("embed"), the background colour handed to the inner
// patcher, legacy typed arguments, drag-scrolling, hit-testing, the context
// menu and the per-view hosting requests (the views' room hosts the inner
// patcher through patcher/bpatcherhooks.h).
//
// Invariants in jbpatcher.h. An embedded box binds "#BP" while legacy text
// builds its contents; "pop" or the box's freeing gives the name back to what
// it was bound to before. Main thread only.
#include "patcher/jbpatcher.h"
#include "patcher/jbpatcherdrop.h"
#include "patcher/jpatchercontroller_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "files/loader.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jclue.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatcherservices.h"
#include "kro/jpatcherview.h"
#include "kro/jundo.h"
#include "kro/linklist.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/path.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/bpatcherhooks.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"
#include "kernel/binbuf_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "patcher/jpatcherservices_internal.h"
#include "files/loader_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_bpatcher_class = nullptr;  // "bpatcher" in "box"; made once
static t_symbol *ps_nonename = nullptr;          // "<none>"
static t_symbol *ps_bp = nullptr;            // "#BP"

// Set while a bpatcher loads a file: the loader opens no window for it.
int8_t g_dont_show_subpatchers = 0;

static t_object *as_obj(t_jbpatcher *x) { return reinterpret_cast<t_object *>(x); }
static t_jpatcher *parent_of(t_jbpatcher *x) { return x->box.patcher; }

// While the box is empty, box.object points at the box itself, so that pointer alone can't tell
// whether there is an inner patcher; haspatcher decides. Callers go through here rather than cast
// box.object, since the cast of an empty box would treat the box as a patcher. A null x gives
// null.
t_jpatcher *jbpatcher_getpatcher(t_jbpatcher *x)
{
    return x && x->haspatcher ? reinterpret_cast<t_jpatcher *>(x->box.object) : nullptr;
}

static bool has_name(t_symbol *s) { return s && s != ps_nonename && *s->s_name; }

//==============================================================================
// Hosting components.

static bpatcherhooks_table s_hooks = {};  // the views', or none

// Copies the table, so the caller's need not outlive the call; null clears all hooks, and each use
// here then tests its hook first. The initclass hook runs only from jbpatcher_initclass, so a
// table installed after that doesn't get that call.
void bpatcherhooks_install(const bpatcherhooks_table *table) { s_hooks = table ? *table : bpatcherhooks_table{}; }

static void *host_in(t_jbpatcher *x, t_object *view)
{
    return s_hooks.gethost ? s_hooks.gethost(view, as_obj(x)) : nullptr;
}

// fn(host) for every hosting component of the box, when the views gave fn.
template <class... A>
static void each_component(t_jbpatcher *x, void (*fn)(void *, A...), A... args)
{
    // A hook that was not installed makes the whole walk a no-op, so callers pass s_hooks members
    // unchecked.
    if (!x->components || !fn)
        return;
    // The length is read once, so fn must not add or remove hosting components while the walk
    // runs.
    for (kro_int i = 0, n = linklist_getsize(x->components); i < n; i++)
        fn(linklist_getindex(x->components, i), args...);
}

void jbpatcher_notifyzoom(t_jbpatcher *x, t_object *view)
{
    if (!x || !view)
        return;
    if (void *c = host_in(x, view); c && s_hooks.zoom)
        s_hooks.zoom(c, patcherview_get_zoomfactor(view));
}

// Makes the hosting component for one view of the parent patcher and shows the current inner
// patcher in it. An empty box still keeps its component; jbpatcher_setpatcher attaches a patcher
// to it later through each_component.
static void jbpatcher_newpatcherview(t_jbpatcher *x, t_object *view)
{
    void *c = s_hooks.newhost ? s_hooks.newhost(x, view) : nullptr;
    if (!c)
        return;  // the view keeps no component of this box
    linklist_append(x->components, c);
    if (t_jpatcher *p = jbpatcher_getpatcher(x); p && s_hooks.attach)
        s_hooks.attach(c, p);
    // Attaching to the view brings its notifications to jbpatcher_notify, which is how a change of
    // "zoomfactor" reaches jbpatcher_notifyzoom.
    object_attach_byptr(x, view);
}

// Undoes jbpatcher_newpatcherview. The detach runs even when no component is found, while the list
// is touched only when the view has one.
static void jbpatcher_freepatcherview(t_jbpatcher *x, t_object *view)
{
    object_detach_byptr(x, view);
    if (void *c = host_in(x, view))
        linklist_chuckobject(x->components, c);
}

//==============================================================================
// The inner patcher.

static void update_bgcolor(t_jbpatcher *x)
{
    // Picks the colour by bgmode: 0 takes the box's colour with alpha 0, 1 takes the colour the
    // patcher had when it was set, and any other value takes the box's own bgcolor. With bgcolor
    // 1. 0. 0. 1. and bgmode 0 the inner patcher gets 1. 0. 0. 0., with bgmode 2 it gets the red
    // unchanged.
    t_jpatcher *p = jbpatcher_getpatcher(x);
    if (!p)
        return;
    t_jrgba c = x->bgcolor;
    if (x->bgmode == 1)
        c = x->patcherbgcolor;
    else if (x->bgmode == 0)
        c.alpha = 0;
    // Only mode 2 shows the box's own colour, so the "bgcolor" attribute is marked disabled in the
    // other modes.
    t_atom off;
    atom_setlong(&off, x->bgmode != 2);
    object_attr_attr_setvalueof(x, SYM(bgcolor), gensym("disabled"), 1, &off);
    jpatcher_set_bgcolor(&p->p_ob, &c);
}

// Takes the inner patcher away (components detached, patcher freed).
static void drop_patcher(t_jbpatcher *x)
{
    if (!x->haspatcher)
        return;
    // The components let go of the patcher before it is freed, so no view is left drawing it. The
    // cast gives the null the type that the hook's parameter has; a bare nullptr would make the
    // template deduce two different types.
    each_component(x, s_hooks.attach, static_cast<t_jpatcher *>(nullptr));
    // The pointer is kept aside and the box made to read as empty before the free is asked for, so
    // anything that calls jbpatcher_getpatcher from then on gets null and not the patcher on its
    // way out.
    t_object *p = x->box.object;
    x->haspatcher = 0;
    x->box.object = as_obj(x);
    jpatcher_freepatcher_aftersends(reinterpret_cast<t_jpatcher *>(p));  // a message may pass through it
}

// Leaves the box without contents: its inlet target and object are the box itself again and bogus
// is set, the same state jbpatcher_new starts from. Calling it on an empty box is harmless, as
// drop_patcher returns at once.
static void become_empty(t_jbpatcher *x)
{
    drop_patcher(x);
    jbox_setinlet(&x->box, as_obj(x));
    x->box.object = as_obj(x);
    x->box.bogus = 1;
    x->haspatcher = 0;
}

// The one place where contents are exchanged: files, dictionaries, "pop" and "setpatcher" all end
// here. The box takes p over and frees it in drop_patcher when it is replaced. Null, or an object
// that is not a patcher, empties the box. The embed flag must already have its new value, since it
// decides below whether the contents can be edited.
static void jbpatcher_setpatcher(t_jbpatcher *x, t_object *p)
{
    // Setting the patcher the box already holds must stop here; going on would free it in
    // drop_patcher and then use it.
    if (p && p == x->box.object)
        return;
    if (!p || object_classname(p) != SYM(jpatcher)) {
        become_empty(x);
        if (p)
            object_error(as_obj(x), "what was loaded is not a patcher!");
        return;
    }
    // Patch cords hang on the box's inlets and outlets, which change with the patcher. They are
    // therefore bagged before the old patcher goes and restored only after jbox_setinlet has given
    // the box its new ones. This happens only when one patcher replaces another.
    kro_int ncords = 0;
    t_atom *cords = nullptr;
    if (x->haspatcher) {
        jpatcher_baglines(parent_of(x), &x->box, &ncords, &cords);
        drop_patcher(x);
    }
    auto *inner = reinterpret_cast<t_jpatcher *>(p);
    x->box.bogus = 0;
    x->haspatcher = 1;
    // Remembers the patcher's own colour before update_bgcolor overwrites it; background mode 1
    // needs it later.
    object_attr_getjrgba(p, SYM(bgcolor), &x->patcherbgcolor);
    jbox_setinlet(&x->box, p);  // the patcher's "imbed" gives the box its inlets and outlets
    // Contents from a file belong to that file and are closed to editing. Embedded contents belong
    // to the parent, so noedit is cleared and the edit state applied again.
    if (!x->embed) {
        x->fromfile = 1;
        object_method(p, SYM(noedit));
    } else {
        x->fromfile = 0;
        inner->noedit = 0;
        jpatcher_applyedit(inner);
    }
    if (has_name(x->name)) {
        t_atom a[2];
        atom_setsym(&a[0], x->name);
        // An embedded patcher keeps the name but gets folder 0, as it no longer stands for a file
        // in a folder.
        atom_setlong(&a[1], x->embed ? 0 : x->filepath);
        object_method_typed(p, gensym("filename"), 2, a, nullptr);
    }
    if (ncords) {
        jpatcher_restorelines(parent_of(x), ncords, cords);
        // The bagged atoms hold objects made for the restore; they are freed here together with
        // the array, after jpatcher_restorelines has used them.
        for (kro_int i = 0; i < ncords; i++)
            if (cords[i].a_type == A_OBJ)
                object_free(cords[i].a_w.w_obj);
        sysmem_freeptr(cords);
    }
    // Shown last, when inlets, name and cords are in place. The colour follows because
    // update_bgcolor reads the patcher through jbpatcher_getpatcher, which needs haspatcher and
    // box.object set.
    each_component(x, s_hooks.attach, reinterpret_cast<t_jpatcher *>(p));
    update_bgcolor(x);
    jbox_redraw(&x->box);
}

// The box's patcher dictionary: the "patcher" entry of d, else d itself.
static void load_fromdictionary(t_jbpatcher *x, t_dictionary *d)
{
    // A saved box keeps its contents under "patcher", while the undo record and attr_setembed pass
    // the contents directly; both forms are accepted.
    t_object *inner = nullptr;
    if (dictionary_getdictionary(d, SYM(patcher), &inner) != 0 || !inner)
        inner = &d->d_obj;
    kro_int ac = 0;
    t_atom av[10];
    argpad(x->argcount, x->args, &ac, av);
    // The saved "arguments" are replaced by the box's present args, so the contents are built with
    // the current values. This changes the dictionary passed in, which stays the caller's to free.
    dictionary_deleteentry(reinterpret_cast<t_dictionary *>(inner), SYM(arguments));
    dictionary_appendatoms(reinterpret_cast<t_dictionary *>(inner), SYM(arguments), ac, av);
    t_atom a;
    atom_setobj(&a, inner);
    jbpatcher_setpatcher(x, static_cast<t_object *>(object_new_typed(SYM(nobox), SYM(jpatcher), 1, &a)));
}

// Records the box's current contents in the parent's open transaction, ahead
// of the command that the transaction holds last.
static void record_contents_for_undo(t_jbpatcher *x)
{
    // Without a parent, a controller or an open transaction there is nothing to record into, and
    // the replacement simply goes ahead without an undo step.
    t_jpatcher *parent = parent_of(x);
    auto *c = parent ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&parent->p_ob)) : nullptr;
    t_jundo_commandgroup *g = c ? jpatchercontroller_toptransaction(c) : nullptr;
    if (!g)
        return;
    t_atom box, moniker;
    atom_setobj(&box, x);
    t_jpatcher *p = jbpatcher_getpatcher(x);
    // An empty box has no contents to record. Both conditions are tested before the dictionary is
    // made, so nothing has to be freed on this return.
    if (!p || !jpc_moniker_atom(c, &box, &moniker))
        return;
    // The contents as they are now, restored through "patcherdictionary"; the
    // command owns the dictionary. (The controller's own attribute record
    // keeps plain values only.)
    t_dictionary *d = dictionary_new();
    object_method(p, SYM(appendtodictionary), d);
    // The last command is taken off, the contents are pushed, and the command is put back: a group
    // ending in C becomes one ending in setattr, C. If the group was empty, last stays null and
    // only the new command is pushed.
    t_object *last = nullptr;
    jundo_commandgroup_pop(g, &last);
    t_atom value;
    atom_setobj(&value, d);
    t_atom head[2];
    atom_setsym(&head[0], gensym("patcherdictionary"));
    atom_setlong(&head[1], 1);
    jpc_push(g, nullptr, gensym("setattr"), {head[0], head[1], value, moniker});
    if (last)
        jundo_commandgroup_push(g, last);
}

// The file of name among the patcher types: its name (in place), folder and
// type; false when neither the name nor the name without its suffix is found.
static bool find_patcher_file(char *name, int16_t *vol, t_fourcc *type, int16_t beside)
{
    // Three attempts in order: beside the earlier file, through the search path, and through the
    // search path without the suffix. A name with a slash skips the first attempt.
    t_fourcc types[TYPELIST_SIZE];
    int16_t ntypes = 0;
    typelist_make(types, TYPELIST_KROFILES, &ntypes);
    // The name as asked for is kept here, because the lookups work in the caller's buffer and the
    // last attempt must start from the original.
    std::string wanted = name;
    // The folder of the file loaded before (or of the parent) first.
    t_fileinfo info;
    if (beside && !std::strchr(name, '/') && path_fileinfo(name, beside, &info) == 0 && info.fi_type != PATH_TYPE_FOLDER) {
        *vol = beside;
        *type = info.fi_type;
        return true;
    }
    if (locatefile_extended(name, vol, type, types, ntypes) == 0)
        return true;
    // Only the part from the last dot is dropped: "synth.old" is tried again as "synth". A name
    // whose only dot comes first is given up, since cutting there would leave nothing to look for.
    const size_t dot = wanted.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    strncpy_zero(name, wanted.substr(0, dot).c_str(), KRO_FILENAME_MAX);
    return locatefile_extended(name, vol, type, types, ntypes) == 0;
}

// A file of another type than JSON with a ".kropat" sibling: that one.
static void prefer_json_sibling(char *name, int16_t vol, t_fourcc *type)
{
    if (*type == KRO_FOURCC('J', 'S', 'O', 'N'))
        return;
    // Cuts the suffix, if any, and adds ".kropat": "drums.pat" in a folder that also holds
    // "drums.kropat" becomes the latter. When there is no such file, name and type stay as they
    // were.
    std::string sibling = name;
    const size_t dot = sibling.rfind('.');
    sibling = (dot == std::string::npos ? sibling : sibling.substr(0, dot)) + ".kropat";
    t_fileinfo info;
    // The length is checked first because a name cut short by the copy would no longer be the file
    // that was found.
    if (sibling.size() < KRO_FILENAME_MAX && path_fileinfo(sibling.c_str(), vol, &info) == 0) {
        strncpy_zero(name, sibling.c_str(), KRO_FILENAME_MAX);
        *type = KRO_FOURCC('J', 'S', 'O', 'N');
    }
}

static t_object *load_file(t_jbpatcher *x, const char *name, int16_t vol, t_fourcc type)
{
    kro_int ac = x->argcount;
    // A single atom of type A_NOTHING stands for no arguments.
    if (ac == 1 && x->args[0].a_type == A_NOTHING)
        ac = 0;
    kro_int padded = 0;
    t_atom av[10];
    argpad(ac, x->args, &padded, av);
    // The flag is saved and put back rather than cleared, because the loaded patcher may hold
    // bpatchers that load files in turn; the inner load must not switch the flag off for the outer
    // one.
    const int8_t hide = g_dont_show_subpatchers;
    g_dont_show_subpatchers = 1;
    char shortname[512];
    strncpy_zero(shortname, name, sizeof shortname);
    auto *p = static_cast<t_object *>(lowload_type(shortname, vol, type, padded, av, 1));
    g_dont_show_subpatchers = hide;
    return p;
}

static void doreplace(t_jbpatcher *x, t_symbol *s, bool undo)
{
    if (x->haspatcher && undo)
        record_contents_for_undo(x);
    if (s == ps_nonename) {
        jbpatcher_setpatcher(x, nullptr);
        return;
    }
    if (!s || !*s->s_name) {
        if (x->name != ps_nonename)
            object_attr_setsym(x, SYM(name), ps_nonename);
        jbpatcher_setpatcher(x, nullptr);
        return;
    }
    char name[KRO_FILENAME_MAX];
    strncpy_zero(name, s->s_name, std::min<size_t>(sizeof name, 2048));
    int16_t vol = 0;
    t_fourcc type = 0;
    // x->filepath is the folder of the last load, or the parent's folder for a new box, so files
    // that sit together are found before the search path is tried.
    if (!find_patcher_file(name, &vol, &type, x->filepath)) {
        object_error(as_obj(x), "bpatcher: error loading patcher %s", s->s_name);
        jbpatcher_setpatcher(x, nullptr);
        return;
    }
    prefer_json_sibling(name, vol, &type);
    t_object *p = load_file(x, name, vol, type);
    if (!p)
        object_error(as_obj(x), "bpatcher: error loading patcher %s", s->s_name);
    // The fields are written directly and not through the attribute, as a change of "name" makes
    // changed_attribute load the file once more. They are set even when the load failed, so
    // "pupdate" can try the same file later, and set before jbpatcher_setpatcher, which hands name
    // and folder to the patcher.
    x->name = gensym(name);
    x->filepath = vol;
    x->loadedtype = kro_int(type);
    jbpatcher_setpatcher(x, p);
    t_jpatcher *parent = parent_of(x);
    // A file in the parent's own folder is found again whenever the parent is opened from there,
    // so no warning is due for it.
    const bool beside = parent && parent->pathid != 0 && parent->pathid == vol;
    int16_t found = 0;
    char again[KRO_FILENAME_MAX];
    const char *slash = std::strrchr(name, '/');
    // The search path is asked for the bare file name: "parts/kick.kropat" is looked up as
    // "kick.kropat". If that fails, the file was reached only through its folder, and the user is
    // warned.
    strncpy_zero(again, slash ? slash + 1 : name, sizeof again);
    t_fourcc t2 = 0;
    if (p && !beside && locatefile_extended(again, &found, &t2, &type, 1) != 0)
        object_warn(as_obj(x), "%s: patcher is not in the search path", name);
}

// True when the contents may differ from a file: they are embedded, or the loaded patcher allows
// modification. changed_attribute uses this to decide whether a reload needs an undo record or
// must not happen at all.
kro_int jbpatcher_hasmodifiablepatcher(t_jbpatcher *x)
{
    t_jpatcher *p = jbpatcher_getpatcher(x);
    return x && (x->embed || (p && p->allowmod));
}

//==============================================================================
// Attributes.

static kro_int attr_setembed(t_jbpatcher *x, t_object *, kro_int ac, t_atom *av)
{
    // Any nonzero value counts as 1, and setting the present value does nothing, so the file isn't
    // reloaded needlessly. While the box is being built only the flag is stored; jbpatcher_new
    // loads the contents afterwards.
    if (ac < 1 || !av)
        return -1;
    const kro_int v = atom_getlong(av) != 0;
    if (v == x->embed)
        return 0;
    // Stored before any loading, because jbpatcher_setpatcher reads the flag to decide between
    // file contents and embedded ones.
    x->embed = v;
    if (!x->ready)
        return 0;
    t_jpatcher *p = jbpatcher_getpatcher(x);
    // Three cases: embedding an empty box gives it a new patcher built from an empty dictionary;
    // switching embedding off loads the named file again, with the embedded contents recorded for
    // undo; embedding a loaded patcher keeps that patcher and cuts its tie to the file.
    if (v && !p) {
        t_dictionary *d = dictionary_new();
        load_fromdictionary(x, d);
        object_free(d);
    } else if (!v) {
        doreplace(x, x->name, true);
    } else {
        // The patcher now belongs to the parent: it can be edited, and folder 0 no longer points
        // at the file it came from.
        x->fromfile = 0;
        p->noedit = 0;
        p->pathid = 0;
        jpatcher_applyedit(p);
    }
    return 0;
}

// "noscroll" has no field of its own; it is the reverse of lockeddragscroll, so noscroll 1 reads
// and writes as lockeddragscroll 0. jbpatcher_stdargs produces it from the flags of legacy text.
static kro_int attr_getnoscroll(t_jbpatcher *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setlong(*av, x->lockeddragscroll ? 0 : 1);
    return 0;
}

static kro_int attr_setnoscroll(t_jbpatcher *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac >= 1 && av)
        x->lockeddragscroll = atom_getlong(av) ? 0 : 1;
    return 0;
}

// Answers a new dictionary with the contents as they are now, empty when the box has no patcher.
// It is not kept or freed here; it goes out with the atom.
static kro_int attr_getpatcherdictionary(t_jbpatcher *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    t_dictionary *d = dictionary_new();
    if (t_jpatcher *p = jbpatcher_getpatcher(x))
        object_method(p, SYM(appendtodictionary), d);
    atom_setobj(*av, d);
    return 0;
}

// Builds new contents from a dictionary. The undo command made in record_contents_for_undo comes
// back through this setter.
static kro_int attr_setpatcherdictionary(t_jbpatcher *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av->a_type != A_OBJ || !av->a_w.w_obj || object_classname(av->a_w.w_obj) != SYM(dictionary))
        return -1;
    load_fromdictionary(x, reinterpret_cast<t_dictionary *>(av->a_w.w_obj));
    return 0;
}

//==============================================================================
// Messages.

static void jbpatcher_replace(t_jbpatcher *x, t_symbol *s) { doreplace(x, s, false); }

static void jbpatcher_setpatcher_mess(t_jbpatcher *x, t_object *p) { jbpatcher_setpatcher(x, p); }

// Loads the same file again from the stored name, folder and type, without a new search, and swaps
// it in with its cords kept. Embedded boxes ignore it because their contents don't follow a file.
// A failed load empties the box.
static void jbpatcher_pupdate(t_jbpatcher *x, t_object *, t_object *)
{
    if (x->embed)
        return;
    kro_int padded = 0;
    t_atom av[10];
    argpad(x->argcount, x->args, &padded, av);
    const int8_t hide = g_dont_show_subpatchers;
    g_dont_show_subpatchers = 1;
    auto *p = static_cast<t_object *>(
        lowload_type(x->name ? x->name->s_name : "", x->filepath, t_fourcc(x->loadedtype), padded, av, 1));
    g_dont_show_subpatchers = hide;
    if (!p)
        object_error(as_obj(x), "bpatcher: error loading patcher %s", x->name ? x->name->s_name : "");
    jbpatcher_setpatcher(x, p);
}

// Gives "#BP" back to what it was bound to before the box took it.
static void restore_binding(t_jbpatcher *x)
{
    // Given back only if the name still points at this box; if another object has bound it since,
    // that binding stays. For a box A whose contents hold an embedded box B, B remembers A and
    // hands the name back to it.
    if (ps_bp->s_thing == as_obj(x)) {
        ps_bp->s_thing = x->prevbinding;
    }
    x->prevbinding = nullptr;
}

// Ends the building of contents from legacy text: the newest patcher becomes the box's contents,
// then "#BP" returns to its earlier binding.
static void jbpatcher_pop(t_jbpatcher *x, kro_int)
{
    jbpatcher_setpatcher(x, g_kro_newest);
    restore_binding(x);
}

static t_symbol *jbpatcher_pname(t_jbpatcher *x) { return x->name ? x->name : gensym("bpatcher"); }

// Writes the contents only for an embedded box. Otherwise the saved name and args are enough to
// load them from the file again.
static void jbpatcher_jsave(t_jbpatcher *x, t_dictionary *d)
{
    t_jpatcher *p = jbpatcher_getpatcher(x);
    if (x->embed && p && d)
        object_method(p, SYM(appendtodictionary), d);
}

// Turns legacy typed arguments into dictionary entries. The first six are required: four for the
// rectangle, two for the offset. Then come an optional name, optional flags and the args. "10 20
// 100 80 0 0 kick 3 a b" gives the rectangle 10. 20. 100. 80., offset 0 0, name kick, border 1,
// embed 1, noscroll 0 and args a b.
static kro_int jbpatcher_stdargs(t_dictionary *d, t_symbol *, kro_int ac, t_atom *av)
{
    if (!d || ac < 6 || !av)
        return -1;
    t_atom rect[4];
    for (int i = 0; i < 4; i++)
        atom_setfloat(&rect[i], double(atom_getlong(&av[i])));
    dictionary_appendatoms(d, SYM(patching_rect), 4, rect);
    dictionary_appendatoms(d, gensym("offset"), 2, av + 4);
    kro_int i = 6;
    if (i < ac && av[i].a_type == A_SYM)
        dictionary_appendsym(d, SYM(name), av[i++].a_w.w_sym);
    // Flags are taken only from an integer at this place; an atom of another type is left for the
    // args below.
    if (i < ac && av[i].a_type == A_LONG) {
        const kro_int flags = av[i++].a_w.w_long;
        dictionary_appendlong(d, gensym("border"), flags & 1);
        dictionary_appendlong(d, gensym("embed"), (flags >> 1) & 1);
        dictionary_appendlong(d, gensym("noscroll"), (flags >> 2) & 1);
    }
    if (i < ac)
        dictionary_appendatoms(d, gensym("args"), ac - i, av + i);
    return 0;
}

static t_symbol *attr_name(void *attr)
{
    return attr ? static_cast<t_symbol *>(object_method(attr, SYM(getname))) : nullptr;
}

// Reacts after an attribute's field has been written. Most attributes have no setter of their own,
// so this is where a new value takes effect.
static void changed_attribute(t_jbpatcher *x, t_symbol *name)
{
    // SYM pastes its argument as a token, so this is the common symbol "name" and not the
    // parameter. Contents that may have been changed are recorded for undo before the reload; an
    // unmodified file can simply be loaded again.
    if (name == SYM(name)) {
        doreplace(x, x->name, jbpatcher_hasmodifiablepatcher(x) != 0);
    } else if (name == gensym("offset")) {
        each_component(x, s_hooks.offset);
    } else if (name == gensym("args")) {
        // Reloading would throw away contents that were edited in place, so for those the new args
        // wait and the user is told.
        if (jbpatcher_hasmodifiablepatcher(x))
            object_error_obtrusive(as_obj(x), "args will be updated when patcher is reloaded");
        else
            doreplace(x, x->name, false);
    } else if (name == gensym("border")) {
        each_component(x, s_hooks.border);
        jbox_redraw(&x->box);
    } else if (name == gensym("enablehscroll") || name == gensym("enablevscroll")) {
        // Without the hostedview hook the count is 0 and the loop doesn't run. Both scrollbar
        // settings are sent whichever of them changed.
        for (kro_int i = 0, n = x->components && s_hooks.hostedview ? linklist_getsize(x->components) : 0; i < n; i++) {
            if (t_object *v = s_hooks.hostedview(linklist_getindex(x->components, i))) {
                object_attr_setlong(v, gensym("enablehscroll"), x->enablehscroll);
                object_attr_setlong(v, gensym("enablevscroll"), x->enablevscroll);
            }
        }
    } else if (name == SYM(bgcolor) || name == gensym("bgmode")) {
        update_bgcolor(x);
    }
}

static kro_int jbpatcher_notify(t_jbpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // Attributes set from the record in jbpatcher_new arrive before ready is set. Acting on them
    // would load a file for "name" and again for "args" before the box is complete.
    if (!x->ready)
        return 0;
    if (msg == SYM(attr_modified) && data) {
        t_symbol *name = attr_name(data);
        // The box is the sender for its own attributes. Other senders here are objects it is
        // attached to, such as the views from jbpatcher_newpatcherview, and of theirs only the
        // zoom matters.
        if (sender == x)
            changed_attribute(x, name);
        else if (name == gensym("zoomfactor"))
            jbpatcher_notifyzoom(x, static_cast<t_object *>(sender));
    }
    return jbox_notify(&x->box, s, msg, sender, data);
}

// Writes the offset directly, so it has to do what an attribute change would: move the hosted
// contents and tell listeners that "offset" was modified. An unchanged offset returns early, so a
// drag that doesn't move sends nothing.
void jbpatcher_setoffset(t_jbpatcher *x, double dx, double dy)
{
    if (!x || (dx == x->offset[0] && dy == x->offset[1]))
        return;
    x->offset[0] = dx;
    x->offset[1] = dy;
    each_component(x, s_hooks.offset);
    object_notify(x, SYM(attr_modified), object_attr_get(x, gensym("offset")));
}

// Modifier bits: 1 command, 2 shift.
static void jbpatcher_mousedown(t_jbpatcher *x, t_object *view, t_pt pt, kro_int modifiers)
{
    // A drag needs both command and shift, and either an unlocked view or lockeddragscroll.
    if ((modifiers & 3) == 3 && (!patcherview_get_locked(view) || x->lockeddragscroll)) {
        x->dragstart[0] = pt.x;
        x->dragstart[1] = pt.y;
        x->dragging = 1;
        jmouse_setcursor(view, as_obj(x), 7);
    }
}

static void jbpatcher_mousedrag(t_jbpatcher *x, t_object *, t_pt pt, kro_int)
{
    if (!x->dragging)
        return;
    // Adds the movement since the last event. With offset 0 and a start at 100, a drag to 110
    // gives 10; the start then becomes 110, so a drag on to 115 adds 5 and gives 15. Without
    // moving the start along, earlier movement would be counted again.
    jbpatcher_setoffset(x, pt.x - x->dragstart[0] + x->offset[0], pt.y - x->dragstart[1] + x->offset[1]);
    char text[128];
    // The casts cut toward zero, so the hint shows whole numbers while the offset keeps its
    // fraction.
    std::snprintf(text, sizeof text, "X Offset %ld, Y Offset %ld", long(x->offset[0]), long(x->offset[1]));
    jclue_writetext(0, "Move bpatcher Contents", text);
    x->dragstart[0] = pt.x;
    x->dragstart[1] = pt.y;
}

static void jbpatcher_mouseup(t_jbpatcher *x, t_object *view, t_pt, kro_int)
{
    if (!x->dragging)
        return;
    jmouse_setcursor(view, as_obj(x), 1);
    // Ends the drag; until the next mouse down that starts one, jbpatcher_mousedrag returns at
    // once.
    x->dragging = 0;
}

// Answers 1 when the box takes the mouse and 0 when the click should pass through it. Only a box
// with clickthrough, a patcher and a hosted view can answer 0, and then only over an empty spot of
// its contents.
static kro_int jbpatcher_hittest(t_jbpatcher *x, t_object *view, t_pt pt)
{
    t_jpatcher *p = jbpatcher_getpatcher(x);
    if (!p)
        return 1;
    // With lockeddragscroll on, either modifier makes the box solid, so that the mouse down which
    // starts a drag reaches it even over an empty spot.
    if (x->lockeddragscroll && (jkeyboard_getcurrentmodifiers() & 3))
        return 1;
    if (!x->clickthrough)
        return 1;
    void *c = host_in(x, view);
    t_object *hosted = c && s_hooks.hostedview ? s_hooks.hostedview(c) : nullptr;
    if (!hosted)
        return 1;
    kro_int part = 0, index = 0;
    t_jbox *under = nullptr;
    // The point is moved into the inner patcher's coordinates: with an offset of 10, x 50 in the
    // box is x 40 in the patcher.
    jpatcher_hittest(p, hosted, pt.x - x->offset[0], pt.y - x->offset[1], &part, &under, &index);
    return (part == 0 && !under) ? 0 : 1;
}

static void jbpatcher_paint(t_jbpatcher *, t_object *) {}

static void quoted_name(t_jbpatcher *x, const char *prefix, char *out, size_t size)
{
    std::snprintf(out, size, "%s\"%s\"", prefix, x->name ? x->name->s_name : "");
}

// Index 0 asks for the items (texts out, count answered); 1 and 2 run them.
static kro_int jbpatcher_contextmenu(t_jbpatcher *x, kro_int *item, char **texts)
{
    t_jpatcher *p = jbpatcher_getpatcher(x);
    if (!item)
        return 0;
    // Each text is written into a buffer of 256 characters and cut to fit. With no patcher the
    // answer is 0 and the menu gets no items from the box.
    if (*item == 0) {
        if (!p || !texts)
            return 0;
        const char *first = (x->fromfile && !x->embed) ? "Open Original " : "New Patcher With Contents of ";
        quoted_name(x, first, texts[0], 256);
        quoted_name(x, "New View of ", texts[1], 256);
        return 2;
    }
    if (!p)
        return 0;
    if (*item == 1 && x->fromfile) {
        if (t_object *o = static_cast<t_object *>(fileload(x->name->s_name, x->filepath))) {
            LoaderWork work(x->filepath);
            object_method(o, SYM(vis));
        }
    } else if (*item == 1) {
        // The contents go through a dictionary into a fresh patcher, so the new patcher is a
        // separate copy and edits there don't reach this box.
        t_jpatcher *fresh = jpatcher_newdefault();
        t_dictionary *d = dictionary_new();
        object_method(p, SYM(appendtodictionary), d);
        auto *c = fresh ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&fresh->p_ob)) : nullptr;
        if (c)
            jpatchercontroller_pastefromdictionary(c, d, 0);
        object_free(d);
    } else if (*item == 2) {
        // The new view is made on the box's own patcher, so edits made in it show in the box too.
        t_atom a;
        atom_setobj(&a, p);
        if (t_object *v = static_cast<t_object *>(object_new_typed(SYM(nobox), gensym("patcherview"), 1, &a)))
            object_method(v, SYM(vis));
    }
    return 0;
}

// Gives the inner patcher when it is asked for and there is one, else the box itself.
static t_object *jbpatcher_dragtarget(t_jbpatcher *x, kro_int inner)
{
    t_jpatcher *p = jbpatcher_getpatcher(x);
    return inner && p ? &p->p_ob : as_obj(x);
}

//==============================================================================
// Life cycle.

static void *jbpatcher_new(t_symbol *, kro_int argc, t_atom *argv)
{
    // The dictionary must carry the parent patcher under "#P"; without it no box is made.
    t_dictionary *d = object_dictionaryarg(argc, argv);
    t_object *parent = nullptr;
    if (!d || dictionary_getobject(d, gensym("#P"), &parent) != 0 || !parent)
        return nullptr;
    auto *x = static_cast<t_jbpatcher *>(object_alloc(s_bpatcher_class));
    if (!x)
        return nullptr;
    x->components = linklist_new();
    linklist_flags(x->components, LINKLIST_FLAG_REFERENCE);
    // Starts with the parent's folder, so the first search in find_patcher_file looks beside the
    // parent's file.
    x->filepath = int16_t(reinterpret_cast<t_jpatcher *>(parent)->pathid);
    x->box.object = as_obj(x);
    x->box.bogus = 1;
    if (jbox_new(&x->box, JBOX_NEW_NOBORDER | JBOX_NEW_DRAWINLAST | JBOX_NEW_GROWBOTH | JBOX_NEW_INSPECTBOX, argc,
                 argv) != 0) {
        object_free(x);
        return nullptr;
    }
    // Set again after jbox_new, so that the box reads as empty whatever the base set up in these
    // fields.
    x->box.object = as_obj(x);
    x->box.bogus = 1;
    // The defaults come before attr_dictionary_process, so values in the record override them.
    x->name = ps_nonename;
    x->bgcolor = {1., 1., 1., 1.};
    attr_dictionary_process(x, d);
    // From here on attribute changes take effect at once. Contents are loaded only now, when name,
    // args and embed are all known.
    x->ready = 1;
    x->patcherbgcolor = x->bgcolor;
    t_object *inner = nullptr;
    if (dictionary_getdictionary(d, SYM(patcher), &inner) == 0 && inner)
        load_fromdictionary(x, d);
    else if (x->name)
        doreplace(x, x->name, false);
    jbox_ready(&x->box);
    if (x->embed) {
        // The earlier binding is kept so that "pop" or jbpatcher_free can give it back, which lets
        // embedded boxes nest.
        x->prevbinding = ps_bp->s_thing;
        ps_bp->s_thing = as_obj(x);
        x->fromfile = 0;
    }
    return x;
}

static void jbpatcher_free(t_jbpatcher *x)
{
    // The name goes back first, so "#BP" doesn't go on pointing at a freed box. The patcher is
    // dropped while the component list still exists, because drop_patcher detaches it from each
    // component.
    restore_binding(x);
    drop_patcher(x);
    jbox_free(&x->box);
    x->box.b_ob.o_inlet = nullptr;
    x->box.b_ob.o_outlet = nullptr;
    if (x->components) {
        linklist_clear(x->components);
        object_free(x->components);
    }
    x->components = nullptr;
}

//==============================================================================
// The class.

namespace {

// One attribute with its attribute-attributes.
struct AttrRow {
    const char *name;
    t_object *attr;         // made by the caller
    const char *label;      // null: none
    const char *dflt;       // null: none
    const char *style;      // null: none
    const char *order;      // null: none
    bool save;
    bool paint;
};

void add_attr(t_class *c, const AttrRow &r)
{
    // The attribute is added first because the calls below look it up in the class by its name.
    class_addattr(c, r.attr);
    if (r.label)
        class_attr_addattr_parse(c, r.name, "label", SYM(symbol), 0, r.label);
    if (r.dflt)
        class_attr_addattr_parse(c, r.name, "default", SYM(atom), 0, r.dflt);
    if (r.style)
        class_attr_addattr_parse(c, r.name, "style", SYM(symbol), 0, r.style);
    if (r.order)
        class_attr_addattr_parse(c, r.name, "order", SYM(long), 0, r.order);
    if (r.save)
        class_attr_addattr_parse(c, r.name, "save", SYM(long), 0, "1");
    if (r.paint)
        class_attr_addattr_parse(c, r.name, "paint", SYM(long), 0, "1");
}

#define BPATCHER_OFF(field) kro_int(offsetof(t_jbpatcher, field))

void set_category(t_class *c, const char *name, const char *category)
{
    class_attr_addattr_parse(c, name, "category", SYM(symbol), 0, category);
}

void add_bpatcher_attributes(t_class *c)
{
    t_symbol *f64 = SYM(float64), *lng = SYM(long), *chr = SYM(char);
    // A null getter and setter mean plain access to the field at the given offset; the effect of a
    // change then comes through changed_attribute. "embed" has a setter because it must compare
    // the new value with the old, and it does its own loading.
    const AttrRow rows[] = {
        {"offset", attr_offset_array_new("offset", f64, 2, 0, nullptr, nullptr, 0, BPATCHER_OFF(offset)), "Offset", "0. 0.",
         nullptr, nullptr, true, false},
        {"border", attr_offset_new("border", lng, 0, nullptr, nullptr, BPATCHER_OFF(border)), "Border", "0", "onoff", nullptr,
         true, true},
        {"name", attr_offset_new("name", SYM(symbol), 0, nullptr, nullptr, BPATCHER_OFF(name)), "Patcher File", "<none>",
         "patcher", "1", true, false},
        {"args", attr_offset_array_new("args", SYM(atom), 256, 0, nullptr, nullptr, BPATCHER_OFF(argcount), BPATCHER_OFF(args)),
         "Argument(s)", nullptr, nullptr, "2", true, false},
        {"embed", attr_offset_new("embed", lng, 0, nullptr, as_method(attr_setembed), BPATCHER_OFF(embed)),
         "Embed Patcher in Parent", "0", "onoff", "3", true, false},
        {"bgcolor",
         attr_offset_array_new("bgcolor", f64, 4, 0, nullptr, as_method(jgraphics_attr_setrgba), 0, BPATCHER_OFF(bgcolor)),
         "Background Color", "1. 1. 1. 1.", "rgba", nullptr, true, true},
        {"bgmode", attr_offset_new("bgmode", chr, 0, nullptr, nullptr, BPATCHER_OFF(bgmode)), "Background Mode", "0",
         "enumindex", nullptr, true, false},
        {"lockeddragscroll", attr_offset_new("lockeddragscroll", lng, 0, nullptr, nullptr, BPATCHER_OFF(lockeddragscroll)),
         "Enable Drag-Scrolling when Locked", "0", "onoff", nullptr, true, false},
        {"clickthrough", attr_offset_new("clickthrough", lng, 0, nullptr, nullptr, BPATCHER_OFF(clickthrough)),
         "Click-through", "0", "onoff", nullptr, true, false},
        {"enablehscroll", attr_offset_new("enablehscroll", chr, 0, nullptr, nullptr, BPATCHER_OFF(enablehscroll)),
         "Enable Horizontal Scrollbar", "0", "onoff", nullptr, true, false},
        {"enablevscroll", attr_offset_new("enablevscroll", chr, 0, nullptr, nullptr, BPATCHER_OFF(enablevscroll)),
         "Enable Vertical Scrollbar", "0", "onoff", nullptr, true, false},
    };
    for (const AttrRow &r : rows)
        add_attr(c, r);
    // The order of the names follows the values tested in update_bgcolor: 0, 1 and 2.
    class_attr_addattr_parse(c, "bgmode", "enumvals", SYM(atom), 0,
                             "Transparent \"Patcher Background Color\" \"Override Background Color\"");
    for (const char *a : {"offset", "border", "bgmode"})
        set_category(c, a, "Appearance");
    for (const char *a : {"name", "args", "embed"})
        set_category(c, a, "Patcher");
    for (const char *a : {"lockeddragscroll", "clickthrough", "enablehscroll", "enablevscroll"})
        set_category(c, a, "Behavior");
    set_category(c, "bgcolor", "Color");
    // These two are computed by their accessors, hence offset 0. They get no "save", since
    // lockeddragscroll and the record's "patcher" entry carry the same state.
    class_addattr(c, attr_offset_new("noscroll", lng, 0, as_method(attr_getnoscroll), as_method(attr_setnoscroll), 0));
    class_addattr(c, attr_offset_new("patcherdictionary", SYM(object), 0, as_method(attr_getpatcherdictionary),
                                     as_method(attr_setpatcherdictionary), 0));
    for (const char *a : {"noscroll", "patcherdictionary"})
        class_attr_addattr_parse(c, a, "invisible", lng, 0, "1");
    // "patching_rect" is not added here but comes with the box base, so this function must run
    // after jbox_initclass.
    class_attr_addattr_parse(c, "patching_rect", "default", SYM(atom), 0, "0. 0. 128. 128.");
}

struct BpatcherMsgRow {
    const char *name;
    method fn;
    kro_int type;
};

// The row with a null name ends the loop in jbpatcher_initclass, so new messages go above it. Each
// type must match the parameters of its function.
const BpatcherMsgRow s_bpatcher_messages[] = {
    {"replace", as_method(jbpatcher_replace), A_SYM},
    {"setpatcher", as_method(jbpatcher_setpatcher_mess), A_CANT},
    {"pupdate", as_method(jbpatcher_pupdate), A_CANT},
    {"pop", as_method(jbpatcher_pop), A_DEFLONG},
    {"pname", as_method(jbpatcher_pname), A_CANT},
    {"jsave", as_method(jbpatcher_jsave), A_CANT},
    {"stdargs", as_method(jbpatcher_stdargs), A_CANT},
    {"notify", as_method(jbpatcher_notify), A_CANT},
    {"mousedown", as_method(jbpatcher_mousedown), A_CANT},
    {"mousedrag", as_method(jbpatcher_mousedrag), A_CANT},
    {"mouseup", as_method(jbpatcher_mouseup), A_CANT},
    {"hittest", as_method(jbpatcher_hittest), A_CANT},
    {"paint", as_method(jbpatcher_paint), A_CANT},
    {"contextmenu", as_method(jbpatcher_contextmenu), A_CANT},
    {"newpatcherview", as_method(jbpatcher_newpatcherview), A_CANT},
    {"freepatcherview", as_method(jbpatcher_freepatcherview), A_CANT},
    {"dragtarget", as_method(jbpatcher_dragtarget), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

void jbpatcher_initclass(void)
{
    // A second call returns here, so the class is registered once.
    if (s_bpatcher_class)
        return;
    // Both symbols are needed by every instance: jbpatcher_new compares and binds with them, so
    // they are made before the class can be used.
    ps_nonename = gensym("<none>");
    ps_bp = gensym("#BP");
    t_class *c = class_new("bpatcher", as_method(jbpatcher_new), as_method(jbpatcher_free),
                           kro_int(sizeof(t_jbpatcher)), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    // The base adds its attributes and messages first; the box's own follow, including a new
    // default for the base's "patching_rect".
    jbox_initclass(c, 0);
    for (const BpatcherMsgRow *m = s_bpatcher_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
    jbpatcher_adddropmethods(c);
    add_bpatcher_attributes(c);
    class_register(SYM(box), c);
    // Set before the hook runs, so the class already exists for whatever the views do in it.
    s_bpatcher_class = c;
    if (s_hooks.initclass)
        s_hooks.initclass();
}
