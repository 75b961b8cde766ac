// jsonreader.cpp - the class "jsonreader": JSON text to dictionaries, atom
// arrays, strings and numbers in one pass.
//
// Every byte gets a character class and the transition table (built below
// from the JSON grammar) gives the next state or a structural action. The
// actions build values on a stack of frames; the bottom frame ("done")
// receives the finished top-level value. Runs that change nothing but the
// token and the position (plain string bytes, blanks between tokens, the
// bytes of a number) are taken in tight loops that leave the reader's
// counters as the step-by-step machine would, and each family of states
// takes its most frequent bytes in place (the lanes of Scan), falling back
// to the byte step for everything else.
//
// Invariant: every object atom on the stack is owned by exactly one frame
// (or by a dictionary that a frame holds); a failed parse frees them all and
// leaves nothing behind.
#include "kro/json.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/kstring.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/dictionary_internal.h"
#include "obex/jsonreader_internal.h"
#include "platform/utf8.h"
#include "obex/json_internal.h"

namespace {

// States of the machine; the names follow the grammar's positions.
enum State : int8_t {
    GO,  // start: only "{" or "[" may come
    OK,  // a value is complete
    OB,  // object opened, before its first key
    KE,  // key expected
    CO,  // colon expected
    VA,  // value expected
    AR,  // array opened, before its first value
    ST,  // in a string
    ES,  // after a backslash
    U1, U2, U3, U4,                      // in a \u escape
    MI, ZE, IN, FR, E1, E2, E3,          // in a number
    T1, T2, T3, F1, F2, F3, F4, N1, N2, N3,  // in true, false, null
    kStateCount
};

// Actions are negative entries of the table; kFail marks a missing transition.
enum Action : int8_t {
    kFail = -1,
    kObjOpen = -2,     // "{"
    kObjClose = -3,    // "}" after a member
    kObjEmpty = -4,    // "}" of an empty object
    kArrOpen = -5,     // "["
    kArrClose = -6,    // "]"
    kQuoteEnd = -7,    // closing double quote of a string
    kComma = -8,       // ","
    kColon = -9,       // ":"
    kTrue = -10,       // last letter of true
    kFalse = -11,      // last letter of false
    kNull = -12,       // last letter of null
};

// Character classes.
enum CharClass : int8_t {
    C_NBSP = -2,  // the byte 0xA0: white space when it stands alone (see high_class)
    C_SKIP = -1,  // control byte: dropped wherever it stands
    C_SPACE, C_LCURB, C_RCURB, C_LSQRB, C_RSQRB, C_COLON, C_COMMA, C_QUOTE, C_BACKS, C_SLASH,
    C_PLUS, C_MINUS, C_POINT, C_ZERO, C_DIGIT,
    C_a, C_b, C_c, C_d, C_e, C_f, C_l, C_n, C_r, C_s, C_t, C_u,
    C_ABCDF, C_E, C_ETC,
    kClassCount
};

// Rows are padded to 32 cells (never read past kClassCount) so that a row is
// found with a shift.
constexpr int kRowSize = 32;
static_assert(kClassCount <= kRowSize);
using Table = int8_t[kStateCount][kRowSize];

bool is_number_state(int s) { return s >= MI && s <= E3; }
bool is_between_state(int s) { return s >= GO && s <= AR; }  // between tokens: blanks stay, a token may start
bool is_token_state(int s) { return s == ST || s == ES || (s >= U1 && s <= U4) || is_number_state(s); }

int8_t class_of_ascii(unsigned char c)
{
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        return C_SPACE;
    if (c < 32)
        return C_SKIP;
    if (c >= '1' && c <= '9')
        return C_DIGIT;
    switch (c) {
    case '{': return C_LCURB;
    case '}': return C_RCURB;
    case '[': return C_LSQRB;
    case ']': return C_RSQRB;
    case ':': return C_COLON;
    case ',': return C_COMMA;
    case '"': return C_QUOTE;
    case '\\': return C_BACKS;
    case '/': return C_SLASH;
    case '+': return C_PLUS;
    case '-': return C_MINUS;
    case '.': return C_POINT;
    case '0': return C_ZERO;
    case 'a': return C_a;
    case 'b': return C_b;
    case 'c': return C_c;
    case 'd': return C_d;
    case 'e': return C_e;
    case 'f': return C_f;
    case 'l': return C_l;
    case 'n': return C_n;
    case 'r': return C_r;
    case 's': return C_s;
    case 't': return C_t;
    case 'u': return C_u;
    case 'A': case 'B': case 'C': case 'D': case 'F': return C_ABCDF;
    case 'E': return C_E;
    default: return C_ETC;
    }
}

// Where a value may start (VA and AR share these).
void value_starts(Table &t, int s)
{
    t[s][C_SPACE] = static_cast<int8_t>(s);
    t[s][C_LCURB] = kObjOpen;
    t[s][C_LSQRB] = kArrOpen;
    t[s][C_QUOTE] = ST;
    t[s][C_MINUS] = MI;
    t[s][C_ZERO] = ZE;
    t[s][C_DIGIT] = IN;
    t[s][C_t] = T1;
    t[s][C_f] = F1;
    t[s][C_n] = N1;
}

// What may end a number: white space or the structural characters after a value.
void number_ends(Table &t, int s)
{
    t[s][C_SPACE] = OK;
    t[s][C_RCURB] = kObjClose;
    t[s][C_RSQRB] = kArrClose;
    t[s][C_COMMA] = kComma;
}

void digits_to(Table &t, int s, int next)
{
    t[s][C_ZERO] = static_cast<int8_t>(next);
    t[s][C_DIGIT] = static_cast<int8_t>(next);
}

void hex_to(Table &t, int s, int next)
{
    digits_to(t, s, next);
    for (int c : {C_a, C_b, C_c, C_d, C_e, C_f, C_ABCDF, C_E})
        t[s][c] = static_cast<int8_t>(next);
}

void build_structure(Table &t)
{
    t[GO][C_SPACE] = GO;
    t[GO][C_LCURB] = kObjOpen;
    t[GO][C_LSQRB] = kArrOpen;
    t[OK][C_SPACE] = OK;
    t[OK][C_RCURB] = kObjClose;
    t[OK][C_RSQRB] = kArrClose;
    t[OK][C_COMMA] = kComma;
    t[OB][C_SPACE] = OB;
    t[OB][C_RCURB] = kObjEmpty;
    t[OB][C_QUOTE] = ST;
    t[KE][C_SPACE] = KE;
    t[KE][C_QUOTE] = ST;
    t[CO][C_SPACE] = CO;
    t[CO][C_COLON] = kColon;
    value_starts(t, VA);
    value_starts(t, AR);
    t[AR][C_RSQRB] = kArrClose;
}

void build_strings(Table &t)
{
    for (int c = 0; c < kClassCount; ++c)
        t[ST][c] = ST;
    t[ST][C_QUOTE] = kQuoteEnd;
    t[ST][C_BACKS] = ES;
    for (int c : {C_QUOTE, C_BACKS, C_SLASH, C_b, C_f, C_n, C_r, C_t})
        t[ES][c] = ST;
    t[ES][C_u] = U1;
    hex_to(t, U1, U2);
    hex_to(t, U2, U3);
    hex_to(t, U3, U4);
    hex_to(t, U4, ST);
}

void build_numbers(Table &t)
{
    t[MI][C_ZERO] = ZE;
    t[MI][C_DIGIT] = IN;
    // After a leading zero a point, an exponent or the end of the number may
    // follow (a digit may not).
    t[ZE][C_POINT] = FR;
    t[ZE][C_e] = t[ZE][C_E] = E1;
    number_ends(t, ZE);
    digits_to(t, IN, IN);
    t[IN][C_POINT] = FR;
    t[IN][C_e] = t[IN][C_E] = E1;
    number_ends(t, IN);
    // "0." is accepted: the fraction's digits are optional.
    digits_to(t, FR, FR);
    t[FR][C_e] = t[FR][C_E] = E1;
    number_ends(t, FR);
    t[E1][C_PLUS] = t[E1][C_MINUS] = E2;
    digits_to(t, E1, E3);
    digits_to(t, E2, E3);
    digits_to(t, E3, E3);
    number_ends(t, E3);
}

void build_literals(Table &t)
{
    t[T1][C_r] = T2;
    t[T2][C_u] = T3;
    t[T3][C_e] = kTrue;
    t[F1][C_a] = F2;
    t[F2][C_l] = F3;
    t[F3][C_s] = F4;
    t[F4][C_e] = kFalse;
    t[N1][C_u] = N2;
    t[N2][C_l] = N3;
    t[N3][C_l] = kNull;
}

struct Machine {
    Table next;                 // next state or action per state and class
    int8_t byte_class[256];     // class of each byte; C_ETC from 128 up, but for C_NBSP
    bool blanks_stay[kStateCount];  // white space leaves the state as it is and is no part of a token
    bool is_blank[256];         // space, tab, line feed, carriage return
    bool opens_string[kStateCount];  // a double quote starts a string here (a key or a value)
    Machine()
    {
        for (auto &row : next)
            for (auto &cell : row)
                cell = kFail;
        build_structure(next);
        build_strings(next);
        build_numbers(next);
        build_literals(next);
        for (int c = 0; c < 128; ++c)
            byte_class[c] = class_of_ascii(static_cast<unsigned char>(c));
        for (int c = 128; c < 256; ++c)
            byte_class[c] = C_ETC;
        byte_class[0xA0] = C_NBSP;
        for (int c = 0; c < 256; ++c)
            is_blank[c] = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        for (int st = 0; st < kStateCount; ++st)
            opens_string[st] = next[st][C_QUOTE] == ST && !is_token_state(st);
        for (int st = 0; st < kStateCount; ++st)
            blanks_stay[st] = st != ST && next[st][C_SPACE] == st;
    }
};

const Machine &machine()
{
    static const Machine m;  // built once, read-only afterwards
    return m;
}

// Frame modes; the names appear in messages.
enum Mode : int8_t { M_UNKNOWN = 0, M_DONE = 1, M_DICTIONARY = 2, M_KEY = 3, M_DICTVALUE = 5, M_ARRAY = 9 };

const char *mode_name(int mode)
{
    switch (mode) {
    case M_DONE: return "done";
    case M_DICTIONARY: return "dictionary";
    case M_KEY: return "key";
    case 4: case 8: return "string";
    case M_DICTVALUE: return "dictvalue";
    case 6: return "value";
    case 7: return "number";
    case M_ARRAY: return "array";
    default: return "unknown";
    }
}

// One frame of the build stack. Its values are the atoms of Parse::atoms
// from base up to the next frame's base (the top frame's: to the end).
struct Frame {
    int8_t mode;  // one of Mode
    size_t base;  // index in Parse::atoms of the frame's first value
};

// A key's text as two words, which with its length tell texts of up to 16
// bytes apart exactly (see key_words).
struct KeyWords {
    uint64_t first;  // the first 8 bytes; below 8 bytes the first 4; below 4 the first, middle and last byte
    uint64_t last;   // the last 8 bytes; below 8 bytes the last 4; below 4 zero
};

// Keys interned so far by one reader, by a hash of their text: the same few
// keys come back in every object, and a hit needs no symbol-table lock.
// Symbols are never freed, so the pointers stay good from parse to parse.
struct KeyCache {
    struct Slot {
        t_symbol *sym;    // the key's symbol, or null for an empty slot
        uint32_t length;  // bytes of its name
        KeyWords words;   // key_words of its name
    };
    Slot slots[256] = {};  // by key_slot; a newer key replaces an older one
};

// The state of one parse; in use only while jsonreader_parse_len runs, then
// kept emptied by the reader for its next parse (the keys met stay met).
struct Parse {
    std::vector<Frame> stack;   // bottom frame "done" first, top frame last
    std::vector<t_atom> atoms;  // the values of all frames, bottom frame's first; object atoms owned here
    kro_int depth = 0;          // frames of mode "dictionary" or "array" on the stack
    std::string token;          // text of the string or number being read
    KeyCache keys;              // keys met so far
    bool check = false;         // checking only (jsonreader_check_len): no value is built
    bool range_said = false;    // a number beyond a float's range was reported in this parse
};

}  // namespace

// A JSON reader.
struct _jsonreader {
    t_object r_ob;              // header
    kro_int r_length;           // bytes of the last text parsed
    kro_int r_position;         // index of the failing byte (or the length when the text ended first)
    kro_int r_state;            // state when the parse stopped
    t_symbol *r_key;            // last key read, or null
    kro_int r_result;           // 0 or -1 for the last parse
    kro_int r_line;             // line number, from 1
    kro_int r_linestart;        // index of the last line break
    kro_int r_char;             // character counter within the line
    kro_int r_finalmode;        // top frame's mode when the parse ended
    kro_int r_failkind;         // 0, or what replaced the state description (see describe)
    kro_int r_failaction;       // the action that failed after a number ended
    Parse *r_parse;             // build state during a parse; owned, null otherwise
    Parse *r_spare;             // the build state of the last parse, emptied, for the next one (its
                                // buffers and keys reused); owned, or null
};

namespace {

t_class *s_jsonreader_class = nullptr;  // made once; never freed
std::once_flag s_jsonreader_once;       // guards the making of the class

enum FailKind { kFailNone = 0, kFailActionAfterNumber = 1, kFailSyntaxAfterNumber = 2, kFailDepth = 3, kFailZeroByte = 4 };

struct ReaderMethodRow {
    const char *name;  // selector
    method fn;         // called with native words
};

const ReaderMethodRow kReaderMethods[] = {
    {"parse", kro_native::fn_cast<method>(&jsonreader_parse)},
    {"parse_len", kro_native::fn_cast<method>(&jsonreader_parse_len)},
    {"errorstring", kro_native::fn_cast<method>(&jsonreader_errorstring)},
};

void make_reader_class(void)
{
    t_class *c = class_new("jsonreader", kro_native::fn_cast<method>(&jsonreader_new),
                           kro_native::fn_cast<method>(&jsonreader_free), sizeof(t_jsonreader), nullptr, A_CANT, 0);
    if (!c)
        return;
    for (const ReaderMethodRow &row : kReaderMethods)
        class_addmethod(c, row.fn, row.name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_jsonreader_class = c;
}

// Frees the objects among the values from base on and drops those values.
void free_from(Parse &p, size_t base)
{
    for (size_t i = base; i < p.atoms.size(); ++i)
        if (p.atoms[i].a_type == A_OBJ && p.atoms[i].a_w.w_obj)
            object_free(p.atoms[i].a_w.w_obj);
    p.atoms.resize(base);
}

void free_stack(Parse &p)
{
    free_from(p, 0);
    p.stack.clear();
    p.depth = 0;
}

// What atom_setobj, atom_setsym and atom_setlong leave, without the call:
// they clear the whole value word, then set the type and the value.
void clear_atom(t_atom *a, int16_t type)
{
    std::memset(&a->a_w, 0, sizeof a->a_w);
    a->a_type = type;
}

void jsonreader_obj_atom(t_atom *a, void *obj)
{
    clear_atom(a, A_OBJ);
    a->a_w.w_obj = static_cast<t_object *>(obj);
}

void jsonreader_sym_atom(t_atom *a, t_symbol *sym)
{
    clear_atom(a, A_SYM);
    a->a_w.w_sym = sym;
}

void jsonreader_long_atom(t_atom *a, kro_int v)
{
    clear_atom(a, A_LONG);
    a->a_w.w_long = v;
}

//------------------------------------------------------------------------------
// Tokens

uint32_t hex_value(const char *four)
{
    char buf[5] = {four[0], four[1], four[2], four[3], 0};
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
}

// The 4 hex digits of a \u escape were just read (the last one at i): store the
// code unit, joining a surrogate pair when its first half came just before.
// A first surrogate half not followed by its second half stands as U+FFFD.
void flush_high(Parse &p, uint32_t &pending_high)
{
    if (pending_high)
        append_utf8(p.token, 0xFFFD);
    pending_high = 0;
}

// False for \u0000: keys are symbols and strings are texts that end at a
// zero byte, so the text after it would be lost without a word.
bool store_unicode(Parse &p, const char *text, kro_int i, uint32_t &pending_high)
{
    uint32_t unit = hex_value(text + i - 3);
    if (unit == 0)
        return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pending_high = unit;
        return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && pending_high) {
        append_utf8(p.token, 0x10000 + ((pending_high - 0xD800) << 10) + (unit - 0xDC00));
        pending_high = 0;
        return true;
    }
    flush_high(p, pending_high);
    append_utf8(p.token, (unit >= 0xDC00 && unit <= 0xDFFF) ? 0xFFFD : unit);
    return true;
}

char unescape(char c)
{
    switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return c;
    }
}

bool is_dollar_digit(char c) { return c >= '1' && c <= '9'; }

// The text as a 0-terminated string: the token itself, or a copy of the
// text in the token (reused buffer) when the text is a span of the input.
const char *c_text(Parse &p, std::string_view text)
{
    if (text.data() != p.token.data())
        p.token.assign(text);
    return p.token.c_str();
}

// A string value as an atom: separators and dollar forms become their atoms,
// every other text a "string" object (owned by the atom's frame).
bool string_value_atom(Parse &p, std::string_view s, t_atom *a)
{
    if (s.size() == 1 && (s[0] == ';' || s[0] == ',')) {
        a->a_type = s[0] == ';' ? A_SEMI : A_COMMA;
        a->a_w.w_long = 0;
        return true;
    }
    if (s.size() == 2 && s[0] == '$' && is_dollar_digit(s[1])) {
        a->a_type = A_DOLLAR;
        a->a_w.w_long = s[1] - '0';
        return true;
    }
    if (s.size() == 3 && s[0] == '$' && is_dollar_digit(s[1]) && !is_dollar_digit(s[2])) {
        a->a_type = A_DOLLSYM;
        a->a_w.w_sym = gensym(c_text(p, s) + 1);
        return true;
    }
    if (p.check) {  // the text stands for itself: nothing to make
        clear_atom(a, A_NOTHING);
        return true;
    }
    void *str = string_new(c_text(p, s));
    if (!str)
        return false;
    jsonreader_obj_atom(a, str);
    return true;
}

// Reads the decimal digits at s[*i] on into m, counting them in *digits
// (leading zeros of m not counted); stops at the first other byte.
void read_digits(const std::string &s, size_t *i, uint64_t *m, int *digits)
{
    for (; *i < s.size() && s[*i] >= '0' && s[*i] <= '9'; ++*i) {
        if (*digits < 20)
            *m = *m * 10 + static_cast<uint64_t>(s[*i] - '0');
        if (*m || *digits)
            ++*digits;
    }
}

// The value of a number token the grammar accepted, when it is exactly one
// product or quotient of two doubles that hold their values exactly: at most
// 19 significant digits worth at most 2^53, and a power of ten up to 10^22.
// IEEE arithmetic rounds that single operation correctly, so the result is
// the one strtod gives. False (out untouched) for any other token.
bool quick_double(const std::string &s, double *out)
{
    static const double k_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = s.size() && s[0] == '-' ? 1 : 0;
    uint64_t m = 0;
    int digits = 0;
    read_digits(s, &i, &m, &digits);
    int exponent = 0;
    if (i < s.size() && s[i] == '.') {
        size_t start = ++i;
        read_digits(s, &i, &m, &digits);
        exponent = -static_cast<int>(i - start);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        bool minus = s[++i] == '-';
        i += (s[i] == '-' || s[i] == '+');
        int e = 0;
        for (; i < s.size() && e < 10000; ++i)
            e = e * 10 + (s[i] - '0');
        if (i < s.size())
            return false;  // an exponent too long to be worth reading here
        exponent += minus ? -e : e;
    }
    if (digits > 19 || m > (uint64_t(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    double v = static_cast<double>(m);
    v = exponent < 0 ? v / k_powers[-exponent] : v * k_powers[exponent];
    *out = s[0] == '-' ? -v : v;
    return true;
}

// An integer token of at most 18 digits, which no 64-bit value overflows.
bool quick_integer(const std::string &s, long long *out)
{
    size_t i = s.size() && s[0] == '-' ? 1 : 0;
    if (s.size() - i > 18)
        return false;
    long long v = 0;
    for (; i < s.size(); ++i)
        v = v * 10 + (s[i] - '0');
    *out = s[0] == '-' ? -v : v;
    return true;
}

// A number beyond the range of a float atom: null in its place (as the
// writer writes it back), reported once a parse.
void out_of_range(Parse &p, t_atom *a)
{
    clear_atom(a, A_NOTHING);
    if (p.check || p.range_said)
        return;
    p.range_said = true;
    object_warn(nullptr, "jsonreader: number out of range, read as null: %.40s", p.token.c_str());
}

// A number token as an atom: integers as longs (beyond 32 bits as floats so
// that their size survives), everything with a fraction or exponent as a float.
void number_atom(Parse &p, int end_state, t_atom *a)
{
    const std::string &s = p.token;
    if (end_state == ZE || end_state == IN) {
        long long v = 0;
        if (!quick_integer(s, &v))
            v = std::strtoll(s.c_str(), nullptr, 10);
        if (v >= INT32_MIN && v <= INT32_MAX) {
            jsonreader_long_atom(a, static_cast<kro_int>(v));
            return;
        }
    }
    double d = 0;
    if (!quick_double(s, &d))
        d = std::strtod(s.c_str(), nullptr);
    if (std::isinf(static_cast<float>(d)))
        return out_of_range(p, a);
    atom_setfloat(a, d);
}

//------------------------------------------------------------------------------
// Frames

bool counts_depth(int8_t mode) { return mode == M_DICTIONARY || mode == M_ARRAY; }

bool push(t_jsonreader *x, int8_t mode)
{
    Parse &p = *x->r_parse;
    if (p.stack.size() > JSONREADER_MAXDEPTH * 2 + 2)
        return false;
    p.stack.push_back(Frame{mode, p.atoms.size()});
    p.depth += counts_depth(mode);
    return true;
}

Frame &top(t_jsonreader *x) { return x->r_parse->stack.back(); }

// Adds a value to the top frame. When memory runs out the value's object
// (the caller's until now) is freed before the failure goes on.
[[gnu::always_inline]] inline void add_value(t_jsonreader *x, const t_atom &a)
{
    try {
        x->r_parse->atoms.push_back(a);
    } catch (...) {
        if (a.a_type == A_OBJ && a.a_w.w_obj)
            object_free(a.a_w.w_obj);
        throw;
    }
}

// Stores a "dictvalue" frame's member (key and value, from base) in the
// dictionary of the frame below it.
bool store_member(Parse &p, const Frame &below, size_t base)
{
    size_t below_count = base - below.base;
    if (below_count == 0 || p.atoms[below.base].a_type != A_OBJ)
        post("jsonreader_pop: MODE_OBJECT: e1 is not an obj!");
    if (p.atoms.size() - base != 2 || below.mode != M_DICTIONARY || below_count != 1)
        return false;
    auto *dict = static_cast<t_dictionary *>(static_cast<void *>(p.atoms[below.base].a_w.w_obj));
    if (p.check)  // no dictionary was made: the member is only checked
        return true;
    return dictionary_appendatom(dict, p.atoms[base].a_w.w_sym, &p.atoms[base + 1]) == 0;
}

// Makes the values from base into an atom array that takes their place.
bool make_array(Parse &p, size_t base)
{
    if (p.check) {  // its values made nothing: one value stands for the array
        p.atoms.resize(base);
        t_atom a;
        clear_atom(&a, A_NOTHING);
        p.atoms.push_back(a);  // within the capacity just freed: cannot throw
        return true;
    }
    void *arr = atomarray_new(static_cast<kro_int>(p.atoms.size() - base), p.atoms.data() + base);
    if (!arr)
        return false;
    p.atoms.resize(base);  // the array owns their objects now
    t_atom a;
    jsonreader_obj_atom(&a, arr);
    p.atoms.push_back(a);  // within the capacity just freed: cannot throw
    return true;
}

// Pops the top frame, which must be of the given mode, handing its value on
// to the frame below. On failure the popped frame's objects are freed.
bool pop(t_jsonreader *x, int8_t mode)
{
    Parse &p = *x->r_parse;
    if (p.stack.size() < 2 || p.stack.back().mode != mode)
        return false;
    size_t base = p.stack.back().base;
    p.stack.pop_back();
    p.depth -= counts_depth(mode);
    bool ok = false;
    switch (mode) {
    case M_KEY:  // the key lives on in r_key; the frame holds no values
        ok = true;
        break;
    case M_DICTVALUE:  // the member goes into the dictionary below
        ok = store_member(p, p.stack.back(), base);
        if (ok)
            p.atoms.resize(base);
        break;
    case M_DICTIONARY:  // its one value, the dictionary, now stands in the frame below
        ok = p.atoms.size() - base == 1;
        if (!ok)
            post("jsonreader_pop: MODE_DICTIONARY: argc not 1!");
        break;
    case M_ARRAY:
        ok = make_array(p, base);
        break;
    default:
        break;
    }
    if ((!ok || mode == M_KEY) && p.atoms.size() != base)  // else there is nothing to free
        free_from(p, base);
    return ok;
}

bool open_object(t_jsonreader *x)
{
    if (x->r_parse->depth >= JSONREADER_MAXDEPTH) {
        x->r_failkind = kFailDepth;
        return false;
    }
    // Dictionaries read from text stay read-only (unlocked). A check makes
    // none: a null object stands for it (freeing skips it).
    void *dict = x->r_parse->check ? nullptr : dictionary_newreadonly(1);
    if ((!dict && !x->r_parse->check) || !push(x, M_DICTIONARY)) {
        if (dict)
            object_free(dict);
        return false;
    }
    t_atom a;
    jsonreader_obj_atom(&a, dict);
    add_value(x, a);
    return push(x, M_KEY);
}

bool open_array(t_jsonreader *x)
{
    if (x->r_parse->depth >= JSONREADER_MAXDEPTH) {
        x->r_failkind = kFailDepth;
        return false;
    }
    return push(x, M_ARRAY);
}

// The words of a text (see KeyWords). The parts overlap when the text is
// shorter than their sum, so that together they hold every byte of a text
// of up to 16 bytes; the length tells how they overlap.
KeyWords key_words(std::string_view text)
{
    const char *d = text.data();
    size_t size = text.size();
    KeyWords w = {0, 0};
    if (size >= 8) {
        std::memcpy(&w.first, d, sizeof w.first);
        std::memcpy(&w.last, d + size - sizeof w.last, sizeof w.last);
    } else if (size >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, d, sizeof head);
        std::memcpy(&tail, d + size - sizeof tail, sizeof tail);
        w.first = head;
        w.last = tail;
    } else if (size > 0) {
        auto byte = [&](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(d[k])); };
        w.first = byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
    }
    return w;
}

// Any slot will do (a hit is confirmed byte by byte): a hash of the words
// and the length.
size_t key_slot(const KeyWords &w, size_t size)
{
    uint64_t h = w.first * 0x9E3779B97F4A7C15u ^ (w.last + size) * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<size_t>(h >> 56);
}

// The symbol of a key's text: gensym's answer, remembered for the parse.
// Texts under gensym's "---" context rule are never remembered, and a name
// that differs from the text (cut, or ending at a zero byte) never matches.
// A remembered name is its text, so equal lengths and words mean equal texts
// up to 16 bytes; longer ones compare the bytes the words leave out.
t_symbol *key_symbol(Parse &p, std::string_view text)
{
    if (text.starts_with("---"))
        return gensym(c_text(p, text));
    size_t size = text.size();
    KeyWords w = key_words(text);
    KeyCache::Slot &slot = p.keys.slots[key_slot(w, size)];
    if (slot.sym && slot.length == size && slot.words.first == w.first && slot.words.last == w.last &&
        (size <= 16 || std::memcmp(slot.sym->s_name + 8, text.data() + 8, size - 16) == 0))
        return slot.sym;
    t_symbol *sym = gensym(c_text(p, text));
    if (sym && std::strlen(sym->s_name) == size)
        slot = {sym, static_cast<uint32_t>(size), w};
    return sym;
}

// The closing double quote of a string whose text is given (the token, or a
// span of the input when the string had no escape).
bool quote_end(t_jsonreader *x, int &state, std::string_view text)
{
    Parse &p = *x->r_parse;
    Frame &f = top(x);
    if (f.mode == M_KEY) {
        // Keys are symbols of their text, whatever the text.
        x->r_key = key_symbol(p, text);
        state = CO;
        return true;
    }
    if (f.mode != M_DICTVALUE && f.mode != M_ARRAY)
        return false;
    t_atom a;
    if (!string_value_atom(p, text, &a))
        return false;
    add_value(x, a);
    state = OK;
    return true;
}

// Turns the top "dictvalue" frame into the "key" frame that pop(M_DICTVALUE)
// and push(M_KEY) would leave, in place. Exact: the member is stored as pop
// stores it, the new frame's base is the old one (pop drops the values back
// to it), neither mode counts depth, and push cannot refuse, since the stack
// is as high as when the "dictvalue" frame passed push's limit. On failure
// the frame is popped and its values freed, as pop leaves them.
bool value_frame_to_key(Parse &p)
{
    if (p.stack.size() < 2)
        return false;
    Frame &f = p.stack.back();
    if (!store_member(p, p.stack[p.stack.size() - 2], f.base)) {
        size_t base = f.base;
        p.stack.pop_back();
        if (p.atoms.size() != base)
            free_from(p, base);
        return false;
    }
    p.atoms.resize(f.base);
    f.mode = M_KEY;
    return true;
}

[[gnu::always_inline]] inline bool comma(t_jsonreader *x, int &state)
{
    int8_t mode = top(x).mode;
    if (mode == M_DICTVALUE) {
        state = KE;
        return value_frame_to_key(*x->r_parse);
    }
    if (mode == M_ARRAY) {
        state = VA;
        return true;
    }
    return false;
}

// Turns the top "key" frame into the "dictvalue" frame that pop(M_KEY) and
// push(M_DICTVALUE) would leave, in place: exact when the key frame holds no
// values (the new frame's base is then the same), since neither mode counts
// depth, and push's limit is tested as push would test it. False, with
// nothing changed, when the two steps must be taken one by one.
bool key_frame_to_value(Parse &p)
{
    if (p.stack.size() < 2 || p.stack.size() - 1 > JSONREADER_MAXDEPTH * 2 + 2)
        return false;
    Frame &f = p.stack.back();
    if (f.mode != M_KEY || f.base != p.atoms.size())
        return false;
    f.mode = M_DICTVALUE;
    return true;
}

[[gnu::always_inline]] inline bool colon(t_jsonreader *x, int &state)
{
    if (!x->r_key)
        return false;
    if (!key_frame_to_value(*x->r_parse) && (!pop(x, M_KEY) || !push(x, M_DICTVALUE)))
        return false;
    t_atom k;
    jsonreader_sym_atom(&k, x->r_key);
    add_value(x, k);
    state = VA;
    return true;
}

bool literal(t_jsonreader *x, int action, int &state)
{
    Frame &f = top(x);
    if (f.mode != M_DICTVALUE && f.mode != M_ARRAY)
        return false;
    t_atom a;
    if (action == kNull) {
        a.a_type = A_NOTHING;
        a.a_w.w_long = 0;
    } else {
        jsonreader_long_atom(&a, action == kTrue ? 1 : 0);
    }
    add_value(x, a);
    state = OK;
    return true;
}

// Performs one structural action; state receives the state that follows.
bool act(t_jsonreader *x, int action, int &state)
{
    state = OK;
    switch (action) {
    case kObjOpen:  // a new dictionary, then its first key
        state = OB;
        return open_object(x);
    case kObjClose:  // store the last member, then hand the dictionary on
        return pop(x, M_DICTVALUE) && pop(x, M_DICTIONARY);
    case kObjEmpty:
        return pop(x, M_KEY) && pop(x, M_DICTIONARY);
    case kArrOpen:
        state = AR;
        return open_array(x);
    case kArrClose:
        return pop(x, M_ARRAY);
    case kQuoteEnd:
        return quote_end(x, state, x->r_parse->token);
    case kComma:
        return comma(x, state);
    case kColon:
        return colon(x, state);
    default:  // true, false, null
        return literal(x, action, state);
    }
}

//------------------------------------------------------------------------------
// The byte loop

// The class of a byte from 128 up: "other", except 0xA0 standing alone
// (not inside a UTF-8 sequence), which is white space.
int8_t high_class(const unsigned char *t, kro_int i)
{
    if (t[i] != 0xA0)
        return C_ETC;
    auto lead = [](unsigned char c, unsigned char mask, unsigned char value) { return (c & mask) == value; };
    auto cont = [&](unsigned char c) { return lead(c, 0xC0, 0x80); };
    auto any_lead = [&](unsigned char c) { return lead(c, 0xE0, 0xC0) || lead(c, 0xF0, 0xE0) || lead(c, 0xF8, 0xF0); };
    if (i >= 1 && any_lead(t[i - 1]))
        return C_ETC;
    if (i >= 2 && cont(t[i - 1]) && (lead(t[i - 2], 0xF0, 0xE0) || lead(t[i - 2], 0xF8, 0xF0)))
        return C_ETC;
    if (i >= 3 && cont(t[i - 1]) && cont(t[i - 2]) && lead(t[i - 3], 0xF8, 0xF0))
        return C_ETC;
    return C_SPACE;
}

// The counters that the error text reports, kept in locals while the machine
// runs and written back to the reader whenever run() leaves, by a return or
// by an exception: nothing reads them from the reader during a parse.
struct Counters {
    t_jsonreader *x;     // the reader written back to; not owned
    kro_int line;        // r_line
    kro_int linestart;   // r_linestart
    kro_int chars;       // r_char
    kro_int position;    // r_position
    kro_int state;       // r_state
    explicit Counters(t_jsonreader *r)
        : x(r), line(r->r_line), linestart(r->r_linestart), chars(r->r_char), position(r->r_position), state(r->r_state)
    {
    }
    ~Counters()
    {
        x->r_line = line;
        x->r_linestart = linestart;
        x->r_char = chars;
        x->r_position = position;
        x->r_state = state;
    }
    Counters(const Counters &) = delete;
    Counters &operator=(const Counters &) = delete;
};

void count_line(Counters &n, const unsigned char *t, kro_int i)
{
    if (t[i] == '\r' || (t[i] == '\n' && !(i > 0 && t[i - 1] == '\r')))
        n.line++;
    n.chars = 1;
    n.linestart = i;
}

// Adds the byte at i to the token when the next state keeps it there ->
// false for an escape that the token cannot hold (see store_unicode).
bool store_token_byte(Parse &p, const char *text, kro_int i, int state, int next, uint32_t &pending_high)
{
    if (!is_token_state(state))
        p.token.clear();
    char c = text[i];
    if (state == ES) {
        if (next == ST) {
            flush_high(p, pending_high);
            p.token += unescape(c);
        }
        return true;
    }
    if (state == U4)
        return store_unicode(p, text, i, pending_high);
    if ((state >= U1 && state <= U3) || next == ES || next == U1)
        return true;
    if (next == ST && state != ST) {
        pending_high = 0;
        return true;  // the opening double quote
    }
    flush_high(p, pending_high);
    p.token += c;
    return true;
}

bool is_plain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

// The special bytes among the 8 bytes of w (little-endian order): the high
// bit of each byte that is a control byte (below 0x20), a double quote or a
// backslash. The usual test for a zero byte, applied to w and to w with
// each of those values taken out. A borrow can only start at a special byte,
// so the bytes before the first special one read exactly: the lowest bit set
// marks the first special byte (later bits may be false alarms).
uint64_t special_bits(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    uint64_t quote = w ^ (ones * '"');
    uint64_t back = w ^ (ones * '\\');
    uint64_t found = ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((back - ones) & ~back);
    return found & highs;
}

#if defined(__SSE2__)
// The bytes of v that equal c, as 0xFF (the others 0).
__m128i bytes_equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
#endif

// The end of the run of bytes from i that a string takes as they are: no
// quote, backslash or control byte. Sixteen or eight bytes at a time; in a
// block with a special byte the lowest marked bit gives its place directly.
[[gnu::always_inline]] inline kro_int plain_run_end(const unsigned char *t, kro_int i, kro_int length)
{
    static_assert(std::endian::native == std::endian::little, "special_bits reads bytes in little-endian order");
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor compares them at once: a
    // byte is special when it equals '"' or '\\', or when the larger of it
    // and 0x1F (unsigned) is 0x1F. Every bit of the mask is exact.
    while (length - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        __m128i low = _mm_max_epu8(v, _mm_set1_epi8(0x1F));
        __m128i special = _mm_or_si128(_mm_or_si128(bytes_equal(low, 0x1F), bytes_equal(v, '"')), bytes_equal(v, '\\'));
        if (unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(special)))
            return i + std::countr_zero(bits);
        i += 16;
    }
#endif
    while (length - i >= 8) {
        uint64_t w;
        std::memcpy(&w, t + i, sizeof w);
        if (uint64_t bits = special_bits(w))
            return i + std::countr_zero(bits) / 8;
        i += 8;
    }
    while (i < length && is_plain(t[i]))
        ++i;
    return i;
}

// The end of the run of tabs from i, eight bytes at a time. A byte b of
// w ^ tabs is not zero exactly when ((b & 0x7F) + 0x7F) | b has its high bit
// set; the sum never carries into the next byte, so every bit is exact.
[[gnu::always_inline]] inline kro_int tab_run_end(const unsigned char *t, kro_int i, kro_int length)
{
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    while (length - i >= 8) {
        uint64_t w;
        std::memcpy(&w, t + i, sizeof w);
        uint64_t x = w ^ (0x0101010101010101u * '\t');
        if (uint64_t bits = (((x & low7) + low7) | x) & ~low7)
            return i + std::countr_zero(bits) / 8;
        i += 8;
    }
    while (i < length && t[i] == '\t')
        ++i;
    return i;
}

// Skips the blanks from i in a state that blanks do not change, counting
// characters and lines as the byte-by-byte path does -> the first other byte.
// The tabs that indent a line are taken in one piece: each adds one to the
// character counter, as it does byte by byte.
[[gnu::always_inline]] inline kro_int skip_blanks(Counters &n, const unsigned char *t, kro_int i, kro_int length)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor compares them at once: the
    // run of blanks from i, with the line breaks in it counted one by one as
    // count_line counts them; every other blank adds one to the characters,
    // so the last break's count goes on by the blanks after it.
    while (length - i >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t + i));
        __m128i breaks = _mm_or_si128(bytes_equal(v, '\n'), bytes_equal(v, '\r'));
        __m128i spaces = _mm_or_si128(bytes_equal(v, ' '), bytes_equal(v, '\t'));
        auto blank = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(breaks, spaces)));
        int run = std::countr_one(blank);
        unsigned in_run = static_cast<unsigned>(_mm_movemask_epi8(breaks)) & ((1u << run) - 1);
        int after_break = run;  // blanks of the run after its last break
        for (; in_run; in_run &= in_run - 1) {
            int k = std::countr_zero(in_run);
            count_line(n, t, i + k);
            after_break = run - 1 - k;
        }
        n.chars += after_break;
        i += run;
        if (run < 16)
            return i;
    }
#endif
    for (; i < length; ++i) {
        unsigned char c = t[i];
        if (c == ' ' || c == '\t') {
            n.chars++;
            continue;
        }
        if (c != '\n' && c != '\r')
            break;
        count_line(n, t, i);
        kro_int j = tab_run_end(t, i + 1, length);
        n.chars += j - (i + 1);
        i = j - 1;
    }
    return i;
}

// Takes the bytes from i that keep the machine inside a number, moving state
// along -> the first byte that does not (a number's end, or one the
// byte-by-byte path must see: a control byte, a byte 0xA0). Other bytes from
// 128 up are of class C_ETC, which never continues a number.
kro_int number_run_end(const Machine &m, const unsigned char *t, kro_int i, kro_int length, int &state)
{
    for (; i < length; ++i) {
        int8_t cls = m.byte_class[t[i]];
        if (cls < 0 || !is_number_state(m.next[state][cls]))
            break;
        state = m.next[state][cls];
    }
    return i;
}

// What a lane did with the byte at i: took it (and maybe more; i is past
// them), left it to step(), or failed the parse.
enum LaneResult { kTaken, kToStep, kFailed };

// One run of the machine over a text. step() is the machine itself, byte by
// byte. Each state family has a lane that takes, in place, the bytes its
// states meet most often, leaving the reader exactly as step() would; a lane
// hands anything else (escapes, control bytes, 0xA0, bytes from 128 up,
// literals, errors) to step().
struct Scan {
    t_jsonreader *x;            // the reader; not owned
    const Machine &m;           // the tables
    const char *text;           // the input; not owned
    const unsigned char *t;     // the same bytes, unsigned
    kro_int length;             // bytes of the input
    Parse &p;                   // the reader's build state; not owned
    Counters n;                 // the error text's counters, written back when the scan ends
    uint32_t pending_high = 0;  // first half of a surrogate pair not yet stored, or 0
    kro_int string_start = -1;  // index of the first byte of the string being read
    std::string_view span;      // the whole string read, while it is still only in the input

    Scan(t_jsonreader *r, const char *s, kro_int len)
        : x(r), m(machine()), text(s), t(reinterpret_cast<const unsigned char *>(s)), length(len), p(*r->r_parse), n(r)
    {
    }

    // The structural actions, the most frequent ones called directly.
    bool perform(int action, int &after)
    {
        return action == kComma ? comma(x, after) : action == kColon ? colon(x, after) : act(x, action, after);
    }

    // The byte at i, through the class and transition tables.
    bool step(kro_int i, int &state)
    {
        n.position = i;
        n.chars++;
        int8_t cls = m.byte_class[t[i]];
        if (cls < 0) {
            if (cls == C_SKIP)
                return true;
            cls = high_class(t, i);  // 0xA0: blank or not by its neighbours
        }
        if (cls == C_SPACE && (t[i] == '\r' || t[i] == '\n'))
            count_line(n, t, i);
        int next = m.next[state][cls];
        n.state = state;
        bool number_ended = is_number_state(state) && !is_number_state(next);
        if (next == kFail) {
            if (number_ended)
                x->r_failkind = kFailSyntaxAfterNumber;
            return false;
        }
        if (number_ended) {
            t_atom a;
            number_atom(p, state, &a);
            add_value(x, a);
        }
        if (next < kFail) {
            if (next == kQuoteEnd)
                flush_high(p, pending_high);
            int after = OK;
            if (!perform(next, after)) {
                if (number_ended && !x->r_failkind) {
                    x->r_failkind = kFailActionAfterNumber;
                    x->r_failaction = next;
                }
                return false;
            }
            state = after;
            return true;
        }
        if ((next == ST || is_number_state(next) || state == ES || (state >= U1 && state <= U4)) &&
            !store_token_byte(p, text, i, state, next, pending_high)) {
            x->r_failkind = kFailZeroByte;
            return false;
        }
        state = next;
        return true;
    }

    // In a string: its plain run, then its closing quote. A string that is
    // one plain run up to its closing quote (no escape, no control byte) is
    // left in the input: its text is then exactly that run. Only when the
    // token could take it without growing: then neither way allocates, and a
    // failure to grow stays where it was. The closing quote takes step()'s
    // path for it: no number ends there and the table gives kQuoteEnd.
    [[gnu::always_inline]] LaneResult string_lane(kro_int &i, int &state)
    {
        kro_int j = plain_run_end(t, i, length);
        if (i == string_start && j < length && t[j] == '"' && static_cast<size_t>(j - i) <= p.token.capacity()) {
            span = std::string_view(text + i, static_cast<size_t>(j - i));
            n.chars += j - i;
        } else if (j > i) {
            flush_high(p, pending_high);
            p.token.append(text + i, static_cast<size_t>(j - i));
            n.chars += j - i;
        }
        i = j;
        if (i == length || t[i] != '"')
            return kToStep;
        n.position = i;
        n.chars++;
        n.state = ST;
        flush_high(p, pending_high);
        int after = OK;
        if (!quote_end(x, after, span.data() ? span : std::string_view(p.token)))
            return kFailed;
        state = after;
        ++i;
        return kTaken;
    }

    // The string opened by the double quote at i, when it is one plain run up
    // to its closing quote: what string_lane does for it (see there), taken
    // at once. Any other string goes on in string_lane, from its first byte.
    [[gnu::always_inline]] LaneResult whole_string(kro_int &i, int &state)
    {
        kro_int start = i + 1;
        kro_int j = plain_run_end(t, start, length);
        if (j == length || t[j] != '"' || static_cast<size_t>(j - start) > p.token.capacity()) {
            string_start = start;
            span = {};
            state = ST;
            i = start;
            return kTaken;
        }
        n.chars += j - start + 1;
        n.position = j;
        n.state = ST;
        int after = OK;
        if (!quote_end(x, after, std::string_view(text + start, static_cast<size_t>(j - start))))
            return kFailed;
        state = after;
        i = j + 1;
        return kTaken;
    }

    // Between tokens (states GO to AR): the blanks, then the byte after
    // them. Blanks leave these states as they are and skip_blanks counts
    // them as step() does. A byte of class above C_SPACE (not a blank, not
    // skipped, not 0xA0) can end no number here and needs no line count, so
    // step() would only look it up and act on it, as done here; failures go
    // back to step() untouched, which fails the same way.
    [[gnu::always_inline]] LaneResult between_lane(kro_int &i, int &state)
    {
        if (t[i] == ' ') {  // the most frequent blank, as skip_blanks counts it
            n.chars++;
            if (++i == length)
                return kToStep;
        }
        if (m.is_blank[t[i]]) {
            i = skip_blanks(n, t, i, length);
            if (i == length)
                return kToStep;
        }
        int8_t cls = m.byte_class[t[i]];
        if (cls <= C_SPACE)
            return kToStep;
        int next = m.next[state][cls];
        if (next == kFail)
            return kToStep;
        n.position = i;
        n.chars++;
        n.state = state;
        if (next == ST) {  // a key or a string value opens
            p.token.clear();
            pending_high = 0;
            return whole_string(i, state);
        } else if (next < kFail) {
            int after = OK;
            if (!perform(next, after))
                return kFailed;
            state = after;
        } else {  // the first byte of a number (as store_token_byte takes it) or a literal
            if (is_number_state(next)) {
                p.token.clear();
                flush_high(p, pending_high);
                p.token += text[i];
            }
            state = next;
        }
        ++i;
        return kTaken;
    }

    // In a number: digits and the like go to the token; the byte that ends
    // the number goes to step(), which stores the number.
    [[gnu::always_inline]] LaneResult number_lane(kro_int &i, int &state)
    {
        kro_int j = number_run_end(m, t, i, length, state);
        if (j > i) {
            p.token.append(text + i, static_cast<size_t>(j - i));
            n.chars += j - i;
        }
        i = j;
        return kToStep;
    }

    // Between tokens and through plain strings, one byte after the other
    // without going back to the state switch: every action taken in place
    // leaves a state between tokens (or ST when a string opens), which is
    // where the switch would send it again.
    [[gnu::always_inline]] LaneResult structure_lane(kro_int &i, int &state)
    {
        for (;;) {
            LaneResult r = between_lane(i, state);
            if (r != kTaken || i == length)
                return r;
            if (state == ST) {
                r = string_lane(i, state);
                if (r != kTaken || i == length)
                    return r;
            } else if (!is_between_state(state)) {
                return kTaken;  // a number or a literal has begun
            }
        }
    }

    [[gnu::always_inline]] LaneResult lane(kro_int &i, int &state)
    {
        switch (state) {
        case ST: {
            LaneResult r = string_lane(i, state);
            if (r != kTaken || i == length)
                return r;
            return structure_lane(i, state);
        }
        case GO: case OK: case OB: case KE: case CO: case VA: case AR:
            return structure_lane(i, state);
        case MI: case ZE: case IN: case FR: case E1: case E2: case E3:
            return number_lane(i, state);
        default:  // escapes and literals
            return kToStep;
        }
    }

    // True when the text ended on a complete value.
    bool run()
    {
        int state = GO;  // the machine's state
        kro_int i = 0;
        while (i < length) {
            LaneResult r = lane(i, state);
            if (r == kFailed)
                return false;
            if (r == kTaken || i == length)
                continue;
            if (!step(i, state))
                return false;
            ++i;
        }
        n.position = length;
        n.state = state;
        return state == OK && p.stack.size() == 1;
    }
};

// Runs the machine over the text; true when it ended on a complete value.
bool run(t_jsonreader *x, const char *text, kro_int length)
{
    Scan scan(x, text, length);
    return scan.run();
}

void reset(t_jsonreader *x)
{
    x->r_result = 0;
    x->r_line = 1;
    x->r_char = 1;
    x->r_linestart = 0;
    x->r_position = 0;
    x->r_state = GO;
    x->r_key = nullptr;
    x->r_failkind = kFailNone;
    x->r_failaction = 0;
    x->r_finalmode = M_UNKNOWN;
}

// Takes the finished value from the "done" frame; false when there is none.
bool take_result(t_jsonreader *x, t_atom *result)
{
    // Only the "done" frame is left, so every value is its own.
    Parse &p = *x->r_parse;
    if (p.atoms.size() != 1) {
        post("jsonreader_parse: done but e->s_argc != 1");
        return false;
    }
    *result = p.atoms[0];
    p.atoms.clear();
    return true;
}

kro_int parse_len(t_jsonreader *x, const char *text, kro_int length, t_atom *result, bool check)
{
    reset(x);
    if (length > 0 && text[length - 1] == 0)
        length--;
    x->r_length = length;
    x->r_parse = x->r_spare ? x->r_spare : new Parse;
    x->r_spare = nullptr;
    x->r_parse->check = check;
    x->r_parse->range_said = false;
    x->r_parse->stack.push_back(Frame{M_DONE, 0});
    x->r_parse->atoms.reserve(256);
    x->r_parse->token.reserve(8192);
    bool ok = run(x, text, length) && take_result(x, result);
    x->r_finalmode = x->r_parse->stack.empty() ? static_cast<kro_int>(M_UNKNOWN) : x->r_parse->stack.back().mode;
    x->r_result = ok ? 0 : -1;
    free_stack(*x->r_parse);
    x->r_parse->atoms.clear();
    x->r_parse->token.clear();
    x->r_parse->check = false;
    x->r_spare = x->r_parse;
    x->r_parse = nullptr;
    return x->r_result;
}

//------------------------------------------------------------------------------
// Error texts

const char *action_text(int action)
{
    switch (action) {
    case kObjEmpty: return "'}' character unexpected (empty)";
    case kObjOpen: return "'{' character unexpected";
    case kObjClose: return "'}' character unexpected";
    case kArrOpen: return "'[' character unexpected";
    case kArrClose: return "']' character unexpected";
    case kQuoteEnd: return "'\"' character unexpected";
    case kComma: return "',' character unexpected";
    case kColon: return "':' character unexpected";
    default: return "state=?";
    }
}

// The description of the stop, bounded to size bytes.
void describe(const t_jsonreader *x, char *out, size_t size)
{
    int mode = x->r_finalmode;
    // Keys are cut so that the whole text stays bounded.
    char key[128];
    std::snprintf(key, sizeof key, "%s", x->r_key ? x->r_key->s_name : "<unknown>");
    if (x->r_failkind == kFailDepth) {
        std::snprintf(out, size, "nesting deeper than %d levels", JSONREADER_MAXDEPTH);
        return;
    }
    if (x->r_failkind == kFailZeroByte) {
        std::snprintf(out, size, "\\u0000 in a %s, which cannot hold a zero byte", mode == M_KEY ? "key" : "string");
        return;
    }
    if (x->r_failkind == kFailActionAfterNumber) {
        std::snprintf(out, size, "%s", action_text(x->r_failaction));
        return;
    }
    if (x->r_failkind == kFailSyntaxAfterNumber) {
        if (mode == M_DICTVALUE)
            std::snprintf(out, size, "syntax error in value for key '%s'", key);
        else
            std::snprintf(out, size, "syntax error in %s", mode_name(mode));
        return;
    }
    int s = x->r_state;
    const char *plain = nullptr;
    switch (s) {
    case GO: plain = "parsing object, possible missing initial '{' character"; break;
    case OB: plain = "parsing object"; break;
    case AR: plain = "parsing array"; break;
    case ST: case ES:
        plain = mode == M_KEY ? "parsing key, possible missing quote" : "parsing string, possible missing quote";
        break;
    case U1: case U2: case U3: case U4: plain = "parsing unicode escape"; break;
    case T1: case T2: case T3: case F1: case F2: case F3: case F4: plain = "parsing boolean"; break;
    case N1: case N2: case N3: plain = "parsing null"; break;
    case MI: case ZE: case IN: case FR: case E1: case E2: case E3: plain = "parsing number"; break;
    case CO:
        plain = (mode == M_KEY || mode == M_DICTVALUE) ? "':' character expected after key" : "':' character expected";
        break;
    case KE: plain = "key expected, possible extra comma or missing '}'"; break;
    case OK:
        if (mode == M_DICTVALUE)
            std::snprintf(out, size, "',' or '}' character expected after value for key '%s'", key);
        else
            std::snprintf(out, size, "%s",
                          mode == M_ARRAY ? "',' or ']' character expected in array" : "',' or ']' or '}' character expected");
        return;
    case VA:
        if (mode == M_DICTVALUE)
            std::snprintf(out, size, "value expected for key '%s'", key);
        else
            std::snprintf(out, size, "%s",
                          mode == M_ARRAY ? "value expected in array, possible extra comma or missing ']'"
                                          : "value expected, possible extra comma");
        return;
    default:
        std::snprintf(out, size, "state=%d", s);
        return;
    }
    std::snprintf(out, size, "%s", plain);
}

// Up to 64 bytes before the failing byte and the byte itself, white-space
// runs shown as one space.
std::string excerpt(const t_jsonreader *x, const char *text)
{
    std::string out;
    if (!text)
        return out;
    kro_int end = x->r_position < x->r_length ? x->r_position + 1 : x->r_length;
    kro_int start = end - 65 > 0 ? end - 65 : 0;
    bool in_space = false;
    for (kro_int i = start; i < end; ++i) {
        char c = text[i];
        bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space && in_space)
            continue;
        in_space = space;
        out += space ? ' ' : c;
    }
    return out;
}

}  // namespace

//==============================================================================

void jsonreader_initclass(void)
{
    std::call_once(s_jsonreader_once, make_reader_class);
}

t_jsonreader *jsonreader_new(void)
{
    jsonreader_initclass();
    if (!s_jsonreader_class)
        return nullptr;
    auto *x = static_cast<t_jsonreader *>(object_alloc(s_jsonreader_class));
    if (!x)
        return nullptr;
    reset(x);
    x->r_length = 0;
    x->r_parse = nullptr;
    x->r_spare = nullptr;
    return x;
}

void jsonreader_free(t_jsonreader *x)
{
    if (!x)
        return;
    delete x->r_spare;
    x->r_spare = nullptr;
    if (!x->r_parse)
        return;
    free_stack(*x->r_parse);
    delete x->r_parse;
    x->r_parse = nullptr;
}

kro_int jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result)
{
    if (!x || !text || !result)
        return -1;
    size_t n = std::strlen(text);
    if (n > INT32_MAX)
        return -1;
    return jsonreader_parse_len(x, text, static_cast<kro_int>(n), result);
}

// parse_len, with a failure for memory running out: the build state goes
// and the console says so.
static kro_int parse_len_guarded(t_jsonreader *x, const char *text, kro_int length, t_atom *result, bool check)
{
    try {
        return parse_len(x, text, length, result, check);
    } catch (const std::bad_alloc &) {
        if (x->r_parse) {
            free_stack(*x->r_parse);
            delete x->r_parse;
            x->r_parse = nullptr;
        }
        x->r_result = -1;
        error("jsonreader: out of memory");
        return -1;
    }
}

kro_int jsonreader_parse_len(t_jsonreader *x, const char *text, kro_int length, t_atom *result)
{
    if (!x || !text || !result || length < 0)
        return -1;
    return parse_len_guarded(x, text, length, result, false);
}

kro_int jsonreader_check_len(t_jsonreader *x, const char *text, kro_int length, bool *object)
{
    if (object)
        *object = false;
    if (!x || !text || length < 0)
        return -1;
    t_atom result;
    clear_atom(&result, A_NOTHING);
    const kro_int err = parse_len_guarded(x, text, length, &result, true);
    // Only a JSON object leaves an object atom (a null one) as the value.
    if (err == 0 && object)
        *object = result.a_type == A_OBJ;
    return err;
}

kro_int jsonreader_errorstring(t_jsonreader *x, const char *text, char *buffer)
{
    if (!x || !buffer)
        return -1;
    if (x->r_result == 0) {
        std::snprintf(buffer, JSONREADER_ERRORSTRING_SIZE, "error: none");
        return 0;
    }
    try {
        char what[256];
        describe(x, what, sizeof what);
        std::snprintf(buffer, JSONREADER_ERRORSTRING_SIZE, "%s: line=%d, char=%d, text='...%s'", what,
                      static_cast<int>(x->r_line), static_cast<int>(x->r_char), excerpt(x, text).c_str());
    } catch (const std::bad_alloc &) {
        std::snprintf(buffer, JSONREADER_ERRORSTRING_SIZE, "error");
    }
    return 0;
}

//==============================================================================
// Skipping

static const char *skip_bracketed(const char *text, char open, char close)
{
    if (!text || *text != open)
        return nullptr;
    int depth = 0;
    for (const char *p = text; *p; ++p) {
        if (*p == '"') {
            for (++p; *p && *p != '"'; ++p)
                if (*p == '\\' && p[1])
                    ++p;
            if (!*p)
                return nullptr;
        } else if (*p == open) {
            ++depth;
        } else if (*p == close && --depth == 0) {
            return p + 1;
        }
    }
    return nullptr;
}

const char *json_skipobject(const char *text)
{
    return skip_bracketed(text, '{', '}');
}

const char *json_skiparray(const char *text)
{
    return skip_bracketed(text, '[', ']');
}
