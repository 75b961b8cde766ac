// patcherview_internal.h - what the files of the class "patcherview" share:
// the view's canvas and frame, its rect family and title, and the set-up of
// the window-side messages (patcherviewwindow.cpp). Main thread only.
#pragma once

#include "kro/jpatcherview.h"

class PatcherComponent;
class PatcherFrameComponent;

// The view's canvas and frame, made on first need: a view made without a
// display has neither until something asks for them (no geometry and no text
// measuring for a window that cannot show). Null only while the view has no
// patcher, or for the frame of a view that is not in a "jwind".
PatcherComponent *patcherview_canvas(t_patcherview *v);
PatcherFrameComponent *patcherview_frame(t_patcherview *v);

inline PatcherComponent *canvas_of(t_patcherview *v) { return patcherview_canvas(v); }
inline PatcherFrameComponent *frame_of(t_patcherview *v) { return patcherview_frame(v); }

// The canvas and frame as they are now, never made by asking.
inline PatcherComponent *built_canvas_of(t_patcherview *v)
{
    return v ? static_cast<PatcherComponent *>(v->patchercomponent) : nullptr;
}
inline PatcherFrameComponent *built_frame_of(t_patcherview *v)
{
    return v ? static_cast<PatcherFrameComponent *>(v->framecomponent) : nullptr;
}

// A rect as the four values of an attribute (x, y, width, height), and back:
// false when fewer than four values are given.
kro_int patcherview_rect_toatoms(const t_rect &r, kro_int *ac, t_atom **av);
bool patcherview_rect_fromatoms(kro_int ac, const t_atom *av, t_rect *r);

// The getter and setter of a four-value rect attribute read and written
// through Get and Set.
template <void (*Get)(t_patcherview *, t_rect *)>
kro_int patcherview_rect_getter(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    t_rect r{0, 0, 0, 0};
    Get(v, &r);
    return patcherview_rect_toatoms(r, ac, av);
}

template <void (*Set)(t_patcherview *, const t_rect *)>
kro_int patcherview_rect_setter(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    t_rect r;
    if (!patcherview_rect_fromatoms(ac, av, &r))
        return KRO_ERR_GENERIC;
    Set(v, &r);
    return 0;
}
// Every box of the view's patcher that has the message s gets it with the view.
void patcherview_tellboxes(t_patcherview *v, t_symbol *s);
// The frame's present toolbar height, 0 without a frame.
int patcherview_toolbar_height(t_patcherview *v);
// Adds the window-side messages and the rect, title and owner attributes.
void patcherview_addwindowservices(t_class *c);
// Adds the attributes computed from the owner or the patcher ("dirty", "name", ...).
void patcherview_addownerattributes(t_class *c);
