// patcherbubble.cpp - the canvas's speech bubbles (see patcherbubble.h):
// geometry and placement in screen pixels, painting, the message text with
// its fades, and the signal meter. Main thread only.
#include "editor/patcherbubble.h"

#include <climits>
#include <cmath>
#include <unordered_set>

#include "editor/patchercomponent.h"
#include "graphics/jmonitor.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "platform/display.h"

// Places a bubble in screen pixels, then shifts its paths so that they paint in the component's
// own coordinates. A message runs through layOut, setPosition and fadeIn in that order, because
// the size comes from the laid-out text and the fade's picture needs the final bounds. While a
// fade runs, the timer moves the opacity and paint shows a stored image; at full opacity, or
// without an image, it draws live. After deleteMe a fading bubble is kept in s_fading_orphans
// until its timer or the shutdown sweeper deletes it. Both fades take their times from this
// counter.
std::function<juce::uint32()> MyBubbleMessageComponent::millisecondCounter = [] {
    return juce::Time::getMillisecondCounter();
};

//==============================================================================
// Geometry.

MyBubbleComponent::MyBubbleComponent(PatcherComponent *c)
    : fillColour(PatcherComponent::getAssistanceBackgroundColour()),
      outlineColour(juce::LookAndFeel::getDefaultLookAndFeel().findColour(0x1001c00).withAlpha(0.4f)), canvas(c)
{
    setAlwaysOnTop(true);
    setInterceptsMouseClicks(false, false);
}

MyBubbleComponent::~MyBubbleComponent() = default;

void MyBubbleComponent::setMargins(double x, double y, double extra)
{
    marginX = x;
    marginY = y;
    extraHeight = extra;
}

void MyBubbleComponent::setShowBubble(bool b)
{
    if (showBubble == b)
        return;
    // A hidden body still leaves the circle painted, so a bubble can serve as a mere marker at its
    // tip.
    showBubble = b;
    repaint();
}

void MyBubbleComponent::setUseCircle(bool use, double radius, double thickness, int place, bool blue)
{
    useCircle = use;
    circleRadius = radius;
    circleThickness = thickness;
    circlePlace = place;
    // Both colours are translucent, so that what lies under the circle stays visible. The geometry
    // is only stored here; updatePathAndBounds turns it into a path at the next placement.
    circleColour = (blue ? juce::Colours::blue : juce::Colours::red).withAlpha(0.3f);
}

juce::Rectangle<int> MyBubbleComponent::displayAreaFor(juce::Point<int> p)
{
    const std::vector<jmonitor_display> displays = jmonitor_displays();
    juce::Rectangle<int> best;
    int bestDistance = INT_MAX;
    for (const jmonitor_display &d : displays) {
        if (d.area.contains(p))
            return d.area;
        // The constrained point is the spot of this display closest to p. For an area 0 to 1000
        // wide and p 50 pixels to its right, the distance is 50. On a tie the display listed first
        // stays.
        const int distance = d.area.getConstrainedPoint(p).getDistanceFrom(p);
        if (distance < bestDistance)
            bestDistance = distance, best = d.area;
    }
    // Without any display the whole coordinate range counts as free.
    return displays.empty() ? juce::Rectangle<int>(-100000, -100000, 200000, 200000) : best;
}

MyBubbleComponent::Space MyBubbleComponent::getAvailableSpace(juce::Rectangle<int> t) const
{
    const juce::Rectangle<int> m = displayAreaFor(t.getCentre());
    // Each number is the gap between an edge of the target and the same edge of the display. It is
    // negative where the target reaches past the display, and such a side loses to one with room.
    return {t.getX() - m.getX(), m.getRight() - t.getRight(), t.getY() - m.getY(), m.getBottom() - t.getBottom()};
}

void MyBubbleComponent::updatePathAndBounds(int tipX, int tipY, juce::Rectangle<int> area, int side)
{
    arrowSide = side;
    contentArea = area;
    bubblePath.clear();
    circlePath.clear();
    const juce::Point<float> tip{float(tipX), float(tipY)};
    if (useCircle)
        circlePath.addEllipse(float(tipX - circleRadius), float(tipY - circleRadius), float(2 * circleRadius),
                              float(2 * circleRadius));
    const juce::Rectangle<float> body{float(area.getX()), float(area.getY()), float(area.getWidth()),
                                      float(area.getHeight() + extraHeight)};
    // The second rectangle limits where the arrow may reach. It is the body stretched to the tip,
    // since a tip outside that limit could not be drawn to.
    bubblePath.addBubble(body, body.getUnion(juce::Rectangle<float>(tip, tip)), tip, float(cornerSize), 6.0f);
    juce::Rectangle<int> bounds = bubblePath.getBounds().toNearestIntEdges();
    if (useCircle)
        bounds = bounds.getUnion(circlePath.getBounds().toNearestIntEdges());
    const double zoom = canvas ? canvas->getZoomFactor() : 1.0;
    // The outlines are stroked half outside their paths, so the component has to be larger than
    // the paths or their edges would be cut off.
    bounds = bounds.expanded(int(zoom * circleThickness));
    setBounds(bounds);
    // Up to here everything is in screen pixels. Paths and content area move together by the
    // component's position; shifting just one would part the text from its body.
    const auto shift = juce::AffineTransform::translation(float(-bounds.getX()), float(-bounds.getY()));
    bubblePath.applyTransform(shift);
    circlePath.applyTransform(shift);
    contentArea.translate(-bounds.getX(), -bounds.getY());
    repaint();
}

void MyBubbleComponent::setPosition(juce::Rectangle<int> target)
{
    // Cleared before the placement, because updatePathAndBounds would otherwise add the circle of
    // an earlier use to the path and the bounds.
    useCircle = false;
    int w = 0, h = 0;
    getContentSize(w, h);
    w += int(marginX);
    h += int(marginY);
    if (minimumWidth != 0 && minimumWidth > w)
        w = int(minimumWidth);
    const int H = h + int(extraHeight);
    const Space s = getAvailableSpace(target);
    const int cx = target.getCentreX(), cy = target.getCentreY();
    // The comparisons are strict, so ties fall through and four equal sides end below the target.
    // With 500 left, 800 right, 300 above and 400 below, the second branch wins: the body starts 6
    // pixels right of the target and the arrow, on side 1, bridges that gap.
    if (s.left > s.right && s.left > s.above && s.left > s.below)
        updatePathAndBounds(target.getX(), cy, {target.getX() - w - 6, cy - H / 2, w, h}, 3);
    else if (s.right > s.above && s.right > s.below)
        updatePathAndBounds(target.getRight(), cy, {target.getRight() + 6, cy - H / 2, w, h}, 1);
    else if (s.above > s.below)
        updatePathAndBounds(cx, target.getY(), {cx - w / 2, target.getY() - H - 6, w, h}, 2);
    else
        updatePathAndBounds(cx, target.getBottom(), {cx - w / 2, target.getBottom() + 6, w, h}, 0);
}

void MyBubbleComponent::setPosition(int x, int y, juce::Rectangle<int> target)
{
    int w = 0, h = 0;
    getContentSize(w, h);
    w += int(marginX);
    h += int(marginY);
    if (minimumWidth != 0 && minimumWidth > w)
        w = int(minimumWidth);
    const juce::Rectangle<int> m = displayAreaFor({x, y});
    // The upper half of the target asks for a body above it, granted only when the display has
    // room for the body and its 10 pixel gap. Otherwise the body goes below, unless it would run
    // past the bottom of the display.
    bool above = y < target.getCentreY() && m.getY() < target.getY() - h - 10;
    if (!above)
        above = m.getBottom() < y + h + 10;
    const int top = above ? target.getY() - h - 10 : target.getBottom() + 10;
    int left = x + 75, side = 1;
    // The body normally stands 75 pixels right of the tip. It goes left when the tip is in the
    // target's left half with room there, or when the right side overflows. With x 400, target
    // centre 450, w 200 and a display starting at 0, 275 < 400 holds, so left becomes 125.
    if ((x < target.getCentreX() && m.getX() + w + 75 < x) || m.getRight() < x + w + 75)
        left = x - w - 75, side = 3;
    updatePathAndBounds(x, y, {left, top, w, h}, side);
}

void MyBubbleComponent::paint(juce::Graphics &g)
{
    if (showBubble) {
        g.setColour(fillColour);
        g.fillPath(bubblePath);
        g.setColour(outlineColour);
        g.strokePath(bubblePath, juce::PathStrokeType(1.33f));
    }
    if (useCircle) {
        g.setColour(circleColour);
        g.strokePath(circlePath, juce::PathStrokeType(float(circleThickness)));
    }
    // The content comes last, over body and circle, clipped to its area. The saved state undoes
    // the moved origin and the clip for whatever a subclass paints next.
    if (showBubble) {
        juce::Graphics::ScopedSaveState saved(g);
        g.setOrigin(contentArea.getPosition());
        g.reduceClipRegion(0, 0, contentArea.getWidth(), contentArea.getHeight());
        paintContent(g, contentArea.getWidth(), contentArea.getHeight());
    }
}

//==============================================================================
// Message bubble.

static juce::Font bubble_font()
{
    // The preference replaces the typeface name only; size and weight stay. It is read when a
    // bubble is constructed, so a later change reaches new bubbles only.
    t_symbol *name = preferences_getsym(gensym("system_fontname"));
    juce::Font f(13.0f, juce::Font::bold);
    if (name && *name->s_name)
        f.setTypefaceName(name->s_name);
    return f;
}

MyBubbleMessageComponent::MyBubbleMessageComponent(PatcherComponent *c)
    : MyBubbleComponent(c), textColour(PatcherComponent::getAssistanceTextColour()), font(bubble_font())
{
}

// Bubbles fading out on their way to deleting themselves have no owner; the
// toolkit's shutdown deletes those still fading then.
static std::unordered_set<MyBubbleMessageComponent *> s_fading_orphans;  // main thread

class FadingBubbleSweeper : public juce::DeletedAtShutdown {
public:
    ~FadingBubbleSweeper() override
    {
        // A copy is walked because each bubble's destructor erases itself from the set, which
        // would invalidate an iterator into the original.
        const auto orphans = s_fading_orphans;
        for (MyBubbleMessageComponent *b : orphans)
            delete b;
        instance = nullptr;
    }
    static inline FadingBubbleSweeper *instance = nullptr;  // the one sweeper, or null
};

MyBubbleMessageComponent::~MyBubbleMessageComponent()
{
    // The timer is stopped before anything else goes, and the erase does nothing for a bubble that
    // never began to fade out.
    stopTimer();
    s_fading_orphans.erase(this);
}

void MyBubbleMessageComponent::addToDesktopAboveAll(juce::Component *bubble)
{
    if (!display_available())
        return;
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks);
    bubble->setAlwaysOnTop(true);
}

void MyBubbleMessageComponent::setFadeTimes(int in, int out)
{
    fadeInTime = in;
    fadeOutTime = out;
}

void MyBubbleMessageComponent::layOut(const juce::String &t)
{
    text = t;
    juce::AttributedString s;
    s.append(t, font, textColour);
    s.setJustification(juce::Justification::centredLeft);
    // Lines wrap at 250 pixels at most and are evened out in length. Font and colour become part
    // of the layout, so changing either needs another call.
    layout.createLayoutWithBalancedLineLengths(s, 250.0f);
}

void MyBubbleMessageComponent::setText(const juce::String &t)
{
    layOut(t);
    // Bounds and content area stay as the last showAt left them, so a text that needs more room is
    // clipped until the bubble is placed again.
    repaint();
}

void MyBubbleMessageComponent::showAt(juce::Rectangle<int> target, const juce::String &t)
{
    layOut(t);
    setPosition(target);
    fadeIn();
}

void MyBubbleMessageComponent::showAt(int x, int y, juce::Rectangle<int> target, const juce::String &t)
{
    layOut(t);
    setPosition(x, y, target);
    fadeIn();
}

void MyBubbleMessageComponent::getContentSize(int &width, int &height)
{
    // Rounded up, since cutting off the fraction would make the content area narrower than the
    // text.
    width = int(std::ceil(layout.getWidth()));
    height = int(std::ceil(layout.getHeight()));
}

void MyBubbleMessageComponent::paintContent(juce::Graphics &g, int width, int height)
{
    const float w = layout.getWidth(), h = layout.getHeight();
    layout.draw(g, {(width - w) / 2, (height - h) / 2, w, h});
}

void MyBubbleMessageComponent::fadeIn()
{
    // The old picture must go before the new one is made: the snapshot calls paint, which would
    // otherwise draw the old picture at its current opacity instead of the live bubble.
    snapshot.reset();
    if (fadeInTime < 1) {
        setVisible(true);
        repaint();
        return;
    }
    // An empty component has nothing to picture; paint then draws live for the whole fade.
    if (getWidth() > 0 && getHeight() > 0)
        snapshot = std::make_unique<juce::Image>(createComponentSnapshot(getLocalBounds()));
    targetOpacity = 1.0;
    fadeEndTime = millisecondCounter() + juce::uint32(fadeInTime);
    startTimer(timerInterval);
    setVisible(true);
}

void MyBubbleMessageComponent::deleteMe()
{
    if (fadeOutTime < 1) {
        delete this;
        return;
    }
    // From here the bubble belongs to the set and its timer. Repeated calls insert it once and
    // just restart the fade-out time.
    s_fading_orphans.insert(this);
    if (!FadingBubbleSweeper::instance)
        FadingBubbleSweeper::instance = new FadingBubbleSweeper();
    targetOpacity = 0;
    deleteWhenFaded = true;
    fadeEndTime = millisecondCounter() + juce::uint32(fadeOutTime);
    startTimer(timerInterval);
}

void MyBubbleMessageComponent::timerCallback()
{
    const juce::uint32 now = millisecondCounter();
    if (now < fadeEndTime) {
        // Dividing the remaining way by the remaining steps gives a straight ramp. From 0 to 1
        // with 330 ms left there are 10 steps, so opacity becomes 0.1; with 297 ms left, 0.9 / 9
        // makes it 0.2. Under 33 ms the divisor drops below 1 and the step overshoots, hence the
        // limit.
        const double steps = double(fadeEndTime - now) / timerInterval;
        opacity += (targetOpacity - opacity) / steps;
        opacity = juce::jlimit(0.0, 1.0, opacity);
        repaint();
        return;
    }
    // The exact target is assigned so that paint's comparison with 1.0 holds and live drawing
    // resumes.
    opacity = targetOpacity;
    stopTimer();
    // Has to be the last statement, as no member may be touched after it.
    if (deleteWhenFaded)
        delete this;
}

void MyBubbleMessageComponent::paint(juce::Graphics &g)
{
    // During a fade the picture is shown, so a text or meter value set meanwhile appears once the
    // fade-in has ended.
    if (opacity == 1.0 || !snapshot) {
        MyBubbleComponent::paint(g);
        paintExtraContent(g);
        return;
    }
    g.setOpacity(float(opacity));
    g.drawImage(*snapshot, getLocalBounds().toFloat());
}

//==============================================================================
// Signal meter.

SignalBubbleMessageComponent::SignalBubbleMessageComponent(PatcherComponent *c) : MyBubbleMessageComponent(c) {}

void SignalBubbleMessageComponent::setMeterValue(double v)
{
    meterValue = v;
    repaint();
}

int SignalBubbleMessageComponent::litSegments(double v, int n)
{
    // The floor keeps the logarithm defined for zero and negative values. For n = 12, a value of 1
    // gives 12.5, so 12 segments; 0.5 gives about 10.49, so 10; the floor itself gives -27.5,
    // which is limited to 0.
    v = std::max(v, 0.000001);
    return juce::jlimit(0, n, int(n + 0.5 + std::log10(v) * 20 / 3));
}

juce::Rectangle<int> SignalBubbleMessageComponent::calcMeterRect(int i) const
{
    int w = 0, h = 0;
    // The cast is needed because getContentSize is not const; the message bubble's version only
    // reads the layout.
    const_cast<SignalBubbleMessageComponent *>(this)->getContentSize(w, h);
    const int meterWidth = contentArea.getWidth() - 14;
    // One cell more than the segments leaves a place for the overload mark. A content width of 144
    // gives 130 / 13 = 10 per cell: segment 0 starts at 7 and is 9 wide, and the mark, index 12,
    // starts at 127.
    const int step = meterWidth / (meterSegments + 1);
    return {i * step + 7, h + 7, step - 1, 5};
}

void SignalBubbleMessageComponent::paintExtraContent(juce::Graphics &g)
{
    const int n = meterSegments;
    const int lit = litSegments(meterValue, n);
    juce::Graphics::ScopedSaveState saved(g);
    g.setOrigin(contentArea.getPosition());
    for (int i = 0; i < lit; i++) {
        // With 12 segments, 0 to 5 are green, 6 to 8 yellow and 9 to 11 orange.
        g.setColour(i < n - 6   ? juce::Colour::fromRGB(0, 153, 0)
                    : i < n - 3 ? juce::Colour::fromRGB(214, 214, 0)
                                : juce::Colour::fromRGB(255, 153, 0));
        g.fillRect(calcMeterRect(i));
    }
    // The red mark at index n lies outside what litSegments can return, so it needs its own test;
    // it lights from a value of 1 upward.
    if (std::max(meterValue, 0.000001) >= 1.0) {
        g.setColour(juce::Colour::fromRGB(255, 0, 0));
        g.fillRect(calcMeterRect(n));
    }
}
