// jpopupmenu.h - the popup-menu record of the drawing layer, the one hover
// listener of all menus and the look-and-feel that gives one menu its own
// colours and font.
//
// A t_jpopupmenu is a toolkit PopupMenu with a look-and-feel of its own (made
// by the first call that sets its colours, header colour or font; destroyed
// after the menu) and a list of hover listeners. There is one hover listener
// for the process (made by the first jpopupmenu_create or
// jpopupmenu_setitemcallback, never freed); every menu made by
// jpopupmenu_create has it. The toolkit's menus tell nobody which item is
// highlighted, so the look-and-feel a menu is shown with reports it: it sees
// every item drawn, with its highlight, and tells the menu's listeners once
// per change of the highlighted item (item id 0 and an empty text when the
// highlight leaves all items).
//
// Threads: main thread only; the listener and its callback are not guarded.
#pragma once

#include "kro/jgraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class JPopupMenuListener;
class JPopupMenuLookAndFeel;

// A popup menu.
struct _jpopupmenu {
    std::unique_ptr<juce::PopupMenu> menu;              /* the toolkit menu; owned */
    std::unique_ptr<JPopupMenuLookAndFeel> lookandfeel; /* the menu's own, or null; owned, freed after the menu */
    juce::Array<JPopupMenuListener *> listeners;        /* told of hovers; not owned */
};

// Hears which item of a menu is highlighted.
class JPopupMenuListener {
public:
    JPopupMenuListener() = default;
    virtual ~JPopupMenuListener() = default;

    // The callback and its data (either may be null: no calls).
    void setCallback(t_jpopupmenu_itemcallback fn, void *data);

    // The highlighted item of menu changed to the item with this text, id and
    // flags (0, an empty text and false flags: none). Calls the callback with
    // the text as UTF-8.
    virtual void mouseOverMenuItem(t_jpopupmenu *menu, const juce::String &text, int itemId, bool active,
                                   bool ticked, bool separator);
    // The mouse left the menu: nothing.
    virtual void mouseOutsideMenu(t_jpopupmenu *menu);

private:
    t_jpopupmenu_itemcallback callback = nullptr; /* null: hovers are ignored */
    void *callbackData = nullptr;                 /* passed back first; not owned */

    JUCE_DECLARE_NON_COPYABLE(JPopupMenuListener)
};

// The look-and-feel of one menu: its colours (by the toolkit's popup-menu
// colour ids), its font, and the reports of its highlighted item.
class JPopupMenuLookAndFeel : public juce::LookAndFeel_V4, private juce::AsyncUpdater {
public:
    // The look-and-feel reporting for menu (not owned; may be null: no reports).
    explicit JPopupMenuLookAndFeel(t_jpopupmenu *menu = nullptr);
    ~JPopupMenuLookAndFeel() override;

    // The menu whose items it draws and reports.
    void setMenu(t_jpopupmenu *menu);
    t_jpopupmenu *getMenu() const { return menu; }

    juce::Font getPopupMenuFont() override;
    // Copies the font's toolkit font; null is ignored.
    void setPopupMenuFont(t_jfont *font);

    void drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area, bool isHighlighted,
                                      const juce::PopupMenu::Item &item, const juce::PopupMenu::Options &) override;

    // Reports at once a highlight that left all items, if one is waiting
    // (the toolkit's message loop does it otherwise, once the paint is over).
    void flushHoverReport();

    // Look-and-feels of this class alive now (checks that menus free theirs).
    static int getNumInstances();

private:
    // An item drawn highlighted or not: a report when the highlight moved.
    void noteItem(const juce::PopupMenu::Item &item, bool highlighted);
    void report(const juce::String &text, int id, bool active, bool ticked, bool separator);
    void handleAsyncUpdate() override;

    t_jpopupmenu *menu;          /* the menu reported for; not owned */
    juce::Font popupMenuFont;    /* the menu's font */
    bool hovering = false;       /* an item was reported highlighted */
    int hoverId = 0;             /* its id */
    juce::String hoverText;      /* its text */
    bool leaving = false;        /* it was drawn plain since: none, unless another comes first */

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JPopupMenuLookAndFeel)
};

// The one hover listener, made on first use.
JPopupMenuListener &jpopupmenu_listener();

// The look-and-feel a menu is shown with: its own, else one shared by menus
// without one, set to report for this menu. Not owned.
JPopupMenuLookAndFeel &jpopupmenu_showinglookandfeel(t_jpopupmenu *menu);
