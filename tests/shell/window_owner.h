// window_owner.h - a test owner of window objects: it answers what a window
// object asks of its owner and records what it is told.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attrargs.h"
#include "kro/objmethod.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/jwind.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "shell/jwind_internal.h"

namespace kro_test {

// The owner's state, beside its object header.
struct TestOwner {
    // Must stay the first member: me() casts an object pointer straight to TestOwner, and
    // &owner->ob is handed out as the object itself.
    t_object ob;
    void *obex;
    // Held as x, y, width, height. It is also what a read of "rect" gives.
    double windowrect[4];            // answered for "windowrect"
    // This and the other vector and string pointers lead to members of the OwnedWindow that made
    // the owner; the object does not own them.
    std::vector<double> *rectset;    // the latest "rect" set
    std::vector<std::string> *heard; // messages heard, in order
    std::vector<std::string> *activations;  // "activate" heard: "1" or "0", then "document" or "none"
    char dirty;
    t_symbol *title, *filename, *name, *filepath;
    kro_int refcountoverride, forbidclose;
    int16_t okclose;                 // answer to "okclose"; -1: no such method answer (0)
    int16_t savetoresult;            // "saveto" answer
    std::string *proposed;           // name "saveto" received
    juce::Component *content;        // given for "getcomponent"; owned
    t_object *wind;                  // the window object; freed on "close"
};

// Null until testowner_initclass has run. It returns a reference so that the registration can
// store the class through it.
inline t_class *&testowner_class()
{
    static t_class *c = nullptr;
    return c;
}

namespace owner_detail {

inline TestOwner *me(void *x) { return static_cast<TestOwner *>(x); }
inline void hear(void *x, const std::string &what) { me(x)->heard->push_back(what); }

// Makes room for a getter's n atoms. The count is checked besides the error code because the
// getters write n atoms without another look; each then sets *ac to the number it wrote.
inline bool room(kro_int n, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    return atom_alloc_array(n, ac, av, &alloc) == 0 && *ac >= n;
}

inline kro_int get_windowrect(void *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!room(4, ac, av))
        return -4;
    for (int i = 0; i < 4; i++)
        atom_setfloat(*av + i, me(x)->windowrect[i]);
    *ac = 4;
    return 0;
}
// Replaces the recorded list whole, so a call without atoms leaves it empty. windowrect is not
// touched: with the default owner, setting 10 20 300 200 records those four numbers, and "rect"
// still reads 0 0 400 300.
inline kro_int set_rect(void *x, t_object *, kro_int ac, t_atom *av)
{
    me(x)->rectset->clear();
    for (kro_int i = 0; i < ac; i++)
        me(x)->rectset->push_back(atom_getfloat(av + i));
    return 0;
}
inline kro_int get_dirty(void *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!room(1, ac, av))
        return -4;
    atom_setlong(*av, me(x)->dirty);
    *ac = 1;
    return 0;
}
inline kro_int set_dirty(void *x, t_object *, kro_int ac, t_atom *av)
{
    // No atoms count as 0. The value is narrowed to char, so 256 would be stored as 0.
    me(x)->dirty = char(ac ? atom_getlong(av) : 0);
    return 0;
}
// The field is a template argument, so each symbol attribute gets a plain function of its own with
// the getter's signature. A null field is answered with the empty symbol, never with a null
// pointer.
template <t_symbol *TestOwner::*field>
kro_int get_sym(void *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!room(1, ac, av))
        return -4;
    atom_setsym(*av, me(x)->*field ? me(x)->*field : gensym(""));
    *ac = 1;
    return 0;
}
// Takes the set, reports success and drops the value, so the attribute keeps what the test stored.
inline kro_int no_set(void *, t_object *, kro_int, t_atom *) { return 0; }

// Lends the component; it stays the owner's and is deleted in owner_free.
inline void getcomponent(void *x, juce::Component **out) { *out = me(x)->content; }
inline kro_int refcountoverride(void *x) { return me(x)->refcountoverride; }
inline kro_int forbidclose(void *x) { return me(x)->forbidclose; }
inline void okclose(void *x, char *prompt, int16_t *answer)
{
    // The prompt becomes part of the recorded text, so a test must look for the whole of it: after
    // the prompt "Save?", count("okclose Save?") is 1 and count("okclose") is 0.
    hear(x, std::string("okclose ") + prompt);
    *answer = me(x)->okclose;
}
// Clearing wind after the free keeps a second "close", or the destructor of OwnedWindow, from
// freeing the window object again.
inline void close(void *x)
{
    hear(x, "close");
    if (me(x)->wind)
        object_free(me(x)->wind);
    me(x)->wind = nullptr;
}
inline void recreate_invis(void *x) { hear(x, "recreate_invis"); }
inline void recreate_vis(void *x) { hear(x, "recreate_vis"); }
inline void activate(void *x, kro_word flag)
{
    // Goes to its own list, not to heard, so count() does not see it. The second word tells
    // whether a work origin was set during the call, as in "1 document".
    me(x)->activations->push_back(std::string(flag ? "1 " : "0 ") + (workorigin_current() ? "document" : "none"));
}
// The caller's buffer must hold at least 8 bytes: seven characters and the ending zero.
inline void getdefext(void *, char *ext) { std::snprintf(ext, 64, ".kropat"); }
inline kro_int saveto(void *x, const char *name, kro_word, kro_word)
{
    *me(x)->proposed = name;
    hear(x, "saveto");
    return me(x)->savetoresult;
}
// Fills in no fields; the OwnedWindow constructor does that right after creation, before a message
// can reach the owner.
inline void *owner_new(t_symbol *, kro_int, t_atom *) { return object_alloc(testowner_class()); }
// Deletes only the component. The window object is freed separately, by "close" or by
// ~OwnedWindow.
inline void owner_free(void *x) { delete me(x)->content; }

}  // namespace owner_detail

// Registers the class "testwindowowner" once.
inline void testowner_initclass()
{
    using namespace owner_detail;
    using kro_native::as_method;
    if (testowner_class())
        return;
    t_class *c = class_new("testwindowowner", as_method(owner_new), as_method(owner_free), sizeof(TestOwner),
                           nullptr, A_GIMME, 0);
    class_obexoffset_set(c, kro_int(offsetof(TestOwner, obex)));
    class_addattr(c, attribute_new("windowrect", gensym("float64"), 0, as_method(get_windowrect), as_method(no_set)));
    // Reads through the same getter as "windowrect"; only the setter differs, since it records.
    class_addattr(c, attribute_new("rect", gensym("float64"), 0, as_method(get_windowrect), as_method(set_rect)));
    class_addattr(c, attribute_new("dirty", gensym("char"), 0, as_method(get_dirty), as_method(set_dirty)));
    class_addattr(c, attribute_new("title", gensym("symbol"), 0, as_method(get_sym<&TestOwner::title>), as_method(no_set)));
    class_addattr(c, attribute_new("filename", gensym("symbol"), 0, as_method(get_sym<&TestOwner::filename>),
                                   as_method(no_set)));
    class_addattr(c, attribute_new("name", gensym("symbol"), 0, as_method(get_sym<&TestOwner::name>), as_method(no_set)));
    class_addattr(c, attribute_new("filepath", gensym("symbol"), 0, as_method(get_sym<&TestOwner::filepath>),
                                   as_method(no_set)));
    // A_CANT marks methods called with plain C arguments instead of atoms, so each function's
    // parameters must match what the caller passes.
    class_addmethod(c, as_method(getcomponent), "getcomponent", A_CANT, 0);
    class_addmethod(c, as_method(refcountoverride), "refcountoverride", A_CANT, 0);
    class_addmethod(c, as_method(forbidclose), "forbidclose", A_CANT, 0);
    class_addmethod(c, as_method(okclose), "okclose", A_CANT, 0);
    class_addmethod(c, as_method(close), "close", A_CANT, 0);
    class_addmethod(c, as_method(recreate_invis), "recreate_invis", A_CANT, 0);
    class_addmethod(c, as_method(recreate_vis), "recreate_vis", A_CANT, 0);
    class_addmethod(c, as_method(activate), "activate", A_CANT, 0);
    class_addmethod(c, as_method(getdefext), "getdefext", A_CANT, 0);
    class_addmethod(c, as_method(saveto), "saveto", A_CANT, 0);
    class_register(gensym("nobox"), c);
    testowner_class() = c;
}

// An owner with its window object; both freed with it (unless closed).
class OwnedWindow {
public:
    explicit OwnedWindow(double x = 0, double y = 0, double w = 400, double h = 300)
    {
        // Both classes must be registered before the objects are made by name below.
        testowner_initclass();
        jwind_initclass();
        owner = static_cast<TestOwner *>(object_new_typed(gensym("nobox"), gensym("testwindowowner"), 0, nullptr));
        owner->windowrect[0] = x;
        owner->windowrect[1] = y;
        owner->windowrect[2] = w;
        owner->windowrect[3] = h;
        // The owner points into this OwnedWindow from here on, so it must stay at its address,
        // neither copied nor moved, while the owner lives.
        owner->rectset = &rectset;
        owner->heard = &heard;
        owner->activations = &activations;
        owner->dirty = 0;
        owner->title = owner->filename = owner->name = owner->filepath = nullptr;
        owner->refcountoverride = owner->forbidclose = 0;
        owner->okclose = 0;
        owner->savetoresult = 0;
        owner->proposed = &proposed;
        owner->content = new juce::Component();
        t_atom a;
        atom_setobj(&a, &owner->ob);
        // Made last: the window object receives the owner as its argument and may question it at
        // once, so the owner's fields have to be filled by now.
        owner->wind = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &a));
    }
    ~OwnedWindow()
    {
        // The window goes before the owner it was given. After a "close" wind is null and only the
        // owner is left to free.
        if (owner->wind)
            object_free(owner->wind);
        object_free(owner);
    }
    // Null once the owner has heard "close".
    t_jwind *wind() const { return reinterpret_cast<t_jwind *>(owner->wind); }
    t_object *windobj() const { return owner->wind; }
    int count(const std::string &what) const { return int(std::count(heard.begin(), heard.end(), what)); }

    TestOwner *owner;
    std::vector<double> rectset;
    std::vector<std::string> heard;
    std::vector<std::string> activations;
    std::string proposed;
};

}  // namespace kro_test
