// patcherbubble.h - speech bubbles of the canvas: a body with an arrow that
// points at a place on the screen, an optional circle at the arrow's tip, a
// text that fades in and out, and a level meter for signal values. Owners
// put them on the desktop above every window (temporary, click-through);
// every position given to a bubble is in screen pixels. Main thread.
//
// A message bubble is never deleted by its owner: the owner calls `deleteMe`
// and the bubble deletes itself, at once or when its fade-out ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PatcherComponent;

//==============================================================================
class MyBubbleComponent : public juce::Component {
public:
    explicit MyBubbleComponent(PatcherComponent *canvas);
    ~MyBubbleComponent() override;

    void paint(juce::Graphics &g) override;
    virtual void getContentSize(int &width, int &height) = 0;
    virtual void paintContent(juce::Graphics &g, int width, int height) = 0;

    void setMargins(double x, double y, double extra);
    void setMinimumWidth(double w) { minimumWidth = w; }
    void setRound(double corner) { cornerSize = corner; }
    void setShowBubble(bool b);
    void setUseCircle(bool use, double radius, double thickness, int place, bool blue);
    // Around a target rectangle, on the side with the most room (no circle).
    void setPosition(juce::Rectangle<int> target);
    // Arrow tip at (x, y), body above or below the target, to the side.
    void setPosition(int x, int y, juce::Rectangle<int> target);

    // Free room around the target inside the display holding its centre.
    struct Space {
        int left, right, above, below;
    };
    Space getAvailableSpace(juce::Rectangle<int> target) const;
    // The display area holding a point (the nearest display when none does).
    static juce::Rectangle<int> displayAreaFor(juce::Point<int> p);

    bool getShowBubble() const { return showBubble; }
    bool getUseCircle() const { return useCircle; }
    juce::Colour getCircleColour() const { return circleColour; }
    juce::Rectangle<int> getContentArea() const { return contentArea; }
    // The arrow's side in the last placement: 0 top, 1 left, 2 bottom, 3 right.
    int getArrowSide() const { return arrowSide; }

protected:
    void updatePathAndBounds(int tipX, int tipY, juce::Rectangle<int> area, int side);

    juce::Colour fillColour;              // bubble body
    juce::Colour outlineColour;           // body outline
    juce::Path bubblePath;                // body and arrow, component coordinates
    juce::Rectangle<int> contentArea;     // where the content is painted
    double cornerSize = 3.0;              // corner rounding
    double marginX = 16.0, marginY = 16.0;  // added to the content size
    bool useCircle = false;               // a circle marks the arrow tip
    double circleRadius = 0;              // screen pixels
    double circleThickness = 3.0;         // circle line thickness
    int circlePlace = 0;                  // inlet or outlet; stored only
    double extraHeight = 0;               // added to the body below the content
    double minimumWidth = 0;              // smallest body width; 0 none
    juce::Path circlePath;                // the circle, component coordinates
    juce::Colour circleColour{juce::Colours::red.withAlpha(0.3f)};  // circle line
    PatcherComponent *canvas;             // owner canvas; not owned
    bool showBubble = true;               // the body is drawn
    int arrowSide = 0;                    // side of the last placement
};

//==============================================================================
class MyBubbleMessageComponent : public MyBubbleComponent, public juce::Timer {
public:
    explicit MyBubbleMessageComponent(PatcherComponent *canvas);
    ~MyBubbleMessageComponent() override;

    void paint(juce::Graphics &g) override;
    void getContentSize(int &width, int &height) override;
    void paintContent(juce::Graphics &g, int width, int height) override;
    void timerCallback() override;
    virtual void paintExtraContent(juce::Graphics &) {}

    void setFadeTimes(int in, int out);
    void setText(const juce::String &text);
    void showAt(juce::Rectangle<int> target, const juce::String &text);
    void showAt(int x, int y, juce::Rectangle<int> target, const juce::String &text);
    void fadeIn();
    // Deletes the bubble, after fading out when it has a fade-out time.
    void deleteMe();

    const juce::String &getText() const { return text; }
    double getOpacity() const { return opacity; }
    double getTargetOpacity() const { return targetOpacity; }
    bool isDeletingWhenFaded() const { return deleteWhenFaded; }
    juce::uint32 getFadeEndTime() const { return fadeEndTime; }

    // Puts a bubble on the desktop above every window, ignoring the mouse;
    // nothing without a display.
    static void addToDesktopAboveAll(juce::Component *bubble);
    // The millisecond counter the fades read; tests replace it.
    static std::function<juce::uint32()> millisecondCounter;

private:
    void layOut(const juce::String &t);

    juce::Colour textColour;                // text
    juce::Font font;                        // text font
    juce::TextLayout layout;                // the laid-out text
    juce::String text;                      // the text laid out
    double opacity = 0;                     // current opacity of the fade
    int fadeInTime = 0, fadeOutTime = 0;    // ms
    double targetOpacity = 0;               // opacity the fade moves toward
    int timerInterval = 33;                 // ms
    juce::uint32 fadeEndTime = 0;           // end of the fade in progress
    bool deleteWhenFaded = false;           // delete itself when the fade ends
    std::unique_ptr<juce::Image> snapshot;  // the bubble's picture while fading
};

//==============================================================================
class SignalBubbleMessageComponent : public MyBubbleMessageComponent {
public:
    explicit SignalBubbleMessageComponent(PatcherComponent *canvas);

    void paintExtraContent(juce::Graphics &g) override;
    void setMeterValue(double v);
    double getMeterValue() const { return meterValue; }
    // Segments lit for value v of n (3 dB each; v >= 1 lights all).
    static int litSegments(double v, int n);
    // The rectangle of segment i in the content's coordinates.
    juce::Rectangle<int> calcMeterRect(int i) const;

private:
    double meterValue = 0;  // the meter's level
    int meterSegments = 12;
};
