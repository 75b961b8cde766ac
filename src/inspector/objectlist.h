// objectlist.h - what the inspector asks of the objects it shows: a counted
// list of objects that is asked or changed all at once, and the questions
// asked of one attribute of one object (its label, style, frozen state, text).
//
// Most list answers come from the first object only; "any" answers are true
// when some object answers true, "all" answers when every object does and the
// list is not empty. A list never owns its objects. Main thread only.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;
struct _jpatchercontroller;

typedef struct _objectlist {
    t_object ob;         // object header
    kro_int count;       // number of objects
    t_object **objects;  // block of count pointers, owned; null when count is 0; objects not owned
} t_objectlist;

// ==== Lists ==================================================================

// A new list of count objects (copied when given) -> the list, freed with object_free.
t_objectlist *objectlist_new(kro_int count, t_object **objects);
// A new list from object atoms of registered objects -> the list, or null when
// any atom is not one. islong (long atoms holding addresses) is refused: an
// address cannot be checked without reading through it.
t_objectlist *objectlist_new_fromatoms(kro_int ac, const t_atom *av, kro_int islong);
// A new list of the objects inside the boxes of list.
t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes);
t_object *objectlist_getfirst(t_objectlist *x);
kro_int objectlist_count(t_objectlist *x);
kro_int objectlist_same(t_objectlist *x, t_objectlist *other);
kro_int objectlist_atom_sameobjects(t_objectlist *x, kro_int ac, const t_atom *av);
kro_int objectlist_sameobjects(t_objectlist *x, kro_int count, t_object **objects);
kro_int objectlist_contains(t_objectlist *x, t_object *o);
kro_int objectlist_matchlist(t_objectlist *x, kro_int count, t_object **objects);
kro_int objectlist_sameclass(t_objectlist *x);
t_symbol *objectlist_classname(t_objectlist *x);
t_symbol *objectlist_objectname(t_objectlist *x);
// Removes the last position holding o; nothing when o is not in the list.
void objectlist_remove(t_objectlist *x, t_object *o);
void objectlist_attach(t_objectlist *x, t_object *listener);
void objectlist_detach(t_objectlist *x, t_object *listener);
// Object atoms of every object in a new array; the caller frees *av.
kro_int objectlist_toatoms(t_objectlist *x, kro_int *ac, t_atom **av);
void objectlist_notify(t_objectlist *x, t_symbol *msg, void *data);
void objectlist_show(t_objectlist *x);
void *objectlist_method_cta(t_objectlist *x, t_symbol *msg, void *a, void *b, void *c);

// ==== Attribute answers of the list ==========================================

t_object *objectlist_attr_get(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_getvalueof(t_objectlist *x, t_symbol *name, kro_int *ac, t_atom **av);
double objectlist_attr_getfloat(t_objectlist *x, t_symbol *name);
t_symbol *objectlist_attr_getsym(t_objectlist *x, t_symbol *name);
char objectlist_attr_getchar(t_objectlist *x, t_symbol *name);
t_symbol *objectlist_attr_getlabel(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_disabled(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_usercanset(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_instanceattr(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_numeric(t_objectlist *x, t_symbol *name);
t_symbol *objectlist_attr_geteditortype(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_getenumvals(t_objectlist *x, t_symbol *name, kro_int *ac, t_atom **av);
kro_int objectlist_params_purgeable(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_gettext(t_objectlist *x, t_symbol *name, kro_int *len, char **text);
kro_int objectlist_attr_gettext_frozen(t_objectlist *x, t_symbol *name, kro_int *len, char **text);
kro_int objectlist_attr_getunits(t_objectlist *x, t_symbol *name, char *buf, kro_int len);
kro_int objectlist_attr_getunitsyms(t_objectlist *x, t_symbol *name, kro_int *count, t_symbol ***units);
kro_int objectlist_attr_anyfrozen(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_allfrozen(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_anyfrozen_deviating(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_allsaveable(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_hasdefault(t_objectlist *x, t_symbol *name);
kro_int objectlist_attr_hasdefault_deviating(t_objectlist *x, t_symbol *name);

// ==== Changing every object ==================================================

kro_int objectlist_attr_setvalueof(t_objectlist *x, t_symbol *name, kro_int ac, t_atom *av);
// One undoable attribute edit per object through the controller.
kro_int objectlist_setattr(t_objectlist *x, t_symbol *name, t_object *controller, kro_int ac, t_atom *av);
void objectlist_attr_setunits(t_objectlist *x, t_symbol *name, t_symbol *units);
void objectlist_freeze(t_objectlist *x, t_symbol *name, kro_int freeze);
void objectlist_attr_settofrozenvalue(t_objectlist *x, t_symbol *name);
t_object *objectlist_addattr(t_objectlist *x, t_symbol *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av);
void objectlist_deleteattr(t_objectlist *x, t_symbol *name);
// Pastes the dictionary's value for name onto every object, as one undo step
// "pasteattr" when the first object is in a patcher with a controller.
void objectlist_apply(t_objectlist *x, t_symbol *name, struct _dictionary *d);
// Names in a new block (caller frees *names with sysmem_freeptr).
void objectlist_getcommonobjattributes(t_objectlist *x, kro_int *count, t_symbol ***names);
void objectlist_getcommonboxattributes(t_objectlist *x, kro_int *count, t_symbol ***names);
// Remembers the tab chosen for the list's class and its single object.
void objectlist_savetabpreference(t_objectlist *x, t_symbol *category);

// ==== Questions about one attribute of one object ============================

t_symbol *object_attr_getlabel(t_object *x, t_symbol *name);
kro_int object_attr_inspectable(t_object *x, t_symbol *name);
kro_int object_attr_disabled(t_object *x, t_symbol *name);
kro_int object_attr_frozen(t_object *x, t_symbol *name);
kro_int object_attr_jboxattr(t_object *x, t_symbol *name);
kro_int object_attr_instanceattr(t_object *x, t_symbol *name);
kro_int object_attr_unique(t_object *x, t_symbol *name);
kro_int object_attr_saveable(t_object *x, t_symbol *name);
kro_int object_attr_params_purgeable(t_object *x, t_symbol *name);
// 0 not numeric (or several values), 1 integers, 2 floats.
kro_int object_attr_numeric(t_object *x, t_symbol *name);
// The editor style; none when the attribute has no "style" at all.
t_symbol *object_attr_geteditortype(t_object *x, t_symbol *name);
kro_int object_attr_hasdefault(t_object *x, t_symbol *name);
kro_int object_attr_getenumvals(t_object *x, t_symbol *name, kro_int *ac, t_atom **av);
kro_int object_attr_getunits(t_object *x, t_symbol *name, char *buf, kro_int len);
kro_int object_attr_setunits(t_object *x, t_symbol *name, t_symbol *units);
kro_int object_attr_getunitsyms(t_object *x, t_symbol *name, kro_int *count, t_symbol ***units);
// The value's text in a new block (caller frees *text) or a static empty text
// with *len 0 and answer 0 when there is no value.
kro_int object_attr_gettext(t_object *x, t_symbol *name, kro_int *len, char **text);
kro_int object_attr_gettext_frozen(t_object *x, t_symbol *name, kro_int frozen, kro_int *len, char **text);
kro_int frozen_comparevalue(t_object *x, t_symbol *name);

KRO_EXTERN_C_END
