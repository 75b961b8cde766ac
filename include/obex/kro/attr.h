/*
 * attr.h - attribute objects and attribute access by name.
 *
 * An attribute is a named, typed value of an object, described by an
 * attribute object (t_attr) of one of three classes ("nobox"):
 *   "attribute"          holds its values itself, in a block it owns;
 *   "attr_offset"        the value lies inside the owner at a byte offset;
 *   "attr_offset_array"  an array lies inside the owner at a byte offset, with
 *                        a maximum count and optionally a 32-bit count field.
 * A class keeps a table of attribute objects shared by its instances (the
 * class record's c_attributes, 59 slots); an object may keep local ones in
 * its extension table under "attributes" (13 slots). Both tables own their
 * attribute objects. Lookup by name: the object's own table, then the
 * class's, then the class's "attr_get" method.
 *
 * Values travel as atoms. Widths of one stored value by type: "char" 1,
 * "long" 4 (kro_int), "float32" 4 (float), "float64" 8 (double; atoms carry
 * single precision, so a double is narrowed on read), "symbol", "pointer",
 * "object" pointer-sized, "atom" sizeof(t_atom). A class's field at the
 * attribute's offset must have exactly that width.
 *
 * Accessors: a getter is (owner, attribute, in/out count, in/out atoms) and
 * a setter (owner, attribute, count, atoms); both answer an error code
 * (0, -1 generic, -2 null or bad argument, -4 out of memory). Getter
 * convention: a caller's array (non-zero *ac and non-null *av) is filled up
 * to its size; otherwise the getter allocates (caller frees with
 * sysmem_freeptr), or leaves *ac 0 and *av null for an empty value.
 * Every write by name ends with the owner notifying "attr_modified" with the
 * attribute object as data; the attribute object itself notifies nothing.
 *
 * Threads: attribute objects take no locks; accessors run on the caller's
 * thread. Tables follow the locking of hashtab.h; a class's table is
 * read-only once the class is registered.
 */
#ifndef KRO_ATTR_H
#define KRO_ATTR_H

#include "kro/hashtab.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Records ============================================================ */

/* A getter: fills *ac and *av with the value of attr held by owner. */
typedef kro_int (*t_attr_getter)(void *owner, t_object *attr, kro_int *ac, t_atom **av);
/* A setter: stores ac atoms of av (not owned) as the value of attr in owner. */
typedef kro_int (*t_attr_setter)(void *owner, t_object *attr, kro_int ac, t_atom *av);

/* The part common to the three attribute classes. */
typedef struct _attr {
    t_object ob;          /* object header */
    t_symbol *name;       /* the attribute's name; interned, never null once made */
    t_symbol *type;       /* type symbol ("char", "long", "float32", "float64", "symbol", "pointer", "object", "atom") */
    kro_int flags;        /* ATTR_FLAG_... plus bits free for the defining class */
    method get;           /* getter (a t_attr_getter); never null once made */
    method set;           /* setter (a t_attr_setter); never null once made */
    t_object *filterget;  /* filter applied after the getter, or null; owned */
    t_object *filterset;  /* filter applied before the setter, or null; owned */
    void *reserved;       /* always null */
} t_attr;

/* Class "attribute": the values are held by the attribute itself. */
typedef struct _attribute {
    t_attr attr;          /* common part */
    char *value;          /* count x width bytes, or null when count is 0; owned (sysmem) */
    kro_int count;        /* number of values held */
} t_attribute;

/* Class "attr_offset": one value inside the owner. */
typedef struct _attr_offset {
    t_attr attr;          /* common part */
    kro_int offset;       /* byte offset of the value inside the owner */
} t_attr_offset;

/* Class "attr_offset_array": an array of values inside the owner. */
typedef struct _attr_offset_array {
    t_attr attr;          /* common part */
    kro_int offset;       /* byte offset of element 0 inside the owner */
    kro_int size;         /* maximum number of elements */
    kro_int offsetcount;  /* byte offset of the owner's 32-bit count field; 0: none, always full */
} t_attr_offset_array;

/* Flags read by the attribute kernel (t_attr.flags). */
enum {
    ATTR_FLAG_NOGET = 0x1,           /* not readable: "canget" answers 0 */
    ATTR_FLAG_NOSET = 0x2,           /* not writable: "canset" answers 0 */
    ATTR_FLAG_NOUSERGET = 0x100,     /* not readable by the user: "usercanget" answers 0 */
    ATTR_FLAG_NOUSERSET = 0x200,     /* not writable by the user: "usercanset" answers 0, @name refused */
    ATTR_FLAG_GET_KIND1 = 0x10000,   /* getter of accessor kind 0x41 */
    ATTR_FLAG_GET_KIND2 = 0x20000,   /* getter of accessor kind 0x42 */
    ATTR_FLAG_GET_KIND3 = 0x40000,   /* getter of accessor kind 0x43 */
    ATTR_FLAG_GET_KIND4 = 0x80000,   /* getter of accessor kind 0x44 */
    ATTR_FLAG_SET_KIND1 = 0x1000000, /* setter of accessor kind 0x41 */
    ATTR_FLAG_SET_KIND2 = 0x2000000, /* setter of accessor kind 0x42 */
    ATTR_FLAG_SET_KIND3 = 0x4000000, /* setter of accessor kind 0x43 */
    ATTR_FLAG_SET_KIND4 = 0x8000000, /* setter of accessor kind 0x44 */
    ATTR_FLAG_BOXATTR = 0x10000000   /* attribute every box has; skipped when applying a dictionary */
};

/* Slots of the two attribute tables. */
#define ATTR_CLASS_TABLE_SLOTS 59
#define ATTR_OBJECT_TABLE_SLOTS 13

/* ==== Attribute objects (exported) ======================================= */

/*
 * The three constructors. name: interned. A null get or set means the
 * class's default accessor. Null when the object cannot be allocated.
 * Caller owns the result until it hands it to class_addattr/object_addattr.
 *
 * attribute_new: type null or the empty symbol means "atom"; count 1, one
 * zero-filled value. attr_offset_new / attr_offset_array_new store the type
 * unchanged. size: maximum element count; offsetcount: byte offset of the
 * owner's 32-bit count field (0: none); offset: byte offset of the value.
 */
t_object *attribute_new(const char *name, t_symbol *type, kro_int flags, method get, method set);
t_object *attr_offset_new(const char *name, t_symbol *type, kro_int flags, method get, method set,
                          kro_int offset);
t_object *attr_offset_array_new(const char *name, t_symbol *type, kro_int size, kro_int flags, method get,
                                method set, kro_int offsetcount, kro_int offset);

/*
 * Stores attr in the class table under its name (the table is made by the
 * first call; it takes ownership; an attribute already stored under that
 * name is freed). Clones of the class's "sticky_attr" entries are first
 * added to attr as its own local attributes. 0; -2 when c or attr is null
 * or attr has no name; -1 when the table cannot be made. Main thread,
 * before the class is registered.
 */
kro_int class_addattr(t_class *c, t_object *attr);
/* The same for the object's local table (13 slots, in its extension table);
 * no sticky entries are applied. 0; -2; -1 as above. */
kro_int object_addattr(void *x, t_object *attr);

/*
 * Messages of every attribute object (code 9, through object_method):
 *   "getname", "gettype" -> symbol;  "setname", "settype" (symbol)
 *   "getmethod" (get/set) -> the accessor to call (filter wrap when filtered)
 *   "getmethodtype" (get/set) -> 8 or an accessor kind 0x41..0x44
 *   "canget", "canset", "usercanget", "usercanset" -> 1 or 0
 *   "filterget", "filterset" (filter or null) -> 0, -1 (no "filter" method), -2
 *   "get" (owner, kro_int *ac, t_atom **av), "set" (owner, ac, av) -> 0
 *   "gettext" (owner, kro_int *textsize, char **text, maxatoms, maxchars, flags)
 *   "getformat" (owner, kro_int *ac, t_atom **av): $1..$n template
 *   "setmethod" (get/set, function), "setflags" (flags), "getflags"
 *   "getsize"; "size" (count); "offset", "getoffset"; "offsetcount", "getoffsetcount"
 *   "object_clone", "register", "class_attribute" -> 1
 */

/* ==== Access by name (exported unless said) ============================== */

/* The attribute object of x named name: the local table, then the class
 * table, then the class's "attr_get" method. Null when none (also for a
 * null object or an object without class). Not owned. */
t_object *object_attr_get(void *x, t_symbol *name);
/* The attribute in the class table, or null. Not owned. */
t_object *class_attr_get(t_class *c, t_symbol *name);
/* The object that holds the value: the class's "attr_gettarget" answer, or x.
 * x must be a valid object. Not owned. */
void *object_attr_gettarget(void *x, t_symbol *name);
/*
 * The attribute names of x into *count and *names: class names (table key
 * order) then local names the class lacks. The caller frees *names with
 * sysmem_freeptr (null when the count is 0). A class with
 * CLASS_FLAG_NOATTRIBUTES: 0 and nothing written; a class with
 * "attr_getnames": that method's result. Otherwise 0.
 */
kro_int object_attr_getnames(void *x, kro_int *count, t_symbol ***names);

/* Reads the value through the attribute's getter (filters included), with
 * the getter convention above. -1 for a null object, no attribute or no
 * getter; else the getter's result. Object boxes fall back to the object
 * they hold. */
kro_int object_attr_getvalueof(void *x, t_symbol *name, kro_int *ac, t_atom **av);
/* Writes through the setter, then notifies "attr_modified" (on the box when
 * the attribute came from the object a box holds). -1 for a null object, no
 * attribute or no setter; else the setter's result. av not owned. */
kro_int object_attr_setvalueof(void *x, t_symbol *name, kro_int ac, t_atom *av);

/* The attribute's answer to "usercanget"/"usercanset"; 0 without attribute. */
kro_int object_attr_usercanget(void *x, t_symbol *name);
kro_int object_attr_usercanset(void *x, t_symbol *name);

/* Remove a local attribute: chuck does not free it (the caller owns it
 * then), delete frees it. 0 (also when absent); -2 for null arguments; -1
 * without extension table or local table. */
kro_int object_chuckattr(void *x, t_symbol *name);
kro_int object_deleteattr(void *x, t_symbol *name);

/* Adds a clone of every attribute object of table (not owned) to target as
 * a local attribute. 0 (also for a null or empty table). */
kro_int object_attrhash_apply(t_object *target, t_hashtab *table);

/* A setter that calls the method object held by attr's own attribute
 * "typedfun" with the atoms. 0; -2 for a null attribute; without such an
 * object the error "attr_typedfun_set: no method object" and 0. */
kro_int attr_typedfun_set(void *x, t_object *attr, kro_int ac, t_atom *av);

/* The function of g_mess_attr_getdump ("get<name>" as a message): reads
 * <name> and sends it to x's old-style "dumpout" method as (x, name, ac, av).
 * Nothing without "dumpout". */
void object_attr_getdump(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* Adds "get<name>" (code 8, object_attr_dumpout) for every class attribute
 * the user may read. -1 when the class has no attribute table; else 0. */
kro_int class_dumpout_wrap(t_class *c);

/* The attribute's first value as an object pointer; null when missing or
 * not readable. (The other typed convenience calls are in attrcalls.h; this
 * one lives with the access by name.) */
t_object *object_attr_getobj(void *x, t_symbol *name);

KRO_EXTERN_C_END

#endif /* KRO_ATTR_H */
