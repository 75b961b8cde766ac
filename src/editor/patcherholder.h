// patcherholder.h - the window of a palette: the class "jpatcherholder", a
// borderless rounded window floating above the patcher it serves, modal while
// shown, closing itself on a click outside or when it loses the keyboard. A
// transparent click screen over the palette's canvas turns the mouse and keys
// over boxes into questions to the palette object (the handler), draws the
// tracked box's highlight and caption, and a count badge on it.
//
// Ownership: the holder object owns the window; the window shows the palette
// view's canvas without owning it; the badge lives in the canvas (its box
// component's parent deletes it with itself). Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "editor/zoomablecomponent.h"
#include "shell/lookandfeel.h"
#include "kro/jgraphics.h"
#include "kro/object.h"

class BoxComponent;
class JPatcherHolderComponent;
class PatcherClickScreen;

// The holder object (class "jpatcherholder" in "nobox").
struct t_jpatcherholder {
    t_object ob;                      // object header
    void *ext;                        // extension pointer
    t_object *view;                   // the palette's own view; not owned
    t_object *target;                 // the view the palette acts on; not owned
    JPatcherHolderComponent *window;  // owned
};

//==============================================================================
// A resizable window painted as a rounded rectangle (radius 15).
class RoundedResizableWindow : public juce::ResizableWindow {
public:
    RoundedResizableWindow(const juce::String &name, juce::Colour background);
    void paint(juce::Graphics &g) override;
    void resized() override;
    // The colour the rounded rectangle is filled with.
    virtual juce::Colour windowBackground() { return getBackgroundColour(); }
};

//==============================================================================
// The count badge on a box of the palette: an ellipse with the count, centred
// on the box's top edge, following the box and the view's zoom.
class PrototypeButtonComponent : public ZoomableComponent, private juce::ComponentListener {
public:
    PrototypeButtonComponent(BoxComponent *boxView, PatcherClickScreen *screen);
    ~PrototypeButtonComponent() override;

    // A new count: the size follows.
    void setValue(kro_int n);
    kro_int getValue() const { return count; }

    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

    bool isHovered() const { return hover; }
    bool isPressed() const { return pressed; }

private:
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

    juce::Component::SafePointer<juce::Component> boxView;  // a BoxComponent
    PatcherClickScreen *screen;  // not owned; removes the badge before it goes
    kro_int count = 0;
    juce::String label;
    float textWidth = 0, textHeight = 0;
    bool hover = false, pressed = false;
    KroDropShadowEffect shadow{juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {})};
};

//==============================================================================
// The transparent layer over the palette's canvas.
class PatcherClickScreen : public juce::Component, private juce::ComponentListener {
public:
    PatcherClickScreen(JPatcherHolderComponent *window, juce::Component *content, t_object *target,
                       t_object *handler, t_object *view);
    ~PatcherClickScreen() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    void resized() override {}

    // Forgets the tracking box, caption and tracked component; removes the badge.
    void reset();
    // Makes box the tracking box (null: none), with its badge when it has a count.
    void assignTrackingBox(t_object *box);
    // The badge was clicked.
    void badgeClicked();
    // Asks the handler msg with (target, view, box[, extra]); integer 0 without a handler.
    t_atom ask(const char *msg, t_object *box, const t_atom *extra = nullptr);

    t_object *getTrackingBox() const { return trackingBox; }
    t_symbol *getCaption() const { return caption; }
    PrototypeButtonComponent *getBadge() const;
    bool isDragging() const { return dragging; }

private:
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    // The box component under the mouse (of the content), or null.
    BoxComponent *boxUnder(const juce::MouseEvent &e);
    void removeBadge();
    // Closing because the handler answered 1.
    void closeByAction();

    JPatcherHolderComponent *window;                 // not owned
    juce::Component::SafePointer<juce::Component> content;  // the canvas; not owned
    t_object *target, *handler, *view;               // not owned
    bool dragging = false;
    juce::ComponentDragger dragger;
    t_object *trackingBox = nullptr;
    t_symbol *caption = nullptr;
    juce::Component::SafePointer<BoxComponent> mouseReceiver;
    juce::Component::SafePointer<BoxComponent> tracked;
    juce::Component::SafePointer<juce::Component> badge;  // owned by the canvas once placed
    juce::uint32 lastKeyTime = 0;
    bool keyTimeSet = false;
};

//==============================================================================
// The palette's window.
class JPatcherHolderComponent : public RoundedResizableWindow {
public:
    JPatcherHolderComponent(t_object *view, t_object *target, t_object *handler);
    ~JPatcherHolderComponent() override;

    void show();
    void hide();
    // "getrect" and "setrect": the content's rectangle.
    t_rect getContentRect();
    void setContentRect(const t_rect &r);

    bool keyPressed(const juce::KeyPress &key) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void inputAttemptWhenModal() override;
    int getDesktopWindowStyleFlags() const override;
    juce::Colour windowBackground() override;

    PatcherClickScreen *getClickScreen() const { return clickScreen.get(); }
    juce::ComponentBoundsConstrainer *getAspectConstrainer() const { return constrainer.get(); }
    t_object *getTarget() const { return target; }
    t_object *getHandler() const { return handler; }
    t_object *getView() const { return view; }
    // Closes the window: the own view and the window hidden.
    void closeWindow(bool tellHandler);

private:
    void checkFocus();

    t_object *view, *target, *handler;  // not owned
    std::unique_ptr<PatcherClickScreen> clickScreen;
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;
    bool closing = false;
    bool hiding = false;
};

// Makes and registers the class "jpatcherholder" ("nobox"); once.
void jpatcherholder_initclass(void);

// The view's "showtarget" (flag, x, y): with a flag the canvas shows its
// insertion target at (x, y), without it hides it.
void patcherview_showtarget(t_object *view, kro_int flag, kro_int x, kro_int y);
