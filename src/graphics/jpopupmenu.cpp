// jpopupmenu.cpp - popup menus as records with their own look-and-feel and
// hover listeners; the one hover listener; reports of the highlighted item.
//
// Invariant: a menu's look-and-feel outlives the toolkit menu that points at
// it (the menu goes first when the record is destroyed).
// Threads: main thread only.
#include "graphics/jpopupmenu.h"

#include "graphics/jgraphics_internal.h"
#include "graphics/popupmenuhooks.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "platform/display.h"

t_popupmenuhooks kro_popupmenuhooks = {};

namespace {

// The look-and-feel shared by menus shown without one of their own; gone
// with the toolkit's other singletons at shutdown.
struct SharedLookAndFeel : juce::DeletedAtShutdown {
    JPopupMenuLookAndFeel lookandfeel;
    ~SharedLookAndFeel() override;
};

SharedLookAndFeel *s_shared_look = nullptr; /* made on first use; owned by the shutdown list */
int s_lookandfeels = 0;                /* JPopupMenuLookAndFeel instances alive */

SharedLookAndFeel::~SharedLookAndFeel() { s_shared_look = nullptr; }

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
    if (!s_shared_look)
        s_shared_look = new SharedLookAndFeel;
    s_shared_look->lookandfeel.setMenu(menu);
    return s_shared_look->lookandfeel;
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
    if (s_shared_look && s_shared_look->lookandfeel.getMenu() == menu)
        s_shared_look->lookandfeel.setMenu(nullptr);  // shown with the shared one: forgotten there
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

// ==== Items ================================================================

void jpopupmenu_clear(t_jpopupmenu *menu)
{
    if (menu)
        menu->menu->clear();
}

void jpopupmenu_additem(t_jpopupmenu *menu, kro_int id, const char *utf8, t_jrgba *textcolor, kro_int checked,
                        kro_int disabled, t_jsurface *icon)
{
    jassert(id != 0);  // 0 means that nothing was chosen
    if (!menu)
        return;
    juce::PopupMenu::Item item(juce::String::fromUTF8(utf8 ? utf8 : ""));
    item.itemID = int(id);
    item.isEnabled = disabled == 0;
    item.isTicked = checked != 0;
    if (textcolor)
        item.colour = juce_color_from_jrgba(*textcolor);
    if (juce::Image *image = icon ? jgraphics_surface_get_juce_image(icon) : nullptr) {
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage(*image);
        item.image = std::move(drawable);
    }
    menu->menu->addItem(std::move(item));
}

void jpopupmenu_addsubmenu(t_jpopupmenu *menu, const char *utf8, t_jpopupmenu *sub, kro_int disabled)
{
    if (menu && sub)  // the toolkit keeps a copy: sub stays the caller's
        menu->menu->addSubMenu(juce::String::fromUTF8(utf8 ? utf8 : ""), *sub->menu, disabled == 0);
}

void jpopupmenu_addseperator(t_jpopupmenu *menu)
{
    if (menu)
        menu->menu->addSeparator();
}

void jpopupmenu_addheader(t_jpopupmenu *menu, const char *utf8)
{
    if (menu)
        menu->menu->addSectionHeader(juce::String::fromUTF8(utf8 ? utf8 : ""));
}

void jpopupmenu_addownerdrawitem(t_jpopupmenu *, kro_int, t_object *) {}

// ==== Showing ==============================================================

// Shows the menu modally against the screen area; the chosen id, or 0.
static kro_int show_against(t_jpopupmenu *menu, juce::Rectangle<int> area, kro_int defitemid)
{
    if (!menu || !display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return 0;
    JPopupMenuLookAndFeel &look = jpopupmenu_showinglookandfeel(menu);
    menu->menu->setLookAndFeel(&look);
    auto options = juce::PopupMenu::Options().withTargetScreenArea(area).withItemThatMustBeVisible(int(defitemid));
    const int chosen = menu->menu->showMenu(options);
    look.flushHoverReport();
    if (!menu->lookandfeel)
        menu->menu->setLookAndFeel(nullptr);  // the shared one is only lent
    return chosen;
}

kro_int jpopupmenu_popup(t_jpopupmenu *menu, t_pt screen, kro_int defitemid)
{
    return show_against(menu, {int(screen.x), int(screen.y), 1, 1}, defitemid);
}

// The box's rectangle in the view and its top-left on screen.
static bool box_on_screen(t_object *box, t_object *view, kro_int xoffset, t_rect *r, kro_int *sx, kro_int *sy)
{
    if (!box || !view)
        return false;
    *r = {0, 0, 0, 0};
    kro_upcall(kro_popupmenuhooks.jbox_get_rect_for_view, box, view, r);
    r->x += double(xoffset);
    double x = r->x, y = r->y;
    *sx = *sy = 0;
    object_method(view, gensym("canvastoscreen"), &x, &y, sx, sy);
    return true;
}

kro_int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view, kro_int defitemid)
{
    t_rect r;
    kro_int sx, sy;
    if (!box_on_screen(box, view, 0, &r, &sx, &sy))
        return 0;
    return show_against(menu, {int(sx), int(sy), int(r.width), int(r.height)}, defitemid);
}

kro_int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, t_object *box, t_object *view, kro_int xoffset,
                                  kro_int defitemid)
{
    t_rect r, work;
    kro_int sx, sy;
    if (!box_on_screen(box, view, xoffset, &r, &sx, &sy))
        return 0;
    // Reaching down to the bottom of the work area leaves no room below:
    // the menu opens above the box.
    jmonitor_getdisplayrect_forpoint(1, t_pt{double(sx), double(sy)}, &work);
    const int bottom = int(work.y + work.height);
    return show_against(menu, {int(sx), int(sy), int(r.width), std::max(1, bottom - int(sy))}, defitemid);
}

kro_int jpopupmenu_popuptexts(kro_int count, const char *const *texts)
{
    if (count <= 0)
        return 0;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu)
        return 0;
    if (t_jfont *font = jfont_create_from_krofont(1, 10)) {
        jpopupmenu_setfont(menu, font);
        jfont_destroy(font);
    }
    for (kro_int i = 0; i < count; i++)
        jpopupmenu_additem(menu, i + 1, texts[i], nullptr, 0, 0, nullptr);
    kro_int mx = 0, my = 0;
    jmouse_getposition_global(&mx, &my);
    const kro_int chosen = jpopupmenu_popup(menu, t_pt{double(mx - 50), double(my)}, 0) & 0x7FFF;
    jpopupmenu_destroy(menu);
    return chosen >= 1 && chosen <= count ? chosen : 0;
}
