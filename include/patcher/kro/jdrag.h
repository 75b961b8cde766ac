/*
 * jdrag.h - the drag object (class "jdrag", "nobox"): the things dragged
 * inside the program (items, each an object that answers "getname" and may
 * have a "dragrole" attribute) and the drop actions that the receiver under
 * the mouse offers for them. The toolkit carries a drag as a description
 * text; jdrag_tostring and jdrag_fromstring turn a drag into that text and
 * back. Only drags that are alive are found again: each drag gets a serial
 * number in a registry when made and leaves it when freed.
 *
 * Main thread only. The item-name and description buffers are shared and
 * valid until the next call.
 */
#ifndef KRO_JDRAG_H
#define KRO_JDRAG_H

#include "kro/kro_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _jdrag;
struct _dictionary; /* kro/dictionary.h */
typedef struct _jdrag t_jdrag;

/* The toolkit component showing a dragged object (the items' optional function). */
typedef void *(*t_jdrag_componentfn)(t_object *object);

t_object *jdrag_new(void);
void jdrag_addsource(t_object *drag, t_object *object, t_jdrag_componentfn fn);
/* Appends a drop action: method is called on the drop's receiver with
 * (drag, item index, view, data); the description is copied. */
void jdrag_add(t_object *drag, t_object *receiver, t_symbol *method, const char *description, void *data);
kro_int jdrag_itemcount(t_object *drag);
t_object *jdrag_getobject(t_object *drag, kro_int n);
/* The "getname" text of item n; quoted (double quotes, backslash escapes)
 * when quote is set and the text holds a blank, a quote or a backslash; at
 * most limit - 1 bytes (limit <= 0: no limit of its own) and never more than
 * 2047. Empty for a missing item or name. */
const char *jdrag_getitemstring(t_object *drag, kro_int n, kro_int quote, kro_int limit);
/* Item n's name as a symbol: a path reduced to its file name, a suffix of a
 * known file type removed. Null for a missing item or name. */
t_symbol *jdrag_getitemsymbol(t_object *drag, kro_int n);
/* A new atom array (the caller frees it with sysmem_freeptr) of every item's name. */
kro_int jdrag_attribute_getnames(t_object *drag, kro_int *count, t_atom **atoms);
void jdrag_getlocation(t_object *drag, double *x, double *y);
void jdrag_setboxlocation(t_object *drag, t_object *box);
/* flags bit 0 clear: every item has the role (no items: 0); set: any item has it. */
kro_int jdrag_matchdragrole(t_object *drag, t_symbol *role, kro_int flags);
t_object *jdrag_createobject(t_object *drag, t_object *view, struct _dictionary *box);
t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classname, const char *args);
t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol *msg, kro_int argc, t_atom *argv);
void jdrag_box_add(t_object *drag, t_object *box, t_symbol *msg);
void jdrag_object_add(t_object *drag, t_object *object, t_symbol *msg);
/* Runs the chosen action for each item on receiver (see jdrag.cpp). */
void jdrag_process_drop(t_object *drag, t_object *receiver, t_object *view, t_symbol *method, double x, double y);
const char *jdrag_tostring(t_object *drag);
/* The live drag the text names, or null. */
t_object *jdrag_fromstring(const char *text);

/* A picture of the dragged items: each item's component (the item's own
 * function, else the view's box view of the object) painted where it lies,
 * in an image as big as the union of their bounds, every alpha times 0.6.
 * A new surface (jgraphics_surface_destroy) or null when no item shows. */
struct _jsurface *jdrag_makeimage(t_object *drag, t_object *view);
/* Starts a toolkit drag of the description text with that picture, from the
 * source component (else the first item's). It must run from a mouse press
 * or drag: 0 once started, -1 when there is no component or no mouse drag. */
kro_int jdrag_start(t_object *drag, t_object *view);

/* The choice among more than two actions: the descriptions (item names
 * filled in) at the screen point -> the index chosen, or -1 when none. The
 * default shows a pop-up menu; tests install their own (null restores it). */
typedef kro_int (*t_jdrag_chooser)(kro_int count, const char *const *items, kro_int x, kro_int y);
/* Whether Option (Alt) is held; the default asks the toolkit (null restores it). */
typedef kro_int (*t_jdrag_altfn)(void);

#ifdef __cplusplus
}
#endif

#endif
