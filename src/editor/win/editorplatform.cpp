// editorplatform.cpp - the editor room's Windows bodies: the toolkit is handed
// the program's module and draws "Tahoma" by default, the parents menu is a
// Win32 pop-up whose items carry their place as command id, and a device
// component becomes a child window of the host's window.
#include "editor/editorplatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <windows.h>

#include "shell/sysmenu.h"

void editorplatform_toolkitstart(void)
{
    juce::Process::setCurrentModuleInstanceHandle(GetModuleHandleA(nullptr));
    juce::initialiseJuce_GUI();
}

const char *editorplatform_sansname(void) { return "Tahoma"; }

kro_int editorplatform_parentsmenu(const std::vector<std::string> &items, kro_int top, kro_int left)
{
    t_sysmenu *menu = sysmenu_new(1266, "");
    if (!menu)
        return 0;
    for (size_t k = 1; k <= items.size() && k <= 0x7FFF; k++) {
        sysmenu_appenditem(menu, items[k - 1].c_str());
        sysmenu_cmdid_set(menu, int16_t(k), uint32_t(k));
    }
    const kro_int chosen = kro_int(sysmenu_cmdid_popup(menu, top, left, 0) & 0x7FFF);
    sysmenu_dispose(menu);
    return chosen;
}

// The component gets a native window of its own, which then becomes a plain
// child of the host's window (no pop-up style, no system menu).
void editorplatform_joinhost(juce::Component &c, void *hostWindow)
{
    c.addToDesktop(0);
    if (juce::ComponentPeer *peer = c.getPeer()) {
        HWND window = static_cast<HWND>(peer->getNativeHandle());
        const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
        SetWindowLongPtrW(window, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP | WS_CHILD | WS_SYSMENU)) | WS_CHILD);
        SetParent(window, static_cast<HWND>(hostWindow));
    }
    if (hostWindow)
        c.setVisible(true);
}
