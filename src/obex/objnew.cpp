// objnew.cpp - allocating, making by name, cloning and freeing objects, and
// the class "object_reference".
//
// Invariant: every object that object_alloc hands out has a header whose
// method-list pointer designates the entry after its class's head entry and
// whose magic word is OBJ_MAGIC; its inlet and outlet lists (full header)
// are null; its extension-table word (classes with a positive extension
// offset) is either null or a table of its own. An instance is never smaller
// than its header: a class whose size cannot hold it makes no instances.
#include "kro/objnew.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "obex/obex_internal.h"
#include "obex/objmethod_internal.h"
#include "kernel/memheap.h"
#include "kernel/varargs.h"
#include "obex/dictext_internal.h"
#include "kernel/dispatch_internal.h"
#include "obex/objnew_internal.h"

// The 16-word shape every native constructor is called through; a callee
// declaring fewer parameters ignores the rest.
typedef void *(*t_native16)(kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word,
                            kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word, kro_word);
// The shape of a menu constructor.
typedef void *(*t_native4)(kro_word, kro_word, kro_word, kro_word);

//==============================================================================
// Allocating.

// Bytes of the header instances of c start with.
static kro_int header_size(const t_class *c)
{
    return c->c_tiny ? kro_int(OBJ_TINY_HEADER_SIZE) : kro_int(sizeof(t_object));
}

// Whether the class's extension-table word lies wholly inside an instance.
static bool obexoffset_fits(const t_class *c)
{
    return c->c_obexoffset >= header_size(c) &&
           c->c_obexoffset <= kro_int(c->c_size) - kro_int(sizeof(t_object *));
}

static void obexword_store(t_object *x, const t_class *c, t_object *table)
{
    std::memcpy(reinterpret_cast<char *>(x) + c->c_obexoffset, &table, sizeof table);
}

// Refuses classes whose instances could not hold what object_alloc writes.
static bool class_can_allocate(const t_class *c)
{
    // No header is larger than the full one: a class with a method list and
    // room for it passes both tests below.
    if (c->c_messlist && c->c_size >= kro_int(sizeof(t_object))) [[likely]]
        return true;
    if (!c->c_messlist) {
        error("object_alloc: %s: class has no method list", c->c_sym ? c->c_sym->s_name : "?");
        return false;
    }
    if (c->c_size < header_size(c)) {
        error("object_alloc: %s: instance size %d cannot hold the object header",
              c->c_sym ? c->c_sym->s_name : "?", int(c->c_size));
        return false;
    }
    return true;
}

// Records the patcher ("#P") and, unless x is a box itself, the box ("#B")
// being built, when something is bound to those symbols.
static void box_origin_store(t_object *x, const t_class *c)
{
    t_object *patcher = _common_symbols->s_hash_P->s_thing;
    if (patcher)
        object_obex_storeflags(x, _common_symbols->s_hash_P, patcher, 0);
    if (c->c_flags & CLASS_FLAG_UIOBJECT)
        return;
    t_object *box = _common_symbols->s_hash_B->s_thing;
    if (box)
        object_obex_storeflags(x, _common_symbols->s_hash_B, box, 0);
}

// Hangs a new extension table on x where its class keeps it inside
// instances. An offset outside the instance is refused (no table).
static void obex_attach(t_object *x, t_class *c)
{
    if (c->c_obexoffset <= 0)
        return;
    if (!obexoffset_fits(c)) {
        error("object_alloc: %s: extension offset %d lies outside its %d bytes", c->c_sym->s_name,
              int(c->c_obexoffset), int(c->c_size));
        return;
    }
    obexword_store(x, c, obex_new());
}

// memset(p, 0, n) without a call for the short bodies most classes have: two
// stores of 16 (or 8) bytes, overlapping when n is less than twice that,
// clear exactly the bytes p .. p + n - 1 for n of 8 .. 32.
static void body_clear(char *p, size_t n)
{
    if (n >= 16 && n <= 32) {
        std::memset(p, 0, 16);
        std::memset(p + n - 16, 0, 16);
    } else if (n >= 8 && n < 16) {
        std::memset(p, 0, 8);
        std::memset(p + n - 8, 0, 8);
    } else {
        std::memset(p, 0, n);
    }
}

// Writes the header of a new instance x of c and clears its body unless the
// class asks not to be zeroed.
static void instance_clear(t_object *x, const t_class *c)
{
    // Size and header are read before the stores into x, which cannot change them.
    const kro_int size = c->c_size;
    const kro_int header = header_size(c);
    x->o_messlist = c->c_messlist + 1;
    x->o_magic = OBJ_MAGIC;
    if (!c->c_tiny) {
        x->o_inlet = nullptr;
        x->o_outlet = nullptr;
    }
    if (!(c->c_flags & CLASS_FLAG_DO_NOT_ZERO) && size > header)
        body_clear(reinterpret_cast<char *>(x) + header, size_t(size - header));
}

// instance_clear, and for classes that ask not to be zeroed at least an
// empty table word: never a stale table pointer left behind.
static void instance_fill(t_object *x, const t_class *c)
{
    instance_clear(x, c);
    if ((c->c_flags & CLASS_FLAG_DO_NOT_ZERO) && c->c_obexoffset > 0 && obexoffset_fits(c))
        obexword_store(x, c, nullptr);
}

// Whether a new instance of c needs no more than instance_clear: the
// extension layer is up (no "too early" line), and the class has no table
// word of its own (offset 0: the table, if any, hangs on an inlet made
// later) and is no box, so instance_fill stores no table word and
// obex_attach and box_origin_store would do nothing.
static bool instance_is_plain(const t_class *c)
{
    return c->c_obexoffset <= 0 && !(c->c_flags & CLASS_FLAG_BOX) && _obex_init;
}

// The extension table and the box origin of a new instance x of c.
static void instance_extend(t_object *x, t_class *c)
{
    if (c->c_tiny && c->c_obexoffset < 1)
        return;
    obex_attach(x, c);
    if (c->c_flags & CLASS_FLAG_BOX)
        box_origin_store(x, c);
}

// Fills a new instance x of c that needs more than instance_clear -> x. Out
// of line, so that object_alloc's common path saves no registers for it.
[[gnu::noinline]] static void *instance_complete(t_object *x, t_class *c)
{
    instance_fill(x, c);
    if (!_obex_init) {
        cpost("trying to do this too early\n");
        return x;
    }
    instance_extend(x, c);
    return x;
}

void *object_alloc(t_class *c)
{
    if (!c || !class_can_allocate(c))
        return nullptr;
    t_object *x = static_cast<t_object *>(memoryheap_newptr(c->c_size));  // sysmem_newptr, inline
    if (!x) [[unlikely]]
        return nullptr;
    if (instance_is_plain(c)) [[likely]] {
        instance_clear(x, c);
        return x;
    }
    return instance_complete(x, c);
}

void *object_alloc_extra(t_class *c, kro_int extra)
{
    if (!c || extra < 0 || !class_can_allocate(c) || c->c_size > INT32_MAX - extra)
        return nullptr;
    t_object *x = static_cast<t_object *>(sysmem_newptr(c->c_size + extra));
    if (!x)
        return nullptr;
    if (instance_is_plain(c)) {
        instance_clear(x, c);
        return x;
    }
    return instance_complete(x, c);
}

void object_zero(void *x)
{
    t_class *c = object_class(x);
    if (!c)
        return;
    kro_int header = header_size(c);
    if (c->c_size > header)
        std::memset(static_cast<char *>(x) + header, 0, size_t(c->c_size - header));
}

//==============================================================================
// Making objects by name.

void *object_new_words(t_symbol *name_space, t_symbol *classname, const kro_word w[16])
{
    t_class *c = class_findbyname(name_space, classname);
    if (!c || !c->c_newmess || !c->c_newmess->m_fun)
        return nullptr;
    t_native16 fn = fn_cast<t_native16>(c->c_newmess->m_fun);
    return fn(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14],
              w[15]);
}

void *object_new(t_symbol *name_space, const t_symbol *classname, ...)
{
    kro_word words[16];
    va_list ap;
    va_start(ap, classname);
    varargs_words(ap, words, 16);
    va_end(ap);
    return object_new_words(name_space, const_cast<t_symbol *>(classname), words);
}

void *object_new_typed(t_symbol *name_space, t_symbol *classname, kro_int ac, t_atom *av)
{
    return object_new_typed_flags(name_space, classname, ac, av, 0);
}

// The constructor entry to send atoms to: the class's own, or its typed
// wrapper "new" when the own entry takes native arguments only.
static t_messlist *typed_constructor(t_class *c)
{
    t_messlist *entry = c->c_newmess;
    if (entry->m_type[0] == A_CANT) {
        t_messlist *wrapper = class_typedwrapper_get(c, _common_symbols->s_new);
        if (wrapper)
            return wrapper;
    }
    return entry;
}

// Leading atoms that a class's "stdargs" method receives: all of them for
// classes that ask for all (or when the caller's flags hold 1), else those
// before the first "@" attribute name.
static kro_int stdargs_count(const t_class *c, kro_int ac, t_atom *av, kro_int flags)
{
    if ((c->c_flags & CLASS_FLAG_STDARGS_ALL) || (flags & 1))
        return ac;
    return attr_args_offset(static_cast<int16_t>(ac), av);
}

// Enters the creation arguments into d: the class's "stdargs" method takes
// the ordinary ones, then every "@name values" setting is stored.
static void dictionary_takeargs(t_class *c, t_dictionary *d, t_symbol *classname, kro_int ac, t_atom *av,
                                kro_int flags)
{
    typedef kro_int (*t_stdargs_fn)(t_dictionary *, t_symbol *, kro_int, t_atom *);
    method stdargs = class_method(c, ps_stdargs);
    if (stdargs && stdargs != fn_cast<method>(&method_false))
        fn_cast<t_stdargs_fn>(stdargs)(d, classname, stdargs_count(c, ac, av, flags), av);
    attr_args_dictionary(d, static_cast<int16_t>(ac), av);
}

// Makes an object of a class constructed from a dictionary: the caller's
// dictionary in the first atom (completed with the class defaults it lacks;
// it stays the caller's), or a copy of the class prototype freed afterwards.
static void *object_new_fromdictionary(t_class *c, t_symbol *classname, kro_int ac, t_atom *av, kro_int flags)
{
    t_dictionary *made = nullptr;
    t_dictionary *d = object_dictionaryarg(ac, av);
    if (d) {
        dictionary_copyunique_defaults(d, c);
        ac--;
        av++;
    } else if (!(d = made = class_cloneprototype(c))) {
        return nullptr;
    }
    if (ac > 0)
        dictionary_takeargs(c, d, classname, ac, av, flags);
    t_atom arg;
    atom_setobj(&arg, d);
    void *x = typedmess_fun(g_kro_qnewobj, typed_constructor(c), classname, 1, &arg);
    if (made)
        object_free(made);
    return x;
}

void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, kro_int ac, t_atom *av, kro_int flags)
{
    t_class *c = class_findbyname(name_space, classname);
    if (!c || !c->c_newmess)
        return nullptr;
    if (!g_kro_qnewobj) {
        error("%s: objects cannot be made before the object creator exists", classname->s_name);
        return nullptr;
    }
    if (c->c_flags & CLASS_FLAG_NEWDICTIONARY)
        return object_new_fromdictionary(c, classname, ac, av, flags);
    return typedmess_fun(g_kro_qnewobj, typed_constructor(c), classname, static_cast<int16_t>(ac), av);
}

void *object_new_menufun(t_symbol *name_space, t_symbol *classname, kro_word w1, kro_word w2, kro_word w3,
                         kro_word w4)
{
    t_class *c = class_findbyname(name_space, classname);
    if (!c || !c->c_menufun)
        return nullptr;
    return fn_cast<t_native4>(c->c_menufun)(w1, w2, w3, w4);
}

//==============================================================================
// Freeing.

kro_int object_free(void *x)
{
    if (!x || !static_cast<t_object *>(x)->o_messlist)
        return KRO_ERR_INVALID_PTR;
    freeobject(static_cast<t_object *>(x));
    return KRO_ERR_NONE;
}

//==============================================================================
// Cloning.

t_object *object_clone(t_object *x)
{
    if (!x)
        return nullptr;
    return static_cast<t_object *>(object_method(x, ps_object_clone));
}

kro_int class_clonable(t_class *c)
{
    return class_method(c, ps_object_clone) != fn_cast<method>(&method_false) ? 1 : 0;
}

kro_int object_clonable(t_object *x) { return class_clonable(object_class(x)); }

// Gives the clone copies of the source's local attributes (the clone's
// own extension table gets clones of the attribute objects; nothing is
// shared).
static void clone_local_attributes(t_object *source, t_object *clone)
{
    t_object *local = nullptr;
    if (object_obex_lookup(source, _common_symbols->s_attributes, &local) == KRO_ERR_NONE && local)
        object_attrhash_apply(clone, reinterpret_cast<t_hashtab *>(local));
}

t_object *object_clone_generic(t_object *x)
{
    t_class *c = object_class(x);
    if (!c)
        return nullptr;
    t_object *y = static_cast<t_object *>(object_alloc(c));
    if (!y)
        return nullptr;
    // The class's fields follow the header; the clone keeps its own header
    // and its own extension table.
    t_object *own_table = nullptr;
    bool keeps_table = c->c_obexoffset > 0 && obexoffset_fits(c);
    if (keeps_table)
        std::memcpy(&own_table, reinterpret_cast<char *>(y) + c->c_obexoffset, sizeof own_table);
    kro_int header = header_size(c);
    std::memcpy(reinterpret_cast<char *>(y) + header, reinterpret_cast<char *>(x) + header,
                size_t(c->c_size - header));
    if (keeps_table)
        obexword_store(y, c, own_table);
    clone_local_attributes(x, y);
    return y;
}

//==============================================================================
// "object_reference": an object standing for another one.

namespace {

struct t_object_reference {
    t_object r_ob;          // header
    t_object *r_reference;  // the object referred to; not owned
};

// The class, once object_reference_init ran (main thread, start-up); never freed.
t_class *s_object_reference_class = nullptr;

using kro_native::as_method;

}  // namespace

t_object *object_reference_new(t_object *o)
{
    t_object_reference *x = static_cast<t_object_reference *>(object_alloc(s_object_reference_class));
    if (!x)
        return nullptr;
    x->r_reference = o;
    return &x->r_ob;
}

// "decorator": the object every message the reference does not understand goes to.
static t_object *object_reference_decorator(t_object_reference *x) { return x->r_reference; }

static void object_reference_free(t_object_reference *x) { (void)x; }

void object_reference_init(void)
{
    if (s_object_reference_class)
        return;
    t_class *c = class_new("object_reference", as_method(&object_reference_new), as_method(&object_reference_free),
                           sizeof(t_object_reference), nullptr, A_CANT, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(&object_reference_decorator), "decorator", A_CANT, 0);
    class_addmethod(c, as_method(&object_clone_generic), "object_clone", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_object_reference_class = c;
}
