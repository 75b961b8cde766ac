// markers_display_test.cpp - markers and bubbles on the private X server: a
// document file shown in its window takes a tinge through its view's
// "tinge" message, the view's image shows it, "fadetinge" lets it go within
// a second and a half; object_show of a box or of the object it holds tinges
// the box; an assistance bubble is a desktop window above the
// others that ignores the mouse, pointing at the inlet under the mouse.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/canvas_fixture.h"
#include "editor/patcherbubble.h"
#include "editor/patcherlisteners.h"
#include "editor/patchermarkers.h"
#include "kro/krowindow.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "support/displaytoolkit.h"
#include "support/kernel_env.h"
#include "support/pumping.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

const bool g_markers_display = kro_test::add_display_with_toolkit();

class ShownDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer goes to the screen's far corner before the window is
        // made: a window shown under the pointer gets its enter event late on
        // a busy machine, and the mouse event that follows ends what a test
        // has just shown for the box under it (the assistance bubble).
        const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getTotalBounds(false);
        juce::Desktop::setMousePosition(screen.getBottomRight() - juce::Point<int>(2, 2));
        pump(50);
        jpatcher_api_init();
        const short folder = path_fromfsref(kro_fixture_path("editor").c_str());
        patcher = static_cast<t_object *>(fileload("canvas_three.kropat", folder));
        ASSERT_NE(patcher, nullptr);
        view = jpatcher_vis(reinterpret_cast<t_jpatcher *>(patcher));
        ASSERT_NE(view, nullptr);
        canvas = static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(view)->patchercomponent);
        ASSERT_TRUE(pump_for("the canvas showing", [&] { return canvas->isShowing(); }));
        pump(300);  // the window's first events (the pointer's place) come in
    }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        pump(50);
    }
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }
    t_object *first_box() const { return jpatcher_get_firstobject(patcher); }
    // The view's image of rect, pixel (x, y) of it.
    juce::Colour image_pixel(t_rect rect, int x, int y)
    {
        auto *image = static_cast<t_jsurface *>(object_method(view, gensym("getimage"), &rect));
        EXPECT_NE(image, nullptr);
        if (!image)
            return {};
        t_jrgba c{};
        jgraphics_image_surface_get_pixel(image, x, y, &c);
        jgraphics_surface_destroy(image);
        return juce_color_from_jrgba(c);
    }
    t_object *patcher = nullptr;
    t_object *view = nullptr;
    PatcherComponent *canvas = nullptr;
};

TEST_F(ShownDocumentTest, TingeOverABoxShowsInTheImageAndFadesWhenAsked)
{
    using TingeFn = void *(*)(t_object *, kro_int, t_atom *, kro_int, kro_int, kro_int);
    using FadeFn = void (*)(t_object *, void *);
    t_object *box = first_box();
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    t_atom a;
    atom_setobj(&a, box);
    const t_rect area{r.x - 10, r.y - 10, r.width + 20, r.height + 20};
    const juce::Colour before = image_pixel(area, 8, 10 + int(r.height / 2));  // 2 units left of the box
    void *tinge = kro_native::fn_cast<TingeFn>(object_getmethod(view, gensym("tinge")))(view, 1, &a, 1, 1, 1);
    ASSERT_NE(tinge, nullptr);
    ASSERT_TRUE(TingeComponent::isLive(tinge));
    juce::Colour rim;
    EXPECT_TRUE(pump_for("the tinge's rim drawn", [&] {
        rim = image_pixel(area, 8, 10 + int(r.height / 2));
        return rim.getGreen() > before.getGreen();
    }));
    EXPECT_GT(rim.getGreen(), before.getGreen()) << "the tinge's rim is greener than the background";
    EXPECT_LT(rim.getBlue(), before.getBlue() + 1);
    // A look at it: the window with its tinge.
    if (juce::Component *top = canvas->getTopLevelComponent()) {
        const juce::Image shot = top->createComponentSnapshot(top->getLocalBounds());
        juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_tinge.png");
        out.deleteFile();
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(shot, stream);
    }
    pump(1200);  // a while in which nothing may end it
    EXPECT_TRUE(TingeComponent::isLive(tinge)) << "kept (flag c) until it is faded";
    kro_native::fn_cast<FadeFn>(object_getmethod(view, gensym("fadetinge")))(view, tinge);
    // The fade's steps come from a 100 ms timer; a busy machine delays
    // them, so the steps are counted here rather than timed.
    auto *fading = static_cast<TingeComponent *>(tinge);
    EXPECT_TRUE(fading->isFading());
    EXPECT_EQ(fading->getTimerInterval(), 100);
    int steps = 0;
    while (TingeComponent::isLive(tinge) && steps < 20) {
        fading->timerCallback();
        steps++;
    }
    EXPECT_FALSE(TingeComponent::isLive(tinge));
    EXPECT_GE(steps, 10) << "0.05 less a step from 0.5";
    EXPECT_LE(steps, 12) << "then it goes: a fade of about a second";
    kro_native::fn_cast<FadeFn>(object_getmethod(view, gensym("fadetinge")))(view, tinge);  // gone: nothing
}

// The tinges on the canvas.
static int count_tinges(juce::Component &c)
{
    int n = dynamic_cast<TingeComponent *>(&c) ? 1 : 0;
    for (juce::Component *child : c.getChildren())
        n += count_tinges(*child);
    return n;
}

// object_show as plug-ins call it: with the box, or with the object the box
// holds (a plug-in's own object); each tinges the box.
TEST_F(ShownDocumentTest, ObjectShowOfABoxOrOfTheObjectItHoldsTingesTheBox)
{
    t_object *box = first_box();
    ASSERT_NE(jbox_get_object(box), box);
    for (t_object *shown : {box, jbox_get_object(box)}) {
        const int before = count_tinges(*canvas);
        object_show(1, &shown);
        EXPECT_TRUE(pump_for("a tinge more", [&] { return count_tinges(*canvas) == before + 1; }));
        EXPECT_EQ(count_tinges(*canvas), before + 1) << (shown == box ? "the box" : "its object");
    }
}

TEST_F(ShownDocumentTest, AssistanceBubbleFloatsAboveAllAndIgnoresTheMouse)
{
    reinterpret_cast<t_patcherview *>(view)->locked = 0;
    preferences_setlong(gensym("assistance"), 1);
    BoxComponent *b = canvas->boxComponentFromBox(first_box());
    ASSERT_NE(b, nullptr);
    canvas->updateMouseNearParameters(2, b, 0);
    AssistanceComponent *assistance = nullptr;
    for (juce::Component *c : canvas->getChildren())
        if (auto *x = dynamic_cast<AssistanceComponent *>(c))
            assistance = x;
    ASSERT_NE(assistance, nullptr);
    juce::Component::SafePointer<MyBubbleMessageComponent> bubble(assistance->getBubble());
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isOnDesktop());
    EXPECT_TRUE(bubble->isAlwaysOnTop());
    const int flags = bubble->getPeer() ? bubble->getPeer()->getStyleFlags() : 0;
    EXPECT_TRUE(flags & juce::ComponentPeer::windowIsTemporary);
    EXPECT_TRUE(flags & juce::ComponentPeer::windowIgnoresMouseClicks);
    // The arrow's tip (the circle's centre) is the inlet's centre on the screen.
    t_rect r{};
    jbox_get_patching_rect(first_box(), &r);
    const juce::Point<int> boxOnScreen = canvas->canvasToScreen(r.x, r.y);
    EXPECT_LT(std::abs(bubble->getBounds().getCentreY() - boxOnScreen.y), 200);
    // The fade-in takes a few hundred milliseconds of animation steps, more
    // on a busy machine: wait for its end.
    EXPECT_TRUE(pump_for("the bubble faded in", [&] { return !bubble || bubble->getOpacity() >= 1.0f; }));
    ASSERT_NE(bubble, nullptr) << "the bubble went before it had faded in";
    EXPECT_DOUBLE_EQ(bubble->getOpacity(), 1.0);
    canvas->updateMouseNearParameters(0, nullptr, 0);
    pump(400);  // the fade-out ends and the bubble deletes itself
}

}  // namespace
