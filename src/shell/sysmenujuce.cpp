// sysmenujuce.cpp - the native menu layer drawn with JUCE (shell/sysmenubar.h):
// PopupMenus made from the menu model, the pop-up chooser and the bar model
// of each window. The platform icons that items may carry are the colour
// swatches 143 to 159 of the colour menu, drawn here as bars.
//
// Without a display (or off the message thread) the default chooser answers
// "nothing chosen". Main thread only.
#include "shell/sysmenubar.h"

#include <set>

#include "kro/jgraphics.h"
#include "kro/jwind.h"
#include "shell/jmenu.h"

namespace {

std::set<SysMenuBarModel *> s_models;  // live bar models; not owned
t_sysmenu_chooser s_chooser;           // the tests' chooser, or empty

bool can_show_popup()
{
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm && mm->isThisTheMessageThread() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
}

// A menu that closes leaves its pixels on the windows it covered until they
// paint again. The server asks them to (an expose event), but a chosen
// command that talks to the server first (a window opened, say) has Xlib read
// that request into its own queue, where the toolkit looks only when more
// data arrives: the next pointer motion. So once a menu is down every window
// of the program is asked to paint, by the toolkit's own timer, whatever the
// server says. A menu run in a modal loop is still on screen when the loop
// returns (the toolkit deletes it later): it is hidden here first.
void repaint_under_menus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    auto &desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); i++)
        if (juce::Component *c = desktop.getComponent(i); c && c->isVisible())
            c->repaint();
}

// The platform icons of the colour menu: 143 and 144 stand for the class's
// own colour (a frame only), 145 to 159 for the box colours 1 to 15, the
// numbers its command applies (an item's position less 2). Such an item
// shows its colour as a bar across the menu's width.
constexpr kro_int k_first_swatch = 143, k_last_swatch = 159;

class SwatchItem : public juce::PopupMenu::CustomComponent {
public:
    SwatchItem(juce::Colour c, bool framed, bool on) : colour(c), frameOnly(framed), enabled(on) {}

    void getIdealSize(int &width, int &height) override
    {
        width = 120;
        height = 14;
    }

    void paint(juce::Graphics &g) override
    {
        if (isItemHighlighted() && enabled)
            g.fillAll(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        const auto bar = getLocalBounds().reduced(12, 3).toFloat();
        const float alpha = enabled ? 1.0f : 0.4f;
        if (!frameOnly) {
            g.setColour(colour.withMultipliedAlpha(alpha));
            g.fillRect(bar);
        }
        g.setColour(juce::Colours::grey.withMultipliedAlpha(alpha));
        g.drawRect(bar, 1.0f);
    }

private:
    juce::Colour colour;  // the bar's fill
    bool frameOnly;       // the class's own colour: no fill
    bool enabled;         // the item's state when the menu opened
};

bool is_swatch(const t_sysmenuitem &it) { return it.icon >= k_first_swatch && it.icon <= k_last_swatch; }

juce::ReferenceCountedObjectPtr<juce::PopupMenu::CustomComponent> swatch_item(const t_sysmenuitem &it)
{
    const kro_int number = it.icon - (k_first_swatch + 1);
    t_jrgba c{0, 0, 0, 1};
    if (number > 0)
        set_jrgba_from_boxcolor_index(number, &c);
    const juce::Colour colour = juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), 1.0f);
    return new SwatchItem(colour, number <= 0, it.enabled != 0);
}

void add_items(juce::PopupMenu &out, t_sysmenu *menu, std::map<int, std::pair<t_sysmenu *, kro_int>> &ids, int depth)
{
    const std::vector<t_sysmenuitem> &items = sysmenu_items(menu);
    for (size_t i = 0; i < items.size(); i++) {
        const t_sysmenuitem &it = items[i];
        if (it.separator) {
            out.addSeparator();
            continue;
        }
        if (it.submenu && depth < 16) {
            sysmenu_update(it.submenu);
            juce::PopupMenu sub;
            add_items(sub, it.submenu, ids, depth + 1);
            out.addSubMenu(juce::String::fromUTF8(it.text.c_str()), sub, it.enabled);
            continue;
        }
        int id = int(ids.size()) + 1;
        ids[id] = {menu, kro_int(i + 1)};
        juce::PopupMenu::Item item(juce::String::fromUTF8(it.text.c_str()));
        item.itemID = id;
        item.isEnabled = it.enabled;
        item.isTicked = it.mark != 0;
        item.shortcutKeyDescription = sysmenu_shortcuttext(it);
        if (is_swatch(it))
            item.customComponent = swatch_item(it);
        out.addItem(item);
    }
}

t_sysmenuchoice default_chooser(t_sysmenu *menu, kro_int x, kro_int y, kro_int selected)
{
    if (!can_show_popup())
        return {};
    std::map<int, std::pair<t_sysmenu *, kro_int>> ids;
    juce::PopupMenu popup = sysmenu_topopup(menu, ids, selected);
#if JUCE_MODAL_LOOPS_PERMITTED
    auto options = juce::PopupMenu::Options().withTargetScreenArea({int(x), int(y), 1, 1});
    for (auto &entry : ids)
        if (entry.second.first == menu && entry.second.second == selected)
            options = options.withItemThatMustBeVisible(entry.first);
    int result = popup.showMenu(options);
    repaint_under_menus();
#else
    int result = 0;
#endif
    auto found = ids.find(result);
    if (found == ids.end())
        return {};
    return {found->second.first, found->second.second};
}

}  // namespace

// The delete glyph names the Delete key, with only the modifiers its text
// gave; every other key goes with Ctrl, as the Command key of the menus.
juce::String sysmenu_shortcuttext(const t_sysmenuitem &item)
{
    if (!item.key && !item.glyph)
        return {};
    const bool del = item.glyph == 23;
    juce::String text = !del || (item.modifiers & 4) ? "Ctrl+" : "";
    if (item.modifiers & 1)
        text << "Shift+";
    if (item.modifiers & 2)
        text << "Alt+";
    if (del)
        return text + "Delete";
    return text + juce::String::charToString(juce::juce_wchar(item.key)).toUpperCase();
}

juce::KeyPress sysmenu_keypress(const t_sysmenuitem &item)
{
    if (!item.key && !item.glyph)
        return {};
    int mods = juce::ModifierKeys::ctrlModifier;
    if (item.modifiers & 1)
        mods |= juce::ModifierKeys::shiftModifier;
    if (item.modifiers & 2)
        mods |= juce::ModifierKeys::altModifier;
    int code = item.glyph == 23 ? juce::KeyPress::backspaceKey : int(juce::CharacterFunctions::toUpperCase(juce::juce_wchar(item.key)));
    return juce::KeyPress(code, juce::ModifierKeys(mods), 0);
}

juce::PopupMenu sysmenu_topopup(t_sysmenu *menu, std::map<int, std::pair<t_sysmenu *, kro_int>> &ids, kro_int selected)
{
    juce::PopupMenu out;
    add_items(out, menu, ids, 0);
    (void)selected;  // the chooser shows it
    return out;
}

t_sysmenuchoice sysmenu_choose(t_sysmenu *menu, kro_int x, kro_int y, kro_int selected)
{
    sysmenu_update(menu);
    return s_chooser ? s_chooser(menu, x, y, selected) : default_chooser(menu, x, y, selected);
}

void sysmenu_set_chooser(t_sysmenu_chooser chooser) { s_chooser = std::move(chooser); }

void sysmenubar_redrawall()
{
    for (SysMenuBarModel *m : s_models)
        m->menuItemsChanged();
}

//==============================================================================

SysMenuBarModel::SysMenuBarModel(std::function<t_object *()> window) : window_(std::move(window)) { s_models.insert(this); }

SysMenuBarModel::~SysMenuBarModel() { s_models.erase(this); }

juce::String SysMenuBarModel::overflowName() { return juce::String::fromUTF8("\xc2\xbb"); }

juce::StringArray SysMenuBarModel::getMenuBarNames()
{
    juce::StringArray names;
    for (t_sysmenu *m : sysmenu_barmenus())
        names.add(juce::String::fromUTF8(sysmenu_title(m).c_str()));
    if (shown_ >= 0 && shown_ < names.size()) {
        names.removeRange(shown_, names.size() - shown_);
        names.add(overflowName());
    }
    return names;
}

juce::PopupMenu SysMenuBarModel::getMenuForIndex(int index, const juce::String &)
{
    std::vector<t_sysmenu *> menus = sysmenu_barmenus();
    if (index < 0 || size_t(index) >= menus.size())
        return {};
    ids_.clear();
    if (shown_ >= 0 && index == shown_) {  // the overflow title: the rest as submenus
        juce::PopupMenu rest;
        for (size_t i = size_t(shown_); i < menus.size(); i++) {
            sysmenu_update(menus[i]);
            rest.addSubMenu(juce::String::fromUTF8(sysmenu_title(menus[i]).c_str()),
                            sysmenu_topopup(menus[i], ids_, 0));
        }
        return rest;
    }
    sysmenu_update(menus[size_t(index)]);
    return sysmenu_topopup(menus[size_t(index)], ids_, 0);
}

void SysMenuBarModel::fitTo(juce::MenuBarComponent &bar)
{
    std::vector<t_sysmenu *> menus = sysmenu_barmenus();
    auto &lf = bar.getLookAndFeel();
    std::vector<int> widths;
    int all = 0;
    for (size_t i = 0; i < menus.size(); i++) {
        const juce::String name = juce::String::fromUTF8(sysmenu_title(menus[i]).c_str());
        widths.push_back(lf.getMenuBarItemWidth(bar, int(i), name));
        all += widths.back();
    }
    int shown = -1;
    if (all > bar.getWidth()) {
        const int room = bar.getWidth() - lf.getMenuBarItemWidth(bar, int(menus.size()), overflowName());
        shown = 0;
        for (int used = 0; size_t(shown) < widths.size() && used + widths[size_t(shown)] <= room; shown++)
            used += widths[size_t(shown)];
    }
    if (shown != shown_) {
        shown_ = shown;
        menuItemsChanged();
    }
}

void SysMenuBarModel::menuItemSelected(int itemID, int)
{
    auto found = ids_.find(itemID);
    if (found == ids_.end())
        return;
    uint32_t cmd = sysmenu_cmdid_get(found->second.first, int16_t(found->second.second));
    repaint_under_menus();
    if (cmd)
        interface_process(kro_int(cmd), window_ ? window_() : nullptr);
}
