/*
 * objectbox.h - the object box (class "newobj", alias "newex") and the
 * placeholders for what cannot be made: the object "jbogus" held by an object
 * box whose text made nothing, and the box "juibogus" that stands in for a box
 * of a missing class.
 *
 * An object box evaluates its text as a creation message to the object
 * creator bound to "#N"; the newest object made during that evaluation
 * becomes the box's object (owned by the box), and the box presents its
 * inlets and outlets. When nothing is made the box keeps its text and holds a
 * "jbogus" object with its `bogus` flag set, so that the text saves back
 * unchanged and saved cords still connect. A "juibogus" box keeps every entry
 * of its box dictionary that is not a box attribute as an instance attribute
 * and saves itself back under the missing class's name ("realclass").
 *
 * Everything here runs on the main thread.
 */
#ifndef KRO_OBJECTBOX_H
#define KRO_OBJECTBOX_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/jbox.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

/* ==== The object box ======================================================== */

/* The record of an object box. Main thread. */
typedef struct _jnewobj {
    t_jbox j_box;     /* box header; its `object` is the object made from the text, owned by the box */
    t_jrgba bgcolor;  /* fill colour, attribute "bgcolor", components 0..1 */
    char fieldlater;  /* whether and how the box's text field is put off until something needs it
                         (jbox_get_textfield makes it); 0 when it is made or the box has none */
} t_jnewobj;

/* When set (the default; nothing changes it), Return ends an edit of an
 * object box's text instead of starting a new line. */
extern char g_kro_newobj_return_enters;

/* Registers the class "newobj" (alias "newex") in "box" and lets messages to
 * an object box reach the object inside. Once, at library start-up. */
void jnewobj_initclass(void);
/* The constructor: argv holds the box dictionary ("#P" the patcher). Null
 * without a dictionary or memory. The box returned is a box of another class
 * when the text names a user-interface class outside a document load. */
void *jnewobj_new(t_symbol *s, kro_int argc, t_atom *argv);
/* Frees the object, the borrowed iolet lists and the text, then jbox_free. */
void jnewobj_free(t_jnewobj *x);
/* Fills the box dictionary d from the atoms of a legacy "newex"/"newobj"
 * message (x, y, width, packed font, text...). Returns 0; nothing for null d. */
kro_int jnewobj_stdargs(struct _dictionary *d, t_symbol *kind, kro_int argc, t_atom *argv);
/* 1 when the first word of the box text names a user-interface class in
 * "box" (letter case ignored), else 0. */
kro_int jnewobj_containsuiobj(t_jnewobj *x);
/* Non-zero when the first word of the box text is "p" or "patcher". */
kro_int jnewobj_containspatcher(t_jnewobj *x);

/* Saved state: apply the dictionaries "saved_object_attributes" (freeze 0),
 * "frozen_object_attributes" (freeze 1) and "saved_attribute_attributes" to
 * the box's object, and write them from an object o into d under key. */
void jnewobj_getobjectattributes(t_jnewobj *x, struct _dictionary *d, kro_int freeze);
void jnewobj_getattrattributes(t_jnewobj *x, struct _dictionary *d);
void jnewobj_appendobjectattributes(t_object *o, struct _dictionary *d, t_symbol *flag, kro_int frozen, t_symbol *key);
void jnewobj_appendattrattributes(t_object *o, struct _dictionary *d, t_symbol *flag, kro_int frozen, t_symbol *key);
/* "jsave": writes the object's saved state into the box dictionary d. */
void jnewobj_jsave(t_jnewobj *x, struct _dictionary *d);

/* "enter" (and "pupdate"): the user finished editing the text field's text. */
void jnewobj_enter(t_jnewobj *x);
/* Retyping with the given text (not kept): what "enter" does once it has the
 * text. A subpatcher box retyped "p ..." or "patcher ..." keeps its
 * subpatcher; otherwise the patcher replaces the box by one made from the
 * text. Returns 0, or -1 for null arguments. */
kro_int jnewobj_retype(t_jnewobj *x, const char *text);

/* "postname": the name for console lines into *out (the first text word for a
 * placeholder box, else the object's class name). */
void jnewobj_postname(t_jnewobj *x, t_symbol **out);
/* "getdrawparams": frame and fill of the object box. */
void jnewobj_getdrawparams(t_jnewobj *x, t_object *view, t_jboxdrawparams *params);
/* "mousedoubleclick": forwarded to the object ("dblclick" or "mousedoubleclick"). */
void jnewobj_mousedoubleclick(t_jnewobj *x, t_object *view, t_pt pt, kro_int modifiers);
/* "autocompletion": the box is its own completion provider (*out = x). */
void jnewobj_autocompletion(t_jnewobj *x, t_object **out);
/* "autocompletion_query": class names beginning with typed; *names is a new
 * array the caller frees (null and count 0 when none is found). */
void jnewobj_autocompletion_query(t_jnewobj *x, const char *typed, kro_int *count, t_symbol ***names);

/* ==== Placeholders ========================================================== */

/* How many inlets and outlets a placeholder may grow: the counts its box
 * dictionary saved ("numinlets", "numoutlets") when larger than
 * JBOGUS_PORTS_DEFAULT, but never more than JBOGUS_PORTS_MAX. */
enum { JBOGUS_PORTS_DEFAULT = 1024, JBOGUS_PORTS_MAX = 16384 };

typedef struct _jbogusports {
    kro_int inlets;   /* inlets it may grow, JBOGUS_PORTS_DEFAULT to JBOGUS_PORTS_MAX */
    kro_int outlets;  /* outlets it may grow, the same range */
} t_jbogusports;

/* The record of a "juibogus" box. Main thread. */
typedef struct _juibogus {
    t_jbox j_box;         /* box header; the box is its own object */
    t_symbol *realclass;  /* name of the missing class, attribute "realclass" */
    t_jbogusports ports;  /* how far its inlets and outlets may grow */
} t_juibogus;

/* Registers "jbogus" and "juibogus" in "box". Once, at library start-up. */
void jbogus_initclass(void);
/* A new "jbogus" object (made by the creator under that name). */
void *jbogus_new(void);
/* Appends inlets (outlets) to the placeholder object of box b until it has
 * more than n, lets the box adopt them and returns inlet (outlet) n, or null
 * when b holds no placeholder or n is past what it may grow. */
void *jbogus_makeinlet(t_jbox *b, kro_int n);
void *jbogus_makeoutlet(t_jbox *b, kro_int n);
/* Whether inlet (outlets 0: inlet) n of box b can be had: b has it, or b
 * holds a placeholder that may grow it. */
kro_int jbogus_hasport(t_jbox *b, kro_int n, kro_int outlet);
/* Lets a placeholder (a "jbogus" object or a "juibogus" box; anything else is
 * ignored) grow the inlets and outlets that its box dictionary d saved (see
 * t_jbogusports). */
void jbogus_setports(t_object *placeholder, struct _dictionary *d);
/* The help name of a failed object: the first word of its box text (or the
 * name table's help name for it); "jbogus" without a box. name holds 256 bytes. */
void jbogus_helpname(t_object *x, char *name);

/* The constructor of "juibogus" (argv holds the box dictionary); null without
 * a dictionary or memory. */
void *juibogus_new(t_symbol *s, kro_int argc, t_atom *argv);
void juibogus_free(t_juibogus *x);
/* "postname": *out = realclass. "helpname": the text of realclass into name (256 bytes). */
void juibogus_postname(t_juibogus *x, t_symbol **out);
void juibogus_helpname(t_juibogus *x, char *name);
/* Adds an instance attribute of type "atom" (attribute attributes "save" and
 * "bogus" = 1) for every entry of d, in order, that is not "arguments", "#P"
 * or an attribute o already has, and sets it from the entry. Values that are
 * dictionaries or other objects are deep-copied, so they outlive d; the
 * copies belong to o (kept in its extension table, freed with it). */
void object_addattrs_fromdictionary(t_object *o, struct _dictionary *d);

KRO_EXTERN_C_END

#endif /* KRO_OBJECTBOX_H */
