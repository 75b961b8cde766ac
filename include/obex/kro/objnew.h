/*
 * objnew.h - making, cloning and freeing objects.
 *
 * Every object is allocated from its class by object_alloc, which writes the
 * header (method-list pointer, magic word, empty inlet and outlet lists),
 * zero-fills the rest unless the class says not to, hangs the extension table
 * on it and records the patcher and box being built. Objects are made by name
 * with native arguments (object_new) or with atoms (object_new_typed), and
 * freed with object_free.
 *
 * Native arguments are pointer-sized words, at most 16: the constructor is
 * always called with 16 words and ignores those it does not declare. C
 * callers use the variadic object_new, which reads 16 words; C++ callers get
 * a template of the same name that converts each argument (pointers,
 * integers, enums; no floating point) and pads with zeros, so no call ever
 * reads arguments that were not passed.
 *
 * Threads: objects are made by name on the main thread; object_alloc and
 * object_free follow their class's rules.
 */
#ifndef KRO_OBJNEW_H
#define KRO_OBJNEW_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Making objects (exported unless said) ============================== */

/*
 * A new instance of c, or null for a null class, a class whose instance size
 * cannot hold its header, or no memory. Not zero-filled when the class has
 * CLASS_FLAG_DO_NOT_ZERO. Box classes record the objects bound to "#P" and
 * (unless a user-interface class) "#B" in the new object's extension table.
 * Before obex_init: "trying to do this too early" on standard output and no
 * extension table. Caller frees with object_free.
 */
void *object_alloc(t_class *c);
/* Sets the bytes after the header (2 words for tiny-header classes, else 4)
 * up to the instance size to 0. Nothing for null or an object without class. */
void object_zero(void *x);

/*
 * Finds the class (class_findbyname, which may load an external) and returns
 * what its constructor returns when called with the 16 words that follow
 * classname. Null when the class or its constructor is missing. For C++
 * callers the class-name parameter of this declaration is const-qualified,
 * so that the template below always wins overload resolution (also with no
 * arguments, and with a null name space); the function and its linkage name
 * are the same.
 */
#ifdef __cplusplus
void *object_new(t_symbol *name_space, const t_symbol *classname, ...);
#else
void *object_new(t_symbol *name_space, t_symbol *classname, ...);
#endif

/* object_new_typed_flags with flags 0. */
void *object_new_typed(t_symbol *name_space, t_symbol *classname, kro_int ac, t_atom *av);

/* ==== Freeing ============================================================ */

/* Frees x through freeobject: 0; -2 (nothing freed) for null or a null
 * method-list pointer. Takes ownership. */
kro_int object_free(void *x);

/* ==== Cloning (exported unless said) ===================================== */

/* The answer of x to "object_clone": the clone (caller frees), or null when
 * x's class has no such method. */
t_object *object_clone(t_object *x);
/* 1 when the class has an "object_clone" method, else 0 (also for null). */
kro_int class_clonable(t_class *c);
/* The same for x's class. */
kro_int object_clonable(t_object *x);
/*
 * The "object_clone" method of classes whose objects may be copied byte for
 * byte: a new instance of x's class whose fields after the header are those
 * of x, with its own header (no inlets or outlets) and its own extension
 * table. Null for a null object, an object without class or no memory.
 * Caller frees.
 */
t_object *object_clone_generic(t_object *x);

KRO_EXTERN_C_END

#ifdef __cplusplus

/* object_new for C++ callers: up to 16 arguments, padded with zeros. */
template <typename... A>
inline void *object_new(t_symbol *name_space, t_symbol *classname, A... args)
{
    static_assert(sizeof...(A) <= 16, "object_new takes at most 16 native arguments");
    const kro_word w[16] = {kro_native::word(args)...};
    return object_new(name_space, static_cast<const t_symbol *>(classname), KRO_NATIVE_WORDS16(w));
}
#endif

#endif /* KRO_OBJNEW_H */
