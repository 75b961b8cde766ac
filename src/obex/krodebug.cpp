// krodebug.cpp - the debug value singleton. Until the class is made every
// publishing call returns at once; once made, the instance lives for the
// process and keeps every value published. Main thread.
#include "kro/krodebug.h"

#include <cstdarg>

#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/krodebug_internal.h"
#include "obex/atomformat_internal.h"

using kro_native::as_method;

namespace {

struct t_krodebug {
    t_object ob;        // object header
    void *obex;         // extension table: the published values are attributes here
    int32_t enabledebug; // attribute "enabledebug": non-zero publishes
};

t_class *s_krodebug_class = nullptr;       // class "krodebug"; null until made
t_krodebug *s_krodebug_instance = nullptr; // the instance; null until the first one exists

void krodebug_free(t_krodebug *) {}

// The instance when publishing is on, else null.
t_krodebug *publisher()
{
    if (!s_krodebug_class)
        return nullptr;
    if (!s_krodebug_instance)
        krodebug_makeinstance();
    return s_krodebug_instance && s_krodebug_instance->enabledebug ? s_krodebug_instance : nullptr;
}

} // namespace

extern "C" {

void krodebug_initclass(void)
{
    if (s_krodebug_class)
        return;
    t_class *c = class_new("krodebug", as_method(krodebug_new), as_method(krodebug_free),
                           kro_int(sizeof(t_krodebug)), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_krodebug, obex)));
    class_addattr(c, attr_offset_new("enabledebug", _common_symbols->s_long, 0, nullptr, nullptr,
                                     kro_int(offsetof(t_krodebug, enabledebug))));
    class_register(_common_symbols->s_nobox, c);
    s_krodebug_class = c;
}

void *krodebug_new(void)
{
    krodebug_initclass();
    if (!s_krodebug_class)
        return nullptr;
    auto *x = static_cast<t_krodebug *>(object_alloc(s_krodebug_class));
    if (!x)
        return nullptr;
    x->enabledebug = 0;
    x = reinterpret_cast<t_krodebug *>(object_register(_common_symbols->s_nobox, symbol_unique(), x));
    gensym("krodebug")->s_thing = &x->ob;
    s_krodebug_instance = x;
    return x;
}

void krodebug_makeinstance(void)
{
    if (!s_krodebug_instance)
        object_new(_common_symbols->s_nobox, gensym("krodebug"));
}

kro_int krodebug_isenabled(void) { return s_krodebug_instance ? s_krodebug_instance->enabledebug : 0; }

kro_int krodebug_setatoms(t_symbol *name, kro_int ac, t_atom *av)
{
    t_krodebug *x = name ? publisher() : nullptr;
    if (!x)
        return -1;
    if (!object_attr_get(x, name)) {
        kro_int err = object_addattr(x, attribute_new(name->s_name, _common_symbols->s_atom, 0, nullptr, nullptr));
        if (err)
            return err;
    }
    return object_attr_setvalueof(x, name, ac, av);
}

kro_int krodebug_setformat(t_symbol *name, const char *format, ...)
{
    if (!name || !format || !publisher())
        return 0;
    kro_int ac = 0;
    t_atom *av = nullptr;
    va_list args;
    va_start(args, format);
    atom_setformat_va(&ac, &av, format, args);
    va_end(args);
    kro_int err = krodebug_setatoms(name, ac, av);
    sysmem_freeptr(av);
    return err;
}

kro_int krodebug_setparse(t_symbol *name, const char *text)
{
    if (!name || !text || !publisher())
        return 0;
    kro_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    kro_int err = krodebug_setatoms(name, ac, av);
    sysmem_freeptr(av);
    return err;
}

} // extern "C"
