// refpagelist.cpp - the documented messages of a class, for reference pages
// and quick references, and their order.
//
// Invariant: the list handed back holds each selector once (its first entry)
// and never owns the entries, which belong to the class's method list.
#include "kro/refpagelist.h"

#include <cstring>
#include <initializer_list>

#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

using kro_native::fn_cast;

// Walks a class's message table and gathers the entries fit for documentation into a linked list
// of borrowed pointers. Each entry takes one of two paths, depending on whether its first argument
// type is A_CANT, and must then pass the video exclusions and a fixed pair of names. Objects in
// the class's "methods" table can hide a message or, for some A_CANT entries, are what lets it in.
// Gathering keeps table order; the comparison function for sorting is separate and not called
// here.
static bool named_one_of(t_symbol *s, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (std::strcmp(s->s_name, n) == 0)
            return true;
    return false;
}

static const std::initializer_list<const char *> k_input_handlers = {
    "input1",  "dblclick",     "mousedoubleclick", "mousedown",           "mousedrag",
    "mouseup", "dropfiles",    "acceptsdrag_unlocked", "acceptsdrag_locked",
};

kro_int object_refpage_filter_message(t_object *x, t_messlist *entry, kro_int boxflag)
{
    t_symbol *s = entry->m_sym;
    if (entry->m_type[0] == A_CANT)
        return 1;
    // Listed only if x exists and its nsiginlets method returns nonzero; a null x hides it.
    if (std::strcmp(s->s_name, "signal") == 0)
        return !(x && kro_word(object_method(x, gensym("nsiginlets"))));
    if (named_one_of(s, {"assist", "preset", "userconnect", "enable", "sendbox", "stdargs"}))
        return 1;
    return boxflag && named_one_of(s, {"message", "help", "reference", "openquery", "subpatcher",
                                       "understands", "bfixwidth"});
}

// A null mo counts as documented, so the result is 0.
kro_int object_refpage_method_is_undocumented(t_object *x, t_object *mo)
{
    if (!mo)
        return 0;
    if (object_attr_getlong(mo, gensym("undocumented")) || object_attr_getlong(mo, gensym("obsolete")))
        return 1;
    t_symbol *names[32];
    kro_int n = object_attr_getsym_array(mo, gensym("undocumentedfor"), 32, names);
    method helpname = x && n > 0 ? zgetfn(x, gensym("helpname")) : nullptr;
    if (!helpname)
        return 0;
    // Starts empty so that a helpname method that writes nothing reads as having no name.
    char text[256] = "";
    fn_cast<void (*)(t_object *, char *)>(helpname)(x, text);
    if (!*text)
        return 0;
    // gensym gives equal text the same symbol, so comparing pointers is enough below.
    t_symbol *help = gensym(text);
    for (kro_int i = 0; i < n; i++)
        if (names[i] == help)
            return 1;
    return 0;
}

// Whether entry e of class c (methods table may be null) is documented.
static bool documented(t_object *x, t_messlist *e, t_hashtab *methods, kro_int flags)
{
    t_object *mo = nullptr;
    if (methods)
        hashtab_lookup(methods, e->m_sym, &mo);
    // Must come before the filter below, which rejects every A_CANT entry. Input handlers are in
    // unless marked undocumented; other A_CANT entries need an object with "documentable" set.
    if (e->m_type[0] == A_CANT) {
        if (!(flags & REFPAGE_CODEONLY))
            return false;
        if (named_one_of(e->m_sym, k_input_handlers))
            return !mo || !object_refpage_method_is_undocumented(x, mo);
        return mo && object_attr_getlong(mo, gensym("documentable"));
    }
    if (!x || object_refpage_filter_message(x, e, flags & REFPAGE_BOX))
        return false;
    return !mo || !object_refpage_method_is_undocumented(x, mo);
}

// The video engine's exclusions (bit 2 and, unless bit 8, bits 0x10 and 0x20).
static bool video_excluded(t_symbol *s, kro_int flags)
{
    if (!(flags & REFPAGE_VIDEO))
        return false;
    if (named_one_of(s, {"dvn_matrix", "outputmatrix", "getattributes", "getstate", "summary", "exportsummary",
                         "register"}))
        return true;
    // Lifts only the two flag-dependent lists below: "draw" under REFPAGE_VIDEODRAW stays in,
    // while "getstate" above is still excluded.
    if (flags & REFPAGE_NOVIDEOEXTRA)
        return false;
    if ((flags & REFPAGE_VIDEOCLEAR) && named_one_of(s, {"clear", "bang"}))
        return true;
    return (flags & REFPAGE_VIDEODRAW) &&
           named_one_of(s, {"bang", "draw", "drawraw", "drawimmediate", "rebuild_geometry", "dvn_gl_texture"});
}

static kro_int same_selector(void *entry, void *s)
{
    return static_cast<t_messlist *>(entry)->m_sym == s ? 1 : 0;
}

// *list must be null or a valid list on entry, since an existing one is added to. Returns 0 even
// when nothing qualifies, leaving *list as it was.
kro_int object_refpage_messlist(t_class *c, t_object *x, t_messlist *head, kro_int count, t_linklist **list,
                                kro_int flags)
{
    if (!head || count == 0 || !list)
        return -1;
    auto *methods = c ? static_cast<t_hashtab *>(class_extra_lookup(c, gensym("methods"))) : nullptr;
    // Slot 0 is skipped but counted: a count of 4 visits entries 1 to 3, and a null selector ends
    // the walk sooner.
    for (kro_int i = 1; i < count && head[i].m_sym; i++) {
        t_messlist *e = &head[i];
        if (!documented(x, e, methods, flags) || video_excluded(e->m_sym, flags) ||
            named_one_of(e->m_sym, {"importattrs", "exportattrs"}))
            continue;
        if (!*list) {
            *list = linklist_new();
            if (!*list)
                return -1;
            linklist_flags(*list, 2);  // the entries are the class's
        }
        void *held = nullptr;
        // A negative index means no match. Because the filters ran first, a rejected entry doesn't
        // block a later one with the same selector.
        if (linklist_findfirst(*list, &held, same_selector, e->m_sym) < 0)
            linklist_append(*list, e);
    }
    return 0;
}

// The place of s in "bang int float list anything", or 5 when outside it.
static int rank(t_symbol *s)
{
    static const char *const k_first[] = {"bang", "int", "float", "list", "anything"};
    for (int i = 0; i < 5; i++)
        if (std::strcmp(s->s_name, k_first[i]) == 0)
            return i;
    return 5;
}

// Returns 1 only when a belongs strictly before b: "int" (1) against "list" (3) gives 1, the
// reverse 0.
kro_int object_refpage_messlist_sort(void *a, void *b)
{
    t_symbol *sa = static_cast<t_messlist *>(a)->m_sym;
    t_symbol *sb = static_cast<t_messlist *>(b)->m_sym;
    int ra = rank(sa), rb = rank(sb);
    if (ra != rb)
        return ra < rb ? 1 : 0;
    // Equal ranks below 5 mean the same selector, so neither goes first.
    if (ra < 5)
        return 0;
    return std::strcmp(sa->s_name, sb->s_name) < 0 ? 1 : 0;
}
