/*
 * hello.c - the smallest useful external: the class "hello".
 *
 *   [hello kroplay]   bang  ->  "hello kroplay" out of its outlet
 *                     int n ->  n * n
 *
 * Build it against an installed SDK (P is the install prefix) with one
 * compiler command:
 *
 *   export PKG_CONFIG_PATH=P/lib/pkgconfig
 *   cc -shared -fPIC -o hello.qzo hello.c $(pkg-config --cflags --libs kroapi)
 *
 * or with CMake (CMakeLists.txt beside this file):
 *
 *   cmake -S . -B build -DCMAKE_PREFIX_PATH=P && cmake --build build
 *
 * (cc may be gcc or clang) and put hello.qzo in the search path (or the
 * "extensions" folder) of kroplay. Its entry point, written with
 * KRO_EXT_MAIN, is the function "main" of the library: kroplay calls it once,
 * while it loads the file, and it defines the class, passing each function as
 * a method with KRO_METHOD, which draws no warning under -Wall -Wextra.
 */
#include "kro.h"

typedef struct _hello {
    t_object h_obj;       /* header */
    t_outlet *h_out;      /* the one outlet */
    t_symbol *h_whom;     /* whom to greet: the first argument, or "world" */
} t_hello;

static t_class *s_hello_class;

static void *hello_new(t_symbol *whom)
{
    t_hello *x = (t_hello *)object_alloc(s_hello_class);
    if (!x)
        return NULL;
    x->h_out = outlet_new(x, NULL);
    x->h_whom = (whom && *whom->s_name) ? whom : gensym("world");
    return x;
}

static void hello_bang(t_hello *x)
{
    t_atom whom;
    atom_setsym(&whom, x->h_whom);
    outlet_anything(x->h_out, gensym("hello"), 1, &whom);
}

static void hello_int(t_hello *x, kro_int n) { outlet_int(x->h_out, n * n); }

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    s_hello_class = class_new("hello", KRO_METHOD(hello_new), NULL, sizeof(t_hello), NULL, A_DEFSYM, 0);
    class_addmethod(s_hello_class, KRO_METHOD(hello_bang), "bang", 0);
    class_addmethod(s_hello_class, KRO_METHOD(hello_int), "int", A_LONG, 0);
    class_register(gensym("box"), s_hello_class);
    return 0;
}
