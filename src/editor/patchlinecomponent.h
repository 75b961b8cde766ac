// patchlinecomponent.h - the view of one patch cord in one patcher view: a
// selectable component at the cord's bounds that takes no clicks itself;
// the canvas asks it `hitTest` and `intersects`, the cord model paints it
// ("paint" with the view's drawing context set, in absolute canvas units),
// and a 250 ms timer steps the pulse while the cord pulsates. A cord with a
// watchpoint carries a round badge (PatchlineBadgeComponent) in the canvas's
// patching tools layer, which follows the cord view. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/zoomablecomponent.h"
#include "shell/lookandfeel.h"

class PatcherComponent;
class PatchlineBadgeComponent;

class PatchlineComponent : public SelectableComponent, private juce::Timer {
public:
    PatchlineComponent(PatcherComponent *canvas, t_object *cord);
    ~PatchlineComponent() override;

    t_object *getObject() override { return cord; }
    t_symbol *getType() override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;

    void notify_linechanged();
    void updatePulsation();
    // The watchpoint badge: made in the patching tools layer and placed, or deleted.
    void addWiretapBadge();
    void removeWiretapBadge();
    PatchlineBadgeComponent *getBadge() const { return badge; }
    // Glows in colour (the glow effect made on first use, radius 6).
    void glowColour(juce::Colour colour);
    // Glows lime green.
    void glow();
    // Glows green at 0 through red at -1 and 1; violet outside -1..1.
    void glowMeter(double value);
    void noGlow();
    juce::GlowEffect *getGlowEffect() const { return glowEffect.get(); }
    juce::Colour getGlowColour() const { return glowColourNow; }
    // Side of the square tested around a point: zoom x 3, truncated, at least 1.
    static int hitTolerance(double zoom);
    // The cord under view pixel (x, y), with the canvas's tolerance (the
    // toolkit's own test stays visible beside it).
    using juce::Component::hitTest;
    bool hitTest(int x, int y, int *segment);
    // The cord crosses a rectangle of world pixels (the parent's).
    bool intersects(juce::Rectangle<int> r, int *segment);
    // One pulse step (the timer's callback).
    void timerCallback() override;
    bool isPulsing() const { return isTimerRunning(); }
    int getPaintCount() const { return paintCount; }
    void resetPaintCount() { paintCount = 0; }

private:
    friend class PatchlineBadgeComponent;
    PatcherComponent *canvas;  // not owned
    t_object *cord;            // the model cord; not owned
    int paintCount = 0;        // "paint" messages sent (what the cord cache saves)
    std::unique_ptr<juce::GlowEffect> glowEffect;  // made on the first glow; owned
    juce::Colour glowColourNow;                    // the colour it glows in
    PatchlineBadgeComponent *badge = nullptr;      // owned, a child of the patching tools layer; null when none
};

//==============================================================================
// The round badge of a cord with a watchpoint: its number on the colour of
// its flags (monitor, break, both, or none), at the middle of the cord's
// first long enough segment. Clicks go through to the canvas below; the
// mouse over it shows the badge's clue.
class PatchlineBadgeComponent : public ZoomableComponent, public juce::ComponentListener {
public:
    explicit PatchlineBadgeComponent(PatchlineComponent *cordView);
    ~PatchlineBadgeComponent() override;

    static constexpr int size = 16;  // diameter in canvas units

    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void componentMovedOrResized(juce::Component &, bool, bool) override { updateComponentBounds(); }
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;

    // The clue's name for the watchpoint's flags (1 monitor, 2 break, 3 both).
    static const char *clueName(kro_int flags, bool tracing);
    // The text drawn: the watchpoint's number, empty without one.
    juce::String getText() const;
    // The watchpoint's flags; 0 without one.
    kro_int getFlags() const;

    static juce::Colour monitorColour, breakColour, disabledColour;

private:
    // The mouse event handed on to the canvas's content component.
    juce::MouseEvent toCanvas(const juce::MouseEvent &e) const;

    PatchlineComponent *cordView;  // the cord view decorated; not owned
    // The badge's component effect.
    KroDropShadowEffect shadow{juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {})};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchlineBadgeComponent)
};
