// objmethod.cpp - typed dispatch by name: object_method, object_method_typed,
// object_getmethod, attribute accessors, per-object methods and the default
// value of an object.
//
// Invariant: the kind of the receiver is decided by the tag of the head entry
// of its method list ('obex', 'DVN!', anything else = old style) and nothing
// else; a native call passes exactly the receiver (and for accessors the
// attribute) plus 16 words through one fixed native shape (callshapes.h).
// object_method never posts for a selector it cannot resolve. Forwarding (a
// "decorator", an object box) is followed at most k_max_forwards times, so a
// loop of forwards ends with a bug line instead of a stack overflow.
//
// The commonest call, a class method of an 'obex' object, is settled by
// object_method_direct without a call of its own (the lookup of
// classlookup.h is inline); C++ callers then call the method themselves
// (objmethod.h), everyone else through object_method_words.
#include "kro/objmethod.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "kernel/callshapes.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/kutils.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/attr_internal.h"
#include "obex/classlookup.h"
#include "obex/dvn.h"
#include "obex/objmethod_internal.h"
#include "kernel/varargs.h"
#include "kernel/console_internal.h"
#include "kernel/dispatch_internal.h"

using kro_native::as_method;

// The patcher room's way to the object of an object box, or null. Written by
// the main thread at start-up; read by any thread.
static std::atomic<t_objmethod_boxobject_fn> s_boxobject_fn{nullptr};

namespace {

// Most forwards (decorator or object box) one native call follows.
constexpr int k_max_forwards = 32;
// Size of the "getvalueof" default text, terminator included.
constexpr size_t k_valueof_text = 256;
// Slots of an object's "methods" table made by object_addmethod_object.
constexpr kro_int k_method_table_slots = 13;
// Most type codes of a method entry.
constexpr int k_max_codes = 7;

enum class Kind { obex, dvn, old };

const char *name_of(const t_symbol *s)
{
    return s && s->s_name ? s->s_name : "(null)";
}

// The head entry before x's first method entry: it holds the class and the tag.
const t_messlist &head_of(const t_object *x)
{
    return x->o_messlist[-1];
}

t_class *class_of(const t_object *x)
{
    return x && x->o_messlist ? reinterpret_cast<t_class *>(head_of(x).m_sym) : nullptr;
}

// The tag in the first four type bytes of a head entry.
uint32_t tag_of(const t_messlist &head)
{
    uint32_t tag;
    std::memcpy(&tag, head.m_type, sizeof tag);
    return tag;
}

Kind kind_of(const t_object *x)
{
    const uint32_t tag = tag_of(head_of(x));
    if (tag == MESSLIST_TAG_OBEX)
        return Kind::obex;
    return tag == MESSLIST_TAG_DVN ? Kind::dvn : Kind::old;
}

method method_false_fn()
{
    return as_method(&method_false);
}

//==============================================================================
// Native calls, one step per kind of receiver. Each returns true when it
// produced the answer, or false with *next set to the object to try instead.

bool obex_call(t_object *x, t_symbol *s, const kro_word *w, void **result, t_object **next)
{
    t_class *c = class_of(x);
    if (t_messlist *m = class_mess(c, s); m && m->m_fun) {
        *result = callshape_native(m->m_fun, x, w);
        return true;
    }
    void *attr = nullptr;
    kro_int get = 0;
    if (method accessor = object_attr_method(x, s, &attr, &get)) {
        *result = callshape_native2(accessor, x, attr, w);
        if (!get)
            object_notify(x, _common_symbols->s_attr_modified, attr);
        return true;
    }
    method decorator = class_method(c, _common_symbols->s_decorator);
    if (decorator && decorator != method_false_fn()) {
        using decorator_fn = t_object *(*)(void *, t_symbol *);
        if ((*next = callshape_cast<decorator_fn>(decorator)(x, s)))
            return false;
    }
    *result = nullptr;
    if (s == _common_symbols->s_getvalueof)
        *result = reinterpret_cast<void *>(static_cast<kro_word>(object_getvalueof_default(
            x, reinterpret_cast<kro_int *>(w[0]), reinterpret_cast<t_atom **>(w[1]))));
    return true;
}

bool old_call(t_object *x, t_symbol *s, const kro_word *w, void **result, t_object **next)
{
    *result = nullptr;
    if (s == _common_symbols->s_free) {
        freeobject(x);
        return true;
    }
    if (method fn = zgetfn(x, s)) {
        *result = callshape_native(fn, x, w);
        return true;
    }
    const t_objmethod_boxobject_fn boxobject = s_boxobject_fn.load(std::memory_order_acquire);
    if (boxobject && isnewex(x)) {
        t_object *held = boxobject(x);
        if (held && held != x) {
            *next = held;
            return false;
        }
    }
    return true;
}

// One step on x; false with *next when the call moves on to another object.
bool call_step(t_object *x, t_symbol *s, const kro_word *w, void **result, t_object **next)
{
    switch (kind_of(x)) {
    case Kind::obex:
        return obex_call(x, s, w, result, next);
    case Kind::dvn:
        if (obex_dvn_init()) {
            *result = callshape_native2(g_dvn_object_method, x, s, w);
            return true;
        }
        [[fallthrough]];
    default:
        return old_call(x, s, w, result, next);
    }
}

//==============================================================================
// Attribute accessors.

// The accessor in an attribute table for s: "get<name>" asks the getter of
// <name>, anything else the setter of s.
method table_accessor(t_hashtab *table, t_symbol *s, void **attr, kro_int *get)
{
    t_symbol *name = s;
    if (std::strncmp(s->s_name, "get", 3) == 0) {
        name = gensym(s->s_name + 3);
        *get = 1;
    }
    t_object *found = nullptr;
    if (!name || hashtab_lookup(table, name, &found) != KRO_ERR_NONE || !found)
        return nullptr;
    *attr = found;
    t_symbol *which = *get ? _common_symbols->s_get : _common_symbols->s_set;
    return reinterpret_cast<method>(object_method(found, _common_symbols->s_getmethod, which));
}

//==============================================================================
// Per-object methods.

// x's "methods" table, or null.
t_hashtab *own_methods(void *x)
{
    t_object *table = nullptr;
    if (object_obex_lookup(x, _common_symbols->s_methods, &table) != KRO_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

// x's "methods" table, made with 13 slots when missing.
t_hashtab *own_methods_enforce(void *x)
{
    if (t_hashtab *table = own_methods(x))
        return table;
    t_hashtab *table = hashtab_new(k_method_table_slots);
    if (!table)
        return nullptr;
    if (object_obex_store(x, _common_symbols->s_methods, reinterpret_cast<t_object *>(table)) != KRO_ERR_NONE) {
        hashtab_chuck(table);
        return nullptr;
    }
    return table;
}

kro_int store_method(void *x, t_symbol *s, t_object *mo)
{
    t_hashtab *table = own_methods_enforce(x);
    if (!table)
        return KRO_ERR_GENERIC;
    hashtab_store(table, s, mo);
    return KRO_ERR_NONE;
}

kro_int remove_method(void *x, t_symbol *s, bool free_it)
{
    if (!x || !s)
        return KRO_ERR_INVALID_PTR;
    t_hashtab *table = object_obex_get(x) ? own_methods(x) : nullptr;
    if (!table)
        return KRO_ERR_GENERIC;
    if (free_it)
        hashtab_delete(table, s);
    else
        hashtab_chuckkey(table, s);
    return KRO_ERR_NONE;
}


}  // namespace

//==============================================================================
// Native calls.

void *object_method(void *x, const t_symbol *s, ...)
{
    // Nothing is read from the arguments before the early refusals.
    if (!s || !x || !static_cast<t_object *>(x)->o_messlist)
        return object_method_words(x, const_cast<t_symbol *>(s), nullptr);
    kro_word words[OBJECT_METHOD_WORDS];
    va_list ap;
    va_start(ap, s);
    varargs_words(ap, words, 16);
    va_end(ap);
    return object_method_words(x, const_cast<t_symbol *>(s), words);
}

// Everything but a class method of an 'obex' object: the warnings, the
// other kinds of object, attributes and forwarding.
[[gnu::noinline]] static void *object_method_slow(void *x, t_symbol *s, const kro_word *words)
{
    if (!s) {
        object_warn(nullptr, "trying to call NULL method");
        return nullptr;
    }
    t_object *ob = static_cast<t_object *>(x);
    for (int forwards = 0; forwards <= k_max_forwards; ++forwards) {
        if (!ob || !ob->o_messlist) {
            object_warn(nullptr, "method %s called on invalid object", name_of(s));
            return nullptr;
        }
        void *result = nullptr;
        t_object *next = nullptr;
        if (call_step(ob, s, words, &result, &next))
            return result;
        ob = next;
    }
    bug("object_method: \"%s\" forwarded more than %d times", name_of(s), k_max_forwards);
    return nullptr;
}

method object_method_direct(void *x, t_symbol *s)
{
    // class_mess's answer for an 'obex' object, less its special cases (no
    // class, no list, "free": _mess_freemethod's selector), which the full
    // path handles. An object pointing into an older list of its class also
    // goes the full way. A null s reaches the end entry, whose function is
    // null, so it too is left to the full path (and its warning).
    const t_object *ob = static_cast<const t_object *>(x);
    if (!ob || !ob->o_messlist) [[unlikely]]
        return nullptr;
    t_messlist *first = ob->o_messlist;
    const t_messlist &head = first[-1];
    t_class *c = reinterpret_cast<t_class *>(head.m_sym);
    if (tag_of(head) != MESSLIST_TAG_OBEX || !c || s == _mess_freemethod.m_sym) [[unlikely]]
        return nullptr;
    if (class_lookup_usestable(c)) [[unlikely]] {
        const t_messlist *m = class_lookup_table(c, s);
        return m ? m->m_fun : nullptr;
    }
    if (c->c_messlist != first - 1) [[unlikely]]
        return nullptr;
    return class_lookup_scan(first, s)->m_fun;
}

void *object_method_words(void *x, t_symbol *s, const kro_word words[OBJECT_METHOD_WORDS])
{
    if (method fn = object_method_direct(x, s)) [[likely]]
        return callshape_native(fn, x, words);
    return object_method_slow(x, s, words);
}

//==============================================================================
// Calls with atoms.

kro_int object_method_typed(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    if (!s && ac > 0 && av) {
        if (av[0].a_type == A_SYM && av[0].a_w.w_sym) {
            s = av[0].a_w.w_sym;
            ++av;
            --ac;
        } else {
            s = ps_list;
        }
    }
    t_object *ob = static_cast<t_object *>(x);
    return object_method_typedfun(x, typedmess_lookup(ob, s, 0), s, ac, av, rv);
}

kro_int object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    if (rv) {
        rv->a_type = A_NOTHING;
        std::memset(&rv->a_w, 0, sizeof rv->a_w);
    }
    if (!mp || !mp->m_fun)
        return KRO_ERR_GENERIC;
    const unsigned code = static_cast<unsigned char>(mp->m_type[0]);
    if (ac < 0 || !av)
        ac = 0;
    t_object *ob = static_cast<t_object *>(x);
    switch (code) {
    case A_GIMME:
        // Through typedmess_fun, which also serves the object creator.
        typedmess_fun(ob, mp, s, ac, av);
        return KRO_ERR_NONE;
    case A_CANT:
        return KRO_ERR_GENERIC;
    case A_GIMMEBACK:
        if (!rv)
            return KRO_ERR_GENERIC;
        return static_cast<kro_int>(
            reinterpret_cast<kro_word>(callshape_cast<t_gimmeback_fn>(mp->m_fun)(x, s, ac, av, rv)));
    default:
        if (code >= A_ACCESSOR_FIRST && code <= A_ACCESSOR_LAST) {
            callshape_cast<t_gimme_fn>(mp->m_fun)(x, s, ac, av);
            return KRO_ERR_NONE;
        }
        typedmess_fun(ob, mp, s, ac, av);
        return KRO_ERR_NONE;
    }
}

//==============================================================================
// Handing out functions.

method object_getmethod(void *x, t_symbol *s)
{
    t_object *ob = static_cast<t_object *>(x);
    if (!ob || !ob->o_messlist || !s)
        return method_false_fn();
    switch (kind_of(ob)) {
    case Kind::obex: {
        method fn = class_method(class_of(ob), s);
        if (fn && fn != method_false_fn())
            return fn;
        void *attr = nullptr;
        kro_int get = 0;
        method accessor = object_attr_method(x, s, &attr, &get);
        return accessor ? accessor : method_false_fn();
    }
    case Kind::dvn:
        if (obex_dvn_init()) {
            using getmethod_fn = method (*)(void *, t_symbol *);
            return callshape_cast<getmethod_fn>(g_dvn_object_getmethod)(x, s);
        }
        [[fallthrough]];
    default:
        if (s == _common_symbols->s_free)
            return as_method(&freeobject);
        return zgetfn(ob, s);
    }
}

method class_attr_method(t_class *c, t_symbol *s, void **attr, kro_int *get)
{
    void *attr_unused = nullptr;
    kro_int get_unused = 0;
    attr = attr ? attr : &attr_unused;
    get = get ? get : &get_unused;
    *attr = nullptr;
    *get = 0;
    if (!c || !s || !s->s_name || !c->c_attributes)
        return nullptr;
    return table_accessor(c->c_attributes, s, attr, get);
}

method object_attr_method(void *x, t_symbol *s, void **attr, kro_int *get)
{
    void *attr_unused = nullptr;
    kro_int get_unused = 0;
    attr = attr ? attr : &attr_unused;
    get = get ? get : &get_unused;
    *attr = nullptr;
    *get = 0;
    t_class *c = class_of(static_cast<t_object *>(x));
    if (!c || !s || !s->s_name || (c->c_flags & CLASS_FLAG_NOATTRIBUTES))
        return nullptr;
    if (method accessor = class_attr_method(c, s, attr, get))
        return accessor;
    t_object *local = nullptr;
    if (object_obex_lookup(x, _common_symbols->s_attributes, &local) != KRO_ERR_NONE || !local)
        return nullptr;
    *get = 0;
    return table_accessor(reinterpret_cast<t_hashtab *>(local), s, attr, get);
}

//==============================================================================
// The value of an object.

kro_int object_getvalueof(void *x, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return KRO_ERR_INVALID_PTR;
    return static_cast<kro_int>(reinterpret_cast<kro_word>(object_method(x, _common_symbols->s_getvalueof, ac, av)));
}

kro_int object_setvalueof(void *x, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return KRO_ERR_INVALID_PTR;
    return static_cast<kro_int>(reinterpret_cast<kro_word>(object_method(x, _common_symbols->s_setvalueof, ac, av)));
}

kro_int object_getvalueof_default(void *x, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return KRO_ERR_INVALID_PTR;
    if (*ac <= 0 || !*av) {
        t_atom *block = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!block)
            return KRO_ERR_GENERIC;
        *av = block;
    }
    // "object (" + name + ")" in 256 bytes: a long name is cut, at a UTF-8
    // character boundary, so that the text stays whole.
    static const char k_prefix[] = "object (";
    constexpr size_t room = k_valueof_text - (sizeof k_prefix - 1) - 2;
    const t_class *c = class_of(static_cast<t_object *>(x));
    const char *name = c && c->c_sym && c->c_sym->s_name ? c->c_sym->s_name : "";
    size_t len = std::strlen(name);
    if (len > room) {
        len = room;
        while (len > 0 && (static_cast<unsigned char>(name[len]) & 0xC0) == 0x80)
            --len;
    }
    char text[k_valueof_text];
    std::snprintf(text, sizeof text, "%s%.*s)", k_prefix, static_cast<int>(len), name);
    *ac = 1;
    atom_setsym(*av, gensym(text));
    return KRO_ERR_NONE;
}

kro_int object_sendbox(void *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *box = nullptr;
    if (!x || object_obex_lookup(x, _common_symbols->s_hash_B, &box) != KRO_ERR_NONE || !box)
        return KRO_ERR_GENERIC;
    if (ac < 1 || !av || av[0].a_type != A_SYM || !av[0].a_w.w_sym || !av[0].a_w.w_sym->s_name ||
        !av[0].a_w.w_sym->s_name[0])
        return KRO_ERR_GENERIC;
    return object_method_typed(box, av[0].a_w.w_sym, ac - 1, av + 1, nullptr);
}

//==============================================================================
// Per-object methods.

kro_int object_addmethod(void *x, method m, const char *name, ...)
{
    if (!x || !name)
        return KRO_ERR_INVALID_PTR;
    char codes[k_max_codes + 1] = {0};
    va_list ap;
    va_start(ap, name);
    varargs_typecodes(ap, codes, k_max_codes);
    va_end(ap);
    t_object *mo = method_object_new(m, name, codes[0], codes[1], codes[2], codes[3], codes[4], codes[5],
                                     codes[6], 0);
    if (!mo)
        return KRO_ERR_NONE;
    // The object's sticky method attributes become mo's own attributes.
    t_object *sticky = nullptr;
    if (object_obex_lookup(x, _common_symbols->s_sticky_method, &sticky) == KRO_ERR_NONE && sticky)
        object_attrhash_apply(mo, reinterpret_cast<t_hashtab *>(sticky));
    if (object_sticky(x, _common_symbols->s_methods, gensym(name), mo) != KRO_ERR_NONE)
        object_free(mo);
    return KRO_ERR_NONE;
}

kro_int object_addmethod_object(void *x, t_object *mo)
{
    if (!x || !mo)
        return KRO_ERR_INVALID_PTR;
    t_messlist *entry = method_object_getmesslist(mo);
    if (!entry || !entry->m_sym)
        return KRO_ERR_INVALID_PTR;
    return store_method(x, entry->m_sym, mo);
}

kro_int object_chuckmethod(void *x, t_symbol *s)
{
    return remove_method(x, s, false);
}

kro_int object_deletemethod(void *x, t_symbol *s)
{
    return remove_method(x, s, true);
}

t_object *object_getmethod_object(void *x, t_symbol *s)
{
    if (!x || !s)
        return nullptr;
    t_object *mo = nullptr;
    if (t_hashtab *table = own_methods(x); table && hashtab_lookup(table, s, &mo) == KRO_ERR_NONE && mo)
        return mo;
    return class_getmethod_object(class_of(static_cast<t_object *>(x)), s);
}

//==============================================================================
// Hooks.

void object_method_setboxobjectfn(t_objmethod_boxobject_fn fn)
{
    s_boxobject_fn.store(fn, std::memory_order_release);
}

// Declared in obex/attr_internal.h: the attribute calls follow object boxes too.
t_object *object_method_boxobject(t_object *box)
{
    const t_objmethod_boxobject_fn boxobject = s_boxobject_fn.load(std::memory_order_acquire);
    if (!boxobject || !box || !isnewex(box))
        return nullptr;
    t_object *held = boxobject(box);
    return held != box ? held : nullptr;
}
