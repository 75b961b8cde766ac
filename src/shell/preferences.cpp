// preferences.cpp - the application's preferences as attributes of the "kro"
// object, read and written by key name (least form).
//
// Invariant: every preference named here is a class attribute of "kro" that
// holds its own value, except "gridsizedefault", which reads and writes the
// patcher class's default grid; the accessors by key always go through the
// attribute kernel, so the full module (file reading and writing, options
// bound to flag variables, the preferences defined by other modules) can
// replace the storage without changing a caller. Main thread; getters only
// read.

#include "kro/preferences.h"

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

using kro_native::as_method;

namespace {

// One preference defined on the class "kro".
struct pref_def {
    const char *name;     // attribute name (the key)
    const char *type;     // attribute type
    const char *value;    // initial value as message text
    const char *label;    // inspector label
    const char *category; // inspector category
    const char *style;    // inspector style, or null
};

} // namespace

static const pref_def s_prefs[] = {
    {"default_fontname", "symbol", "Arial", "Default Font", "Font", "font"},
    {"default_fontsize", "float32", "12.", "Default Font Size", "Font", "enum"},
    {"system_fontname", "symbol", "Arial", "System Font", "Font", "font"},
    {"fallback_fontname", "symbol", "\"\"", "Fallback Font", "Font", "font"},
    {"export_dpi", "long", "72", "Export Image Resolution (DPI)", "Interface", "enum"},
    {"twobytesourcemode", "symbol", "Autodetect", "Two Byte Comment Import Encoding", "Font", "enum"},
    {"autocompletion", "char", "1", "Object Box Autocompletion", "Patching", "onoff"},
    {"fixwidthonfontchange", "char", "1", "Fix Width on Font Change", "Font", "onoff"},
    {"fixwidthratio", "float64", "1.", "Fix Width Ratio", "Patching", nullptr},
    {"savewatchpoints", "char", "0", "Save Watchpoints in Patcher", "Debugging", "onoff"},
};

static t_object *kro_object(void)
{
    return _common_symbols && _common_symbols->s_kro ? _common_symbols->s_kro->s_thing : nullptr;
}

static void add_text_meta(t_class *c, const char *name, const char *key, const char *value)
{
    t_atom a;
    atom_setsym(&a, gensym(value));
    class_attr_addattr_atoms(c, name, key, _common_symbols->s_symbol, 0, 1, &a);
}

static void add_meta(t_class *c, const char *name, const char *label, const char *category, const char *style)
{
    add_text_meta(c, name, "label", label);
    add_text_meta(c, name, "category", category);
    if (style)
        add_text_meta(c, name, "style", style);
    class_attr_addattr_parse(c, name, "save", _common_symbols->s_long, 0, "1");
}

// "gridsizedefault": the patcher class's default grid, two values.
static kro_int get_gridsizedefault(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    kro_int err = atom_alloc_array(2, ac, av, &alloc);
    if (err != KRO_ERR_NONE)
        return err;
    double x = 0.0, y = 0.0;
    jpatcher_getdefaultgridsize(&x, &y);
    atom_setfloat(*av, x);
    atom_setfloat(*av + 1, y);
    return KRO_ERR_NONE;
}

static kro_int set_gridsizedefault(t_object *, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 2 || !av)
        return -1;
    jpatcher_setdefaultgridsize(atom_getfloat(av), atom_getfloat(av + 1));
    return KRO_ERR_NONE;
}

extern "C" {

void preferences_kroclass(struct mclass *c)
{
    if (!c)
        return;
    for (const pref_def &p : s_prefs) {
        if (class_addattr_parse(c, p.name, gensym(p.type), 0, p.value) == KRO_ERR_NONE)
            add_meta(c, p.name, p.label, p.category, p.style);
    }
    t_object *grid = attribute_new("gridsizedefault", _common_symbols->s_float64, 0, as_method(get_gridsizedefault),
                                   as_method(set_gridsizedefault));
    if (grid && class_addattr(c, grid) == KRO_ERR_NONE)
        add_meta(c, "gridsizedefault", "Grid Size (default for new patchers)", "Patching", nullptr);
}

void preferences_defaults(void)
{
    preferences_setsym(gensym("default_fontname"), gensym("Arial"));
    preferences_setfloat(gensym("default_fontsize"), 12.0);
    preferences_setsym(gensym("system_fontname"), gensym("Arial"));
    preferences_setsym(gensym("fallback_fontname"), _common_symbols->s_empty);
    preferences_setlong(gensym("export_dpi"), 72);
    preferences_setsym(gensym("twobytesourcemode"), gensym("Autodetect"));
}

void preferences_startup(void) {}
void preferences_shutdown(void) {}

t_symbol *preferences_getsym(t_symbol *name)
{
    t_object *k = kro_object();
    return k && name ? object_attr_getsym(k, name) : nullptr;
}

kro_int preferences_setsym(t_symbol *name, t_symbol *value)
{
    t_object *k = kro_object();
    return k ? object_attr_setsym(k, name, value) : -1;
}

kro_int preferences_getlong(t_symbol *name)
{
    t_object *k = kro_object();
    return k && name ? object_attr_getlong(k, name) : 0;
}

kro_int preferences_setlong(t_symbol *name, kro_int value)
{
    t_object *k = kro_object();
    return k ? object_attr_setlong(k, name, value) : -1;
}

double preferences_getfloat(t_symbol *name)
{
    t_object *k = kro_object();
    double v = 0.0;
    if (!k || !name || object_attr_getdouble_array(k, name, 1, &v) < 1)
        return 0.0;
    return v;
}

kro_int preferences_setfloat(t_symbol *name, double value)
{
    t_object *k = kro_object();
    return k ? object_attr_setdouble_array(k, name, 1, &value) : -1;
}

char preferences_getchar(t_symbol *name)
{
    t_object *k = kro_object();
    return k && name ? char(object_attr_getchar(k, name)) : 0;
}

kro_int preferences_setchar(t_symbol *name, char value)
{
    t_object *k = kro_object();
    return k ? object_attr_setchar(k, name, value) : -1;
}

kro_int preferences_getatoms(t_symbol *name, kro_int *ac, t_atom **av)
{
    t_object *k = kro_object();
    return k ? object_attr_getvalueof(k, name, ac, av) : -1;
}

kro_int preferences_setatoms(t_symbol *name, kro_int ac, t_atom *av)
{
    t_object *k = kro_object();
    return k ? object_attr_setvalueof(k, name, ac, av) : -1;
}

} // extern "C"
