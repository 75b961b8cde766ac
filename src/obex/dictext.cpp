// dictext.cpp - dictionaries from text and from attribute values, class
// prototypes, new boxes from dictionaries, and placeholder replacement.
//
// Invariant: every walk over a dictionary's entries follows its insertion
// order (never the hash table's slot order), so results do not depend on
// where keys happen to hash. Temporary atoms and key lists made here are
// freed before returning; dictionaries handed out belong to the caller,
// prototypes to their class.
#include "kro/dictext.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kernel/settingsupcalls.h"
#include "obex/dictionary_internal.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"
#include "obex/dictext_internal.h"
#include "obex/attrattr_internal.h"

using kro_native::as_method;

namespace {

// Bytes of the text that dictionary_vsprintf and dictionary_fromboxtext build.
constexpr size_t TEXT_BUFFER = 4096;
// Most atoms a text may give: the count travels as a signed 16-bit number.
constexpr kro_int MAX_TEXT_ATOMS = 32767;

}  // namespace

//==============================================================================
// Text to dictionary.

t_dictionary *dictionary_fromtext(const char *text)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    // More atoms than a 16-bit count holds are cut, not wrapped around.
    attr_args_dictionary(d, static_cast<int16_t>(ac < MAX_TEXT_ATOMS ? ac : MAX_TEXT_ATOMS), av);
    if (av)
        sysmem_freeptr(av);
    return d;
}

t_dictionary *dictionary_vsprintf(const char *fmt, va_list args)
{
    char text[TEXT_BUFFER];
    vsnprintf_zero(text, sizeof text, fmt ? fmt : "", args);
    return dictionary_fromtext(text);
}

t_dictionary *dictionary_sprintf(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_dictionary *d = dictionary_vsprintf(fmt, args);
    va_end(args);
    return d;
}

// Appends text to out (of size bytes, at length *used) with a backslash
// before each double quote, stopping where the next piece would leave no
// room for reserve more bytes and the terminating zero.
static void append_escaped(char *out, size_t size, size_t *used, const char *text, size_t reserve)
{
    for (; *text; text++) {
        const size_t piece = *text == '"' ? 2 : 1;
        if (*used + piece + reserve + 1 > size)
            break;
        if (*text == '"')
            out[(*used)++] = '\\';
        out[(*used)++] = *text;
    }
    out[*used] = 0;
}

t_dictionary *dictionary_fromboxtext(const char *text)
{
    if (!text)
        text = "";
    char buffer[TEXT_BUFFER];
    if (std::strncmp(text, "newobj", 6) == 0) {
        snprintf_zero(buffer, sizeof buffer, "@kroclass %s", text);
        return dictionary_fromtext(buffer);
    }
    static const char head[] = "@kroclass newobj @text \"";
    std::memcpy(buffer, head, sizeof head);
    size_t used = sizeof head - 1;
    append_escaped(buffer, sizeof buffer, &used, text, 1);
    buffer[used++] = '"';
    buffer[used] = 0;
    return dictionary_fromtext(buffer);
}

//==============================================================================
// New boxes.

t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d)
{
    if (!patcher || !d)
        return nullptr;
    t_atom arg;
    t_atom result;
    atom_setobj(&arg, d);
    atom_setobj(&result, nullptr);
    if (object_method_typed(patcher, _common_symbols->s_newobject, 1, &arg, &result) != KRO_ERR_NONE)
        return nullptr;
    return static_cast<t_object *>(atom_getobj(&result));
}

// Wraps box (taken over) under "box" in a new outer dictionary, asks the
// patcher for the object and frees both dictionaries.
static t_object *newobject_frombox(t_object *patcher, t_dictionary *box)
{
    if (!box)
        return nullptr;
    t_dictionary *outer = dictionary_new();
    if (!outer) {
        object_free(box);
        return nullptr;
    }
    dictionary_appenddictionary(outer, _common_symbols->s_box, &box->d_obj);
    t_object *x = newobject_fromdictionary(patcher, outer);
    object_free(outer);
    return x;
}

t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    t_dictionary *box = dictionary_vsprintf(fmt, args);
    va_end(args);
    return newobject_frombox(patcher, box);
}

t_object *newobject_fromboxtext(t_object *patcher, const char *text)
{
    return newobject_frombox(patcher, dictionary_fromboxtext(text));
}

//==============================================================================
// Attributes.

kro_int dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj)
{
    return dictionary_appendattribute_frozen(d, key, attrname, 0, obj);
}

// An object an attribute points to belongs to the attribute's owner, not
// to the dictionary the value is copied into: it is entered as a reference,
// so freeing the dictionary leaves it alone.
static kro_int value_flags(const t_atom *a) { return a->a_type == A_OBJ ? DICTIONARY_ENTRY_REFERENCE : 0; }

kro_int dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attrname, kro_int frozen,
                                          t_object *obj)
{
    t_object *attr = obj ? object_attr_get(obj, attrname) : nullptr;
    if (!d || !attr)
        return KRO_ERR_GENERIC;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int result = frozen ? object_attr_getvalueof_frozen(obj, attrname, 0, &ac, &av)
                            : object_attr_getvalueof(obj, attrname, &ac, &av);
    if (result == KRO_ERR_NONE) {
        if (ac == 1 && av && !object_classname_compare(attr, _common_symbols->s_attr_offset_array))
            result = dictionary_appendatom_flags(d, key, av, value_flags(av));
        else
            result = dictionary_appendatoms(d, key, av ? ac : 0, av);
    }
    if (av)
        sysmem_freeptr(av);
    return result;
}

// The class prototype as it is (null when the class has none yet).
static t_dictionary *prototype_lookup(t_class *c)
{
    return c ? static_cast<t_dictionary *>(class_extra_lookup(c, _common_symbols->s_prototype)) : nullptr;
}

kro_int dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj)
{
    if (!obj)
        return KRO_ERR_GENERIC;
    if (!d || !dictionary_hasentry(d, key)) {
        d = prototype_lookup(object_class(obj));
        if (!d || !dictionary_hasentry(d, key))
            return KRO_ERR_GENERIC;
    }
    kro_int ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, key, &ac, &av);
    return object_attr_setvalueof(obj, attrname, ac, av);
}

// The keys of d in insertion order.
static std::vector<t_symbol *> keys_in_order(t_dictionary *d)
{
    std::vector<t_symbol *> keys;
    dictionary_funall(d, as_method(+[](t_dictionary_entry *entry, std::vector<t_symbol *> *out) {
                          out->push_back(dictionary_entry_getkey(entry));
                      }),
                      &keys);
    return keys;
}

// Whether atoms (ac of av) may replace the current value (n of cur) of an
// attribute of that style.
static bool fits_style(t_symbol *style, kro_int n, const t_atom *cur, kro_int ac, const t_atom *av)
{
    if (ac != n || !av)
        return false;
    if (n == 1 && style == _common_symbols->s_onoff)
        return av[0].a_type == A_LONG && av[0].a_w.w_long <= 1;
    if (n == 4 && style == _common_symbols->s_rgba) {
        if (av[0].a_type != A_FLOAT)
            return false;
        for (kro_int i = 0; i < 4; i++)
            if (atom_getfloat(&av[i]) > 1.0f)
                return false;
        return true;
    }
    auto numeric = [](int16_t t) { return t == A_LONG || t == A_FLOAT; };
    for (kro_int i = 0; i < n; i++) {
        const int16_t a = av[i].a_type, b = cur[i].a_type;
        if (a != b && !(numeric(a) && numeric(b)))
            return false;
    }
    return true;
}

// The key of the first entry of d, in insertion order, that fits the
// attribute's style and current value; null when none does.
static t_symbol *first_fitting_key(t_dictionary *d, t_object *obj, t_symbol *attrname, t_object *attr)
{
    t_symbol *style = object_attr_getsym(attr, _common_symbols->s_style);
    kro_int n = 0;
    t_atom *cur = nullptr;
    object_attr_getvalueof(obj, attrname, &n, &cur);
    if (!cur)
        n = 0;
    t_symbol *found = nullptr;
    for (t_symbol *key : keys_in_order(d)) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(d, key, &ac, &av) == KRO_ERR_NONE && fits_style(style, n, cur, ac, av)) {
            found = key;
            break;
        }
    }
    if (cur)
        sysmem_freeptr(cur);
    return found;
}

kro_int dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attrname)
{
    if (!d || !obj || !attrname)
        return KRO_ERR_GENERIC;
    t_symbol *key = attrname;
    if (!dictionary_hasentry(d, attrname)) {
        t_object *attr = object_attr_get(obj, attrname);
        key = attr ? first_fitting_key(d, obj, attrname, attr) : nullptr;
        if (!key)
            return KRO_ERR_GENERIC;
    }
    kro_int ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, key, &ac, &av);
    return object_attr_setvalueof(obj, attrname, ac, av);
}

//==============================================================================
// Class prototypes.

t_dictionary *dictionary_prototypefromclass(t_class *c)
{
    if (!c)
        return nullptr;
    if (t_dictionary *p = prototype_lookup(c))
        return p;
    t_dictionary *p = dictionary_new();
    if (!p)
        return nullptr;
    dictionary_readonly(p, 1);
    if (class_extra_store(c, _common_symbols->s_prototype, p) != KRO_ERR_NONE) {
        object_free(p);
        return nullptr;
    }
    return p;
}

// What dictionary_copyunique_defaults works with for one prototype entry.
struct copy_defaults_job {
    t_dictionary *dest;  // dictionary being completed; not owned
    t_class *c;          // the class whose prototype is walked; not owned
};

// Appends one prototype entry, whose key the job's dictionary lacks, to it.
static void copy_default_entry(t_dictionary_entry *entry, copy_defaults_job *job)
{
    t_symbol *key = dictionary_entry_getkey(entry);
    t_atom value;
    // Without the object defaults (a program of the lower rooms alone) the
    // prototype's own value stands.
    auto stored = kro_settingsupcalls.defaults_getvalueatom;
    if (!stored || stored(class_nameget(job->c), key, &value) != 0)
        dictionary_entry_getvalue(entry, &value);
    if (value.a_type != A_OBJ) {
        dictionary_appendatom_absent(job->dest, key, &value);
        return;
    }
    t_object *clone = value.a_w.w_obj ? object_clone(value.a_w.w_obj) : nullptr;
    if (!clone) {
        t_symbol *name = class_nameget(job->c);
        cpost("dictionary_copyunique_defaults_cb: non-clonable entity for key %s; class is %s\n", key->s_name,
              name ? name->s_name : "<NULL>");
        atom_setobj(&value, nullptr);
        dictionary_appendatom(job->dest, key, &value);
        return;
    }
    atom_setobj(&value, clone);
    dictionary_appendatom_absent(job->dest, key, &value);
}

kro_int dictionary_copyunique_defaults(t_dictionary *d, t_class *c)
{
    if (!d || !c)
        return KRO_ERR_GENERIC;
    // An object default of the class (the user's or the factory's) takes
    // the place of the prototype's value.
    t_dictionary *prototype = prototype_lookup(c);
    if (!prototype)
        return KRO_ERR_NONE;
    // The prototype's keys d lacks are all found before any is appended, so
    // that d does not change between its searches (its list then answers most
    // lacking keys from its key filter). Each appended key is one of the
    // prototype's, each once, so a key found lacking stays so until appended.
    std::vector<t_dictionary_entry *> lacking = dictionary_entries(prototype);
    std::erase_if(lacking, [d](t_dictionary_entry *entry) { return dictionary_hasentry(d, dictionary_entry_getkey(entry)); });
    copy_defaults_job job = {d, c};
    for (t_dictionary_entry *entry : lacking)
        copy_default_entry(entry, &job);
    return KRO_ERR_NONE;
}

t_dictionary *class_cloneprototype(t_class *c)
{
    if (!c)
        return nullptr;
    t_dictionary *p = prototype_lookup(c);
    t_dictionary *copy = p ? reinterpret_cast<t_dictionary *>(object_clone(&p->d_obj)) : dictionary_new();
    if (copy)
        dictionary_readonly(copy, 1);
    return copy;
}

t_dictionary *object_dictionaryarg(kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || !atomisdictionary(av))
        return nullptr;
    return static_cast<t_dictionary *>(atom_getobj(av));
}

//==============================================================================
// Placeholders.

// The text an atom shows: a string object's own text, else the atom's text.
static const char *atom_text(const t_atom *a)
{
    if (atomisstring(a)) {
        const char *text = string_getptr(static_cast<t_string *>(atom_getobj(a)));
        return text ? text : "";
    }
    return atom_string(a);
}

// A string object atom of the copy becomes the symbol of its text; with
// free_it the string (no longer held by the dictionary) is freed.
static void string_to_symbol(t_atom *a, bool free_it)
{
    if (!atomisstring(a))
        return;
    auto *s = static_cast<t_string *>(atom_getobj(a));
    const char *text = string_getptr(s);
    atom_setsym(a, gensym(text ? text : ""));
    if (free_it)
        object_free(s);
}

// Replaces the placeholders of entry atom i; true when its text changed.
static bool replace_one(t_atom *entry, t_atom *before, kro_int argc, t_atom *argv, char mark, kro_int keep)
{
    if (!atom_replacearg(entry, argc, argv, mark, keep, 1))
        return false;
    // The entry's old string was replaced (and kept for us): the copy takes
    // its text, and the string goes.
    string_to_symbol(before, true);
    const char *was = before->a_type == A_SYM ? atom_getsym(before)->s_name : atom_string(before);
    return std::strcmp(atom_text(entry), was) != 0;
}

kro_int dictionary_replaceargs(t_dictionary *d, t_symbol *key, kro_int argc, t_atom *argv, char mark,
                               kro_int keep, kro_int *count, t_atom **atoms)
{
    if (!count || !atoms)
        return 0;
    *count = 0;
    *atoms = nullptr;
    kro_int n = 0;
    t_atom *entry = nullptr;
    if (!d || dictionary_getatoms_ext(d, key, 0, &n, &entry) != KRO_ERR_NONE || n < 1 || !entry)
        return 0;
    // The atoms before replacement; most values have no placeholder, so a
    // short value is kept on the stack and goes to the heap only when changed.
    t_atom local[16];
    const bool small = size_t(n) <= std::size(local);
    t_atom *copy = small ? local : static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom))));
    if (!copy)
        return 0;
    std::memcpy(copy, entry, size_t(n) * sizeof(t_atom));
    bool changed = false;
    for (kro_int i = 0; i < n; i++)
        changed |= replace_one(&entry[i], &copy[i], argc, argv, mark, keep);
    if (!changed) {
        if (!small)
            sysmem_freeptr(copy);
        return 0;
    }
    if (small) {
        auto *kept = static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom))));
        if (!kept)
            return 0;
        std::memcpy(kept, local, size_t(n) * sizeof(t_atom));
        copy = kept;
    }
    for (kro_int i = 0; i < n; i++)
        string_to_symbol(&copy[i], false);  // still the dictionary's
    *count = n;
    *atoms = copy;
    return 1;
}
