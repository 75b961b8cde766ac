// objectbox.cpp - the object box, class "newobj" (alias "newex"): a box that
// shows typed text, a class name and its arguments, and holds the object made
// from it by the object creator bound to "#N".
//
// Invariant: after construction a box whose text was evaluated holds an
// object (the box owns it): the object made, or a "jbogus" placeholder with
// `bogus` set when nothing was made; only "noeval" or an empty text leave
// the box without one. The object's extension entry "#B" names this box.
// Retyping replaces the whole box through the patcher's "replace", except
// that a subpatcher retyped "p ..." keeps its contents. Main thread only.
// Placeholders: bogus.cpp.

#include "kro/objectbox.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kro/atomarray.h"
#include "kro/atombuf.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dbquery.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/fontinfo.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/legacypatcher.h"
#include "kro/loader.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "files/loader.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchline_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/objectbox_internal.h"
#include "obex/obex_internal.h"
#include "obex/class_internal.h"
#include "kernel/atombuf_internal.h"
#include "obex/dictionary_internal.h"
#include "obex/dictext_internal.h"
#include "obex/objmethod_internal.h"
#include "obex/attrattr_internal.h"
#include "obex/dbquery_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

#define SYM(name) (_common_symbols->s_##name)

char g_kro_newobj_return_enters = 1;

static t_class *s_jnewobj_class = nullptr;  // "newobj"; registered once, never freed
static t_object *s_ezquery = nullptr;       // completion query object, made on first use; lives until exit

static const kro_int k_newobj_flags = JBOX_NEW_TEXTFIELD | JBOX_NEW_TEXT | JBOX_NEW_DRAWIOLOCKED |
                                      JBOX_NEW_DRAWBACKGROUND | 0x40000;

//==============================================================================
// Small helpers.

static t_jbox *hdr(t_jnewobj *x) { return &x->j_box; }

// The first atom of the box text when it is a symbol, else null.
static t_symbol *first_word(t_jnewobj *x)
{
    t_atombuf *text = x ? x->j_box.text : nullptr;
    if (atombuf_count(text) < 1 || text->a_argv[0].a_type != A_SYM)
        return nullptr;
    return text->a_argv[0].a_w.w_sym;
}

static bool is_patcher_word(t_symbol *s) { return s == SYM(p) || s == SYM(patcher); }

// Binds sym to value and gives the old binding back on destruction.
struct Binding {
    t_symbol *sym;
    t_object *saved;
    Binding(t_symbol *s, t_object *value) : sym(s), saved(s->s_thing) { s->s_thing = value; }
    ~Binding() { sym->s_thing = saved; }
};

// A patcher's "arguments" attribute (count 0 when it has none); caller frees *av.
static void objectbox_patcher_arguments(t_jpatcher *p, kro_int *ac, t_atom **av)
{
    *ac = 0;
    *av = nullptr;
    if (p && object_attr_get(p, SYM(arguments)) && object_attr_getvalueof(p, SYM(arguments), ac, av) != KRO_ERR_NONE)
        *ac = 0;
}

//==============================================================================
// Evaluating text.

// Evaluates atoms read from a saved array: separator and dollar symbols
// become their atoms, "$" placeholders take the patcher's arguments when
// replaceargs is set. No receiver: the messages name their own.
static void eval_saved(t_jnewobj *x, kro_int ac, t_atom *av, bool replaceargs)
{
    t_atombuf *b = atombuf_new(ac, av);
    if (!b)
        return;
    atombuf_set(b, 0, 0);
    if (replaceargs) {
        kro_int argc = 0;
        t_atom *argv = nullptr;
        objectbox_patcher_arguments(x->j_box.patcher, &argc, &argv);
        atombuf_replaceargs(b, argc, argv, '$', 1);
        if (argv)
            sysmem_freeptr(argv);
    }
    atombuf_eval(b, 0, nullptr, nullptr);
    atombuf_free(b);
}

// Step 7: the text as one creation message to the object creator.
static void eval_text(t_jnewobj *x, t_dictionary *d, kro_int noeval)
{
    t_atombuf *text = x->j_box.text;
    if (atombuf_misc(text)) {
        object_error(reinterpret_cast<t_object *>(x), "object box has comma or semicolon");
        return;
    }
    if (noeval || atombuf_count(text) < 1)
        return;
    Binding bind(SYM(hash_D), reinterpret_cast<t_object *>(d));
    atombuf_eval(text, 0, nullptr, SYM(hash_N)->s_thing);
}

// Step 5: a new subpatcher, or one rebuilt from the box's "patcher" dictionary.
static void make_subpatcher(t_jnewobj *x, t_dictionary *d)
{
    t_object *pd = nullptr;
    bool made = false, added = false;
    if (dictionary_getdictionary(d, SYM(patcher), &pd) == KRO_ERR_NONE && pd) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        objectbox_patcher_arguments(x->j_box.patcher, &ac, &av);
        if (ac > 0)
            added = dictionary_appendatoms(reinterpret_cast<t_dictionary *>(pd), SYM(arguments), ac, av) == 0;
        if (av)
            sysmem_freeptr(av);
    } else {
        pd = reinterpret_cast<t_object *>(dictionary_sprintf("@visible 1 @locked 0"));
        if (!pd)
            return;
        dictionary_readonly(reinterpret_cast<t_dictionary *>(pd), 1);
        made = true;
    }
    t_atom a;
    atom_setobj(&a, pd);
    LoaderNestScope level(loader_loadingname());
    g_kro_newest = level.entered() ? static_cast<t_object *>(object_new_typed(SYM(nobox), SYM(jpatcher), 1, &a))
                                   : nullptr;
    if (added)
        dictionary_deleteentry(reinterpret_cast<t_dictionary *>(pd), SYM(arguments));
    if (made)
        object_free(pd);
}

//==============================================================================
// User-interface classes typed into an object box.

// Copies from's value under key into to as a value: one atom, or the atoms of
// an array (an array is an object only in a dictionary's storage). Other
// objects (dictionaries, strings) are not copied.
static void objectbox_copy_value(t_dictionary *to, t_dictionary *from, t_symbol *key)
{
    if (dictionary_entryisatomarray(from, key)) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(from, key, &ac, &av) == KRO_ERR_NONE && ac > 0 && av)
            dictionary_appendatoms(to, key, ac, av);
        return;
    }
    t_atom v;
    if (dictionary_getatom(from, key, &v) == KRO_ERR_NONE && v.a_type != A_OBJ)
        dictionary_appendatom(to, key, &v);
}

// Step 4: the box dictionary of the user-interface box that replaces this one.
static t_dictionary *ui_dictionary(t_jnewobj *x, t_dictionary *given, t_symbol *cls)
{
    t_dictionary *d = dictionary_sprintf("@kroclass %s", cls->s_name);
    if (!d)
        return nullptr;
    t_atombuf *text = x->j_box.text;
    if (text->a_argc > 1)
        attr_args_dictionary(d, int16_t(text->a_argc - 1), text->a_argv + 1);
    dictionary_appendobject_flags(d, SYM(hash_P), reinterpret_cast<t_object *>(x->j_box.patcher),
                                  DICTIONARY_ENTRY_REFERENCE);
    static const char *const keys[] = {"patching_position", "presentation_position", "id",          "varname",
                                       "hidden",            "orderfront",            "orderbefore", "presentation"};
    for (const char *k : keys) {
        t_symbol *key = gensym(k);
        if (!dictionary_hasentry(d, key))
            objectbox_copy_value(d, given, key);
    }
    dictionary_copyunique_defaults(d, class_findbyname_casefree(SYM(box), cls));
    return d;
}

// The object box gives way: it is freed ("#B" gets back what it held before
// the box took it) and the patcher makes the box of the class instead.
static t_object *replace_with_ui(t_jnewobj *x, t_dictionary *given, t_object *savedB)
{
    t_symbol *cls = first_word(x);
    t_jpatcher *p = x->j_box.patcher;
    t_dictionary *d = ui_dictionary(x, given, cls);
    SYM(hash_B)->s_thing = savedB;
    object_free(x);
    if (!d)
        return nullptr;
    t_atom a, rv;
    atom_setobj(&a, d);
    atom_setobj(&rv, nullptr);
    object_method_typed(p, SYM(newobject), 1, &a, &rv);
    object_free(d);
    return rv.a_type == A_OBJ ? rv.a_w.w_obj : nullptr;
}

//==============================================================================
// The object in the box.

// Step 9: the object names this box under "#B" (and its patcher under "#P").
static void claim_object(t_jnewobj *x, t_object *obj)
{
    t_object *box = reinterpret_cast<t_object *>(x);
    t_object *held = nullptr;
    if (object_obex_lookup(obj, SYM(hash_B), &held) == KRO_ERR_NONE && held == box)
        return;
    if (held)
        object_obex_chuck(obj, SYM(hash_B));
    object_obex_store(obj, SYM(hash_B), box);
    t_object *p = nullptr;
    if (object_obex_lookup(obj, SYM(hash_P), &p) != KRO_ERR_NONE && object_obex_lookup(box, SYM(hash_P), &p) == KRO_ERR_NONE)
        object_obex_store(obj, SYM(hash_P), p);
}

static void adopt_newest(t_jnewobj *x)
{
    t_object *obj = g_kro_newest;
    if (!obj)
        return;
    jbox_setinlet(hdr(x), obj);
    claim_object(x, obj);
    g_kro_newest = nullptr;
}

// Step 8: a "jbogus" placeholder, made by name through the creator.
static void objectbox_make_placeholder(t_jnewobj *x, t_dictionary *d)
{
    t_object *creator = SYM(hash_N)->s_thing;
    if (creator) {
        typedmess(creator, SYM(jbogus), 0, nullptr);
        jbogus_setports(g_kro_newest, d);  // the placeholder just made, adopted later
    }
    x->j_box.bogus = 1;
}

// Fills the text buffer from the dictionary's "text" when the box base left it empty.
static void read_text(t_jnewobj *x, t_dictionary *d)
{
    const char *text = nullptr;
    if (!x->j_box.text || atombuf_count(x->j_box.text) > 0)
        return;
    if (dictionary_getstring(d, SYM(text), &text) != KRO_ERR_NONE || !text || !*text)
        return;
    atombuf_text(&x->j_box.text, &text, kro_int(std::strlen(text)));
    jbox_updatetextfield(hdr(x));
}

static void read_saved_attributes(t_jnewobj *x, t_dictionary *d)
{
    t_object *inner = nullptr;
    if (dictionary_getdictionary(d, SYM(saved_object_attributes), &inner) == KRO_ERR_NONE)
        jnewobj_getobjectattributes(x, reinterpret_cast<t_dictionary *>(inner), 0);
    // Interned once: every object box a record makes asks for them.
    static t_symbol *const s_frozen = gensym("frozen_object_attributes");
    static t_symbol *const s_saved_attr = gensym("saved_attribute_attributes");
    if (dictionary_getdictionary(d, s_frozen, &inner) == KRO_ERR_NONE)
        jnewobj_getobjectattributes(x, reinterpret_cast<t_dictionary *>(inner), 1);
    if (dictionary_getdictionary(d, s_saved_attr, &inner) == KRO_ERR_NONE)
        jnewobj_getattrattributes(x, reinterpret_cast<t_dictionary *>(inner));
}

// The object box's settings of its text field (nothing while it is put off:
// they are made with it).
static void setup_textfield(t_jnewobj *x)
{
    t_object *tf = x->j_box.textfield;
    if (!tf)
        return;
    object_attr_setlong(tf, gensym("autofixwidth"), 1);
    object_attr_setlong(tf, gensym("editonclick"), 0);
    object_attr_setlong(tf, gensym("wantsreturn"), g_kro_newobj_return_enters ? 0 : 1);
}

char jnewobj_fieldlater(t_jbox *b)
{
    return b && object_classname(b) == SYM(newobj) ? reinterpret_cast<t_jnewobj *>(b)->fieldlater : 0;
}

bool jnewobj_fieldstep(t_jbox *b)
{
    if (jnewobj_fieldlater(b) != JNEWOBJ_FIELD_NOTYET)
        return false;
    reinterpret_cast<t_jnewobj *>(b)->fieldlater = JNEWOBJ_FIELD_LATER;
    return true;
}

t_object *jnewobj_textfield(t_jbox *b)
{
    const char later = jnewobj_fieldlater(b);
    if (later != JNEWOBJ_FIELD_LATER && later != JNEWOBJ_FIELD_READY)
        return b ? b->textfield : nullptr;
    auto *x = reinterpret_cast<t_jnewobj *>(b);
    x->fieldlater = JNEWOBJ_FIELD_MADE;
    // The field takes the text it would have held all along: the sizing put
    // off (which a text set in a field runs first) waits, to measure it.
    const char pending = b->textpending;
    b->textpending = 0;
    jbox_maketextfield(b, nullptr);  // the text of the text buffer
    setup_textfield(x);
    b->textpending = char(b->textpending | pending);
    if (later == JNEWOBJ_FIELD_READY && b->textfield)
        object_attr_setlong(b->textfield, gensym("ready"), 1);
    return b->textfield;
}

// Whether the text field of a box made from d is put off: unless d gives
// the field another text colour than the one it starts with (the class's
// default, 0 0 0 1), or there is no text-field class.
static bool field_put_off(t_dictionary *d)
{
    if (!class_findbyname(SYM(nobox), SYM(textfield)))
        return false;
    if (!dictionary_hasentry(d, SYM(textcolor)))
        return true;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, SYM(textcolor), &ac, &av) != KRO_ERR_NONE || ac != 4 || !av)
        return false;
    const double start[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; i++)
        if ((av[i].a_type != A_FLOAT && av[i].a_type != A_LONG) || atom_getfloat(&av[i]) != start[i])
            return false;
    return true;
}

// Step 13: "p name" reaches the subpatcher as the message "p" with the name.
static void tell_subpatcher(t_jnewobj *x)
{
    t_object *obj = x->j_box.object;
    t_symbol *word = first_word(x);
    if (!obj || object_classname(obj) != SYM(jpatcher) || !is_patcher_word(word))
        return;
    if (jbox_findmethod(obj, word))
        atombuf_eval(x->j_box.text, 0, nullptr, obj);
}

// The patcher that encloses p: the one its box stands in, else, while p is
// being built, the one "#P" named before p took it; null at the top.
static t_jpatcher *enclosing(t_jpatcher *p)
{
    if (p->box)
        return p->box->patcher;
    t_object *before = p->savedpthing;
    return before && object_classname(before) == SYM(jpatcher) ? reinterpret_cast<t_jpatcher *>(before) : nullptr;
}

// The enclosing chain last walked whole, from a patcher up to the top (or
// until it met itself): each patcher on it with its place (counted from
// the start) and the patcher that enclosed it then. The chain of a patcher
// on it is the rest of it, so a document of thousands of nested or
// side-by-side subpatchers, whose boxes ask about patchers of one path, walks
// it once. A patcher on it that is freed, or whose enclosing patcher changes
// as it is put in a box, makes it forgotten (objectbox_patchermoved). Main thread.
struct ChainPlace {
    size_t index;           // steps from the start of the walk
    const t_jpatcher *next; // its enclosing patcher when walked; not owned
};
static std::unordered_map<const t_jpatcher *, ChainPlace> s_chain;

void objectbox_patchermoved(t_jpatcher *p)
{
    auto found = s_chain.find(p);
    if (found != s_chain.end() && (p->freed || found->second.next != enclosing(p)))
        s_chain.clear();
}

// Whether obj encloses p (is on p's chain of enclosing patchers).
static bool encloses(const t_jpatcher *obj, t_jpatcher *p)
{
    if (!s_chain.count(p)) {
        s_chain.clear();
        size_t index = 0;
        for (t_jpatcher *q = p; q && !s_chain.count(q); index++) {
            t_jpatcher *next = enclosing(q);
            s_chain.emplace(q, ChainPlace{index, next});
            q = next;
        }
    }
    auto held = s_chain.find(obj);
    return held != s_chain.end() && held->second.index >= s_chain.at(p).index;
}

// Whether the box may hold obj. A legacy "newobj" takes the object made
// last, which a document can make something that is no object of a box or
// that another owner holds already: a box (the box is its own object), a
// cord or another object that lives outside boxes, an object another box
// holds ("#B" of its extension table), a patcher in a box, the patcher under
// construction or one enclosing it. Holding it would free it twice.
static bool may_hold(t_jnewobj *x, t_object *obj)
{
    t_class *c = object_class(obj);
    if (!c)
        return false;
    if (c->c_sym == SYM(jpatcher)) {
        auto *held = reinterpret_cast<t_jpatcher *>(obj);
        if (held->box)
            return false;
        try {
            return !encloses(held, x->j_box.patcher);
        } catch (...) {
            s_chain.clear();
            return false;  // no memory to tell: hold nothing
        }
    }
    if (!(c->c_flags & CLASS_FLAG_BOX) || (c->c_flags & CLASS_FLAG_UIOBJECT))
        return false;
    t_object *held = nullptr;
    return object_obex_lookup(obj, SYM(hash_B), &held) != KRO_ERR_NONE || !held ||
           held == reinterpret_cast<t_object *>(x);
}

// Steps 5 to 8: the object of the box, made from "patcher", "save" or the text.
static void make_object(t_jnewobj *x, t_dictionary *d, kro_int donewobj, kro_int noeval)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!donewobj && jnewobj_containspatcher(x)) {
        make_subpatcher(x, d);
    } else if (dictionary_getatoms(d, SYM(save), &ac, &av) == KRO_ERR_NONE) {
        Binding bind(SYM(hash_D), reinterpret_cast<t_object *>(d));
        eval_saved(x, ac, av, true);
    } else if (!donewobj) {
        eval_text(x, d, noeval);
        if (noeval || atombuf_count(x->j_box.text) < 1)
            return;
    }
    if (g_kro_newest && !may_hold(x, g_kro_newest))
        g_kro_newest = nullptr;
    if (!g_kro_newest)
        objectbox_make_placeholder(x, d);
}

void *jnewobj_new(t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !s_jnewobj_class)
        return nullptr;
    kro_int donewobj = 0, noeval = 0;
    dictionary_getlong(d, SYM(donewobj), &donewobj);
    dictionary_getlong(d, SYM(noeval), &noeval);
    auto *x = static_cast<t_jnewobj *>(object_alloc(s_jnewobj_class));
    if (!x)
        return nullptr;
    t_object *savedB = SYM(hash_B)->s_thing;
    SYM(hash_B)->s_thing = reinterpret_cast<t_object *>(x);
    x->fieldlater = field_put_off(d) ? JNEWOBJ_FIELD_NOTYET : JNEWOBJ_FIELD_MADE;
    if (jbox_new(hdr(x), k_newobj_flags, argc, argv) != 0) {
        SYM(hash_B)->s_thing = savedB;
        object_free(x);
        return nullptr;
    }
    read_text(x, d);
    if (!donewobj)
        g_kro_newest = nullptr;
    if (g_jpatcher_loaddepth == 0 && jnewobj_containsuiobj(x))
        return replace_with_ui(x, d, savedB);
    make_object(x, d, donewobj, noeval);
    adopt_newest(x);
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, SYM(save2), &ac, &av) == KRO_ERR_NONE)
        eval_saved(x, ac, av, false);
    read_saved_attributes(x, d);
    setup_textfield(x);
    tell_subpatcher(x);
    attr_dictionary_process(x, d);
    if (x->fieldlater == JNEWOBJ_FIELD_LATER)
        x->fieldlater = JNEWOBJ_FIELD_READY;  // a field made from now on is ready at once, as jbox_ready
                                              // makes one made before
    jbox_ready(hdr(x));
    return x;
}

void jnewobj_free(t_jnewobj *x)
{
    if (!x)
        return;
    x->fieldlater = JNEWOBJ_FIELD_MADE;  // no field is made for a box on its way out
    jpatchline_unplugat(x->j_box.patcher, &x->j_box);  // the object's ports go before the box's cords
    t_object *obj = x->j_box.object;
    x->j_box.object = nullptr;
    x->j_box.b_ob.o_inlet = nullptr;
    x->j_box.b_ob.o_outlet = nullptr;
    if (obj && obj != reinterpret_cast<t_object *>(x))
        freeobject(obj);
    atombuf_free(x->j_box.text);
    x->j_box.text = nullptr;
    // "#B" keeps the last object box made; it must not outlive the box, or a
    // later "No such object" would be posted about freed memory.
    if (SYM(hash_B)->s_thing == reinterpret_cast<t_object *>(x))
        SYM(hash_B)->s_thing = nullptr;
    jbox_free(hdr(x));
}

//==============================================================================
// Queries on the text.

kro_int jnewobj_containsuiobj(t_jnewobj *x)
{
    t_symbol *w = first_word(x);
    if (!w || is_patcher_word(w))
        return 0;
    t_class *c = class_findbyname_casefree(SYM(box), w);
    return (c && class_is_ui(c)) ? 1 : 0;
}

kro_int jnewobj_containspatcher(t_jnewobj *x) { return is_patcher_word(first_word(x)) ? 1 : 0; }

//==============================================================================
// Saved attributes.

// Calls visit(key) for every key of d, in the dictionary's order.
template <class Visit>
static void each_key(t_dictionary *d, Visit visit)
{
    kro_int n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys(d, &n, &keys) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < n; i++)
        visit(keys[i]);
    dictionary_freekeys(d, n, keys);
}

void jnewobj_getobjectattributes(t_jnewobj *x, t_dictionary *d, kro_int freeze)
{
    t_object *obj = x ? x->j_box.object : nullptr;
    if (!obj || !d)
        return;
    each_key(d, [&](t_symbol *key) {
        dictionary_getattribute(d, key, key, obj);
        if (freeze)
            object_attr_freeze(obj, key, 1);
    });
}

// Sets every entry of inner as an attribute attribute of obj's attribute name.
static void apply_attrattrs(t_object *obj, t_symbol *name, t_dictionary *inner)
{
    each_key(inner, [&](t_symbol *key) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(inner, key, &ac, &av) == KRO_ERR_NONE)
            object_attr_attr_setvalueof(obj, name, key, ac, av);
    });
}

void jnewobj_getattrattributes(t_jnewobj *x, t_dictionary *d)
{
    t_object *obj = x ? x->j_box.object : nullptr;
    if (!obj || !d)
        return;
    each_key(d, [&](t_symbol *key) {
        t_object *inner = nullptr;
        if (dictionary_getdictionary(d, key, &inner) == KRO_ERR_NONE && inner && object_attr_get(obj, key))
            apply_attrattrs(obj, key, reinterpret_cast<t_dictionary *>(inner));
    });
}

// One attribute value into d: one atom alone (an array of one for an array
// attribute), several as an array; nothing for no atoms. With frozen set
// the frozen value of a frozen attribute, nothing for one that is not.
static void append_value(t_object *o, t_dictionary *d, t_symbol *name, kro_int frozen)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int err = object_attr_getvalueof_frozen(o, name, frozen, &ac, &av);
    if (err == KRO_ERR_NONE && ac > 0 && av) {
        bool array = object_classname(object_attr_get(o, name)) == SYM(attr_offset_array);
        if (ac == 1 && !array && av[0].a_type != A_OBJ)
            dictionary_appendatom(d, name, av);
        else
            dictionary_appendatoms(d, name, ac, av);
    }
    if (av)
        sysmem_freeptr(av);
}

void jnewobj_appendobjectattributes(t_object *o, t_dictionary *d, t_symbol *flag, kro_int frozen, t_symbol *key)
{
    kro_int n = 0;
    t_symbol **names = nullptr;
    if (!o || !d || !flag || !key || object_attr_getnames(o, &n, &names) != KRO_ERR_NONE)
        return;
    t_dictionary *out = nullptr;
    for (kro_int i = 0; i < n; i++) {
        if (!object_attr_attr_getlong(o, names[i], flag))
            continue;
        if (!out && !(out = dictionary_new()))
            break;
        append_value(o, out, names[i], frozen);
    }
    if (names)
        sysmem_freeptr(names);
    if (out)
        dictionary_appenddictionary(d, key, reinterpret_cast<t_object *>(out));
}

void jnewobj_appendattrattributes(t_object *o, t_dictionary *d, t_symbol *flag, kro_int frozen, t_symbol *key)
{
    kro_int n = 0;
    t_symbol **names = nullptr;
    if (!o || !d || !key || object_attr_getnames(o, &n, &names) != KRO_ERR_NONE)
        return;
    t_dictionary *inner = dictionary_new();
    for (kro_int i = 0; inner && i < n; i++) {
        if (object_attr_attr_getlong(o, names[i], gensym("attr_attr_save")))
            jnewobj_appendobjectattributes(object_attr_get(o, names[i]), inner, flag, frozen, names[i]);
    }
    if (names)
        sysmem_freeptr(names);
    if (inner && dictionary_getentrycount(inner) > 0)
        dictionary_appenddictionary(d, key, reinterpret_cast<t_object *>(inner));
    else if (inner)
        object_free(inner);
}

//==============================================================================
// Saving.

// Calls obj's method s with a new binbuf; null when obj has no such method.
static t_binbuf *save_into_binbuf(t_object *obj, t_symbol *s)
{
    method m = jbox_findmethod(obj, s);
    if (!m)
        return nullptr;
    t_binbuf *bb = binbuf_new();
    if (bb)
        fn_cast<void *(*)(t_object *, t_binbuf *)>(m)(obj, bb);
    return bb;
}

static void append_save2(t_dictionary *d, t_binbuf *bb)
{
    t_atombuf *ab = atombuf_frombinbuf(bb, 0, 0, 0);
    kro_int n = atombuf_count(ab);
    t_atom *atoms = n > 0 ? static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom)))) : nullptr;
    if (atoms) {
        kro_int written = atombuf_save(ab, atoms, n);
        dictionary_appendatoms(d, SYM(save2), written, atoms);
        sysmem_freeptr(atoms);
    }
    atombuf_free(ab);
}

void jnewobj_jsave(t_jnewobj *x, t_dictionary *d)
{
    t_object *obj = x ? x->j_box.object : nullptr;
    if (!obj || !d)
        return;
    bool patcher = object_classname(obj) == SYM(jpatcher);
    if (patcher && !jnewobj_containspatcher(x))
        return;  // an abstraction: its contents live in its own file
    if (t_binbuf *bb = save_into_binbuf(obj, SYM(save))) {
        dictionary_appendbinbuf(d, SYM(save), bb);
        freeobject(reinterpret_cast<t_object *>(bb));
    }
    if (t_binbuf *bb = save_into_binbuf(obj, SYM(save2))) {
        append_save2(d, bb);
        freeobject(reinterpret_cast<t_object *>(bb));
    }
    if (method m = jbox_findmethod(obj, SYM(appendtodictionary))) {
        fn_cast<void *(*)(t_object *, t_dictionary *)>(m)(obj, d);
        if (patcher)
            reinterpret_cast<t_jpatcher *>(obj)->dirty = 0;
    }
    jnewobj_appendobjectattributes(obj, d, SYM(save), 0, SYM(saved_object_attributes));
    jnewobj_appendobjectattributes(obj, d, gensym("frozen"), 1, gensym("frozen_object_attributes"));
    jnewobj_appendattrattributes(obj, d, SYM(save), 0, gensym("saved_attribute_attributes"));
}

//==============================================================================
// Retyping.

// Drops the box's "frozen_text" string object, when it has one.
static void drop_frozen_text(t_jnewobj *x)
{
    if (!object_attr_get(x, SYM(frozen_text)))
        return;
    jbox_textsize_resolve(hdr(x));  // the text measures with its frozen form until now
    t_object *held = object_attr_getobj(x, SYM(frozen_text));
    object_attr_setobj(x, SYM(frozen_text), nullptr);
    if (held)
        object_free(held);
}

// Step 3: the subpatcher stays; its text is re-read and told to it.
static void retype_subpatcher(t_jnewobj *x, const char *text)
{
    jbox_textfield(hdr(x));  // made with the old text, so that it announces the new one
    drop_frozen_text(x);
    atombuf_text(&x->j_box.text, &text, kro_int(std::strlen(text)));
    jbox_updatetextfield(hdr(x));
    tell_subpatcher(x);
}

// Step 4: the box keys that carry over to the replacement.
static void copy_box_keys(t_jnewobj *x, t_dictionary *d)
{
    t_object *box = reinterpret_cast<t_object *>(x);
    auto copy = [&](const char *name) {
        if (object_attr_get(box, gensym(name)))
            dictionary_appendattribute(d, gensym(name), gensym(name), box);
    };
    copy("patching_rect");
    copy("presentation_rect");
    dictionary_appendlong(d, gensym("linecount"), -1);
    dictionary_appendlong(d, gensym("presentation_linecount"), -1);
    for (const char *name : {"fontname", "fontsize", "fontface", "color", "background", "hidden", "ignoreclick"})
        copy(name);
    if (x->j_box.varname && x->j_box.varname != SYM(empty))
        dictionary_appendsym(d, SYM(varname), x->j_box.varname);
    if (x->j_box.annotation && *x->j_box.annotation)
        dictionary_appendstring(d, SYM(annotation), x->j_box.annotation);
    if (x->j_box.hint && *x->j_box.hint)
        dictionary_appendstring(d, SYM(hint), x->j_box.hint);
}

// {"boxes": [{"box": box}]}, all read-only; takes ownership of box.
static t_dictionary *wrap_box(t_dictionary *box)
{
    t_dictionary *holder = dictionary_new();
    t_dictionary *wrapper = dictionary_new();
    if (!holder || !wrapper) {
        object_free(holder);
        object_free(wrapper);
        object_free(box);
        return nullptr;
    }
    dictionary_appenddictionary(holder, SYM(box), reinterpret_cast<t_object *>(box));
    t_atom a;
    atom_setobj(&a, holder);
    dictionary_appendatomarray(wrapper, SYM(boxes), reinterpret_cast<t_object *>(atomarray_new(1, &a)));
    for (t_dictionary *each : {box, holder, wrapper})
        dictionary_readonly(each, 1);
    return wrapper;
}

// Steps 4 and 5: the patcher replaces the box by one made from the text.
static void retype_replace(t_jnewobj *x, const char *text, t_symbol *cls)
{
    t_dictionary *d = dictionary_sprintf("@kroclass newobj");
    if (!d)
        return;
    t_class *c = class_findbyname_casefree(SYM(box), cls);
    if (!(c && class_is_ui(c)) || is_patcher_word(cls))
        copy_box_keys(x, d);
    dictionary_appendstring(d, SYM(text), text);
    t_dictionary *wrapper = wrap_box(d);
    if (!wrapper)
        return;
    {
        Binding bind(SYM(hash_D), reinterpret_cast<t_object *>(d));
        jbox_swapme(hdr(x), reinterpret_cast<t_object *>(wrapper));
    }
    object_free(wrapper);
}

kro_int jnewobj_retype(t_jnewobj *x, const char *text)
{
    if (!x || !text)
        return -1;
    char word[1024];
    std::snprintf(word, sizeof word, "%s", text);
    word[std::strcspn(word, " \t\r\n")] = 0;
    t_symbol *cls = gensym(word);
    if (x->j_box.object && jnewobj_containspatcher(x) && is_patcher_word(cls))
        retype_subpatcher(x, text);
    else
        retype_replace(x, text, cls);
    return 0;
}

void jnewobj_enter(t_jnewobj *x)
{
    if (!x)
        return;
    t_object *field = jbox_textfield(hdr(x));
    if (!field) {
        error("jnewobj_enter: no textfield!");
        return;
    }
    const char *text = nullptr;
    uint32_t size = 0;
    object_method(field, SYM(gettextptr), &text, &size);
    if (!text) {
        error("jnewobj_enter: textPtr is NULL!");
        return;
    }
    jnewobj_retype(x, text);
}

//==============================================================================
// Other messages.

void jnewobj_postname(t_jnewobj *x, t_symbol **out)
{
    if (!x || !out)
        return;
    if (x->j_box.bogus) {
        t_symbol *w = first_word(x);
        *out = w ? w : SYM(empty);
    } else {
        *out = object_classname(x->j_box.object);
    }
}

void jnewobj_getdrawparams(t_jnewobj *x, t_object *view, t_jboxdrawparams *params)
{
    (void)view;
    if (!x || !params)
        return;
    params->inletheight = 3;
    params->inletoffset = 0;
    params->outletheight = 3;
    params->outletoffset = 0;
    params->cornersize = 10;
    params->bordersize = 3;
    params->bordercolor = x->j_box.color;
    params->fillcolor = x->bgcolor;
    if (x->j_box.bogus)
        jpatcher_get_boguscolor(&params->fillcolor);
}

void jnewobj_mousedoubleclick(t_jnewobj *x, t_object *view, t_pt pt, kro_int modifiers)
{
    t_object *obj = x ? x->j_box.object : nullptr;
    if (!obj)
        return;
    if (method m = jbox_findmethod(obj, gensym("dblclick"))) {
        fn_cast<void *(*)(t_object *, t_object *, t_pt, kro_int)>(m)(obj, view, pt, modifiers);
        return;
    }
    if (method m = jbox_findmethod(obj, gensym("mousedoubleclick")))
        fn_cast<void *(*)(t_object *, t_object *, t_pt, kro_int)>(m)(obj, view, pt, modifiers);
}

void jnewobj_autocompletion(t_jnewobj *x, t_object **out)
{
    if (out)
        *out = reinterpret_cast<t_object *>(x);
}

// The LIKE pattern of the names that begin with the typed text: the text
// with its wildcards ("%", "_") and the escape character ("\\") escaped,
// then "%". It is the query's bound value, never part of its text.
static std::string prefix_pattern(const char *typed)
{
    std::string out;
    for (const char *c = typed; *c; c++) {
        if (*c == '%' || *c == '_' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + '%';
}

static const char k_completion_query[] =
    "SELECT DISTINCT name FROM objects \t\t\t\t\t\tJOIN files ON objects.file_id_ext = files.file_id "
    "\t\t\t\t\t\tWHERE name LIKE ? ESCAPE '\\' AND flags < 8 AND \t\t\t\t\t\t((( role_id_ext IN "
    "(SELECT role_id FROM roles WHERE rolename = 'object') AND (validity > 0) OR flags & 2)) OR "
    "\t\t\t\t\t\t ( role_id_ext IN (SELECT role_id FROM roles WHERE rolename = 'patcher') AND "
    "typed_usage_count > 0 AND validity > 0)) \t\t\t\t\t\tORDER BY name ASC";

// The name in column 0 of a result row, or null.
static t_symbol *row_name(t_object *row)
{
    t_atom cell;
    atom_setsym(&cell, nullptr);
    if (row)
        object_method(row, gensym("getindex"), kro_word(0), &cell);
    return cell.a_type == A_SYM ? cell.a_w.w_sym : nullptr;
}

// Class-name completion asks a database query object of the class "ezquery"
// (made once, kept until exit); without one nothing is found.
void jnewobj_autocompletion_query(t_jnewobj *x, const char *typed, kro_int *count, t_symbol ***names)
{
    (void)x;
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    if (!typed)
        return;
    if (!s_ezquery)
        s_ezquery = static_cast<t_object *>(object_new_typed(SYM(box), gensym("ezquery"), 0, nullptr));
    if (!s_ezquery)
        return;
    t_atom pattern;
    atom_setsym(&pattern, gensym(prefix_pattern(typed).c_str()));
    t_object *rows = nullptr;
    if (dbquery_exec(s_ezquery, k_completion_query, 1, &pattern, &rows) != 0 || !rows ||
        !object_method(rows, gensym("getsize")))
        return;
    kro_int n = 0;
    t_atom *av = nullptr;
    object_method(rows, gensym("getatoms"), &n, &av);
    if (n < 1 || !av)
        return;
    auto *out = static_cast<t_symbol **>(sysmem_newptr(n * kro_int(sizeof(t_symbol *))));
    size_t length = std::strlen(typed);
    for (kro_int i = 0; out && i < n; i++) {
        t_symbol *name = row_name(static_cast<t_object *>(atom_getobj(&av[i])));
        if (name && std::strncmp(name->s_name, typed, length) == 0)
            out[(*count)++] = name;
    }
    if (*count > 0)
        *names = out;
    else if (out)
        sysmem_freeptr(out);
}

static void jnewobj_nothing(t_jnewobj *) {}
static void *jnewobj_getimage(t_jnewobj *) { return nullptr; }

static void jnewobj_color(t_jnewobj *x, kro_int n)
{
    t_jrgba c;
    set_jrgba_from_boxcolor_index((n >= 0 && n <= 15) ? n + 1 : 0, &c);
    object_attr_setjrgba(reinterpret_cast<t_object *>(x), SYM(color), &c);
}

//==============================================================================
// Class set-up.

// Messages routed to the box's object follow object boxes (the object inside).
static t_object *boxed_object(t_object *box) { return reinterpret_cast<t_jbox *>(box)->object; }

struct BoxMessageEntry {
    const char *name;  // selector
    method fn;         // handler
    kro_int type;      // A_CANT for code-only, A_LONG, or A_NOTHING for none
};

static const BoxMessageEntry s_box_messages[] = {
    {"paint", as_method(jnewobj_nothing), A_CANT},
    {"getdrawparams", as_method(jnewobj_getdrawparams), A_CANT},
    {"jsave", as_method(jnewobj_jsave), A_CANT},
    {"preset", as_method(jnewobj_nothing), A_NOTHING},
    {"color", as_method(jnewobj_color), A_LONG},
    {"getimage", as_method(jnewobj_getimage), A_CANT},
    {"setimage", as_method(jnewobj_nothing), A_CANT},
    {"mousedoubleclick", as_method(jnewobj_mousedoubleclick), A_CANT},
    {"enter", as_method(jnewobj_enter), A_CANT},
    {"pupdate", as_method(jnewobj_enter), A_CANT},
    {"postname", as_method(jnewobj_postname), A_CANT},
    {"autocompletion", as_method(jnewobj_autocompletion), A_CANT},
    {"autocompletion_query", as_method(jnewobj_autocompletion_query), A_CANT},
    {"notify", as_method(jbox_notify), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

static void add_box_attributes(t_class *c)
{
    class_attr_addattr_parse(c, "patching_rect", "default", SYM(atom), 0, "0. 0. 100. 0.");
    class_attr_addattr_parse(c, "color", "defaultname", SYM(atom), 0, ".8 .84 .71 1.");
    class_attr_addattr_parse(c, "textcolor", "defaultname", SYM(atom), 0, "0. 0. 0. 1.");
    t_object *bg = attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr,
                                         as_method(jgraphics_attr_setrgba), 0,
                                         kro_int(offsetof(t_jnewobj, bgcolor)));
    if (bg && class_addattr(c, bg) == KRO_ERR_NONE) {
        class_attr_addattr_parse(c, "bgcolor", "defaultname", SYM(atom), 0, "1. 1. 1. 1.");
        class_attr_addattr_parse(c, "bgcolor", "save", SYM(long), 0, "1");
        class_attr_addattr_parse(c, "bgcolor", "paint", SYM(long), 0, "1");
        class_attr_addattr_parse(c, "bgcolor", "style", SYM(symbol), 0, "rgba");
        class_attr_addattr_parse(c, "bgcolor", "label", SYM(symbol), 0, "\"Background Color\"");
        class_attr_addattr_parse(c, "bgcolor", "category", SYM(symbol), 0, "Color");
    }
}

void jnewobj_initclass(void)
{
    if (s_jnewobj_class)
        return;
    t_class *c = class_new("newobj", as_method(jnewobj_new), as_method(jnewobj_free),
                           kro_int(sizeof(t_jnewobj)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_TEXTFIELD | JBOX_CLASS_COLOR | JBOX_CLASS_FIXWIDTH);
    for (const BoxMessageEntry *m = s_box_messages; m->name; m++) {
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
    add_box_attributes(c);
    class_register(SYM(box), c);
    class_alias(c, gensym("newex"));
    s_jnewobj_class = c;
    object_method_setboxobjectfn(boxed_object);
}

//==============================================================================
// Legacy arguments.

// "fontname" and "fontsize" of a legacy packed font: a font number in the high
// 16 bits, a size index in the low 16 bits.
static void append_legacy_font(t_dictionary *d, t_jpatcher *p, kro_int packed)
{
    double size = fontinfo_getsize(int16_t(packed & 0xFFFF));
    t_symbol *name = nullptr;
    jpatcher_getboxfont(p, int16_t(uint32_t(packed) >> 16), &size, &name);
    if (name)
        dictionary_appendsym(d, SYM(fontname), name);
    dictionary_appendfloat(d, SYM(fontsize), size);
}

kro_int jnewobj_stdargs(t_dictionary *d, t_symbol *kind, kro_int argc, t_atom *argv)
{
    if (!d)
        return 0;
    t_object *po = nullptr;
    dictionary_getobject(d, SYM(hash_P), &po);
    auto *p = reinterpret_cast<t_jpatcher *>(po);
    if (kind == SYM(newobj))
        dictionary_appendlong(d, SYM(donewobj), 1);
    t_atom rect[4];
    for (int i = 0; i < 3; i++)
        atom_setfloat(&rect[i], double(int16_t(argc > i && argv ? atom_getlong(&argv[i]) : 0)));
    atom_setfloat(&rect[3], 0.0);
    dictionary_appendatoms(d, SYM(patching_rect), 4, rect);
    if (argc > 3 && argv)
        append_legacy_font(d, p, atom_getlong(&argv[3]));
    if (p)
        dictionary_appendlong(d, gensym("linecount"), p->linecount);
    if (argc > 4 && argv) {
        t_atombuf *b = atombuf_new(argc - 4, argv + 4);
        t_handle h = sysmem_newhandle(0);
        kro_int length = 0;
        if (b && h) {
            atombuf_set(b, 0, 0);
            if (atombuf_totext(b, h, &length) == 0 && length > 0 && sysmem_resizehandle(h, length + 1) == 0) {
                (*h)[length] = 0;
                dictionary_appendstring(d, SYM(text), *h);
            }
        }
        if (h)
            sysmem_freehandle(h);
        atombuf_free(b);
    }
    return 0;
}
