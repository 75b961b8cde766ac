// canvas_fixture.h - what the canvas tests share: the toolkit without a
// display, the patcher library, a user-interface box class whose object
// paints a colour over a chosen rectangle and logs the mouse, views made
// through the model, components painted into images, and synthetic mouse
// events.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/boxcomponent.h"
#include "editor/patcherview_internal.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "patcher/jbox_internal.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"

namespace kro_test {

// A box whose object is itself: it fills `fill` (box units) with `colour`
// when painted and logs "<message> <x> <y>" for the mouse.
struct PaintBox {
    t_jbox box;  // the box header
};

struct PaintSettings {
    t_rect fill{0, 0, 0, 0};                     // what "paint" fills; empty: the whole box
    juce::Colour colour{juce::Colours::green};   // in this colour
    std::vector<std::string> log;                // mouse messages received
    int paints = 0;                              // "paint" calls
};

inline PaintSettings &paint_settings()
{
    static PaintSettings s;
    return s;
}

inline kro_int &paintbox_flags()
{
    static kro_int flags = 0;
    return flags;
}

inline void *paintbox_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<PaintBox *>(object_alloc(class_findbyname(_common_symbols->s_box, s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, paintbox_flags(), ac, av) != 0) {
        object_free(x);
        return nullptr;
    }
    x->box.object = reinterpret_cast<t_object *>(x);
    jbox_ready(&x->box);
    return x;
}

inline void paintbox_free(PaintBox *x) { jbox_free(&x->box); }

inline void paintbox_paint(PaintBox *x, t_object *view)
{
    PaintSettings &s = paint_settings();
    s.paints++;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r = s.fill;
    if (r.width <= 0) {
        jbox_get_patching_rect(&x->box.b_ob, &r);
        r.x = r.y = 0;
    }
    const t_jrgba c = jrgba_from_juce_color(s.colour);
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle(g, r.x, r.y, r.width, r.height);
    jgraphics_fill(g);
}

inline void paintbox_log(const char *msg, t_pt pt)
{
    paint_settings().log.push_back(std::string(msg) + " " + juce::String(pt.x).toStdString() + " " +
                                   juce::String(pt.y).toStdString());
}

inline void paintbox_mousedown(PaintBox *, t_object *, t_pt pt, kro_int) { paintbox_log("mousedown", pt); }
inline void paintbox_mousedrag(PaintBox *, t_object *, t_pt pt, kro_int) { paintbox_log("mousedrag", pt); }
inline void paintbox_mouseup(PaintBox *, t_object *, t_pt pt, kro_int) { paintbox_log("mouseup", pt); }

inline t_class *paintbox_class()
{
    const char *name = "canvastestbox";
    if (t_class *c = class_findbyname(_common_symbols->s_box, gensym(name)))
        return c;
    t_class *c = class_new(name, kro_native::as_method(paintbox_new), kro_native::as_method(paintbox_free),
                           sizeof(PaintBox), nullptr, A_GIMME, 0);
    jbox_initclass(c, JBOX_CLASS_COLOR);
    class_addmethod(c, kro_native::as_method(paintbox_paint), "paint", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(paintbox_mousedown), "mousedown", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(paintbox_mousedrag), "mousedrag", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(paintbox_mouseup), "mouseup", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
    return c;
}

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_patcher_api_init();
        paintbox_class();
        paint_settings() = PaintSettings{};
        paintbox_flags() = 0;
        patcher = static_cast<t_jpatcher *>(
            object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    }
    void TearDown() override
    {
        for (t_object *v : views)
            object_free(v);  // each view unlinks itself and deletes its canvas
        if (patcher)
            object_free(patcher);
        juce::DeletedAtShutdown::deleteAll();
    }
    // A new box of the paint class at rect, made with creation flags.
    t_object *make_box(t_rect r, kro_int flags = 0)
    {
        paintbox_flags() = flags;
        t_atom a = obj(reinterpret_cast<t_object *>(patcher));
        auto *b = static_cast<t_object *>(object_new_typed(_common_symbols->s_box, gensym("canvastestbox"), 1, &a));
        jbox_set_patching_rect(b, &r);
        return b;
    }
    // A view of the patcher whose canvas is w x h pixels.
    t_object *make_view(int w = 400, int h = 300)
    {
        view = jpatcher_makeview(patcher);
        views.push_back(view);
        canvas()->setSize(w, h);
        return view;
    }
    PatcherComponent *canvas() const
    {
        return patcherview_canvas(reinterpret_cast<t_patcherview *>(view));  // made on first need
    }
    BoxComponent *box_view(t_object *b) const { return canvas()->boxComponentFromBox(b); }

    // c and its children painted into an image of its size (white first).
    static juce::Image snapshot(juce::Component &c)
    {
        juce::Image image(juce::Image::ARGB, std::max(1, c.getWidth()), std::max(1, c.getHeight()), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        c.paintEntireComponent(g, true);
        return image;
    }

    // A mouse event of kind on c at (x, y) of c's pixels.
    static juce::MouseEvent event_at(juce::Component &c, int x, int y,
                                     juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const juce::Point<float> p{float(x), float(y)};
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &c, &c, now, p, now, 1, false);
    }

    juce::ScopedJuceInitialiser_GUI toolkit;  // the message thread is this thread
    t_jpatcher *patcher = nullptr;            // owns the boxes and the views
    t_object *view = nullptr;                 // the latest view made
    std::vector<t_object *> views;            // every view made, freed by TearDown
};

}  // namespace kro_test
