/*
 * kro_types.h - the value types every part of the C interface shares.
 *
 * Fixed-width only: a "long" of the interface is kro_int (32-bit, wrapping),
 * a "float" is kro_float (IEEE single), and anything that may hold a pointer
 * is kro_word (pointer-sized). Plain C `long` never appears in a layout or an
 * exported signature.
 */
#ifndef KRO_TYPES_H
#define KRO_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KRO_EXTERN_C_BEGIN extern "C" {
#define KRO_EXTERN_C_END }
#else
#define KRO_EXTERN_C_BEGIN
#define KRO_EXTERN_C_END
#endif

/* post and its family format with the program's own printf, which takes the
 * GNU conversions (%zu, %lld, ...) on every system: gcc checks them as such
 * (on Windows its plain "printf" would be Microsoft's, which knows no %zu);
 * clang has no "gnu_printf" and checks "printf" the GNU way. */
#if defined(__GNUC__) && !defined(__clang__)
#define KRO_PRINTF(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__)
#define KRO_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define KRO_PRINTF(fmt_index, first_arg)
#endif

/* Version of the exported interface; raised whenever a layout or signature changes. */
#define KRO_API_VERSION 1

typedef int32_t kro_int;    /* the interface's "long": 32-bit, arithmetic wraps */
typedef float kro_float;    /* the interface's "float" */
typedef intptr_t kro_word;  /* a pointer-sized word (native calls, old "long" pointers) */
typedef uint32_t t_fourcc;  /* four-character code, first character most significant */

#define KRO_FOURCC(a, b, c, d) \
    (((t_fourcc)(uint8_t)(a) << 24) | ((t_fourcc)(uint8_t)(b) << 16) | ((t_fourcc)(uint8_t)(c) << 8) | (t_fourcc)(uint8_t)(d))

/* Results of kernel calls. */
enum {
    KRO_ERR_NONE = 0,
    KRO_ERR_GENERIC = -1,     /* also "not found" */
    KRO_ERR_INVALID_PTR = -2, /* null or invalid argument */
    KRO_ERR_DUPLICATE = -3,   /* duplicate class name */
    KRO_ERR_OUT_OF_MEMORY = -4
};

typedef struct object t_object; /* the object header; defined with the class records */

/*
 * An interned name. Compared by pointer; never freed. s_thing is the object
 * bound to the name (null until something binds it); binding is a plain store.
 */
typedef struct symbol {
    const char *s_name;  /* NUL-terminated text; set once, never changed */
    t_object *s_thing;   /* bound object or record, or null; not owned */
} t_symbol;

/* Atom type codes. 1-4 are values; 10-13 occur only in message text. */
enum {
    A_NOTHING = 0,
    A_LONG = 1,
    A_FLOAT = 2,
    A_SYM = 3,
    A_OBJ = 4,
    A_DEFLONG = 5,   /* argument codes of method lists: long defaulting to 0 */
    A_DEFFLOAT = 6,  /* float defaulting to 0 */
    A_DEFSYM = 7,    /* symbol defaulting to the empty symbol */
    A_GIMME = 8,     /* variable atom list: the method gets (object, t_symbol *selector,
                        kro_int count, t_atom *atoms), a constructor (t_symbol *class
                        name, kro_int count, t_atom *atoms); count is a kro_int
                        (32 bits), never a long or short */
    A_CANT = 9,      /* callable from code only, native arguments */
    A_SEMI = 10,     /* ";" in message text */
    A_COMMA = 11,    /* "," in message text */
    A_DOLLAR = 12,   /* "$n": the number n */
    A_DOLLSYM = 13,  /* "$text": the symbol of the text after "$" */
    A_GIMMEBACK = 14 /* variable atom list with a result atom */
};

/* The value of an atom: the field in use is given by the atom's type code. */
union word {
    kro_int w_long;
    kro_float w_float;
    t_symbol *w_sym;
    t_object *w_obj;
};

/* A message value: a 16-bit type code and an 8-byte value, 16 bytes in all. */
typedef struct atom {
    int16_t a_type;  /* one of the A_ codes */
    union word a_w;
} t_atom;

#ifdef __cplusplus
#include <type_traits>

namespace kro_native {

/* One argument of a native-argument call as a pointer-sized word: pointers
 * (functions included) as their address, integers and enums as their value.
 * Floating point cannot travel in a word and is refused at compile time. C++
 * callers of the word-passing functions (object_new, object_method,
 * linklist_methodall, ...) go through templates that convert with this and
 * pad to 16 words, so no missing variadic argument is ever read. */
template <typename T>
inline kro_word word(T v)
{
    static_assert(!std::is_floating_point_v<T>, "native-argument calls take no floating point");
    if constexpr (std::is_null_pointer_v<T>)
        return 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<kro_word>(v);
    else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "native arguments are pointers or integers");
        return static_cast<kro_word>(v);
    }
}

} /* namespace kro_native */

/* The 16 words of an array w, as the arguments of a variadic entry point
 * that reads 16 words. */
#define KRO_NATIVE_WORDS16(w) \
    w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]
#endif

#endif /* KRO_TYPES_H */
