// shellplatform.cpp - the shell's platform half on Linux: the toolkit's
// alert window asks the questions, the toolkit's menu bar over the menu
// layer's model is each window's bar, item texts are kept as given and a
// shortcut text reads the control key too.
#include "shell/shellplatform.h"

#include <cstring>

#include "shell/jmenu_internal.h"
#include "shell/jwind_internal.h"
#include "shell/sysmenubar.h"
#include "shell/toplevelwindow.h"

void shellplatform_install(shellhooks_table *) {}

bool shellplatform_attachmenubar(KroTopLevelWindow &window, t_object *wind)
{
    window.menuBarModel = std::make_unique<SysMenuBarModel>([wind] { return wind; });
    window.setMenuBar(window.menuBarModel.get());
    return true;
}

void shellplatform_detachmenubar(KroTopLevelWindow &window)
{
    window.setMenuBar(nullptr);
    window.menuBarModel.reset();
}

bool shellplatform_zneighbour(t_object *, int, t_object **) { return false; }

void jmenu_parseshortcut(const char *text, t_jshortcut *out)
{
    *out = {};
    if (!text || !*text)
        return;
    if (std::strstr(text, "shift"))
        out->modifiers |= 1;
    if (std::strstr(text, "alt") || std::strstr(text, "opt"))
        out->modifiers |= 2;
    if (std::strstr(text, "ctrl"))
        out->modifiers |= 4;
    if (std::strstr(text, "del")) {
        out->key = 9;
        out->glyph = 23;
    } else {
        out->key = static_cast<unsigned char>(text[std::strlen(text) - 1]);
    }
    out->kind = 1;
}

void shellplatform_appenditem(t_sysmenu *menu, const t_jmenuitem *, const char *text)
{
    if (text && std::strcmp(text, "-") == 0)
        sysmenu_appendseparator(menu);
    else
        sysmenu_appenditem(menu, text);
}

void shellplatform_itemtext(const t_jmenuitem *item, char *text)
{
    sysmenu_gettext(reinterpret_cast<t_jmenu *>(item->menu)->sysmenu, item->position, text);
}

void shellplatform_setitemtext(const t_jmenuitem *item, const char *text)
{
    sysmenu_settext(reinterpret_cast<t_jmenu *>(item->menu)->sysmenu, item->position, text);
}

void shellplatform_menusread(void) {}
