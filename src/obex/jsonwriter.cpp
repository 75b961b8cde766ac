// jsonwriter.cpp - the class "jsonwriter": dictionaries to JSON text in the
// fixed, tab-indented layout of every file the system saves.
//
// Invariant: the output handle always holds w_length bytes of text followed by
// a 0 byte, and everything written is valid JSON: values that cannot be
// represented (out-of-range floats, foreign objects, unknown atom types) are
// replaced by 0.0 or null.
#include "kro/json.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kro/atomarray.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/kstring.h"
#include "kro/objnew.h"
#include "obex/json_internal.h"

// A JSON writer.
struct _jsonwriter {
    t_object w_ob;      // header
    kro_int w_indent;   // indent level, from 0
    t_handle w_output;  // the text, 0-terminated; owned unless w_detached
    kro_int w_length;   // bytes of text in w_output
    kro_int w_counter;  // non-zero once an entry of the dictionary being written is out
    char w_detached;    // 1: freeing the writer leaves w_output to its taker
    kro_int w_capacity; // bytes w_output holds while only the writer sizes it; 0 once
                        // handed out by getoutput (its taker may resize it: ask the handle)
};

namespace {

t_class *s_jsonwriter_class = nullptr;  // made once; never freed
std::once_flag s_jsonwriter_once;       // guards the making of the class

constexpr kro_int kMaxIndent = 512;     // tabs written at most per line

struct WriterMethodRow {
    const char *name;  // selector
    method fn;         // called with native words
};

const WriterMethodRow kWriterMethods[] = {
    {"writedictionary", kro_native::fn_cast<method>(&jsonwriter_writedictionary)},
    {"writeatomarray", kro_native::fn_cast<method>(&jsonwriter_writeatomarray)},
    {"writeatom", kro_native::fn_cast<method>(&jsonwriter_writeatom)},
    {"getoutput", kro_native::fn_cast<method>(&jsonwriter_getoutput)},
    {"detachoutput", kro_native::fn_cast<method>(&jsonwriter_detachoutput)},
};

void make_writer_class(void)
{
    t_class *c = class_new("jsonwriter", kro_native::fn_cast<method>(&jsonwriter_new),
                           kro_native::fn_cast<method>(&jsonwriter_free), sizeof(t_jsonwriter), nullptr, A_CANT, 0);
    if (!c)
        return;
    for (const WriterMethodRow &row : kWriterMethods)
        class_addmethod(c, row.fn, row.name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_jsonwriter_class = c;
}

// Appends n bytes, growing the handle to twice what is needed when it is short.
kro_int append(t_jsonwriter *x, const char *text, size_t n)
{
    if (!x->w_output)
        return -1;
    size_t need = static_cast<size_t>(x->w_length) + n + 1;
    if (need > INT32_MAX / 2)
        return -1;
    size_t capacity = x->w_capacity ? static_cast<size_t>(x->w_capacity)
                                     : static_cast<size_t>(sysmem_handlesize(x->w_output));
    if (capacity < need) {
        if (sysmem_resizehandle(x->w_output, static_cast<kro_int>(need * 2)) != 0)
            return -1;
        if (x->w_capacity)
            x->w_capacity = static_cast<kro_int>(need * 2);
    }
    std::memcpy(*x->w_output + x->w_length, text, n);
    x->w_length += static_cast<kro_int>(n);
    (*x->w_output)[x->w_length] = 0;
    return 0;
}

// "%f" less trailing zeros, one digit kept after the point; NaN and the
// infinities as 0.0 after a warning.
void write_float(t_jsonwriter *x, double f)
{
    if (!std::isfinite(f)) {
        object_warn(nullptr, "detected out-of-range float value (inf or nan) when writing JSON file, replacing with 0");
        f = 0;
    }
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%f", f);
    if (n <= 0 || n >= static_cast<int>(sizeof buf))
        n = std::snprintf(buf, sizeof buf, "0.0");
    const char *point = std::strchr(buf, '.');
    if (point) {
        while (n > (point - buf) + 2 && buf[n - 1] == '0')
            buf[--n] = 0;
    }
    append(x, buf, static_cast<size_t>(n));
}

void write_object(t_jsonwriter *x, t_object *obj, kro_int *result)
{
    t_symbol *cls = obj ? object_classname(obj) : nullptr;
    if (cls == _common_symbols->s_dictionary) {
        jsonwriter_writedictionary(x, reinterpret_cast<t_dictionary *>(obj));
    } else if (cls == _common_symbols->s_atomarray) {
        jsonwriter_writeatomarray(x, reinterpret_cast<t_atomarray *>(obj));
    } else if (cls == _common_symbols->s_string) {
        jsonwriter_writestring(x, string_getptr(reinterpret_cast<t_string *>(obj)));
    } else {
        // Not representable in JSON: null keeps the text well formed.
        jsonwriter_write(x, "null");
        *result = -1;
    }
}

// One entry of a dictionary, called in insertion order.
void write_entry(t_dictionary_entry *entry, t_jsonwriter *x)
{
    if (x->w_counter)
        jsonwriter_write(x, ",\n");
    else
        x->w_counter = 1;
    jsonwriter_writeindent(x);
    t_symbol *key = dictionary_entry_getkey(entry);
    jsonwriter_writestring(x, key ? key->s_name : "");
    jsonwriter_write(x, " : ");
    t_atom value;
    dictionary_entry_getvalue(entry, &value);
    jsonwriter_writeatom(x, &value);
}

// "$" and the symbol's name as one JSON string.
void write_dollsym(t_jsonwriter *x, t_symbol *sym)
{
    const char *name = sym ? sym->s_name : "";
    size_t n = std::strlen(name);
    char *text = static_cast<char *>(sysmem_newptr(static_cast<kro_int>(n + 2)));
    if (!text) {
        jsonwriter_write(x, "null");
        return;
    }
    text[0] = '$';
    std::memcpy(text + 1, name, n + 1);
    jsonwriter_writestring(x, text);
    sysmem_freeptr(text);
}

// The escape a string byte is written as, or null for a byte written as it
// is. Every control byte and DEL is escaped: the reader drops them where they
// stand in the text, so written raw they would be lost on the way back.
const char *escape_of(unsigned char c, char (&spelled)[7])
{
    switch (c) {
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: break;
    }
    if (c >= 0x20 && c != 0x7F)
        return nullptr;
    std::snprintf(spelled, sizeof spelled, "\\u%04x", static_cast<unsigned>(c));
    return spelled;
}

}  // namespace

//==============================================================================

void jsonwriter_initclass(void)
{
    std::call_once(s_jsonwriter_once, make_writer_class);
}

t_jsonwriter *jsonwriter_new(void)
{
    jsonwriter_initclass();
    if (!s_jsonwriter_class)
        return nullptr;
    auto *x = static_cast<t_jsonwriter *>(object_alloc(s_jsonwriter_class));
    if (!x)
        return nullptr;
    x->w_indent = 0;
    x->w_length = 0;
    x->w_counter = 0;
    x->w_detached = 0;
    x->w_output = sysmem_newhandle(1);
    x->w_capacity = x->w_output ? 1 : 0;
    if (x->w_output)
        (*x->w_output)[0] = 0;
    return x;
}

void jsonwriter_free(t_jsonwriter *x)
{
    if (!x || x->w_detached || !x->w_output)
        return;
    sysmem_freehandle(x->w_output);
    x->w_output = nullptr;
}

kro_int jsonwriter_write(t_jsonwriter *x, const char *text)
{
    if (!x || !text)
        return -1;
    return append(x, text, std::strlen(text));
}

kro_int jsonwriter_writeindent(t_jsonwriter *x)
{
    if (!x)
        return -1;
    static const std::string tabs(kMaxIndent, '\t');
    kro_int n = x->w_indent < 0 ? 0 : (x->w_indent > kMaxIndent ? kMaxIndent : x->w_indent);
    return append(x, tabs.data(), static_cast<size_t>(n));
}

kro_int jsonwriter_writeline(t_jsonwriter *x, const char *text)
{
    if (!x)
        return -1;
    jsonwriter_writeindent(x);
    jsonwriter_write(x, text ? text : "");
    return jsonwriter_write(x, "\n");
}

kro_int jsonwriter_writestring(t_jsonwriter *x, const char *text)
{
    if (!x)
        return -1;
    append(x, "\"", 1);
    const char *run = text ? text : "";
    char spelled[7];
    for (const char *p = run;; ++p) {
        const char *esc = *p ? escape_of(static_cast<unsigned char>(*p), spelled) : nullptr;
        if (!*p || esc) {
            append(x, run, static_cast<size_t>(p - run));
            if (!*p)
                break;
            append(x, esc, std::strlen(esc));
            run = p + 1;
        }
    }
    return append(x, "\"", 1);
}

kro_int jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a)
{
    if (!x || !a)
        return -1;
    char buf[64];
    kro_int result = 0;
    switch (a->a_type) {
    case A_NOTHING:
        jsonwriter_write(x, "null");
        break;
    case A_LONG:
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(a->a_w.w_long));
        jsonwriter_write(x, buf);
        break;
    case A_FLOAT:
        write_float(x, a->a_w.w_float);
        break;
    case A_SYM:
        jsonwriter_writestring(x, a->a_w.w_sym ? a->a_w.w_sym->s_name : "");
        break;
    case A_OBJ:
        write_object(x, a->a_w.w_obj, &result);
        break;
    case A_SEMI:
        jsonwriter_writestring(x, ";");
        break;
    case A_COMMA:
        jsonwriter_writestring(x, ",");
        break;
    case A_DOLLAR:
        std::snprintf(buf, sizeof buf, "$%d", static_cast<int>(a->a_w.w_long));
        jsonwriter_writestring(x, buf);
        break;
    case A_DOLLSYM:
        write_dollsym(x, a->a_w.w_sym);
        break;
    default:
        post("jsonwriter_writeatom: unsupported atom type: %d", a->a_type);
        jsonwriter_write(x, "null");
        break;
    }
    return result;
}

kro_int jsonwriter_writeatomarray(t_jsonwriter *x, t_atomarray *array)
{
    if (!x || !array)
        return -1;
    jsonwriter_write(x, "[ ");
    x->w_indent++;
    kro_int n = atomarray_getsize(array);
    for (kro_int i = 0; i < n; ++i) {
        t_atom a;
        if (i)
            jsonwriter_write(x, ", ");
        if (atomarray_getindex(array, i, &a) == 0)
            jsonwriter_writeatom(x, &a);
        else
            jsonwriter_write(x, "null");
    }
    x->w_indent--;
    jsonwriter_write(x, " ]");
    return 0;
}

kro_int jsonwriter_writedictionary(t_jsonwriter *x, t_dictionary *dict)
{
    if (!x || !dict)
        return -1;
    jsonwriter_writeline(x, "{");
    x->w_indent++;
    kro_int saved = x->w_counter;
    x->w_counter = 0;
    dictionary_funall(dict, kro_native::fn_cast<method>(&write_entry), x);
    x->w_indent--;
    x->w_counter = saved;
    jsonwriter_write(x, "\n");
    jsonwriter_writeline(x, "}");
    return 0;
}

kro_int jsonwriter_getoutput(t_jsonwriter *x, t_handle *h)
{
    if (!x || !h || !x->w_output)
        return -1;
    sysmem_resizehandle(x->w_output, x->w_length + 1);
    x->w_capacity = 0;  // the taker may resize it from now on
    *h = x->w_output;
    return 0;
}

kro_int jsonwriter_detachoutput(t_jsonwriter *x, kro_int flag)
{
    if (!x)
        return -1;
    x->w_detached = flag ? 1 : 0;
    return 0;
}
