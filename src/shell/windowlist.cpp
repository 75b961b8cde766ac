// windowlist.cpp - quitting, "clean", the window walk and the Window menu
// (shell/windowlist.h). Main thread only.
#include "shell/windowlist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/kroglobals.h"
#include "kernel/shellhooks.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jwind.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "platform/fsnames.h"
#include "platform/utf8.h"
#include "shell/jmenu.h"
#include "kro/dispatch.h"
#include "kro/jgraphics.h"
#include "graphics/jgraphics_internal.h"
#include "shell/jwind_internal.h"

using kro_native::as_method;

namespace {

bool s_quitting = false;                 // wind_quit is running
std::vector<t_windowitem *> s_windows;   // entries of the last Window menu; owned
t_class *s_item_class = nullptr;

t_class *jwind_class() { return class_findbyname(_common_symbols->s_nobox, _common_symbols->s_jwind); }

kro_int ask_windows_to_close()
{
    t_class *c = jwind_class();
    method closeall = c ? class_method(c, gensym("closeall")) : nullptr;
    if (!closeall)
        return jwind_closeall();  // the class is not registered yet: its function itself
    return kro_int(kro_native::fn_cast<kro_word (*)(kro_word)>(closeall)(0));
}

void *clean_one(t_object *owner, void *, t_object *)
{
    wind_clean(owner);
    return nullptr;
}

// Keeps the owners that are listed and visible.
void *collect_listed(t_object *owner, std::vector<t_windowitem *> *out, t_object *)
{
    if (object_attr_getlong(owner, _common_symbols->s_listwindow) && object_attr_getlong(owner, gensym("visible")))
        out->push_back(windowitem_new(owner, 0));
    return nullptr;
}

// A window owner looked for by the window walk.
struct t_ownersearch {
    t_object *owner;  // the owner looked for; not owned
    bool found;       // whether a window of the walk has it
};

kro_word find_owner(t_object *owner, t_ownersearch *search, t_object *)
{
    search->found = owner == search->owner;
    return search->found ? 1 : 0;
}

}  // namespace

void wind_quit(void)
{
    if (s_quitting)
        return;
    s_quitting = true;
    if (g_msg_debug_intraceloop.load()) {
        kro_alert("Quitting is not possible now", "Before you can quit, you need to finish debugging", "OK");
        s_quitting = false;
        return;
    }
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (kro)
        object_attr_setlong(kro, _common_symbols->s_quitting, 1);
    if (ask_windows_to_close()) {
        if (kro)
            object_attr_setlong(kro, _common_symbols->s_quitting, 0);
    } else {
        g_kro_quit = 1;
        if (t_object *app = _common_symbols->s_kroapplication->s_thing)
            object_method(app, _common_symbols->s_quit, kro_word(1));
    }
    s_quitting = false;
}

void wind_allclean(void)
{
    if (jwind_class())
        windowlist_traverse(as_method(clean_one), nullptr);
}

void wind_clean(t_object *owner)
{
    t_object *patcher = owner ? object_attr_getobj(owner, gensym("patcher")) : nullptr;
    if (patcher)
        object_attr_setlong(patcher, gensym("dirty"), 0);
}

void windowlist_traverse(method fn, void *arg)
{
    t_class *c = jwind_class();
    method iterate = c ? class_method(c, gensym("iterate")) : nullptr;
    if (iterate && fn)
        kro_native::fn_cast<void *(*)(kro_word, method, void *)>(iterate)(0, fn, arg);
}

t_windowitem *windowitem_new(t_object *window, kro_word data)
{
    if (!s_item_class) {
        s_item_class = class_new("windowitem", nullptr, nullptr, kro_int(sizeof(t_windowitem)), nullptr, 0);
        class_register(_common_symbols->s_nobox, s_item_class);
    }
    auto *x = static_cast<t_windowitem *>(object_alloc(s_item_class));
    if (x) {
        x->window = window;
        x->data = data;
    }
    return x;
}

t_windowitem *windowitem_setdata(t_windowitem *x, kro_word data)
{
    if (x)
        x->data = data;
    return x;
}

kro_int windowitem_matchdata(t_windowitem *x, kro_word data) { return x && x->data == data ? 1 : 0; }

void windowitem_makemenutitle(t_windowitem *x, char *buffer)
{
    t_symbol *title = x && x->window ? object_attr_getsym(x->window, gensym("title")) : nullptr;
    // A title made from a file name holds the name's bytes, which need not
    // be UTF-8 (a Latin-1 name made by another program): the menu shows
    // their readable text, as the window's title bar does, cut whole
    // characters at a time.
    copy_utf8_whole(fsnames_readable(title && *title->s_name ? title->s_name : "<untitled>"), buffer,
                    WINDOWITEM_TITLEMAX);
}

kro_int windowitem_comparetitles(t_windowitem *a, t_windowitem *b)
{
    char ta[WINDOWITEM_TITLEMAX], tb[WINDOWITEM_TITLEMAX];
    windowitem_makemenutitle(a, ta);
    windowitem_makemenutitle(b, tb);
    return std::strcmp(ta, tb);
}

// Gathers the owner of every window (hiding one changes the list walked).
static kro_int collect_owner(t_object *owner, std::vector<t_object *> *owners, t_object *)
{
    owners->push_back(owner);
    return 0;
}

void windowlist_hidesubwindows(void)
{
    std::vector<t_object *> owners;
    windowlist_traverse(as_method(collect_owner), &owners);
    for (t_object *owner : owners)
        windowlist_hideifsubwindow(owner);
}

void windowlist_hideifsubwindow(t_object *owner)
{
    t_object *patcher = owner ? object_attr_getobj(owner, gensym("patcher")) : nullptr;
    if (patcher && object_attr_getobj(patcher, gensym("parentpatcher")))
        object_method(owner, gensym("invis"));
}

//==============================================================================
// The Window menu.

t_object *interface_gettopwindow(void)
{
    static method withnative = nullptr;  // looked up once the class exists
    if (!withnative)
        if (t_class *c = jwind_class())
            withnative = class_method(c, gensym("withnativehandle"));
    if (!withnative)
        return nullptr;
    // The front platform window: the desktop lists its windows back to front.
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    if (!mm || !mm->isThisTheMessageThread())
        return nullptr;
    auto &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents() - 1; i >= 0; i--) {
        juce::Component *c = desktop.getComponent(i);
        juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
        if (!peer || !c->isVisible())
            continue;
        if (void *wind = kro_native::fn_cast<void *(*)(void *, void *)>(withnative)(nullptr, peer->getNativeHandle()))
            return static_cast<t_object *>(wind);
    }
    return nullptr;
}

void interface_listwindows(t_object *menu, t_symbol *command)
{
    for (t_windowitem *x : s_windows)
        object_free(x);
    s_windows.clear();
    jmenu_clearcommands(menu, command);
    windowlist_traverse(as_method(collect_listed), &s_windows);
    std::stable_sort(s_windows.begin(), s_windows.end(),
                     [](t_windowitem *a, t_windowitem *b) { return windowitem_comparetitles(a, b) < 0; });
    for (t_windowitem *x : s_windows) {
        char title[WINDOWITEM_TITLEMAX];
        windowitem_makemenutitle(x, title);
        t_jmenuitem *item = nullptr;
        jmenu_addenum2(menu, command, title, &item);
        if (item)
            item->owner = kro_word(x->window);
    }
}

void interface_selectwindow_fromcmd(kro_int id)
{
    t_jmenuitem *item = jmenuitem_fromid(id);
    if (!item || !item->owner)
        return;
    // The menu may have stayed open while its window closed: only an owner
    // that still owns a window is touched.
    t_ownersearch search{reinterpret_cast<t_object *>(item->owner), false};
    windowlist_traverse(as_method(find_owner), &search);
    if (!search.found)
        return;
    t_object *wind = nullptr;  // owners answer "getwind" through the pointer
    object_method(search.owner, _common_symbols->s_getwind, &wind);
    if (!wind)
        return;
    if (jkeyboard_getcurrentmodifiers_realtime() & 8)
        object_method(wind, gensym("movetomainscreen"));
    object_method(wind, gensym("bringtofront"));
}
