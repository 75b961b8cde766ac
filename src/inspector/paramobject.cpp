// paramobject.cpp - the parameter record ("param_object") and the parameter
// table of a top-level patcher: the record's attributes and their setters,
// registration in the table (unique long names, orders, takeover of the
// settings of a record whose owner is gone), reordering, and the set-up and
// quit hooks of the parameter system.
//
// Invariant: a table never frees a record; a record removes its own key when
// it is freed, and the table goes when its last record leaves. A table's name
// carries a serial number given once per top patcher and never reused, so a
// patcher made later at a freed address finds no old table. Registration runs
// on the main thread (queue element); setters run on the caller's thread.
#include <cstdio>
#include <cstring>
#include <string>
#include <atomic>

#include "inspector/parameter_internal.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherscript.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kernel/console_internal.h"

using kro_native::as_method;

namespace {

// Keeps the parameter records of each top patcher in one shared table. param_object_make fills a
// record with defaults; when its queue element runs, param_object_qfn finds or makes table and
// hub, settles the long name and order, and stores the record. Setters for the value do not write
// it here but send it to the owner's "valueof", whose code limits it and writes lval. A record
// whose owner is freed marks itself bogus and can wait in the table for a successor of the same
// name. parameter_init has to run before a record is made.
t_class *s_param_class = nullptr;
std::atomic<unsigned long long> s_table_serial{0};  // the last serial given to a top patcher

t_symbol *empty_symbol() { return gensym(""); }

kro_int offset_of(size_t off) { return kro_int(off); }

}  // namespace

t_symbol *param_sym(const char *s) { return gensym(s); }

// The quote characters are part of the name, so registering and finding a table must both take the
// namespace from here.
t_symbol *param_table_namespace(void) { return gensym("\"parameter\""); }

bool param_on_main_thread(void) { return systhread_ismainthread() != 0; }

t_object *param_patcher_of(t_object *obj)
{
    t_object *p = nullptr;
    if (!obj || object_obex_lookup(obj, gensym("#P"), &p) != 0)
        return nullptr;
    return p;
}

t_object *param_toppatcher_of(t_object *obj)
{
    t_object *p = param_patcher_of(obj);
    return p ? jpatcher_get_toppatcher(p) : nullptr;
}

t_param_hub *param_hub_of(t_object *toppatcher)
{
    t_object *hub = nullptr;
    if (!toppatcher || object_obex_lookup(toppatcher, gensym("_parameter_hub"), &hub) != 0)
        return nullptr;
    return reinterpret_cast<t_param_hub *>(hub);
}

t_symbol *param_type_name(kro_int type)
{
    // Indexed by the type number; a number outside 0 to 2 gives the empty symbol, not null.
    static const char *const names[] = {"Float", "Int", "Enum"};
    return type >= 0 && type <= 2 ? gensym(names[type]) : empty_symbol();
}

t_symbol *param_scalemode_name(kro_int mode)
{
    static const char *const names[] = {"Linear (No Scaling)", "Exponential", "Logarithmic"};
    return mode >= 0 && mode <= 2 ? gensym(names[mode]) : empty_symbol();
}

//==============================================================================
// Tables.

t_symbol *param_object_patcher_to_hashtab_name(t_object *patcher)
{
    if (!patcher)
        return empty_symbol();
    t_object *top = jpatcher_get_toppatcher(patcher);
    if (!top)
        top = patcher;
    // The name is made once per top patcher and kept in its extension table
    // as plain data (a symbol, never freed).
    t_symbol *key = gensym("_parameter_tablename");
    t_object *held = nullptr;
    if (object_obex_lookup(top, key, &held) == 0 && held)
        return reinterpret_cast<t_symbol *>(held);
    char name[256];
    // The serial is written in hexadecimal: the 26th top patcher gets "__parameter_1A".
    snprintf(name, sizeof name, "__parameter_%llX", ++s_table_serial);
    t_symbol *s = gensym(name);
    object_obex_storeflags(top, key, reinterpret_cast<t_object *>(s), HASHTAB_FLAG_DATA);
    return s;
}

t_object *param_object_findtable(t_symbol *name)
{
    // A record that has not been registered has an empty table name, so this is the normal answer
    // for it.
    if (!name || !*name->s_name)
        return nullptr;
    return static_cast<t_object *>(object_findregistered(param_table_namespace(), name));
}

static t_hashtab *paramobject_table_of(t_param_object *x)
{
    return reinterpret_cast<t_hashtab *>(param_object_findtable(x->tablename));
}

static t_param_object *table_record(t_hashtab *table, t_symbol *key)
{
    t_object *v = nullptr;
    // A null table counts as one that holds nothing, so callers need not test for it.
    return table && hashtab_lookup(table, key, &v) == 0 ? reinterpret_cast<t_param_object *>(v) : nullptr;
}

// A key of base "[n]" that the table does not hold; the base is the key's
// text cut at its first "[" and at 256 characters.
static t_symbol *unique_key(t_hashtab *table, t_symbol *key)
{
    std::string base = key->s_name;
    // Cutting at the bracket keeps suffixes from piling up: "dial[3]" is tried as "dial[1]", then
    // "dial[2]", and not as "dial[3][1]". Without a bracket the whole text is the base.
    base = base.substr(0, base.find('['));
    if (base.size() > 256)
        base.resize(256);
    for (long n = 1;; n++) {
        t_symbol *s = gensym((base + "[" + std::to_string(n) + "]").c_str());
        if (!table_record(table, s))
            return s;
    }
}

// The settings a new record takes over from a bogus one of the same name.
static void take_over(t_param_object *x, t_param_object *old)
{
    // Written straight to the fields, because type_set would derive the limits afresh and send
    // lval to the owner halfway through the copy. The owner, the link flag and the current value
    // stay those of the new record.
    x->type = old->type;
    x->order = old->order;
    x->longname = old->longname;
    x->shortname = old->shortname;
    x->mmin = old->mmin;
    x->mmax = old->mmax;
    if (x->enumitems)
        sysmem_freeptr(x->enumitems);
    x->enumitems = nullptr;
    x->enumcount = 0;
    // The items need an array of their own, since the old one is freed with its record. If none
    // can be had, the count stays 0 and matches the null pointer.
    if (old->enumcount > 0 && (x->enumitems = static_cast<t_atom *>(
                                   sysmem_newptr(old->enumcount * kro_int(sizeof(t_atom)))))) {
        memcpy(x->enumitems, old->enumitems, size_t(old->enumcount) * sizeof(t_atom));
        x->enumcount = old->enumcount;
    }
    x->lmin = old->lmin;
    x->lmax = old->lmax;
    x->initial = old->initial;
    x->scaleval = old->scaleval;
    x->initial_enable = old->initial_enable;
    x->scalemode = old->scalemode;
    x->steps = old->steps;
    x->speedlim = old->speedlim;
    x->units = old->units;
    x->info = old->info;
    x->bogus = 0;
}

static t_hashtab *find_or_make_table(t_symbol *name)
{
    // The first record to register under a top patcher makes the table; later ones find it by
    // name.
    if (auto *t = reinterpret_cast<t_hashtab *>(param_object_findtable(name)))
        return t;
    t_hashtab *t = hashtab_new(0);
    if (t)
        object_register(param_table_namespace(), name, t);
    return t;
}

static void ensure_hub(t_object *top)
{
    if (param_hub_of(top))
        return;
    t_param_hub *hub = param_hub_new(top);
    if (!hub) {
        // Not fatal: the record is still registered, and the next registration tries again to make
        // the hub.
        object_error_obtrusive(nullptr, "parameter: could not create hub object.");
        return;
    }
    object_obex_storeflags(top, gensym("_parameter_hub"), &hub->ob, HASHTAB_FLAG_DATA);
}

// Runs from the queue element that longname_set sets. Without a long name, an owner or a top
// patcher it leaves quietly, and a later set of the queue element tries again. Running it twice
// under the same name changes nothing.
void param_object_qfn(t_param_object *x)
{
    if (!x || !x->longname)
        return;
    t_symbol *key = x->longname;
    t_object *top = x->owner ? param_toppatcher_of(x->owner) : nullptr;
    if (!top)
        return;
    if (!*x->tablename->s_name)
        x->tablename = param_object_patcher_to_hashtab_name(top);
    t_hashtab *table = find_or_make_table(x->tablename);
    if (!table)
        return;
    ensure_hub(top);
    t_param_object *held = table_record(table, key);
    if (held == x)
        return;
    if (held && held->bogus) {
        // The settings must be copied before the old record is freed. Its key goes first and its
        // table name is emptied, so param_object_free leaves the table alone; otherwise it could
        // remove the table just before the new record is stored there.
        take_over(x, held);
        hashtab_chuckkey(table, key);
        held->tablename = empty_symbol();
        object_free(held);
    } else if (held) {
        // The name belongs to a live record, so the newcomer gives way: a second "dial" becomes
        // "dial[1]".
        key = unique_key(table, key);
    }
    x->longname = key;
    if (!x->shortname || !*x->shortname->s_name)
        x->shortname = key;
    // A negative order means no place yet. The size is read before the record is stored: with
    // orders 0 to 2 taken it gives 3, the next free one. A record that took over settings has its
    // predecessor's order and keeps it.
    if (x->order < 0)
        x->order = hashtab_getsize(table);
    // Plain data again: the table refers to the record but does not own it.
    hashtab_storeflags(table, key, &x->ob, HASHTAB_FLAG_DATA);
}

//==============================================================================
// Attribute accessors.

namespace {

// One atom for a getter's answer; false when none can be had.
bool param_one_atom(kro_int *ac, t_atom **av)
{
    char alloc = 0;
    return atom_alloc(ac, av, &alloc) == 0;
}

kro_int order_set(t_param_object *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    kro_int n = atom_getlong(av), c = x->order;
    t_hashtab *table = *x->tablename->s_name ? paramobject_table_of(x) : nullptr;
    // Outside a table there are no neighbours to move, so the number is kept as given and is not
    // limited.
    if (!table) {
        x->order = n;
        return 0;
    }
    if (n == c)
        return 0;
    kro_int size = hashtab_getsize(table);
    n = n <= 0 ? 0 : (n > size - 1 ? size - 1 : n);
    if (n == c)
        return 0;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(table, &count, &keys);
    // If no other record holds the wanted place, it is a gap, and nobody has to move.
    bool taken = false;
    for (kro_int i = 0; i < count; i++) {
        t_param_object *r = table_record(table, keys[i]);
        taken = taken || (r && r != x && r->order == n);
    }
    for (kro_int i = count - 1; taken && i >= 0; i--) {
        t_param_object *r = table_record(table, keys[i]);
        if (!r || r == x)
            continue;
        // Only the records between the old and the new place move, by one, towards the place left
        // free. With A, B, C, D at 0 to 3, moving D to 1 gives B 2 and C 3; moving A to 2 instead
        // gives B 0 and C 1.
        if (n < c && r->order >= n && r->order < c)
            r->order++;
        else if (n > c && r->order > c && r->order <= n)
            r->order--;
    }
    if (keys)
        sysmem_freeptr(keys);
    x->order = n;
    return 0;
}

// Goes through the attribute, so a setter such as paramobject_lval_set runs; assigning the field
// would pass it by.
void set_double(t_object *o, const char *name, double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    object_attr_setvalueof(o, gensym(name), 1, &a);
}

// Out-of-range numbers go to the nearest type. The l limits are derived here, from the item count
// for an enum and from mmin and mmax otherwise, and must be set before lval is sent again to be
// limited by them. With 4 items, an lval of 100 becomes 3.
kro_int type_set(t_param_object *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    kro_int t = atom_getlong(av);
    x->type = t < 1 ? PARAM_TYPE_FLOAT : (t > 2 ? PARAM_TYPE_ENUM : t);
    if (x->type == PARAM_TYPE_ENUM) {
        set_double(&x->ob, "parameter_lmin", 0);
        set_double(&x->ob, "parameter_lmax", x->enumcount - 1);
    } else {
        set_double(&x->ob, "parameter_lmin", x->mmin);
        set_double(&x->ob, "parameter_lmax", x->mmax);
    }
    set_double(&x->ob, "parameter_lval", x->lval);
    return 0;
}

kro_int enum_get(t_param_object *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return -2;
    // An empty list is a valid answer with no atoms, and also keeps a null enumitems away from the
    // copy.
    if (x->enumcount <= 0) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (atom_alloc_array(x->enumcount, ac, av, &alloc) != 0)
        return -1;
    memcpy(*av, x->enumitems, size_t(x->enumcount) * sizeof(t_atom));
    return 0;
}

kro_int enum_set(t_param_object *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    if (ac > PARAM_MAXENUM)
        ac = PARAM_MAXENUM;  // items past the 256th are dropped
    // The new array is filled before the old one is freed, so when memory runs out the old items
    // stay in place.
    auto *items = static_cast<t_atom *>(sysmem_newptr(ac * kro_int(sizeof(t_atom))));
    if (!items)
        return -4;
    memcpy(items, av, size_t(ac) * sizeof(t_atom));
    if (x->enumitems)
        sysmem_freeptr(x->enumitems);
    x->enumitems = items;
    x->enumcount = ac;
    // Sets the type to what it already is, so that type_set works out lmax from the new count and
    // limits lval again.
    object_attr_setlong(&x->ob, gensym("parameter_type"), x->type);
    return 0;
}

// The owner's "valueof" attribute, or null.
t_object *owner_valueof(t_param_object *x)
{
    return x->owner ? object_attr_get(x->owner, gensym("valueof")) : nullptr;
}

kro_int mval_get(t_param_object *x, t_object *, kro_int *ac, t_atom **av)
{
    // With no owner, or with parameter mode off, the record's own mval is the answer; otherwise
    // the owner is asked for its present value.
    if (!x->owner || !owner_valueof(x)) {
        if (!param_one_atom(ac, av))
            return -1;
        **av = x->mval;
        return 0;
    }
    return object_attr_getvalueof(x->owner, gensym("valueof"), ac, av);
}

kro_int mval_set(t_param_object *x, t_object *, kro_int ac, t_atom *av)
{
    // The record's mval field is not written, and without a "valueof" the set is dropped.
    if (x->owner && owner_valueof(x))
        object_attr_setvalueof(x->owner, gensym("valueof"), ac, av);
    return 0;
}

kro_int lval_get(t_param_object *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!param_one_atom(ac, av))
        return -1;
    atom_setfloat(*av, x->lval);
    return 0;
}

kro_int paramobject_lval_set(t_param_object *x, t_object *, kro_int ac, t_atom *av)
{
    // Takes the way round by the owner: the sub-attribute's setter calls lval_set, which limits
    // and quantises the value and then writes x->lval itself.
    if (x->owner && owner_valueof(x))
        object_attr_attr_setvalueof(x->owner, gensym("valueof"), gensym("parameter_lval"), ac, av);
    return 0;
}

kro_int steps_set(t_param_object *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || !x->owner || !owner_valueof(x))
        return 0;
    x->steps = atom_getlong(av);
    // Sends the present value round again so that it lands on the new grid. With limits 0 and 127
    // and an lval of 100, 10 steps make the width 12.7, and the value becomes 7 * 12.7 = 88.9.
    t_atom a;
    atom_setfloat(&a, x->lval);
    object_attr_attr_setvalueof(x->owner, gensym("valueof"), gensym("parameter_lval"), 1, &a);
    return 0;
}

kro_int param_object_notify(t_param_object *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // From here on the owner pointer would dangle, so it is dropped at once. The record itself is
    // not freed: as a bogus entry it holds the settings until a record of the same name registers.
    if (msg == gensym("free") && sender && sender == x->owner) {
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
        object_attr_setchar(&x->ob, gensym("parameter_bogus"), 1);
    }
    return 0;
}

void *param_object_make(t_object *owner)
{
    auto *x = static_cast<t_param_object *>(object_alloc(s_param_class));
    if (!x)
        return nullptr;
    x->owner = owner;
    x->type = PARAM_TYPE_FLOAT;
    x->order = -1;
    x->linknames = 1;
    t_symbol *cls = owner ? object_classname(owner) : gensym("param_object");
    // "#P" is bound to the patcher being built, if there is one; it can then supply a name not yet
    // used there. Otherwise the class name serves, and registration makes it unique.
    auto *building = static_cast<t_object *>(gensym("#P")->s_thing);
    t_symbol *unique = building && jpatcher_is_patcher(building)
                           ? jpatcher_uniqueboxname(reinterpret_cast<struct _jpatcher *>(building), cls)
                           : nullptr;
    x->longname = unique ? unique : cls;
    x->shortname = empty_symbol();
    x->mmax = 127;
    atom_setlong(&x->mval, 0);
    x->lmax = 127;
    x->scaleval = 1.0;
    x->units = x->info = x->tablename = empty_symbol();
    x->qelem = qelem_new(x, as_method(param_object_qfn));
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

// The key under which table holds x, or null.
t_symbol *key_of(t_hashtab *table, t_param_object *x)
{
    // Searches by pointer and not by longname, because a new long name is stored at once while the
    // key changes only when the queue element runs.
    kro_int count = 0;
    t_symbol **keys = nullptr;
    t_symbol *found = nullptr;
    hashtab_getkeys(table, &count, &keys);
    for (kro_int i = 0; i < count && !found; i++)
        if (table_record(table, keys[i]) == x)
            found = keys[i];
    if (keys)
        sysmem_freeptr(keys);
    return found;
}

void param_object_free(t_param_object *x)
{
    object_unregister(x);
    if (x->owner) {
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
    }
    // Freed before the rest is taken down, so that a pending registration cannot run on a record
    // that is half gone.
    if (x->qelem)
        qelem_free(x->qelem);
    if (x->enumitems)
        sysmem_freeptr(x->enumitems);
    x->enumitems = nullptr;
    t_hashtab *table = *x->tablename->s_name ? paramobject_table_of(x) : nullptr;
    t_symbol *key = table ? key_of(table, x) : nullptr;
    // The order of the tests matters: the size counts only after this record's key is out. At 0
    // nobody uses the table any more, so its name is given up and the table freed.
    if (key && hashtab_chuckkey(table, key) == 0 && hashtab_getsize(table) == 0) {
        object_unregister(table);
        hashtab_chuck(table);
    }
}

void make_param_class()
{
    t_class *c = class_new("param_object", as_method(param_object_make), as_method(param_object_free),
                           sizeof(t_param_object), nullptr, A_CANT, 0);
    struct Attr {
        const char *name, *type;
        size_t offset;
        method get, set;
    };
#define OFF(f) offsetof(t_param_object, f)
    // A null getter or setter leaves the field at that offset to the attribute's default access.
    // The entry without a type is the enum, which the loop makes as an array attribute with a
    // count and an item pointer. "parameter_bogus" exists on the record alone and has no
    // counterpart under "valueof".
    const Attr attrs[] = {
        {"parameter_order", "long", OFF(order), nullptr, as_method(order_set)},
        {"parameter_linknames", "char", OFF(linknames), nullptr, nullptr},
        {"parameter_longname", "symbol", OFF(longname), nullptr, nullptr},
        {"parameter_shortname", "symbol", OFF(shortname), nullptr, nullptr},
        {"parameter_type", "long", OFF(type), nullptr, as_method(type_set)},
        {"parameter_mmin", "float64", OFF(mmin), nullptr, nullptr},
        {"parameter_mmax", "float64", OFF(mmax), nullptr, nullptr},
        {"parameter_mval", "atom", OFF(mval), as_method(mval_get), as_method(mval_set)},
        {"parameter_enum", nullptr, 0, nullptr, nullptr},
        {"parameter_lmin", "float64", OFF(lmin), nullptr, nullptr},
        {"parameter_lmax", "float64", OFF(lmax), nullptr, nullptr},
        {"parameter_lval", "float64", OFF(lval), as_method(lval_get), as_method(paramobject_lval_set)},
        {"parameter_initial_enable", "char", OFF(initial_enable), nullptr, nullptr},
        {"parameter_initial", "float64", OFF(initial), nullptr, nullptr},
        {"parameter_scalemode", "long", OFF(scalemode), nullptr, nullptr},
        {"parameter_scaleval", "float64", OFF(scaleval), nullptr, nullptr},
        {"parameter_steps", "long", OFF(steps), nullptr, as_method(steps_set)},
        {"parameter_speedlim", "long", OFF(speedlim), nullptr, nullptr},
        {"parameter_units", "symbol", OFF(units), nullptr, nullptr},
        {"parameter_info", "symbol", OFF(info), nullptr, nullptr},
        {"parameter_bogus", "char", OFF(bogus), nullptr, nullptr},
    };
    for (const Attr &a : attrs) {
        t_object *attr = a.type ? attr_offset_new(a.name, gensym(a.type), 0, a.get, a.set, offset_of(a.offset))
                                : attr_offset_array_new(a.name, gensym("atom"), PARAM_MAXENUM, 0, as_method(enum_get),
                                                        as_method(enum_set), offset_of(OFF(enumcount)),
                                                        offset_of(OFF(enumitems)));
        if (attr)
            class_addattr(c, attr);
    }
#undef OFF
    class_addmethod(c, as_method(param_object_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_param_class = c;
}

}  // namespace

t_param_object *param_object_new(t_object *owner)
{
    // Ends in param_object_make through the class registered by make_param_class.
    return static_cast<t_param_object *>(object_new(gensym("nobox"), gensym("param_object"), owner));
}

//==============================================================================
// Set-up and quit.

void parameter_init(void)
{
    // The class pointer doubles as the mark that set-up has been done, so a second call does
    // nothing.
    if (s_param_class)
        return;
    make_param_class();
    param_hub_initclass();
    param_hub_window_initclass();
    param_tester_init();
}

void parameter_free(void) {}
