// patchertoolbarcomponent.h - the toolbar at the bottom of a patcher window:
// its buttons come from the toolbar definition the view's "toolbarid" names
// (shell/jmenu.h), one per command or menu, with "-", " " and "--" as the
// toolkit's separator (-1), spacer (-2) and flexible spacer (-3).
//
// A button takes the keys from Tab (never from a click) and draws a ring
// while it has them; Space or Return presses it.
//
// While the window is active or the mouse is over the toolbar, the buttons
// show their commands' enabled and checked states, refreshed every 333 ms;
// an inactive toolbar is refreshed once (buttons off) and its timer stops.
// A dark caption bubble shows a button's label below it.
//
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "shell/jmenu.h"

class PatcherToolbarComponent;

//==============================================================================
// The caption bubble (also used for box captions).
class ToolbarCaptionComponent : public juce::Component {
public:
    ToolbarCaptionComponent(const juce::String &text, bool enabled);
    ~ToolbarCaptionComponent() override;

    // Shows the bubble centred below the screen rectangle.
    void showBelowGlobalRect(int x, int y, int w, int h);
    void showBelow(juce::Component *c);
    juce::Rectangle<int> getShowBelowLocation() const { return below_; }
    juce::String getText() const { return text_; }
    // Where the bubble goes for the rectangle and a text t pixels wide.
    static juce::Point<int> placeFor(int x, int y, int w, int h, int t);

    void paint(juce::Graphics &g) override;

private:
    juce::String text_;
    juce::Font font_;
    bool enabled_;
    juce::Rectangle<int> below_;  // screen coordinates

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToolbarCaptionComponent)
};

//==============================================================================
// One button: a command's or a menu's icon.
class PatcherToolbarButton : public juce::ToolbarItemComponent {
public:
    PatcherToolbarButton(PatcherToolbarComponent *toolbar, int id, const juce::String &label,
                         const juce::String &downLabel, std::unique_ptr<juce::Drawable> icon,
                         std::unique_ptr<juce::Drawable> downIcon, t_jcommand *command, bool dropCaption);
    ~PatcherToolbarButton() override;

    bool getToolbarItemSizes(int depth, bool vertical, int &preferred, int &min, int &max) override;
    void paintButtonArea(juce::Graphics &g, int w, int h, bool over, bool down) override;
    void contentAreaChanged(const juce::Rectangle<int> &) override {}
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    // Space and Return press the button that has the keys.
    bool keyPressed(const juce::KeyPress &key) override;

    void createCaptionComponent();
    void destroyCaptionComponent();
    void updateCaption();
    bool shouldDestroyCaptionOnClick() const { return dropCaption_; }
    juce::Drawable *getIcon() const { return icon_.get(); }
    t_jcommand *getCommand() const { return command_; }

private:
    PatcherToolbarComponent *toolbar_;              // not owned
    std::unique_ptr<juce::Drawable> icon_, downIcon_;
    juce::String downLabel_;
    int captionToggle_ = -1;                        // toggle state of the present caption
    t_jcommand *command_;                           // not owned; null for a menu
    std::unique_ptr<ToolbarCaptionComponent> caption_;
    bool dropCaption_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatcherToolbarButton)
};

//==============================================================================
// The items of one toolbar definition and their clicks.
class PatcherToolbarItemFactory : public juce::ToolbarItemFactory, public juce::Button::Listener {
public:
    PatcherToolbarItemFactory(PatcherToolbarComponent *toolbar, t_object *view, t_symbol *toolbarId);
    ~PatcherToolbarItemFactory() override = default;

    void getAllToolbarItemIds(juce::Array<int> &ids) override;
    void getDefaultItemSet(juce::Array<int> &ids) override;
    juce::ToolbarItemComponent *createItem(int itemId) override;
    void buttonClicked(juce::Button *b) override;

    void appendToolbarItem(t_jtoolbaritem *item) { items_.push_back(item); }
    // Refreshes every item's enabled and checked state.
    void updateToolbar();
    size_t size() const { return items_.size(); }

private:
    PatcherToolbarComponent *toolbar_;    // not owned
    t_object *view_;                      // not owned
    std::vector<t_jtoolbaritem *> items_; // the definition's; not owned
};

//==============================================================================
class PatcherToolbarComponent : public juce::Toolbar, private juce::Timer {
public:
    // view: the "patcherview" (its "toolbarid", "getwind"); toolbarId: the
    // definition when given (else the view's "toolbarid").
    explicit PatcherToolbarComponent(t_object *view, t_symbol *toolbarId = nullptr);
    ~PatcherToolbarComponent() override;

    void init();
    void setActive(bool active);
    bool getActive() const { return active_; }
    void setIsMouseInside(bool inside);
    bool getIsMouseInside() const { return mouseInside_; }
    void updateToolbar();
    void updateTimer();
    bool timerRunning() const { return isTimerRunning(); }
    int timerInterval() const { return getTimerInterval(); }
    t_object *getView() const { return view_; }
    PatcherToolbarItemFactory *getFactory() const { return factory_.get(); }

    void visibilityChanged() override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    // Tab reaches the enabled buttons after the fields of the canvas.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    void timerCallback() override { updateToolbar(); }

    struct MouseListener;
    t_object *view_;                                     // not owned
    t_symbol *toolbarId_;
    std::unique_ptr<PatcherToolbarItemFactory> factory_;
    std::unique_ptr<MouseListener> mouseListener_;
    bool active_ = false;
    bool mouseInside_ = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatcherToolbarComponent)
};
