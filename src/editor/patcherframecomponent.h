// patcherframecomponent.h - the content of a patcher window: from top to
// bottom the message bar, the find bar, the canvas and the toolbar. The frame
// keeps the patcher's content in place on screen while the find bar opens or
// closes, passes the window's active state to the toolbar, and drives the
// message bar from the patcher's obtrusive errors.
//
// The view owns the frame and the canvas; it deletes the canvas (which then
// leaves the frame) before the frame. The frame owns its other children.
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kro/object.h"

class FindComponent;
class PatcherFrameComponent;
class MessageBarComponent;
class PatcherComponent;
class PatcherToolbarComponent;

class MessageBarComponentListener {
public:
    virtual void messageBarClicked(MessageBarComponent *bar) = 0;
    virtual void messageBarClearButtonClicked(MessageBarComponent *bar) = 0;
    virtual ~MessageBarComponentListener() = default;
};

//==============================================================================
// The strip that shows the patcher's first obtrusive error: the object's class
// name underlined, ":", the message, and a round close button at the right.
class MessageBarComponent : public juce::Component, public juce::TooltipClient {
public:
    MessageBarComponent();
    ~MessageBarComponent() override;

    // Stores both texts; the height becomes 0 for an empty message, else the
    // shown height. The width does not change.
    void setMessage(const juce::String &objectName, const juce::String &message);
    const juce::String &getObjectName() const { return objectName; }
    const juce::String &getMessage() const { return message; }
    void addListener(MessageBarComponentListener *l) { listeners.push_back(l); }
    void removeListener(MessageBarComponentListener *l);
    bool isClosePressed() const { return closePressed; }
    bool isCloseHot() const { return closeHot; }
    // Where the message text starts (x), after the name and ":" when there is a name.
    int getMessageX() const;

    juce::String getTooltip() override { return message; }
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

    static constexpr int shownHeight = 22;

private:
    bool inCloseArea(juce::Point<int> p, bool whole) const;

    std::vector<MessageBarComponentListener *> listeners;  // not owned, in order added
    juce::String objectName;  // class name of the object concerned; may be empty
    juce::String message;     // the error text
    juce::Font font;          // 14 points, the preference "system_fontname"
    bool closePressed = false; // the mouse went down on the close button
    bool closeHot = false;     // ... and is over it now

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MessageBarComponent)
};

//==============================================================================
// The order Tab and Shift+Tab give the keys in in a patcher window: the
// text fields in its canvas (a search entry, say), then the toolbar's enabled
// buttons, and round again. A canvas holding no such field keeps the keys to
// itself as before (a locked patcher's key objects see its Tab), and the keys
// never go from the canvas itself to the toolbar. The canvas and the toolbar
// hand it out for their frame.
class PatcherFrameFocusTraverser : public juce::KeyboardFocusTraverser {
public:
    explicit PatcherFrameFocusTraverser(juce::Component *frameChild);

    juce::Component *getNextComponent(juce::Component *current) override { return step(current, true); }
    juce::Component *getPreviousComponent(juce::Component *current) override { return step(current, false); }
    juce::Component *getDefaultComponent(juce::Component *parent) override;
    std::vector<juce::Component *> getAllComponents(juce::Component *parent) override;

private:
    juce::Component *step(juce::Component *current, bool forwards);
    // The fields of the canvas and, when there is one, the enabled buttons
    // (current among them wherever it is, even greyed).
    std::vector<juce::Component *> stops(juce::Component *current);
    bool inToolbar(const juce::Component *c) const;

    PatcherFrameComponent *frame;  // null when the asker is in no frame; not owned
};

//==============================================================================
class PatcherFrameComponent : public juce::Component,
                              public juce::ComponentListener,
                              public MessageBarComponentListener {
public:
    // Builds the frame of a "patcherview", which must have its canvas.
    explicit PatcherFrameComponent(t_object *view);
    ~PatcherFrameComponent() override;

    void setFindVisible(bool show, bool selectAllVisible);
    bool isFindVisible() const;
    void setToolbarVisible(bool visible);
    bool isToolbarVisible() const;
    int getCurrentToolbarHeight() const;
    void setToolbarHeight(int h);
    void setResizableCornerComponentVisible(bool visible);
    bool isResizableCornerComponentVisible() const;
    void setActive(bool active);
    bool getActive() const { return active; }
    void invalidateToolbar();
    void updateObtrusiveErrors();
    void notifyLocked();

    // The find bar, made on first use: its search field is a toolkit text
    // editor, and while any of those lives the toolkit polls the mouse.
    FindComponent *getFindComponent();
    MessageBarComponent *getMessageBar() const { return messageBar; }
    PatcherToolbarComponent *getToolbar() const { return toolbar; }
    PatcherComponent *getCanvas() const;

    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType) override {}
    void resized() override;
    void componentMovedOrResized(juce::Component &c, bool wasMoved, bool wasResized) override;
    void messageBarClicked(MessageBarComponent *bar) override;
    void messageBarClearButtonClicked(MessageBarComponent *bar) override;

    static constexpr int findBarHeight = 26;

private:
    t_object *patcher() const;

    t_object *view;                          // the owning "patcherview"; not owned
    int toolbarHeight = 26;                  // the toolbar's height while shown
    juce::Component::SafePointer<PatcherComponent> canvas;  // the view's; not owned
    FindComponent *findBar = nullptr;        // owned (child); null until first used
    PatcherToolbarComponent *toolbar = nullptr;  // owned (child); null without items
    MessageBarComponent *messageBar = nullptr;   // owned (child)
    juce::Component *resizableCorner = nullptr;  // never made
    bool active = false;                     // the window is active

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatcherFrameComponent)
};
