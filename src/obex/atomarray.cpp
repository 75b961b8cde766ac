// atomarray.cpp - the atom array object, and binary data kept in dictionaries
// as text of a 64-character alphabet.
//
// Invariants: av is a sysmem_newptr block of exactly ac atoms, or null with
// ac == 0; the array never frees the objects its atoms point to. Every
// resize is made on a new block first, so a failed one leaves the array as
// it was.
#include "kro/atomarray.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/kstring.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"
#include "obex/atomarray_internal.h"
#include "obex/kstring_internal.h"

using kro_native::as_method;

// The class record, made once by atomarray_init (never freed).
static std::atomic<t_class *> s_atomarray_class{nullptr};
static std::once_flag s_atomarray_once;

// A new block holding count atoms (count > 0), or null.
static t_atom *atoms_block(int64_t count)
{
    // The limit is tested by division, before the multiplication below, so that the byte size fits
    // the 32-bit range when it is cast to kro_int.
    if (count <= 0 || count > INT32_MAX / static_cast<int64_t>(sizeof(t_atom)))
        return nullptr;
    return static_cast<t_atom *>(sysmem_newptr(static_cast<kro_int>(count * sizeof(t_atom))));
}

//==============================================================================
// Class

struct atomarray_method {
    const char *name;  // selector
    method fn;         // called with native words
};

// The methods of "atomarray", all "cant", in their registration order.
static const atomarray_method k_atomarray_methods[] = {
    {"setatoms", as_method(atomarray_setatoms)},
    {"getatoms", as_method(atomarray_getatoms)},
    {"copyatoms", as_method(atomarray_copyatoms)},
    {"getvalueof", as_method(atomarray_copyatoms)},
    {"setvalueof", as_method(atomarray_setatoms)},
    {"getindex", as_method(atomarray_getindex)},
    {"duplicate", as_method(atomarray_duplicate)},
    {"getsize", as_method(atomarray_getsize)},
    {"object_clone", as_method(atomarray_clone)},
    {"append", as_method(atomarray_appendatom)},
    {"appendatoms", as_method(atomarray_appendatoms)},
    {"chuckindex", as_method(atomarray_chuckindex)},
    {"clear", as_method(atomarray_clear)},
    {"funall", as_method(atomarray_funall)},
    {nullptr, nullptr},
};

static void make_class()
{
    // atomarray_new and atomarray_free are the class's own constructor and destructor, so creation
    // through the class and direct calls from C share one path.
    t_class *c = class_new("atomarray", as_method(atomarray_new), as_method(atomarray_free),
                           sizeof(t_atomarray), nullptr, 0);
    // Returning here still uses up the once flag: atomarray_class stays null for the rest of the
    // run and a later atomarray_init does not try again.
    if (!c)
        return;
    for (const atomarray_method *m = k_atomarray_methods; m->name; m++)
        class_addmethod(c, m->fn, m->name, A_CANT, 0);
    // The release store pairs with the acquire loads in atomarray_init and atomarray_class: a
    // thread that sees the pointer also sees the methods added above.
    s_atomarray_class.store(c, std::memory_order_release);
}

void atomarray_init(void)
{
    // The class is stored once it has all its methods.
    if (s_atomarray_class.load(std::memory_order_acquire))
        return;
    // Threads that arrive together wait here until the one running make_class is done, so none
    // goes on with a half-built class.
    std::call_once(s_atomarray_once, make_class);
}

t_class *atomarray_class(void)
{
    return s_atomarray_class.load(std::memory_order_acquire);
}

//==============================================================================
// Life

t_atomarray *atomarray_new(kro_int count, const t_atom *atoms)
{
    atomarray_init();
    auto *x = static_cast<t_atomarray *>(object_alloc(atomarray_class()));
    if (!x)
        return nullptr;
    // Both fields must hold the empty state before atomarray_setatoms runs, because its
    // atomarray_clear reads them to decide what to free.
    x->ac = 0;
    x->av = nullptr;
    // The result is not passed on: a caller that needs the atoms compares ac with the count it
    // asked for, as binarydata_appendtodictionary does.
    if (count > 0 && atoms)
        atomarray_setatoms(x, count, atoms);
    return x;
}

void atomarray_free(t_atomarray *x)
{
    atomarray_clear(x);
}

void atomarray_clear(t_atomarray *x)
{
    // ac == 0 implies a null av, so there is no block to free. Every path that empties the array
    // must keep the two in step.
    if (!x || x->ac == 0)
        return;
    sysmem_freeptr(x->av);
    x->av = nullptr;
    x->ac = 0;
}

//==============================================================================
// Contents

kro_int atomarray_setatoms(t_atomarray *x, kro_int count, const t_atom *atoms)
{
    if (!x)
        return KRO_ERR_GENERIC;
    // The old block is freed before the new atoms are read, so atoms must not point into this
    // array's own block.
    atomarray_clear(x);
    // A count of 0 or a null source is a plain clear and counts as success.
    if (count <= 0 || !atoms)
        return KRO_ERR_NONE;
    t_atom *block = atoms_block(count);
    if (!block)
        return KRO_ERR_GENERIC;
    std::memcpy(block, atoms, static_cast<size_t>(count) * sizeof(t_atom));
    x->av = block;
    x->ac = count;
    return KRO_ERR_NONE;
}

// Hands out the array's own block, not a copy: the caller must not free it, and the pointer goes
// stale at the next call that sets, appends, removes or clears atoms.
kro_int atomarray_getatoms(t_atomarray *x, kro_int *count, t_atom **atoms)
{
    if (!x || !count || !atoms)
        return KRO_ERR_GENERIC;
    *count = x->ac;
    *atoms = x->av;
    return KRO_ERR_NONE;
}

kro_int atomarray_copyatoms(t_atomarray *x, kro_int *count, t_atom **atoms)
{
    if (!x || !count || !atoms)
        return KRO_ERR_GENERIC;
    // An empty array with no caller's buffer gives count 0 and null atoms, with no block made.
    // When the caller supplies a buffer, the empty case goes through copyatoms like the others.
    if (x->ac == 0 && (*count <= 0 || !*atoms)) {
        *count = 0;
        *atoms = nullptr;
        return KRO_ERR_NONE;
    }
    return copyatoms(x->ac, x->av, count, atoms);
}

kro_int atomarray_getsize(t_atomarray *x)
{
    return x ? x->ac : 0;
}

kro_int atomarray_getindex(t_atomarray *x, kro_int index, t_atom *atom)
{
    if (!x || !atom || index < 0 || index >= x->ac)
        return KRO_ERR_GENERIC;
    *atom = x->av[index];
    return KRO_ERR_NONE;
}

t_atomarray *atomarray_duplicate(t_atomarray *x)
{
    // The copy is shallow: object atoms in both arrays point to the same objects. atomarray_clone
    // starts from this and then replaces those pointers.
    return x ? atomarray_new(x->ac, x->av) : nullptr;
}

// The clone of one object atom's object, or null (reported) when it has none.
static t_object *clone_item(t_object *o)
{
    t_object *copy = o ? object_clone(o) : nullptr;
    // A null object and a failed clone are reported alike; the name falls back to "<NULL>" when
    // there is no object or no class name.
    if (!copy) {
        t_symbol *name = o ? object_classname(o) : nullptr;
        cpost("atomarray_clone: non-clonable entity; class is %s", name ? name->s_name : "<NULL>");
    }
    return copy;
}

t_atomarray *atomarray_clone(t_atomarray *x)
{
    t_atomarray *copy = atomarray_duplicate(x);
    if (!copy)
        return nullptr;
    // Only the copy is changed; x keeps its own objects. An object that cannot be cloned leaves a
    // null A_OBJ atom, so positions and count still match the source.
    for (kro_int i = 0; i < copy->ac; i++) {
        if (copy->av[i].a_type == A_OBJ)
            copy->av[i].a_w.w_obj = clone_item(copy->av[i].a_w.w_obj);
    }
    return copy;
}

kro_int atomarray_appendatoms(t_atomarray *x, kro_int count, const t_atom *atoms)
{
    if (!x || !atoms || count <= 0)
        return KRO_ERR_GENERIC;
    // With no atoms there is no block to resize, so the first append is a plain set.
    if (x->ac == 0)
        return atomarray_setatoms(x, count, atoms);
    // The sum is taken in 64 bits because two valid counts can add up to more than 32 bits hold.
    int64_t total = static_cast<int64_t>(x->ac) + count;
    if (total > INT32_MAX / static_cast<int64_t>(sizeof(t_atom)))
        return KRO_ERR_GENERIC;
    auto *grown = static_cast<t_atom *>(sysmem_resizeptr(x->av, static_cast<kro_int>(total * sizeof(t_atom))));
    // x has not been touched yet, so on failure ac and av still describe the old block.
    if (!grown)
        return KRO_ERR_GENERIC;
    // x->ac is still the old count here, which makes it the position of the first new atom; it
    // must be updated after this copy.
    std::memcpy(grown + x->ac, atoms, static_cast<size_t>(count) * sizeof(t_atom));
    x->av = grown;
    x->ac = static_cast<kro_int>(total);
    return KRO_ERR_NONE;
}

kro_int atomarray_appendatom(t_atomarray *x, const t_atom *atom)
{
    return atomarray_appendatoms(x, 1, atom);
}

void atomarray_chuckindex(t_atomarray *x, kro_int index)
{
    if (!x || index < 0 || index >= x->ac)
        return;
    // Removing the last atom goes through atomarray_clear so that av becomes null along with ac,
    // rather than resizing to 0 bytes.
    if (x->ac == 1) {
        atomarray_clear(x);
        return;
    }
    // The ranges overlap, hence memmove. With 5 atoms and index 1, 5 - 1 - 1 = 3 atoms move from
    // positions 2..4 to 1..3; for the last index nothing moves.
    std::memmove(x->av + index, x->av + index + 1, static_cast<size_t>(x->ac - index - 1) * sizeof(t_atom));
    x->ac--;
    // Shrinking cannot need more memory; keep the old block if it refuses.
    auto *shrunk = static_cast<t_atom *>(sysmem_resizeptr(x->av, static_cast<kro_int>(x->ac * sizeof(t_atom))));
    if (shrunk)
        x->av = shrunk;
}

void atomarray_funall(t_atomarray *x, method fn, void *arg)
{
    if (!x || !fn)
        return;
    // fn must really have this signature, as nothing checks it.
    auto call = kro_native::fn_cast<void (*)(t_atom *, void *)>(fn);
    // ac and av are read again on each pass. If fn removes the atom it was given, the next one
    // slides into its place and is skipped.
    for (kro_int i = 0; i < x->ac; i++)
        call(x->av + i, arg);
}

kro_int atomarray_replaceargs(t_atomarray *x, kro_int argc, const t_atom *argv, char mark, kro_int keep)
{
    if (!x)
        return 0;
    kro_int replaced = 0;
    for (kro_int i = 0; i < x->ac; i++) {
        // The loop does not stop at the first hit, because each atom needs its own replacement.
        if (atom_replacearg(x->av + i, argc, argv, mark, keep, 0))
            replaced = 1;
    }
    return replaced;
}

kro_int atomarray_replacepoundargs(t_atomarray *x, kro_int argc, const t_atom *argv)
{
    return atomarray_replaceargs(x, argc, argv, '#', 0);
}

//==============================================================================
// Binary data

// The encoding alphabet: 64 distinct characters that need no escaping in
// message text or JSON. Position = 6-bit value.
static const char k_alphabet[65] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
// Character -> 6-bit value, 255 outside the alphabet; built once.
static uint8_t s_decoding[256];
static std::once_flag s_decoding_once;

static void build_decoding_table()
{
    // 255 can mark "not in the alphabet" because real values end at 63. The fill must come before
    // the loop that sets the 64 entries.
    std::memset(s_decoding, 255, sizeof s_decoding);
    for (int v = 0; v < 64; v++)
        s_decoding[static_cast<unsigned char>(k_alphabet[v])] = static_cast<uint8_t>(v);
}

void atomarray_initdecodingtable(void)
{
    std::call_once(s_decoding_once, build_decoding_table);
}

// Bit 0 is the lowest bit of byte 0, and a range may cross bytes. For bytes 0xFF 0x01, bit 6 and
// count 6, bits 6, 7 and 8 are set and 9 to 11 are not, so the result is 7.
uint32_t getBitRange(const void *buffer, kro_int size, kro_int bit, kro_int count)
{
    if (!buffer || bit < 0 || count <= 0)
        return 0;
    if (count > 32)
        count = 32;
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    uint32_t value = 0;
    for (kro_int i = 0; i < count; i++) {
        // The position is 64-bit so that bit + i cannot overflow near the top of the 32-bit range.
        int64_t at = static_cast<int64_t>(bit) + i;
        if (at / 8 >= size)
            break;
        if (bytes[at / 8] & (1u << (at % 8)))
            value |= 1u << i;
    }
    return value;
}

void setBitRange(void *buffer, kro_int size, kro_int bit, kro_int count, uint32_t value)
{
    if (!buffer || bit < 0 || count <= 0)
        return;
    if (count > 32)
        count = 32;
    auto *bytes = static_cast<uint8_t *>(buffer);
    for (kro_int i = 0; i < count; i++) {
        int64_t at = static_cast<int64_t>(bit) + i;
        if (at / 8 >= size)
            break;
        auto mask = static_cast<uint8_t>(1u << (at % 8));
        // Zeros are written as well as ones, so old contents in the range are replaced, while
        // other bits of the same byte stay as they were.
        if (value & (1u << i))
            bytes[at / 8] |= mask;
        else
            bytes[at / 8] &= static_cast<uint8_t>(~mask);
    }
}

// The number of characters that encode n bytes.
static int64_t encoded_length(kro_int n)
{
    // This is 8n / 6 rounded up: 1 byte takes 13 / 6 = 2 characters, 2 bytes take 3, and 3 bytes
    // take exactly 4.
    return (8 * static_cast<int64_t>(n) + 5) / 6;
}

// A new 0-terminated text encoding n bytes, or null.
static char *encode(const void *data, kro_int n)
{
    int64_t chars = encoded_length(n);
    if (chars + 1 > INT32_MAX)
        return nullptr;
    auto *text = static_cast<char *>(sysmem_newptr(static_cast<kro_int>(chars + 1)));
    if (!text)
        return nullptr;
    // The last character may reach past the data, where getBitRange supplies zeros. The single
    // byte 0xFF gives 63 and then 3, which is the text "_3".
    for (int64_t i = 0; i < chars; i++)
        text[i] = k_alphabet[getBitRange(data, n, static_cast<kro_int>(6 * i), 6)];
    text[chars] = '\0';
    return text;
}

kro_int binarydata_appendtodictionary(const void *data, kro_int n, t_symbol *key, t_symbol *type,
                                      t_dictionary *dict)
{
    // The limit works out at 201326591 bytes, or 268435455 characters, which keeps the bit offset
    // 6 * i in encode and decode_into within 32 bits.
    if (!data || n <= 0 || !key || !dict || n > INT32_MAX / 8 * 6 / 8)
        return KRO_ERR_GENERIC;
    char *text = encode(data, n);
    t_string *s = text ? string_new(nullptr) : nullptr;
    if (!s) {
        sysmem_freeptr(text);
        return KRO_ERR_GENERIC;
    }
    // The string holds the text from here on, so the failure paths below free s and no longer free
    // text.
    string_setptr(s, text);
    t_atom atoms[3];
    atom_setlong(atoms + 0, n);
    atom_setsym(atoms + 1, type ? type : gensym(""));
    atom_setobj(atoms + 2, s);
    t_atomarray *array = atomarray_new(3, atoms);
    // atomarray_new copies the three atoms, so the local array may go out of scope. The ac test
    // catches an array that was made but could not get its block.
    if (!array || array->ac != 3) {
        object_free(array);
        object_free(s);
        return KRO_ERR_GENERIC;
    }
    if (dictionary_appendatomarray(dict, key, reinterpret_cast<t_object *>(array)) != KRO_ERR_NONE) {
        // Freeing the array does not free the string its third atom points to, so both are
        // released here.
        object_free(array);
        object_free(s);
        return KRO_ERR_GENERIC;
    }
    return KRO_ERR_NONE;
}

// Decodes text into the zero-filled block of n bytes -> false when the text
// is too short or holds a character outside the alphabet.
static bool decode_into(const char *text, void *block, kro_int n)
{
    atomarray_initdecodingtable();
    int64_t chars = encoded_length(n);
    for (int64_t i = 0; i < chars; i++) {
        // The cast keeps characters above 127 from becoming negative indexes.
        uint8_t v = s_decoding[static_cast<unsigned char>(text[i])];
        // Stopping at the terminator keeps the loop inside a text shorter than n requires.
        // Characters beyond the needed length are not looked at.
        if (text[i] == '\0' || v == 255)
            return false;
        setBitRange(block, n, static_cast<kro_int>(6 * i), 6, v);
    }
    return true;
}

kro_int atomarray_decodebinarydata(t_atomarray *x, void **data, kro_int *n, t_symbol **type)
{
    if (!data || !n || !type)
        return KRO_ERR_GENERIC;
    *data = nullptr;
    *n = 0;
    *type = nullptr;
    // The outputs are already null and 0 here, so each failure from this point leaves the caller
    // with nothing to free.
    if (!x || x->ac < 3 || x->av[0].a_type != A_LONG || x->av[2].a_type != A_OBJ)
        return KRO_ERR_GENERIC;
    kro_int count = x->av[0].a_w.w_long;
    t_atom third = x->av[2];
    // The stored count passes the same limit as on writing, before it sizes the block and the loop
    // in decode_into.
    if (count <= 0 || count > INT32_MAX / 8 * 6 / 8 || !atomisstring(&third))
        return KRO_ERR_GENERIC;
    const char *text = string_getptr(reinterpret_cast<t_string *>(third.a_w.w_obj));
    void *block = text ? sysmem_newptrclear(count) : nullptr;
    if (!block)
        return KRO_ERR_GENERIC;
    // The block reaches the caller only after a full decode; a partial one is freed here.
    if (!decode_into(text, block, count)) {
        sysmem_freeptr(block);
        return KRO_ERR_GENERIC;
    }
    *data = block;
    *n = count;
    *type = atom_getsym(x->av + 1);
    return KRO_ERR_NONE;
}
