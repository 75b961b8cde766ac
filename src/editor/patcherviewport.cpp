// patcherviewport.cpp - the canvas's viewport (animated scrolling in 33 ms
// ticks, drag auto-scroll in 50 ms repeats) and the canvas size: the content
// covers the boxes, the view's minimum span and what is visible now, and the
// world component moves so that the top-left of that extent is the content's
// origin. Main thread only.
#include <algorithm>
#include <cmath>

#include "editor/patchercomponent.h"
#include "editor/patcherscaling.h"
#include "kro/attrargs.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherquery.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "patcher/jpatcherquery_internal.h"

// Keeps the visible part of a patcher in step with its boxes, its window and the user's scrolling.
// A nonzero scrollEndTime marks an animation in progress; the position getters and the
// two-argument setter then work on the target instead of the current position, so layout code and
// the timer agree on where the view will land. doUpdateBounds is the centre of the rest: it takes
// the span cached by getBoxSpan, resizes the content, shifts the world component and puts the same
// canvas point back at the view's corner. The scrolling calls convert canvas points to content
// positions and then clamp them.
std::function<juce::uint32()> PatcherViewport::millisecondCounter = [] {
    return juce::Time::getMillisecondCounter();
};

PatcherViewport::PatcherViewport(PatcherComponent *c) : juce::Viewport(juce::String()), canvas(c)
{
    setWantsKeyboardFocus(false);
    notifyLocked();
}

PatcherViewport::~PatcherViewport()
{
    stopTimer();
    // Goes through the override above so that the mouse listener is taken off the content, which
    // may outlive this viewport.
    setViewedComponent(nullptr);
}

void PatcherViewport::setViewedComponent(juce::Component *c)
{
    juce::Component *old = getViewedComponent();
    if (old == c)
        return;
    if (old)
        old->removeMouseListener(this);
    // The false leaves ownership with the caller: the viewport does not delete the content when it
    // is replaced.
    juce::Viewport::setViewedComponent(c, false);
    // The true asks for events of nested children as well, so a drag that began on a component
    // deep inside the content reaches mouseDrag.
    if (c)
        c->addMouseListener(this, true);
}

int PatcherViewport::getViewPositionX() const { return scrollEndTime ? scrollTargetX : getViewPosition().x; }
int PatcherViewport::getViewPositionY() const { return scrollEndTime ? scrollTargetY : getViewPosition().y; }

void PatcherViewport::setViewPosition(int x, int y)
{
    // During an animation only the target changes; the timer keeps its end time and heads for the
    // new place.
    if (scrollEndTime) {
        scrollTargetX = x;
        scrollTargetY = y;
    } else {
        juce::Viewport::setViewPosition(x, y);
    }
}

void PatcherViewport::setViewPosition(int x, int y, int durationMs)
{
    // Any running animation ends here, even for a duration of 0, so an immediate jump is not
    // pulled back to an old target by a later tick.
    stopTimer();
    scrollEndTime = 0;
    if (durationMs == 0) {
        juce::Viewport::setViewPosition(x, y);
        return;
    }
    scrollEndTime = millisecondCounter() + juce::uint32(durationMs);
    scrollTargetX = x;
    scrollTargetY = y;
    startTimer(33);
}

void PatcherViewport::timerCallback()
{
    const juce::uint32 now = millisecondCounter();
    const juce::Point<int> cur = getViewPosition();
    const int interval = getTimerInterval();
    if (interval != 0) {
        // The signed difference stays right when the 32-bit counter wraps, and is negative once
        // the end has passed, which leads to the final jump below.
        const auto left = static_cast<juce::int32>(scrollEndTime - now);
        // Integer division counts the whole ticks left, and each tick covers an equal share of the
        // remaining way. With 100 ms left and 33 ms ticks that is 3, so 90 pixels to go gives a
        // step of 30.
        const double remaining = static_cast<double>(left / interval);
        if (remaining >= 1) {
            const int dx = ZoomController::roundHalfUp((scrollTargetX - cur.x) / remaining);
            const int dy = ZoomController::roundHalfUp((scrollTargetY - cur.y) / remaining);
            // When both steps round to 0 the remaining way is too short to divide, so the code
            // falls through to land on the target and stop.
            if (dx != 0 || dy != 0) {
                juce::Viewport::setViewPosition(cur.x + dx, cur.y + dy);
                return;
            }
        }
    }
    juce::Viewport::setViewPosition(scrollTargetX, scrollTargetY);
    stopTimer();
    scrollEndTime = 0;
}

// The step of an auto-scroll for a mouse d pixels outside: a fifth, toward
// zero, at most 100 to the right or down.
static int autoscroll_step(int d)
{
    // For example, 12 pixels past the left edge gives -2, and 600 past the right edge gives 120,
    // cut to 100. Negative steps have no limit.
    int s = static_cast<int>(d * 0.2);
    return s >= 101 ? 100 : s;
}

void PatcherViewport::mouseDrag(const juce::MouseEvent &event)
{
    juce::Component *content = getViewedComponent();
    if (!content || !autoScrollEnabled)
        return;
    const juce::MouseEvent e = event.getEventRelativeTo(this);
    const int vw = getMaximumVisibleWidth(), vh = getMaximumVisibleHeight();
    const int x = e.x, y = e.y;
    if (0 < x && x < vw && 0 < y && y < vh)
        return;
    // Repeated drag events keep the scroll going while the mouse is held still outside the visible
    // area.
    beginDragAutoRepeat(50);
    const int dx = x < 0 ? x : (x > vw ? x - vw : 0);
    const int dy = y < 0 ? y : (y > vh ? y - vh : 0);
    // The outer max comes last so that content narrower than the view gives 0 and not a negative
    // position.
    const int nx = std::max(0, std::min(getViewPositionX() + autoscroll_step(dx), content->getWidth() - vw));
    const int ny = std::max(0, std::min(getViewPositionY() + autoscroll_step(dy), content->getHeight() - vh));
    setViewPosition(nx, ny);
}

void PatcherViewport::constrainVisibleArea()
{
    juce::Component *content = getViewedComponent();
    if (!constrainViewPosition || !content)
        return;
    const int x = getViewPositionX(), y = getViewPositionY();
    // Content 1000 wide in a view of 400 allows positions 0 to 600. The floor of 0 also keeps the
    // bounds in order for std::clamp, which requires low <= high.
    const int limitX = std::max(0, content->getWidth() - getMaximumVisibleWidth());
    const int limitY = std::max(0, content->getHeight() - getMaximumVisibleHeight());
    const int cx = std::clamp(x, 0, limitX), cy = std::clamp(y, 0, limitY);
    if (cx != x || cy != y)
        setViewPosition(cx, cy);
}

void PatcherViewport::paint(juce::Graphics &g)
{
    const juce::Colour c = canvas->getCurrentBackgroundColour();
    for (juce::ScrollBar *bar : {&getHorizontalScrollBar(), &getVerticalScrollBar()})
        if (bar->findColour(0x1000300) != c)
            bar->setColour(0x1000300, c);
    // Both differences are positive when both scroll bars take up room; the square where they meet
    // is covered by neither, so it is filled here.
    const int dw = getWidth() - getMaximumVisibleWidth(), dh = getHeight() - getMaximumVisibleHeight();
    if (dw > 0 && dh > 0) {
        g.setColour(c);
        g.fillRect(getWidth() - dw, getHeight() - dh, dw, dh);
    }
}

//==============================================================================
// The canvas size.

void PatcherComponent::resized()
{
    // The viewport gets its new size first, because doUpdateBounds reads the visible width and
    // height from it.
    viewport->setBounds(0, 0, getWidth(), getHeight());
    if (patcherView && object_getmethod(patcherView, gensym("resizenotify")))
        object_method(patcherView, gensym("resizenotify"));
    doUpdateBounds();
}

void PatcherComponent::updateBoundsForPatcherComponent(PatcherComponent *c)
{
    if (!c)
        return;
    // Set before the update so that the span walked there is kept as valid for later calls.
    c->boxSpanSettled = true;
    c->doUpdateBounds();
}

void PatcherComponent::updateBounds(bool deferred)
{
    if (deferred)
        qelem_set(boundsQueueElement);
    else
        doUpdateBounds();
}

const t_rect &PatcherComponent::getBoxSpan()
{
    const bool locked = getLocked(), presentation = getPresentation();
    if (!boxSpanValid || locked != boxSpanLocked || presentation != boxSpanPresentation) {
        // The walk sizes the boxes whose text waited, and tells of it here;
        // it reads each box after sizing it and the cords after every box,
        // so what it tells is in the span already.
        const bool settled = boxSpanSettled;
        t_rect span{0, 0, 0, 0};
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), patcherView, 0, nullptr, &span);
        boxSpan = span;
        boxSpanLocked = locked;
        boxSpanPresentation = presentation;
        // The flag's value from before the walk is put back, since the walk itself can change it.
        // An unsettled span is returned but not marked valid, so the next call walks again.
        boxSpanSettled = settled;
        boxSpanValid = settled;
    }
    return boxSpan;
}

void PatcherComponent::doUpdateBounds()
{
    if (scalingTool)
        scalingTool->updateComponentBounds();
    if (movingOrSizing || !viewport || !contentComponent)
        return;
    const double W = getWidth(), H = getHeight();
    const int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
    const int vw = viewport->getMaximumVisibleWidth(), vh = viewport->getMaximumVisibleHeight();
    // The canvas point at the view's corner is taken before the world moves; it is needed below to
    // restore the position.
    const juce::Point<double> c0 = componentPositionToCanvas(contentComponent, vx, vy);
    const juce::Point<double> c1 = componentPositionToCanvas(contentComponent, vx + vw, vy + vh);
    const t_rect span = getBoxSpan();
    double left = std::min(0.0, span.x), top = std::min(0.0, span.y);
    double right = std::max(W, span.x + span.width), bottom = std::max(H, span.y + span.height);
    t_rect m{};
    if (patcherView && object_attr_get_rect(patcherView, gensym("minimumviewspan"), &m) == 0) {
        left = std::min(m.x, left);
        top = std::min(m.y, top);
        right = std::max(m.x + m.width, right);
        bottom = std::max(m.y + m.height, bottom);
    }
    right = std::max(c1.x, right);
    bottom = std::max(c1.y, bottom);
    // A single scroll bar narrows the view in the other direction. Trimming its thickness there
    // keeps it from causing a second bar: with a horizontal bar 10 thick, a bottom of 600 becomes
    // 590.
    if (getZoomFactor() <= 1.0) {
        const bool hs = right - left > viewport->getWidth() && viewport->isHorizontalScrollBarShown();
        const bool vs = bottom - top > viewport->getHeight() && viewport->isVerticalScrollBarShown();
        if (hs && !vs)
            bottom -= viewport->getScrollBarThickness();
        if (vs && !hs)
            right -= viewport->getScrollBarThickness();
    }
    // The trimming may have cut into the boxes, so their extent is put back.
    right = std::max(span.x + span.width, right);
    bottom = std::max(span.y + span.height, bottom);
    const juce::Point<int> w0 = canvasToWorld(left, top), w1 = canvasToWorld(right, bottom);
    if (contentComponent->getWidth() != w1.x - w0.x || contentComponent->getHeight() != w1.y - w0.y)
        contentComponent->setBounds(0, 0, w1.x - w0.x, w1.y - w0.y);
    // If the left edge maps to world -50, the world component moves to +50 and that edge lands at
    // content position 0.
    worldComponent->setTopLeftPosition(-w0.x, -w0.y);
    // Converted after the shift, so the position makes up for the moved origin and the picture
    // stays still. During an animation this corrects the target.
    const juce::Point<int> keep = canvasToComponentPosition(contentComponent, c0.x, c0.y);
    viewport->setViewPosition(keep.x, keep.y);
    viewport->constrainVisibleArea();
    updateWhetherCordsLayerIsBufferedToImage();
}

void PatcherComponent::scrollViewportTo(const t_pt *point, bool animate)
{
    if (!point || !viewport)
        return;
    const juce::Point<int> p = canvasToComponentPosition(contentComponent, point->x, point->y);
    viewport->setViewPosition(p.x, p.y, animate ? s_scrollanimatetime : 0);
    viewport->constrainVisibleArea();
}

// The new low edge of a visible range [a0, a1] that shows [r0, r0 + rw].
static double show_range(double a0, double a1, double r0, double rw)
{
    if (a0 > r0)
        return r0;
    // For a view of 0 to 100 and a range of 130 to 150 this returns 50, so the view becomes 50 to
    // 150.
    if (a1 < r0 + rw)
        return r0 + rw - (a1 - a0);
    return a0;
}

void PatcherComponent::scrollViewportToShow(const t_rect *rect, bool animate)
{
    if (!viewport || !rect)
        return;
    // The content's size and origin must be current before positions are read and converted, since
    // the update can change both.
    doUpdateBounds();
    const int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
    const juce::Point<double> a0 = componentPositionToCanvas(contentComponent, vx, vy);
    const juce::Point<double> a1 = componentPositionToCanvas(
        contentComponent, vx + viewport->getMaximumVisibleWidth(), vy + viewport->getMaximumVisibleHeight());
    const double nx = show_range(a0.x, a1.x, rect->x, rect->width);
    const double ny = show_range(a0.y, a1.y, rect->y, rect->height);
    const juce::Point<int> p = canvasToComponentPosition(contentComponent, nx, ny);
    // When the rectangle is already in view nothing is set, so an animation whose target shows it
    // carries on.
    if (p.x != vx || p.y != vy)
        viewport->setViewPosition(p.x, p.y, animate ? s_scrollanimatetime : 0);
    viewport->constrainVisibleArea();
}

juce::Point<double> PatcherComponent::getVisibleCenterPoint() const
{
    if (!viewport)
        return {100, 100};
    // The viewport fills this component from 0, 0, so half the visible size is a position in the
    // component itself and needs no scroll offset.
    return componentPositionToCanvas(this, static_cast<int>(viewport->getMaximumVisibleWidth() * 0.5),
                                     static_cast<int>(viewport->getMaximumVisibleHeight() * 0.5));
}
