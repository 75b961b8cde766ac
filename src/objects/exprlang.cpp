// exprlang.cpp - the expression language: lexer, matching pass, parser and
// evaluator.
//
// Compiling turns the text into a row of tokens (ex_lex), pairs brackets and
// classifies names (ex_match), then writes the stored prefix form (ex_parse):
// the operator of lowest precedence in a range is written first, then the
// part before it, then the part after it. The stored form never holds more
// nodes than the token row, so it is allocated with the token count.
// Evaluation walks the stored form recursively without allocating, a run of
// operators on one level in a loop.
//
// Invariant: a stored form is either complete and ended by EX_END, or null.
// A compilation reads its text through one read position per thread, and
// refuses an expression nested more than k_ex_maxdepth levels deep.
#include "objects/expr_internal.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/numconv.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

namespace {

constexpr kro_int k_token_step = 200;       // tokens added to the row at a time
constexpr int32_t k_no_operator = 100;      // precedence standing for "none found yet"

thread_local const char *s_ex_str = nullptr;  // read position of the compilation on this thread
thread_local int s_ex_depth = 0;              // nesting of the matching pass or the parser now

// One level of nesting for the life of a scope; deep() is true past
// k_ex_maxdepth levels, after posting why the expression is refused. Parsing,
// and evaluating what was parsed, recurse once per level (a group, a call, a
// unary operator, the second operand of a binary one; a run of operators on
// one level is no nesting), so the limit bounds the stack they take.
class DepthScope {
public:
    explicit DepthScope(t_expr *x) : deep_(++s_ex_depth > k_ex_maxdepth)
    {
        if (deep_)
            object_error(&x->exp_ob, "expression nested more than %d levels deep", k_ex_maxdepth);
    }
    ~DepthScope() { --s_ex_depth; }
    DepthScope(const DepthScope &) = delete;
    DepthScope &operator=(const DepthScope &) = delete;
    bool deep() const { return deep_; }

private:
    bool deep_;  // this level is past the limit
};

// Texts of the operators for the console, by identifier (1..27).
const char *const k_op_text[] = {"?",  ";",  ",",  "||", "&&", "|", "^", "&", "!=", "==", ">=", ">", "<=", "<",
                                 ">>", "<<", "-",  "+",  "%",  "/", "*", "-", "~",  "!",  "]",  "[", ")",  "("};

// The operators that start with a given character, longest first.
struct lex_op {
    const char *text;  // as written
    int32_t code;      // OP_...
};
const lex_op k_lex_ops[] = {
    {"!=", OP_NE}, {"!", OP_LNOT}, {"<<", OP_SL}, {"<=", OP_LE}, {"<", OP_LT}, {">>", OP_SR}, {">=", OP_GE},
    {">", OP_GT},  {"&&", OP_LAND}, {"&", OP_BAND}, {"||", OP_LOR}, {"|", OP_BOR}, {"==", OP_EQ}, {"+", OP_ADD},
    {"-", OP_SUB}, {"*", OP_MUL},  {"/", OP_DIV},  {"%", OP_MOD},  {"^", OP_BXOR}, {"~", OP_BNOT}, {",", OP_COMMA},
    {"(", OP_LP},  {")", OP_RP},   {"[", OP_LB},   {"]", OP_RB},   {nullptr, 0}};

t_object *obj(t_expr *x) { return &x->exp_ob; }
int32_t prec(int32_t op) { return op >> 16; }

//==============================================================================
// Lexer

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool number_fails(const char *start)
{
    error("expr: syntax error %s", start);
    return false;
}

// Reads a hexadecimal integer after "0x" into tok.
bool atoif_hex(const char *start, ex_ex *tok)
{
    uint32_t v = 0;
    const char *p = s_ex_str + 2;
    for (; hex_digit(*p) >= 0 || *p == '.'; p++) {
        if (*p == '.')
            return number_fails(start);
        v = v * 16u + uint32_t(hex_digit(*p));
    }
    s_ex_str = p;
    tok->ex_type = EX_INT;
    tok->ex_cont.v_int = kro_int(v);
    return true;
}

// Reads the number at the read position into tok (integer or float); posts
// "expr: syntax error %s" and fails on a malformed number.
bool atoif(ex_ex *tok)
{
    const char *start = s_ex_str;
    if (start[0] == '0' && (start[1] == 'x' || start[1] == 'X'))
        return atoif_hex(start, tok);
    uint32_t whole = 0;
    bool point = false;
    float f = 0.0f, divisor = 10.0f;
    const char *p = start;
    for (;; p++) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            if (point) {
                f += float(c - '0') / divisor;
                divisor *= 10.0f;
            } else {
                whole = whole * 10u + uint32_t(c - '0');
            }
        } else if (c == '.') {
            if (point)
                return number_fails(start);
            point = true;
            f = float(kro_int(whole));
        } else if (hex_digit(c) >= 0) {
            return number_fails(start);
        } else {
            break;
        }
    }
    s_ex_str = p;
    tok->ex_type = point ? EX_FLT : EX_INT;
    if (point)
        tok->ex_cont.v_flt = f;
    else
        tok->ex_cont.v_int = kro_int(whole);
    return true;
}

// A variable "$i1" .. "$~9" at the read position.
bool lex_variable(t_expr *x, ex_ex *tok)
{
    const char *dollar = s_ex_str;
    switch (dollar[1]) {
    case 'i': case 'I': tok->ex_type = EX_IVAR; break;
    case 'f': case 'F': tok->ex_type = EX_FVAR; break;
    case 's': case 'S': tok->ex_type = EX_SVAR; break;
    case '~': tok->ex_type = EX_SIGVAR; break;
    default: object_error(obj(x), "syntax error %s", dollar); return false;
    }
    int32_t kind = tok->ex_type;
    const char *number = s_ex_str = dollar + 2;
    ex_ex n;
    if (!atoif(&n)) {
        object_error(obj(x), "syntax error %s", dollar);
        return false;
    }
    if (n.ex_type != EX_INT) {
        object_error(obj(x), "syntax error %s", number);
        return false;
    }
    if (n.ex_cont.v_int < 1 || n.ex_cont.v_int > k_ex_slots) {
        object_error(obj(x), "inlet out of range: %s", number);
        return false;
    }
    kro_int slot = n.ex_cont.v_int - 1;
    ex_ex &var = x->exp_var[slot];
    if (var.ex_type != EX_END && var.ex_type != kind) {
        object_error(obj(x), "inlets can only have one type: %s", number);
        return false;
    }
    var.ex_type = kind;
    tok->ex_cont.v_word = 0;
    tok->ex_cont.v_slot = slot;
    return true;
}

// A name (letters, digits, "_" and "#") into a text block of its own.
bool lex_name(t_expr *x, ex_ex *tok)
{
    const char *start = s_ex_str, *p = start;
    while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '#')
        p++;
    if (p == start) {
        object_error(obj(x), "syntax error %s", start);
        return false;
    }
    auto len = kro_int(p - start);
    char *text = static_cast<char *>(sysmem_newptr(len + 1));
    if (!text) {
        object_error(obj(x), "out of memory");
        return false;
    }
    std::memcpy(text, start, size_t(len));
    text[len] = '\0';
    s_ex_str = p;
    tok->ex_type = EX_NAME;
    tok->ex_cont.v_name = text;
    return true;
}

bool getoken(t_expr *x, ex_ex *tok);

// A name or a symbol variable between double quotes.
bool lex_quoted(t_expr *x, ex_ex *tok)
{
    const char *quote = s_ex_str;
    if (quote[1] == '"' || quote[1] == '\0') {
        object_error(obj(x), "empty symbol: %s", quote);
        return false;
    }
    s_ex_str = quote + 1;
    if (!getoken(x, tok))
        return false;
    if (tok->ex_type == EX_NAME) {
        char *text = tok->ex_cont.v_name;
        kro_int failed = ex_getsym(text, tok);
        sysmem_freeptr(text);
        if (failed)
            return false;
        tok->ex_type = EX_SYM;
    } else if (tok->ex_type == EX_SVAR) {
        tok->ex_type = EX_VSYM;
    } else {
        object_error(obj(x), "bad symbol name: %s", quote + 1);
        return false;
    }
    if (*s_ex_str != '"') {
        object_error(obj(x), "missing '\"'");
        return false;
    }
    s_ex_str++;
    return true;
}

// An operator at the read position, longest match first.
bool lex_operator(t_expr *x, ex_ex *tok, bool *found)
{
    const char *s = s_ex_str;
    *found = true;
    if (s[0] == ';') {
        object_error(obj(x), "expr: ';' not implemented\n");
        return false;
    }
    if (s[0] == '=' && s[1] != '=') {
        object_error(obj(x), " =");
        return false;
    }
    for (const lex_op *o = k_lex_ops; o->text; o++) {
        size_t len = std::strlen(o->text);
        if (std::strncmp(s, o->text, len) == 0) {
            s_ex_str = s + len;
            tok->ex_type = EX_OP;
            tok->ex_cont.v_word = 0;
            tok->ex_cont.v_op = o->code;
            return true;
        }
    }
    *found = false;
    return true;
}

// Reads one token at the read position into tok.
bool getoken(t_expr *x, ex_ex *tok)
{
    while (*s_ex_str == ' ' || *s_ex_str == '\t')
        s_ex_str++;
    char c = *s_ex_str;
    tok->ex_cont.v_word = 0;
    if (c == '\0') {
        tok->ex_type = EX_END;
        return true;
    }
    bool found = false;
    if (!lex_operator(x, tok, &found))
        return false;
    if (found)
        return true;
    if ((c >= '0' && c <= '9') || c == '.')
        return atoif(tok);
    if (c == '$')
        return lex_variable(x, tok);
    if (c == '"')
        return lex_quoted(x, tok);
    return lex_name(x, tok);
}

// Frees the name texts still among the first n tokens of a row, and the row.
void free_tokens(ex_ex *row, kro_int n)
{
    for (kro_int i = 0; row && i < n; i++)
        if (row[i].ex_type == EX_NAME)
            sysmem_freeptr(row[i].ex_cont.v_name);
    sysmem_freeptr(row);
}

// The token row of the text at the read position, ended by EX_END; count
// gets its length (end included). Null after posting.
ex_ex *ex_lex(t_expr *x, kro_int *count)
{
    kro_int size = k_token_step, n = 0;
    auto *row = static_cast<ex_ex *>(sysmem_newptr(size * kro_int(sizeof(ex_ex))));
    if (!row) {
        object_error(obj(x), "out of memory");
        return nullptr;
    }
    for (;;) {
        if (n == size) {
            auto *grown = static_cast<ex_ex *>(sysmem_resizeptr(row, (size + k_token_step) * kro_int(sizeof(ex_ex))));
            if (!grown) {
                free_tokens(row, n);
                object_error(obj(x), "out of memory");
                return nullptr;
            }
            row = grown;
            size += k_token_step;
        }
        if (!getoken(x, &row[n])) {
            free_tokens(row, n);
            return nullptr;
        }
        if (row[n++].ex_type == EX_END)
            break;
    }
    *count = n;
    return row;
}

//==============================================================================
// Matching pass

const ex_func *find_func(const char *name)
{
    for (const ex_func *f = g_ex_funcs; f->f_name; f++)
        if (std::strcmp(f->f_name, name) == 0)
            return f;
    return nullptr;
}

bool is_operator(const ex_ex *p, int32_t op) { return p->ex_type == EX_OP && p->ex_cont.v_op == op; }

// Turns the name at p into a table (before "[") or a function (before "(").
bool match_name(t_expr *x, ex_ex *p)
{
    char *text = p->ex_cont.v_name;
    if (is_operator(p + 1, OP_LB)) {
        if (ex_getsym(text, p))
            return false;
        p->ex_type = EX_TBL;
    } else if (is_operator(p + 1, OP_LP)) {
        const ex_func *f = find_func(text);
        if (!f) {
            object_error(obj(x), "function %s not found", text);
            return false;
        }
        p->ex_cont.v_func = f;
        p->ex_type = EX_FUNC;
    } else {
        object_error(obj(x), "bad string \"%s\"", text);
        return false;
    }
    sysmem_freeptr(text);
    return true;
}

// Whether token p can end an operand: anything but an operator, or a closer.
bool ends_operand(const ex_ex *p)
{
    return p->ex_type != EX_OP || p->ex_cont.v_op == OP_RP || p->ex_cont.v_op == OP_RB;
}

// Pairs the brackets from p on, awaiting the closing operator awaited (0:
// none), and classifies names and minus signs. The closing token (or the end
// when nothing is awaited), or null after posting.
ex_ex *ex_match(t_expr *x, ex_ex *p, int32_t awaited)
{
    DepthScope level(x);
    if (level.deep())
        return nullptr;
    const ex_ex *first = p;
    for (;; p++) {
        if (p->ex_type == EX_END) {
            if (!awaited)
                return p;
            object_error(obj(x), "open %s not matched", awaited == OP_RP ? "parenthesis" : "bracket");
            return nullptr;
        }
        if (p->ex_type == EX_NAME) {
            if (!match_name(x, p))
                return nullptr;
            continue;
        }
        if (p->ex_type != EX_OP)
            continue;
        int32_t op = p->ex_cont.v_op;
        if (op == awaited)
            return p;
        if (op == OP_RP || op == OP_RB) {  // a closer of the wrong kind, or with no opener at all
            object_error(obj(x), "parenthesis or brackets not matched");
            return nullptr;
        }
        if (op == OP_SUB && (p == first || !ends_operand(p - 1)))
            p->ex_cont.v_op = OP_NEG;
        if (op == OP_LP || op == OP_LB) {
            ex_ex *close = ex_match(x, p + 1, op == OP_LP ? OP_RP : OP_RB);
            if (!close)
                return nullptr;
            p->ex_type = op == OP_LP ? EX_PGROUP : EX_BGROUP;
            p->ex_cont.v_ptr = close;
            p = close;
        }
    }
}

//==============================================================================
// Parser

// Posts the tokens from p to the end of the range, one line each, then an
// empty line.
void ex_print(ex_ex *p)
{
    for (; p->ex_type != EX_END; p++) {
        const auto &c = p->ex_cont;
        switch (p->ex_type) {
        case EX_INT: post("%ld ", long(c.v_int)); break;
        case EX_FLT: post("%f ", double(c.v_flt)); break;
        case EX_NAME: post("%s ", c.v_name); break;
        case EX_FUNC: post("%s ", c.v_func->f_name); break;
        case EX_TBL: post("%s ", c.v_sym->s_name); post("\"%s\" ", c.v_sym->s_name); break;
        case EX_SYM: post("\"%s\" ", c.v_sym->s_name); break;
        case EX_VSYM: post("\"$s%ld\" ", long(c.v_slot)); break;
        case EX_PGROUP: post("%c", '('); break;
        case EX_BGROUP: post("%c", '['); break;
        case EX_IVAR: post("$i%ld ", long(c.v_slot)); break;
        case EX_FVAR: post("$f%ld ", long(c.v_slot)); break;
        case EX_SVAR: post("$s%ld ", long(c.v_slot)); break;
        case EX_SIGVAR: post("$~%ld ", long(c.v_slot)); break;
        case EX_OP: {
            int32_t id = c.v_op & 0xFFFF;
            if (id < 1 || id > 27)
                error("ex_print: bad op 0x%lx", long(c.v_op));
            else if (c.v_op == OP_RP || c.v_op == OP_RB)
                post("%s ", k_op_text[id]);
            else
                post("%s", k_op_text[id]);
            break;
        }
        default: error("ex_print: bad type 0x%lx", long(p->ex_type)); break;
        }
    }
    post("%s", "");
}

ex_ex *parse_failed(t_expr *x, const char *message, ex_ex *from)
{
    object_error(obj(x), "%s", message);
    ex_print(from);
    return nullptr;
}

ex_ex *ex_parse(t_expr *x, ex_ex *iptr, ex_ex *optr, kro_int *argc);

// Parses the contents of the group at g (its closer standing in as the end).
ex_ex *parse_group(t_expr *x, ex_ex *g, ex_ex *optr, kro_int *argc)
{
    ex_ex *close = g->ex_cont.v_ptr;
    ex_ex saved = *close;
    close->ex_type = EX_END;
    ex_ex *out = ex_parse(x, g + 1, optr, argc);
    *close = saved;
    return out;
}

// The range is one item: a leaf, a table read, a call or a group.
ex_ex *parse_item(t_expr *x, ex_ex *iptr, ex_ex *optr)
{
    switch (iptr->ex_type) {
    case EX_TBL:
    case EX_SVAR:
        *optr = *iptr;
        return parse_group(x, iptr + 1, optr + 1, nullptr);
    case EX_FUNC: {
        ex_ex *g = iptr + 1;
        if (g->ex_cont.v_ptr == g + 1)
            return parse_failed(x, "missing argument", iptr);
        *optr = *iptr;
        kro_int commas = 0;
        ex_ex *out = parse_group(x, g, optr + 1, &commas);
        if (out && commas + 1 != iptr->ex_cont.v_func->f_argc) {
            object_error(obj(x), "function \"%s\" needs %ld arguments", iptr->ex_cont.v_func->f_name,
                         long(iptr->ex_cont.v_func->f_argc));
            return nullptr;
        }
        return out;
    }
    case EX_PGROUP:
    case EX_BGROUP:
        if (iptr->ex_cont.v_ptr == iptr + 1) {
            object_error(obj(x), "empty \"%s\"", iptr->ex_type == EX_PGROUP ? "()" : "[]");
            ex_print(iptr);
            return nullptr;
        }
        return parse_group(x, iptr, optr, nullptr);
    default:  // a leaf
        *optr = *iptr;
        return optr + 1;
    }
}

// How a range is parsed, from its first scan: failed (after posting), done
// (written as one item, or a unary operator and its operand), or split at a
// binary operator.
enum class Range { failed, done, split };

// Scans the range from iptr to its end token and writes it when it is one
// item or a unary operation (*optr moves past what was written); finds the
// binary operator of lowest precedence (the last of equal ones, so that the
// operators of one level bind from the left) into *lowest otherwise.
Range parse_range(t_expr *x, ex_ex *iptr, ex_ex **optr, kro_int *argc, ex_ex **lowest_out)
{
    ex_ex *lowest = nullptr;
    int32_t low = k_no_operator;
    int count = 0;
    for (ex_ex *p = iptr; p->ex_type != EX_END; p++) {
        count++;
        switch (p->ex_type) {
        case EX_SYM:
        case EX_VSYM:
            if (!argc)
                return parse_failed(x, "symbols allowed for functions only", p), Range::failed;
            break;
        case EX_TBL:
        case EX_SVAR:
            if (p[1].ex_type != EX_BGROUP)
                return parse_failed(x, "tables need left bracket", p), Range::failed;
            p = p[1].ex_cont.v_ptr;
            break;
        case EX_FUNC: p = p[1].ex_cont.v_ptr; break;
        case EX_PGROUP:
        case EX_BGROUP: p = p->ex_cont.v_ptr; break;
        case EX_OP: {
            bool last = p[1].ex_type == EX_END;
            if (p->ex_cont.v_op == OP_COMMA && (!argc || count == 1 || last))
                return parse_failed(x, "illegal comma", last ? iptr : p), Range::failed;
            if (last)
                return parse_failed(x, "missing operand", iptr), Range::failed;
            if (prec(p->ex_cont.v_op) <= low) {
                low = prec(p->ex_cont.v_op);
                lowest = p;
            }
            break;
        }
        default: break;
        }
    }
    if (count == 1)
        return (*optr = parse_item(x, iptr, *optr)) ? Range::done : Range::failed;
    if (!lowest)
        return parse_failed(x, "missing operation", iptr), Range::failed;
    bool unary = prec(lowest->ex_cont.v_op) == prec(OP_NEG);
    if (lowest == iptr && count == 2) {
        if (!unary)
            return parse_failed(x, "not a uniary operator", iptr), Range::failed;
        **optr = *iptr;
        return (*optr = ex_parse(x, iptr + 1, *optr + 1, argc)) ? Range::done : Range::failed;
    }
    if (lowest == iptr)
        return parse_failed(x, "missing operand", iptr), Range::failed;
    if (unary && ends_operand(lowest - 1))  // two operands with no infix operator between them ("3 !4")
        return parse_failed(x, "missing operation", iptr), Range::failed;
    *lowest_out = lowest;
    return Range::split;
}

// Splits the range at its lowest operator: the operator, then the part before
// it, then the part after it. A comma only counts an argument.
ex_ex *parse_split(t_expr *x, ex_ex *iptr, ex_ex *lowest, ex_ex *optr, kro_int *argc)
{
    ex_ex saved = *lowest;
    lowest->ex_type = EX_END;
    ex_ex *out = optr;
    if (saved.ex_cont.v_op == OP_COMMA)
        ++*argc;
    else
        *out++ = saved;
    out = ex_parse(x, iptr, out, argc);
    if (out)
        out = ex_parse(x, lowest + 1, out, argc);
    *lowest = saved;
    return out;
}

// A range split at an operator: the operator token, kept while the end token
// stands in for it.
struct Split {
    ex_ex *at;
    ex_ex saved;
};

// Splits the range from iptr at every operator on the level of its lowest
// one, the binary operator lowest (the last of them), at once: writes them
// from the last to the first (commas only count arguments), each ending the
// range for a while, and checks each part before a split as parsing it would
// (its last token must be an operand, and the split before it may not be its
// first token). The range then ends at the first split; the splits are
// appended to splits. False after posting.
bool split_level(t_expr *x, ex_ex *iptr, ex_ex *lowest, std::vector<Split> &splits, ex_ex **optr,
                 kro_int *argc)
{
    struct At {
        ex_ex *op;
        const ex_ex *before;  // the token before it on the range's level, or null
        int count;            // the range's tokens before it on its level
    };
    std::vector<At> level;
    const int32_t low = prec(lowest->ex_cont.v_op);
    const ex_ex *before = nullptr;
    int count = 0;
    for (ex_ex *p = iptr; p <= lowest; p++) {  // the tokens were checked by parse_range
        if (p->ex_type == EX_OP && prec(p->ex_cont.v_op) == low)
            level.push_back({p, before, count});
        before = p;
        count++;
        if (p->ex_type == EX_TBL || p->ex_type == EX_SVAR || p->ex_type == EX_FUNC)
            p = p[1].ex_cont.v_ptr;
        else if (p->ex_type == EX_PGROUP || p->ex_type == EX_BGROUP)
            p = p->ex_cont.v_ptr;
    }
    for (size_t j = level.size(); j-- > 0;) {
        ex_ex *op = level[j].op;
        splits.push_back({op, *op});
        op->ex_type = EX_END;
        if (op->ex_cont.v_op == OP_COMMA)
            ++*argc;
        else
            *(*optr)++ = splits.back().saved;
        if (j == 0)
            break;
        // The part before this split ends at it and holds the split before.
        const ex_ex *last = level[j].before;
        if (last->ex_type == EX_OP) {
            parse_failed(x, last->ex_cont.v_op == OP_COMMA ? "illegal comma" : "missing operand", iptr);
            return false;
        }
        if (level[j - 1].op == iptr) {
            parse_failed(x, level[j].count == 2 ? "not a uniary operator" : "missing operand", iptr);
            return false;
        }
    }
    return true;
}

// Parses the range from iptr to its end token into the stored form at optr:
// the next free output node, or null after posting. argc: the argument
// counter while parsing the top level of a function's arguments, else null.
//
// A range split at a binary operator is written as the operator, the part
// before it and the part after it. The part before is parsed in a loop, not
// by recursion, so a long run of operators on one level ("0+1+1+...") is no
// nesting: the range is split at all of them at once (split_level), and
// the loop goes on with the part before the first; the parts after the splits
// are parsed once the first operand is written, the split nearest the start
// first. Groups, calls, unary operators and the parts after a split recurse,
// one level each. Each token is looked at once for each operator level above
// it, so the time is linear in the text.
ex_ex *ex_parse(t_expr *x, ex_ex *iptr, ex_ex *optr, kro_int *argc)
{
    DepthScope level(x);
    if (level.deep())
        return nullptr;
    std::vector<Split> splits;
    Range how;
    for (;;) {
        ex_ex *lowest = nullptr;
        how = parse_range(x, iptr, &optr, argc, &lowest);
        if (how != Range::split)
            break;
        if (prec(lowest->ex_cont.v_op) == prec(OP_NEG)) {  // a unary operator after another one: one level more
            optr = parse_split(x, iptr, lowest, optr, argc);
            how = optr ? Range::done : Range::failed;
            break;
        }
        if (!split_level(x, iptr, lowest, splits, &optr, argc)) {
            how = Range::failed;
            break;
        }
    }
    for (auto s = splits.rbegin(); s != splits.rend(); ++s) {
        *s->at = s->saved;
        if (how == Range::done && !(optr = ex_parse(x, s->at + 1, optr, argc)))
            how = Range::failed;
    }
    return how == Range::done ? optr : nullptr;
}

//==============================================================================
// Evaluator

bool is_number(const ex_ex &v) { return v.ex_type == EX_INT || v.ex_type == EX_FLT || v.ex_type == EX_SYM; }

kro_int ival(const ex_ex &v) { return ex_ival(v); }
kro_int tval(const ex_ex &v) { return ex_tval(v); }
float fval(const ex_ex &v) { return ex_fval(v); }
void set_int(ex_ex *r, kro_int n) { ex_setint(r, n); }
void set_float(ex_ex *r, float f) { ex_setfloat(r, f); }

kro_int wrap(uint32_t u) { return kro_int(u); }

// The code a type error of op shows: for "%" and "/" it depends on which
// operand is bad and on the left operand's kind.
int error_code(int32_t op, bool left_bad, const ex_ex &l)
{
    static const int k_codes[] = {0, 0, 0, 776, 774, 772, 770, 768, 766, 764, 762,
                                  760, 758, 756, 754, 752, 750, 748, 0, 0, 634};
    if (op == OP_MOD)
        return left_bad ? 741 : l.ex_type == EX_FLT ? 736 : 711;
    if (op == OP_DIV)
        return left_bad ? 683 : l.ex_type == EX_FLT ? 678 : 658;
    return k_codes[op & 0xFFFF];
}

bool check_types(t_expr *x, int32_t op, const ex_ex &l, const ex_ex &r)
{
    if (!is_number(l)) {
        object_error(obj(x), "ex_eval(%d): bad left type %ld", error_code(op, true, l), long(l.ex_type));
        return false;
    }
    if (!is_number(r)) {
        object_error(obj(x), "ex_eval(%d): bad right type %ld", error_code(op, false, l), long(r.ex_type));
        return false;
    }
    return true;
}

kro_int divisor(t_expr *x, kro_int b)
{
    if (b != 0)
        return b;
    run_err(x, "divide by zero detected");
    return 1;
}

void ex_divide(t_expr *x, const ex_ex &l, const ex_ex &r, ex_ex *res)
{
    bool lf = l.ex_type == EX_FLT, rf = r.ex_type == EX_FLT;
    if (!lf && !rf) {
        kro_int a = ival(l), b = divisor(x, ival(r));
        set_int(res, a == INT_MIN && b == -1 ? INT_MIN : a / b);  // the one quotient that does not fit
    } else if (!lf) {
        float b = r.ex_cont.v_flt;
        if (b == 0.0f) {
            run_err(x, "divide by zero detected");
            b = 1.0f;
        }
        set_float(res, float(ival(l)) / b);
    } else {
        float b = fval(r);
        set_float(res, l.ex_cont.v_flt / (b == 0.0f ? 1.0f : b));
    }
}

void ex_modulo(t_expr *x, const ex_ex &l, const ex_ex &r, ex_ex *res)
{
    kro_int a = tval(l), b = divisor(x, tval(r));
    set_int(res, b == -1 ? 0 : a % b);  // INT_MIN % -1 would trap
}

// "<", "<=", ">", ">=", "==", "!=" of two integers, or of two floats.
template <typename T> bool compare(int32_t op, T a, T b)
{
    switch (op) {
    case OP_LT: return a < b;
    case OP_LE: return a <= b;
    case OP_GT: return a > b;
    case OP_GE: return a >= b;
    case OP_EQ: return a == b;
    default: return a != b;
    }
}

// "+", "-", "*" and the comparisons: integers when both operands are
// integer-like, else floats.
void ex_mixed(int32_t op, const ex_ex &l, const ex_ex &r, ex_ex *res)
{
    if (l.ex_type != EX_FLT && r.ex_type != EX_FLT) {
        auto a = uint32_t(ival(l)), b = uint32_t(ival(r));
        switch (op) {
        case OP_ADD: set_int(res, wrap(a + b)); return;
        case OP_SUB: set_int(res, wrap(a - b)); return;
        case OP_MUL: set_int(res, wrap(a * b)); return;
        default: set_int(res, compare(op, kro_int(a), kro_int(b)) ? 1 : 0); return;
        }
    }
    float a = fval(l), b = fval(r);
    switch (op) {
    case OP_ADD: set_float(res, a + b); return;
    case OP_SUB: set_float(res, a - b); return;
    case OP_MUL: set_float(res, a * b); return;
    default: set_float(res, compare(op, a, b) ? 1.0f : 0.0f); return;
    }
}

// The integer operators: operands truncated toward zero.
void ex_integer(int32_t op, const ex_ex &l, const ex_ex &r, ex_ex *res)
{
    kro_int a = tval(l), b = tval(r);
    switch (op) {
    case OP_SL: set_int(res, wrap(uint32_t(a) << (uint32_t(b) & 31u))); return;
    case OP_SR: set_int(res, a >> (uint32_t(b) & 31u)); return;
    case OP_BAND: set_int(res, a & b); return;
    case OP_BOR: set_int(res, a | b); return;
    case OP_BXOR: set_int(res, a ^ b); return;
    case OP_LAND: set_int(res, a && b); return;
    default: set_int(res, a || b); return;  // OP_LOR
    }
}

// The float arithmetic of two floats; false for any other case.
inline bool float_arith(int32_t op, const ex_ex &l, const ex_ex &r, ex_ex *res)
{
    if (l.ex_type != EX_FLT || r.ex_type != EX_FLT)
        return false;
    float a = l.ex_cont.v_flt, b = r.ex_cont.v_flt;
    switch (op) {
    case OP_ADD: set_float(res, a + b); return true;
    case OP_SUB: set_float(res, a - b); return true;
    case OP_MUL: set_float(res, a * b); return true;
    default: return false;
    }
}

bool ex_binary(t_expr *x, int32_t op, const ex_ex &l, const ex_ex &r, ex_ex *res)
{
    if (float_arith(op, l, r, res))
        return true;
    if (!check_types(x, op, l, r))
        return false;
    switch (op) {
    case OP_DIV: ex_divide(x, l, r, res); return true;
    case OP_MOD: ex_modulo(x, l, r, res); return true;
    case OP_ADD: case OP_SUB: case OP_MUL:
    case OP_LT: case OP_LE: case OP_GT: case OP_GE: case OP_EQ: case OP_NE:
        ex_mixed(op, l, r, res);
        return true;
    case OP_SL: case OP_SR: case OP_BAND: case OP_BOR: case OP_BXOR: case OP_LAND: case OP_LOR:
        ex_integer(op, l, r, res);
        return true;
    default:
        object_error(obj(x), "ex_print: bad op 0x%x", unsigned(op));
        return false;
    }
}

void ex_unary(int32_t op, const ex_ex &v, ex_ex *res)
{
    bool f = v.ex_type == EX_FLT;
    if (op == OP_NEG) {
        if (f)
            set_float(res, -v.ex_cont.v_flt);
        else
            set_int(res, wrap(0u - uint32_t(ival(v))));
    } else if (op == OP_BNOT) {
        set_int(res, ~tval(v));
    } else {  // OP_LNOT
        set_int(res, f ? v.ex_cont.v_flt == 0.0f : ival(v) == 0);
    }
}

// The value of a leaf node (constant or number variable) into res; false
// for any other node.
inline bool eval_leaf(const t_expr *x, const ex_ex *e, ex_ex *res)
{
    switch (e->ex_type) {
    case EX_INT:
    case EX_FLT:
    case EX_SYM:
        *res = *e;
        return true;
    case EX_IVAR:
        set_int(res, x->exp_var[e->ex_cont.v_slot].ex_cont.v_int);
        return true;
    case EX_FVAR:
        set_float(res, x->exp_var[e->ex_cont.v_slot].ex_cont.v_flt);
        return true;
    default: return false;
    }
}

ex_ex *eval_op(t_expr *x, ex_ex *e, ex_ex *res);
ex_ex *eval_func(t_expr *x, ex_ex *e, ex_ex *res);

// An operand: operators, calls and leaves directly, the rest through ex_eval.
inline ex_ex *eval_operand(t_expr *x, ex_ex *e, ex_ex *res)
{
    switch (e->ex_type) {
    case EX_OP: return eval_op(x, e, res);
    case EX_FUNC: return eval_func(x, e, res);
    default: return eval_leaf(x, e, res) ? e + 1 : ex_eval(x, e, res);
    }
}

bool is_binary(const ex_ex &e) { return e.ex_type == EX_OP && prec(e.ex_cont.v_op) != prec(OP_NEG); }

// A binary operator whose first operand is a binary operator again heads a
// run of them (the stored form of "a+b-c*d" starts "- + a b"): the run's
// first operand is evaluated, then each operator from the innermost out
// with its second operand, in a loop, so a long run takes no stack.
__attribute__((noinline)) ex_ex *eval_op(t_expr *x, ex_ex *e, ex_ex *res)
{
    int32_t op = e->ex_cont.v_op;
    ex_ex l, r;
    if (prec(op) == prec(OP_NEG)) {
        ex_ex *next = eval_operand(x, e + 1, &l);
        if (next)
            ex_unary(op, l, res);
        return next;
    }
    ex_ex *first = e + 1;
    while (is_binary(*first))
        first++;
    ex_ex *next = eval_operand(x, first, &l);
    for (ex_ex *o = first - 1; next && o >= e; o--) {
        next = eval_operand(x, next, &r);
        if (next && !ex_binary(x, o->ex_cont.v_op, l, r, res))
            return nullptr;
        l = *res;
    }
    return next;
}

__attribute__((noinline)) ex_ex *eval_func(t_expr *x, ex_ex *e, ex_ex *res)
{
    const ex_func *f = e->ex_cont.v_func;
    ex_ex args[k_ex_maxargs];
    ex_ex *next = e + 1;
    for (int i = 0; i < f->f_argc; i++)
        if (!(next = eval_operand(x, next, &args[i])))
            return nullptr;
    f->f_func(f->f_argc, args, res, x);
    return next;
}

// The value of table v (n values) at the float index f, between neighbours.
kro_int table_at_float(const kro_int *v, kro_int n, float f)
{
    if (!(f >= 0.0f))  // negative or NaN: the first value
        return v[0];
    kro_int whole = kro_truncate(f), i = whole % n;
    if (i == n - 1)
        return v[i];
    float frac = f - float(whole);
    auto diff = float(int64_t(v[i + 1]) - int64_t(v[i]));
    auto step = int64_t(double(frac) * double(diff));
    return wrap(uint32_t(v[i]) + uint32_t(step));
}

// Reads table name at the index idx into res.
bool kro_ex_tab(t_expr *x, t_symbol *name, const ex_ex &idx, ex_ex *res)
{
    kro_int *v = nullptr, n = 0;
    if (!ex_table(name, &v, &n)) {
        run_err(x, "no such table \"%s\"", name->s_name);
        return false;
    }
    if (idx.ex_type != EX_INT && idx.ex_type != EX_FLT) {
        run_err(x, "bad argument for table \"%s\"", name->s_name);
        return false;
    }
    if (idx.ex_type == EX_INT && idx.ex_cont.v_int == -1) {
        res->ex_type = EX_SYM;
        res->ex_cont.v_sym = name;
    } else if (n <= 0 || !v) {
        set_int(res, 0);
    } else if (idx.ex_type == EX_INT) {
        kro_int i = idx.ex_cont.v_int;
        set_int(res, v[i < 0 ? 0 : i % n]);  // before the first value: the first value
    } else {
        set_int(res, table_at_float(v, n, idx.ex_cont.v_flt));
    }
    return true;
}

__attribute__((noinline)) ex_ex *eval_tab(t_expr *x, ex_ex *e, ex_ex *res)
{
    t_symbol *name = e->ex_cont.v_sym;
    if (e->ex_type == EX_SVAR) {
        name = x->exp_var[e->ex_cont.v_slot].ex_cont.v_sym;
        if (!name) {
            run_err(x, "no string for inlet %ld", long(e->ex_cont.v_slot));
            return nullptr;
        }
    }
    ex_ex idx;
    ex_ex *next = ex_eval(x, e + 1, &idx);
    return next && kro_ex_tab(x, name, idx, res) ? next : nullptr;
}

}  // namespace

//==============================================================================
// Interface

kro_int ex_symid(const t_symbol *s)
{
    uint32_t h = 2166136261u;
    if (!s)
        return 0;
    for (const char *p = s->s_name; *p; p++)
        h = (h ^ uint8_t(*p)) * 16777619u;
    return kro_int(h);
}

kro_int ex_getsym(const char *text, ex_ex *node)
{
    node->ex_cont.v_sym = gensym(text);
    return node->ex_cont.v_sym ? 0 : 1;
}

void run_err(t_expr *x, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    object_error(obj(x), "%s", buf);
}

kro_int ex_new(t_expr *x, const char *text)
{
    if (!text)
        return 1;
    kro_int count = 0;
    s_ex_str = text;
    ex_ex *row = ex_lex(x, &count);
    s_ex_str = nullptr;
    if (!row)
        return 1;
    x->exp_stack = static_cast<ex_ex *>(sysmem_newptr(count * kro_int(sizeof(ex_ex))));
    ex_ex *end = nullptr;
    if (!x->exp_stack)
        object_error(obj(x), "out of memory");
    else if (ex_match(x, row, 0))
        end = ex_parse(x, row, x->exp_stack, nullptr);
    free_tokens(row, count);
    if (!end) {
        sysmem_freeptr(x->exp_stack);
        x->exp_stack = nullptr;
        return 1;
    }
    end->ex_type = EX_END;
    end->ex_cont.v_word = 0;
    return 0;
}

ex_ex *ex_eval(t_expr *x, ex_ex *e, ex_ex *res)
{
    if (!e)
        return nullptr;
    if (eval_leaf(x, e, res))
        return e + 1;
    switch (e->ex_type) {
    case EX_VSYM: {
        t_symbol *s = x->exp_var[e->ex_cont.v_slot].ex_cont.v_sym;
        res->ex_type = EX_SYM;
        res->ex_cont.v_sym = s ? s : _common_symbols->s_empty;  // no symbol yet: the empty one
        return e + 1;
    }
    case EX_TBL:
    case EX_SVAR: return eval_tab(x, e, res);
    case EX_FUNC: return eval_func(x, e, res);
    case EX_OP: return eval_op(x, e, res);
    default:
        object_error(obj(x), "ex_eval: unexpected type %d", int(e->ex_type));
        return nullptr;
    }
}
