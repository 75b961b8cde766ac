// attrfilter.cpp - the attribute filter classes "attr_filter_clip" and
// "attr_filter_proc", and the calls that install them on an attribute.
//
// A filter answers "filter" (symbol, count, atoms, owner, attribute) by
// changing the atoms in place; the attribute calls it before its setter or
// after its getter (attr.h). Invariant: the clip filter's settings are
// attributes of its class ("attr_offset" over its own fields), so they are
// set and read like any attribute, and a filter object is owned by the
// attribute it is installed on (freed here only when installing fails).
#include <cmath>
#include <cstddef>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/attrargs_internal.h"

using kro_native::as_method;

namespace {

// A clip filter: scale, then clip, then round to the type. Each field is an
// attribute of the same name. Main thread (or the attribute's caller).
struct t_attr_filter_clip {
    t_object ob;      // object header
    t_symbol *type;   // "char"/"long": long results; "float32"/"float64": float; else atoms left alone
    double scale;     // factor applied first when usescale is set
    double min;       // lower bound applied when usemin is set
    double max;       // upper bound applied when usemax is set
    char usescale;    // 1: multiply by scale
    char usemin;      // 1: clip below at min
    char usemax;      // 1: clip above at max
};

// A procedure filter: calls its function with the atoms.
struct t_attr_filter_proc {
    t_object ob;  // object header
    method proc;  // a t_attr_filter_proc_fn, or null; not owned
};

// The class records, made once by attr_filter_init (main thread, start-up); never freed.
t_class *s_clip_class = nullptr;
t_class *s_proc_class = nullptr;

// Names without a common symbol, interned once by attr_filter_init.
t_symbol *ps_max = nullptr;
t_symbol *ps_usescale = nullptr;
t_symbol *ps_attr_filter_proc = nullptr;

// One attribute of the clip filter over one of its fields.
struct clip_field {
    const char *name;     // attribute name
    t_symbol **type;      // the type symbol (filled at init)
    kro_int offset;       // byte offset of the field
};

}  // namespace

//==============================================================================
// "attr_filter_clip".

t_object *attr_filter_clip_new(void)
{
    if (!s_clip_class)
        return nullptr;
    auto *x = static_cast<t_attr_filter_clip *>(object_alloc(s_clip_class));
    if (!x)
        return nullptr;
    x->type = _common_symbols->s_float64;
    x->scale = 1.0;
    x->min = 0.0;
    x->max = 1.0;
    x->usescale = 0;
    x->usemin = 1;
    x->usemax = 1;
    return &x->ob;
}

// A double truncated toward zero into a long, saturating (NaN gives 0).
static kro_int truncated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<kro_int>(v);
}

// One atom through the filter: scale, clip, then store as the type says.
static void clip_atom(const t_attr_filter_clip *x, bool as_long, t_atom *a)
{
    double v = atom_getfloat(a);
    if (x->usescale)
        v *= x->scale;
    if (x->usemin && v < x->min)
        v = x->min;
    if (x->usemax && v > x->max)
        v = x->max;
    if (as_long)
        atom_setlong(a, truncated(v));
    else
        atom_setfloat(a, v);
}

// "filter": changes the atoms in place; -2 for a null filter, else 0.
static kro_int clip_filter(t_attr_filter_clip *x, t_symbol *s, kro_int ac, t_atom *av, t_object *owner,
                           t_object *attr)
{
    (void)s, (void)owner, (void)attr;
    if (!x)
        return KRO_ERR_INVALID_PTR;
    const t_symbol *t = x->type;
    const bool as_long = t == _common_symbols->s_char || t == _common_symbols->s_long;
    const bool as_float = t == _common_symbols->s_float32 || t == _common_symbols->s_float64;
    if (!(as_long || as_float) || !av)
        return KRO_ERR_NONE;
    for (kro_int i = 0; i < ac; i++)
        clip_atom(x, as_long, &av[i]);
    return KRO_ERR_NONE;
}

static void clip_class_addattrs(t_class *c)
{
    const clip_field fields[] = {
        {"type", &_common_symbols->s_symbol, offsetof(t_attr_filter_clip, type)},
        {"scale", &_common_symbols->s_float64, offsetof(t_attr_filter_clip, scale)},
        {"min", &_common_symbols->s_float64, offsetof(t_attr_filter_clip, min)},
        {"max", &_common_symbols->s_float64, offsetof(t_attr_filter_clip, max)},
        {"usescale", &_common_symbols->s_char, offsetof(t_attr_filter_clip, usescale)},
        {"usemin", &_common_symbols->s_char, offsetof(t_attr_filter_clip, usemin)},
        {"usemax", &_common_symbols->s_char, offsetof(t_attr_filter_clip, usemax)},
    };
    for (const clip_field &f : fields)
        class_addattr(c, attr_offset_new(f.name, *f.type, 0, nullptr, nullptr, f.offset));
}

//==============================================================================
// "attr_filter_proc".

t_object *attr_filter_proc_new(method proc)
{
    if (!s_proc_class)
        return nullptr;
    auto *x = static_cast<t_attr_filter_proc *>(object_alloc(s_proc_class));
    if (!x)
        return nullptr;
    x->proc = proc;
    return &x->ob;
}

// "filter": the function's result, or -2 when the function, the owner or
// the attribute is missing.
static kro_int proc_filter(t_attr_filter_proc *x, t_symbol *s, kro_int ac, t_atom *av, t_object *owner,
                           t_object *attr)
{
    (void)s;
    if (!x || !x->proc || !owner || !attr)
        return KRO_ERR_INVALID_PTR;
    return kro_native::fn_cast<t_attr_filter_proc_fn>(x->proc)(owner, attr, ac, av);
}

// "setproc": replaces the function.
static void proc_setproc(t_attr_filter_proc *x, method proc)
{
    if (x)
        x->proc = proc;
}

//==============================================================================
// Classes.

static t_class *filter_class(const char *name, method mnew, kro_int size, kro_int argtype, method filter)
{
    t_class *c = class_new(name, mnew, nullptr, size, nullptr, argtype, 0);
    if (!c)
        return nullptr;
    class_addmethod(c, filter, "filter", A_CANT, 0);
    class_addmethod(c, as_method(&object_clone_generic), "object_clone", A_CANT, 0);
    return c;
}

void attr_filter_init(void)
{
    if (s_clip_class)
        return;
    ps_max = gensym("max");
    ps_usescale = gensym("usescale");
    ps_attr_filter_proc = gensym("attr_filter_proc");
    s_clip_class = filter_class("attr_filter_clip", as_method(&attr_filter_clip_new), sizeof(t_attr_filter_clip), 0,
                                as_method(&clip_filter));
    if (s_clip_class) {
        clip_class_addattrs(s_clip_class);
        class_register(_common_symbols->s_nobox, s_clip_class);
    }
    s_proc_class = filter_class("attr_filter_proc", as_method(&attr_filter_proc_new), sizeof(t_attr_filter_proc), A_CANT,
                                as_method(&proc_filter));
    if (s_proc_class) {
        class_addmethod(s_proc_class, as_method(&proc_setproc), "setproc", A_CANT, 0);
        class_register(_common_symbols->s_nobox, s_proc_class);
    }
}

//==============================================================================
// Installing filters.

// Hands filter (owned here) to attr as its "filterset" or "filterget";
// freed again when the attribute refuses it. 0 or -1.
static kro_int attrfilter_filter_install(t_object *attr, t_symbol *which, t_object *filter)
{
    if (!filter)
        return KRO_ERR_GENERIC;
    if (static_cast<kro_int>(reinterpret_cast<kro_word>(object_method(attr, which, filter))) != KRO_ERR_NONE) {
        object_free(filter);
        return KRO_ERR_GENERIC;
    }
    return KRO_ERR_NONE;
}

// A clip filter for attr's type with the given settings (32-bit precision).
static t_object *clip_make(t_object *attr, double scale, double min, double max, kro_int usescale,
                           kro_int usemin, kro_int usemax)
{
    auto *f = static_cast<t_object *>(object_new(_common_symbols->s_nobox, _common_symbols->s_attr_filter_clip));
    if (!f)
        return nullptr;
    object_attr_setsym(f, _common_symbols->s_type,
                       static_cast<t_symbol *>(object_method(attr, _common_symbols->s_gettype)));
    object_attr_setfloat(f, _common_symbols->s_scale, static_cast<kro_float>(scale));
    object_attr_setfloat(f, _common_symbols->s_min, static_cast<kro_float>(min));
    object_attr_setfloat(f, ps_max, static_cast<kro_float>(max));
    object_attr_setlong(f, ps_usescale, usescale);
    object_attr_setlong(f, _common_symbols->s_usemin, usemin);
    object_attr_setlong(f, _common_symbols->s_usemax, usemax);
    return f;
}

static kro_int clip_install(t_object *attr, t_symbol *which, double scale, double min, double max,
                            kro_int usescale, kro_int usemin, kro_int usemax)
{
    if (!attr)
        return KRO_ERR_GENERIC;
    return attrfilter_filter_install(attr, which, clip_make(attr, scale, min, max, usescale, usemin, usemax));
}

kro_int attr_addfilterset_clip(t_object *attr, double min, double max, kro_int usemin, kro_int usemax)
{
    return clip_install(attr, _common_symbols->s_filterset, 1.0, min, max, 0, usemin, usemax);
}

kro_int attr_addfilterget_clip(t_object *attr, double min, double max, kro_int usemin, kro_int usemax)
{
    return clip_install(attr, _common_symbols->s_filterget, 1.0, min, max, 0, usemin, usemax);
}

kro_int attr_addfilterset_clip_scale(t_object *attr, double scale, double min, double max, kro_int usemin,
                                     kro_int usemax)
{
    return clip_install(attr, _common_symbols->s_filterset, scale, min, max, 1, usemin, usemax);
}

kro_int attr_addfilterget_clip_scale(t_object *attr, double scale, double min, double max, kro_int usemin,
                                     kro_int usemax)
{
    return clip_install(attr, _common_symbols->s_filterget, scale, min, max, 1, usemin, usemax);
}

kro_int attr_addfilter_clip(t_object *attr, double min, double max, kro_int usemin, kro_int usemax)
{
    return attr_addfilterset_clip(attr, min, max, usemin, usemax);
}

kro_int attr_addfilter_clip_scale(t_object *attr, double scale, double min, double max, kro_int usemin,
                                  kro_int usemax)
{
    kro_int result = attr_addfilterset_clip_scale(attr, scale, min, max, usemin, usemax);
    if (result != KRO_ERR_NONE)
        return result;
    return attr_addfilterget_clip_scale(attr, 1.0 / scale, 0.0, 0.0, 0, 0);
}

static kro_int proc_install(t_object *attr, t_symbol *which, method proc)
{
    if (!attr)
        return KRO_ERR_GENERIC;
    auto *f = static_cast<t_object *>(
        object_new(_common_symbols->s_nobox, ps_attr_filter_proc, reinterpret_cast<kro_word>(proc)));
    return attrfilter_filter_install(attr, which, f);
}

kro_int attr_addfilterset_proc(t_object *attr, method proc)
{
    return proc_install(attr, _common_symbols->s_filterset, proc);
}

kro_int attr_addfilterget_proc(t_object *attr, method proc)
{
    return proc_install(attr, _common_symbols->s_filterget, proc);
}
