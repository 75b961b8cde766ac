// attrattr.cpp - attributes of attributes, local copies of class attributes,
// frozen values and named commands.
//
// Invariant: an attribute attribute is changed on the attribute as the
// object finds it; anything added for one object goes onto that object's own
// copy of the attribute (object_attr_enforcelocal), never onto the class's,
// so other instances are unaffected. Command tables hold function pointers
// as plain data: they are never freed and never sent messages.
#include "kro/attrattr.h"

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/hashtab_internal.h"
#include "obex/attrattr_internal.h"
#include "obex/atomformat_internal.h"

using kro_native::fn_cast;

//==============================================================================
// Reaching attribute attributes

t_object *object_attr_attr_get(void *x, t_symbol *attrname, t_symbol *attrattr)
{
    // Two lookups in a row: the attribute on x, then attrattr on that attribute, which is itself
    // an object. Null covers both a missing attribute and a missing attribute attribute, so a
    // caller cannot tell the two apart from the result.
    t_object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_get(attr, attrattr) : nullptr;
}

kro_int object_attr_attr_setvalueof(void *x, t_symbol *attrname, t_symbol *attrattr, kro_int ac, t_atom *av)
{
    // This writes to the attribute object that the lookup on x returns and makes no local copy.
    // When x has no copy of its own and the lookup answers with the class's attribute, the change
    // shows in other instances too. Call object_attr_enforcelocal first if the change must stay
    // with x.
    t_object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_setvalueof(attr, attrattr, ac, av) : KRO_ERR_GENERIC;
}

kro_int object_attr_attr_getvalueof(void *x, t_symbol *attrname, t_symbol *attrattr, kro_int *ac, t_atom **av)
{
    // When the attribute is missing, *ac and *av are left as they were. Callers that free *av
    // afterwards must therefore start with 0 and null, as is_frozen does.
    t_object *attr = object_attr_get(x, attrname);
    return attr ? object_attr_getvalueof(attr, attrattr, ac, av) : KRO_ERR_GENERIC;
}

kro_int object_attr_attr_getlong(void *x, t_symbol *attrname, t_symbol *attrattr)
{
    t_object *attr = object_attr_get(x, attrname);
    // A missing attribute reads as 0, the same as a stored 0. Where that difference matters, test
    // with object_attr_attr_get first.
    return attr ? object_attr_getlong(attr, attrattr) : 0;
}

t_object *class_attr_attr_get(t_class *c, t_symbol *attrname, t_symbol *attrattr)
{
    // The class versions start from the class's attribute and do not look at instances, so they do
    // not see what was added to one object's local copy.
    t_object *attr = class_attr_get(c, attrname);
    return attr ? object_attr_get(attr, attrattr) : nullptr;
}

kro_int class_attr_attr_setvalueof(t_class *c, t_symbol *attrname, t_symbol *attrattr, kro_int ac, t_atom *av)
{
    // The value is set on the class's own attribute object, so it reaches objects that share that
    // attribute. An object that already has its own copy keeps the copy's value.
    t_object *attr = class_attr_get(c, attrname);
    return attr ? object_attr_setvalueof(attr, attrattr, ac, av) : KRO_ERR_GENERIC;
}

kro_int class_attr_attr_getvalueof(t_class *c, t_symbol *attrname, t_symbol *attrattr, kro_int *ac, t_atom **av)
{
    t_object *attr = class_attr_get(c, attrname);
    return attr ? object_attr_getvalueof(attr, attrattr, ac, av) : KRO_ERR_GENERIC;
}

//==============================================================================
// Adding attribute attributes

kro_int class_attr_addattr(t_class *c, t_symbol *attrname, t_object *attr)
{
    // On any non-zero result attr still belongs to the caller; add_made relies on this when it
    // frees a refused attribute.
    t_object *classattr = class_attr_get(c, attrname);
    return classattr ? object_addattr(classattr, attr) : KRO_ERR_GENERIC;
}

// True when x has a local attribute named attrname (in its own table).
static bool has_local_attr(void *x, t_symbol *attrname)
{
    // The local attributes sit in a hashtab kept in the object's obex under s_attributes. A failed
    // lookup or a null table means that x has no local attributes at all, which is an ordinary
    // state and not an error.
    t_object *table = nullptr;
    if (object_obex_lookup(x, _common_symbols->s_attributes, &table) || !table)
        return false;
    t_object *attr = nullptr;
    // An entry counts only when the lookup succeeds and the stored pointer is non-null.
    return hashtab_lookup(reinterpret_cast<t_hashtab *>(table), attrname, &attr) == 0 && attr;
}

kro_int object_attr_enforcelocal(void *x, t_symbol *attrname)
{
    if (!x || !attrname)
        return KRO_ERR_GENERIC;
    // An existing local copy is kept as it is, so repeated calls are harmless. Cloning again would
    // lose the attribute attributes already added to the first copy.
    if (has_local_attr(x, attrname))
        return KRO_ERR_NONE;
    t_object *attr = object_attr_get(x, attrname);
    // One null test below serves two failures: x has no such attribute, or the attribute could not
    // be cloned.
    t_object *clone = attr ? object_clone(attr) : nullptr;
    if (!clone) {
        error("object_attr_enforcelocal: could not enforce %s in %s", attrname->s_name,
              object_classname(x)->s_name);
        return KRO_ERR_GENERIC;
    }
    // Once the clone is in x's own table, has_local_attr finds it, and object_attr_get is expected
    // to answer with it instead of the class's attribute. object_attr_addattr depends on that.
    kro_int result = object_addattr(x, clone);
    if (result != KRO_ERR_NONE)
        object_free(clone);  // refused: still ours
    return result;
}

kro_int object_attr_addattr(void *x, t_symbol *attrname, t_object *attr)
{
    // The local copy must exist before the lookup below, or attr would land on the class's
    // attribute and show in other instances. If adding attr then fails, the new local copy stays
    // on x, and attr remains the caller's to free.
    if (object_attr_enforcelocal(x, attrname) != KRO_ERR_NONE)
        return KRO_ERR_GENERIC;
    t_object *local = object_attr_get(x, attrname);
    return local ? object_addattr(local, attr) : KRO_ERR_GENERIC;
}

// Hands a newly made attribute to add; -1 when it could not be made, and an
// attribute that add refuses is freed (nobody else holds it).
template <class Add>
static kro_int add_made(t_object *attr, Add add)
{
    if (!attr)
        return KRO_ERR_GENERIC;
    // On success ownership passes to whatever add put the attribute into, so attr must not be
    // touched here afterwards. Each add used in this file reports a missing target as an error,
    // and the attribute made for it is then freed below.
    kro_int result = add(attr);
    if (result != KRO_ERR_NONE)
        object_free(attr);
    return result;
}

// An "attribute" holding the atoms of a format (atomformat.h), or null.
static t_object *attribute_from_format(const char *name, t_symbol *type, kro_int flags, const char *fmt,
                                       va_list args)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_object *attr = nullptr;
    // A format that fails leaves attr null, which add_made later turns into -1. The atom block is
    // released below on both paths, because it may have been allocated even when no attribute was
    // made.
    if (atom_setformat_va(&ac, &av, fmt, args) == KRO_ERR_NONE)
        attr = attribute_new_atoms(name, type, flags, ac, av);
    if (av)
        sysmem_freeptr(av);
    return attr;
}

// The four adders the families hand their new attributes to.
static kro_int add_to_class(t_class *c, t_object *attr)
{
    // The lambda carries the target, so add_made can hold the ownership rule in one place. The
    // other three adders differ only in the call they wrap.
    return add_made(attr, [c](t_object *a) { return class_addattr(c, a); });
}

static kro_int add_to_object(void *x, t_object *attr)
{
    return add_made(attr, [x](t_object *a) { return object_addattr(x, a); });
}

static kro_int add_to_class_attr(t_class *c, const char *attrname, t_object *attr)
{
    // The attribute attribute is made before the class attribute is looked up. With an unknown
    // attrname class_attr_addattr answers -1, and add_made frees the finished object.
    return add_made(attr, [c, attrname](t_object *a) { return class_attr_addattr(c, gensym(attrname), a); });
}

static kro_int add_to_object_attr(void *x, const char *attrname, t_object *attr)
{
    // Going through object_attr_addattr gives x its own copy of attrname first. A family call on
    // an object can therefore leave that copy behind even when the add itself is refused.
    return add_made(attr, [x, attrname](t_object *a) { return object_attr_addattr(x, gensym(attrname), a); });
}

kro_int class_addattr_atoms(t_class *c, const char *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av)
{
    // A null from attribute_new_atoms is passed on unchecked, since add_made tests for it. The
    // atoms and parse variants below lean on the same test.
    return add_to_class(c, attribute_new_atoms(name, type, flags, ac, av));
}

kro_int class_addattr_parse(t_class *c, const char *name, t_symbol *type, kro_int flags, const char *text)
{
    return add_to_class(c, attribute_new_parse(name, type, flags, text));
}

kro_int class_addattr_format(t_class *c, const char *name, t_symbol *type, kro_int flags, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The variable arguments are used up here, while ap is valid. The finished attribute holds the
    // result, so va_end can come before the add.
    t_object *attr = attribute_from_format(name, type, flags, fmt, ap);
    va_end(ap);
    return add_to_class(c, attr);
}

kro_int class_attr_addattr_atoms(t_class *c, const char *attrname, const char *attrattr, t_symbol *type,
                                 kro_int flags, kro_int ac, t_atom *av)
{
    return add_to_class_attr(c, attrname, attribute_new_atoms(attrattr, type, flags, ac, av));
}

kro_int class_attr_addattr_parse(t_class *c, const char *attrname, const char *attrattr, t_symbol *type,
                                 kro_int flags, const char *text)
{
    // attrname names the existing attribute and attrattr the new one added to it. Both are plain
    // strings of the same type, so swapping them compiles without a warning.
    return add_to_class_attr(c, attrname, attribute_new_parse(attrattr, type, flags, text));
}

kro_int class_attr_addattr_format(t_class *c, const char *attrname, const char *attrattr, t_symbol *type,
                                  kro_int flags, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    t_object *attr = attribute_from_format(attrattr, type, flags, fmt, ap);
    va_end(ap);
    return add_to_class_attr(c, attrname, attr);
}

kro_int object_addattr_atoms(void *x, const char *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av)
{
    // This adds a whole attribute to x alone; the class is not involved and no copy is enforced,
    // unlike in the object_attr_addattr family.
    return add_to_object(x, attribute_new_atoms(name, type, flags, ac, av));
}

kro_int object_addattr_parse(void *x, const char *name, t_symbol *type, kro_int flags, const char *text)
{
    return add_to_object(x, attribute_new_parse(name, type, flags, text));
}

kro_int object_addattr_format(void *x, const char *name, t_symbol *type, kro_int flags, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    t_object *attr = attribute_from_format(name, type, flags, fmt, ap);
    va_end(ap);
    return add_to_object(x, attr);
}

kro_int object_attr_addattr_atoms(void *x, const char *attrname, const char *attrattr, t_symbol *type,
                                  kro_int flags, kro_int ac, t_atom *av)
{
    return add_to_object_attr(x, attrname, attribute_new_atoms(attrattr, type, flags, ac, av));
}

kro_int object_attr_addattr_parse(void *x, const char *attrname, const char *attrattr, t_symbol *type,
                                  kro_int flags, const char *text)
{
    return add_to_object_attr(x, attrname, attribute_new_parse(attrattr, type, flags, text));
}

kro_int object_attr_addattr_format(void *x, const char *attrname, const char *attrattr, t_symbol *type,
                                   kro_int flags, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    t_object *attr = attribute_from_format(attrattr, type, flags, fmt, ap);
    va_end(ap);
    // The format is turned into atoms even when x lacks attrname; the add then fails and the new
    // attribute is freed.
    return add_to_object_attr(x, attrname, attr);
}

//==============================================================================
// States of one object's attribute

// Sets the attribute attribute state (a "char") of x's attribute attrname:
// where it already is, else on x's own copy; then x notifies notice.
static kro_int set_state(void *x, t_symbol *attrname, t_symbol *state, t_symbol *notice, kro_int value)
{
    t_object *attr = object_attr_get(x, attrname);
    if (!attr)
        return KRO_ERR_GENERIC;
    t_atom a;
    atom_setlong(&a, value);
    // Presence decides, not the value: a state that holds 0 is still set in place. For example,
    // the first setdisabled with 1 on an attribute without "disabled" adds a "char" holding 1 to
    // x's copy, and a later call with 0 finds it and changes it to 0.
    if (object_attr_get(attr, state))
        object_attr_setvalueof(attr, state, 1, &a);
    else
        add_to_object_attr(x, attrname->s_name, attribute_new_atoms(state->s_name, _common_symbols->s_char, 0, 1, &a));
    object_notify(x, notice, attr);
    return KRO_ERR_NONE;
}

kro_int object_attr_setdisabled(void *x, t_symbol *attrname, kro_int state)
{
    return set_state(x, attrname, _common_symbols->s_disabled, _common_symbols->s_attr_setdisabled, state);
}

kro_int object_attr_setinvisible(void *x, t_symbol *attrname, kro_int state)
{
    return set_state(x, attrname, _common_symbols->s_invisible, _common_symbols->s_attr_setinvisible, state);
}

static t_symbol *sym_freezevalue()
{
    // A function-local static runs gensym on the first call and not during static initialisation,
    // when the symbol table may not be ready yet. The two table keys further down work the same
    // way.
    static t_symbol *const s = gensym("freezevalue");
    return s;
}

// Freezes or thaws an attribute that has been frozen before: "frozen" takes
// the new state and, when freezing, "freezevalue" the current value.
static void refreeze(void *x, t_symbol *attrname, t_atom *frozen, kro_int ac, t_atom *av)
{
    // A thaw changes "frozen" alone and leaves the old "freezevalue" in place. That value has no
    // effect while is_frozen answers false, and the next freeze overwrites it.
    object_attr_attr_setvalueof(x, attrname, _common_symbols->s_frozen, 1, frozen);
    if (atom_getlong(frozen))
        object_attr_attr_setvalueof(x, attrname, sym_freezevalue(), ac, av);
}

// First freeze: adds "freezevalue" (the current value) and "frozen" to x's
// own copy of the attribute.
static void first_freeze(void *x, t_symbol *attrname, t_atom *frozen, kro_int ac, t_atom *av)
{
    t_symbol *s_atom = _common_symbols->s_atom;
    // The first add gives x its own copy of the attribute and the second finds that copy, so both
    // new attributes end up on the same object.
    add_to_object_attr(x, attrname->s_name, attribute_new_atoms(sym_freezevalue()->s_name, s_atom, 0, ac, av));
    add_to_object_attr(x, attrname->s_name,
                       attribute_new_atoms(_common_symbols->s_frozen->s_name, _common_symbols->s_char, 0, 1, frozen));
}

kro_int object_attr_freeze(void *x, t_symbol *attrname, kro_int freeze)
{
    t_object *attr = object_attr_get(x, attrname);
    if (!attr)
        return KRO_ERR_GENERIC;
    // Being known means that "frozen" exists, whatever it holds. It stays after a thaw, so a
    // thawed attribute takes the refreeze path and nothing is added twice.
    const bool known = object_attr_attr_get(x, attrname, _common_symbols->s_frozen) != nullptr;
    if (!known && !freeze)
        return KRO_ERR_GENERIC;  // nothing to thaw
    t_atom frozen;
    atom_setlong(&frozen, freeze ? 1 : 0);  // a "char": any non-zero state is 1, never cut to 0
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The value is read before either path changes anything, so "freezevalue" gets the value as it
    // was when the freeze was asked for. A thaw reads it too but does not use it.
    object_attr_getvalueof(x, attrname, &ac, &av);
    if (known)
        refreeze(x, attrname, &frozen, ac, av);
    else
        first_freeze(x, attrname, &frozen, ac, av);
    if (av)
        sysmem_freeptr(av);
    object_notify(x, gensym("attr_freeze"), attr);
    return KRO_ERR_NONE;
}

// 1 when the attribute's "frozen" holds a non-zero first value.
static bool is_frozen(void *x, t_symbol *attrname)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The order of the tests matters: ac and av are examined only after the read succeeded, and
    // the first atom only when there is one. A missing attribute or a missing "frozen" therefore
    // counts as not frozen.
    bool frozen = object_attr_attr_getvalueof(x, attrname, _common_symbols->s_frozen, &ac, &av) == KRO_ERR_NONE &&
                  ac >= 1 && av && atom_getlong(av) != 0;
    if (av)
        sysmem_freeptr(av);
    return frozen;
}

kro_int object_attr_getvalueof_frozen(void *x, t_symbol *attrname, kro_int frozenonly, kro_int *ac, t_atom **av)
{
    // With frozenonly set and nothing frozen, the function returns without writing *ac or *av. In
    // the other cases an array allocated by the read belongs to the caller.
    if (is_frozen(x, attrname))
        return object_attr_attr_getvalueof(x, attrname, sym_freezevalue(), ac, av);
    if (frozenonly)
        return KRO_ERR_GENERIC;
    return object_attr_getvalueof(x, attrname, ac, av);
}

kro_int object_attr_copyfrozenvalue(void *x, t_symbol *attrname)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // Asking with frozenonly set makes an unfrozen attribute an error here, so the current value
    // is not written back over itself with a needless notification.
    kro_int result = object_attr_getvalueof_frozen(x, attrname, 1, &ac, &av);
    if (result != KRO_ERR_NONE)
        return result;
    // An empty frozen value leaves the attribute as it is, and the call still answers 0. The
    // attribute also stays frozen after the copy.
    if (ac > 0 && av)
        object_attr_setvalueof(x, attrname, ac, av);
    if (av)
        sysmem_freeptr(av);
    return KRO_ERR_NONE;
}

//==============================================================================
// Commands

static t_symbol *sym_commandtab()
{
    static t_symbol *const s = gensym("commandtab");
    return s;
}

static t_symbol *sym_enablertab()
{
    static t_symbol *const s = gensym("enablertab");
    return s;
}

// The class's table under key, made (read-only, owned by the extra table)
// when missing; null when it cannot be made.
static t_hashtab *command_table(t_class *c, t_symbol *key)
{
    // The first call for a class and key makes the table and later calls get the same one back, so
    // commands added one by one collect in it.
    if (auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, key)))
        return table;
    t_hashtab *table = hashtab_new(0);
    if (!table)
        return nullptr;
    hashtab_readonly(table, 1);
    // Until the store succeeds the table belongs to this function, so a refused table must be
    // freed here or it would leak.
    if (class_extra_store(c, key, table) != KRO_ERR_NONE) {
        object_free(table);
        return nullptr;
    }
    return table;
}

// Stores a function under name as plain data (never freed, never messaged).
static void store_function(t_hashtab *table, t_symbol *name, method fn)
{
    // A function pointer is not an object, hence the cast through void * and the data flag.
    // Without the flag the hashtab could treat the entry as an object when the table is cleared or
    // freed.
    hashtab_storeflags(table, name, reinterpret_cast<t_object *>(reinterpret_cast<void *>(fn)), HASHTAB_FLAG_DATA);
}

kro_int class_addcommand(t_class *c, method command, method enabler, method handler, const char *name)
{
    if (!c || !command || !name)
        return KRO_ERR_INVALID_PTR;
    // Both tables are obtained before the class is changed, so a failure here leaves no method
    // without its command entry. The enabler table is made even when this command has no enabler.
    t_hashtab *commands = command_table(c, sym_commandtab());
    t_hashtab *enablers = command_table(c, sym_enablertab());
    if (!commands || !enablers)
        return KRO_ERR_GENERIC;
    // The message called name runs handler when one is given, else command. The table below holds
    // command in both cases, so object_handlecommand reaches command directly even where a sent
    // message would go to handler.
    class_addmethod(c, handler ? handler : command, name, A_GIMMEBACK, 0);
    store_function(commands, gensym(name), command);
    if (enabler)
        store_function(enablers, gensym(name), enabler);
    return KRO_ERR_NONE;
}

// The function stored under name in x's class table key.
static kro_int lookup_function(void *x, t_symbol *key, t_symbol *name, method *fn)
{
    // Clearing *fn first means that a caller sees null after any failure and does not call a
    // leftover pointer.
    if (fn)
        *fn = nullptr;
    // The tables hang on the class, so all instances of a class share one set of commands.
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(object_class(x), key));
    if (!table || !fn)
        return KRO_ERR_GENERIC;
    t_object *value = nullptr;
    kro_int result = hashtab_lookup(table, name, &value);
    if (result == KRO_ERR_NONE)
        *fn = reinterpret_cast<method>(reinterpret_cast<void *>(value));
    return result;
}

kro_int object_getcommand(void *x, t_symbol *name, method *fn)
{
    return lookup_function(x, sym_commandtab(), name, fn);
}

kro_int object_getenabler(void *x, t_symbol *name, method *fn)
{
    return lookup_function(x, sym_enablertab(), name, fn);
}

kro_int object_commandenabled(void *x, t_symbol *name)
{
    method fn = nullptr;
    // The answer is 0 for an unknown command, for a command added without an enabler and for an
    // enabler that returns 0. A command that should be reported as enabled needs an enabler.
    if (object_getenabler(x, name, &fn) != KRO_ERR_NONE || !fn)
        return 0;
    return fn_cast<t_command_enabler>(fn)(x, name);
}

kro_int object_handlecommand(void *x, t_symbol *name, kro_int ac, t_atom *av, t_atom *rv)
{
    method fn = nullptr;
    // The enabler is not consulted here; callers that care ask object_commandenabled first. A
    // result of 0 can mean that there is no such command or that the command itself returned 0.
    if (object_getcommand(x, name, &fn) != KRO_ERR_NONE || !fn)
        return 0;
    return fn_cast<t_command_function>(fn)(x, name, ac, av, rv);
}
