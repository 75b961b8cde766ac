// methodobject.cpp - the class "method_object": one method entry as an object.
//
// A method object is the object header followed by one complete method entry
// (selector, function, type codes), owned by the object. Classes keep one per
// method in their "methods" table, where attributes can be attached to it.
// Invariant: method objects exist only once method_object_init has made the
// class; before that method_object_new gives null, so the methods that
// classes made earlier in the start-up add have no method object.
#include <cstdarg>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/classregistry.h"
#include "kernel/varargs.h"

// The class, once method_object_init ran (main thread, start-up); never freed.
static t_class *s_method_object_class = nullptr;

static t_method_object *as_mo(t_object *mo) { return reinterpret_cast<t_method_object *>(mo); }

t_object *method_object_new_messlist(t_messlist *entry)
{
    if (!s_method_object_class)
        return nullptr;
    t_method_object *x = static_cast<t_method_object *>(object_alloc(s_method_object_class));
    if (!x)
        return nullptr;
    x->mo_messlist = entry ? *entry : t_messlist{nullptr, nullptr, {0}};
    return &x->mo_ob;
}

t_object *method_object_new(method m, const char *name, ...)
{
    t_messlist entry = {nullptr, nullptr, {0}};
    if (m && name) {
        entry.m_sym = gensym(name);
        entry.m_fun = m;
        va_list ap;
        va_start(ap, name);
        varargs_typecodes(ap, entry.m_type, 7);
        va_end(ap);
    }
    return method_object_new_messlist(&entry);
}

void method_object_free(t_object *mo) { (void)mo; }

t_symbol *method_object_getname(t_object *mo) { return mo ? as_mo(mo)->mo_messlist.m_sym : nullptr; }

void method_object_setname(t_object *mo, t_symbol *s)
{
    if (mo)
        as_mo(mo)->mo_messlist.m_sym = s;
}

method method_object_getmethod(t_object *mo) { return mo ? as_mo(mo)->mo_messlist.m_fun : nullptr; }

void method_object_setmethod(t_object *mo, method m)
{
    if (mo)
        as_mo(mo)->mo_messlist.m_fun = m;
}

t_messlist *method_object_getmesslist(t_object *mo) { return mo ? &as_mo(mo)->mo_messlist : nullptr; }

void method_object_setmesslist(t_object *mo, t_messlist *m)
{
    if (mo && m)
        as_mo(mo)->mo_messlist = *m;
}

//==============================================================================
// The class.

namespace {

struct MethodObjectRow {
    const char *name;  // selector
    method fn;         // called with native arguments (A_CANT)
};

using kro_native::as_method;

const MethodObjectRow kMethodObjectMethods[] = {
    {"object_clone", as_method(&object_clone_generic)},
    {"getname", as_method(&method_object_getname)},
    {"setname", as_method(&method_object_setname)},
    {"getmesslist", as_method(&method_object_getmesslist)},
    {"setmesslist", as_method(&method_object_setmesslist)},
};

}  // namespace

void method_object_init(void)
{
    if (s_method_object_class)
        return;
    t_class *c = class_new("method_object", as_method(&method_object_new), as_method(&method_object_free),
                           sizeof(t_method_object), nullptr, A_CANT, 0);
    if (!c)
        return;
    // The class's own methods get no method objects: s_method_object_class
    // is set only afterwards, since no instance may exist while the list grows.
    for (const MethodObjectRow &row : kMethodObjectMethods)
        class_addmethod(c, row.fn, row.name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_method_object_class = c;
}
