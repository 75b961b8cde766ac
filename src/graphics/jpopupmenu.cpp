// jpopupmenu.cpp - popup menus as records with their own look-and-feel and
// hover listeners; the one hover listener; reports of the highlighted item.
//
// Invariant: a menu's look-and-feel outlives the toolkit menu that points at
// it (the menu goes first when the record is destroyed).
// Threads: main thread only.
#include "graphics/jpopupmenu.h"

#include "graphics/jgraphics_internal.h"

namespace {

// The look-and-feel shared by menus shown without one of their own; gone
// with the toolkit's other singletons at shutdown.
struct SharedLookAndFeel : juce::DeletedAtShutdown {
    JPopupMenuLookAndFeel lookandfeel;
    ~SharedLookAndFeel() override;
};

SharedLookAndFeel *s_shared = nullptr; /* made on first use; owned by the shutdown list */
int s_lookandfeels = 0;                /* JPopupMenuLookAndFeel instances alive */

SharedLookAndFeel::~SharedLookAndFeel() { s_shared = nullptr; }

// The menu's own look-and-feel, made and set on the menu first when missing.
JPopupMenuLookAndFeel *own_lookandfeel(t_jpopupmenu *x)
{
    if (!x->lookandfeel) {
        x->lookandfeel = std::make_unique<JPopupMenuLookAndFeel>(x);
        x->menu->setLookAndFeel(x->lookandfeel.get());
    }
    return x->lookandfeel.get();
}

}  // namespace

// ==== The hover listener ====================================================

void JPopupMenuListener::setCallback(t_jpopupmenu_itemcallback fn, void *data)
{
    callback = fn;
    callbackData = data;
}

void JPopupMenuListener::mouseOverMenuItem(t_jpopupmenu *, const juce::String &text, int itemId, bool active,
                                           bool ticked, bool separator)
{
    if (callback)
        callback(callbackData, text.toRawUTF8(), itemId, active, ticked, separator);
}

void JPopupMenuListener::mouseOutsideMenu(t_jpopupmenu *) {}

JPopupMenuListener &jpopupmenu_listener()
{
    static JPopupMenuListener theListener;  // lives as long as the process
    return theListener;
}

// ==== The look-and-feel =====================================================

JPopupMenuLookAndFeel::JPopupMenuLookAndFeel(t_jpopupmenu *m)
    : menu(m), popupMenuFont(juce::LookAndFeel_V4::getPopupMenuFont())
{
    ++s_lookandfeels;
}

JPopupMenuLookAndFeel::~JPopupMenuLookAndFeel()
{
    jassert(menu == nullptr || menu->menu == nullptr || menu->lookandfeel.get() != this);  // its menu went first
    cancelPendingUpdate();
    --s_lookandfeels;
}

int JPopupMenuLookAndFeel::getNumInstances() { return s_lookandfeels; }

void JPopupMenuLookAndFeel::setMenu(t_jpopupmenu *m)
{
    if (menu == m)
        return;
    cancelPendingUpdate();
    menu = m;
    hovering = leaving = false;
}

juce::Font JPopupMenuLookAndFeel::getPopupMenuFont() { return popupMenuFont; }

void JPopupMenuLookAndFeel::setPopupMenuFont(t_jfont *font)
{
    if (font)
        popupMenuFont = font->font;
}

void JPopupMenuLookAndFeel::drawPopupMenuItemWithOptions(juce::Graphics &g, const juce::Rectangle<int> &area,
                                                         bool isHighlighted, const juce::PopupMenu::Item &item,
                                                         const juce::PopupMenu::Options &options)
{
    juce::LookAndFeel_V4::drawPopupMenuItemWithOptions(g, area, isHighlighted, item, options);
    noteItem(item, isHighlighted);
}

// The toolkit repaints both items when the highlight moves, in the order of
// the items: the old one may be drawn plain before the new one is drawn
// highlighted. So "none" waits until the paint is over, and is dropped when
// another item was highlighted meanwhile.
void JPopupMenuLookAndFeel::noteItem(const juce::PopupMenu::Item &item, bool highlighted)
{
    const bool same = hovering && item.itemID == hoverId && item.text == hoverText;
    if (highlighted) {
        leaving = false;
        if (same)
            return;
        hovering = true;
        hoverId = item.itemID;
        hoverText = item.text;
        report(item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator);
    } else if (same && !leaving) {
        leaving = true;
        if (juce::MessageManager::getInstanceWithoutCreating())  // else at the next flush
            triggerAsyncUpdate();
    }
}

void JPopupMenuLookAndFeel::flushHoverReport()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void JPopupMenuLookAndFeel::handleAsyncUpdate()
{
    if (!leaving)
        return;
    leaving = hovering = false;
    hoverId = 0;
    hoverText.clear();
    report({}, 0, false, false, false);
}

void JPopupMenuLookAndFeel::report(const juce::String &text, int id, bool active, bool ticked, bool separator)
{
    if (!menu)
        return;
    const juce::Array<JPopupMenuListener *> listeners = menu->listeners;  // a callback may change the list
    for (JPopupMenuListener *listener : listeners)
        listener->mouseOverMenuItem(menu, text, id, active, ticked, separator);
}

JPopupMenuLookAndFeel &jpopupmenu_showinglookandfeel(t_jpopupmenu *menu)
{
    if (menu && menu->lookandfeel)
        return *menu->lookandfeel;
    if (!s_shared)
        s_shared = new SharedLookAndFeel;
    s_shared->lookandfeel.setMenu(menu);
    return s_shared->lookandfeel;
}

// ==== Menus =================================================================

t_jpopupmenu *jpopupmenu_create(void)
{
    try {
        auto x = std::make_unique<_jpopupmenu>();
        x->menu = std::make_unique<juce::PopupMenu>();
        x->listeners.add(&jpopupmenu_listener());
        return x.release();
    } catch (...) {
        return nullptr;
    }
}

void jpopupmenu_destroy(t_jpopupmenu *menu)
{
    if (!menu)
        return;
    menu->listeners.removeFirstMatchingValue(&jpopupmenu_listener());
    if (s_shared && s_shared->lookandfeel.getMenu() == menu)
        s_shared->lookandfeel.setMenu(nullptr);  // shown with the shared one: forgotten there
    menu->menu.reset();         // first the menu, which points at its look-and-feel,
    menu->lookandfeel.reset();  // then the look-and-feel
    delete menu;
}

void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback fn, void *arg) { jpopupmenu_listener().setCallback(fn, arg); }

void jpopupmenu_setcolors(t_jpopupmenu *menu, t_jrgba text, t_jrgba bg, t_jrgba highlightedtext,
                          t_jrgba highlightedbg)
{
    if (!menu)
        return;
    using M = juce::PopupMenu;
    JPopupMenuLookAndFeel *look = own_lookandfeel(menu);
    look->setColour(M::textColourId, juce_color_from_jrgba(text));
    look->setColour(M::backgroundColourId, juce_color_from_jrgba(bg));
    look->setColour(M::highlightedTextColourId, juce_color_from_jrgba(highlightedtext));
    look->setColour(M::highlightedBackgroundColourId, juce_color_from_jrgba(highlightedbg));
}

void jpopupmenu_setheadercolor(t_jpopupmenu *menu, t_jrgba color)
{
    if (menu)
        own_lookandfeel(menu)->setColour(juce::PopupMenu::headerTextColourId, juce_color_from_jrgba(color));
}

void jpopupmenu_setfont(t_jpopupmenu *menu, t_jfont *font)
{
    if (menu && font)
        own_lookandfeel(menu)->setPopupMenuFont(font);
}
