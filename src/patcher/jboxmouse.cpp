/*
 * jboxmouse.cpp - the mouse pointer over boxes: a move to a point of a box
 * in a view, and the cursor of a box's component in one view or in every
 * view of its patcher.
 *
 * Without a display the boxes have no components and nothing changes. Main
 * thread only.
 */
#include "kro/jgraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "graphics/jgraphics_internal.h"

void jmouse_setposition_box(t_object *view, t_object *box, double x, double y)
{
    if (!view || !box)
        return;
    t_rect r = {0, 0, 0, 0};
    jbox_get_rect_for_view(box, view, &r);
    jmouse_setposition_view(view, r.x + x, r.y + y);
}

namespace {

// The box's component in the view, which "boxcomponent" answers through its
// out-argument; null when the view has none.
juce::Component *box_component(t_object *view, t_object *box)
{
    void *component = nullptr;
    object_method(view, gensym("boxcomponent"), box, &component);
    return static_cast<juce::Component *>(component);
}

// Sets the cursor in the view, or in every view of the box's patcher.
void set_cursor(t_object *view, t_object *box, const juce::MouseCursor &cursor)
{
    if (view) {
        if (juce::Component *c = box_component(view, box))
            c->setMouseCursor(cursor);
        return;
    }
    t_object *patcher = jbox_get_patcher(box);
    t_linklist *views = patcher ? reinterpret_cast<t_jpatcher *>(patcher)->views : nullptr;
    for (kro_int i = 0; views && i < linklist_getsize(views); i++)
        if (auto *v = static_cast<t_object *>(linklist_getindex(views, i)))
            if (juce::Component *c = box_component(v, box))
                c->setMouseCursor(cursor);
}

}  // namespace

kro_int jmouse_setcursor(t_object *view, t_object *box, kro_int type)
{
    if (box)
        set_cursor(view, box, juce::MouseCursor(juce::MouseCursor::StandardCursorType(jmouse_cursortype(type))));
    return 0;
}

void jmouse_setcursor_surface(t_object *view, t_object *box, t_jsurface *s, kro_int xhotspot, kro_int yhotspot)
{
    juce::Image *image = s ? jgraphics_surface_get_juce_image(s) : nullptr;
    if (box && image && image->isValid())
        set_cursor(view, box, juce::MouseCursor(*image, int(xhotspot), int(yhotspot)));
}
