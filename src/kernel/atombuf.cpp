/*
 * atombuf.cpp - box text: counted atom arrays in one block, their text,
 * placeholders, evaluation and legacy saving.
 *
 * Key invariant: a block's a_argc is never above KRO_ATOMBUF_MAXATOMS and the
 * block always has room for a_argc atoms, so the 16-bit count that callers
 * read back is exact and every index is checked against a_argc alone. Null
 * blocks are empty blocks. Changing a block makes a new one first and frees
 * the old one only when the new one exists.
 */
#include "kro/atombuf.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/eval.h"
#include "kro/symbol.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/atombuf_internal.h"
#include "kernel/console_internal.h"
#include "kernel/eval_internal.h"

//==============================================================================
// Blocks.

static kro_int count_of(const t_atombuf *b) { return b ? b->a_argc : 0; }

// Measured from where a_argv begins, so a count of 0 still leaves room for a_argc and an empty
// block is a real block, distinct from null.
static size_t block_size(kro_int count) { return offsetof(t_atombuf, a_argv) + size_t(count) * sizeof(t_atom); }

// A new block of count atoms (0 .. KRO_ATOMBUF_MAXATOMS), their contents
// unset; null when memory runs out.
static t_atombuf *new_block(kro_int count)
{
    t_atombuf *b = static_cast<t_atombuf *>(sysmem_newptr(kro_int(block_size(count))));
    if (b)
        b->a_argc = count;
    return b;
}

// count held to 0 .. KRO_ATOMBUF_MAXATOMS - already; the warning names who cut.
static kro_int held_count(kro_int count, kro_int already, const char *who)
{
    // A negative count becomes 0 without a warning. Above the limit, only what still fits beside
    // already is granted: with room for 2 more atoms, a count of 5 gives 2. The test subtracts
    // from the limit instead of adding to count, so a huge count cannot overflow.
    if (count < 0)
        return 0;
    if (count > KRO_ATOMBUF_MAXATOMS - already) {
        warn("%s: box text cut to %d atoms", who, KRO_ATOMBUF_MAXATOMS);
        return KRO_ATOMBUF_MAXATOMS - already;
    }
    return count;
}

// With null atoms the block holds count atoms of type A_NOTHING, so no slot is left unset. A
// negative count gives an empty block, not null. The caller owns the result and frees it with
// atombuf_free.
t_atombuf *atombuf_new(kro_int count, const t_atom *atoms)
{
    count = held_count(count, 0, "atombuf_new");
    t_atombuf *b = new_block(count);
    if (!b)
        return nullptr;
    for (kro_int i = 0; i < count; i++) {
        if (atoms)
            b->a_argv[i] = atoms[i];
        else
            b->a_argv[i] = t_atom{A_NOTHING, {0}};
    }
    return b;
}

void atombuf_free(t_atombuf *b)
{
    if (b)
        sysmem_freeptr(b);
}

int16_t atombuf_count(const t_atombuf *b) { return int16_t(count_of(b)); }

void atombuf_print(t_atombuf *b) {}

// Copies the atoms from position index/offset to the end of bb into a new block. first is the
// ordinal of the atom at that position and serves only to size the block. index and offset are
// local copies, so the caller's position does not move.
t_atombuf *atombuf_frombinbuf(struct binbuf *bb, kro_int index, kro_int offset, kro_int first)
{
    if (!bb)
        return nullptr;
    // With 10 atoms in bb and first 4, room is made for 6. A first beyond the end makes the
    // difference negative, which held_count turns into an empty block.
    const kro_int wanted = held_count(binbuf_countatoms(bb) - first, 0, "atombuf_frombinbuf");
    t_atombuf *b = new_block(wanted);
    if (!b)
        return nullptr;
    kro_int n = 0;
    while (n < wanted && binbuf_getatom(bb, &index, &offset, &b->a_argv[n]) == 0)
        n++;
    b->a_argc = n; // a position that was not first's reads fewer atoms
    return b;
}

//==============================================================================
// Text.

// Reads every atom of the text (at most KRO_ATOMBUF_MAXATOMS) into atoms,
// which grow as they fill; may throw std::bad_alloc. The word buffer is the
// thread's own, reused unfilled: a box text costs what its atoms cost, not
// a word-size buffer each time.
static void read_text_atoms(const char *text, kro_int length, std::vector<t_atom> &atoms)
{
    static thread_local std::unique_ptr<char[]> s_word;
    if (!s_word)
        s_word.reset(new char[KRO_READATOM_WORDSIZE]);
    kro_int offset = 0;
    t_atom a;
    while (readatom(s_word.get(), &text, &offset, length, &a)) {
        // Tested after an atom has been read, so a text of exactly KRO_ATOMBUF_MAXATOMS atoms
        // passes silently and only a further atom is reported and dropped.
        if (atoms.size() >= size_t(KRO_ATOMBUF_MAXATOMS)) {
            bug("atombuf_text: text cut to %d atoms", KRO_ATOMBUF_MAXATOMS);
            break;
        }
        atoms.push_back(a);
    }
}

// Replaces *pb with the atoms of the text, so *pb must hold null or a block that may be freed.
// Null or empty text gives a new empty block; a null *pb afterwards means that memory ran out.
void atombuf_text(t_atombuf **pb, const char *const *text, kro_int length)
{
    if (!pb)
        return;
    atombuf_free(*pb);
    *pb = nullptr;
    // The vector and the word buffer can throw. Catching here leaves *pb null, so a throw and a
    // null from atombuf_new end in the same error message below.
    try {
        std::vector<t_atom> atoms;
        if (text && *text && length > 0)
            read_text_atoms(*text, length, atoms);
        *pb = atombuf_new(kro_int(atoms.size()), atoms.data());
    } catch (...) {
    }
    if (!*pb)
        error("atombuf_text: out of memory");
}

// The message text of the atoms, spelled by the binbuf rules.
static std::string spelled(const t_atombuf *b)
{
    std::string text;
    if (count_of(b) > 0)
        binbuf_spellatoms(text, b->a_argv, b->a_argc);
    return text;
}

// Puts the text into the handle, resized to it -> 0, or 1 (length 0, handle
// of 1 byte) when it cannot be resized.
static kro_int text_into_handle(const std::string &text, t_handle h, kro_int *length)
{
    // The size is tested before the cast to kro_int, which could not hold a larger value. The
    // handle gets the bare characters with no ending zero, so *length is what tells the reader
    // where the text stops.
    if (text.size() > size_t(INT32_MAX) || sysmem_resizehandle(h, kro_int(text.size())) != 0) {
        sysmem_resizehandle(h, 1);
        *length = 0;
        return 1;
    }
    if (!text.empty())
        memcpy(*h, text.data(), text.size());
    *length = kro_int(text.size());
    return 0;
}

kro_int atombuf_totext(const t_atombuf *b, t_handle h, kro_int *length)
{
    if (!h || !length)
        return KRO_ERR_INVALID_PTR;
    *length = 0;
    // The lock is taken off while the handle is resized, and its former state is put back below on
    // success, failure and throw alike. A resize may move the block, so a pointer taken from *h
    // before this call must not be used after it.
    const kro_int was_locked = sysmem_lockhandle(h, 0);
    // Starts as failure, so a throw while spelling returns 1 with *length still 0.
    kro_int result = 1;
    try {
        result = text_into_handle(spelled(b), h, length);
    } catch (...) {
        sysmem_resizehandle(h, 1);
    }
    sysmem_lockhandle(h, was_locked);
    return result;
}

// Parses the text into a temporary block and copies out what fits. *count is the number of atoms
// found, not copied: three atoms with maximum 2 give *count 3, two atoms written and a return of
// 1. Null atoms copy nothing, which lets a caller ask for the count first.
kro_int text_converttoatoms(const char *text, kro_int *count, t_atom *atoms, kro_int maximum)
{
    if (!count)
        return KRO_ERR_INVALID_PTR;
    *count = 0;
    if (!text)
        return 0;
    t_atombuf *b = nullptr;
    const char *t = text;
    const size_t length = strlen(text);
    atombuf_text(&b, &t, length > size_t(INT32_MAX) ? INT32_MAX : kro_int(length));
    *count = count_of(b);
    const kro_int copied = atoms && maximum > 0 ? (*count < maximum ? *count : maximum) : 0;
    if (copied > 0)
        memcpy(atoms, b->a_argv, size_t(copied) * sizeof(t_atom));
    atombuf_free(b);
    return copied < *count ? 1 : 0;
}

// size includes the ending zero. A spelling of 5 characters needs size 6 to return 0; with size 4
// the first 3 characters are written, ended, and 1 is returned.
kro_int atoms_converttotext(char *text, kro_int count, const t_atom *atoms, kro_int size)
{
    if (!text || size < 1)
        return KRO_ERR_INVALID_PTR;
    // Ended before anything can fail, so the early returns below leave an empty string and not the
    // caller's old bytes.
    text[0] = 0;
    t_atombuf *b = atombuf_new(count, atoms);
    if (!b)
        return count > 0 ? 1 : 0;
    std::string spelling;
    try {
        spelling = spelled(b);
    } catch (...) {
        atombuf_free(b);
        return 1;
    }
    atombuf_free(b);
    const size_t n = spelling.size() < size_t(size - 1) ? spelling.size() : size_t(size - 1);
    memcpy(text, spelling.data(), n);
    text[n] = 0;
    return n < spelling.size() ? 1 : 0;
}

//==============================================================================
// Reading atoms.

static bool index_in(const t_atombuf *b, const kro_int *index)
{
    // A null block counts 0 atoms, so each index is outside it and the callers need no null test
    // of their own before they touch a_argv.
    return index && *index >= 0 && *index < count_of(b);
}

// Returns 0 with an atom and 1 at the end, where the index stays put and a repeated call gives 1
// again. out may be null to step over an atom.
kro_int atombuf_next(const t_atombuf *b, kro_int *index, t_atom *out)
{
    if (!index_in(b, index)) {
        if (out)
            out->a_type = A_NOTHING;
        return 1;
    }
    if (out)
        *out = b->a_argv[*index];
    (*index)++;
    return 0;
}

kro_int atombuf_firstatom(const t_atombuf *b, t_atom *out)
{
    kro_int index = 0;
    return atombuf_next(b, &index, out);
}

// The atom at *index when it is of type, advancing the index unless at the end.
static const t_atom *next_of_type(const t_atombuf *b, kro_int *index, int16_t type)
{
    if (!index_in(b, index))
        return nullptr;
    const t_atom *a = &b->a_argv[(*index)++];
    return a->a_type == type ? a : nullptr;
}

// A return of 1 means either the end or an atom of another type; in the second case the index has
// moved past that atom. On the atoms 5, foo the first call from 0 returns 1 with the index at 1,
// and the next returns foo with the index at 2. *out is written only on success.
kro_int atombuf_nextsymbol(const t_atombuf *b, kro_int *index, t_symbol **out)
{
    const t_atom *a = next_of_type(b, index, A_SYM);
    if (!a)
        return 1;
    if (out)
        *out = a->a_w.w_sym;
    return 0;
}

kro_int atombuf_nextint(const t_atombuf *b, kro_int *index, kro_int *out)
{
    const t_atom *a = next_of_type(b, index, A_LONG);
    if (!a)
        return 1;
    if (out)
        *out = a->a_w.w_long;
    return 0;
}

// Counts the atom at *index too, and pairs with atombuf_nextargv to pass on the rest of a block as
// count and pointer.
kro_int atombuf_nextargc(const t_atombuf *b, const kro_int *index)
{
    return index_in(b, index) ? count_of(b) - *index : 0;
}

// Points into the block itself, so it is valid only until the block is freed or replaced, which
// atombuf_append, atombuf_prepend, atombuf_replace and atombuf_text do.
t_atom *atombuf_nextargv(t_atombuf *b, const kro_int *index)
{
    return index_in(b, index) ? &b->a_argv[*index] : nullptr;
}

// Gives the length of the message at *index and moves past its A_SEMI. For a 1 ; b 2 from 0 it
// returns 2 and sets the index to 3. From 3 no separator follows, so it returns 2 and leaves the
// index at 3; a caller that loops must notice this last message itself.
kro_int atombuf_moveargc(const t_atombuf *b, kro_int *index)
{
    if (!index_in(b, index))
        return 0;
    for (kro_int i = *index; i < b->a_argc; i++) {
        if (b->a_argv[i].a_type == A_SEMI) {
            const kro_int n = i - *index;
            *index = i + 1;
            return n;
        }
    }
    return b->a_argc - *index;
}

kro_int atombuf_issym(const t_atombuf *b, t_symbol *s)
{
    return count_of(b) > 0 && b->a_argv[0].a_type == A_SYM && b->a_argv[0].a_w.w_sym == s;
}

// Bit 0x01 marks text that begins with the patcher or p symbol, bit 0x02 a separator with
// something after it. The loop stops before the last atom, so a ; b gives 2 while a ; gives 0.
kro_int atombuf_misc(const t_atombuf *b)
{
    const kro_int n = count_of(b);
    kro_int bits = 0;
    if (n == 0)
        return 0;
    if (atombuf_issym(b, _common_symbols->s_patcher) || atombuf_issym(b, _common_symbols->s_p))
        bits |= 0x01;
    for (kro_int i = 0; i < n - 1; i++) {
        if (b->a_argv[i].a_type == A_SEMI || b->a_argv[i].a_type == A_COMMA)
            bits |= 0x02;
    }
    return bits;
}

// Same type and the same bits in the field that type uses.
static bool same_atom(const t_atom &a, const t_atom &b)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case A_LONG:
    case A_DOLLAR: return a.a_w.w_long == b.a_w.w_long;
    // Comparing bits makes a NaN match the same NaN and keeps 0.0 apart from -0.0;
    // compare_for_subset uses == and answers both the other way round.
    case A_FLOAT: return memcmp(&a.a_w.w_float, &b.a_w.w_float, sizeof(kro_float)) == 0;
    case A_SYM:
    case A_DOLLSYM: return a.a_w.w_sym == b.a_w.w_sym;
    case A_OBJ: return a.a_w.w_obj == b.a_w.w_obj;
    default: return true;
    }
}

kro_int atombuf_match(const t_atombuf *b, kro_int count, const t_atom *atoms)
{
    if (count_of(b) != count || (count > 0 && !atoms))
        return 0;
    for (kro_int i = 0; i < count; i++) {
        if (!same_atom(b->a_argv[i], atoms[i]))
            return 0;
    }
    return 1;
}

// For atombuf_subset: 1 equal, 0 different, -1 not comparable (same type).
static int compare_for_subset(const t_atom &a, const t_atom &p)
{
    // Separators, dollar forms and objects give -1, which neither advances nor restarts the
    // search, so a pattern that holds one is never found.
    switch (a.a_type) {
    case A_LONG: return a.a_w.w_long == p.a_w.w_long;
    case A_FLOAT: return a.a_w.w_float == p.a_w.w_float;
    case A_SYM: return a.a_w.w_sym == p.a_w.w_sym;
    default: return -1;
    }
}

// Looks for the pattern's atoms in order, with p counting those matched so far. An atom of another
// type than the one expected is skipped, but one of the same type with another value restarts the
// pattern. Pattern 1 2 is found in 1 foo 2, but not in 1 3 2, where the 3 sets p back to 0.
kro_int atombuf_subset(const t_atombuf *b, const t_atombuf *pattern)
{
    const kro_int n = count_of(b), m = count_of(pattern);
    if (n == 0 || m == 0)
        return 0;
    kro_int p = 0;
    for (kro_int i = 0; i < n; i++) {
        const t_atom &a = b->a_argv[i];
        if (a.a_type != pattern->a_argv[p].a_type)
            continue;
        const int same = compare_for_subset(a, pattern->a_argv[p]);
        if (same == 1 && ++p == m)
            return 1;
        if (same == 0)
            p = 0;
    }
    return 0;
}

//==============================================================================
// Changing.

void atombuf_subst(t_atombuf *b, const t_atom *a, kro_int index)
{
    if (a && index >= 0 && index < count_of(b))
        b->a_argv[index] = *a;
}

// One symbol atom of typed text: separators, dollar forms, escapes.
static void set_one(t_atom *a)
{
    if (a->a_type != A_SYM || !a->a_w.w_sym)
        return;
    // Only the first character decides. An escaped separator begins with its backslash, so it
    // falls through to unslash and stays a symbol.
    const char c = a->a_w.w_sym->s_name[0];
    if (c == ';' || c == ',') {
        a->a_type = c == ';' ? A_SEMI : A_COMMA;
        a->a_w.w_long = 0;
    } else if (c == '$') {
        dollarprocess(a);
    } else {
        a->a_w.w_sym = unslash(a->a_w.w_sym);
    }
}

void atombuf_set(t_atombuf *b, kro_int first, kro_int count)
{
    const kro_int n = count_of(b);
    // 0, 0 stands for the whole block; a count of 0 with any other first does nothing.
    if (first == 0 && count == 0)
        count = n;
    if (first < 0 || first >= n || count <= 0)
        return;
    // Compared against n - first so that first + count cannot overflow. With 5 atoms, first 3 and
    // count 10, the end is 5.
    const kro_int end = count > n - first ? n : first + count;
    for (kro_int i = first; i < end; i++)
        set_one(&b->a_argv[i]);
}

enum class Placement { APPEND, PREPEND, REPLACE };

// The shared body of atombuf_append, atombuf_prepend and atombuf_replace.
static void combine(t_atombuf **pb, kro_int count, const t_atom *atoms, Placement where, const char *who)
{
    // Builds the joined block beside the old one and frees the old one last. The given atoms may
    // therefore lie inside *pb itself, and when memory runs out *pb is unchanged. Null atoms add
    // nothing, which for REPLACE leaves an empty block.
    if (!pb)
        return;
    const kro_int old = where == Placement::REPLACE ? 0 : count_of(*pb);
    count = atoms ? held_count(count, old, who) : 0;
    t_atombuf *b = new_block(old + count);
    if (!b) {
        error("%s: out of memory", who);
        return;
    }
    // With 3 old atoms and 2 given, APPEND puts the given ones at 3 and the old at 0; PREPEND puts
    // the given at 0 and the old at 2.
    const kro_int given_at = where == Placement::APPEND ? old : 0;
    const kro_int old_at = where == Placement::APPEND ? 0 : count;
    if (old > 0)
        memcpy(&b->a_argv[old_at], (*pb)->a_argv, size_t(old) * sizeof(t_atom));
    if (count > 0)
        memcpy(&b->a_argv[given_at], atoms, size_t(count) * sizeof(t_atom));
    // The test is needed: with nothing given at position 0, atombuf_set would read 0, 0 as the
    // whole block and unescape old atoms a second time. Only the new atoms are raw text.
    if (count > 0)
        atombuf_set(b, given_at, count);
    atombuf_free(*pb);
    *pb = b;
}

void atombuf_append(t_atombuf **pb, void *ignored, kro_int count, const t_atom *atoms)
{
    combine(pb, count, atoms, Placement::APPEND, "atombuf_append");
}

void atombuf_prepend(t_atombuf **pb, void *ignored, kro_int count, const t_atom *atoms)
{
    combine(pb, count, atoms, Placement::PREPEND, "atombuf_prepend");
}

void atombuf_replace(t_atombuf **pb, void *ignored, kro_int count, const t_atom *atoms)
{
    combine(pb, count, atoms, Placement::REPLACE, "atombuf_replace");
}

// Works in place, one atom for one, so the count never changes. Results are gathered with |= and
// without an early exit, so each atom is visited even after the first replacement.
kro_int atombuf_replaceargs(t_atombuf *b, kro_int count, const t_atom *args, char mark, kro_int keep)
{
    kro_int any = 0;
    for (kro_int i = 0; i < count_of(b); i++)
        any |= atom_replacearg(&b->a_argv[i], count, args, mark, keep, 0);
    return any;
}

kro_int atombuf_replacepoundargs(t_atombuf *b, kro_int count, const t_atom *args)
{
    return atombuf_replaceargs(b, count, args, '#', 0);
}

//==============================================================================
// Evaluating and saving.

void *atombuf_eval(const t_atombuf *b, kro_int count, const t_atom *args, t_object *receiver)
{
    // Slot 0 is a filler 0 and the arguments start at slot 1, so argument n lies at index n and
    // argc is count + 1. Without arguments, aeval gets 0 and null instead.
    t_atom slots[KRO_ATOMBUF_MAXEVALARGS + 1];
    kro_int argc = 0;
    if (count > 0 && args) {
        // The cut must come before the copy, since slots has room for KRO_ATOMBUF_MAXEVALARGS
        // arguments after the filler and no more.
        if (count > KRO_ATOMBUF_MAXEVALARGS) {
            warn("atombuf_eval: only the first %d arguments are used", KRO_ATOMBUF_MAXEVALARGS);
            count = KRO_ATOMBUF_MAXEVALARGS;
        }
        atom_setlong(&slots[0], 0);
        memcpy(&slots[1], args, size_t(count) * sizeof(t_atom));
        argc = count + 1;
    }
    if (count_of(b) == 0)
        return nullptr;
    // aeval reads the atoms and never changes them.
    return aeval(b->a_argc, const_cast<t_atom *>(b->a_argv), argc, argc ? slots : nullptr, receiver);
}

// The symbol of prefix followed by text escaped by slash (or as it is when
// slash leaves it).
static t_symbol *escaped_symbol(const char *prefix, const char *text)
{
    // The prefix goes in unescaped, which keeps the $ of a dollar symbol from being treated as
    // part of the text. The buffer allows two bytes for each character plus spare for the ending
    // zero.
    std::string out(prefix);
    std::vector<char> buf(2 * strlen(text) + 2);
    out += slash(buf.data(), text) ? buf.data() : text;
    if (out.size() > KRO_READATOM_MAXWORD)
        out.resize(KRO_READATOM_MAXWORD);
    t_symbol *s = gensym(out.c_str());
    return s ? s : ps_;
}

// The saved form of one atom.
static t_atom saved_atom(const t_atom &a)
{
    // The result is a long, a float or a symbol and nothing else: separators and dollar forms turn
    // into symbols, so an A_DOLLAR of 1 becomes the symbol $1. This undoes what set_one did to
    // typed text.
    t_atom out = a;
    char name[32];
    switch (a.a_type) {
    case A_LONG:
    case A_FLOAT: break;
    case A_SYM: atom_setsym(&out, escaped_symbol("", a.a_w.w_sym ? a.a_w.w_sym->s_name : "")); break;
    case A_SEMI: atom_setsym(&out, _common_symbols->s_semicolon); break;
    case A_COMMA: atom_setsym(&out, _common_symbols->s_comma); break;
    case A_DOLLAR:
        snprintf(name, sizeof name, "$%d", a.a_w.w_long);
        atom_setsym(&out, gensym(name));
        break;
    case A_DOLLSYM: atom_setsym(&out, escaped_symbol("$", a.a_w.w_sym ? a.a_w.w_sym->s_name : "")); break;
    default:
        bug("atombuf_save: an object has no saved form");
        atom_setsym(&out, ps_);
        break;
    }
    return out;
}

// Writes at most maximum atoms and returns how many; a negative maximum gives 0.
kro_int atombuf_save(const t_atombuf *b, t_atom *out, kro_int maximum)
{
    if (!out)
        return 0;
    const kro_int n = count_of(b) < maximum ? count_of(b) : maximum;
    try {
        for (kro_int i = 0; i < n; i++)
            out[i] = saved_atom(b->a_argv[i]);
    } catch (...) {
        // All n slots are overwritten, those already converted included, so the caller still gets
        // n valid atoms.
        error("atombuf_save: out of memory");
        for (kro_int i = 0; i < n; i++)
            atom_setsym(&out[i], ps_);
    }
    return n < 0 ? 0 : n;
}

// The head of a legacy box line -> the number of atoms written to line.
static kro_int box_head(t_atom *line, t_symbol *kind, int16_t v1, int16_t v2, int16_t v3, kro_int value,
                        kro_int hidden, kro_int user)
{
    // Writes 6 atoms, plus one each for hidden and user, so at most 8. atombuf_savebox allocates
    // for exactly that many, and both must change together.
    kro_int n = 0;
    atom_setsym(&line[n++], _common_symbols->s_hash_P);
    if (hidden)
        atom_setsym(&line[n++], _common_symbols->s_hidden);
    if (user)
        atom_setsym(&line[n++], _common_symbols->s_user);
    atom_setsym(&line[n++], kind ? kind : ps_);
    atom_setlong(&line[n++], v1);
    atom_setlong(&line[n++], v2);
    atom_setlong(&line[n++], v3);
    atom_setlong(&line[n++], value);
    return n;
}

kro_int atombuf_savebox(const t_atombuf *b, struct binbuf *bb, t_symbol *kind, int16_t v1, int16_t v2, int16_t v3,
                        kro_int value, kro_int hidden, kro_int user)
{
    if (!bb)
        return KRO_ERR_INVALID_PTR;
    kro_int count = count_of(b);
    if (count > KRO_ATOMBUF_BATCH) {
        warn("atombuf_savebox: buffer truncated");
        count = KRO_ATOMBUF_BATCH;
    }
    // Room for the longest head, 8 atoms, and the text behind it. The line is built whole and
    // inserted with a single call.
    t_atom *line = static_cast<t_atom *>(sysmem_newptr(kro_int((count + 8) * sizeof(t_atom))));
    if (!line) {
        error("atombuf_savebox: out of memory");
        return KRO_ERR_GENERIC;
    }
    kro_int n = box_head(line, kind, v1, v2, v3, value, hidden, user);
    n += atombuf_save(b, line + n, count);
    const kro_int result = binbuf_insert(bb, nullptr, n, line);
    sysmem_freeptr(line);
    return result;
}

// Expects the symbol s followed by longs and puts those longs into a new handle, which the caller
// then owns. Returns 1 when the list is empty or begins with something else; on that and on an
// error, *out and *outcount are not written.
kro_int atombuf_gethandle(kro_int count, const t_atom *atoms, t_handle *out, kro_int *outcount, t_symbol *s)
{
    if (!out || !outcount || (count > 0 && !atoms))
        return KRO_ERR_INVALID_PTR;
    if (count <= 0 || atoms[0].a_type != A_SYM || atoms[0].a_w.w_sym != s)
        return 1;
    // Counts the unbroken run of longs after the symbol. For s 4 5 foo it stops at 2, warns about
    // the rest and still delivers 4 and 5.
    kro_int longs = 0;
    while (1 + longs < count && atoms[1 + longs].a_type == A_LONG)
        longs++;
    if (1 + longs < count)
        warn("extra baggage after %s", s ? s->s_name : "");
    t_handle h = sysmem_newhandle(kro_int(longs * sizeof(kro_int)));
    if (!h)
        return KRO_ERR_GENERIC;
    // The handle's block is addressed in bytes, so each long is copied to its byte offset.
    for (kro_int i = 0; i < longs; i++)
        memcpy(*h + i * sizeof(kro_int), &atoms[1 + i].a_w.w_long, sizeof(kro_int));
    *out = h;
    *outcount = longs;
    return 0;
}
