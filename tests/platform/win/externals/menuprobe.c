/*
 * menuprobe.c - a test external for the Windows program: the class
 * "menuprobe" opens and chooses menus of the window in front the way the
 * system does for a user, and says what they hold.
 *
 *   front TITLE      waits (every 100 ms, at most 20 s) until the window in
 *                    front is titled TITLE, posts "front: TITLE" (or
 *                    "front: <title> (waited for TITLE)"), then bangs
 *   open MENU        sends the window in front WM_INITMENUPOPUP for the menu
 *                    of its bar titled MENU (the notice a menu gets before it
 *                    opens), then posts "MENU:" and a line for each item: its
 *                    text ("-" for a separator, "(no text)" for none), its
 *                    shortcut text in brackets, "grey" when disabled and
 *                    "bitmap" when it shows one
 *   choose MENU ITEM sends the window in front WM_COMMAND with the id of the
 *                    item ITEM of its menu MENU, as choosing it does
 *
 * Everything runs on the main thread (the messages come from the document's
 * load and from its own bangs).
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "kro.h"
#include "menulabel.h"

enum { TRIES = 200, PERIOD_MS = 100 };

typedef struct _menuprobe {
    t_object m_obj;
    t_outlet *m_out;
    t_clock *m_clock;   /* the next look for the window in front */
    t_symbol *m_title;  /* the title waited for */
    int m_tries;        /* looks left */
} t_menuprobe;

static t_class *s_menuprobe_class;

static void front_title(char *title, int size)
{
    HWND front = GetForegroundWindow();
    title[0] = 0;
    if (front)
        GetWindowTextA(front, title, size);
}

/* The pop-up of the bar of the window in front titled name, and its position. */
static HMENU find_menu(const char *name, HWND *window, UINT *position)
{
    HWND front = GetForegroundWindow();
    HMENU bar = front ? GetMenu(front) : NULL;
    int count = bar ? GetMenuItemCount(bar) : 0;
    *window = front;
    for (int i = 0; i < count; i++) {
        char label[256], shown[256];
        if (GetMenuStringA(bar, (UINT)i, label, sizeof label, MF_BYPOSITION) <= 0)
            continue;
        plain(label, shown);
        if (strcmp(shown, name) == 0) {
            *position = (UINT)i;
            return GetSubMenu(bar, i);
        }
    }
    return NULL;
}

static void menuprobe_look(t_menuprobe *x)
{
    char title[256];
    front_title(title, sizeof title);
    if (strcmp(title, x->m_title->s_name) != 0 && --x->m_tries > 0) {
        clock_delay(x->m_clock, PERIOD_MS);
        return;
    }
    if (strcmp(title, x->m_title->s_name) == 0)
        post("front: %s", title);
    else
        post("front: %s (waited for %s)", title, x->m_title->s_name);
    outlet_bang(x->m_out);
}

/* Clocks may fire on the scheduler's thread: the look goes to the main thread. */
static void menuprobe_tick(t_menuprobe *x) { defer_low(x, (method)menuprobe_look, NULL, 0, NULL); }

static void menuprobe_front(t_menuprobe *x, t_symbol *title)
{
    x->m_title = title;
    x->m_tries = TRIES;
    defer_low(x, (method)menuprobe_look, NULL, 0, NULL);
}

static void menuprobe_open(t_menuprobe *x, t_symbol *name)
{
    HWND window;
    UINT position = 0;
    HMENU menu = find_menu(name->s_name, &window, &position);
    if (!menu) {
        post("menuprobe: no menu %s in the window in front", name->s_name);
        return;
    }
    SendMessageA(window, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(position, FALSE));
    post("%s:", name->s_name);
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; i++) {
        MENUITEMINFOA info;
        char label[256] = "", shown[256], line[400];
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_BITMAP | MIIM_STRING;
        info.dwTypeData = label;
        info.cch = sizeof label;
        if (!GetMenuItemInfoA(menu, (UINT)i, TRUE, &info))
            continue;
        if (info.fType & MFT_SEPARATOR) {
            post("-");
            continue;
        }
        char *tab = strchr(label, '\t');
        if (tab)
            *tab++ = 0;
        plain(label, shown);
        snprintf(line, sizeof line, "%s%s%s%s%s", shown[0] ? shown : "(no text)", tab ? " [" : "", tab ? tab : "",
                 tab ? "]" : "", (info.fState & MFS_GRAYED) ? " grey" : "");
        if (info.hbmpItem)
            strcat(line, " bitmap");
        post("%s", line);
    }
}

static void menuprobe_choose(t_menuprobe *x, t_symbol *name, t_symbol *item)
{
    HWND window;
    UINT position = 0;
    HMENU menu = find_menu(name->s_name, &window, &position);
    int count = menu ? GetMenuItemCount(menu) : 0;
    for (int i = 0; i < count; i++) {
        char label[256], shown[256];
        if (GetMenuStringA(menu, (UINT)i, label, sizeof label, MF_BYPOSITION) <= 0)
            continue;
        char *tab = strchr(label, '\t');
        if (tab)
            *tab = 0;
        plain(label, shown);
        if (strcmp(shown, item->s_name) == 0) {
            SendMessageA(window, WM_COMMAND, MAKEWPARAM(GetMenuItemID(menu, i), 0), 0);
            return;
        }
    }
    post("menuprobe: no item %s in the menu %s", item->s_name, name->s_name);
}

static void *menuprobe_new(void)
{
    t_menuprobe *x = (t_menuprobe *)object_alloc(s_menuprobe_class);
    if (!x)
        return NULL;
    x->m_out = outlet_new(x, NULL);
    x->m_clock = clock_new(x, (method)menuprobe_tick);
    x->m_title = gensym("");
    x->m_tries = 0;
    return x;
}

static void menuprobe_free(t_menuprobe *x) { object_free(x->m_clock); }

int main(void *bundle)
{
    (void)bundle;
    s_menuprobe_class = class_new("menuprobe", (method)menuprobe_new, (method)menuprobe_free,
                                  sizeof(t_menuprobe), NULL, 0);
    class_addmethod(s_menuprobe_class, (method)menuprobe_front, "front", A_SYM, 0);
    class_addmethod(s_menuprobe_class, (method)menuprobe_open, "open", A_SYM, 0);
    class_addmethod(s_menuprobe_class, (method)menuprobe_choose, "choose", A_SYM, A_SYM, 0);
    class_register(gensym("box"), s_menuprobe_class);
    return 0;
}
