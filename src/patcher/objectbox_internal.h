// objectbox_internal.h - the calls of kro/objectbox.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/objectbox.h"

KRO_EXTERN_C_BEGIN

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
