// editorplatform.cpp - the editor room's Linux bodies: the toolkit needs no
// start of its own, the parents menu is the menu layer's pop-up, and a device
// component joins the host's X11 window when there is a display.
#include "editor/editorplatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/sysmenu.h"

void editorplatform_toolkitstart(void) {}

const char *editorplatform_sansname(void) { return nullptr; }

kro_int editorplatform_parentsmenu(const std::vector<std::string> &items, kro_int top, kro_int left)
{
    t_sysmenu *menu = sysmenu_new(1266, "");
    if (!menu)
        return 0;
    for (const std::string &item : items)
        sysmenu_appendrawitem(menu, item.c_str());
    sysmenu_insert(menu, -1);
    const kro_int chosen = (sysmenu_popup(menu, top, left, 0) & 0xFFFF) % 0x8000;
    sysmenu_delete(1266);
    sysmenu_dispose(menu);
    return chosen;
}

void editorplatform_joinhost(juce::Component &c, void *hostWindow)
{
    c.setVisible(true);
    if (hostWindow && !juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        c.addToDesktop(0, hostWindow);
}
