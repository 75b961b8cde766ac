/*
 * object.h - the records every object and class is made of.
 *
 * Every object starts with t_object; its class is found from the header alone
 * (the method-list pointer designates the entry after the list's head entry,
 * and the head entry's selector word holds the class record). An object is
 * valid while its magic word is OBJ_MAGIC. Functions over these records are
 * declared by their modules: class.h, objnew.h, dispatch.h, objmethod.h,
 * obex.h, classic.h.
 */
#ifndef KRO_OBJECT_H
#define KRO_OBJECT_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/*
 * A method. Stored untyped; the kernel calls it through the exact shape its
 * argument type codes declare (typed calls) or with pointer-sized words
 * (native calls). Plug-ins cast their functions to this type.
 */
typedef void *(*method)(void *, ...);

/*
 * A function as a method, for class_new, class_addmethod and the other calls
 * that take one: KRO_METHOD(my_bang). It casts through void (*)(void), the
 * function type no compiler warns about casting to or from, so it passes
 * any function without a warning under -Wall -Wextra (a direct (method)
 * cast of a function of another shape warns under -Wcast-function-type).
 */
#define KRO_METHOD(f) ((method)(void (*)(void))(f))

#define OBJ_MAGIC 0x68CEBD9Bu        /* magic word of a live object; 0 once freed */
#define MESSLIST_TAG_OBEX 0x6F626578u /* 'obex': head entry of this kernel's classes */
#define MESSLIST_TAG_DVN 0x44564E21u  /* 'DVN!': head entry of the video engine's objects */

/* Further argument type codes: the accessor kinds an attribute reports. */
enum { A_ACCESSOR_FIRST = 0x41, A_ACCESSOR_LAST = 0x44 };

/*
 * One method entry: selector, function, argument type codes (up to 7, the
 * first 0 ends them). In the head entry of a list the selector word holds the
 * class record and the first four code bytes a 32-bit tag (MESSLIST_TAG_...).
 */
typedef struct messlist {
    t_symbol *m_sym;  /* selector; head entry: the class record (struct mclass *) */
    method m_fun;     /* the function; null in the head and end entries */
    char m_type[8];   /* argument type codes, 0-terminated */
} t_messlist;

struct inlet;
struct outlet;

/*
 * The object header. Classes with the tiny-header flag have only the first
 * two fields.
 */
struct object {
    t_messlist *o_messlist;   /* first method entry of the class (head entry + 1) */
    uint32_t o_magic;         /* OBJ_MAGIC while alive, 0 once freed */
    struct inlet *o_inlet;    /* first inlet (not the leftmost), or null */
    struct outlet *o_outlet;  /* first outlet, or null */
};

/* Size of the tiny header: the method-list pointer and the magic word. */
#define OBJ_TINY_HEADER_SIZE (2 * sizeof(void *))

struct _hashtab;

/* Class flags (mclass.c_flags). */
enum {
    CLASS_FLAG_BOX = 0x1,                /* instances live in patcher boxes */
    CLASS_FLAG_NEWDICTIONARY = 0x4,      /* instances are constructed from a dictionary */
    CLASS_FLAG_METHODTABLE_ONLY = 0x8,   /* class_addmethod leaves the method list alone */
    CLASS_FLAG_UIOBJECT = 0x10,          /* instances are boxes themselves */
    CLASS_FLAG_ALIAS = 0x20,             /* copy of another class under another name */
    CLASS_FLAG_PURGE = 0x40,             /* on free, purge owned clocks and queue elements */
    CLASS_FLAG_STDARGS_ALL = 0x80,       /* "stdargs" receives every argument */
    CLASS_FLAG_DO_NOT_ZERO = 0x100,      /* new instances are not zero-filled */
    CLASS_FLAG_NOATTRIBUTES = 0x10000    /* messages are never mapped to attributes */
};

/* The class record. */
typedef struct mclass {
    t_symbol *c_sym;                  /* class name */
    void *c_reserved;                 /* always null */
    method c_freefun;                 /* called with an instance when it is freed; may be null */
    int16_t c_size;                   /* bytes of one instance, header included */
    char c_tiny;                      /* instances have the tiny header */
    char c_noinlet;                   /* the class has no first inlet */
    t_symbol *c_filename;             /* class name, or the external's file name without suffix */
    t_messlist *c_newmess;            /* constructor entry (selector = class name); not freed with the class */
    method c_menufun;                 /* constructor used from a menu */
    kro_int c_flags;                  /* CLASS_FLAG_... */
    kro_int c_messcount;              /* entries of c_messlist, head and end entries included */
    t_messlist *c_messlist;           /* method list: head entry, methods, end entry; owned */
    struct _hashtab *c_attributes;    /* attribute objects by name, or null; owned */
    struct _hashtab *c_extra;         /* extra table by symbol key, or null; owned */
    kro_int c_obexoffset;             /* byte offset of the extension-table pointer in instances; 0: first inlet */
    struct _hashtab *c_methods;       /* selector -> "method_object", from the extra table; not owned */
    method c_attr_get;                /* cached "attr_get": null not looked up, all bits set none */
    method c_attr_gettarget;          /* cached "attr_gettarget", same convention */
    method c_attr_getnames;           /* cached "attr_getnames", same convention */
} t_class;

/* The "not found" value of the three cached methods. */
#define CLASS_METHOD_NONE ((method)(intptr_t)-1)

KRO_EXTERN_C_END

#ifdef __cplusplus
namespace kro_native {

/* A function pointer as another function-pointer type (method tables,
 * callbacks). Going through void (*)(void), the neutral function type, says
 * that the call that follows uses the function's real shape. */
template <class To, class From>
inline To fn_cast(From fn)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)(void)>(fn));
}

/* A function as a method, for class_addmethod and method tables. */
template <class From>
inline method as_method(From fn)
{
    return fn_cast<method>(fn);
}

} /* namespace kro_native */
#endif

#endif /* KRO_OBJECT_H */
