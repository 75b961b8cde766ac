// paramwrappers.cpp - method wrappers of parameter classes and the test class
// "param_tester". A class registers a message through
// class_parameter_addmethod; the method that answers is then a wrapper that
// calls the class's own function (the real method) and, while the object's
// parameter mode is on, a pre and a post function around it. For "int" and
// "float" the default post stores the number as the object's "valueof", so
// every number an object in parameter mode receives is limited, floored and
// remembered.
//
// Invariant: the functions live as attributes ("real_method", "pre_method",
// "post_method") of the method object in the class's "methods" table; a
// selector without such an object calls nothing. Functions are kept as
// pointer-sized words and called in their real shape.
#include <cstdarg>
#include <cstring>
#include <type_traits>

#include "inspector/parameter_internal.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/objnew.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/symname.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

bool enabled(t_object *x) { return object_attr_getchar(x, sym("parameter_enable")) != 0; }

struct Methods {
    method real = nullptr, pre = nullptr, post = nullptr;
};

Methods methods_of(t_object *x, const char *selector, bool prepost)
{
    Methods m;
    parameter_get_methods(x, sym(selector), prepost ? 1 : 0, &m.real, prepost ? &m.pre : nullptr,
                          prepost ? &m.post : nullptr);
    return m;
}

Methods methods_of(t_object *x, t_symbol *selector, bool prepost)
{
    Methods m;
    parameter_get_methods(x, selector, prepost ? 1 : 0, &m.real, &m.pre, &m.post);
    return m;
}

//==============================================================================
// The standard wrappers.

kro_int bang_wrapper(t_object *x)
{
    Methods m = methods_of(x, "bang", false);
    if (m.real)
        fn_cast<void (*)(t_object *)>(m.real)(x);
    return 0;
}

// The "int" and "float" wrappers: pre, real, then while on the post or the
// default post, which stores v as "valueof" and reads it back.
template <class T>
void number_wrapper(t_object *x, const char *selector, T v)
{
    bool on = enabled(x);
    Methods m = methods_of(x, selector, on);
    using Ptr = void (*)(t_object *, T *);
    if (on && m.pre)
        fn_cast<Ptr>(m.pre)(x, &v);
    if (m.real)
        fn_cast<void (*)(t_object *, T)>(m.real)(x, v);
    if (!on)
        return;
    if (m.post) {
        fn_cast<Ptr>(m.post)(x, &v);
        return;
    }
    t_atom a;
    if constexpr (std::is_same_v<T, kro_int>)
        atom_setlong(&a, v);
    else
        atom_setfloat(&a, v);
    object_attr_setvalueof(x, sym("valueof"), 1, &a);
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, sym("valueof"), &ac, &av) == 0 && ac > 0 && av) {
        if constexpr (std::is_same_v<T, kro_int>)
            v = atom_getlong(av);
        else
            v = float(atom_getfloat(av));
    }
    if (av)
        sysmem_freeptr(av);
}

kro_int int_wrapper(t_object *x, kro_int v)
{
    number_wrapper<kro_int>(x, "int", v);
    return 0;
}

kro_int float_wrapper(t_object *x, double v)
{
    number_wrapper<double>(x, "float", v);
    return 0;
}

kro_int getvalueof_wrapper(t_object *x, kro_int *ac, t_atom **av)
{
    bool on = enabled(x);
    Methods m = methods_of(x, "getvalueof", on);
    using Ptr = void (*)(t_object *, kro_int **, t_atom ***);
    if (on && m.pre)
        fn_cast<Ptr>(m.pre)(x, &ac, &av);
    if (m.real)
        fn_cast<kro_int (*)(t_object *, kro_int *, t_atom **)>(m.real)(x, ac, av);
    if (on && m.post)
        fn_cast<Ptr>(m.post)(x, &ac, &av);
    return 0;
}

kro_int setvalueof_wrapper(t_object *x, kro_int ac, t_atom *av)
{
    bool on = enabled(x);
    Methods m = methods_of(x, "setvalueof", on);
    using Ptr = void (*)(t_object *, kro_int *, t_atom **);
    if (on && m.pre)
        fn_cast<Ptr>(m.pre)(x, &ac, &av);
    if (m.real)
        fn_cast<kro_int (*)(t_object *, kro_int, t_atom *)>(m.real)(x, ac, av);
    if (on && m.post)
        fn_cast<Ptr>(m.post)(x, &ac, &av);
    return 0;
}

kro_int anything_wrapper(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    bool on = enabled(x);
    Methods m = methods_of(x, s, on);
    using Ptr = void (*)(t_object *, t_symbol *, kro_int *, t_atom **);
    if (on && m.pre)
        fn_cast<Ptr>(m.pre)(x, s, &ac, &av);
    if (m.real)
        fn_cast<void (*)(t_object *, t_symbol *, kro_int, t_atom *)>(m.real)(x, s, ac, av);
    if (on && m.post)
        fn_cast<Ptr>(m.post)(x, s, &ac, &av);
    return 0;
}

method standard_wrapper(const char *name)
{
    if (!strcmp(name, "bang"))
        return as_method(bang_wrapper);
    if (!strcmp(name, "int"))
        return as_method(int_wrapper);
    if (!strcmp(name, "float"))
        return as_method(float_wrapper);
    if (!strcmp(name, "getvalueof"))
        return as_method(getvalueof_wrapper);
    if (!strcmp(name, "setvalueof"))
        return as_method(setvalueof_wrapper);
    return as_method(anything_wrapper);
}

// Stores fn under name as an object-typed attribute of the method object.
void store_function(t_object *mo, const char *name, method fn)
{
    if (!mo || !fn)
        return;
    t_atom a;
    atom_setobj(&a, reinterpret_cast<t_object *>(fn_cast<void (*)(void)>(fn)));
    object_addattr_atoms(mo, name, sym("object"), 0, 1, &a);
}

method load_function(t_object *mo, const char *name)
{
    if (!mo || !object_attr_get(mo, sym(name)))
        return nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    method fn = nullptr;
    if (object_attr_getvalueof(mo, sym(name), &ac, &av) == 0 && ac > 0 && av && av->a_type == A_OBJ)
        fn = reinterpret_cast<method>(reinterpret_cast<void *>(av->a_w.w_obj));
    if (av)
        sysmem_freeptr(av);
    return fn;
}

//==============================================================================
// The test class.

t_class *s_tester_class = nullptr;

struct t_param_tester {
    t_object ob;   // object header
    float value;   // the value
    void *obex;    // extension table (parameter record, "#P", "#B")
};

void tester_int(t_param_tester *, kro_int) {}
void tester_float(t_param_tester *, double) {}
void tester_list(t_param_tester *, t_symbol *, kro_int, t_atom *) {}
void tester_anything(t_param_tester *, t_symbol *, kro_int, t_atom *) {}

kro_int tester_getvalueof(t_param_tester *x, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return 0;
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != 0)
        return -1;
    atom_setfloat(*av, x->value);
    return 0;
}

kro_int tester_setvalueof(t_param_tester *x, kro_int ac, t_atom *av)
{
    if (ac > 0 && av)
        x->value = float(atom_getfloat(av));
    return 0;
}

void tester_dblclick(t_param_tester *x) { param_hub_summon(&x->ob); }

void *tester_new(t_symbol *, kro_int, t_atom *)
{
    auto *x = static_cast<t_param_tester *>(object_alloc(s_tester_class));
    if (x)
        object_parameter_init(&x->ob);
    return x;
}

}  // namespace

//==============================================================================
// Interfaces.

kro_int class_parameter_addmethod(t_class *c, method fn, const char *name, kro_int flags, ...)
{
    if (!c || !name)
        return -2;
    va_list ap;
    va_start(ap, flags);
    method entry = nullptr, real = nullptr, pre = nullptr, post = nullptr;
    if (flags & 0x8000) {
        entry = fn;
    } else if (flags & 4) {
        entry = va_arg(ap, method);
        real = fn;
    } else {
        entry = standard_wrapper(name);
        real = fn;
        if (flags & 1)
            pre = va_arg(ap, method);
        if (flags & 2)
            post = va_arg(ap, method);
    }
    int types[8] = {0};
    for (int i = 0; i < 7; i++) {
        int t = va_arg(ap, int);
        if (!t)
            break;
        types[i] = t;
    }
    va_end(ap);
    class_addmethod(c, entry, name, types[0], types[1], types[2], types[3], types[4], types[5], types[6], 0);
    t_object *mo = class_getmethod_object(c, gensym(name));
    store_function(mo, "real_method", real);
    store_function(mo, "pre_method", pre);
    store_function(mo, "post_method", post);
    return 0;
}

void parameter_get_methods(t_object *obj, t_symbol *s, kro_int withprepost, method *real, method *pre, method *post)
{
    if (real)
        *real = nullptr;
    if (pre)
        *pre = nullptr;
    if (post)
        *post = nullptr;
    t_object *mo = obj && s ? class_getmethod_object(object_class(obj), s) : nullptr;
    if (!mo)
        return;
    if (real)
        *real = load_function(mo, "real_method");
    if (withprepost && pre)
        *pre = load_function(mo, "pre_method");
    if (withprepost && post)
        *post = load_function(mo, "post_method");
}

void param_tester_init(void)
{
    if (s_tester_class)
        return;
    t_class *c = class_new("param_tester", as_method(tester_new), nullptr, sizeof(t_param_tester), nullptr, A_GIMME,
                           0);
    class_obexoffset_set(c, kro_int(offsetof(t_param_tester, obex)));
    class_parameter_addmethod(c, as_method(tester_int), "int", 0, A_LONG, 0);
    class_parameter_addmethod(c, as_method(tester_float), "float", 0, A_FLOAT, 0);
    class_parameter_addmethod(c, as_method(tester_list), "list", 0, A_GIMME, 0);
    class_parameter_addmethod(c, as_method(tester_anything), "anything", 0, A_GIMME, 0);
    class_parameter_addmethod(c, as_method(tester_getvalueof), "getvalueof", 0, A_CANT, 0);
    class_parameter_addmethod(c, as_method(tester_setvalueof), "setvalueof", 0, A_CANT, 0);
    class_addmethod(c, as_method(tester_dblclick), "dblclick", A_CANT, 0);
    // A patcher may send "dblclick" as a message too.
    class_addtypedwrapper(c, as_method(tester_dblclick), "dblclick", 0);
    class_parameter_init(c);
    class_register(gensym("box"), c);
    s_tester_class = c;
}
