// inspectorwindow.cpp - what both inspector windows share: the locked patcher,
// the "inspector" table box in it and the category tab over it; the memory of
// the chosen tab per class and per object; symbols kept in extension tables
// through the holder class "symobj"; and the set-up of the inspector's classes.
//
// Invariant: the tab text never passes its 512 bytes (a name that does not
// fit is left out). Main thread only.
#include "inspector/inspectorwindow.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "inspector/jinspector_internal.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/atomarray.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/strings.h"
#include "kro/sysmem.h"
#include "patcher/windowpatcher.h"
#include "kernel/symname.h"
#include "obex/attrattr_internal.h"

using kro_native::as_method;

// Builds the pieces of an inspector window in a fixed order: inspector_makepatcher gives the
// window, inspector_makeinspector puts the table in it, and inspector_maketab reads that table's
// rows to name the tabs. The chosen tab is remembered at three levels: in this variable for the
// last one used, in a map by class name, and on a single object through a symbol wrapped in a
// holder object. jinspector_forgettabs clears the first two.
t_symbol *s_jinspector_lasttab = nullptr;
// Set to 1 by tab_names once the object rows have given a name besides "All"; nothing here sets it
// back.
char s_inspector_objcat = 0;

void jinspector_box_initclass(void);
void inspectorcontroller_initclass(void);
void singleinspector_initclass(void);
void jtab_initclass(void);

namespace {

// Wraps a symbol as an object, the form in which the extension tables take their values.
struct t_symobj {
    t_object ob;    // object header
    t_symbol *sym;  // the symbol held
};

// Made by the first symobj_new. While it is null no holder can exist, so symobj_get answers null
// without looking further.
t_class *s_symobj_class = nullptr;
// class name -> the tab last chosen for objects of that class
std::unordered_map<t_symbol *, t_symbol *> *s_jinspector_classtabs = nullptr;

t_object *symobj_new(t_symbol *s)
{
    if (!s_symobj_class)
        s_symobj_class = class_new("symobj", nullptr, nullptr, sizeof(t_symobj), nullptr, 0);
    auto *x = static_cast<t_symobj *>(object_alloc(s_symobj_class));
    if (x)
        x->sym = s;
    return &x->ob;
}

// Compares the class before the cast, so null or a different kind of object stored under the same
// key reads as "no symbol" instead of being misread.
t_symbol *symobj_get(t_object *o)
{
    return o && s_symobj_class && object_class(o) == s_symobj_class ? reinterpret_cast<t_symobj *>(o)->sym : nullptr;
}

// Quoted because the name is put into attribute text that is parsed again: a name such as Arial
// Black must stay one value. A missing or empty preference gives Arial.
std::string system_fontname()
{
    t_symbol *f = preferences_getsym(sym("system_fontname"));
    return quotestring(f && *f->s_name ? f->s_name : "Arial");
}

// The category names of the tab: "All", the object-level categories (class
// names first), then the box-level ones.
std::vector<t_symbol *> tab_names(t_jinspector *table)
{
    std::vector<t_symbol *> names{sym("All")};
    // Searches from a given place on; 1 leaves "All" out of the comparison, 0 takes in every name
    // so far.
    auto has = [&names](t_symbol *s, size_t from) {
        for (size_t i = from; i < names.size(); i++)
            if (names[i] == s)
                return true;
        return false;
    };
    // Puts s before the first name from that place on that compares greater, or at the end. With
    // All, Basic, Value and from 1, Color goes in at 2, between Basic and Value. strcmp goes by
    // bytes, so capitals come before small letters.
    auto insert_sorted = [&names](t_symbol *s, size_t from) {
        size_t at = names.size();
        for (size_t i = from; i < names.size(); i++)
            if (strcmp(names[i]->s_name, s->s_name) > 0) {
                at = i;
                break;
            }
        names.insert(names.begin() + long(at), s);
    };
    kro_int n = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(table->objrows, &n, &keys);
    // One row can add two names, its class and its category, so the limit of 32 is tested again
    // before the second: at 31 names the class makes 32 and the category is left out.
    for (kro_int i = 0; i < n && names.size() < 32; i++) {
        t_attreditor *row = jinspector_row(table, keys[i], 0);
        // Rows on the very list being inspected are passed over; only rows about other objects
        // give object-level names.
        if (!row || objectlist_same(row->list, table->inspectees))
            continue;
        t_symbol *cls = object_classname(objectlist_getfirst(row->list));
        if (cls && !has(cls, 1))
            names.push_back(cls);
        kro_int ac = 0;
        t_atom *av = nullptr;
        t_object *first = objectlist_getfirst(row->list);
        if (object_attr_attr_getvalueof(first, row->name, sym("category"), &ac, &av) == 0 && ac > 0 &&
            av[0].a_type == A_SYM && !has(av[0].a_w.w_sym, 1) && names.size() < 32)
            insert_sorted(av[0].a_w.w_sym, 1);
        // Freed on every pass, whether or not the category was used.
        sysmem_freeptr(av);
    }
    sysmem_freeptr(keys);
    if (names.size() >= 2)
        s_inspector_objcat = 1;
    // Box-level categories: one marked "category_first" goes to the front of
    // them when it is met (so of several such, the one met last leads); the
    // others are sorted in among all box-level ones.
    const size_t start = names.size();
    // Cleared so the second call does not start with the pointer just freed.
    keys = nullptr;
    hashtab_getkeys(table->boxrows, &n, &keys);
    for (kro_int i = 0; i < n && names.size() < 32; i++) {
        t_attreditor *row = jinspector_row(table, keys[i], 1);
        t_object *first = row ? objectlist_getfirst(row->list) : nullptr;
        kro_int ac = 0;
        t_atom *av = nullptr;
        // Looks through all names, object-level ones included, so a category found at both levels
        // gets one tab.
        if (first && object_attr_attr_getvalueof(first, row->name, sym("category"), &ac, &av) == 0 && ac > 0 &&
            av[0].a_type == A_SYM && !has(av[0].a_w.w_sym, 0)) {
            if (object_attr_attr_getlong(first, row->name, sym("category_first")))
                names.insert(names.begin() + long(start), av[0].a_w.w_sym);
            else
                insert_sorted(av[0].a_w.w_sym, start);
        }
        sysmem_freeptr(av);
    }
    sysmem_freeptr(keys);
    return names;
}

}  // namespace

// ==== Symbols in extension tables ============================================

kro_int object_obex_store_symbol(t_object *o, t_symbol *key, t_symbol *s)
{
    // Every store makes a fresh holder; a holder that cannot be made is reported as out of memory
    // and the table is not touched.
    t_object *holder = symobj_new(s);
    return holder ? object_obex_store(o, key, holder) : KRO_ERR_OUT_OF_MEMORY;
}

// Null both when the key is absent and when its value is not a symbol holder.
t_symbol *object_obex_lookup_symbol(t_object *o, t_symbol *key)
{
    t_object *v = nullptr;
    return object_obex_lookup(o, key, &v) == 0 ? symobj_get(v) : nullptr;
}

kro_int class_extra_store_symbol(t_class *c, t_symbol *key, t_symbol *s)
{
    t_object *holder = symobj_new(s);
    return holder ? class_extra_store(c, key, holder) : KRO_ERR_OUT_OF_MEMORY;
}

t_symbol *class_extra_lookup_symbol(t_class *c, t_symbol *key)
{
    return symobj_get(static_cast<t_object *>(class_extra_lookup(c, key)));
}

// ==== Tab memory =============================================================

void jinspector_savetab(t_objectlist *list, t_symbol *category)
{
    // A null category leaves the remembered tabs as they were.
    if (!category)
        return;
    // A list that yields no class name adds nothing to the map; a later choice for the same class
    // replaces the earlier one.
    if (t_symbol *cls = objectlist_classname(list)) {
        if (!s_jinspector_classtabs)
            s_jinspector_classtabs = new std::unordered_map<t_symbol *, t_symbol *>;
        (*s_jinspector_classtabs)[cls] = category;
    }
    // A single object also keeps the tab itself, and choose_tab prefers that to the class's tab,
    // so two objects of one class can open on different tabs.
    if (objectlist_count(list) == 1)
        object_obex_store_symbol(objectlist_getfirst(list), sym("inspector_tab"), category);
}

t_symbol *jinspector_classtab(t_symbol *classname)
{
    if (!s_jinspector_classtabs || !classname)
        return nullptr;
    auto it = s_jinspector_classtabs->find(classname);
    return it == s_jinspector_classtabs->end() ? nullptr : it->second;
}

// Tabs stored on the objects themselves stay, and choose_tab still finds those.
void jinspector_forgettabs(void)
{
    if (s_jinspector_classtabs)
        s_jinspector_classtabs->clear();
    s_jinspector_lasttab = nullptr;
}

// ==== The window =============================================================

t_object *inspector_makepatcher(t_object *owner, const double *rect, t_symbol *toolbarid)
{
    char text[1024];
    snprintf(text, sizeof text,
             "@defrect %.6f %.6f %.6f %.6f @title inspector @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
             "@toolbarid %s @defaultfocusbox insp",
             rect[0], rect[1], rect[2], rect[3], 0.91328, 0.91328, 0.91328, 1.0,
             toolbarid ? toolbarid->s_name : "\"\"");
    kro_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text);
    // The text becomes atoms and then a dictionary, the form windowpatcher_new takes; both are
    // freed here whatever the outcome.
    t_dictionary *d = dictionary_new();
    attr_args_dictionary(d, int16_t(ac), av);
    sysmem_freeptr(av);
    t_object *p = windowpatcher_new(d);
    object_free(d);
    if (!p)
        return nullptr;
    // The owner hears of the window's changes and its end through this attachment; the floating
    // inspector keeps the window's rect that way.
    object_attach_byptr_register(owner, p, sym("nobox"));
    return p;
}

t_object *inspector_makeinspector(t_object *owner, t_object *patcher, kro_int count, t_atom *objects,
                                  const double *rgba, double tabheight, kro_int boxtarget, kro_int belowtab)
{
    // Stays all zero when the rect cannot be read, and the box is then made without width.
    t_rect pr{};
    kro_int rc = 0;
    t_atom *rv = nullptr;
    if (object_attr_getvalueof(patcher, sym("rect"), &rc, &rv) == 0 && rc >= 4)
        pr = {atom_getfloat(&rv[0]), atom_getfloat(&rv[1]), atom_getfloat(&rv[2]), atom_getfloat(&rv[3])};
    sysmem_freeptr(rv);
    // Below a tab the table starts lower and is shorter by the same amount: a window height of 400
    // and a tabheight of 22 give y 22 and height 378.
    double y = belowtab ? tabheight : 0, h = belowtab ? pr.height - tabheight : pr.height;
    std::string font = system_fontname();
    t_dictionary *d = dictionary_sprintf(
        "@kroclass inspector @patching_rect %.6f %.6f %.6f %.6f @autosize 1 @fontname %s \t\t@fontsize 14. "
        "@rowheight 21. @frgba %.6f %.6f %.6f %.6f @brgba 1.0 1.0 1.0 1.0 @boxtarget %d @attrvisible 0",
        0.0, y, pr.width, h, font.c_str(), rgba[0], rgba[1], rgba[2], rgba[3], int(boxtarget));
    t_object *box = nullptr;
    // The objects go in as object atoms of an array the dictionary only
    // refers to: neither frees the inspected objects.
    for (kro_int i = 0; d && i < count; i++) {
        auto *o = static_cast<t_object *>(atom_getobj(&objects[i]));
        t_symbol *ns = nullptr, *name = nullptr;
        if (o && object_findregisteredbyptr(&ns, &name, o) != 0)
            object_register(sym("box"), symbol_unique(), o);  // the box takes only registered objects
    }
    t_atomarray *inspectees = d ? atomarray_new(count, objects) : nullptr;
    if (d && inspectees) {
        dictionary_appendobject_flags(d, sym("inspectees"), &inspectees->ob, DICTIONARY_ENTRY_REFERENCE);
        t_dictionary *wrap = dictionary_new();
        // The box description is nested under "box". From here on wrap owns d, so freeing wrap
        // frees both; d is freed on its own only when the array could not be made.
        dictionary_appenddictionary(wrap, sym("box"), &d->d_obj);
        box = newobject_fromdictionary(patcher, wrap);
        object_free(wrap);
    } else if (d) {
        object_free(d);
    }
    // The array is still this function's to free, because the dictionary held it as a reference
    // only.
    if (inspectees)
        object_free(inspectees);
    if (!box) {
        object_error(owner, "could not make inspector");
        return nullptr;
    }
    object_attach_byptr_register(owner, box, sym("box"));
    // Tells the table who controls it.
    object_attr_setobj(box, sym("controller"), owner);
    // The same name as @defaultfocusbox in inspector_makepatcher; the two must stay equal for the
    // table to be the box that takes the focus.
    object_attr_setsym(box, sym("varname"), sym("insp"));
    return box;
}

// Needs the finished table, as the names come from its rows. Returns null without one.
t_object *inspector_maketab(t_object *owner, t_object *patcher, t_object *table, double tabheight)
{
    auto *t = reinterpret_cast<t_jinspector *>(table);
    if (!t)
        return nullptr;
    std::vector<t_symbol *> names = tab_names(t);
    // "All" and the names that fit in 512 bytes; a name that does not fit is left out.
    std::string tabs = "All";
    // Holds just the names that went into the text, in the same order, so the colours below match
    // the tabs really made.
    std::vector<t_symbol *> shown{names[0]};
    for (size_t i = 1; i < names.size(); i++) {
        // Counts the space, the name and the closing zero. After "All" (3 bytes) a name of 507
        // bytes just fits, 3 + 1 + 507 + 1 = 512. A name that is too long is skipped and the loop
        // goes on, as a shorter one may still fit.
        if (tabs.size() + 1 + strlen(names[i]->s_name) + 1 > 512)
            continue;
        tabs += std::string(" ") + names[i]->s_name;
        shown.push_back(names[i]);
    }
    kro_int rc = 0;
    t_atom *rv = nullptr;
    double width = 0;
    if (object_attr_getvalueof(patcher, sym("rect"), &rc, &rv) == 0 && rc >= 4)
        width = atom_getfloat(&rv[2]);
    sysmem_freeptr(rv);
    std::string font = system_fontname();
    t_object *tab = newobject_sprintf(
        patcher,
        "@kroclass tab @patching_rect 0. 0. %.6f %.6f @fontsize 11.6 @fontname %s @fontface bold @tabs %s @mode 1"
        "\t\t@round 18 @textcolor .45 .45 .45 1. @tabcolor .8 .8 .8 1. @htextcolor 0. 0. 0. 1. @htabcolor .6 .6 .6 1."
        "\t\t@clicktabcolor 1. 1. 1. 1. @clicktabcolor .65 .67 .75 1. @hovertextcolor .22 .22 .22 1. "
        "@hovertabcolor .65 .67 .75 1. @valign 2 @inspectormode 1\t\t@annotation_name \"%s\" @annotation \"%s\"",
        width, tabheight, font.c_str(), tabs.c_str(), "Category Selector",
        "Click the All tab to view all settings or click another category tab to view only settings in a specific "
        "category");
    // The names are entered in the table's colour map first and the tabs are then coloured from
    // the same list.
    if (tab && t->catcolors && !shown.empty()) {
        jinspector_hashcatsyms(t, shown.data(), kro_int(shown.size()));
        jinspector_settabcolors(t, shown.data(), kro_int(shown.size()), tab);
    }
    (void)owner;
    return tab;
}

// ==== Classes ================================================================

void jinspector_initclass(void)
{
    // Runs as a class step and again at each inspectorcontroller_setup, so whatever is called here
    // must bear being run repeatedly. The controller's routine, which also makes the one instance,
    // does so by testing its class pointer.
    jinspector_box_initclass();
    jtab_initclass();
    singleinspector_initclass();
    inspectorcontroller_initclass();
}
