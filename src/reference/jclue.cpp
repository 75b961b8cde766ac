// jclue.cpp - clues: the last clue written, the clue table read from
// "kroclues.json", and the clue window's preferences (see kro/jclue.h).
//
// Invariants: the last headline and text are the texts of the last write
// (copies); the recorded kind is 0 or 1. The clue table maps a class-name
// symbol to an element table (id symbol -> element), each element's texts
// being symbols that live as long as the program. Main thread only.
#include "kro/jclue.h"

#include <cstdio>
#include <string>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/sysmem.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "reference/jclue_internal.h"

// Keeps the last clue shown and finds clue texts by class name and element id. Writers pass
// through jclue_writetext, which copies the texts, records the kind and hands the stored copies to
// the clue window. The table is filled from JSON dictionaries, one inner table per class, and
// jclue_initclass must create the outer table before anything can be stored in it. The window's
// rectangle and colours live here too, read and set through preference callbacks.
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

struct Rgba {
    double r, g, b, a;
};
// These colours have static storage because get_colour and set_colour take their addresses as
// template arguments.
Rgba s_jclue_user_bgcolor = {1.0, 227 / 255.0, 167 / 255.0, 1.0};
Rgba s_jclue_textcolor = {0.0, 0.0, 0.0, 1.0};
Rgba s_jclue_system_bgcolor = {250 / 255.0, 1.0, 206 / 255.0, 1.0};
double s_jclue_defrect[4] = {200, 200, 140, 300};

t_symbol *sym(const char *s) { return gensym(s); }

ClueElem *jclueelem_new(t_symbol *head, t_symbol *text)
{
    // Null becomes the empty symbol, so readers can use head->s_name and text->s_name without a
    // test.
    return new ClueElem{head ? head : sym(""), text ? text : sym("")};
}

// Element tables hold their elements as data: freeing the table leaves them,
// so they are freed here first.
void free_elements(t_hashtab *table)
{
    // Afterwards the table still holds pointers to the deleted elements, so the caller must free
    // or replace it at once. The key array belongs to this function and is released at the end.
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
    // The checks run in order: the class table must exist and hold the class before the inner
    // table is asked for the id. A miss at either level gives null.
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
        // The atom's type is tested before its object pointer is read, and the class name before
        // the cast, so numbers, symbols and other objects in the list are skipped.
        auto *o = atoms[i].a_type == A_OBJ ? static_cast<t_object *>(atoms[i].a_w.w_obj) : nullptr;
        if (o && object_classname(o) == sym("dictionary"))
            fn(reinterpret_cast<t_dictionary *>(o));
    }
}

//==============================================================================
// Preferences of the clue window.

kro_int put_atoms(kro_int *ac, t_atom **av, const double *values)
{
    char alloc = 0;
    *ac = 4;
    // On failure the error goes back before any atom is written.
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    for (int i = 0; i < 4; i++)
        atom_setfloat(*av + i, values[i]);
    *ac = 4;
    return 0;
}

// While the window shows, its view's rectangle; else where the next one opens.
kro_int get_rect(void *, t_object *, kro_int *ac, t_atom **av)
{
    double shown[4];
    // The local array is read only when the window reports a rectangle; otherwise it holds nothing
    // usable.
    return put_atoms(ac, av, jcluewindow_getrect(shown) ? shown : s_jclue_defrect);
}

kro_int set_rect(void *, t_object *, kro_int ac, t_atom *av)
{
    // Fewer than four numbers are no rectangle: the old one stays.
    if (ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; i++)
        s_jclue_defrect[i] = double(float(atom_getfloat(av + i)));
    return 0;
}

// With the colour as a template argument, each colour preference gets its own plain function, and
// no callback has to find out which preference called it.
template <Rgba *C>
kro_int get_colour(void *, t_object *, kro_int *ac, t_atom **av)
{
    const double v[4] = {C->r, C->g, C->b, C->a};
    return put_atoms(ac, av, v);
}

template <Rgba *C, t_jclue_colour Role>
kro_int set_colour(void *, t_object *, kro_int ac, t_atom *av)
{
    // Three numbers are enough, and alpha is then 1.0; with fewer, the old colour stays and the
    // window is not told.
    if (ac < 3 || !av)
        return -1;
    *C = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), ac > 3 ? atom_getfloat(av + 3) : 1.0};
    // Runs after the colour is stored, so a jclue_getcolour made in response reads the new value.
    jcluewindow_colourchanged(Role);
    return 0;
}

void define_preferences()
{
    using kro_native::as_method;
    const kro_int hidden = PREFERENCES_FLAGS_INVISIBLE;
    preferences_define("cluewindow_rect", "atom", "Clue Window Location", "rect", "Clue", 0, as_method(get_rect),
                       as_method(set_rect), hidden);
    // This option is bound directly to the flag's address and has no getter or setter here.
    preferences_defineoption("cluewindow_startup", "Clue Window at Startup", "Clue", &g_clue_startupwind, nullptr,
                             hidden);
    preferences_define("cluewindow_bgcolor", "atom", "Clue Window Background Color", "rgba", "Clue", 0,
                       as_method(get_colour<&s_jclue_system_bgcolor>), as_method(set_colour<&s_jclue_system_bgcolor, JCLUE_SYSTEM_BG>),
                       0);
    preferences_define("cluewindow_textcolor", "atom", "Clue Window Text Color", "rgba", "Clue", 0,
                       as_method(get_colour<&s_jclue_textcolor>), as_method(set_colour<&s_jclue_textcolor, JCLUE_TEXT>), 0);
    preferences_define("cluewindow_anncolor", "atom", "Clue Window Annotation Color", "rgba", "Clue", 0,
                       as_method(get_colour<&s_jclue_user_bgcolor>), as_method(set_colour<&s_jclue_user_bgcolor, JCLUE_USER_BG>), 0);
}

}  // namespace

//==============================================================================
// Writing and looking up.

void jclue_writetext(kro_int kind, const char *headline, const char *text)
{
    // jclue_getlast hands out these very buffers. A caller passing one back for the same field
    // means the text is already stored, so the copy is skipped; null stores an empty text.
    if (headline != s_jclue_lastheadline.c_str())
        s_jclue_lastheadline = headline ? headline : "";
    if (text != s_jclue_lasttext.c_str())
        s_jclue_lasttext = text ? text : "";
    // A negative kind keeps the recorded one: 5 records 1, 0 records 0, and -1 changes nothing.
    if (kind >= 0)
        s_jclue_isusertext = kind > 0 ? 1 : 0;
    jcluewindow_write(s_jclue_isusertext, s_jclue_lastheadline.c_str(), s_jclue_lasttext.c_str());
}

void jclue_getcolour(t_jclue_colour which, double rgba[4])
{
    const Rgba &c = which == JCLUE_USER_BG ? s_jclue_user_bgcolor
                    : which == JCLUE_TEXT  ? s_jclue_textcolor
                                           : s_jclue_system_bgcolor;
    rgba[0] = c.r;
    rgba[1] = c.g;
    rgba[2] = c.b;
    rgba[3] = c.a;
}

// Gives the live array, not a copy: what a caller writes there is what get_rect reports while no
// window shows.
double *jclue_defrect(void) { return s_jclue_defrect; }

// The kind -1 empties both texts but leaves the recorded kind as it was.
void jclue_clear(void) { jclue_writetext(-1, "", ""); }

void jclue_getmessage(const char *classname, const char *id, const char **headline, const char **text)
{
    // On a miss the caller's pointers are left untouched, so they need a value beforehand. The
    // strings found belong to symbols and outlive a reload of the table.
    if (ClueElem *e = lookup(classname, id)) {
        if (headline)
            *headline = e->head->s_name;
        if (text)
            *text = e->text->s_name;
    }
}

void jclue_writemessage(const char *classname, const char *id)
{
    // An unknown clue leaves the last one standing and does not touch the window.
    if (ClueElem *e = lookup(classname, id))
        jclue_writetext(0, e->head->s_name, e->text->s_name);
}

void jclue_writesym(void) {}

void jclue_getlast(const char **headline, const char **text, kro_int *kind)
{
    // These pointers hold only until the next write or clear, which may change or move the
    // strings' storage.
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
    // The elements are plain structs, not objects, so the table must be marked as data before any
    // are stored.
    hashtab_flags(table, HASHTAB_FLAG_DATA);
    t_object *old = nullptr;
    // The old elements have to go before the store below, which frees the table that leads to
    // them. A class given twice is therefore replaced, not merged: ids found only in the earlier
    // entry are lost.
    if (hashtab_lookup(s_jclue_classtab, name, &old) == 0 && old)
        free_elements(reinterpret_cast<t_hashtab *>(old));
    hashtab_store(s_jclue_classtab, name, reinterpret_cast<t_object *>(table));  // frees a replaced table
    each_dictionary(d, "elements", [table](t_dictionary *element) {
        t_symbol *id = nullptr, *head = nullptr, *text = nullptr;
        if (dictionary_getsym(element, sym("id"), &id) != 0 || !id)
            return;
        // The results are ignored on purpose: a head or text that is absent stays null, and
        // jclueelem_new turns it into the empty symbol.
        dictionary_getsym(element, sym("head"), &head);
        dictionary_getsym(element, sym("text"), &text);
        // When an id repeats within a class the last one wins; the earlier element is deleted here
        // because a data table does not free it.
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
    // The dictionary can go now, since the table keeps symbols and its own elements, no pointers
    // into it.
    object_free(d);
    return 0;
}

kro_int jclue_interface_fromfile(const char *name, int16_t path)
{
    char copy[512];
    // snprintf returns the length it needed, so a cut-off name is refused: 511 characters fit, 512
    // do not.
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
    // Without the folder or a readable file the table just stays empty; no error is passed on.
    if (path_sysnameinpath("interfaces", &path) == 0)
        jclue_interface_fromfile("kroclues.json", path);
}

void jclue_initclass(void)
{
    s_jclue_lastheadline.clear();
    s_jclue_lasttext.clear();
    // A repeated call clears the last clue but keeps the table and does not read the file again.
    // The table is made before parsing because jclue_class_fromdictionary returns at once without
    // it.
    if (!s_jclue_classtab) {
        s_jclue_classtab = hashtab_new(0);
        jclue_parsejsonstrings();
    }
    define_preferences();
    jcluewindow_initclass();
}
