// parammode.cpp - the object side of parameter mode: the class set-up of a
// parameter class ("getnames", "parameter_enable", the "anything" that gets
// and sets sub-attributes), the instance attribute "valueof" with its
// sub-attributes, how a value is limited, floored and quantised, the names
// that follow the box's scripting name, and the path of a parameter.
//
// Invariant: every sub-attribute forwards to the record found through
// "parameter_owner"; with no record getters answer zero values and setters do
// nothing. "valueof_setting" and the record's busy flag stop recursion on one
// thread. Sets may come from the scheduler thread; what they tell the hub is
// handed to the main thread there (paramhub.cpp).
#include <cmath>
#include <cstring>
#include <string>

#include "inspector/parameter_internal.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherscript.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/quickref.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

// Gives an object one numeric value with limits and names, held in a "valueof" attribute that
// carries sub-attributes of its own. object_parameter_init first makes the object's record;
// switching "parameter_enable" on then builds "valueof", whose sub-attributes reach the record by
// way of the owner. A value can enter through "valueof" or "parameter_lval"; each of the two
// setters calls the other, and the two flags end the exchange there. A long name that is set or
// linked ends in the queue element that registers the record.
t_symbol *empty() { return gensym(""); }

t_object *valueof_of(t_object *obj) { return obj ? object_attr_get(obj, sym("valueof")) : nullptr; }

// The owner behind a "valueof" attribute object ("parameter_owner"), or null.
t_object *owner_of(t_object *valueof)
{
    return valueof ? object_attr_getobj(valueof, sym("parameter_owner")) : nullptr;
}

t_object *box_of(t_object *obj)
{
    t_object *b = nullptr;
    return obj && object_obex_lookup(obj, sym("#B"), &b) == 0 ? b : nullptr;
}

// Answers the empty symbol where there is no box or no name, never null, so callers may test the
// first character of s_name directly.
t_symbol *varname_of(t_object *obj)
{
    t_object *b = box_of(obj);
    t_symbol *s = b ? jbox_get_varname(b) : nullptr;
    return s ? s : empty();
}

bool one_atom(kro_int *ac, t_atom **av)
{
    char alloc = 0;
    return atom_alloc(ac, av, &alloc) == 0;
}

void set_sub(t_object *obj, const char *name, kro_int ac, t_atom *av)
{
    object_attr_attr_setvalueof(obj, sym("valueof"), sym(name), ac, av);
}

void set_sub_sym(t_object *obj, const char *name, t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s);
    set_sub(obj, name, 1, &a);
}

kro_int setting_of(t_object *valueof)
{
    return valueof ? object_attr_getlong(valueof, sym("valueof_setting")) : 0;
}

void set_setting(t_object *valueof, kro_int v) { object_attr_setlong(valueof, sym("valueof_setting"), v); }

//==============================================================================
// Names.

void linknames_set(t_object *obj, t_param_object *p, kro_int on);

// A symbol names the box; null only asks that the box has some name, and one is made from the
// class name if it has none. An unchanged name returns before the link step, so a caller who needs
// the long name registered must ask for that separately, as enable_set does.
void name_set(t_object *obj, t_param_object *p, t_symbol *s)
{
    t_object *box = box_of(obj);
    if (!box)
        return;
    if (s) {
        if (s == jbox_get_varname(box))
            return;
        jbox_set_varname(box, s);
    } else {
        if (*varname_of(obj)->s_name)
            return;
        t_object *patcher = param_patcher_of(obj);
        t_symbol *name = patcher ? jpatcher_uniqueboxname(reinterpret_cast<struct _jpatcher *>(patcher),
                                                          object_classname(obj))
                                 : nullptr;
        if (name)
            jbox_set_varname(box, name);
    }
    // Calls back here only if the box still has no name, and then with the long name. Clearing the
    // name of a linked box thus gives it the long name.
    if (p->linknames)
        linknames_set(obj, p, 1);
}

// While names are linked, the scripting name wins over the one passed in: with the box named
// "dial[2]", asking for "Cutoff" stores "dial[2]". A null or empty name is ignored.
void longname_set(t_object *obj, t_param_object *p, t_symbol *s)
{
    if (!s || !*s->s_name)
        return;
    t_symbol *var = varname_of(obj);
    p->longname = p->linknames && *var->s_name ? var : s;
    // The name is not in the table yet; param_object_qfn registers it later and may change it to
    // keep it unique.
    qelem_set(p->qelem);
}

void linknames_set(t_object *obj, t_param_object *p, kro_int on)
{
    p->linknames = on ? 1 : 0;
    // Switching the link off leaves both names as they are; switching it on makes them equal, and
    // the box's name has precedence.
    if (!p->linknames)
        return;
    if (!*varname_of(obj)->s_name)
        name_set(obj, p, p->longname);
    else
        longname_set(obj, p, varname_of(obj));
}

//==============================================================================
// The second value and the path.

void lval_set(t_object *obj, t_param_object *p, double v)
{
    // A call that comes back through valueof_set while a value is on its way out ends here.
    if (!p || p->busy)
        return;
    p->busy = 1;
    double result = 0;
    // Equal limits would make the step width below 0, so they must not reach the division.
    if (p->lmax != p->lmin) {
        float f = float(v);
        // The negated comparison also catches a NaN, which ends at lmin.
        result = !(f > p->lmin) ? p->lmin : (f < p->lmax ? f : p->lmax);
        // Rounds down to a multiple of the step width. With limits 0 and 127 and 4 steps the width
        // is 31.75, so 100 lies 3.149 widths up and becomes 3 * 31.75 = 95.25. A count of 0 means
        // no grid.
        if (p->type != PARAM_TYPE_ENUM && p->steps != 0) {
            double w = (p->lmax - p->lmin) / p->steps;  // the grid counts from 0
            result = std::floor(result / w) * w;
        }
        p->lval = result;
    }
    t_atom a;
    atom_setfloat(&a, result);
    // Goes to valueof_set, which limits the result to the parameter's range and hands it to the
    // object. If valueof_set made this call, its own flag is up and it returns at once.
    if (obj)
        object_attr_setvalueof(obj, sym("valueof"), 1, &a);
    // Sent with busy still set, so a listener that writes lval in reply is ignored.
    object_notify(p, sym("attr_modified"), object_attr_get(p, sym("parameter_lval")));
    p->busy = 0;
}

// Walks outwards and puts each holder's id in front: box "obj-3" in a patcher held by box "obj-7"
// gives "obj-7::obj-3". A holder without an id is reported and left out, and the walk goes on.
t_symbol *path_of(t_object *obj)
{
    t_object *box = box_of(obj);
    t_symbol *id = box ? jbox_get_id(box) : nullptr;
    std::string path = id && *id->s_name ? id->s_name : "";
    for (t_object *p = param_patcher_of(obj); p; p = jpatcher_get_parentpatcher(p)) {
        t_object *holder = jpatcher_get_box(p);
        if (!holder)
            continue;
        t_symbol *hid = jbox_get_id(holder);
        if (!hid || !*hid->s_name) {
            object_error(obj, "error constructing path for parameter object");
            continue;
        }
        path = std::string(hid->s_name) + "::" + path;
    }
    return gensym(path.c_str());
}

//==============================================================================
// The sub-attributes.

// Sub-attributes that are the record's own attribute of the same name.
bool forwards_to_record(t_symbol *name)
{
    // Symbols are unique per text, so comparing pointers is enough.
    static const char *const names[] = {"parameter_order", "parameter_shortname", "parameter_type",
                                        "parameter_mmin", "parameter_mmax", "parameter_enum",
                                        "parameter_lmin", "parameter_lmax", "parameter_initial_enable",
                                        "parameter_initial", "parameter_scalemode", "parameter_scaleval",
                                        "parameter_steps", "parameter_speedlim", "parameter_units",
                                        "parameter_info", "parameter_linknames", "parameter_longname",
                                        "parameter_lval", "parameter_mval"};
    for (const char *n : names)
        if (name == sym(n))
            return true;
    return false;
}

t_symbol *attr_name(t_object *attr) { return static_cast<t_symbol *>(object_method(attr, sym("getname"))); }

kro_int sub_get(t_object *valueof, t_object *attr, kro_int *ac, t_atom **av)
{
    t_symbol *name = attr_name(attr);
    t_object *obj = owner_of(valueof);
    t_param_object *p = object_parameter_getparameter(valueof);
    // Both are read from the boxes at each call, so they follow a rename or a move. They are
    // tested ahead of the record so that without an owner the answer is still a symbol, the empty
    // one.
    if (name == sym("parameter_path") || name == sym("parameter_name")) {
        if (!one_atom(ac, av))
            return -1;
        atom_setsym(*av, !obj ? empty() : (name == sym("parameter_path") ? path_of(obj) : varname_of(obj)));
        return 0;
    }
    if (p && forwards_to_record(name))
        return object_attr_getvalueof(p, name, ac, av);
    if (!one_atom(ac, av))
        return -1;
    atom_setlong(*av, 0);
    return 0;
}

kro_int sub_set(t_object *valueof, t_object *attr, kro_int ac, t_atom *av)
{
    t_symbol *name = attr_name(attr);
    t_object *obj = owner_of(valueof);
    t_param_object *p = object_parameter_getparameter(valueof);
    if (!p || !obj || ac < 1 || !av || name == sym("parameter_path"))
        return 0;
    // The named cases must stay ahead of the general one, which accepts four of them too.
    // "parameter_lval" sent to the record would loop, because the record's setter sends it back
    // here; a long name sent there would be stored without linking or registration.
    if (name == sym("parameter_name"))
        name_set(obj, p, atom_getsym(av));
    else if (name == sym("parameter_linknames"))
        linknames_set(obj, p, atom_getlong(av));
    else if (name == sym("parameter_longname"))
        longname_set(obj, p, atom_getsym(av));
    else if (name == sym("parameter_lval"))
        lval_set(obj, p, atom_getfloat(av));
    else if (name == sym("parameter_mval"))
        object_attr_setvalueof(obj, sym("valueof"), ac, av);
    else if (forwards_to_record(name))
        object_attr_setvalueof(p, name, ac, av);
    return 0;
}

//==============================================================================
// "valueof".

kro_int valueof_get(t_object *obj, t_object *, kro_int *ac, t_atom **av)
{
    kro_int n = 0;
    t_atom *got = nullptr;
    // Asks the object itself, not the record. The atom array it hands over is freed here; its
    // first atom counts, and an empty answer gives 0.
    object_getvalueof(obj, &n, &got);
    double v = n > 0 && got ? atom_getfloat(got) : 0;
    if (got)
        sysmem_freeptr(got);
    if (!one_atom(ac, av))
        return -1;
    atom_setfloat(*av, float(v));
    return 0;
}

kro_int valueof_set(t_object *obj, t_object *attr, kro_int ac, t_atom *av)
{
    // Stops the write that lval_set makes to "valueof" during the call below.
    if (setting_of(attr))
        return 0;
    t_param_object *p = object_parameter_record(obj);
    if (!p)
        return 0;
    double lo = p->mmin, hi = p->mmax;
    if (p->type == PARAM_TYPE_ENUM)
        lo = 0, hi = p->enumcount - 1;
    bool number = ac > 0 && av && (av->a_type == A_LONG || av->a_type == A_FLOAT);
    float f = number ? float(atom_getfloat(av)) : 0;
    // A NaN or an atom that is not a number gives the lower limit. An enum is an index: with 3
    // items the limits are 0 and 2, so 5.7 gives 2, and 1.9 becomes 1 by the floor below.
    double v = !number || !(f > lo) ? lo : (f < hi ? f : hi);
    if (p->type == PARAM_TYPE_INT || p->type == PARAM_TYPE_ENUM)
        v = std::floor(v);
    set_setting(attr, 1);
    // If the set came from lval_set, busy is up and this does nothing, so lval keeps its quantised
    // value.
    lval_set(obj, p, float(v));
    t_atom a;
    atom_setfloat(&a, v);
    // The object gets v without the step grid: in the example of 95.25 above, setting "valueof" to
    // 100 leaves 95.25 in lval and passes 100 on.
    object_setvalueof(obj, 1, &a);
    set_setting(attr, 0);
    return 0;
}

//==============================================================================
// "parameter_enable", "anything", "getnames".

kro_int enable_get(t_object *obj, t_object *, kro_int *ac, t_atom **av)
{
    if (!one_atom(ac, av))
        return -1;
    t_param_object *p = object_parameter_record(obj);
    atom_setlong(*av, p && p->enabled ? 1 : 0);
    return 0;
}

// Switching on builds "valueof" if it is missing and settles the names. Switching off deletes the
// attribute, and the sub-attributes with it, but keeps the record and its settings.
kro_int enable_set(t_object *obj, t_object *, kro_int ac, t_atom *av)
{
    t_param_object *p = object_parameter_record(obj);
    if (!p || ac < 1 || !av)
        return 0;
    if (atom_getlong(av) != 0) {
        p->enabled = 1;
        if (!valueof_of(obj) && object_parameter_enable(obj) != 0)
            return -1;
        name_set(obj, p, nullptr);
        // Needed even where the box already had a name, since name_set then returns early; this
        // set links the long name and queues the registration.
        set_sub_sym(obj, "parameter_longname", p->longname);
    } else {
        p->enabled = 0;
        // Lets the next record that registers under the same long name take over these settings.
        object_attr_setchar(p, sym("parameter_bogus"), 1);
        object_deleteattr(obj, sym("valueof"));
    }
    return 0;
}

// With parameter mode on, "getparameter_units" posts that sub-attribute and "parameter_units Hz"
// sets it. A bare "get" is too short to be a query and goes on as a set.
void parameter_anything(t_object *obj, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!s || !valueof_of(obj))
        return;
    if (strlen(s->s_name) > 3 && !strncmp(s->s_name, "get", 3)) {
        t_symbol *name = sym(s->s_name + 3);
        kro_int n = 0;
        t_atom *got = nullptr;
        object_attr_attr_getvalueof(obj, sym("valueof"), name, &n, &got);
        if (n > 0 && got) {
            char *text = nullptr;
            kro_int size = 0;
            atom_gettext(n, got, &size, &text, 0);
            post("%s: %s", name->s_name, text ? text : "");
            if (text)
                sysmem_freeptr(text);
        }
        if (got)
            sysmem_freeptr(got);
        return;
    }
    set_sub(obj, s->s_name, ac, av);
}

void parameter_getnames(t_object *obj)
{
    t_param_object *p = object_parameter_record(obj);
    auto *table = p ? reinterpret_cast<t_hashtab *>(param_object_findtable(p->tablename)) : nullptr;
    if (!table)
        return;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(table, &count, &keys);
    // The table's own order follows the keys' addresses, which change from
    // run to run; sorted by name the list reads the same every time.
    if (count > 1)
        symbolarray_sort(count, keys);
    for (kro_int i = 0; i < count; i++)
        post("name %ld: %s", long(i), keys[i]->s_name);
    // Frees the array alone; the symbols in it are shared.
    if (keys)
        sysmem_freeptr(keys);
}

void add_meta(t_object *obj, const char *attr, const char *type, const char *text)
{
    object_attr_addattr_parse(obj, "valueof", attr, sym(type), 0, text);
}

}  // namespace

//==============================================================================
// Interfaces.

t_param_object *object_parameter_record(t_object *obj)
{
    t_object *p = nullptr;
    if (!obj || object_obex_lookup(obj, sym("_parameter"), &p) != 0)
        return nullptr;
    return reinterpret_cast<t_param_object *>(p);
}

t_param_object *object_parameter_getparameter(t_object *valueof)
{
    return object_parameter_record(owner_of(valueof));
}

void class_parameter_init(t_class *c)
{
    if (!c)
        return;
    // Without a method of its own this message would reach "anything" and be read as a query for
    // "names".
    class_addmethod(c, as_method(parameter_getnames), "getnames", 0);
    t_atom cat;
    atom_setsym(&cat, sym("Parameter"));
    // Attributes added from here to class_sticky_clear get this category, so class_addattr has to
    // stay between the two calls.
    class_sticky(c, sym("sticky_attr"), sym("category"), attribute_new_atoms("category", sym("symbol"), 0, 1, &cat));
    if (t_object *a = attribute_new("parameter_enable", sym("char"), 0, as_method(enable_get), as_method(enable_set)))
        class_addattr(c, a);
    class_attr_addattr_parse(c, "parameter_enable", "style", sym("symbol"), 0, "onoff");
    class_attr_addattr_parse(c, "parameter_enable", "label", sym("symbol"), 0, "\"Parameter Mode Enable\"");
    class_attr_addattr_parse(c, "parameter_enable", "order", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "parameter_enable", "default", sym("atom"), 0, "0");
    class_attr_addattr_parse(c, "parameter_enable", "save", sym("long"), 0, "1");
    class_sticky_clear(c, sym("sticky_attr"), sym("category"));
    class_addmethod(c, as_method(parameter_anything), "anything", A_GIMME, 0);
}

// Makes the record but not "valueof", which waits for "parameter_enable". The object must already
// have its extension table.
kro_int object_parameter_init(t_object *obj)
{
    if (!obj)
        return -1;
    if (!object_obex_get(obj)) {
        object_error(obj, "%s: missing obex! cannot install parameter", object_classname(obj)->s_name);
        return -1;
    }
    t_param_object *p = param_object_new(obj);
    if (!p) {
        object_error(obj, "%s: could not create parameter object", object_classname(obj)->s_name);
        return -1;
    }
    // The attachment is how the record learns that its owner is being freed; see
    // param_object_notify.
    object_attach_byptr_register(p, obj, sym("box"));
    // Stored as plain data, so the object's table does not free the record; it can outlive the
    // object and pass its settings on.
    object_obex_storeflags(obj, sym("_parameter"), &p->ob, HASHTAB_FLAG_DATA);
    return 0;
}

// Adds the attribute to this one object and not to its class, so that enable_set can delete it
// again. A sub-attribute that cannot be made is skipped without failing the call.
kro_int object_parameter_enable(t_object *obj)
{
    t_object *v = attribute_new("valueof", sym("float64"), 0, as_method(valueof_get), as_method(valueof_set));
    if (!v || object_addattr(obj, v) != 0)
        return -1;
    add_meta(obj, "invisible", "long", "1");
    add_meta(obj, "label", "symbol", "\"Parameter Value\"");
    add_meta(obj, "save", "long", "1");
    add_meta(obj, "default", "atom", "0");
    add_meta(obj, "category", "symbol", "Parameter");
    add_meta(obj, "attr_attr_save", "long", "1");
    add_meta(obj, "valueof_setting", "long", "0");
    t_object *valueof = valueof_of(obj);
    if (!valueof)
        return -1;
    // Set before the sub-attributes are added, since their getters and setters find everything
    // through it.
    if (t_object *owner = attribute_new("parameter_owner", sym("object"), 0, nullptr, nullptr)) {
        object_addattr(valueof, owner);
        object_attr_setobj(valueof, sym("parameter_owner"), obj);
    }
    struct Sub {
        const char *name, *type;
        bool saved;
    };
    // The last column tells whether a sub-attribute is saved. The l limits are not, as type_set
    // derives them again; nor are mval and lval, since "valueof" is itself saved, nor the name,
    // which belongs to the box.
    const Sub subs[] = {
        {"parameter_order", "long", true},         {"parameter_path", "symbol", true},
        {"parameter_linknames", "char", true},     {"parameter_longname", "symbol", true},
        {"parameter_shortname", "symbol", true},   {"parameter_type", "long", true},
        {"parameter_mmin", "float64", true},       {"parameter_mmax", "float64", true},
        {"parameter_mval", "atom", false},         {"parameter_enum", "atom", true},
        {"parameter_lmin", "float64", false},      {"parameter_lmax", "float64", false},
        {"parameter_lval", "float64", false},      {"parameter_initial_enable", "char", true},
        {"parameter_initial", "float64", true},    {"parameter_scalemode", "long", true},
        {"parameter_scaleval", "float64", true},   {"parameter_steps", "long", true},
        {"parameter_speedlim", "long", true},      {"parameter_units", "symbol", true},
        {"parameter_info", "symbol", true},        {"parameter_name", "symbol", false},
    };
    for (const Sub &s : subs) {
        t_object *a = attribute_new(s.name, sym(s.type), 0, as_method(sub_get), as_method(sub_set));
        if (!a || object_addattr(valueof, a) != 0)
            continue;
        if (s.saved)
            object_attr_addattr_parse(valueof, s.name, "save", sym("long"), 0, "1");
    }
    object_attr_addattr_parse(valueof, "parameter_name", "invisible", sym("long"), 0, "1");
    return 0;
}
