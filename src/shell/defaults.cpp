// defaults.cpp - object defaults (least form): the singleton of class
// "defaults", bound to "defs", whose instance attributes named
// "<class>_<attribute>" hold the default values, and the look-ups that the
// patcher model and the boxes make. While classes do not yet register their
// entries, comparing a value falls back on the default the attribute declares.
//
// Invariant: an entry's name is built only when class and attribute name fit
// together in 255 bytes; a name that does not fit finds no entry (it is never
// cut short into another entry's name). Entries hold their atoms themselves.
// Definition files, the defaults file and skins come with the full module.
// Main thread only.

#include "kro/defaults.h"

#include <cstdio>
#include <cstring>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

using kro_native::as_method;

// Entry names: class and attribute name with "_" between, below 256 bytes.
static constexpr size_t ENTRY_NAME_SIZE = 256;

static t_class *s_defaults_class = nullptr; // class "defaults"; never freed
static t_object *s_defaults = nullptr;      // the singleton; lives until the process ends

namespace {

// The record of the singleton: nothing beyond the header and extension table.
struct t_defaults {
    t_object ob; // object header
    void *obex;  // extension table (the entries live here)
};

} // namespace

static void *defaults_new(void)
{
    auto *x = static_cast<t_defaults *>(object_alloc(s_defaults_class));
    return x;
}

// The singleton attaches to itself; what it hears needs no answer.
static kro_int defaults_notify(t_object *, t_symbol *, t_symbol *, void *, void *) { return 0; }

static void make_class(void)
{
    t_class *c = class_new("defaults", as_method(defaults_new), nullptr, kro_int(sizeof(t_defaults)), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_defaults, obex)));
    class_addmethod(c, as_method(defaults_notify), "notify", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_defaults_class = c;
}

// "<classname>_<attrname>", or null when it does not fit.
static t_symbol *entry_name(t_symbol *classname, t_symbol *attrname)
{
    if (!classname || !attrname)
        return nullptr;
    t_symbol *cls = std::strcmp(classname->s_name, "newex") == 0 ? gensym("newobj") : classname;
    char name[ENTRY_NAME_SIZE];
    int n = std::snprintf(name, sizeof name, "%s_%s", cls->s_name, attrname->s_name);
    return n >= 0 && size_t(n) < sizeof name ? gensym(name) : nullptr;
}

// The entry's atoms in the getter convention (allocated when *av is null).
static kro_int entry_value(t_symbol *classname, t_symbol *attrname, kro_int *ac, t_atom **av)
{
    t_object *defs = defaults_getinstance();
    t_symbol *name = entry_name(classname, attrname);
    if (!defs || !name || !object_attr_get(defs, name))
        return -1;
    kro_int err = object_attr_getvalueof(defs, name, ac, av);
    return err == KRO_ERR_NONE && *ac > 0 ? 0 : -1;
}

// 1 when both runs have the same count and every atom is equal.
static bool atoms_same(kro_int ac1, const t_atom *av1, kro_int ac2, const t_atom *av2)
{
    if (ac1 != ac2)
        return false;
    for (kro_int i = 0; i < ac1; i++)
        if (!atom_equal(&av1[i], &av2[i]))
            return false;
    return true;
}

// Frees an atom array that the getter convention allocated.
static void release(t_atom *av, const t_atom *local)
{
    if (av && av != local)
        sysmem_freeptr(av);
}

// The default an attribute declares for itself, as the entry made for it from
// its class would hold it: the attribute's "defaultname" value, unless it
// also has a plain "default" or is marked "nodefaultname" (such attributes
// get no entry). Until classes register their entries, the comparison falls
// back on this. Allocated in the getter convention (*av null on entry).
static kro_int builtin_default(t_object *obj, t_symbol *attrname, kro_int *ac, t_atom **av)
{
    static t_symbol *const s_defaultname = gensym("defaultname");
    static t_symbol *const s_default = gensym("default");
    static t_symbol *const s_nodefaultname = gensym("nodefaultname");
    if (!obj || !attrname || !object_attr_attr_get(obj, attrname, s_defaultname))
        return -1;
    if (object_attr_attr_get(obj, attrname, s_default) ||
        object_attr_attr_getlong(obj, attrname, s_nodefaultname) != 0)
        return -1;
    release(*av, nullptr);
    *ac = 0;
    *av = nullptr;
    kro_int err = object_attr_attr_getvalueof(obj, attrname, s_defaultname, ac, av);
    return err == KRO_ERR_NONE && *ac > 0 ? 0 : -1;
}

extern "C" {

t_object *defaults_getinstance(void)
{
    if (s_defaults)
        return s_defaults;
    if (!s_defaults_class)
        make_class();
    if (!s_defaults_class)
        return nullptr;
    auto *x = static_cast<t_object *>(defaults_new());
    if (!x)
        return nullptr;
    x = object_register(_common_symbols->s_nobox, symbol_unique(), x);
    object_attach_byptr(x, x);
    gensym("defs")->s_thing = x;
    s_defaults = x;
    return x;
}

void defaults_startup(void) { defaults_getinstance(); }
void defaults_shutdown(void) {}

kro_int defaults_define_parse(const char *classname, const char *attrname, const char *label, const char *style,
                              const char *category, const char *value)
{
    (void)label;
    (void)style;
    (void)category;
    t_object *defs = defaults_getinstance();
    t_symbol *name = entry_name(classname ? gensym(classname) : nullptr, attrname ? gensym(attrname) : nullptr);
    if (!defs || !name)
        return -1;
    const char *text = value && *value ? value : "0";
    if (object_attr_get(defs, name))
        return object_attr_setparse(defs, name, text);
    return object_addattr_parse(defs, name->s_name, _common_symbols->s_atom, 0, text);
}

kro_int defaults_getatom(t_symbol *classname, t_symbol *attrname, t_atom *a)
{
    t_atom local[1];
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!a || entry_value(classname, attrname, &ac, &av) != 0) {
        release(av, local);
        return -1;
    }
    *a = av[0];
    release(av, local);
    return 0;
}

kro_int defaults_attr_getvalueof(t_object *obj, t_symbol *attrname, kro_int *ac, t_atom **av, char *alloc)
{
    if (alloc)
        *alloc = 0;
    if (!obj || !ac || !av)
        return -1;
    t_atom *given = *av;
    kro_int err = entry_value(object_classname(obj), attrname, ac, av);
    if (alloc && *av && *av != given)
        *alloc = 1;
    return err;
}

void defaults_setdefaultvalue(t_object *obj, const t_defaults_change *change)
{
    if (!obj || !change || !change->attrname)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(obj, change->attrname, &ac, &av) == KRO_ERR_NONE &&
        atoms_same(ac, av, change->oldac, change->oldav))
        object_attr_setvalueof(obj, change->attrname, change->newac, change->newav);
    release(av, nullptr);
}

kro_int defaults_comparevalue(t_object *obj, t_symbol *attrname)
{
    kro_int dac = 0, oac = 0;
    t_atom *dav = nullptr, *oav = nullptr;
    char alloc = 0;
    bool found = defaults_attr_getvalueof(obj, attrname, &dac, &dav, &alloc) == 0 ||
                 builtin_default(obj, attrname, &dac, &dav) == 0;
    bool same = found && object_attr_getvalueof(obj, attrname, &oac, &oav) == KRO_ERR_NONE &&
                atoms_same(dac, dav, oac, oav);
    release(dav, nullptr);
    release(oav, nullptr);
    return same ? 1 : 0;
}

kro_int defaults_comparecolor(t_object *obj, t_symbol *attrname, const t_jrgba *c)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    char alloc = 0;
    bool same = c && defaults_attr_getvalueof(obj, attrname, &ac, &av, &alloc) == 0 && ac == 4;
    const double parts[4] = {c ? c->red : 0, c ? c->green : 0, c ? c->blue : 0, c ? c->alpha : 0};
    for (kro_int i = 0; same && i < 4; i++)
        same = parts[i] == double(atom_getfloat(&av[i]));
    release(av, nullptr);
    return same ? 1 : 0;
}

} // extern "C"
