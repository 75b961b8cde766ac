// globalsymbol.cpp - global names bound to shared objects, with reference
// counting and notification of the clients that expect them.
//
// Invariant: s_globalsymbol_table maps each global name to its one live
// binding (plain data; the binding removes itself when freed). A binding is
// freed when it holds no object and no client references it. Main thread.
#include "kro/globalsymbol.h"

#include <mutex>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/globalsymbol_internal.h"

using kro_native::as_method;

static t_class *s_globalsymbol_class = nullptr;   // made once; never freed
static t_hashtab *s_globalsymbol_table = nullptr; // name -> binding (plain data)
static t_symbol *ps_globalsymbol_binding = nullptr;
static t_symbol *ps_globalsymbol_unbinding = nullptr;
static std::once_flag s_globalsymbol_once;

void globalsymbol_initclass(void)
{
    std::call_once(s_globalsymbol_once, [] {
        t_class *c = class_new("globalsymbol", as_method(globalsymbol_new), as_method(globalsymbol_free),
                               kro_int(sizeof(t_globalsymbol)), nullptr, 0);
        if (c)
            class_addmethod(c, as_method(globalsymbol_getname), "getname", A_CANT, 0);
        s_globalsymbol_table = hashtab_new(0);
        hashtab_flags(s_globalsymbol_table, HASHTAB_FLAG_DATA);
        ps_globalsymbol_binding = gensym("globalsymbol_binding");
        ps_globalsymbol_unbinding = gensym("globalsymbol_unbinding");
        s_globalsymbol_class = c;
    });
}

t_globalsymbol *globalsymbol_new(t_symbol *name, t_symbol *classname, t_object *thing, kro_int unused)
{
    globalsymbol_initclass();
    if (!s_globalsymbol_class || !name)
        return nullptr;
    auto *x = static_cast<t_globalsymbol *>(object_alloc(s_globalsymbol_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->classname = classname;
    x->refcount = 0;
    x->reserved = nullptr;
    x->thing = thing;
    x = reinterpret_cast<t_globalsymbol *>(object_register(_common_symbols->s_nobox, symbol_unique(), x));
    if (x)
        hashtab_store(s_globalsymbol_table, name, &x->ob);
    return x;
}

void globalsymbol_free(t_globalsymbol *x)
{
    t_object *held = nullptr;
    if (hashtab_lookup(s_globalsymbol_table, x->name, &held) == 0 && held == &x->ob)
        hashtab_chuckkey(s_globalsymbol_table, x->name);
}

t_symbol *globalsymbol_getname(t_globalsymbol *x) { return x ? x->name : nullptr; }

// The binding of a name given as text, or null; *name becomes its symbol
// (null for a null or empty text).
static t_globalsymbol *binding_of(const char *text, t_symbol **name)
{
    globalsymbol_initclass();
    *name = text && *text ? gensym(text) : nullptr;
    t_object *b = nullptr;
    if (!*name || hashtab_lookup(s_globalsymbol_table, *name, &b) != 0)
        return nullptr;
    return reinterpret_cast<t_globalsymbol *>(b);
}

static void refuse(t_object *x, t_globalsymbol *b)
{
    object_error(x, "%s: already bound to a %s", b->name->s_name, b->classname ? b->classname->s_name : "");
}

// Frees b when nothing is bound and no client holds it.
static void free_if_unused(t_globalsymbol *b)
{
    if (!b->thing && b->refcount <= 0)
        object_free(b);
}

kro_int globalsymbol_bind(t_object *x, const char *text)
{
    t_symbol *name = nullptr;
    t_globalsymbol *b = binding_of(text, &name);
    if (!name || !x)
        return -1;
    t_symbol *classname = object_classname(x);
    if (!b)
        return globalsymbol_new(name, classname, x, 0) ? 0 : -1;
    if (b->classname != classname) {
        refuse(x, b);
        return -1;
    }
    b->thing = x;
    object_notify(b, ps_globalsymbol_binding, x);
    return 0;
}

void globalsymbol_unbind(t_object *x, const char *text)
{
    t_symbol *name = nullptr;
    t_globalsymbol *b = binding_of(text, &name);
    if (!b || !x || b->classname != object_classname(x))
        return;
    object_notify(b, ps_globalsymbol_unbinding, x);
    b->thing = nullptr;
    free_if_unused(b);
}

void *globalsymbol_reference(t_object *client, const char *text, const char *classtext)
{
    t_symbol *name = nullptr;
    t_globalsymbol *b = binding_of(text, &name);
    t_symbol *classname = gensym(classtext ? classtext : "");
    if (!name)
        return nullptr;
    if (!b) {
        b = globalsymbol_new(name, classname, nullptr, 0);
        if (!b)
            return nullptr;
    } else if (b->classname != classname) {
        refuse(client, b);
        return nullptr;
    }
    b->refcount++;
    if (client)
        object_attach_byptr(client, b);
    return b->thing;
}

void globalsymbol_dereference(t_object *client, const char *text, const char *classtext)
{
    t_symbol *name = nullptr;
    t_globalsymbol *b = binding_of(text, &name);
    if (!b || b->classname != gensym(classtext ? classtext : ""))
        return;
    if (client)
        object_detach_byptr(client, b);
    b->refcount--;
    free_if_unused(b);
}

void globalsymbol_notify(t_object *x, const char *text, t_symbol *notification, void *data)
{
    t_symbol *name = nullptr;
    if (t_globalsymbol *b = binding_of(text, &name))
        object_notify(b, notification, data);
}
