// patchlinecomponent.cpp - the cord view and its watchpoint badge (see
// patchlinecomponent.h). Main thread only.
#include "editor/patchlinecomponent.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/patchercomponent.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcherview.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jdraw_internal.h"

// Shows one cord on the canvas and, when the cord has a watchpoint, a round badge on top of it.
// Drawing and hit testing are left to the cord object through its "paint" and "hittest" messages,
// while the component converts between its own and canvas coordinates. The badge lives in another
// layer and takes its place from the cord's points, so a change of the line has to update both.
// The two hold pointers to each other, and the badge's destructor clears the one in the cord view.
// The pulse step is kept in the line's own data and advanced by a timer here.
PatchlineComponent::PatchlineComponent(PatcherComponent *c, t_object *line)
    : SelectableComponent(c), canvas(c), cord(line)
{
    getProperties().set("PatchlineComponent", true);
    setInterceptsMouseClicks(false, false);
    if (reinterpret_cast<t_jpatchline *>(cord)->wiretap)
        addWiretapBadge();
}

PatchlineComponent::~PatchlineComponent()
{
    // The component holds only a plain pointer to the effect, so it is detached before the effect
    // is destroyed.
    setComponentEffect(nullptr);
    glowEffect.reset();
    // Done while this object is still whole, because the badge's destructor reaches back into the
    // cord view.
    removeWiretapBadge();
    repaint();
    stopTimer();
}

t_symbol *PatchlineComponent::getType()
{
    static t_symbol *const s = gensym("patchline");
    return s;
}

void PatchlineComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    static t_symbol *const s_getbounds = gensym("getbounds");
    t_rect r{0, 0, 0, 0};
    object_method(cord, s_getbounds, &r);
    x = r.x, y = r.y, w = r.width, h = r.height;
}

void PatchlineComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    static t_symbol *const s_paint = gensym("paint");
    int ox = 0, oy = 0;
    getZoomController()->getOffset(&ox, &oy);
    juce::Graphics::ScopedSaveState state(g);
    // Shifts the origin so that canvas coordinates land inside this component: with a zoom offset
    // of 50 and the component at 30, drawing starts at 20.
    g.setOrigin({ox - getX(), oy - getY()});
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    t_jgraphics *jg = jgraphics_create_internal(&g, &transform, w, h);
    if (!jg)
        return;
    t_object *view = canvas->getPatcherView();
    // The view holds the drawing context just for the length of the paint message. It is cleared
    // before the context is destroyed, so the view is not left pointing at freed memory.
    patcherview_set_jgraphics(view, jg);
    paintCount++;
    object_method(cord, s_paint, view, static_cast<kro_word>(isSelected() ? 1 : 0));
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

void PatchlineComponent::notify_linechanged()
{
    updateComponentBounds();
    repaint();
    if (badge)
        badge->updateComponentBounds();
}

void PatchlineComponent::addWiretapBadge()
{
    // Keeps the badge single when the watchpoint is announced again.
    if (badge)
        return;
    badge = new PatchlineBadgeComponent(this);
    canvas->getPatchingToolsLayer()->addAndMakeVisible(badge);
    badge->updateComponentBounds();
}

// May be called without a badge, as the destructor does, since deleting a null pointer has no
// effect.
void PatchlineComponent::removeWiretapBadge()
{
    // The badge's destructor clears the pointer.
    delete badge;
    badge = nullptr;
}

//==============================================================================
// Glow.

void PatchlineComponent::glowColour(juce::Colour colour)
{
    // Made at the first glow and then kept; noGlow only detaches it, so a later glow reuses it.
    if (!glowEffect)
        glowEffect = std::make_unique<juce::GlowEffect>();
    glowColourNow = colour;
    glowEffect->setGlowProperties(6.0f, colour);
    if (getComponentEffect() != glowEffect.get())
        setComponentEffect(glowEffect.get());
}

void PatchlineComponent::glow() { glowColour(juce::Colours::limegreen); }

void PatchlineComponent::glowMeter(double v)
{
    // Runs from yellow-green at 0 to red at full level: 0 gives hue 0.25, 0.5 or -0.5 gives 0.125,
    // and 1 gives 0. Values beyond that range get 0.75, a violet that stands out as overload.
    const double hue = (v >= -1 && v <= 1) ? (1 - std::abs(v)) * 0.25 : 0.75;
    glowColour(juce::Colour::fromHSV(float(hue), 1.0f, 0.82f, 1.0f));
    // From one level to the next the effect object stays the same and only its colour changes, so
    // the repaint is asked for explicitly.
    repaint();
}

void PatchlineComponent::noGlow() { setComponentEffect(nullptr); }

void PatchlineComponent::updatePulsation()
{
    auto *l = reinterpret_cast<t_jpatchline *>(cord);
    // Switching off also returns the step to 0 and repaints, so the cord does not stay frozen in
    // the middle of a pulse.
    if (!l->pulsate) {
        stopTimer();
        l->pulsestep = 0;
        repaint();
        return;
    }
    startTimer(250);
}

void PatchlineComponent::timerCallback()
{
    auto *l = reinterpret_cast<t_jpatchline *>(cord);
    // Steps run from 0 to 5 and wrap; at 250 ms each, a full pulse takes one and a half seconds.
    l->pulsestep = static_cast<char>((l->pulsestep + 1) % 6);
    repaint();
}

// Grows with the zoom but stays at least 1: zoom 1 gives 3, 0.5 gives 1, and 0.2 would give 0 and
// is raised to 1.
int PatchlineComponent::hitTolerance(double zoom) { return std::max(1, static_cast<int>(zoom * 3)); }

bool PatchlineComponent::hitTest(int x, int y, int *segment)
{
    const int t = hitTolerance(canvas->getZoomFactor());
    // The point arrives relative to this component, while intersects compares with getBounds, so
    // the component's position is added. The square is set around the point: a tolerance of 3
    // starts 1 before it.
    return intersects({x + getX() - t / 2, y + getY() - t / 2, t, t}, segment);
}

bool PatchlineComponent::intersects(juce::Rectangle<int> r, int *segment)
{
    static t_symbol *const s_hittest = gensym("hittest");
    const juce::Rectangle<int> b = getBounds();
    if (!r.intersects(b))
        return false;
    // A rectangle that encloses the whole cord hits without asking the cord. segment is not
    // written in this case.
    if (r.contains(b))
        return true;
    const juce::Point<double> a = canvas->worldToCanvas(r.getX(), r.getY());
    const juce::Point<double> z = canvas->worldToCanvas(r.getRight(), r.getBottom());
    t_atom av[4], rv;
    atom_setfloat(&av[0], a.x);
    atom_setfloat(&av[1], a.y);
    atom_setfloat(&av[2], z.x - a.x);
    atom_setfloat(&av[3], z.y - a.y);
    // Preset to a miss, so a cord that leaves the answer untouched does not count as hit.
    atom_setlong(&rv, -1);
    if (object_method_typed(cord, s_hittest, 4, av, &rv) != 0)
        return false;
    const kro_int answer = atom_getlong(&rv);
    // Also written on a miss, as -1, so the caller should go by the return value.
    if (segment)
        *segment = static_cast<int>(answer);
    return answer != -1;
}

//==============================================================================
// The watchpoint badge.

juce::Colour PatchlineBadgeComponent::monitorColour{juce::uint8(234), juce::uint8(161), juce::uint8(88)};
juce::Colour PatchlineBadgeComponent::breakColour{juce::uint8(221), juce::uint8(70), juce::uint8(82)};
juce::Colour PatchlineBadgeComponent::disabledColour{juce::uint8(204), juce::uint8(219), juce::uint8(204)};

PatchlineBadgeComponent::PatchlineBadgeComponent(PatchlineComponent *view)
    : ZoomableComponent(view->getZoomController()), cordView(view)
{
    setComponentEffect(&shadow);
    // The badge takes the mouse only to show its clue; clicks go on to the canvas.
    setInterceptsMouseClicks(true, false);
    cordView->addComponentListener(this);
}

PatchlineBadgeComponent::~PatchlineBadgeComponent()
{
    // Needs a living cord view, which is why the view deletes its badge in its own destructor.
    cordView->removeComponentListener(this);
    if (cordView->badge == this)
        cordView->badge = nullptr;
    setComponentEffect(nullptr);
}

kro_int PatchlineBadgeComponent::getFlags() const
{
    t_object *tap = reinterpret_cast<t_jpatchline *>(cordView->cord)->wiretap;
    return tap ? wiretap_get_flags(tap) : 0;
}

juce::String PatchlineBadgeComponent::getText() const
{
    t_object *tap = reinterpret_cast<t_jpatchline *>(cordView->cord)->wiretap;
    const kro_int id = tap ? wiretap_get_id(tap) : -1;
    // An id of -1 means no number, and the empty string makes paint stop after the disc.
    return id != -1 ? juce::String(id) : juce::String();
}

// The middle of the first segment from start to end that is long enough
// (size + 2 in x or y, measured end minus start), into (cx, cy); false when
// none is.
static bool long_segment(const std::vector<t_pt> &points, double least, double &cx, double &cy)
{
    for (size_t i = 0; i + 1 < points.size(); i++) {
        const t_pt a = points[i], b = points[i + 1];
        if (b.x - a.x >= least || b.y - a.y >= least) {
            cx = (a.x + b.x) / 2, cy = (a.y + b.y) / 2;
            return true;
        }
    }
    return false;
}

void PatchlineBadgeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    double rx = 0, ry = 0, rw = 0, rh = 0;
    cordView->getBoundsCanvasRelative(rx, ry, rw, rh);
    // The middle of the cord's bounds serves a cord without midpoints; with midpoints it is
    // replaced below.
    double cx = rx + rw / 2, cy = ry + rh / 2;
    t_object *cord = cordView->cord;
    const kro_int n = jpatchline_get_nummidpoints(cord);
    if (n > 0) {
        std::vector<t_pt> points(size_t(n) + 2);
        jpatchline_get_startpoint(cord, &points[0].x, &points[0].y);
        auto *l = reinterpret_cast<t_jpatchline *>(cord);
        // Bounded by both counts, so neither the new array nor the trail is read or written past
        // its end.
        for (kro_int i = 0; i < n && l->trail && i < l->trail->count; i++)
            points[size_t(i) + 1] = l->trail->points[i];
        jpatchline_get_endpoint(cord, &points.back().x, &points.back().y);
        const double least = size + 2;
        // The first segment when it is long enough, else the first long one after it.
        const std::vector<t_pt> first(points.begin(), points.begin() + 2);
        const std::vector<t_pt> rest(points.begin() + 1, points.end());
        // The middle of the first segment is the fallback: long_segment changes cx and cy only
        // when it finds a segment long enough for the badge.
        cx = (points[0].x + points[1].x) / 2, cy = (points[0].y + points[1].y) / 2;
        if (!long_segment(first, least, cx, cy))
            long_segment(rest, least, cx, cy);
    }
    // The disc of diameter size is centred on the point, and the 2 extra units lie to its right
    // and below.
    x = cx - size / 2.0;
    y = cy - size / 2.0;
    w = h = size + 2;
}

void PatchlineBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    t_object *cord = cordView->cord;
    // A hidden cord keeps its badge while the patcher is unlocked, when the cord can still be
    // edited.
    if (jpatchline_get_hidden(cord) && cordView->canvas->getLocked())
        return;
    const juce::String text = getText();
    const kro_int flags = getFlags();
    // Dimmed while tracing is off.
    const juce::Colour breaking = breakColour.withAlpha(g_kro_trace.load() ? 1.0f : 0.68f);
    const float d = float(size);
    juce::Path circle;
    circle.addEllipse(0, 0, d, d);
    // Both bits are set, so both colours show: a monitor disc with a break disc of 60 percent of
    // its diameter inside. For a diameter of 10 the inner one runs from 2 to 8.
    if (flags == 3) {
        g.setColour(monitorColour);
        g.fillPath(circle, transform);
        juce::Path inner;
        inner.addEllipse(0.2f * d, 0.2f * d, 0.6f * d, 0.6f * d);
        g.setColour(breaking);
        g.fillPath(inner, transform);
    } else {
        g.setColour(flags == 1 ? monitorColour : flags == 2 ? breaking : disabledColour);
        g.fillPath(circle, transform);
    }
    if (text.isEmpty())
        return;
    juce::GlyphArrangement glyphs;
    const juce::Font font("Arial", text.length() > 1 ? 12.0f : 14.0f, juce::Font::bold);
    glyphs.addFittedText(font, text, 0, 0, d, d, juce::Justification::centred, 1);
    g.setColour(flags ? juce::Colours::white : juce::Colours::darkgrey);
    glyphs.draw(g, transform);
}

// Names the clue for the badge's state. Tracing makes a difference only for a break without
// monitoring.
const char *PatchlineBadgeComponent::clueName(kro_int flags, bool tracing)
{
    switch (flags) {
    case 3:
        return "monitor_break";
    case 1:
        return "monitor";
    case 2:
        return tracing ? "break_enabled" : "break_disabled";
    default:
        return "disabled";
    }
}

juce::MouseEvent PatchlineBadgeComponent::toCanvas(const juce::MouseEvent &e) const
{
    // The badge is outside the canvas content, so positions must be converted before the content
    // component's handlers can use them.
    return e.getEventRelativeTo(cordView->canvas->getPatcherContentComponent());
}

void PatchlineBadgeComponent::mouseMove(const juce::MouseEvent &e)
{
    cordView->canvas->getPatcherContentComponent()->mouseMove(toCanvas(e));
}

// Press, drag and release are all passed on, so a gesture that starts on the badge reaches the
// canvas complete.
void PatchlineBadgeComponent::mouseDown(const juce::MouseEvent &e)
{
    cordView->canvas->getPatcherContentComponent()->mouseDown(toCanvas(e));
}

void PatchlineBadgeComponent::mouseDrag(const juce::MouseEvent &e)
{
    cordView->canvas->getPatcherContentComponent()->mouseDrag(toCanvas(e));
}

void PatchlineBadgeComponent::mouseUp(const juce::MouseEvent &e)
{
    cordView->canvas->getPatcherContentComponent()->mouseUp(toCanvas(e));
}

void PatchlineBadgeComponent::mouseDoubleClick(const juce::MouseEvent &e)
{
    cordView->canvas->getPatcherContentComponent()->mouseDoubleClick(toCanvas(e));
}
