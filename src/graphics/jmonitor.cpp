/*
 * jmonitor.cpp - the displays: how many, their areas and work areas, the
 * bounds of all, and the one holding a point.
 *
 * The list is the toolkit's (Xinerama or RandR screens); tests set their
 * own through jmonitor_setdisplays, since a virtual server gives only one
 * usable screen. An index out of range gives all zeros. Main thread.
 */
#include "graphics/jmonitor.h"

#include "graphics/drawlimits.h"
#include "kro/jgraphics.h"
#include "platform/display.h"

#include <algorithm>
#include <cmath>

static std::optional<std::vector<jmonitor_display>> s_seam;  // tests' list, or none; main thread

void jmonitor_setdisplays(std::optional<std::vector<jmonitor_display>> displays) { s_seam = std::move(displays); }

std::vector<jmonitor_display> jmonitor_displays()
{
    if (s_seam)
        return *s_seam;
    std::vector<jmonitor_display> out;
    if (!display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return out;
    for (const juce::Displays::Display &d : juce::Desktop::getInstance().getDisplays().displays)
        out.push_back({d.totalArea, d.userArea});
    return out;
}

static void to_rect(const juce::Rectangle<int> &r, t_rect *out)
{
    if (out)
        *out = {double(r.getX()), double(r.getY()), double(r.getWidth()), double(r.getHeight())};
}

static juce::Rectangle<int> area_of(const jmonitor_display &d, kro_int workarea)
{
    return workarea ? d.workarea : d.area;
}

kro_int jmonitor_getnumdisplays(void) { return kro_int(jmonitor_displays().size()); }

void jmonitor_getdisplayrect(kro_int workarea, kro_int index, t_rect *rect)
{
    auto displays = jmonitor_displays();
    juce::Rectangle<int> r;
    if (index >= 0 && size_t(index) < displays.size())
        r = area_of(displays[size_t(index)], workarea);
    to_rect(r, rect);
}

void jmonitor_getdisplayrect_foralldisplays(kro_int workarea, t_rect *rect)
{
    juce::Rectangle<int> all;
    for (const jmonitor_display &d : jmonitor_displays())
        all = all.isEmpty() ? area_of(d, workarea) : all.getUnion(area_of(d, workarea));
    to_rect(all, rect);
}

void jmonitor_getdisplayrect_forpoint(kro_int workarea, t_pt pt, t_rect *rect)
{
    if (!s_seam && display_available() && juce::MessageManager::getInstanceWithoutCreating())
        const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays()).refresh();
    auto displays = jmonitor_displays();
    // Held to where a window can be (a NaN is the origin), and measured in
    // doubles: a point far off, as a damaged setting or a caller's own
    // number gives, still finds the display nearest it.
    const juce::Point<int> p(int(drawlimits_coord(pt.x)), int(drawlimits_coord(pt.y)));
    juce::Rectangle<int> r;
    for (const jmonitor_display &d : displays)
        if (d.area.contains(p)) {
            r = area_of(d, workarea);
            break;
        }
    // A point on no display: the toolkit's choice, the nearest one.
    if (r.isEmpty() && !displays.empty()) {
        double best = HUGE_VAL;
        for (const jmonitor_display &d : displays) {
            const double distance = d.area.getConstrainedPoint(p).toDouble().getDistanceSquaredFrom(p.toDouble());
            if (distance < best) {
                best = distance;
                r = area_of(d, workarea);
            }
        }
    }
    to_rect(r, rect);
}

// The room over a window's content for a window manager's title bar and the
// menu bar, under it for a toolbar and the frame's border (a dialog's own
// frame, which the manager's replaces, takes as much), and on each side for
// the frame's border.
static const int kFrameAbove = 56, kFrameBelow = 36, kFrameSide = 4;

void jmonitor_fitwindow(double rect[4])
{
    t_rect area{};
    jmonitor_getdisplayrect_forpoint(1, t_pt{rect[0], rect[1]}, &area);
    const juce::Rectangle<int> room = juce::Rectangle<int>(int(area.x), int(area.y), int(area.width), int(area.height))
                                          .withTrimmedTop(kFrameAbove)
                                          .withTrimmedBottom(kFrameBelow)
                                          .reduced(kFrameSide, 0);
    // A place or size no window can have (a damaged setting: a NaN, a number
    // past the screen's coordinates) is held to one it can first.
    const double held[4] = {drawlimits_coord(rect[0]), drawlimits_coord(rect[1]), drawlimits_side(rect[2]),
                            drawlimits_side(rect[3])};
    const bool asGiven = std::equal(held, held + 4, rect);
    const juce::Rectangle<int> given{int(held[0]), int(held[1]), int(held[2]), int(held[3])};
    if (room.isEmpty() || (asGiven && room.contains(given)))
        return;
    const juce::Rectangle<int> fitted =
        given.withSize(std::min(given.getWidth(), room.getWidth()), std::min(given.getHeight(), room.getHeight()))
            .constrainedWithin(room);
    rect[0] = fitted.getX();
    rect[1] = fitted.getY();
    rect[2] = fitted.getWidth();
    rect[3] = fitted.getHeight();
}
