// classlookup.h - finding a class's method entry by selector: the one
// definition behind class_fastmess, class_mess, typedmess and object_method;
// and an object's class, inline for the paths that make or free many objects.
//
// A registered class with more than CLASS_LOOKUP_SCAN_LIMIT list entries
// answers from its methods table (selector -> "method_object"; absent means
// not found, the list is not searched). Any other class answers from its
// method list, scanned from the entry after the head up to the end entry
// (null selector); the first equal selector wins. Selectors are interned, so
// a comparison is one pointer compare.
//
// The scan is inline so that the message paths find a method without a call
// (most messages go to classes of a handful of entries); the table half is
// out of line in class.cpp. Invariant relied on: every method list ends with
// an entry whose selector and function are null (class.cpp and the classic
// interface build them so), so the scan needs no count, and a scan that
// reaches the end entry answers with a null function.
//
// Any thread: a class's list and tables are read-only once it is registered.
#pragma once

#include "kro/object.h"

// object_class(x) without a call: the head entry before x's method list
// names the class; null for a null x or a null list.
inline t_class *object_class_inline(const t_object *x)
{
    const t_messlist *first = x ? x->o_messlist : nullptr;
    return first ? reinterpret_cast<t_class *>(first[-1].m_sym) : nullptr;
}

// Above this many list entries (head and end entry included) a class that
// has a methods table is searched through it.
inline constexpr kro_int CLASS_LOOKUP_SCAN_LIMIT = 20;

// The entry for s in c's methods table (inside its "method_object", not
// owned), or null when absent or s is null. c must have a table. class.cpp.
t_messlist *class_lookup_table(t_class *c, t_symbol *s);

// True when c answers from its methods table instead of its list.
inline bool class_lookup_usestable(const t_class *c)
{
    return c->c_messcount > CLASS_LOOKUP_SCAN_LIMIT && c->c_methods;
}

// The scan itself, from a list's first method entry (the one after the head):
// the first entry whose selector is s, else the end entry (null selector and
// function; also what a null s finds). Not owned.
inline t_messlist *class_lookup_scan(t_messlist *first, const t_symbol *s)
{
    t_messlist *m = first;
    while (m->m_sym != s && m->m_sym)
        ++m;
    return m;
}

// The first entry of c's list whose selector is s (not owned), or null (no
// such entry, no list, or a null s).
inline t_messlist *class_lookup_list(const t_class *c, const t_symbol *s)
{
    t_messlist *list = c->c_messlist;
    if (!list) [[unlikely]]
        return nullptr;
    t_messlist *m = class_lookup_scan(list + 1, s);  // entry 0 is the head: its selector word is the class
    return m->m_sym ? m : nullptr;
}

// The entry of s by the rule above (not owned), or null, also for a null s.
// c must not be null.
inline t_messlist *class_lookup(t_class *c, t_symbol *s)
{
    if (class_lookup_usestable(c)) [[unlikely]]
        return class_lookup_table(c, s);
    return class_lookup_list(c, s);
}
