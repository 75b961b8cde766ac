/*
 * jmouse.cpp - the mouse pointer for the drawing layer: its global position,
 * moves to screen and canvas points, and the cursor types by number (a box's
 * point and cursor: patcher/jboxmouse.cpp).
 *
 * Without a display or before the toolkit's message loop exists, the
 * position is 0 0 and moves and cursors do nothing. Main thread only.
 */
#include "kro/jgraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "platform/display.h"
#include "graphics/jgraphics_internal.h"

static bool have_desktop() { return juce::MessageManager::getInstanceWithoutCreating() && display_available(); }

void jmouse_getposition_global(kro_int *x, kro_int *y)
{
    juce::Point<int> pos;
    if (have_desktop())
        pos = juce::Desktop::getMousePosition();
    if (x)
        *x = pos.x;
    if (y)
        *y = pos.y;
}

void jmouse_setposition_global(kro_int x, kro_int y)
{
    if (have_desktop())
        juce::Desktop::setMousePosition({int(x), int(y)});
}

void jmouse_setposition_view(t_object *view, double x, double y)
{
    if (!view)
        return;
    kro_int sx = 0, sy = 0;
    object_method(view, gensym("canvastoscreen"), &x, &y, &sx, &sy);
    jmouse_setposition_global(sx, sy);
}

namespace {

const juce::MouseCursor::StandardCursorType kCursors[] = {
    juce::MouseCursor::NoCursor,
    juce::MouseCursor::NormalCursor,
    juce::MouseCursor::WaitCursor,
    juce::MouseCursor::IBeamCursor,
    juce::MouseCursor::CrosshairCursor,
    juce::MouseCursor::CopyingCursor,
    juce::MouseCursor::PointingHandCursor,
    juce::MouseCursor::DraggingHandCursor,
    juce::MouseCursor::LeftRightResizeCursor,
    juce::MouseCursor::UpDownResizeCursor,
    juce::MouseCursor::UpDownLeftRightResizeCursor,
    juce::MouseCursor::TopEdgeResizeCursor,
    juce::MouseCursor::BottomEdgeResizeCursor,
    juce::MouseCursor::LeftEdgeResizeCursor,
    juce::MouseCursor::RightEdgeResizeCursor,
    juce::MouseCursor::TopLeftCornerResizeCursor,
    juce::MouseCursor::TopRightCornerResizeCursor,
    juce::MouseCursor::BottomLeftCornerResizeCursor,
    juce::MouseCursor::BottomRightCornerResizeCursor,
};

}  // namespace

int jmouse_cursortype(kro_int type)
{
    return (type >= 0 && type <= 18) ? kCursors[type] : juce::MouseCursor::NormalCursor;
}
