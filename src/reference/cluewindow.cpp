// cluewindow.cpp - the clue window: one instance of class "jclue" made by
// jclue_show, a floating locked patcher "Clue" holding two comment boxes, the
// headline in bold above the text. It shows the last clue written, follows
// each new write and its own resizing, and when the user closes it keeps its
// place for the next one and turns "cluewindow_startup" off (not at quit).
//
// Invariants: at most one instance (s_jclue_instance); its patcher, boxes
// and view are dropped when they announce "free", so a freed one is never
// touched; the instance is freed with its patcher. Main thread only.
#include <cstdio>
#include <string>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "patcher/commentbox.h"
#include "reference/jclue_internal.h"
#include "patcher/windowpatcher.h"
#include "kernel/symname.h"
#include "patcher/jbox_internal.h"
#include "patcher/jclue_internal.h"

using kro_native::as_method;

namespace {

// The clue window's instance.
struct t_jclue {
    t_object ob;        // object header
    t_object *patcher;  // the window's locked patcher; owned; null once freed
    t_object *textbox;  // the lower comment box (the text); owned by the patcher
    t_object *headbox;  // the upper comment box (the headline); owned by the patcher
    t_object *view;     // the patcher's first view once listened to; not owned
    char listening;     // 1 once attached to the view
    char isusertext;    // 1 while the shown clue is a user's own text
};

t_class *s_jclue_class = nullptr;       // made once; never freed
t_jclue *s_jclue_instance = nullptr;    // the window's instance, or null

t_object *kro() { return _common_symbols->s_kro->s_thing; }

constexpr double k_headheight = 18;
constexpr double k_fontsize = 12.76;

void colour_atoms(t_jclue_colour which, t_atom av[4])
{
    double c[4];
    jclue_getcolour(which, c);
    for (int i = 0; i < 4; i++)
        atom_setfloat(av + i, c[i]);
}

t_symbol *interface_font()
{
    t_symbol *font = preferences_getsym(sym("system_fontname"));
    return font && font->s_name[0] ? font : sym("Arial");
}

// One comment box of the window, or null.
t_object *make_comment(t_object *patcher, double y, double width, double height, int face)
{
    double c[4];
    jclue_getcolour(JCLUE_TEXT, c);
    return newobject_sprintf(patcher,
                             "@kroclass comment @patching_rect 0. %.6f %.6f %.6f @fontname \"%s\" @fontsize %.2f "
                             "@fontface %d @bgcolor 1. 1. 1. 0. @textcolor %.6f %.6f %.6f %.6f",
                             y, width, height, interface_font()->s_name, k_fontsize, face, c[0], c[1], c[2], c[3]);
}

// The patcher of the window and its two boxes.
void make_window(t_jclue *x)
{
    double *r = jclue_defrect();
    t_dictionary *d = dictionary_new();
    t_atom rect[4], bg[4];
    for (int i = 0; i < 4; i++)
        atom_setfloat(rect + i, r[i]);
    colour_atoms(JCLUE_SYSTEM_BG, bg);
    dictionary_appendatoms(d, sym("defrect"), 4, rect);
    dictionary_appendsym(d, sym("title"), sym("Clue"));
    dictionary_appendatoms(d, sym("bgcolor"), 4, bg);
    dictionary_appendlong(d, sym("presentation"), 0);
    dictionary_appendsym(d, sym("toolbarid"), _common_symbols->s_empty);
    x->patcher = windowpatcher_new(d);
    object_free(d);
    if (!x->patcher)
        return;
    t_atom w[2];
    atom_setsym(w, sym("flags"));
    atom_setsym(w + 1, sym("float"));
    object_method_typed(x->patcher, sym("window"), 2, w, nullptr);
    atom_setsym(w, sym("exec"));
    object_method_typed(x->patcher, sym("window"), 1, w, nullptr);
    object_method(x->patcher, sym("noedit"));
    object_attach_byptr_register(x, x->patcher, _common_symbols->s_nobox);
    x->textbox = make_comment(x->patcher, k_headheight + 2, r[2], r[3] - k_headheight, 0);
    x->headbox = make_comment(x->patcher, 0, r[2], k_headheight, 1);
}

void *jclue_new()
{
    auto *x = static_cast<t_jclue *>(object_alloc(s_jclue_class));
    if (!x)
        return nullptr;
    x->patcher = x->textbox = x->headbox = x->view = nullptr;
    x->listening = x->isusertext = 0;
    make_window(x);
    return x;
}

void forget_view(t_jclue *x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    x->view = nullptr;
    x->listening = 0;
}

void jclue_free(t_jclue *x)
{
    forget_view(x);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        object_free(x->patcher);
        x->patcher = nullptr;
    }
    if (s_jclue_instance == x)
        s_jclue_instance = nullptr;
}

// The head box across the top of the view; the text box from 2 below the
// head box's bottom (as the box has it now) down to the view's height.
void layout(t_jclue *x)
{
    t_rect view{};
    if (!x->view || !x->headbox || !x->textbox || patcherview_get_rect(x->view, &view) != 0)
        return;
    t_rect head{0, 0, view.width, k_headheight};
    jbox_set_rect_for_view(x->headbox, x->view, &head);
    jbox_get_rect_for_view(x->headbox, x->view, &head);
    const t_rect text{head.x, head.y + head.height + 2, head.width, view.height};
    jbox_set_rect_for_view(x->textbox, x->view, &text);
}

// The queued attachment to the first view.
void listen(t_jclue *x, t_symbol *, short, t_atom *)
{
    if (x != s_jclue_instance || x->listening || !x->patcher)
        return;
    t_object *view = jpatcher_get_firstview(x->patcher);
    if (!view)
        return;
    x->view = view;
    object_attach_byptr_register(x, view, _common_symbols->s_nobox);
    x->listening = 1;
    layout(x);
}

void store_rect(t_object *view)
{
    t_rect r{};
    if (!view || patcherview_get_rect(view, &r) != 0)
        return;
    double *d = jclue_defrect();
    d[0] = r.x;
    d[1] = r.y;
    d[2] = r.width;
    d[3] = r.height;
}

void set_startup(char on)
{
    if (t_object *k = kro(); k && object_attr_get(k, sym("cluewindow_startup")))
        object_attr_setchar(k, sym("cluewindow_startup"), on);
    else
        g_clue_startupwind = on;
}

kro_int jclue_notify(t_jclue *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == _common_symbols->s_free && sender == x->view) {
        store_rect(x->view);
        forget_view(x);
    } else if (msg == _common_symbols->s_free && sender == x->patcher) {
        store_rect(x->view ? x->view : jpatcher_get_firstview(x->patcher));
        forget_view(x);
        object_detach_byptr(x, x->patcher);
        x->patcher = x->textbox = x->headbox = nullptr;
        object_free(x);
        t_object *k = kro();
        if (!(k && object_attr_getlong(k, sym("quitting"))))
            set_startup(0);
    } else if (msg == _common_symbols->s_attr_modified && sender == x->view && x->listening && data) {
        t_symbol *name = static_cast<t_symbol *>(object_method(data, _common_symbols->s_getname));
        if (name == sym("rect"))
            layout(x);
    }
    return 0;
}

// The boxes take the interface font as it is now.
void jclue_updatelookandfeel(t_jclue *x)
{
    for (t_object *box : {x->headbox, x->textbox})
        if (box)
            object_attr_setsym(box, sym("fontname"), interface_font());
}

}  // namespace

void jcluewindow_initclass(void)
{
    if (s_jclue_class)
        return;
    jcomment_initclass();
    t_class *c = class_new("jclue", as_method(jclue_new), as_method(jclue_free), sizeof(t_jclue), nullptr, 0);
    class_addmethod(c, as_method(jclue_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(jclue_updatelookandfeel), "updatelookandfeel", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_jclue_class = c;
}

void jcluewindow_write(kro_int kind, const char *headline, const char *text)
{
    t_jclue *x = s_jclue_instance;
    if (!x || !x->patcher)
        return;
    x->isusertext = kind > 0 ? 1 : 0;
    t_atom bg[4];
    colour_atoms(x->isusertext ? JCLUE_USER_BG : JCLUE_SYSTEM_BG, bg);
    object_attr_setvalueof(x->patcher, sym("bgcolor"), 4, bg);
    if (x->headbox)
        jbox_settext(reinterpret_cast<t_jbox *>(x->headbox), headline);
    if (x->textbox)
        jbox_settext(reinterpret_cast<t_jbox *>(x->textbox), text);
    if (x->listening)
        layout(x);
}

t_object *jcluewindow_getpatcher(void) { return s_jclue_instance ? s_jclue_instance->patcher : nullptr; }

bool jcluewindow_getrect(double r[4])
{
    t_object *view = s_jclue_instance && s_jclue_instance->patcher ? jpatcher_get_firstview(s_jclue_instance->patcher)
                                                                   : nullptr;
    t_rect v{};
    if (!view || patcherview_get_rect(view, &v) != 0)
        return false;
    r[0] = v.x;
    r[1] = v.y;
    r[2] = v.width;
    r[3] = v.height;
    return true;
}

void jcluewindow_colourchanged(t_jclue_colour which)
{
    t_jclue *x = s_jclue_instance;
    if (!x || !x->patcher)
        return;
    t_atom c[4];
    colour_atoms(which, c);
    if (which == JCLUE_TEXT) {
        for (t_object *box : {x->headbox, x->textbox})
            if (box)
                object_method_typed(box, sym("textcolor"), 4, c, nullptr);
    } else if ((which == JCLUE_USER_BG) == (x->isusertext != 0)) {
        object_attr_setvalueof(x->patcher, sym("bgcolor"), 4, c);
    }
}

void jclue_show(void)
{
    if (!s_jclue_class)
        jcluewindow_initclass();
    if (!s_jclue_instance)
        s_jclue_instance = static_cast<t_jclue *>(object_new(_common_symbols->s_nobox, sym("jclue")));
    t_jclue *x = s_jclue_instance;
    if (!x || !x->patcher)
        return;
    t_object *k = kro();
    t_object *active = k ? object_attr_getobj(k, _common_symbols->s_activewindow) : nullptr;
    object_method(x->patcher, sym("vis"));
    if (active)
        object_method(active, sym("bringtofront"));
    if (t_object *view = jpatcher_get_firstview(x->patcher)) {
        object_attr_setobj(view, sym("owner"), &x->ob);
        object_attr_setlong(view, sym("listwindow"), 0);
    }
    if (!x->listening)
        defer_low(x, as_method(listen), nullptr, 0, nullptr);
    const char *head = nullptr, *text = nullptr;
    kro_int kind = 0;
    jclue_getlast(&head, &text, &kind);
    jclue_writetext(kind, head, text);
    set_startup(1);
}
