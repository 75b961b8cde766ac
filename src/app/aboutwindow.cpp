// aboutwindow.cpp - the about window (app/aboutwindow.h): one object of
// class "sysabout" that owns the window's patcher: a comment with the
// version text over a picture box with "kro5about.png", 570 x 486, centred
// on the first monitor's usable area, without zoom, minimise or resizing.
//
// Invariants: at most one instance (s_sysabout_instance), kept until quit;
// its patcher field is null once the patcher announced "free" (the window
// was closed), and the next show builds a new one.
#include "app/aboutwindow.h"

#include <cstdio>

#include "app/appinfo.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/commentbox.h"
#include "patcher/picturebox.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

struct t_sysabout {
    t_object ob;        // object header
    t_object *patcher;  // the about window's patcher, or null; owned
};

t_class *s_sysabout_class = nullptr;          // made on the first show; never freed
t_sysabout *s_sysabout_instance = nullptr;    // the one instance, or null

constexpr double k_width = 570, k_height = 486;

void send_parsed(t_object *x, const char *message, const char *text)
{
    object_method_parse(x, sym(message), text, nullptr);
}

// The patcher of the window with its two boxes.
void makepatcher(t_sysabout *x)
{
    t_rect screen{};
    jmonitor_getdisplayrect(1, 0, &screen);
    char text[256];
    std::snprintf(text, sizeof text, "@defrect %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 @toolbarid \"\"",
                  screen.x + screen.width / 2 - k_width / 2, screen.y + screen.height / 2 - k_height / 2, k_width,
                  k_height);
    t_dictionary *d = dictionary_new();
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (atom_setparse(&ac, &av, text) == 0)
        attr_args_dictionary(d, int16_t(ac), av);
    sysmem_freeptr(av);
    t_atom arg;
    atom_setobj(&arg, d);
    auto *p = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 1, &arg));
    object_free(d);
    if (!p)
        return;
    object_attr_setlong(p, sym("locked"), 1);
    object_attr_setsym(p, _common_symbols->s_title, _common_symbols->s_space);
    object_method(p, sym("noedit"));
    for (const char *flag : {"flags nozoom", "flags nominimize", "flags nogrow", "exec"})
        send_parsed(p, "window", flag);
    object_attach_byptr_register(x, p, _common_symbols->s_nobox);
    char version[256] = "";
    sysabout_getversion(version);
    newobject_sprintf(p,
                      "@kroclass comment @patching_position 5 5 @fixwidth 1 @text \"%s\" @fontname Arial "
                      "@fontsize 11.6 @textcolor .8 .8 .8 1. @bgcolor 1. 1. 1. 0.",
                      version);
    newobject_sprintf(p, "@kroclass fpic @patching_rect 0. 0. 570. 486. @pic kro5about.png @autofit 1");
    x->patcher = p;
}

void *sysabout_new()
{
    auto *x = static_cast<t_sysabout *>(object_alloc(s_sysabout_class));
    if (!x)
        return nullptr;
    x->patcher = nullptr;
    makepatcher(x);
    s_sysabout_instance = x;
    return x;
}

void sysabout_free(t_sysabout *x)
{
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        object_free(x->patcher);
        x->patcher = nullptr;
    }
    if (s_sysabout_instance == x)
        s_sysabout_instance = nullptr;
}

kro_int sysabout_notify(t_sysabout *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg == _common_symbols->s_free && sender == x->patcher)
        x->patcher = nullptr;
    return 0;
}

kro_int sysabout_updatecommand(t_sysabout *x, t_symbol *command, kro_int *enabled)
{
    if (enabled)
        *enabled = 1;
    return object_commandenabled(x, command);
}

}  // namespace

void sysabout_initclass(void)
{
    if (s_sysabout_class)
        return;
    jcomment_initclass();
    jfpic_initclass();
    t_class *c = class_new("sysabout", as_method(sysabout_new), as_method(sysabout_free),
                           kro_int(sizeof(t_sysabout)), nullptr, 0);
    class_addmethod(c, as_method(sysabout_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(sysabout_updatecommand), "updatecommand", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_sysabout_class = c;
}

t_object *sysabout_show(kro_int)
{
    if (!s_sysabout_class)
        sysabout_initclass();
    if (!s_sysabout_instance)
        object_new(_common_symbols->s_nobox, sym("sysabout"));
    else if (!s_sysabout_instance->patcher)
        makepatcher(s_sysabout_instance);
    t_sysabout *x = s_sysabout_instance;
    if (!x)
        return nullptr;
    if (x->patcher) {
        object_method(x->patcher, sym("vis"));
        if (t_object *view = jpatcher_get_firstview(x->patcher))
            object_attr_setobj(view, sym("owner"), &x->ob);
    }
    return &x->ob;
}

t_object *sysabout_getpatcher(void) { return s_sysabout_instance ? s_sysabout_instance->patcher : nullptr; }
