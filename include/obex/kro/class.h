/*
 * class.h - class records, method lists, the class registry and the start of
 * the object kernel.
 *
 * A class is one t_class record (object.h) with one method list: a head
 * entry whose selector word holds the record and whose first four type bytes
 * hold the tag 'obex', the method entries, and an end entry with a null
 * selector. Instances point at the entry after the head, so the class of an
 * object is found from its header alone. Every method added with
 * class_addmethod is also kept as a "method_object" in the class's "methods"
 * table; classes with more than 20 list entries are searched through that
 * table once registered, smaller ones by a linear scan of the list.
 *
 * Classes are found by name inside name spaces: "box" for classes whose
 * objects live in patcher boxes, "nobox" (the default, also for a null name
 * space) for all others. A class stays registered until the process ends.
 *
 * Threads: classes are made, registered and looked up by name on the main
 * thread; class_mess, class_method and class_fastmess read a registered
 * class from any thread (its tables are then read-only).
 *
 * Results: 0 for success, -1 generic failure, -2 null argument, -3 a class of
 * that name is registered already.
 */
#ifndef KRO_CLASS_H
#define KRO_CLASS_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Making classes (exported) ========================================== */

/*
 * A new class record, or null when memory runs out (no line) or the method
 * list cannot be had ("class_new: could not allocate messlist handle").
 * name: copied (interned). mnew: the constructor, mfree: called with each
 * instance when it is freed (may be null), size: bytes of one instance,
 * header included (0..32767; other sizes are refused with a console line),
 * mmenu: constructor used from a menu (may be null). The constructor's
 * argument type codes follow, ended by 0 (at most 6 are kept). The list
 * answers "classname" only. The caller registers the class with
 * class_register; it is never freed after that.
 */
t_class *class_new(const char *name, method mnew, method mfree, kro_int size, method mmenu, kro_int type,
                   ...);

/*
 * Adds a method under the selector name, its argument type codes following,
 * ended by 0 (at most 7 are kept). The list grows by one entry unless the
 * class has CLASS_FLAG_METHODTABLE_ONLY; earlier entries keep their places,
 * so a second method of the same selector never shadows the first in the
 * list. The method is also stored, as a "method_object", in the "methods"
 * table of the extra table (replacing one of the same selector). 0; -2 for a
 * null class or name; -1 when the list cannot grow. Main thread, before any
 * instance exists (a grown list may move).
 */
kro_int class_addmethod(t_class *c, method m, const char *name, ...);

/*
 * Stores a typed stand-in for a native-only (A_CANT) method: one method entry
 * (interned name, m, up to 7 codes) in the extra table's "typedwrapper"
 * table. Message dispatch and object_new_typed use it in place of an A_CANT
 * entry of the same selector ("new" for the constructor). 0; -2 for a null
 * class or name or when the table cannot be made.
 */
kro_int class_addtypedwrapper(t_class *c, method m, const char *name, ...);
/* The typed wrapper of selector s, or null. Points into the class; not owned. */
t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s);

/* ==== The extra table (exported) ========================================= */

/*
 * Stores value under key in the class's extra table (made on first use) with
 * the flags of hashtab_storeflags: 0 the table owns an object value, 1
 * reference, 2 plain data, 4 memory block. -2 when c, key or value is null;
 * -1 when the table cannot be made; else the store's result.
 */
kro_int class_extra_storeflags(t_class *c, t_symbol *key, void *value, kro_int flags);
/* class_extra_storeflags with flags 0. */
kro_int class_extra_store(t_class *c, t_symbol *key, void *value);
/* The value under key, or null (also for a null class or key, or no table). Not owned. */
void *class_extra_lookup(t_class *c, t_symbol *key);

/*
 * Maps key to object o in the table stored under kind ("sticky_method",
 * "sticky_attr") in the extra table (made on first use); the kind table owns
 * o. 0; -2 when an argument is null; -1 when a table cannot be made.
 */
kro_int class_sticky(t_class *c, t_symbol *kind, t_symbol *key, t_object *o);
/* A null key or "all" deletes the whole kind table with its objects; another
 * key deletes that entry. -1 when the kind table does not exist. */
kro_int class_sticky_clear(t_class *c, t_symbol *kind, t_symbol *key);

/* Stores adornment o under its own class name in the "adornments" table; the
 * table owns it. 0; -2 for null arguments or when the table cannot be made. */
kro_int class_addadornment(t_class *c, t_object *o);
/* The adornment stored under classname, or null. Not owned. */
void *class_adornment_get(t_class *c, t_symbol *classname);

/* ==== Finding methods of a class (exported unless said) ================== */

/* The method entry of selector s: _mess_nonmethod for a null class or one
 * without a list, _mess_freemethod for "free", else class_fastmess's answer
 * (null when the class lacks s). Points into the class; not owned. */
t_messlist *class_mess(t_class *c, t_symbol *s);
/* The function of that entry: method_false for a null class, a class without
 * list or a missing selector, object_free for "free". */
method class_method(t_class *c, t_symbol *s);
/* The "method_object" of selector s, or null (also without a methods table).
 * Not owned. */
t_object *class_getmethod_object(t_class *c, t_symbol *s);

/* 1, and 0: the stand-ins for "yes" and for a missing method. */
kro_word method_true(void);
kro_word method_false(void);

/* ==== Accessors (exported unless said) =================================== */

/* The class name. c must not be null. */
t_symbol *class_nameget(t_class *c);
/* Byte offset of the extension-table pointer in instances (0: first inlet). c must not be null. */
kro_int class_obexoffset_get(t_class *c);
/* Sets that offset; returns c. c must not be null. */
t_class *class_obexoffset_set(t_class *c, kro_int offset);

/* The class of an object, found from its header; null for a null object or a
 * null method-list pointer. Not owned. Any thread. */
t_class *object_class(void *x);
/* The class name of an object, or the empty symbol (null object, no class). */
t_symbol *object_classname(void *x);
/* 1 when name is not null and is the object's class name, else 0. */
kro_int object_classname_compare(void *x, t_symbol *name);

/* ==== Static method entries ============================================== */
/* Filled by obex_init; never freed. */

extern t_messlist _mess_nonmethod;    /* "nonmethod": method_false, no types */
extern t_messlist _mess_freemethod;   /* "free": object_free, no types */
extern t_messlist g_mess_attr_getdump; /* "g_mess_attr_getdump": an attribute's getter, A_GIMME */
extern t_messlist g_mess_attr_set;    /* "g_mess_attr_setvalueof": an attribute's setter, A_GIMME */

/* ==== "method_object": one method entry as an object ===================== */

/* An instance of "method_object" ("nobox"): the header, then one entry. */
typedef struct _method_object {
    t_object mo_ob;           /* header */
    t_messlist mo_messlist;   /* selector, function, type codes; copied in, owned */
} t_method_object;

/*
 * A new method object for m under name, its type codes following, ended by 0
 * (at most 7 kept); with a null m or name an empty one (no codes are read).
 * Null before method_object_init or when memory runs out. Caller frees with
 * object_free.
 */
t_object *method_object_new(method m, const char *name, ...);
/* A new method object holding a copy of *entry (null entry: an empty one). */
t_object *method_object_new_messlist(t_messlist *entry);
/* The free function: nothing to free. */
void method_object_free(t_object *mo);
/* The selector, or null for a null object. */
t_symbol *method_object_getname(t_object *mo);
/* Sets the selector. */
void method_object_setname(t_object *mo, t_symbol *s);
/* The function, or null for a null object. */
method method_object_getmethod(t_object *mo);
/* Sets the function. */
void method_object_setmethod(t_object *mo, method m);
/* The entry inside the object (not a copy), or null. Not owned. */
t_messlist *method_object_getmesslist(t_object *mo);
/* Copies the whole entry *m into the object (nothing for null arguments). */
void method_object_setmesslist(t_object *mo, t_messlist *m);
/* Not exported. Makes the class and registers it in "nobox" (obex_init). */
void method_object_init(void);

/* ==== Registry and name spaces =========================================== */

/*
 * Registers c in name_space (null: "nobox"). Makes the class's tables
 * read-only and takes its methods table from the extra table. A box class
 * (flag 0x1, or the name space "box") gets flag 0x1 and the method "sendbox"
 * and goes to "box" through box_class_register; the result is then 0 even
 * when the name is taken. Other classes: the result of class_doregister
 * (-3 for a taken name). -2 for a null class; -1 before obex_init.
 */
kro_int class_register(t_symbol *name_space, t_class *c);

/*
 * The class registered under classname in name_space (null: "nobox"), also
 * found under the name with an external's file suffix removed. When absent,
 * loads the external file of that name and asks again, except that a null
 * or "box" name space never loads "patcher", "p" or a name the object
 * creator makes itself. Null when not found. Main thread. Not owned.
 */
t_class *class_findbyname(t_symbol *name_space, t_symbol *classname);

/* Frees the method list, the attribute and extra tables (with their
 * contents) and the record; not the constructor entry. 0; -2 for null. The
 * class must not be registered. */
kro_int class_free(t_class *c);

KRO_EXTERN_C_END

#endif /* KRO_CLASS_H */
