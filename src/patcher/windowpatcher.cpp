// windowpatcher.cpp - the patcher behind a tool window (patcher/windowpatcher.h).
#include "patcher/windowpatcher.h"

#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "obex/dictext_internal.h"

// Builds a jpatcher from an attribute dictionary, which the text variant parses first and frees
// afterwards.
t_object *windowpatcher_new(t_dictionary *d)
{
    if (!d)
        return nullptr;
    t_atom a;
    atom_setobj(&a, d);
    auto *p = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &a));
    if (!p)
        return nullptr;
    // Set after creation, so these values replace any lock or scroll bar setting the dictionary
    // carried.
    object_attr_setlong(p, gensym("locked"), 1);
    object_attr_setlong(p, gensym("enablehscroll"), 0);
    object_attr_setlong(p, gensym("enablevscroll"), 0);
    return p;
}

t_object *windowpatcher_newfromtext(const char *text)
{
    t_dictionary *d = dictionary_fromtext(text);
    t_object *p = windowpatcher_new(d);
    // windowpatcher_new leaves d to its caller; a null d has already given a null p.
    if (d)
        object_free(d);
    return p;
}
