// portmenu.cpp - the menu of MIDI ports that a MIDI object's double-click
// pops up: one item per text, the current one checked, shown with its left
// edge 50 pixels left of the mouse and the checked item under it.
//
// Without a display there is no menu: the choice is "cancelled".
//
// Main thread only (the menu runs a modal loop).
#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/portmenu.h"

namespace {

constexpr int k_item_height = 12;  // pixels per item, to put the checked one under the mouse

bool can_show_menu()
{
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm && mm->isThisTheMessageThread() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
}

}  // namespace

kro_int sysmidi_popupchoose(const char *const *items, kro_int count, kro_int checked)
{
    if (!can_show_menu() || count < 1)
        return -1;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    bool all = std::strcmp(items[0], "All Devices by Channel") == 0;
    for (kro_int i = 0; i < count; i++) {
        menu.addItem(int(i + 1), juce::String::fromUTF8(items[i]), true, i == checked);
        if (i == 0 && all)
            menu.addSeparator();
    }
    juce::Point<int> mouse = juce::Desktop::getMousePosition();
    auto area = juce::Rectangle<int>(mouse.x - 50, mouse.y - int(checked) * k_item_height, 1, 1);
#if JUCE_MODAL_LOOPS_PERMITTED
    int result = menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(area));
#else
    int result = 0;
#endif
    return result > 0 ? result - 1 : -1;
}
