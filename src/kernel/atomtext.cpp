/*
 * atomtext.cpp - the message lexer (readatom) and the small atom utilities.
 *
 * The lexer reads one word at a time into the caller's word buffer and
 * decides its atom from the word: a separator, a quoted symbol, a dollar
 * argument or dollar symbol, a number, or else a symbol. Key invariant: a
 * word never holds more than KRO_READATOM_MAXWORD bytes and is always
 * terminated inside the buffer, so no input can make the lexer write or read
 * outside the caller's buffer and text; unreadable input becomes symbols.
 *
 * The display-text functions share one buffer per thread (s_display).
 */
#include "kro/atomtext.h"

#include <atomic>
#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/numconv.h"
#include "platform/sysprims.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atomtext_internal.h"

// Lexer syntax of readatom: 0 current, non-zero old. Process-wide; any thread.
static std::atomic<kro_int> s_cmdlex_oldreadatom{0};

// The display text of atom_string and attostr; one per thread.
static thread_local char s_display[KRO_READATOM_WORDSIZE];

//==============================================================================
// Small helpers.

// The lexer's white space: ASCII only, bytes above 127 never are.
static bool is_white(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_digit1to9(char c) { return c >= '1' && c <= '9'; }
static bool is_hexletter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The symbol of a text; the empty symbol when the table has no memory left,
// so an atom never holds a null symbol.
static t_symbol *sym_of(const char *text)
{
    t_symbol *s = gensym(text);
    return s ? s : ps_;
}

static void set_dollar(t_atom *a, kro_int n)
{
    a->a_type = A_DOLLAR;
    a->a_w.w_long = n;
}

static void set_dollsym(t_atom *a, t_symbol *s)
{
    a->a_type = A_DOLLSYM;
    a->a_w.w_sym = s;
}

// The class name of an object atom's object: "NULL" for null, "?" for a
// pointer that is not a live object.
static const char *object_name(t_object *o)
{
    if (!o)
        return "NULL";
    if (o->o_magic != OBJ_MAGIC)
        return "?";
    t_symbol *name = object_classname(o);
    return name ? name->s_name : "?";
}

//==============================================================================
// Numbers.

enum NumberKind { NOT_NUMBER = 0, NUMBER_LONG = 1, NUMBER_FLOAT = 2 };

// The number rule: which kind of number the n bytes of w are, and whether the
// word is hexadecimal ("0x" followed by hex digits).
static NumberKind number_kind(const char *w, kro_int n, bool *hex)
{
    kro_int i = 0;
    const bool minus = n > 0 && w[0] == '-';
    if (minus)
        i = 1;
    int points = 0;
    bool hexmark = false;
    kro_int accepted_after_mark = 0;
    for (; i < n; i++) {
        const char c = w[i];
        if (c == '.')
            points++;
        else if (c == 'x' && i == 1 && !minus && w[0] == '0' && !hexmark)
            hexmark = true;
        else if (is_digit(c) || (hexmark && is_hexletter(c)))
            accepted_after_mark += hexmark ? 1 : 0;
        else
            return NOT_NUMBER;
    }
    if (n == 0 || (hexmark && accepted_after_mark == 0) || (minus && n == 1) || points >= 2 || (n == 1 && w[0] == '.'))
        return NOT_NUMBER;
    *hex = hexmark;
    return points ? NUMBER_FLOAT : NUMBER_LONG;
}

// A decimal long, held to the 32-bit range when it is beyond it.
static kro_int decimal_value(const char *w, kro_int n)
{
    const bool minus = w[0] == '-';
    int64_t v = 0;
    for (kro_int i = minus ? 1 : 0; i < n; i++) {
        v = v * 10 + (w[i] - '0');
        if (v > int64_t(INT32_MAX) + 1)
            v = int64_t(INT32_MAX) + 1;
    }
    if (minus)
        return v >= int64_t(INT32_MAX) + 1 ? INT32_MIN : kro_int(-v);
    return v > INT32_MAX ? INT32_MAX : kro_int(v);
}

// A hexadecimal long ("0x..."): the low 32 bits of the value.
static kro_int hex_value(const char *w, kro_int n)
{
    uint32_t v = 0;
    for (kro_int i = 2; i < n; i++) {
        const char c = w[i];
        const uint32_t d = is_digit(c) ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        v = v * 16u + d;
    }
    return kro_int(v);
}

// A float as "%f" reads it, held to the finite range of a 32-bit float; a
// word the scan cannot read ("-.") is 0.
static kro_float float_value(const char *w)
{
    const double d = sysprim_strtod_c(w, nullptr);
    if (std::isnan(d))
        return 0;
    if (d > FLT_MAX)
        return FLT_MAX;
    if (d < -FLT_MAX)
        return -FLT_MAX;
    return kro_float(d);
}

// Applies the number rule to a terminated word; false when it is no number.
static bool number_atom(const char *w, kro_int n, t_atom *out)
{
    bool hex = false;
    const NumberKind kind = number_kind(w, n, &hex);
    if (kind == NOT_NUMBER)
        return false;
    if (kind == NUMBER_FLOAT) {
        out->a_type = A_FLOAT;
        out->a_w.w_float = float_value(w);
    } else {
        out->a_type = A_LONG;
        out->a_w.w_long = hex ? hex_value(w, n) : decimal_value(w, n);
    }
    return true;
}

//==============================================================================
// Words.

// One word being assembled in the caller's buffer.
struct Word {
    char *buf;          // the caller's word buffer (KRO_READATOM_WORDSIZE bytes); not owned
    kro_int n;          // bytes in buf, at most KRO_READATOM_MAXWORD
    bool dollar;        // the word's first character in the text is "$"
    bool forced_symbol; // a quoted run was closed (current syntax): always a symbol
};

// Steps 1 and 2: skips white space and reads a separator -> true when the
// atom is decided (*result 0 at the end, 1 for a separator).
static bool leading_part(const char *text, kro_int &pos, kro_int length, t_atom *out, kro_int *result)
{
    while (pos < length && is_white(static_cast<unsigned char>(text[pos])))
        pos++;
    if (pos >= length) {
        *result = 0;
        return true;
    }
    if (text[pos] == ';' || text[pos] == ',') {
        out->a_type = text[pos] == ';' ? A_SEMI : A_COMMA;
        out->a_w.w_long = 0;
        pos++;
        *result = 1;
        return true;
    }
    return false;
}

// A backslash makes the next character part of the word; the backslash
// itself is dropped (a backslash at the very end of the text adds nothing).
static void take_escaped(const char *text, kro_int &pos, kro_int length, Word &w)
{
    if (pos + 1 < length)
        w.buf[w.n++] = text[pos + 1];
    pos = pos + 2 < length ? pos + 2 : length;
}

// Step 4 of the current syntax.
static void assemble_new(const char *text, kro_int &pos, kro_int length, Word &w)
{
    bool quoted = false;
    while (pos < length && w.n < KRO_READATOM_MAXWORD) {
        const char c = text[pos];
        if (c == '\\') {
            take_escaped(text, pos, length, w);
        } else if (c == '"') {
            quoted = !quoted;
            w.forced_symbol = w.forced_symbol || !quoted;
            pos++;
        } else if (!quoted && (c == ';' || c == ',' || is_white(static_cast<unsigned char>(c)))) {
            break;
        } else {
            w.buf[w.n++] = c;
            pos++;
        }
    }
    // A run that the text leaves open just ends with it, quietly: only a
    // closed run forces a symbol, so "12 at the end of a text is the long 12
    // (stored texts hold such words and must read back as they always have).
}

// Inserts a kept opening quote at the start of the run and appends the
// closing one, as far as the word has room.
static void keep_quotes(Word &w, kro_int run_start)
{
    if (w.n < KRO_READATOM_MAXWORD) {
        memmove(w.buf + run_start + 1, w.buf + run_start, size_t(w.n - run_start));
        w.buf[run_start] = '"';
        w.n++;
    }
    if (w.n < KRO_READATOM_MAXWORD)
        w.buf[w.n++] = '"';
}

// Assembly of the old syntax. Inside a run white space belongs to the word
// (white space met before the word holds anything is not kept, so a run of
// blanks alone gives no atom) while a semicolon or comma still ends it; a run
// without white space keeps its quote characters.
static void assemble_old(const char *text, kro_int &pos, kro_int length, Word &w)
{
    bool quoted = false, white_in_run = false, kept_quotes = false, cut = false;
    kro_int run_start = 0;
    while (pos < length) {
        const char c = text[pos];
        if (w.n >= KRO_READATOM_MAXWORD) {
            cut = true;
            break;
        }
        if (c == '\\') {
            take_escaped(text, pos, length, w);
            continue;
        }
        if (c == ';' || c == ',') {
            cut = true;
            break;
        }
        pos++;
        if (c == '"' && !quoted) {
            quoted = true;
            white_in_run = false;
            run_start = w.n;
        } else if (c == '"') {
            quoted = false;
            if (!white_in_run) {
                keep_quotes(w, run_start);
                kept_quotes = true;
            }
        } else if (is_white(static_cast<unsigned char>(c))) {
            if (!quoted) {
                pos--;
                break;
            }
            white_in_run = true;
            if (w.n > 0)
                w.buf[w.n++] = c;
        } else {
            w.buf[w.n++] = c;
        }
    }
    // A run left open by a separator or the length limit right after a quote
    // character gives the word one blank.
    if (cut && quoted && !kept_quotes && pos > 0 && text[pos - 1] == '"' && w.n < KRO_READATOM_MAXWORD)
        w.buf[w.n++] = ' ';
}

// Steps 6 to 9: the atom of an assembled word -> 1, or 0 for an empty word.
static kro_int word_atom(Word &w, t_atom *out)
{
    w.buf[w.n] = 0;
    if (w.forced_symbol) {
        atom_setsym(out, sym_of(w.buf));
        return 1;
    }
    if (w.n == 0)
        return 0;
    if (w.dollar && w.n >= 2 && is_digit(w.buf[1])) {
        if (w.n == 2) {
            set_dollar(out, w.buf[1] - '0');
            return 1;
        }
        if (!is_digit1to9(w.buf[2])) {
            set_dollsym(out, sym_of(w.buf + 1));
            return 1;
        }
    }
    if (!number_atom(w.buf, w.n, out))
        atom_setsym(out, sym_of(w.buf));
    return 1;
}

// The common frame of both syntaxes.
template <typename Assemble>
static kro_int read_word(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out,
                         Assemble assemble)
{
    if (!word || !text || !*text || !offset || !out || length < 0 || *offset < 0 || *offset > length)
        return 0;
    const char *t = *text;
    kro_int pos = *offset;
    kro_int result = 0;
    if (leading_part(t, pos, length, out, &result)) {
        *offset = pos;
        return result;
    }
    Word w{word, 0, t[pos] == '$', false};
    assemble(t, pos, length, w);
    *offset = pos;
    return word_atom(w, out);
}

//==============================================================================
// The lexer.

kro_int readatom_new(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out)
{
    return read_word(word, text, offset, length, out, assemble_new);
}

kro_int readatom_old(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out)
{
    return read_word(word, text, offset, length, out, assemble_old);
}

kro_int readatom(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out)
{
    if (s_cmdlex_oldreadatom.load(std::memory_order_relaxed))
        return readatom_old(word, text, offset, length, out);
    return readatom_new(word, text, offset, length, out);
}

kro_int cmdlex_setoldreadatom(kro_int mode) { return s_cmdlex_oldreadatom.exchange(mode); }

// The word buffer atomtext_parse keeps on the stack for short texts.
constexpr kro_int SHORT_WORDSIZE = 512;

// The length of a zero-terminated text, as a 32-bit count.
static kro_int text_length(const char *text)
{
    const size_t n = strlen(text);
    return n > size_t(INT32_MAX) ? INT32_MAX : kro_int(n);
}

kro_int atomtext_parse(const char *text, kro_int capacity, kro_int *count, t_atom *atoms)
{
    if (!count || !atoms)
        return KRO_ERR_INVALID_PTR;
    *count = 0;
    if (!text)
        return 0;
    // A word holds at most the characters it reads plus a blank and the
    // terminating zero, so a short text needs no word buffer of full size.
    const kro_int length = text_length(text);
    char small[SHORT_WORDSIZE];
    char *word = length + 2 < SHORT_WORDSIZE ? small : static_cast<char *>(sysmem_newptr(KRO_READATOM_WORDSIZE));
    if (!word)
        return 0;
    kro_int offset = 0, result = 0;
    t_atom extra;
    while ((result = readatom(word, &text, &offset, length, *count < capacity ? &atoms[*count] : &extra)) != 0) {
        if (*count >= capacity)
            break; // one atom more than the array holds: the text is cut
        (*count)++;
    }
    if (word != small)
        sysmem_freeptr(word);
    return result;
}

// The three names of one operation: at most the atoms a 16-bit count tells.
static kro_int toatoms16(const char *text, int16_t *count, t_atom *atoms)
{
    if (!count || !atoms)
        return 0;
    kro_int n = 0;
    const kro_int result = atomtext_parse(text, KRO_ATOMTEXT_MAXATOMS, &n, atoms);
    *count = int16_t(n);
    return result < 0 ? 0 : result;
}

kro_int text_toatoms(const char *text, int16_t *count, t_atom *atoms) { return toatoms16(text, count, atoms); }
kro_int strtoatoms(const char *text, int16_t *count, t_atom *atoms) { return toatoms16(text, count, atoms); }
kro_int textToAtoms(const char *text, int16_t *count, t_atom *atoms) { return toatoms16(text, count, atoms); }

kro_int atomtext_isnumber(const char *text)
{
    if (!text)
        return 0;
    bool hex = false;
    return number_kind(text, text_length(text), &hex) != NOT_NUMBER;
}

//==============================================================================
// Dollar conversions.

// The symbol without its backslash escapes.
static t_symbol *unescaped(t_symbol *s) { return unslash(s); }

void dollarprocess(t_atom *a)
{
    if (!a || a->a_type != A_SYM || !a->a_w.w_sym)
        return;
    const char *s = a->a_w.w_sym->s_name;
    if (s[0] == '$' && is_digit(s[1])) {
        if (s[2] == 0 && s[1] != '0') {
            set_dollar(a, s[1] - '0');
            return;
        }
        if (s[2] != 0 && !is_digit1to9(s[2])) {
            set_dollsym(a, unescaped(sym_of(s + 1)));
            return;
        }
    }
    a->a_w.w_sym = unescaped(a->a_w.w_sym);
}

void dollarprocess2(t_atom *a)
{
    if (!a || a->a_type != A_SYM || !a->a_w.w_sym)
        return;
    const char *s = a->a_w.w_sym->s_name;
    if (s[0] != '#' || !is_digit(s[1]))
        return;
    if (s[2] == 0)
        set_dollar(a, s[1] - '0');
    else if (!is_digit(s[2]))
        set_dollsym(a, sym_of(s + 1));
}

//==============================================================================
// Atoms as text.

// The display text of a type and value into this thread's buffer; floats
// only when with_float is set.
static const char *display_text(kro_int type, const union word *w, bool with_float)
{
    char *out = s_display;
    const size_t size = sizeof s_display;
    if (type == A_NOTHING)
        return "(end)";
    if (!w)
        return "?";
    switch (type) {
    case A_LONG: snprintf(out, size, "%d", w->w_long); break;
    case A_FLOAT:
        if (!with_float)
            return "?";
        snprintf(out, size, "%.2f", double(w->w_float));
        break;
    case A_SYM: return w->w_sym ? w->w_sym->s_name : "";
    case A_OBJ: return object_name(w->w_obj);
    case A_SEMI: return ";";
    case A_COMMA: return ",";
    case A_DOLLAR: snprintf(out, size, "$%d", w->w_long); break;
    case A_DOLLSYM: snprintf(out, size, "$%s", w->w_sym ? w->w_sym->s_name : ""); break;
    default: return "?";
    }
    return out;
}

const char *atom_string(const t_atom *a)
{
    if (!a)
        return "(end)";
    return display_text(a->a_type, &a->a_w, true);
}

const char *attostr(kro_int type, const union word *value) { return display_text(type, value, false); }

// A bounded writer of one line of text.
struct LineWriter {
    char *text;   // the caller's text; not owned
    size_t size;  // bytes the text may hold, terminator included (at least 1)
    size_t used;  // bytes written, terminator excluded
    bool cut;     // something did not fit

    void append(const char *piece, size_t n)
    {
        const size_t room = size - 1 - used;
        if (n > room) {
            n = room;
            cut = true;
        }
        memcpy(text + used, piece, n);
        used += n;
        text[used] = 0;
    }
};

// The piece of atoms_totext for one atom in buf -> its length; -1 for an atom
// that is left out.
static int totext_piece(const t_atom &a, char *buf, size_t size)
{
    switch (a.a_type) {
    case A_LONG: return snprintf(buf, size, "%d", a.a_w.w_long);
    case A_FLOAT: return snprintf(buf, size, "%f", double(a.a_w.w_float));
    case A_SYM: return snprintf(buf, size, "%s", a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    case A_OBJ: return snprintf(buf, size, "%s", object_name(a.a_w.w_obj));
    case A_DOLLAR: return snprintf(buf, size, "$%d", a.a_w.w_long);
    case A_DOLLSYM: return snprintf(buf, size, "$%s", a.a_w.w_sym ? a.a_w.w_sym->s_name : "");
    default: return -1;
    }
}

static bool write_atoms_line(LineWriter &out, kro_int count, const t_atom *atoms)
{
    out.text[0] = 0;
    if (!atoms)
        return false;
    char *piece = static_cast<char *>(sysmem_newptr(KRO_READATOM_WORDSIZE));
    if (!piece)
        return count > 0;
    bool first = true;
    for (kro_int i = 0; i < count && !out.cut; i++) {
        int n = totext_piece(atoms[i], piece, KRO_READATOM_WORDSIZE);
        if (n < 0)
            continue;
        if (!first)
            out.append(" ", 1);
        out.append(piece, size_t(n > KRO_READATOM_MAXWORD ? KRO_READATOM_MAXWORD : n));
        first = false;
    }
    sysmem_freeptr(piece);
    return out.cut;
}

void atoms_totext(char *text, kro_int count, const t_atom *atoms)
{
    if (!text)
        return;
    LineWriter out{text, SIZE_MAX / 2, 0, false};
    write_atoms_line(out, count, atoms);
}

kro_int atomtext_totext(char *text, kro_int size, kro_int count, const t_atom *atoms)
{
    if (!text || size < 1)
        return KRO_ERR_INVALID_PTR;
    LineWriter out{text, size_t(size), 0, false};
    return write_atoms_line(out, count, atoms) ? 1 : 0;
}

// atomprint and atomintprint: how a float is written differs.
static void print_atom(const t_atom *a, char *text, bool float_as_int)
{
    if (!a || !text)
        return;
    switch (a->a_type) {
    case A_NOTHING: strcpy(text, "None"); break;
    case A_LONG: sprintf(text, "%d", a->a_w.w_long); break;
    case A_FLOAT:
        if (float_as_int)
            sprintf(text, "%d", atom_toint(a));
        else
            sprintf(text, "%f", double(a->a_w.w_float));
        break;
    case A_SYM: strcpy(text, a->a_w.w_sym ? a->a_w.w_sym->s_name : ""); break;
    default: break;
    }
}

void atomprint(const t_atom *a, char *text) { print_atom(a, text, false); }
void atomintprint(const t_atom *a, char *text) { print_atom(a, text, true); }

//==============================================================================
// Numbers and comparison.

kro_int atom_toint(const t_atom *a)
{
    if (!a)
        return 0;
    if (a->a_type == A_LONG)
        return a->a_w.w_long;
    if (a->a_type == A_FLOAT)
        return kro_truncate(a->a_w.w_float);
    return 0;
}

double atom_tofloat(const t_atom *a)
{
    if (!a)
        return 0;
    if (a->a_type == A_LONG)
        return double(a->a_w.w_long);
    if (a->a_type == A_FLOAT)
        return double(a->a_w.w_float);
    return 0;
}

kro_int atom_equal(const t_atom *a, const t_atom *b)
{
    if (!a || !b)
        return 0;
    const int16_t ta = a->a_type, tb = b->a_type;
    if (ta == A_SYM && tb == A_SYM)
        return a->a_w.w_sym == b->a_w.w_sym;
    if (ta == A_LONG && tb == A_LONG)
        return a->a_w.w_long == b->a_w.w_long;
    if (ta == A_FLOAT && tb == A_FLOAT)
        return a->a_w.w_float == b->a_w.w_float;
    if (ta == A_LONG && tb == A_FLOAT)
        return kro_float(a->a_w.w_long) == b->a_w.w_float;
    if (ta == A_FLOAT && tb == A_LONG)
        return a->a_w.w_float == kro_float(b->a_w.w_long);
    return 0;
}

static bool is_bound(const t_atom *bound) { return bound && bound->a_type != A_NOTHING; }

kro_int aconstrain(kro_int value, const t_atom *minimum, const t_atom *maximum)
{
    if (is_bound(minimum) && value < atom_toint(minimum))
        return atom_toint(minimum);
    if (is_bound(maximum) && value > atom_toint(maximum))
        return atom_toint(maximum);
    return value;
}

double fconstrain(double value, const t_atom *minimum, const t_atom *maximum)
{
    if (is_bound(minimum) && value < atom_tofloat(minimum))
        return atom_tofloat(minimum);
    if (is_bound(maximum) && value > atom_tofloat(maximum))
        return atom_tofloat(maximum);
    return value;
}

//==============================================================================
// Atom arrays.

// A new uninitialised array of count atoms (count >= 1), or null when it
// cannot be had (a count whose size does not fit a block included).
static t_atom *new_atoms(kro_int count)
{
    if (count < 1 || count > INT32_MAX / kro_int(sizeof(t_atom)))
        return nullptr;
    return static_cast<t_atom *>(sysmem_newptr(count * kro_int(sizeof(t_atom))));
}

static void set_flag(char *alloc, char value)
{
    if (alloc)
        *alloc = value;
}

kro_int atom_alloc(kro_int *count, t_atom **array, char *alloc)
{
    if (!count || !array)
        return KRO_ERR_INVALID_PTR;
    set_flag(alloc, 0);
    if (*count && *array)
        return 0;
    *array = new_atoms(1);
    *count = *array ? 1 : 0;
    if (!*array)
        return KRO_ERR_OUT_OF_MEMORY;
    set_flag(alloc, 1);
    return 0;
}

kro_int atom_alloc_array(kro_int needed, kro_int *count, t_atom **array, char *alloc)
{
    if (!count || !array)
        return KRO_ERR_INVALID_PTR;
    set_flag(alloc, 0);
    if (*count && *array) {
        if (*count < needed)
            return KRO_ERR_GENERIC;
        *count = needed < 0 ? 0 : needed;
        return 0;
    }
    *array = nullptr;
    *count = 0;
    if (needed < 1)
        return 0;
    *array = new_atoms(needed);
    if (!*array)
        return KRO_ERR_OUT_OF_MEMORY;
    *count = needed;
    set_flag(alloc, 1);
    return 0;
}

kro_int copyatoms(kro_int count, const t_atom *source, kro_int *outcount, t_atom **outarray)
{
    if (!outcount || !outarray)
        return KRO_ERR_GENERIC;
    if (count < 0 || !source)
        count = 0;
    if (*outcount > 0 && *outarray) {
        const kro_int n = count < *outcount ? count : *outcount;
        if (n > 0)
            memmove(*outarray, source, size_t(n) * sizeof(t_atom));
        *outcount = n;
        return 0;
    }
    *outcount = 0;
    *outarray = nullptr;
    if (count == 0)
        return 0;
    *outarray = new_atoms(count);
    if (!*outarray)
        return KRO_ERR_GENERIC;
    memcpy(*outarray, source, size_t(count) * sizeof(t_atom));
    *outcount = count;
    return 0;
}

//==============================================================================
// Placeholders.

// The text of a symbol atom, or of a "string" object the atom holds (then
// *string is that object); null for other atoms.
static const char *placeholder_text(const t_atom *a, t_object **string)
{
    *string = nullptr;
    if (a->a_type == A_SYM)
        return a->a_w.w_sym ? a->a_w.w_sym->s_name : nullptr;
    if (!atomisstring(a))
        return nullptr;
    *string = a->a_w.w_obj;
    return static_cast<const char *>(object_method(*string, _common_symbols->s_getptr));
}

// The two-character case: argument n, else "#n" with keep, else the long 0.
static void replace_whole(t_atom *a, kro_int n, kro_int count, const t_atom *args, kro_int keep)
{
    char name[32];
    if (n >= 0 && n < count) {
        *a = args[n];
    } else if (keep) {
        snprintf(name, sizeof name, "#%d", n);
        atom_setsym(a, sym_of(name));
    } else {
        atom_setlong(a, 0);
    }
}

// The longer case: argument n's text (or "#n" with keep, or "0") followed by
// rest, at most 32,767 bytes, as a new string object when as_string is set
// (and the class can make one), else as a symbol.
static void replace_piece(t_atom *a, kro_int n, const char *rest, kro_int count, const t_atom *args, kro_int keep,
                          bool as_string)
{
    std::string text;
    if (n >= 0 && n < count)
        text = atom_string(&args[n]);
    else if (keep)
        text = "#" + std::to_string(n);
    else
        text = "0";
    text += rest;
    if (text.size() > KRO_READATOM_MAXWORD)
        text.resize(KRO_READATOM_MAXWORD);
    if (as_string) {
        if (void *made = object_new(_common_symbols->s_nobox, _common_symbols->s_string, text.c_str())) {
            atom_setobj(a, made);
            return;
        }
    }
    atom_setsym(a, sym_of(text.c_str()));
}

// Step 3: dollar atoms under the mark "$" -> true when replaced.
static bool replace_dollar_atom(t_atom *a, kro_int count, const t_atom *args, kro_int keep)
{
    if (a->a_type == A_DOLLAR) {
        replace_whole(a, a->a_w.w_long, count, args, keep);
        return true;
    }
    if (a->a_type != A_DOLLSYM || !a->a_w.w_sym || !is_digit(a->a_w.w_sym->s_name[0]))
        return false;
    const char *name = a->a_w.w_sym->s_name;
    replace_piece(a, name[0] - '0', name + 1, count, args, keep, false);
    return true;
}

static kro_int replace_arg(t_atom *a, kro_int count, const t_atom *args, char mark, kro_int keep,
                           kro_int keepstring)
{
    if (count < 0 || !args)
        count = 0;
    t_object *string = nullptr;
    const char *text = placeholder_text(a, &string);
    bool replaced = false;
    if (text && text[0] == mark && is_digit(text[1])) {
        if (text[2] == 0)
            replace_whole(a, text[1] - '0', count, args, keep);
        else
            replace_piece(a, text[1] - '0', text + 2, count, args, keep, string != nullptr);
        replaced = true;
    } else if (!text && mark == '$') {
        replaced = replace_dollar_atom(a, count, args, keep);
    }
    if (replaced && string && !keepstring)
        object_free(string);
    return replaced ? 1 : 0;
}

kro_int atom_replacearg(t_atom *a, kro_int count, const t_atom *args, char mark, kro_int keep, kro_int keepstring)
{
    if (!a)
        return 0;
    try {
        return replace_arg(a, count, args, mark, keep, keepstring);
    } catch (...) {
        error("atom_replacearg: out of memory");
        return 0;
    }
}

void atom_dedollar(t_atom *a)
{
    if (!a)
        return;
    char name[256];
    if (a->a_type == A_DOLLAR)
        snprintf(name, sizeof name, "#%d", a->a_w.w_long);
    else if (a->a_type == A_DOLLSYM)
        snprintf(name, sizeof name, "#%s", a->a_w.w_sym ? a->a_w.w_sym->s_name : "");
    else
        return;
    atom_setsym(a, sym_of(name));
}
