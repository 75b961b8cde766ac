// attreditor.cpp - the inspector's rows "attreditor": one attribute of an
// object list, with the value to revert to, its order among the other rows,
// its hint, and what it does when dragged out of the table.
//
// Invariant: a row lives in exactly one row table of its box (by its name)
// for its whole life; its remembered atoms are its own. Main thread only.
#include <cstring>
#include <cstdio>
#include <vector>

#include "inspector/jinspector_internal.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherscript.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/refpage.h"
#include "kro/sysmem.h"
#include "obex/classtables.h"
#include "kernel/symname.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "patcher/legacypatcher_internal.h"
#include "obex/attrattr_internal.h"

using kro_native::as_method;

namespace {

// Holds one row object per attribute of an object list and answers what the table asks about it:
// sort place, hint, whether the value has changed, and what a drop makes. attreditor_new reads the
// value to revert to and files the row in one of the table's two hashtabs; attreditor_chuck takes
// it out again by the same key. Both sorting entry points go through before(), which ranks
// category, order and label. A drop on a patcher or box ends in attreditor_makeobject, which
// builds a message box inside one controller transaction.
t_class *s_attreditor_class = nullptr;

// Releases only the remembered atoms, which the row owns. The list and the table are borrowed, and
// the hashtab entry is not touched here: that is the work of attreditor_chuck.
void attreditor_free(t_attreditor *x)
{
    sysmem_freeptr(x->remembered);
    x->remembered = nullptr;
    x->rememberedcount = 0;
}

// An attribute without a symbol category gets "zzz", so that strcmp in before() puts it after
// ordinary category names.
t_symbol *category_of(t_object *o, t_symbol *name)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_symbol *c = nullptr;
    if (o && object_attr_attr_getvalueof(o, name, sym("category"), &ac, &av) == 0 && ac > 0 &&
        av[0].a_type == A_SYM)
        c = av[0].a_w.w_sym;
    // The symbol was taken out of the atoms above, so the array can go before c is used.
    sysmem_freeptr(av);
    return c ? c : sym("zzz");
}

// A missing object or missing "order" gives 0, the middle rank between positive and negative
// orders in before().
kro_int order_of(t_object *o, t_symbol *name)
{
    return o && object_attr_attr_get(o, name, sym("order")) ? object_attr_attr_getlong(o, name, sym("order")) : 0;
}

// Steps 2 to 4 of the order: category, then order, then label.
bool before(t_object *ao, t_symbol *a, t_object *bo, t_symbol *b)
{
    // Symbols are unique per name, so comparing pointers tells whether the categories differ;
    // strcmp is needed only to rank them.
    t_symbol *ca = category_of(ao, a), *cb = category_of(bo, b);
    if (ca != cb)
        return strcmp(ca->s_name, cb->s_name) <= 0;
    // Positive orders come first and ascend, then 0, then negatives away from 0: 1, 2, 0, -1, -2.
    // For 2 against 0 the signs differ and 2 > 0 puts 2 first; for 0 against -1 the same test puts
    // 0 first.
    kro_int oa = order_of(ao, a), ob = order_of(bo, b);
    if (oa != ob) {
        if (oa > 0 && ob > 0)
            return oa < ob;
        if (oa < 0 && ob < 0)
            return oa > ob;  // -1 before -2
        return oa > ob;      // positive, then 0, then negative
    }
    // Equal labels answer true in both directions. The insertion sort relies on this to keep the
    // given order, but it is no strict ordering, so before() must not be handed to std::sort.
    return strcmp(object_attr_getlabel(ao, a)->s_name, object_attr_getlabel(bo, b)->s_name) <= 0;
}

// The getters of the drag-source protocol.
t_symbol *m_getname(t_attreditor *x, t_symbol **out)
{
    if (out)
        *out = x->name;
    return x->name;
}

// The name to send may differ from the row's own: a "msgattrname" symbol on the first object's
// attribute replaces it. The name goes out only through out; the return value is 0 either way.
kro_int m_getmsgname(t_attreditor *x, t_symbol **out)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_symbol *s = x->name;
    t_object *first = objectlist_getfirst(x->list);
    if (first && object_attr_attr_getvalueof(first, x->name, sym("msgattrname"), &ac, &av) == 0 && ac > 0 &&
        av[0].a_type == A_SYM)
        s = av[0].a_w.w_sym;
    sysmem_freeptr(av);
    if (out)
        *out = s;
    return 0;
}

kro_int m_selectdropped(t_attreditor *, kro_int *out)
{
    if (out)
        *out = 0;
    return 0;
}

void *m_getformat(t_attreditor *x, void *a, void *b)
{
    return x->attr ? object_method(x->attr, sym("getformat"), objectlist_getfirst(x->list), a, b) : nullptr;
}

// The atoms are allocated by the getter and become the caller's to free, as attreditor_changed
// does with the same call.
kro_int m_getcurrentvalue(t_attreditor *x, kro_int *ac, t_atom **av)
{
    return objectlist_attr_getvalueof(x->list, x->name, ac, av);
}

// Answers 1 only when the first object is a "newobj" box and the attribute belongs to the box
// rather than to the object inside. A name that both have, and that is no jbox attribute, gives 0;
// with nothing inside, the box having it is enough.
kro_int m_sendboxattr(t_attreditor *x, kro_int *out)
{
    t_object *first = objectlist_getfirst(x->list);
    kro_int send = 0;
    if (first && jbox_isjbox(first) && object_classname(first) == sym("newobj")) {
        t_object *inside = jbox_get_object(first);
        send = object_attr_jboxattr(first, x->name) ||
               (object_attr_get(first, x->name) && !(inside && object_attr_get(inside, x->name)));
    }
    if (out)
        *out = send ? 1 : 0;
    return send ? 1 : 0;
}

// The target's "droprole" picks the case; other roles, or no target, do nothing. On a patcher the
// message box lands at the drop point, unconnected.
kro_int m_dropaction(t_attreditor *x, t_object *target, t_object *view, void *, double *px, double *py)
{
    t_symbol *role = target ? object_attr_getsym(target, sym("droprole")) : nullptr;
    double px0 = px ? *px : 0, py0 = py ? *py : 0;
    if (role == sym("patcher")) {
        attreditor_makeobject(x, target, px0, py0, nullptr);
    } else if (role == sym("box")) {
        // On a box the drop point is ignored: the message box goes 35 above the target's corner
        // and is connected to it. A target at 100, 200 gets one at 100, 165, and its height of 22
        // leaves a gap of 13.
        t_rect r{};
        jbox_getrect(reinterpret_cast<t_jbox *>(target), sym("patching_rect"), &r);
        attreditor_makeobject(x, jbox_get_patcher(target), r.x, r.y - 35, target);
    }
    return 0;
}

void make_class()
{
    if (s_attreditor_class)
        return;
    t_class *c = class_new("attreditor", nullptr, as_method(attreditor_free), sizeof(t_attreditor), nullptr, 0);
    class_addmethods_cant(c, {
        {"getname", as_method(m_getname)},
        {"getmsgname", as_method(m_getmsgname)},
        {"selectdropped", as_method(m_selectdropped)},
        {"getformat", as_method(m_getformat)},
        {"getcurrentvalue", as_method(m_getcurrentvalue)},
        {"sendboxattr", as_method(m_sendboxattr)},
        {"dropaction", as_method(m_dropaction)},
    });
    class_register(sym("nobox"), c);
    s_attreditor_class = c;
}

}  // namespace

// The list is kept by pointer and read again by later calls, so it must outlive the row. A null
// table is allowed; the row is then filed nowhere.
t_attreditor *attreditor_new(t_jinspector *table, t_objectlist *list, t_symbol *name, kro_int visible,
                             kro_int objectlevel)
{
    make_class();
    auto *x = static_cast<t_attreditor *>(object_alloc(s_attreditor_class));
    if (!x)
        return nullptr;
    x->attr = objectlist_attr_get(list, name);
    x->table = table;
    x->list = list;
    x->name = name;
    x->dragrole = sym("attribute");
    x->remembered = nullptr;
    x->rememberedstyle = nullptr;
    x->rememberedcount = 0;
    x->hasclassdefault = 0;
    x->visible = char(visible ? 1 : 0);
    x->objectlevel = char(objectlevel ? 1 : 0);
    // Only a single object has one value to go back to. With several, the remembered count stays 0
    // and attreditor_changed answers 0.
    if (objectlist_count(list) == 1) {
        t_object *only = objectlist_getfirst(list);
        objectlist_attr_getvalueof(list, name, &x->rememberedcount, &x->remembered);
        // Keeps count and pointer in step, so a count above 0 means there are atoms to read.
        if (!x->remembered)
            x->rememberedcount = 0;
        if (t_dictionary *proto = dictionary_prototypefromclass(object_class(only)))  // the class's
            x->hasclassdefault = dictionary_hasentry(proto, name) ? 1 : 0;
    }
    if (table)
        hashtab_store(objectlevel ? table->objrows : table->boxrows, name, &x->ob);
    return x;
}

// Picks the hashtab by objectlevel and the key by name, just as attreditor_new did, so neither
// field may change while the row is filed.
void attreditor_chuck(t_attreditor *row)
{
    if (row && row->table)
        hashtab_chuckkey(row->objectlevel ? row->table->objrows : row->table->boxrows, row->name);
}

// A different count is a change at once; otherwise the first unequal atom decides. Remembered 1 0
// against a current 1 0.5 differs at index 1 and gives 1. An empty current value counts as
// unchanged.
kro_int attreditor_changed(t_attreditor *row)
{
    if (!row || row->rememberedcount == 0)
        return 0;
    kro_int ac = 0;
    t_atom *av = nullptr;
    objectlist_attr_getvalueof(row->list, row->name, &ac, &av);
    kro_int changed = 0;
    if (ac > 0 && av) {
        changed = ac != row->rememberedcount;
        for (kro_int i = 0; !changed && i < ac; i++)
            changed = !atom_equal(&av[i], &row->remembered[i]);
    }
    sysmem_freeptr(av);
    return changed;
}

// Returns 0 when a description was found and -1 when the stock text stands. A found text lies in
// one static buffer, so the next successful call overwrites it; text beyond 1023 bytes is cut.
kro_int attreditor_cluefromobjref(t_attreditor *row, const char **headline, const char **text)
{
    static char s_description[1024];
    *text = "No reference description available";
    kro_int found = -1;
    t_object *first = objectlist_getfirst(row->list);
    // Attributes common to boxes are described on the "jbox" page, not on the page of the object's
    // class.
    t_symbol *cls = object_attr_jboxattr(first, row->name) ? sym("jbox") : object_classname(first);
    t_dictionary *page = cls ? object_refpage_get_class_info_fromclassname(cls) : nullptr;
    if (page) {
        t_dictionary *attrs = nullptr, *entry = nullptr;
        if (dictionary_getdictionary(page, sym("attributes"), reinterpret_cast<t_object **>(&attrs)) == 0 && attrs)
            dictionary_getdictionary(attrs, row->name, reinterpret_cast<t_object **>(&entry));
        if (!entry)
            entry = object_refpage_get_fallback_dictionary_item(first, sym("attributes"), row->name);
        const char *desc = nullptr;
        if (entry && dictionary_getstring(entry, sym("description"), &desc) == 0 && desc) {
            // strncpy leaves no terminator when the text fills the space, hence the explicit 0 in
            // the last byte.
            strncpy(s_description, desc, sizeof s_description - 1);
            s_description[sizeof s_description - 1] = 0;
            *text = s_description;
            found = 0;
        }
    }
    *headline = object_attr_getlabel(first, row->name)->s_name;
    return found;
}

// If either attribute is missing the answer is 1, "stay", so such a pair never causes a move.
kro_int jinspector_compareattr(t_object *sortobject, t_symbol *a, t_symbol *b)
{
    if (!object_attr_get(sortobject, a) || !object_attr_get(sortobject, b))
        return 1;
    return before(sortobject, a, sortobject, b) ? 1 : 0;
}

// Sorts names in place. With one category and orders 0, 2, 1: the 0 is placed, 2 goes before it,
// then 1 goes before 2, giving 1, 2, 0. Names that tie stay in the given order.
void jinspector_sortattributes(t_objectlist *list, kro_int count, t_symbol **names)
{
    // Insertion in the given order: each name goes before the first placed
    // name that does not stay before it.
    t_object *o = objectlist_getfirst(list);
    std::vector<t_symbol *> placed;
    for (kro_int i = 0; i < count; i++) {
        size_t at = placed.size();
        for (size_t k = 0; k < placed.size(); k++)
            if (!jinspector_compareattr(o, placed[k], names[i])) {
                at = k;
                break;
            }
        placed.insert(placed.begin() + long(at), names[i]);
    }
    for (kro_int i = 0; i < count; i++)
        names[i] = placed[size_t(i)];
}

// Object-level rows come before box-level rows; within a level each row is judged through the
// first object of its own list.
kro_int attreditor_sort(t_attreditor *a, t_attreditor *b)
{
    bool ab;
    if (a->objectlevel != b->objectlevel)
        ab = a->objectlevel > b->objectlevel;
    else
        ab = before(objectlist_getfirst(a->list), a->name, objectlist_getfirst(b->list), b->name);
    return ab ? 1 : 0;
}

// Returns the new box, or null when the patcher has no controller or nothing was made. A null
// target leaves the box unconnected.
t_object *attreditor_makeobject(t_attreditor *row, t_object *patcher, double x, double y, t_object *target)
{
    auto *c = patcher ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher)) : nullptr;
    if (!c)
        return nullptr;
    char text[512];
    snprintf(text, sizeof text, "%s $1", row->name->s_name);
    t_dictionary *box = dictionary_sprintf("@kroclass message @text \"%s\" @fixwidth 1", text);
    if (!box)
        return nullptr;
    t_atom rect[4];
    atom_setfloat(&rect[0], x), atom_setfloat(&rect[1], y), atom_setfloat(&rect[2], 100), atom_setfloat(&rect[3], 22);
    dictionary_appendatoms(box, sym("patching_rect"), 4, rect);
    t_dictionary *wrap = dictionary_new();
    // From here box is reached through wrap, and only wrap is freed below. The record has the form
    // of a patcher file's entry, the box dictionary under the key "box".
    dictionary_appenddictionary(wrap, sym("box"), reinterpret_cast<t_object *>(box));
    t_atom record;
    atom_setobj(&record, wrap);
    // The keep flag is up before the box is made and comes down only after jpatcher_getnewobjects
    // has fetched it.
    jpatchercontroller_setkeepnewobjects(c, 1);
    jpatchercontroller_begintransaction(c, "Drop Attribute");
    jpatchercontroller_newobjects(c, 1, 1, &record);
    object_free(wrap);
    t_object *made = nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    jpatcher_getnewobjects(reinterpret_cast<t_jpatcher *>(patcher), &ac, &av);
    if (ac > 0 && av)
        made = static_cast<t_object *>(atom_getobj(&av[0]));
    sysmem_freeptr(av);
    // Connecting before the transaction ends puts the box and its cord into the same "Drop
    // Attribute" step.
    if (made && target)
        jpatcher_connectobj(reinterpret_cast<t_jpatcher *>(patcher), made, 0, target, 0, 0, 0, 0);
    jpatchercontroller_endtransaction(c);
    jpatchercontroller_setkeepnewobjects(c, 0);
    return made;
}
