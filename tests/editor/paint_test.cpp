// paint_test.cpp - the canvas's background: the patcher's colour in a
// locked view, nothing under a holder that paints its own (but its colour
// in a snapshot), the empty-patcher hint and the grid image of an unlocked
// view, and the box layers behind a box's drawing.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "kro/objmethod.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

// A window object whose background shows through the canvas.
struct Holder {
    t_object ob;  // object header
};

kro_int holder_paintsbackground(Holder *) { return 1; }

t_object *make_holder()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("canvastestholder", nullptr, nullptr, sizeof(Holder), nullptr, 0);
        class_addmethod(c, kro_native::as_method(holder_paintsbackground), "paintsbackground", A_CANT, 0);
        class_register(gensym("nobox"), c);
    }
    return static_cast<t_object *>(object_alloc(c));
}

class PaintTest : public CanvasTest {
protected:
    juce::Image content_image()
    {
        juce::Component *content = canvas()->getPatcherContentComponent();
        juce::Image image(juce::Image::ARGB, content->getWidth(), content->getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::magenta);
        content->paintEntireComponent(g, true);
        return image;
    }
    // Pixels of the unlocked background off its editing colour, top-left.
    int grid_marks()
    {
        const juce::Image image = content_image();
        const juce::Colour c = canvas()->getCurrentBackgroundColour();
        int n = 0;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 300; x++)
                n += image.getPixelAt(x, y) != c ? 1 : 0;
        return n;
    }
    void unlock() { reinterpret_cast<t_patcherview *>(view)->locked = 0; }
};

TEST_F(PaintTest, LockedViewShowsTheBackgroundColourUnlessItsHolderPaintsIt)
{
    const t_jrgba bg{0.75, 0.85, 0.55, 1};
    jpatcher_set_bgcolor(&patcher->p_ob, &bg);
    make_view(200, 150);
    const juce::Colour want = juce_color_from_jrgba(bg);
    EXPECT_EQ(content_image().getPixelAt(100, 100), want);
    t_object *holder = make_holder();
    t_object *own = reinterpret_cast<t_patcherview *>(view)->wind;  // its window object, which has no window here
    reinterpret_cast<t_patcherview *>(view)->wind = holder;
    EXPECT_EQ(content_image().getPixelAt(100, 100), juce::Colours::magenta) << "the holder's background shows";
    const juce::Image snap = canvas()->createPatcherSnapshot(nullptr);
    EXPECT_EQ(snap.getPixelAt(100, 100), want);
    reinterpret_cast<t_patcherview *>(view)->wind = own;
    object_free(holder);
}

TEST_F(PaintTest, UnlockedEmptyPatcherShowsTheHint)
{
    make_view(400, 300);
    unlock();
    const juce::Image image = content_image();
    int ink = 0;
    for (int y = 100; y < 200; y++)
        for (int x = 10; x < 390; x++)
            ink += image.getPixelAt(x, y) != image.getPixelAt(5, 5) ? 1 : 0;
    EXPECT_GT(ink, 200) << "\"Double-click to make a new object\"";
}

TEST_F(PaintTest, GridImageIsPreTiledToAbout512Pixels)
{
    make_box({350, 250, 20, 20});  // a box: no hint text
    make_view(400, 300);
    unlock();
    auto *content = canvas()->getPatcherContentComponent();
    const struct {
        double cell;
        int width;  // of the grid image; 0 none
    } cases[] = {{15, 510}, {600, 600}, {0, 0}};
    for (const auto &c : cases) {
        patcher->gridsize = {c.cell, c.cell};  // as a document gives it; the setter keeps sizes above 1
        content->makeGridBrushImageCurrent();
        ASSERT_NE(content->getGridImage(), nullptr);
        EXPECT_EQ(content->getGridCellWidth() == 0 ? 0 : content->getGridImage()->getWidth(), c.width) << c.cell;
    }
    // Grid size 0: the old image stays but no grid point is painted.
    EXPECT_EQ(grid_marks(), 0);
    patcher->gridsize = {15, 15};
    EXPECT_GT(grid_marks(), 100);
}

//==============================================================================
// Box layers.

class LayerTest : public CanvasTest {
protected:
    // The width in pixels that the layer paints when filled red and drawn at the origin.
    int painted_width(t_object *b, t_symbol *name)
    {
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 50);
        t_jgraphics *g = jgraphics_create(s);
        patcherview_set_jgraphics(view, g);
        EXPECT_EQ(jbox_paint_layer(b, view, name, 0, 0), 0);
        patcherview_set_jgraphics(view, nullptr);
        jgraphics_destroy(g);
        int w = 0;
        while (w < 200) {
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(s, w, 2, &c);
            if (c.alpha < 0.5)
                break;
            w++;
        }
        jgraphics_surface_destroy(s);
        return w;
    }
    // Starts the layer and, when it must be drawn, fills it red.
    bool draw(t_object *b, t_symbol *name, double w, double h)
    {
        t_jgraphics *g = jbox_start_layer(b, view, name, w, h);
        if (!g)
            return false;
        jgraphics_set_source_rgba(g, 1, 0, 0, 1);
        jgraphics_rectangle(g, 0, 0, 500, 500);
        jgraphics_fill(g);
        jbox_end_layer(b, view, name);
        return true;
    }
};

TEST_F(LayerTest, RedrawnOnlyWhenStaleOrResizedByZoom)
{
    t_object *b = make_box({10, 10, 40, 20});
    make_view();
    t_symbol *s = gensym("test");
    EXPECT_TRUE(draw(b, s, 10, 10));
    EXPECT_FALSE(draw(b, s, 10, 10)) << "the image stands";
    EXPECT_EQ(painted_width(b, s), 10);
    canvas()->setZoomFactor(2.0);
    EXPECT_TRUE(draw(b, s, 10, 10));
    EXPECT_EQ(painted_width(b, s), 20);
    canvas()->setZoomFactor(1.0);
    EXPECT_TRUE(draw(b, s, 0, 10)) << "the width of the box";
    EXPECT_EQ(painted_width(b, s), 40);
}

TEST_F(LayerTest, NullNameInvalidatesEveryLayerAndNullViewEveryView)
{
    t_object *b = make_box({10, 10, 40, 20});
    make_view();
    t_object *first = view;
    make_view();
    t_object *second = view;
    t_symbol *one = gensym("one"), *two = gensym("two");
    for (t_object *v : {first, second}) {
        view = v;
        draw(b, one, 5, 5);
        draw(b, two, 5, 5);
    }
    view = first;
    EXPECT_EQ(jbox_invalidate_layer(b, first, nullptr), 0);
    EXPECT_TRUE(draw(b, one, 5, 5));
    EXPECT_TRUE(draw(b, two, 5, 5));
    view = second;
    EXPECT_FALSE(draw(b, one, 5, 5)) << "another view keeps its layers";
    jbox_invalidate_layer(b, nullptr, one);
    EXPECT_TRUE(draw(b, one, 5, 5));
    view = first;
    EXPECT_TRUE(draw(b, one, 5, 5));
}

TEST_F(LayerTest, SizesThatGiveNoImageAndViewsWithoutTheBox)
{
    t_object *b = make_box({10, 10, 40, 20});
    make_view();
    t_symbol *s = gensym("bad");
    const double sizes[][2] = {{-10, 10}, {std::nan(""), 10}, {1e9, 10}, {30000, 30000}, {0.2, 10}};
    for (const auto &size : sizes) {
        jbox_invalidate_layer(b, view, s);
        EXPECT_EQ(jbox_start_layer(b, view, s, size[0], size[1]), nullptr) << size[0];
        EXPECT_EQ(jbox_paint_layer(b, view, s, 0, 0), -1);
    }
    auto *other = static_cast<t_jpatcher *>(
        object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    t_object *elsewhere = jpatcher_makeview(other);
    EXPECT_EQ(jbox_start_layer(b, elsewhere, s, 10, 10), nullptr);
    EXPECT_EQ(jbox_get_layer(b, elsewhere, s), nullptr);
    object_free(elsewhere);
    object_free(other);
}

}  // namespace
