// quickmap.cpp - the quick map: two hash tables of plain data that map each
// of two keys to the other.
//
// Invariant: after quickmap_add(a, b) the first table maps a to b and the
// second b to a; neither table ever frees or messages what it holds.
#include "kro/quickmap.h"

#include <mutex>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "obex/hashtab_internal.h"
#include "obex/quickmap_internal.h"

using kro_native::as_method;

static constexpr kro_int k_slots = 59;  // slots of each table

static t_class *s_quickmap_class = nullptr;  // made once by quickmap_initclass; never freed
static std::once_flag s_quickmap_once;

struct quickmap_method {
    const char *name;  // selector
    method fn;         // called with native words
};

// The methods of "quickmap", all callable from code only.
static const quickmap_method k_quickmap_methods[] = {
    {"add", as_method(quickmap_add)},
    {"lookup_key1", as_method(quickmap_lookup_key1)},
    {"lookup_key2", as_method(quickmap_lookup_key2)},
    {nullptr, nullptr},
};

void quickmap_initclass(void)
{
    std::call_once(s_quickmap_once, [] {
        t_class *c = class_new("quickmap", as_method(quickmap_new), as_method(quickmap_free),
                               kro_int(sizeof(t_quickmap)), nullptr, 0);
        if (!c)
            return;
        for (const quickmap_method *m = k_quickmap_methods; m->name; m++)
            class_addmethod(c, m->fn, m->name, A_CANT, 0);
        class_register(_common_symbols->s_nobox, c);
        s_quickmap_class = c;
    });
}

// A table of plain data, or null.
static t_hashtab *data_table()
{
    t_hashtab *t = hashtab_new(k_slots);
    if (t)
        hashtab_flags(t, HASHTAB_FLAG_DATA);
    return t;
}

t_quickmap *quickmap_new(void)
{
    quickmap_initclass();
    auto *x = s_quickmap_class ? static_cast<t_quickmap *>(object_alloc(s_quickmap_class)) : nullptr;
    if (!x)
        return nullptr;
    x->key1to2 = data_table();
    x->key2to1 = data_table();
    if (!x->key1to2 || !x->key2to1) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void quickmap_free(t_quickmap *x)
{
    if (x->key1to2)
        object_free(x->key1to2);
    if (x->key2to1)
        object_free(x->key2to1);
}

kro_int quickmap_add(t_quickmap *x, void *key1, void *key2)
{
    if (!x)
        return -1;
    hashtab_store(x->key1to2, static_cast<t_symbol *>(key1), static_cast<t_object *>(key2));
    return hashtab_store(x->key2to1, static_cast<t_symbol *>(key2), static_cast<t_object *>(key1));
}

kro_int quickmap_lookup_key1(t_quickmap *x, void *key1, void **key2)
{
    if (!x || !key2)
        return -1;
    return hashtab_lookup(x->key1to2, static_cast<t_symbol *>(key1), reinterpret_cast<t_object **>(key2));
}

kro_int quickmap_lookup_key2(t_quickmap *x, void *key2, void **key1)
{
    if (!x || !key1)
        return -1;
    return hashtab_lookup(x->key2to1, static_cast<t_symbol *>(key2), reinterpret_cast<t_object **>(key1));
}

void quickmap_readonly(t_quickmap *x, kro_int on)
{
    if (!x)
        return;
    hashtab_readonly(x->key1to2, on);
    hashtab_readonly(x->key2to1, on);
}
