// patchertoolbarcomponent.cpp - the patcher toolbar, its buttons, its items
// and the caption bubble (editor/patchertoolbarcomponent.h).
// Main thread only.
#include "editor/patchertoolbarcomponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/patcherframecomponent.h"
#include "graphics/imagedecode.h"
#include "graphics/svgxml.h"
#include "kro/attrargs.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "shell/lookandfeel.h"
#include "files/path_internal.h"

namespace {

// Fills a toolbar from a registered list of items, keeps its buttons in step with the commands
// behind them, and turns clicks into item actions. The toolbar owns a factory, and an item's id is
// its position in the factory's list plus one, which is how buttons, clicks and refreshes find
// their item again. A refresh asks for each item's status while the toolbar is active or the mouse
// is inside, and otherwise disables the buttons. Activation, hovering, visibility and resizing
// each cause one, and a timer runs while the toolbar is visible and active. A button shows its
// caption in a separate small window while hovered.
constexpr int k_refresh_ms = 333;  // state refresh while active

juce::String text_of(t_symbol *s) { return s ? juce::String::fromUTF8(s->s_name) : juce::String(); }

// A null symbol and an empty one both count as no text, which is what lets callers fall back from
// caption to label.
bool has_text(t_symbol *s) { return s && *s->s_name; }

// The mark of an item name: -1 separator, -2 spacer, -3 flexible spacer, 0 none.
int mark_of(t_symbol *name)
{
    if (!name)
        return 0;
    if (!std::strcmp(name->s_name, "-"))
        return juce::ToolbarItemFactory::separatorBarId;
    if (!std::strcmp(name->s_name, " "))
        return juce::ToolbarItemFactory::spacerId;
    if (!std::strcmp(name->s_name, "--"))
        return juce::ToolbarItemFactory::flexibleSpacerId;
    return 0;
}

juce::Font caption_font()
{
    t_symbol *name = preferences_getsym(gensym("system_fontname"));
    return juce::Font(has_text(name) ? text_of(name) : juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold);
}

// The image file of an icon name in the search path, or null.
std::unique_ptr<juce::Drawable> load_icon(t_symbol *name)
{
    if (!has_text(name))
        return nullptr;
    char file[KRO_PATH_MAX];
    // Symbols are shared, so the lookup works on a bounded copy and not on the symbol's own text.
    std::snprintf(file, sizeof file, "%s", name->s_name);
    int16_t path = 0;
    t_fourcc type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0)
        return nullptr;
    char native[KRO_PATH_MAX];
    if (path_tonativename(path, file, native) != 0)
        return nullptr;
    std::vector<char> bytes;
    if (!imagedecode_readfile(native, file, bytes))
        return nullptr;
    // The bytes are tried as a bitmap first, and as SVG only when that yields no valid image. If
    // both fail the result is null and the caller chooses the substitute.
    juce::Image image = imagedecode_bytes(bytes.data(), bytes.size(), file);
    if (image.isValid())
        return std::make_unique<juce::DrawableImage>(image);
    auto svg = svgxml_parse(bytes.data(), bytes.size(), file);
    return svg ? svgxml_drawable(*svg, file) : nullptr;
}

// s as dark slate grey text in a box just its size, drawn at that size.
std::unique_ptr<juce::Drawable> text_drawable(const juce::String &s)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain);
    auto text = std::make_unique<juce::DrawableText>();
    text->setText(s);
    text->setFont(font, true);
    text->setColour(juce::Colours::darkslategrey);
    // The box is measured from the text, as text_icon_width later reads the button's width back
    // from it. A string 31 wide gets a box 33 wide.
    const float w = float(font.getStringWidth(s) + 2), h = std::ceil(font.getHeight());
    text->setBoundingBox(juce::Parallelogram<float>({0.0f, 0.0f, w, h}));
    text->setJustification(juce::Justification::centred);
    return text;
}

// The icon, or its name as text.
std::unique_ptr<juce::Drawable> icon_or_text(t_symbol *name)
{
    if (auto d = load_icon(name))
        return d;
    return text_drawable(text_of(name));
}

// The width a text icon needs in a button: its text and a margin each side.
int text_icon_width(juce::Drawable *d)
{
    // A picture, or no drawable at all, gives 0, so the button is then as wide as the toolbar is
    // deep. A text box 33 wide asks for 45, which wins over a depth of 30.
    auto *text = dynamic_cast<juce::DrawableText *>(d);
    return text ? int(std::ceil(text->getDrawableBounds().getWidth())) + 12 : 0;
}

}  // namespace

//==============================================================================
// The caption.

ToolbarCaptionComponent::ToolbarCaptionComponent(const juce::String &text, bool enabled)
    : text_(text), font_(caption_font()), enabled_(enabled)
{
    // The caption must not catch the mouse, or it could take the hover away from the button that
    // shows it.
    setInterceptsMouseClicks(false, false);
}

ToolbarCaptionComponent::~ToolbarCaptionComponent() { setVisible(false); }

juce::Point<int> ToolbarCaptionComponent::placeFor(int x, int y, int w, int h, int t)
{
    // Centred under the rectangle, 2 below it: for x 100, w 40 and a text width of 60, the left
    // edge is 100 + 20 - 30 = 90.
    return {x + w / 2 - t / 2, y + h + 2};
}

void ToolbarCaptionComponent::showBelowGlobalRect(int x, int y, int w, int h)
{
    below_ = {x, y, w, h};
    int t = font_.getStringWidth(text_);
    juce::Point<int> at = placeFor(x, y, w, h, t);
    setBounds(at.x, at.y, t + 5, int(font_.getHeight() + 4));
    setVisible(true);
    // Without a message manager or a display no native window can be opened; the caption then only
    // keeps its bounds and visible state. The lookup is the one that does not create a manager as
    // a side effect.
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
}

void ToolbarCaptionComponent::showBelow(juce::Component *c)
{
    if (!c)
        return;
    // The position is converted to screen coordinates because the caption is a desktop window of
    // its own, not a child of the toolbar.
    juce::Point<int> p = c->localPointToGlobal(juce::Point<int>());
    showBelowGlobalRect(p.x, p.y, c->getWidth(), c->getHeight());
}

void ToolbarCaptionComponent::paint(juce::Graphics &g)
{
    g.setColour(enabled_ ? juce::Colours::black.withAlpha(0.75f) : juce::Colours::grey.withAlpha(0.82f));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(font_);
    g.drawText(text_, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
// A button.

PatcherToolbarButton::PatcherToolbarButton(PatcherToolbarComponent *toolbar, int id, const juce::String &label,
                                           const juce::String &downLabel, std::unique_ptr<juce::Drawable> icon,
                                           std::unique_ptr<juce::Drawable> downIcon, t_jcommand *command,
                                           bool dropCaption)
    : juce::ToolbarItemComponent(id, label, true), toolbar_(toolbar), icon_(std::move(icon)),
      downIcon_(std::move(downIcon)), downLabel_(downLabel), command_(command), dropCaption_(dropCaption)
{
    // The button can be reached from the keyboard, but clicking it leaves the focus where it was,
    // so work in the patcher goes on undisturbed.
    setWantsKeyboardFocus(true);
    setMouseClickGrabsKeyboardFocus(false);
}

PatcherToolbarButton::~PatcherToolbarButton() = default;

bool PatcherToolbarButton::getToolbarItemSizes(int depth, bool, int &preferred, int &min, int &max)
{
    preferred = min = max = std::max(depth, text_icon_width(icon_.get()));  // a text icon is never squeezed
    return true;
}

void PatcherToolbarButton::paintButtonArea(juce::Graphics &g, int w, int h, bool, bool)
{
    // A button that is on but has no down icon keeps its normal one.
    juce::Drawable *d = getToggleState() && downIcon_ ? downIcon_.get() : icon_.get();
    // The icon area is inset by 2 on each side, so at a size of 4 or less nothing is left, and the
    // image made below for a disabled button would have no pixels.
    if (!d || w <= 4 || h <= 4)
        return;
    juce::Rectangle<float> area(2.0f, 2.0f, float(w - 4), float(h - 4));
    // Text keeps its size (scaled to the button it would be a few pixels
    // high); pictures are fitted.
    const int placing = dynamic_cast<juce::DrawableText *>(d)
                            ? juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize
                            : juce::RectanglePlacement::centred;
    if (hasKeyboardFocus(false)) {
        g.setColour(juce::Colour(0xff3b7be0));
        g.drawRoundedRectangle(1.0f, 1.0f, float(w - 2), float(h - 2), 3.0f, 2.0f);
    }
    if (isEnabled()) {
        d->drawWithin(g, area, placing, 1.0f);
        return;
    }
    // A disabled icon is first drawn at full strength into a transparent image and then faded as a
    // whole, so shapes that overlap do not show through one another.
    juce::Image faded(juce::Image::ARGB, w - 4, h - 4, true);
    {
        juce::Graphics ig(faded);
        d->drawWithin(ig, {0.0f, 0.0f, float(w - 4), float(h - 4)}, placing, 1.0f);
    }
    faded.multiplyAllAlphas(0.3f);
    g.drawImageAt(faded, 2, 2);
}

bool PatcherToolbarButton::keyPressed(const juce::KeyPress &key)
{
    const int code = key.getKeyCode();
    const bool press = code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey;
    // A chord (Ctrl+Return...) is the menus' to take.
    if (!press || key.getModifiers().isCommandDown() || key.getModifiers().isAltDown())
        return juce::ToolbarItemComponent::keyPressed(key);
    // A disabled button still uses up the key, so Space or Return does not fall through to
    // something else.
    if (isEnabled())
        triggerClick();
    return true;
}

void PatcherToolbarButton::mouseEnter(const juce::MouseEvent &e)
{
    juce::ToolbarItemComponent::mouseEnter(e);
    createCaptionComponent();
    // A button made for a menu has no command, and so shows a caption but no clue.
    if (command_) {
        juce::String label = getToggleState() ? downLabel_ : getButtonText();
        jcommand_showclue(command_, label.toRawUTF8());
    }
}

void PatcherToolbarButton::mouseExit(const juce::MouseEvent &e)
{
    juce::ToolbarItemComponent::mouseExit(e);
    destroyCaptionComponent();
    if (command_)
        jcommand_showclue(nullptr, nullptr);
}

void PatcherToolbarButton::createCaptionComponent()
{
    // Remembers which of the two labels the caption was made with, for updateCaption to compare.
    captionToggle_ = getToggleState() ? 1 : 0;
    caption_ = std::make_unique<ToolbarCaptionComponent>(getToggleState() ? downLabel_ : getButtonText(), isEnabled());
    caption_->showBelow(this);
}

void PatcherToolbarButton::destroyCaptionComponent() { caption_.reset(); }

void PatcherToolbarButton::updateCaption()
{
    // Rebuilt only when the toggle state has flipped, so the regular refreshes do not close and
    // reopen the window under the mouse.
    if (caption_ && captionToggle_ != (getToggleState() ? 1 : 0)) {
        destroyCaptionComponent();
        createCaptionComponent();
    }
}

//==============================================================================
// The items.

PatcherToolbarItemFactory::PatcherToolbarItemFactory(PatcherToolbarComponent *toolbar, t_object *view,
                                                     t_symbol *toolbarId)
    : toolbar_(toolbar), view_(view)
{
    // An unknown toolbar id leaves the list empty, and the toolbar then has no buttons.
    if (t_jtoolbar *t = jtoolbar_lookup(toolbarId))
        for (t_jtoolbaritem *item : *t->items)
            appendToolbarItem(item);
}

void PatcherToolbarItemFactory::getAllToolbarItemIds(juce::Array<int> &ids)
{
    // Each kind of mark is reported once, however often it occurs. The index turns -1, -2 and -3
    // into 0, 1 and 2.
    bool marks[3] = {false, false, false};
    for (size_t i = 0; i < items_.size(); i++) {
        int mark = mark_of(items_[i]->name);
        if (mark)
            marks[-mark - 1] = true;
        else
            ids.add(int(i + 1));
    }
    for (int m = 0; m < 3; m++)
        if (marks[m])
            ids.add(-(m + 1));
}

void PatcherToolbarItemFactory::getDefaultItemSet(juce::Array<int> &ids)
{
    for (size_t i = 0; i < items_.size(); i++) {
        int mark = mark_of(items_[i]->name);
        // Here marks are repeated and stay in place, and each still uses up a position: the items
        // A, "-", B give the ids 1, -1, 3.
        ids.add(mark ? mark : int(i + 1));
    }
}

juce::ToolbarItemComponent *PatcherToolbarItemFactory::createItem(int itemId)
{
    // Separators and spacers have negative ids and are made by juce::Toolbar itself. The sign is
    // tested before the cast, which would turn a negative id into a huge index.
    if (itemId < 1 || size_t(itemId) > items_.size())
        return nullptr;
    t_jtoolbaritem *item = items_[size_t(itemId - 1)];
    // A name that belongs to both a command and a menu is treated as the command.
    t_jcommand *c = jcommand_lookup(item->name);
    juce::String label, downLabel;
    t_symbol *icon = nullptr, *downIcon = nullptr;
    bool drop = true;
    if (c) {
        t_symbol *caption = jcommand_field(c, "caption");
        // The caption is preferred to the label, and the down label falls back to whichever of
        // them was chosen, so a toggled button is not left without text.
        label = text_of(has_text(caption) ? caption : jcommand_field(c, "label"));
        icon = jcommand_field(c, "icon");
        downIcon = jcommand_field(c, "downicon");
        t_symbol *down = jcommand_field(c, "downcaption");
        downLabel = has_text(down) ? text_of(down) : label;
        drop = (jcommand_flags(c) & JCOMMAND_DROPCAPTION) != 0;
    } else if (t_object *menu = jmenu_lookup(item->name)) {
        t_symbol *caption = jmenu_field(menu, "caption");
        label = text_of(has_text(caption) ? caption : jmenu_field(menu, "label"));
        icon = jmenu_field(menu, "icon");
        downIcon = jmenu_field(menu, "downicon");
        t_symbol *down = jmenu_field(menu, "downcaption");
        downLabel = has_text(down) ? text_of(down) : label;
    } else {
        return nullptr;  // neither a command nor a menu: no button
    }
    // Without an icon the button shows its label (its name when it has none).
    std::unique_ptr<juce::Drawable> face = has_text(icon) ? icon_or_text(icon)
                                                          : text_drawable(label.isNotEmpty() ? label : text_of(item->name));
    // A down icon that cannot be loaded stays null instead of becoming text, which makes the
    // button keep its normal face. For a menu the command is null and drop is still true. The
    // toolbar takes ownership of the returned button.
    auto *b = new PatcherToolbarButton(toolbar_, itemId, label, downLabel, std::move(face),
                                       has_text(downIcon) ? load_icon(downIcon) : nullptr, c, drop);
    b->addListener(this);
    return b;
}

void PatcherToolbarItemFactory::buttonClicked(juce::Button *b)
{
    auto *button = dynamic_cast<PatcherToolbarButton *>(b);
    if (!button || button->getItemId() < 1 || size_t(button->getItemId()) > items_.size())
        return;
    t_jtoolbaritem *item = items_[size_t(button->getItemId() - 1)];
    t_object *wind = nullptr;  // the view answers "getwind" through the pointer
    if (view_)
        object_method(view_, gensym("getwind"), &wind);
    // The button's bottom-left corner on the screen is passed along with the click.
    juce::Point<int> p = button->localPointToGlobal(juce::Point<int>(0, button->getHeight()));
    // Done before the item is processed, so that the caption does not linger over what the click
    // opens. The button is not used again after the item has run.
    if (button->shouldDestroyCaptionOnClick())
        button->destroyCaptionComponent();
    jtoolbaritem_processclick(item, wind, 1, p.x, p.y);
}

void PatcherToolbarItemFactory::updateToolbar()
{
    // Hovering is enough to bring an inactive toolbar to life. When it is not live the buttons are
    // disabled but keep their toggle state.
    bool live = toolbar_->getActive() || toolbar_->getIsMouseInside();
    for (int i = 0; i < toolbar_->getNumItems(); i++) {
        juce::ToolbarItemComponent *c = toolbar_->getItemComponent(i);
        int id = c ? c->getItemId() : 0;
        // Skips separators and spacers, whose ids are negative and have no entry in the list.
        if (id < 1 || size_t(id) > items_.size())
            continue;
        if (live) {
            // These values stand if the status call leaves them alone: enabled and not checked.
            kro_int enabled = 1, checked = 0;
            jtoolbaritem_getstatus(items_[size_t(id - 1)], view_, &checked, &enabled);
            c->setEnabled(enabled != 0);
            // Without notification, because a notifying change would reach buttonClicked and run
            // the item's action on a mere refresh.
            c->setToggleState(checked != 0, juce::dontSendNotification);
        } else {
            c->setEnabled(false);
        }
        // Comes after the new toggle state is set, since the caption is compared with it.
        if (auto *b = dynamic_cast<PatcherToolbarButton *>(c))
            b->updateCaption();
    }
}

//==============================================================================
// The toolbar.

struct PatcherToolbarComponent::MouseListener : public juce::MouseListener {
    // The second argument includes the child components, so a mouse over a button also counts as
    // inside the toolbar.
    explicit MouseListener(PatcherToolbarComponent *t) : toolbar(t) { toolbar->addMouseListener(this, true); }
    ~MouseListener() override { toolbar->removeMouseListener(this); }
    void mouseEnter(const juce::MouseEvent &) override { toolbar->setIsMouseInside(true); }
    void mouseExit(const juce::MouseEvent &) override { toolbar->setIsMouseInside(false); }
    PatcherToolbarComponent *toolbar;  // not owned
};

PatcherToolbarComponent::PatcherToolbarComponent(t_object *view, t_symbol *toolbarId)
    : view_(view), toolbarId_(toolbarId)
{
    setMouseClickGrabsKeyboardFocus(false);
    setLookAndFeel(KroLookAndFeel::programLook);
    init();
    mouseListener_ = std::make_unique<MouseListener>(this);
}

PatcherToolbarComponent::~PatcherToolbarComponent()
{
    // The order matters. The timer and the mouse listener go first, as both act on the toolbar.
    // The buttons go before the factory, which is registered as their listener. Also, clear() lays
    // the toolbar out through resized(), which would run init() and fill it again if the factory
    // were already gone.
    stopTimer();
    mouseListener_.reset();
    clear();
    factory_.reset();
}

void PatcherToolbarComponent::init()
{
    // Runs once, although both the constructor and resized() call it.
    if (factory_)
        return;
    t_symbol *id = toolbarId_;
    // An id given to the constructor wins; the view's own attribute is read only when there is
    // none.
    if (!id && view_)
        id = object_attr_getsym(view_, gensym("toolbarid"));
    // Stored before the items are added, because adding them calls resized(), which would enter
    // init() again while factory_ is null.
    factory_ = std::make_unique<PatcherToolbarItemFactory>(this, view_, id);
    addDefaultItems(*factory_);
    for (int i = 0; i < getNumItems(); i++)
        if (auto *c = getItemComponent(i))
            c->setMouseClickGrabsKeyboardFocus(false);
}

void PatcherToolbarComponent::setActive(bool active)
{
    if (active == active_)
        return;
    // Stored first, as the timer, the refresh and the background all read it.
    active_ = active;
    updateTimer();
    updateToolbar();
    repaint();
}

void PatcherToolbarComponent::setIsMouseInside(bool inside)
{
    if (inside == mouseInside_)
        return;
    mouseInside_ = inside;
    // Hovering does not start the timer, which depends on active_ alone, so an inactive toolbar is
    // refreshed when the mouse enters or leaves and not in between.
    updateTimer();
    updateToolbar();
    repaint();
}

void PatcherToolbarComponent::updateToolbar()
{
    if (factory_)
        factory_->updateToolbar();
}

void PatcherToolbarComponent::updateTimer()
{
    if (isVisible() && active_) {
        startTimer(k_refresh_ms);
    } else {
        // One last refresh before the ticks end, so that the buttons of a toolbar that went
        // inactive are disabled and do not keep an old status.
        updateToolbar();
        stopTimer();
    }
}

void PatcherToolbarComponent::visibilityChanged() { updateTimer(); }

void PatcherToolbarComponent::paint(juce::Graphics &g)
{
    juce::uint8 grey = active_ ? 202 : 232;
    juce::Colour base(grey, grey, grey);
    juce::Colour second = base.darker(active_ ? 0.3f : 0.1f);
    // The gradient runs across the toolbar's thickness: a horizontal one 30 high shades from y 0
    // to y 29, a vertical one from left to right.
    float endX = isVertical() ? float(getWidth() - 1) : 0.0f;
    float endY = isVertical() ? 0.0f : float(getHeight() - 1);
    g.setGradientFill(juce::ColourGradient(base, 0.0f, 0.0f, second, endX, endY, false));
    g.fillAll();
}

std::unique_ptr<juce::ComponentTraverser> PatcherToolbarComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<PatcherFrameFocusTraverser>(this);
}

void PatcherToolbarComponent::resized()
{
    if (!factory_)
        init();
    // The base class places the items first, then their status is refreshed.
    juce::Toolbar::resized();
    updateToolbar();
}
