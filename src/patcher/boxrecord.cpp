// boxrecord.cpp - the box record: the keys the box base writes into a box's
// dictionary ({"box": {...}} in a patcher document) and the parts of reading
// one that go beyond plain attributes: the box text, "#1"-style patcher
// arguments, the prototype's "rect", instance attributes and frozen
// attributes.
//
// Invariant: whatever a load substitutes stays recoverable for saving. The
// text before substitution is kept as the box's "frozen_text" string; each
// substituted attribute is frozen with its atoms before substitution, and
// "replaced_args" in the record holds them so the caller can give the record
// back unchanged. A value equal to its declared default is left out unless
// the patcher's "imprint" is set. Main thread only. The keys are listed in
// include/patcher/kro/jpatcherdoc.h; the life cycle that calls the readers is in
// jbox.cpp.

#include "kro/jpatcherdoc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kro/atomarray.h"
#include "kro/atombuf.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/kstring.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/dictionary_internal.h"
#include "patcher/jbox_internal.h"
#include "obex/obex_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "settings/defaults_internal.h"
#include "obex/dictext_internal.h"
#include "obex/attrattr_internal.h"

#define SYM(name) (_common_symbols->s_##name)

namespace {

// Atoms handed out by a getter (count-and-array convention), freed on scope exit.
struct OwnedAtoms {
    kro_int ac = 0;     // number of atoms
    t_atom *av = nullptr; // sysmem block, owned
    ~OwnedAtoms()
    {
        if (av)
            sysmem_freeptr(av);
    }
};

t_symbol *sym_freezevalue() { return gensym("freezevalue"); }

// The box's object-level attribute table (extension entry "attributes"), or null. Not owned.
t_hashtab *local_attributes(t_jbox *b)
{
    t_object *table = nullptr;
    if (object_obex_lookup(b, SYM(attributes), &table) != KRO_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_hashtab *>(table);
}

// The names of a hash table's keys (a copy; empty for a null table).
std::vector<t_symbol *> table_keys(t_hashtab *table)
{
    std::vector<t_symbol *> names;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (table && hashtab_getkeys(table, &count, &keys) == KRO_ERR_NONE && keys) {
        names.assign(keys, keys + count);
        sysmem_freeptr(keys);
    }
    return names;
}

bool attr_flag(t_jbox *b, t_symbol *name, t_symbol *attrattr)
{
    return object_attr_attr_getlong(b, name, attrattr) != 0;
}

} // namespace

//==============================================================================
// Default values.

kro_int jbox_isdefaultattribute(t_jbox *b, t_symbol *name)
{
    if (!b || !name || !object_attr_get(b, name))
        return 0;
    if (object_attr_attr_get(b, name, SYM(defaultname)))
        return defaults_comparevalue(reinterpret_cast<t_object *>(b), name) ? 1 : 0;
    OwnedAtoms def, value;
    if (object_attr_attr_getvalueof(b, name, SYM(default), &def.ac, &def.av) != KRO_ERR_NONE || def.ac < 1)
        return 0;
    if (object_attr_getvalueof(b, name, &value.ac, &value.av) != KRO_ERR_NONE || value.ac != def.ac)
        return 0;
    for (kro_int i = 0; i < def.ac; i++)
        if (!atom_equal(&value.av[i], &def.av[i]))
            return 0;
    return 1;
}

//==============================================================================
// Writing the saved attributes.

namespace {

// What one pass of attribute writing needs to know.
struct AttrWriter {
    t_jbox *box;                       // the box written; not owned
    t_dictionary *target;              // where the keys go; not owned
    bool imprint;                      // the patcher's "imprint": defaults are written too
    std::vector<t_symbol *> *frozen;   // names of frozen attributes written, or null (not owned)
};

// Writes one attribute (saved or frozen), unless it holds its default.
void write_attribute(const AttrWriter &w, t_symbol *name, bool saved)
{
    const bool frozen = attr_flag(w.box, name, SYM(frozen));
    if (!frozen && !saved)
        return;
    if (!frozen && !w.imprint && jbox_isdefaultattribute(w.box, name))
        return;
    dictionary_appendattribute_frozen(w.target, name, name, frozen ? 1 : 0, reinterpret_cast<t_object *>(w.box));
    if (frozen && w.frozen)
        w.frozen->push_back(name);
}

// The object-level attributes whose attribute-attribute flag is set.
std::vector<t_symbol *> local_names_with(t_jbox *b, t_symbol *flag)
{
    std::vector<t_symbol *> names;
    for (t_symbol *name : table_keys(local_attributes(b)))
        if (attr_flag(b, name, flag))
            names.push_back(name);
    return names;
}

void write_instance_attributes(const AttrWriter &w)
{
    std::vector<t_symbol *> names = local_names_with(w.box, SYM(instanceattr));
    if (names.empty())
        return;
    t_dictionary *sub = dictionary_new();
    if (!sub)
        return;
    dictionary_readonly(sub, 1);
    dictionary_appenddictionary(w.target, SYM(instance_attributes), &sub->d_obj);
    AttrWriter inner{w.box, sub, w.imprint, nullptr};
    for (t_symbol *name : names)
        write_attribute(inner, name, true);
}

} // namespace

void jbox_appendattributes(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    std::vector<t_symbol *> frozen;
    AttrWriter w{b, d, b->patcher && b->patcher->imprint, &frozen};
    t_class *c = object_class(b);
    for (t_symbol *name : table_keys(c ? c->c_attributes : nullptr))
        write_attribute(w, name, attr_flag(b, name, SYM(save)));
    write_instance_attributes(w);
    if (b->bogus)
        for (t_symbol *name : local_names_with(b, SYM(bogus)))
            write_attribute(w, name, true);
    if (frozen.empty())
        return;
    std::vector<t_atom> names(frozen.size());
    for (size_t i = 0; i < frozen.size(); i++)
        atom_setsym(&names[i], frozen[i]);
    dictionary_appendatoms(d, SYM(frozen_box_attributes), kro_int(names.size()), names.data());
}

//==============================================================================
// Writing the record.

namespace {

// The string object held by "frozen_text", or null. Not owned.
t_string *frozen_text(t_jbox *b)
{
    if (!object_attr_get(b, SYM(frozen_text)))
        return nullptr;
    return reinterpret_cast<t_string *>(object_attr_getobj(b, SYM(frozen_text)));
}

// Appends text under "text" unless it is empty.
void append_text(t_dictionary *d, const char *text)
{
    if (text && *text)
        dictionary_appendstring(d, SYM(text), text);
}

// The box's text buffer as text (into a handle) under "text".
void append_buffer_text(t_dictionary *d, const t_atombuf *text)
{
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return;
    kro_int length = 0;
    if (atombuf_totext(text, h, &length) == 0 && length > 0 && sysmem_resizehandle(h, length + 1) == KRO_ERR_NONE) {
        (*h)[length] = 0;
        append_text(d, *h);
    }
    sysmem_freehandle(h);
}

// Whether the text field's text takes part in the record.
bool field_saves(t_jbox *b)
{
    t_object *field = jbox_textfield(b);
    return field && object_attr_getlong(field, SYM(dontsave)) == 0;
}

void write_text(t_jbox *b, t_dictionary *d)
{
    if (b->text) {
        t_string *frozen = frozen_text(b);
        if (frozen && b->patcher && b->patcher->save_frozen_text)
            append_text(d, string_getptr(frozen));
        else
            append_buffer_text(d, b->text);
        return;
    }
    if (field_saves(b))
        append_text(d, static_cast<const char *>(object_method(b->textfield, SYM(getptr))));
}

// The text field's line count at the size of r (0 when it cannot tell).
kro_int line_count(t_jbox *b, const t_rect &r)
{
    double width = r.width, height = r.height, minwidth = 0, minheight = 0;
    kro_int lines = 0;
    object_method(b->textfield, SYM(getlayoutinfo), kro_int(1), &width, &height, &lines, &minwidth, &minheight);
    return lines;
}

void write_linecounts(t_jbox *b, t_dictionary *d)
{
    if (!field_saves(b))
        return;
    jbox_textsize_resolve(b);
    kro_int lines = line_count(b, b->patching_rect);
    if (lines > 1)
        dictionary_appendlong(d, SYM(linecount), lines);
    const t_rect &pr = b->presentation_rect;
    if (pr.width > 0 && pr.height > 0 && (lines = line_count(b, pr)) > 1)
        dictionary_appendlong(d, SYM(presentation_linecount), lines);
}

// Appends an owned text block under key as a symbol, when it is not empty.
void append_block(t_dictionary *d, t_symbol *key, const char *text)
{
    if (text && *text)
        dictionary_appendsym(d, key, gensym(text));
}

void append_name(t_dictionary *d, t_symbol *key, t_symbol *value)
{
    if (value && value != SYM(empty))
        dictionary_appendsym(d, key, value);
}

// "realclass" for placeholders, else the box's class name.
t_symbol *record_class(t_jbox *b)
{
    t_symbol *real = object_attr_get(b, SYM(realclass)) ? object_attr_getsym(b, SYM(realclass)) : nullptr;
    return (real && real != SYM(empty)) ? real : object_classname(b);
}

} // namespace

void jbox_appendtodictionary(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    dictionary_appendsym(d, SYM(kroclass), record_class(b));
    append_block(d, SYM(hint), b->hint);
    append_block(d, SYM(annotation), b->annotation);
    append_name(d, SYM(varname), b->varname);
    append_name(d, SYM(prototypename), b->prototypename);
    write_text(b, d);
    write_linecounts(b, d);
    jbox_appendattributes(b, d);
    method jsave = jbox_findmethod(b, SYM(jsave));
    if (jsave)
        kro_native::fn_cast<void *(*)(t_jbox *, t_dictionary *)>(jsave)(b, d);
}

//==============================================================================
// Reading: text, arguments, the prototype's rectangle.

namespace {

// The patcher's "arguments" (an instance attribute that a document may give).
void patcher_arguments(t_jbox *b, OwnedAtoms *args)
{
    t_object *p = b->patcher ? &b->patcher->p_ob : nullptr;
    if (p && object_attr_get(p, SYM(arguments)))
        object_attr_getvalueof(p, SYM(arguments), &args->ac, &args->av);
}

// The record's text: "text", or "text" of the sub-dictionary "textfield".
const char *record_text(t_dictionary *d)
{
    const char *text = nullptr;
    if (dictionary_getstring(d, SYM(text), &text) == KRO_ERR_NONE)
        return text;
    t_object *field = nullptr;
    if (dictionary_getdictionary(d, SYM(textfield), &field) == KRO_ERR_NONE && field &&
        dictionary_getstring(reinterpret_cast<t_dictionary *>(field), SYM(text), &text) == KRO_ERR_NONE)
        return text;
    return nullptr;
}

// Keeps text as the box's "frozen_text" string (an invisible object attribute
// made on first use); the box owns the string.
void set_frozen_text(t_jbox *b, const char *text)
{
    if (!object_attr_get(b, SYM(frozen_text))) {
        t_object *attr = attribute_new("frozen_text", SYM(object), 0, nullptr, nullptr);
        if (!attr || object_addattr(b, attr) != KRO_ERR_NONE)
            return;
        object_attr_setinvisible(b, SYM(frozen_text), 1);
    }
    t_object *old = object_attr_getobj(b, SYM(frozen_text));
    t_string *s = string_new(text);
    object_attr_setobj(b, SYM(frozen_text), s);
    if (old)
        object_free(old);
}

// Whether two atom buffers hold equal atoms.
bool same_atoms(const t_atombuf *a, const t_atombuf *b)
{
    if (atombuf_count(a) != atombuf_count(b))
        return false;
    for (int16_t i = 0; i < atombuf_count(a); i++)
        if (!atom_equal(&a->a_argv[i], &b->a_argv[i]))
            return false;
    return true;
}

// Text substitution: the buffer gets the arguments; a changed text keeps its
// form before substitution as "frozen_text".
void substitute_text(t_jbox *b, const char *text, const OwnedAtoms &args)
{
    t_atombuf *before = atombuf_new(atombuf_count(b->text), b->text->a_argv);
    atombuf_replacepoundargs(b->text, args.ac, args.av);
    if (before && !same_atoms(before, b->text))
        set_frozen_text(b, text);
    atombuf_free(before);
}

// Freezes the box's attribute name with the atoms it had before substitution.
void freeze_with(t_jbox *b, t_symbol *name, kro_int ac, t_atom *av)
{
    if (!object_attr_get(b, name) || object_attr_freeze(b, name, 1) != KRO_ERR_NONE)
        return;
    object_attr_attr_setvalueof(b, name, sym_freezevalue(), ac, av);
}

// Whether an atom of a value may be a "#" placeholder: only a symbol or a
// string has text (numbers and other objects are never replaced), and a
// symbol is one only when it begins with "#" and a digit (most are names).
bool may_be_placeholder(const t_atom &a)
{
    if (a.a_type == A_SYM) {
        const char *text = a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
        return text[0] == '#' && text[1] >= '0' && text[1] <= '9';
    }
    return a.a_type == A_OBJ && atomisstring(&a);
}

// The keys whose values may hold a "#" placeholder, in one walk of the record
// (most of a record's values are numbers, which no substitution changes).
std::vector<t_symbol *> placeholder_keys(t_dictionary *d)
{
    std::vector<t_symbol *> keys;
    for (t_dictionary_entry *entry : dictionary_entries(d)) {
        t_atom v;
        dictionary_entry_getvalue(entry, &v);
        kro_int ac = 1;
        t_atom *av = &v;
        if (v.a_type == A_OBJ && atomisatomarray(&v))
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(atom_getobj(&v)), &ac, &av);
        if (std::any_of(av, av + ac, may_be_placeholder))
            keys.push_back(dictionary_entry_getkey(entry));
    }
    return keys;
}

// Substitutes the arguments in every key but "text"; each changed key goes
// into "replaced_args" with its atoms before substitution.
void substitute_keys(t_jbox *b, t_dictionary *d, const OwnedAtoms &args)
{
    struct Change {
        t_symbol *key = nullptr;
        OwnedAtoms before;
    };
    const std::vector<t_symbol *> keys = placeholder_keys(d);
    if (keys.empty())
        return;
    std::vector<Change> changes;
    changes.reserve(keys.size());  // never moved: each keeps its atoms
    for (t_symbol *key : keys) {
        if (key == SYM(text) || key == SYM(replaced_args))
            continue;
        Change &c = changes.emplace_back();
        c.key = key;
        if (!dictionary_replaceargs(d, key, args.ac, args.av, '#', 0, &c.before.ac, &c.before.av))
            changes.pop_back();
    }
    if (changes.empty())
        return;
    // The changed keys are recorded and frozen in the dictionary's key order
    // (each substitution changes only its own key, so doing them first
    // changes nothing else).
    std::vector<const Change *> order;
    for (const Change &c : changes)
        order.push_back(&c);
    if (order.size() > 1) {
        kro_int count = 0;
        t_symbol **keys = nullptr;
        dictionary_getkeys(d, &count, &keys);
        auto place = [&](t_symbol *key) { return std::find(keys, keys + count, key) - keys; };
        std::stable_sort(order.begin(), order.end(),
                         [&](const Change *x, const Change *y) { return place(x->key) < place(y->key); });
        dictionary_freekeys(d, count, keys);
    }
    t_dictionary *replaced = dictionary_new();
    if (replaced)
        dictionary_appenddictionary(d, SYM(replaced_args), &replaced->d_obj);
    for (const Change *c : order) {
        if (replaced)
            dictionary_appendatoms(replaced, c->key, c->before.ac, c->before.av);
        freeze_with(b, c->key, c->before.ac, c->before.av);
    }
}

} // namespace

void jbox_readtext(t_jbox *b, t_dictionary *d)
{
    if (!b || !d)
        return;
    const char *text = record_text(d);
    OwnedAtoms args;
    t_class *c = object_class(b);
    if (!c || class_extra_lookup(c, SYM(prototype)) != d)  // the class's own prototype is never changed
        patcher_arguments(b, &args);
    if (b->text && text) {
        atombuf_text(&b->text, &text, kro_int(std::strlen(text)));
        if (b->text && args.ac > 0)
            substitute_text(b, text, args);
    }
    if (args.ac > 0)
        substitute_keys(b, d, args);
}

void jbox_rectfallback(t_jbox *b, t_dictionary *d)
{
    if (!b || !d || dictionary_hasentry(d, SYM(patching_rect)))
        return;
    t_class *c = object_class(b);
    auto *proto = c ? static_cast<t_dictionary *>(class_extra_lookup(c, SYM(prototype))) : nullptr;
    t_dictionary *source = dictionary_hasentry(d, SYM(rect)) ? d : proto;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!source || dictionary_getatoms(source, SYM(rect), &ac, &av) != KRO_ERR_NONE || ac < 1)
        return;
    if (d == proto) {  // the class's own prototype is read, never changed
        dictionary_getattribute(d, SYM(rect), SYM(patching_rect), reinterpret_cast<t_object *>(b));
        return;
    }
    std::vector<t_atom> copy(av, av + ac);  // the source may be d itself
    dictionary_appendatoms(d, SYM(patching_rect), ac, copy.data());
}

//==============================================================================
// Reading: instance attributes and frozen attributes.

void jbox_getinstanceattributes(t_jbox *b, t_dictionary *d)
{
    t_object *sub = nullptr;
    if (!b || !d || dictionary_getdictionary(d, SYM(instance_attributes), &sub) != KRO_ERR_NONE || !sub)
        return;
    auto *inst = reinterpret_cast<t_dictionary *>(sub);
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(inst, &count, &keys) != KRO_ERR_NONE || !keys)
        return;
    for (kro_int i = 0; i < count; i++) {
        t_object *attr = attribute_new(keys[i]->s_name, nullptr, 0x300, nullptr, nullptr);
        if (!attr || object_addattr(b, attr) != KRO_ERR_NONE)
            continue;
        t_atom on;
        atom_setlong(&on, 1);
        object_attr_addattr_atoms(b, keys[i]->s_name, "instanceattr", SYM(long), 0, 1, &on);
        dictionary_getattribute(inst, keys[i], keys[i], reinterpret_cast<t_object *>(b));
    }
    dictionary_freekeys(inst, count, keys);
}

namespace {

// The pending list of names to freeze when the box is ready (owned by the
// box's extension table), made when make is set.
t_atomarray *pending_list(t_jbox *b, bool make)
{
    t_object *list = nullptr;
    if (object_obex_lookup(b, SYM(frozen_pendingattrs), &list) == KRO_ERR_NONE && list)
        return reinterpret_cast<t_atomarray *>(list);
    if (!make)
        return nullptr;
    t_atomarray *fresh = atomarray_new(0, nullptr);
    if (fresh && object_obex_store(b, SYM(frozen_pendingattrs), &fresh->ob) != KRO_ERR_NONE) {
        object_free(fresh);
        return nullptr;
    }
    return fresh;
}

} // namespace

void jbox_markfrozenattributes(t_jbox *b, t_dictionary *d)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!b || !d || dictionary_getatoms(d, SYM(frozen_box_attributes), &ac, &av) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < ac; i++) {
        t_symbol *name = atom_getsym(&av[i]);
        t_atomarray *list = (name && name != SYM(empty)) ? pending_list(b, true) : nullptr;
        if (!list)
            continue;
        t_atom a;
        atom_setsym(&a, name);
        atomarray_appendatom(list, &a);
    }
}

// An attribute that the argument substitution froze keeps its value before
// substitution; only the others freeze their value of now.
void jbox_process_frozen_pendingattrs(t_jbox *b)
{
    t_atomarray *list = b ? pending_list(b, false) : nullptr;
    if (!list)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms(list, &ac, &av);
    for (kro_int i = 0; i < ac; i++) {
        t_symbol *name = atom_getsym(&av[i]);
        if (name && !attr_flag(b, name, SYM(frozen)))
            object_attr_freeze(b, name, 1);
    }
    object_obex_chuck(b, SYM(frozen_pendingattrs));
    object_free(list);
}
