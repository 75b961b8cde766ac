// jclue.cpp - clues: the last clue written and the clue table read from
// "kroclues.json" (see kro/jclue.h). The clue window, in a room above, is
// told of each write through the hooks it installs (patcher/cluehooks.h).
//
// Invariants: the last headline and text are the texts of the last write
// (copies); the recorded kind is 0 or 1. The clue table maps a class-name
// symbol to an element table (id symbol -> element), each element's texts
// being symbols that live as long as the program. Main thread only.
#include "kro/jclue.h"

#include <cstdio>
#include <string>

#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/cluehooks.h"
#include "kernel/symname.h"
#include "patcher/jclue_internal.h"

char g_clue_startupwind = 0;

namespace {

// One clue of the table: its headline and text (the empty symbol when the
// file gives none). Kept as plain data by its element table.
struct ClueElem {
    t_symbol *head;
    t_symbol *text;
};

t_hashtab *s_jclue_classtab = nullptr;  // class name -> element table
std::string s_jclue_lastheadline;       // the last clue
std::string s_jclue_lasttext;
char s_jclue_isusertext = 0;

cluehooks_table s_clue_hooks = {};  // the clue window's, or none

ClueElem *jclueelem_new(t_symbol *head, t_symbol *text)
{
    return new ClueElem{head ? head : sym(""), text ? text : sym("")};
}

// Element tables hold their elements as data: freeing the table leaves them,
// so they are freed here first.
void free_elements(t_hashtab *table)
{
    t_symbol **keys = nullptr;
    kro_int n = 0;
    if (hashtab_getkeys(table, &n, &keys) != 0)
        return;
    for (kro_int i = 0; i < n; i++) {
        t_object *e = nullptr;
        if (hashtab_lookup(table, keys[i], &e) == 0)
            delete reinterpret_cast<ClueElem *>(e);
    }
    sysmem_freeptr(keys);
}

ClueElem *lookup(const char *classname, const char *id)
{
    t_object *table = nullptr;
    t_object *e = nullptr;
    if (!s_jclue_classtab || !classname || !id || hashtab_lookup(s_jclue_classtab, sym(classname), &table) != 0 ||
        !table || hashtab_lookup(reinterpret_cast<t_hashtab *>(table), sym(id), &e) != 0)
        return nullptr;
    return reinterpret_cast<ClueElem *>(e);
}

// The dictionaries among the atoms of key in d, each handed to fn.
template <class Fn>
void each_dictionary(t_dictionary *d, const char *key, Fn fn)
{
    kro_int count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatoms(d, sym(key), &count, &atoms) != 0 || !atoms)
        return;
    for (kro_int i = 0; i < count; i++) {
        auto *o = atoms[i].a_type == A_OBJ ? static_cast<t_object *>(atoms[i].a_w.w_obj) : nullptr;
        if (o && object_classname(o) == sym("dictionary"))
            fn(reinterpret_cast<t_dictionary *>(o));
    }
}

}  // namespace

//==============================================================================
// Writing and looking up.

void jclue_writetext(kro_int kind, const char *headline, const char *text)
{
    if (headline != s_jclue_lastheadline.c_str())
        s_jclue_lastheadline = headline ? headline : "";
    if (text != s_jclue_lasttext.c_str())
        s_jclue_lasttext = text ? text : "";
    if (kind >= 0)
        s_jclue_isusertext = kind > 0 ? 1 : 0;
    if (s_clue_hooks.write)
        s_clue_hooks.write(s_jclue_isusertext, s_jclue_lastheadline.c_str(), s_jclue_lasttext.c_str());
}

void cluehooks_install(const cluehooks_table *table) { s_clue_hooks = table ? *table : cluehooks_table{}; }

void jclue_clear(void) { jclue_writetext(-1, "", ""); }

void jclue_getmessage(const char *classname, const char *id, const char **headline, const char **text)
{
    if (ClueElem *e = lookup(classname, id)) {
        if (headline)
            *headline = e->head->s_name;
        if (text)
            *text = e->text->s_name;
    }
}

void jclue_writemessage(const char *classname, const char *id)
{
    if (ClueElem *e = lookup(classname, id))
        jclue_writetext(0, e->head->s_name, e->text->s_name);
}

void jclue_writesym(void) {}

void jclue_getlast(const char **headline, const char **text, kro_int *kind)
{
    if (headline)
        *headline = s_jclue_lastheadline.c_str();
    if (text)
        *text = s_jclue_lasttext.c_str();
    if (kind)
        *kind = s_jclue_isusertext;
}

//==============================================================================
// The clue table.

void jclue_class_fromdictionary(t_dictionary *d)
{
    t_symbol *name = nullptr;
    if (!d || !s_jclue_classtab || dictionary_getsym(d, sym("class"), &name) != 0 || !name)
        return;
    t_hashtab *table = hashtab_new(0);
    if (!table)
        return;
    hashtab_flags(table, HASHTAB_FLAG_DATA);
    t_object *old = nullptr;
    if (hashtab_lookup(s_jclue_classtab, name, &old) == 0 && old)
        free_elements(reinterpret_cast<t_hashtab *>(old));
    hashtab_store(s_jclue_classtab, name, reinterpret_cast<t_object *>(table));  // frees a replaced table
    each_dictionary(d, "elements", [table](t_dictionary *element) {
        t_symbol *id = nullptr, *head = nullptr, *text = nullptr;
        if (dictionary_getsym(element, sym("id"), &id) != 0 || !id)
            return;
        dictionary_getsym(element, sym("head"), &head);
        dictionary_getsym(element, sym("text"), &text);
        t_object *old = nullptr;
        if (hashtab_lookup(table, id, &old) == 0)
            delete reinterpret_cast<ClueElem *>(old);
        hashtab_store(table, id, reinterpret_cast<t_object *>(jclueelem_new(head, text)));
    });
}

kro_int jclue_interface_fromjsonfile(const char *name, int16_t path)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) {
        if (d)
            object_free(d);
        return -1;
    }
    each_dictionary(d, "clues", jclue_class_fromdictionary);
    object_free(d);
    return 0;
}

kro_int jclue_interface_fromfile(const char *name, int16_t path)
{
    char copy[512];
    if (!name || std::snprintf(copy, sizeof copy, "%s", name) >= int(sizeof copy))
        return -1;
    t_fileinfo info;
    if (path_fileinfo(copy, path, &info) != 0)
        return -1;
    return jclue_interface_fromjsonfile(copy, path);
}

void jclue_parsejsonstrings(void)
{
    int16_t path = 0;
    if (path_sysnameinpath("interfaces", &path) == 0)
        jclue_interface_fromfile("kroclues.json", path);
}

void jclue_initclass(void)
{
    s_jclue_lastheadline.clear();
    s_jclue_lasttext.clear();
    if (!s_jclue_classtab) {
        s_jclue_classtab = hashtab_new(0);
        jclue_parsejsonstrings();
    }
    if (s_clue_hooks.initclass)
        s_clue_hooks.initclass();
}
