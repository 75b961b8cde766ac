// quickref.cpp - an object's quick reference: its attributes, then its
// documented messages, as at most 256 lines of text.
//
// Every line is built in one 256-byte buffer (a longer line is cut there)
// and interned; nothing is appended once the 256 lines are filled.
#include "kro/quickref.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/refpagelist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/dvn.h"
#include "kernel/atomtext_internal.h"
#include "obex/quickref_internal.h"
#include "obex/attrattr_internal.h"

using kro_native::fn_cast;

namespace {

// The lines filled so far, in the caller's array.
struct Lines {
    // The caller owns this array, which needs room for QUICKREF_MAXLINES symbols; slots from count
    // on are left unwritten.
    t_symbol **out;
    kro_int count = 0;

    bool full() const { return count >= QUICKREF_MAXLINES; }
    // Drops the line silently once full, so callers may add without checking and count cannot pass
    // QUICKREF_MAXLINES.
    void add(t_symbol *s)
    {
        if (!full())
            out[count++] = s;
    }
};

// A line under construction, cut at 255 bytes.
class LineBuffer {
public:
    // Continues at the terminating zero of what is already there. With 250 characters in the
    // buffer vsnprintf gets 6 bytes, so 5 more characters and the zero fit; with 255 it can write
    // nothing but the zero. The format attribute counts from 2 because the hidden this is argument
    // 1.
    void append(const char *fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        size_t used = std::strlen(buf_);
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(buf_ + used, sizeof buf_ - used, fmt, args);
        va_end(args);
    }
    t_symbol *intern() const { return gensym(buf_); }

private:
    // Must start as an empty string: append finds its position with strlen, before anything has
    // been written.
    char buf_[256] = "";
};

}  // namespace

//==============================================================================
// Small helpers

const char *obex_messlist_argstring(const char *types)
{
    // The result points into this buffer, so use or copy it before the next call on the same
    // thread. Text beyond 99 characters is cut.
    thread_local char buffer[100];
    std::string text;
    for (const char *t = types; t && *t; t++) {
        static const char *const k_names[] = {nullptr, "int", "float", "symbol", nullptr,
                                              "int [0]", "float [0.0]", "symbol", "variable"};
        // The unsigned cast keeps a negative char from indexing before the table; codes from 9 up
        // are stopped by the range test, while 0 and 4 have null entries.
        unsigned code = static_cast<unsigned char>(*t);
        const char *name = code < 9 ? k_names[code] : nullptr;
        if (!name)
            continue;
        text += name;
        // The separator depends on whether another code follows: the codes 1, 3 give "int,
        // symbol", bracketed below to "[int, symbol]".
        if (t[1])
            text += ", ";
    }
    // Tests the codes rather than the text, so a list with nothing but the unnamed code 4 gives
    // "[]" while an empty list gives "".
    if (types && *types)
        text = "[" + text + "]";
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    return buffer;
}

// Null passes straight through; attribute_line then shows an empty type.
t_symbol *attr2maxtype(t_symbol *type)
{
    if (!type)
        return type;
    const char *t = type->s_name;
    if (!std::strcmp(t, "char") || !std::strcmp(t, "long"))
        return gensym("int");
    if (!std::strcmp(t, "float32") || !std::strcmp(t, "float64"))
        return gensym("float");
    return type;
}

// Equal texts answer 1 as well. The order is strcmp's, by character code, so "Zoom" comes before
// "alpha".
kro_int symbol_compare(void *a, void *b)
{
    return std::strcmp(static_cast<t_symbol *>(a)->s_name, static_cast<t_symbol *>(b)->s_name) <= 0 ? 1 : 0;
}

kro_int quickref_symcompare(void *a, void *b)
{
    return std::strcmp(*static_cast<const char **>(a), *static_cast<const char **>(b)) <= 0 ? 1 : 0;
}

// Sorts in place by way of a temporary linklist. Answers 0 when sorted or when there is nothing to
// sort, and -1 when the list cannot be made, in which case the array keeps its old order.
kro_int symbolarray_sort(kro_int count, t_symbol **symbols)
{
    if (count <= 1 || !symbols)
        return 0;
    t_linklist *list = linklist_new();
    if (!list)
        return -1;
    linklist_flags(list, 2);
    for (kro_int i = 0; i < count; i++)
        linklist_append(list, symbols[i]);
    linklist_sort(list, symbol_compare);
    // Writes the sorted pointers back over the same count slots they were read from.
    linklist_makearray(list, reinterpret_cast<void **>(symbols), count);
    object_free(list);
    return 0;
}

//==============================================================================
// Attributes

static t_symbol *attr_attr_sym(void *x, t_symbol *name, const char *key)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_symbol *s = nullptr;
    if (object_attr_attr_getvalueof(x, name, gensym(key), &ac, &av) == 0 && ac > 0 && av)
        s = atom_getsym(av);
    // Reached on success and failure alike, so the atoms are released even when the value turned
    // out to be empty.
    sysmem_freeptr(av);
    return s;
}

// " [%s]" with the enumerated value of an "enumindex" attribute, when it has one.
static void append_enum(LineBuffer &line, void *x, t_symbol *name, t_object *attr)
{
    // Types are compared by pointer, which works because gensym answers the same symbol for the
    // same text. Types other than long and char are turned away here, as the value is used as an
    // index below.
    t_symbol *type = static_cast<t_symbol *>(object_method(attr, gensym("gettype")));
    if (type != gensym("long") && type != gensym("char"))
        return;
    if (attr_attr_sym(x, name, "style") != gensym("enumindex"))
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int value = object_attr_getlong(x, name);
    // The value must lie within the enumvals: with three of them, 2 picks the last, while 3 or -1
    // adds nothing to the line.
    if (object_attr_attr_getvalueof(x, name, gensym("enumvals"), &ac, &av) == 0 && value >= 0 && ac > value) {
        char text[128] = "";
        atomtext_totext(text, kro_int(sizeof text), 1, av + value);
        line.append(" [%s]", text);
    }
    sysmem_freeptr(av);
}

// Adds the current value in parentheses. If "gettext" leaves text null the whole part is omitted,
// so no unclosed parenthesis is left behind. A long of value 1 with the enumvals "off" and "on"
// reads " (val = 1 [on])".
static void append_value(LineBuffer &line, void *x, t_symbol *name, t_object *attr, kro_int options)
{
    kro_int size = 0;
    char *text = nullptr;
    object_method(attr, gensym("gettext"), x, &size, &text, kro_word(4), kro_word(32),
                  kro_word((options & QUICKREF_GETTEXT) ? 1 : 0));
    if (!text)
        return;
    line.append(" (val = %s", text);
    append_enum(line, x, name, attr);
    line.append(")");
    sysmem_freeptr(text);
}

// The line of one attribute, or null when it is not listed.
static t_symbol *attribute_line(void *x, t_symbol *name, kro_int options)
{
    t_object *attr = object_attr_get(x, name);
    if (!attr)
        return nullptr;
    bool canset = object_attr_usercanset(x, name) != 0;
    bool canget = object_attr_usercanget(x, name) != 0;
    // An attribute marked "invisible" is left out whatever the options. One that the user cannot
    // set needs QUICKREF_UNSETTABLE, and one marked "jboxattr" needs QUICKREF_BOXATTRS.
    if ((!canset && !(options & QUICKREF_UNSETTABLE)) || object_attr_attr_getlong(x, name, gensym("invisible")) ||
        (object_attr_attr_getlong(x, name, gensym("jboxattr")) && !(options & QUICKREF_BOXATTRS)))
        return nullptr;
    LineBuffer line;
    auto *type = static_cast<t_symbol *>(object_method(attr, gensym("gettype")));
    t_symbol *shown = attr2maxtype(type);
    line.append("    %s [%s", name->s_name, shown ? shown->s_name : "");
    // object_method's answer goes through kro_word to become a number before it is converted to
    // kro_int.
    kro_int size = kro_int(kro_word(object_method(attr, gensym("getsize"))));
    // Closes the bracket opened with the type: a single float gives "[float]", four of them
    // "[float array[4]]".
    if (size < 2)
        line.append("]");
    else
        line.append(" array[%ld]]", long(size));
    if (canget)
        append_value(line, x, name, attr, options);
    // An attribute that can be both read and set gets no mark.
    if (!canset)
        line.append(" (get)");
    else if (!canget)
        line.append(" (set)");
    return line.intern();
}

static void quickref_add_attributes(void *x, kro_int options, Lines &lines)
{
    kro_int count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(x, &count, &names);
    // Tests the names before attribute_line filters them, so the heading appears even if no
    // attribute ends up listed.
    if (count > 0 && names) {
        if (options & QUICKREF_SEPARATORS)
            lines.add(gensym(""));
        lines.add(gensym("Attributes:"));
        // Sorting the names first puts the finished lines in name order, and decides which
        // attributes make it in if the lines run out.
        symbolarray_sort(count, names);
        for (kro_int i = 0; i < count && !lines.full(); i++)
            if (t_symbol *line = attribute_line(x, names[i], options))
                lines.add(line);
    }
    sysmem_freeptr(names);
}

//==============================================================================
// Messages

// The video object x wraps, when the video engine is bound and it is one.
static bool wraps_video_object(void *x)
{
    if (!obex_dvn_init() || !g_dvn_obex_dvnob_get)
        return false;
    // The bound pointer is cast to the signature it is called with; the two must stay in step.
    void *v = fn_cast<void *(*)(void *)>(g_dvn_obex_dvnob_get)(x);
    auto *o = static_cast<t_object *>(v);
    // The answer counts as an object only with the right magic and a class; null is turned away
    // first.
    return o && o->o_magic == OBJ_MAGIC && object_class(o);
}

// The message lines of x (at most 256), sorted by their text.
static kro_int message_lines(void *x, bool video, t_symbol **out)
{
    t_class *c = object_class(x);
    t_linklist *list = nullptr;
    if (!c || !c->c_messlist)
        return 0;
    // The list comes back through the last pointer but one; a video object adds REFPAGE_VIDEO to
    // the flags used for other objects.
    object_refpage_messlist(c, static_cast<t_object *>(x), c->c_messlist, c->c_messcount, &list,
                            video ? (REFPAGE_BOX | REFPAGE_VIDEO | REFPAGE_NOVIDEOEXTRA)
                                  : (REFPAGE_BOX | REFPAGE_NOVIDEOEXTRA));
    if (!list)
        return 0;
    // This first sort decides which messages are kept when there are more than QUICKREF_MAXLINES;
    // the sort by line text further down only orders those kept.
    linklist_sort(list, object_refpage_messlist_sort);
    kro_int n = 0;
    for (kro_int i = 0; i < linklist_getsize(list) && n < QUICKREF_MAXLINES; i++) {
        auto *e = static_cast<t_messlist *>(linklist_getindex(list, i));
        // Made anew for each message, so every line starts from an empty buffer. A message without
        // arguments ends in the space after its name, as in "    bang ".
        LineBuffer line;
        line.append("    %s ", e->m_sym->s_name);
        line.append("%s", obex_messlist_argstring(e->m_type));
        out[n++] = line.intern();
    }
    object_free(list);
    symbolarray_sort(n, out);
    return n;
}

//==============================================================================
// The whole reference

void object_obex_quickref_extended(void *x, kro_int options, kro_int *count, t_symbol **out)
{
    // Cleared before the other checks, so a caller who passes a null x or out still reads a count
    // of 0.
    if (count)
        *count = 0;
    if (!x || !count || !out)
        return;
    Lines lines{out};
    bool video = wraps_video_object(x);
    quickref_add_attributes(x, options, lines);
    // Collected apart from the caller's array, because the attributes have already taken an
    // unknown share of it.
    t_symbol *messages[QUICKREF_MAXLINES];
    kro_int n = message_lines(x, video, messages);
    // Asks for two free lines, one for the separator and one for the heading. With 254 of 256
    // taken these two fill the array and no message follows.
    if (lines.count < QUICKREF_MAXLINES - 1) {
        if (options & QUICKREF_SEPARATORS)
            lines.add(gensym(""));
        lines.add(gensym("Messages:"));
    }
    for (kro_int i = 0; i < n && !lines.full(); i++)
        lines.add(messages[i]);
    *count = lines.count;
}

// The default choice: read-only attributes and blank separator lines are included, "jboxattr"
// attributes are not.
void object_obex_quickref(void *x, kro_int *count, t_symbol **lines)
{
    object_obex_quickref_extended(x, QUICKREF_UNSETTABLE | QUICKREF_SEPARATORS, count, lines);
}
