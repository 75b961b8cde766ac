// jpatcher_internal.h - what the patcher library's own files (and its tests)
// see of the patcher class beyond the public header: the class-wide state.
//
// Main thread only; not part of the exported interface.
#pragma once

#include "kro/jpatcher_accessors.h"

#include <functional>
#include <vector>

#include "kro/jpatcher.h"
#include "kro/linklist.h"

// The accessors the program keeps for itself: the user interface and the patcher
// read and set these attributes through them; externals send the attribute
// messages or call the accessors the installed header keeps.
KRO_EXTERN_C_BEGIN

/* The patcher of the box holding p; without a box, the answer of the owner's
 * "parentpatcher" method when it has one; else null. Null p gives null. */
struct _jpatcher *jpatcher_getparentpatcher(struct _jpatcher *p);
/* The last patcher reached through jpatcher_getparentpatcher (p itself at top). */
struct _jpatcher *jpatcher_gettoppatcher(struct _jpatcher *p);
/* 1 when the box holding p is of class classname; with direct 0 the boxes of
 * the parent patchers are tried too. 0 otherwise. */
kro_int jpatcher_containedwithin(struct _jpatcher *p, t_symbol *classname, kro_int direct);
/* Stores the patcher's name into *name (message "getname", code only). */
void jpatcher_getname(struct _jpatcher *p, t_symbol **name);
/* The file path ("filepath"), folder path ("pathname") and file name
 * ("filename"); the empty symbol when there is none (null p too). */
t_symbol *jpatcher_getfilepath(struct _jpatcher *p);
t_symbol *jpatcher_getpathname(struct _jpatcher *p);
t_symbol *jpatcher_getfilename(struct _jpatcher *p);
/* "<pathname>/<file name>" (file name, else legacy file name, else title). */
t_symbol *jpatcher_getrealfilepath(struct _jpatcher *p);
/* Presentation state: the first view's, else the patcher's (-1 for "on"
 * while there is no view); the setter gives the value to every view. */
kro_int jpatcher_getpresentation(struct _jpatcher *p);
void jpatcher_setpresentation(struct _jpatcher *p, kro_int value);
/* Boxes, boxes outside / inside the background layer, views, and views held
 * by a "jwind" window. 0 for a null patcher. */
kro_int jpatcher_getcount(struct _jpatcher *p);
kro_int jpatcher_getfgcount(struct _jpatcher *p);
kro_int jpatcher_getbgcount(struct _jpatcher *p);
kro_int jpatcher_getnumviews(struct _jpatcher *p);
kro_int jpatcher_getnumwindowviews(struct _jpatcher *p);
/* The first view's rectangle, else defrect: 0, or -1 for a null pointer. */
kro_int jpatcher_getrect(struct _jpatcher *p, t_rect *r);
/* Sets the first view's rectangle, else defrect: 0 or the view's result; -1
 * for a null patcher. */
kro_int jpatcher_setrect(struct _jpatcher *p, double x, double y, double width, double height);
/* The placeholder colour shared by all patchers. */
void jpatcher_get_boguscolor(t_jrgba *c);
/* Every cord of p gets its update call. */
void jpatcher_updatelines(struct _jpatcher *p);
/* Step of "defaultvaluechanged" for one object: when obj's class is the
 * record's class and its attribute of the record's name has a "defaultname",
 * obj takes the new default (defaults_setdefaultvalue). Record not owned. */
void jpatcher_box_updatedefaultvalue(struct _defaults_change *record, t_object *obj);
/* Accepted; "dirty" keeps its creation value (the player saves nothing). */
void jpatcher_setdirty(struct _jpatcher *p, kro_int dirty);
/* Snaps the non-null coordinates to p's grid; a null p does nothing. */
void jpatcher_snappointtogrid(struct _jpatcher *p, double *x, double *y);
/* Snaps one coordinate c to spacing g (g <= 0: c unchanged); half-way goes to
 * the line farther from zero. */
double jpatcher_snapcoord(double c, double g);
/* Replaces each spacing above 1; announces "snaptogrid" unless both equal the
 * current spacing. */
void jpatcher_setgridsize(struct _jpatcher *p, double x, double y);
/* Announces "snaptogrid" (message "snaptogrid_notify", code only). */
void jpatcher_snaptogrid_notify(struct _jpatcher *p);

/* The global patcher name: name itself when it is free or already p's, else
 * the first free "<name>[n]" (n = 1, 2, ...); null when the table is missing
 * or no candidate fits in 511 bytes. */
t_symbol *jpatcher_uniqueglobalpatchername(struct _jpatcher *p, t_symbol *name);
/* The "globalpatchername" setter: drops p's registration, then registers p
 * under a unique form of name (none for the empty symbol or null). 0, or -1
 * without the table or a free form. */
kro_int jpatcher_setglobalpatchername(struct _jpatcher *p, t_symbol *name);

/* The attributes of "jpatcher" and the messages of this module; once, from
 * jpatcher_initclass (attributes before any message). */
void jpatcher_addattributes(struct mclass *c);
void jpatcher_attr_addmethods(struct mclass *c);

t_object *jpatcher_get_collective(t_object *p);              /* internal */
char jpatcher_get_cansave(t_object *p);                      /* internal */

char jpatcher_get_locked(t_object *p);                       /* internal */

char jpatcher_get_presentation(t_object *p);                 /* internal */
kro_int jpatcher_set_presentation(t_object *p, char c);      /* internal */

kro_int jpatcher_set_name(t_object *p, t_symbol *ps);        /* internal */

char jpatcher_get_bglocked(t_object *p);                     /* internal */
kro_int jpatcher_set_bglocked(t_object *p, char c);          /* internal */
char jpatcher_get_bghidden(t_object *p);                     /* internal */
kro_int jpatcher_set_bghidden(t_object *p, char c);          /* internal */
char jpatcher_get_fghidden(t_object *p);                     /* internal */
kro_int jpatcher_set_fghidden(t_object *p, char c);          /* internal */

kro_int jpatcher_get_editing_bgcolor(t_object *p, t_jrgba *prgba); /* internal */

kro_int jpatcher_get_defrect(t_object *p, t_rect *pr);       /* internal */
kro_int jpatcher_set_defrect(t_object *p, const t_rect *pr); /* internal */
t_symbol *jpatcher_get_default_fontname(t_object *p);        /* internal */
double jpatcher_get_default_fontsize(t_object *p);           /* internal; as read */
kro_int jpatcher_get_default_fontface(t_object *p);          /* internal */
char jpatcher_get_imprint(t_object *p);                      /* internal */
kro_int jpatcher_set_imprint(t_object *p, char c);           /* internal */

t_symbol *jbox_get_hint(t_object *box);                      /* internal */
kro_int jbox_set_hint(t_object *box, t_symbol *s);           /* internal */
/* The box's hint text, or a static empty text; never null. Not owned. */
const char *jbox_get_hintstring(t_object *box);              /* internal */

const char *jbox_get_annotation(t_object *box);
void jbox_set_annotation(t_object *box, const char *s);

/* 1 when the box's object understands selector ("understands"), else 0. Internal. */
kro_int jbox_get_understanding(t_object *b, t_symbol *selector);
char jbox_get_presentation(t_object *b);                     /* internal */
kro_int jbox_set_presentation(t_object *b, char c);          /* internal */
/* 0 while class-name completion is off; else the class's "autocompletion"
 * answer (0 without such a method). Internal. */
kro_int jbox_get_autocompletion(t_object *b);
t_symbol *jbox_get_prototypename(t_object *b);               /* internal; the field */
void jbox_set_prototypename(t_object *b, t_symbol *name);    /* internal; the field */

kro_int patcherview_set_presentation(t_object *pv, char c); /* internal */

KRO_EXTERN_C_END

// Calls of kro/jpatcher.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Registers the class "jpatcher" in "nobox" and makes the id table. Once, at start-up. */
void jpatcher_initclass(void);
/*
 * The constructor (through object_new of "jpatcher"). No arguments: an empty
 * patcher. One dictionary atom: the "patcher" sub-dictionary of a document,
 * read and popped at once. Otherwise the legacy form x, y, width, height,
 * locked, visible. Returns null when the patcher cannot be registered.
 */
void *jpatcher_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Writes every default value and gives the patcher a new id in the id table. */
void jpatcher_initdefaults(t_jpatcher *p);
/* The destructor (through object_free): boxes back to front after the cords. */
void jpatcher_free(t_jpatcher *p);
/* "pat-%ld" with the class counter, then raises the counter. */
t_symbol *jpatcher_newpatcherid(void);
/* Ends construction: "#P" and "#B" get their saved things back, the patcher
 * joins the loadbang queue and, when show is non-zero (and subpatchers may
 * be shown), it is shown; it becomes the newest object. The message "pop". Returns p. */
t_jpatcher *jpatcher_pop(t_jpatcher *p, kro_int show);
/* The live patcher whose id is id, or null. */
t_jpatcher *jpatcher_frompatcherid(t_symbol *id);
/* The table of live patchers by id (values not owned), or null before the
 * class is made. */
struct _hashtab *jpatcher_idtable(void);
/* The class default grid: set replaces each axis whose value is above 1. */
void jpatcher_setdefaultgridsize(double x, double y);
void jpatcher_getdefaultgridsize(double *x, double *y);

void jpatcher_linkbox(t_jpatcher *p, t_object *box);     /* at index 0, the back */
void jpatcher_linkline(t_jpatcher *p, t_object *line);   /* at index 0, newest first */
void jpatcher_linkview(t_jpatcher *p, t_object *view);   /* appended */
/* Remove without freeing; nothing while the patcher is freeing or when absent. */
void jpatcher_unlinkbox(t_jpatcher *p, t_object *box);
void jpatcher_unlinkline(t_jpatcher *p, t_object *line);
void jpatcher_unlinkview(t_jpatcher *p, t_object *view);

/* The first box (searched from the back) whose id is id, or null. */
t_object *jpatcher_getboxfromid(t_jpatcher *p, t_symbol *id);
/* A box id no box of the patcher bears: "obj-%ld" from nextboxid, raising it each try. */
t_symbol *jpatcher_newobjid(t_jpatcher *p);
/* The newest cord from outlet of box1 to inlet of box2, or null. */
t_object *jpatcher_getpatchline(t_jpatcher *p, t_object *box1, kro_int outlet, t_object *box2, kro_int inlet);
/* The newest cord from outlet of object1's box to object2's box (inlet not compared), or null. */
t_object *jpatcher_linefromobjects(t_jpatcher *p, t_object *object1, t_object *object2, kro_int outlet,
                                   kro_int inlet);
t_object *jpatcher_getnthobject(t_jpatcher *p, kro_int n);  /* 0 = back; null past the end */
t_object *jpatcher_getfirstobject(t_jpatcher *p);           /* the back-most box, or null */
t_object *jpatcher_getlastobject(t_jpatcher *p);            /* the front-most box, or null */
t_object *jpatcher_getfirstline(t_jpatcher *p);             /* the newest cord, or null */
t_object *jpatcher_getfirstview(t_jpatcher *p);             /* view 0, or null */
t_object *jpatcher_getnthview(t_jpatcher *p, kro_int n);    /* view n, or null */
/* Appends box to newobjects while logging is on, unless it is already last. */
void jpatcher_appendnewobject(t_jpatcher *p, t_object *box);
/* 1 when line runs from the box in av[0], outlet av[1], to the box in av[2], inlet av[3]. */
kro_int jpatcher_findline(t_object *line, t_atom *av);

/* Calls the object's "freebang" method when it has one; ignored is not looked at. */
void jpatcher_freebang_iterfun2(void *ignored, t_object *obj);
/* Sets the patcher's noedit flag. */
void jpatcher_noedit_fun(t_jpatcher *p);

/* "frontcoll" (code only): p was loaded from the collective (an open
 * collective, kro/xpcoll.h): p keeps it in `collective` with one
 * reference, is made visible and may no longer be edited. noclose asks that
 * its window cannot be closed (no effect until patchers have windows). */
void jpatcher_frontcoll(t_jpatcher *p, t_object *collective, kro_int noclose);
/* Gives back p's reference to its collective, if any; called when p is freed. */
void jpatcher_freecoll(t_jpatcher *p);

/* "imbed" (code only): box becomes the box that holds p. The inlet and outlet
 * boxes of p register their records with it, in the order of their x
 * positions; views hear "imbed". Refused with a console error when p already
 * has a box and "allowmod" was not sent. */
void jpatcher_imbed(t_jpatcher *p, struct _jbox *box);
/* Sends "freebang" once to every object of p's tree that has the method, the
 * deepest first; later calls do nothing. Called when p is about to be freed. */
void jpatcher_freebang(t_jpatcher *p);
/* "subpatcher" (code only): p itself for index 0, else null. */
void *jpatcher_subpatcher(t_jpatcher *p, kro_word index, void *data);

/* "iterate" (code only): fn(data, item) for each box of p, back to front
 * (with DESCEND, each object's subpatchers right after its box). A non-zero
 * answer stops everything; *stopbox (may be null) gets the box of p where it
 * stopped (the box holding the subpatcher for a stop below), else null. 0. */
kro_int jpatcher_iterate(t_jpatcher *p, t_jpatcher_iteratefn fn, void *data, kro_int flags,
                         struct _jbox **stopbox);
/* "traverse" (code only): *result (may be null) = fn(p, data); when 0, fn for
 * every patcher below, depth first, whatever they answer. 0. */
kro_int jpatcher_traverse(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, kro_word *result);
/* "traverseunique" (code only): as traverse, each patcher at most once: the
 * table (keyed by patcher id, values not owned) records the visited ones. 0. */
kro_int jpatcher_traverseunique(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, struct _hashtab *table,
                                kro_word *result);
/* The walk below p of a traversal (table may be null). */
void jpatcher_subtraverse(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, struct _hashtab *table);
/* "traverseclear" (code only): clears the visited flag of p and below. 0. */
kro_int jpatcher_traverseclear(t_jpatcher *p);
kro_int jpatcher_clearvisited(t_jpatcher *p);
/* "dumpboxes": "dump" to every box, in box-list order. */
void jpatcher_dumpboxes(t_jpatcher *p);

/* "selectbox" [atom naming a box]: the first view starts editing its text
 * with all of it selected; without a view, the first view made does. */
void jpatcher_selectbox(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av);
/* The paste origin: added to the positions of pasted boxes. */
void jpatcher_setoffset(t_jpatcher *p, double x, double y);
void jpatcher_getoffset(t_jpatcher *p, t_pt *pt);
/* The object default of a colour attribute (its first four numbers, single
 * precision) into *c; *c unchanged when there is none. */
void jpatcher_getdefaultcolor(t_jpatcher *p, t_symbol *name, t_jrgba *c);
/* "lcolor" n: the newest cord grey (1), the default cord colour (0 or less)
 * or box colour n (2 and more); nothing without a newest cord. */
void jpatcher_lcolor(t_jpatcher *p, kro_int n);
/* "setrock" (code only): "enable" value to every object (deep: and below). */
void jpatcher_setrock(t_jpatcher *p, kro_int value, kro_int deep);
/* "extension" (code only): ".kropat" into text when size is at least 8, else "". */
void jpatcher_extension(t_jpatcher *p, char *text, kro_int size);
/* Interns the library's symbols once, first in the patcher classes' set-up. */
void jpatcher_syms_init(void);

/* Interns the library's symbols and registers every class of the patcher
 * library in its fixed order; later calls return at once. */
void jpatcher_api_init(void);
/* Sends "fileformat" ".json" "JSON" to the object bound to "kro", if any. */
void jpatcher_registerfileformats(void);

/* Bits of the data types on the clipboard: 1 text, 2 old patcher text, 4 patcher
 * JSON, 8 picture, 16 JSON with "attributes". */
kro_int jclipboard_datatypes(void);

void object_gethelpfilename(t_object *x, char *out);
void openhelp(t_object *x);
void object_openhelp(t_object *x);
void object_getrefpagefilename(t_object *x, char *out);
void openrefpage(t_object *x);
void object_openrefpage(t_object *x);
void object_openquery(t_object *x);

KRO_EXTERN_C_END

struct _hashtab;

// The class record of "jpatcher", or null before jpatcher_initclass.
t_class *jpatcher_class(void);
// The number the next "pat-%ld" id will carry.
kro_int jpatcher_peek_idcounter(void);
// The number of live patchers.
kro_int jpatcher_livecount(void);
// How many times a box or cord has left a patcher's list since start-up. A
// walk over a copy of a box or cord list (jpatcher_listitems) whose calls may
// free items needs to ask whether an item is still listed only once this
// has changed. Main thread.
kro_word jpatcher_unlinkcount(void);
// p's enclosing patcher may have changed (it was put in a box) or p is
// freed: the remembered chain of enclosing patchers that holds p is
// forgotten (objectbox.cpp). Main thread.
void objectbox_patchermoved(t_jpatcher *p);
// The global-name table registered as "__pattr_marker_tab" (not owned), or null.
struct _hashtab *jpatcher_globalnames(void);

// The path id of the folder of the document p belongs to: its top patcher's
// (0 for a document never saved).
int16_t jpatcher_documentpath(t_jpatcher *p);
// The name of the document p belongs to: its top patcher's file name, else
// its title; "" for none. The text is the symbol table's.
const char *jpatcher_documentname(t_jpatcher *p);

// Register the messages of the patcher's set-operations and tree modules
// (jpatcheredit.cpp, jpatchertree.cpp) with the class.
void jpatcher_edit_addmethods(t_class *c);
void jpatcher_tree_addmethods(t_class *c);
// The small messages of jpatchermethods.cpp.
void jpatcher_methods_addmethods(t_class *c);
// Drags dropped onto the patcher (jpatcherdrop.cpp).
void jpatcher_drop_addmethods(t_class *c);

// fn(box) for each box of p, back to front, as the boxes stood when the walk
// began (the loadbang, closebang and freebang passes; jpatcherview.cpp): what
// fn does may take boxes out of p, make boxes or free p. A box taken out
// meanwhile is passed over, one made meanwhile is not visited; false when p
// was freed meanwhile (the walk stopped there and p is not to be touched).
bool jpatcher_walkboxes(t_jpatcher *p, const std::function<void(struct _jbox *)> &fn);
// What the walks under way must hear: box was taken out of p, or p is being
// freed. Each costs one test when no walk runs.
void jpatcher_walks_boxgone(t_jpatcher *p, t_object *box);
void jpatcher_walks_patchergone(t_jpatcher *p);
// Whether the innermost walk over p under way has lost box, or p itself,
// since it began (box is not to be touched then).
bool jpatcher_walk_passedover(t_jpatcher *p, t_object *box);
// p is freed: its pvars by name go (notify.cpp).
void jpatcher_forgetpvars(t_jpatcher *p);
// "pvarrenamed" (pvar): a listed pvar changed its name (notify.cpp).
void jpatcher_pvarrenamed(t_jpatcher *p, t_object *pvar);

// The marks of the set operations (jpatcheredit.cpp): a box or cord leaving
// p forgets its mark; a patcher being freed forgets all of its own.
void jpatcher_marks_itemgone(t_jpatcher *p, const void *item);
void jpatcher_marks_patchergone(t_jpatcher *p);

// Deletes box b of p as a script or a message to the patcher asks: at once
// while the main thread sends nothing; otherwise b's cords go now (so that
// nothing more reaches b through them) and b itself once the outermost send
// has returned, so that no object is freed while a message passes through
// it. A box already waiting is left alone.
void jpatcher_deletebox_aftersends(t_jpatcher *p, struct _jbox *b);
// Box b, already out of its cords, leaves p at once (its place in the box
// list and its id go to a box put in its place) and is freed as
// jpatcher_deletebox_aftersends frees it: at once, or once the outermost
// send has returned, or when p is freed first.
void jpatcher_releasebox_aftersends(t_jpatcher *p, struct _jbox *b);
// p, a box's inner patcher that the box has let go of (taking takes
// ownership), is freed at once, or, when a send is under way, out of its box
// with its cords cut at once and freed once the outermost send has returned:
// a message passing through one of its objects stops there.
void jpatcher_freepatcher_aftersends(t_jpatcher *p);
// p is being freed: the boxes that left it and wait to be freed go now.
void jpatcher_deletebox_patchergone(t_jpatcher *p);
// b is being freed: its waiting deletion or work is dropped.
void jpatcher_deletebox_gone(struct _jbox *b);

// Every live patcher, in no particular order.
std::vector<t_jpatcher *> jpatcher_livepatchers(void);
// The obtrusive-error watchers (jpatcherservices.cpp) forget p, which is
// being freed.
void jpatcher_services_patchergone(t_jpatcher *p);

// The items of a list in list order, taken in one pass: callers walk the
// copy, so what the items do when called cannot shift the walk.
inline std::vector<t_object *> jpatcher_listitems(t_linklist *list)
{
    std::vector<t_object *> items(list ? size_t(linklist_getsize(list)) : 0);
    if (!items.empty()) {
        kro_int n = linklist_makearray(list, reinterpret_cast<void **>(items.data()), kro_int(items.size()));
        items.resize(n > 0 ? size_t(n) : 0);
    }
    return items;
}

// Calls of kro/jpatcher.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The box with that scripting name, or null. */
t_object *jpatcher_getnamedbox(t_jpatcher *p, t_symbol *name);

KRO_EXTERN_C_END
