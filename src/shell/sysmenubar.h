// sysmenubar.h - the native menu layer drawn with JUCE: the menu bar a window
// shows (a juce::MenuBarModel over the current bar) and the PopupMenu a
// menu model becomes.
//
// Before a menu is built for showing, "updatemenu" goes to the object bound
// to "kro" with the menu, so that its items are enabled, checked and filled
// first. A chosen item of the bar is handed to interface_process with the
// window the bar belongs to. Shortcuts read Ctrl for the command key: bit 0
// adds Shift, bit 1 Alt, bit 2 is dropped; glyph 23 is Backspace.
//
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <utility>

#include "shell/sysmenu.h"

// The shortcut text of an item ("Ctrl+Shift+K", "Ctrl+Backspace"; "" none).
juce::String sysmenu_shortcuttext(const t_sysmenuitem &item);
// The key press an item's shortcut stands for (invalid when it has none).
juce::KeyPress sysmenu_keypress(const t_sysmenuitem &item);

// A PopupMenu of the menu and its submenus; ids maps each toolkit item id
// (from 1) to its menu and 1-based position.
juce::PopupMenu sysmenu_topopup(t_sysmenu *menu, std::map<int, std::pair<t_sysmenu *, kro_int>> &ids, kro_int selected);

// The bar of one window: the menus of the current bar, Help last.
class SysMenuBarModel : public juce::MenuBarModel {
public:
    // window: the window object the bar's commands are for (not owned; may
    // be null); asked again on every choice.
    explicit SysMenuBarModel(std::function<t_object *()> window);
    ~SysMenuBarModel() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String &name) override;
    void menuItemSelected(int itemID, int topLevelMenuIndex) override;

    // Fits the menus to the bar's width: when they do not all fit, the
    // first ones that do are shown and a last title "»" holds the others
    // as submenus, so that every menu stays reachable in a narrow window.
    // Called whenever the bar is laid out.
    void fitTo(juce::MenuBarComponent &bar);
    // The overflow title.
    static juce::String overflowName();

private:
    std::function<t_object *()> window_;
    std::map<int, std::pair<t_sysmenu *, kro_int>> ids_;  // of the menu built last
    int shown_ = -1;  // menus shown by title before the overflow title; -1 all

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SysMenuBarModel)
};
