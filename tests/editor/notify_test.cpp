// notify_test.cpp - the canvas following the model: box views made and
// deleted with their boxes (a held mouse-down ends first), the stacking of
// background boxes, presentation, and a whole document read from a file
// and painted through its view; box captions.
// Kept with the editor: what follows the patcher's notifications is the editor's canvas and toolbar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "document_fixture.h"
#include "editor/patchertoolbarcomponent.h"
#include "editor/patcherview_internal.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "support/kernel_env.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

// Changes boxes through the model's own calls and checks what the canvas's views did in response.
// NotifyTest installs the box notification hook on top of the canvas fixture, and CaptionTest adds
// a box class whose caption reply comes from one static record that a test rewrites between
// requests. Whether the view is made before or after the boxes matters: it decides if a box's
// component comes from building the view or from a notification. The document test instead loads a
// patcher from disk and samples pixels of a snapshot.
class NotifyTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        // Installed after the base fixture's own setup. Box changes travel through this function
        // pointer, which is what lets the tests look at the views straight after a model call.
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
    }
};

TEST_F(NotifyTest, BoxesMadeAndFreedReachTheViewAtOnce)
{
    // The view comes first, so the component of a box made afterwards can come only from the
    // notification.
    make_view();
    t_object *b = make_box({100, 50, 60, 20});
    void *component = nullptr;
    // The pointer starts as null, so a message that goes unanswered fails the assertion below.
    object_method(view, gensym("boxcomponent"), b, &component);
    ASSERT_NE(component, nullptr);
    BoxComponent *v = box_view(b);
    // A press without a release: the mouse is still held on the view when its box is freed.
    v->mouseDown(event_at(*v, 3, 3));
    // This deletes the component too, so v must not be used from here on.
    object_free(b);
    EXPECT_EQ(box_view(b), nullptr);
    EXPECT_EQ(paint_settings().log, (std::vector<std::string>{"mousedown 0 0", "mouseup 0 0"}))
        << "the held mouse-down ends with a mouse-up before the view goes";
    // An interaction that outlived the box would refer to a deleted view.
    EXPECT_FALSE(canvas()->getUnlockedInteraction());
}

TEST_F(NotifyTest, BackgroundBoxGoesBehindTheNextBackgroundBox)
{
    t_object *a = make_box({10, 10, 20, 20});
    t_object *b = make_box({40, 10, 20, 20});
    t_object *c = make_box({70, 10, 20, 20});
    // Set before the view is made, so b's layer is chosen while the view is built; the later
    // changes test moves between layers of a living view.
    jbox_set_background(b, 1);
    make_view();
    PatcherLayerComponent *bg = canvas()->getBackgroundLayer();
    EXPECT_EQ(box_view(b)->getParentComponent(), bg);
    EXPECT_EQ(box_view(a)->getParentComponent(), canvas()->getForegroundLayer());
    jbox_set_background(a, 1);  // a is followed by b, a background box
    EXPECT_EQ(box_view(a)->getParentComponent(), bg);
    // JUCE paints children in index order, so the lower index puts a behind b, matching their
    // order in the patcher.
    EXPECT_LT(bg->getIndexOfChildComponent(box_view(a)), bg->getIndexOfChildComponent(box_view(b)));
    jbox_set_background(c, 1);
    EXPECT_EQ(box_view(c)->getParentComponent(), bg);
    // With b back in the foreground, the background layer holds just a and c.
    jbox_set_background(b, 0);
    // The front-most background box is followed by a foreground box: it goes
    // to the front of the background layer.
    for (t_object *front : {c, a, c}) {
        // The order c, a, c makes the two boxes overtake each other: a passes c in the second
        // round, and c passes a again in the third. The front one then has index 1 of 2.
        jbox_bringtofront(reinterpret_cast<t_jbox *>(front));
        EXPECT_EQ(bg->getIndexOfChildComponent(box_view(front)), bg->getNumChildComponents() - 1);
    }
    // Coming to the front reorders the children; it must not add one or bring b back.
    EXPECT_EQ(bg->getNumChildComponents(), 2);
}

TEST_F(NotifyTest, PresentationHidesBoxesOutsideItAndEveryCord)
{
    t_object *in = make_box({10, 10, 20, 20});
    t_object *out = make_box({40, 10, 20, 20});
    jbox_set_presentation(in, 1);
    make_view();
    // Switched on after the view exists, so components already made have to change their
    // visibility.
    object_attr_setlong(view, gensym("presentation"), 1);
    EXPECT_TRUE(box_view(in)->isVisible());
    EXPECT_FALSE(box_view(out)->isVisible());
    EXPECT_FALSE(canvas()->getPatchingToolsLayer()->isVisible());
    EXPECT_TRUE(canvas()->getPresentationLayer()->isVisible());
    // Leaving presentation must bring back the view that was hidden, not just stop hiding new
    // ones.
    object_attr_setlong(view, gensym("presentation"), 0);
    EXPECT_TRUE(box_view(out)->isVisible());
}

//==============================================================================
// End to end: a document file through the loader and its view.

TEST_F(NotifyTest, DocumentFilePaintsItsBoxesCordAndBackground)
{
    const short folder = path_fromfsref(kro_fixture_path("editor").c_str());
    auto *p = static_cast<t_object *>(fileload("canvas_three.kropat", folder));
    ASSERT_NE(p, nullptr);
    t_object *v = jpatcher_makeview(reinterpret_cast<t_jpatcher *>(p));
    ASSERT_NE(v, nullptr);
    PatcherComponent *c = patcherview_canvas(reinterpret_cast<t_patcherview *>(v));
    // Large enough for the sampled points, the farthest being 600,400, and for the right-hand box,
    // which ends at x 420.
    c->setSize(640, 420);
    const juce::Image image = snapshot(*c);
    const juce::Colour bg = juce_color_from_doubles(0.75, 0.85, 0.55, 1);
    EXPECT_EQ(image.getPixelAt(600, 400), bg) << "empty canvas";
    // This point lies between the boxes: right of 160, left of 300 and below 62.
    EXPECT_EQ(image.getPixelAt(250, 120), bg);
    for (const t_rect r : {t_rect{40, 40, 120, 22}, t_rect{40, 200, 120, 22}, t_rect{300, 40, 120, 22}}) {
        // The rectangles are in patcher coordinates, while the image is in component pixels.
        const juce::Point<int> at = c->canvasToComponentPosition(c, r.x, r.y);
        int dark = 0, body = 0, inside = 0;
        // Three pixels are left out on each side to keep the border out of the counts. A 120 by 22
        // box leaves 114 by 16, or 1824 pixels, of which more than 912 must be white.
        for (int y = at.y + 3; y < at.y + int(r.height) - 3; y++)
            for (int x = at.x + 3; x < at.x + int(r.width) - 3; x++, inside++) {
                const juce::Colour px = image.getPixelAt(x, y);
                body += px == juce::Colours::white ? 1 : 0;  // the object box's default body colour
                // The brightness limit counts the dark cores of the letters and leaves out their
                // pale antialiased edges.
                dark += px.getBrightness() < 0.35f ? 1 : 0;
            }
        EXPECT_GT(body, inside / 2) << r.x << "," << r.y << ": the body colour, not the background";
        EXPECT_GT(dark, 10) << "the box's text";
        // One pixel in from the left edge and halfway down, away from the corners.
        const juce::Colour border = image.getPixelAt(at.x + 1, at.y + int(r.height) / 2);
        const juce::Colour want = juce_color_from_doubles(0.8, 0.84, 0.71, 1);  // the object box's default "color"
        // The wanted colour is about 204, 214, 181. The differences of the three channels are
        // added up, so 4 off in each still passes.
        EXPECT_LE(std::abs(border.getRed() - want.getRed()) + std::abs(border.getGreen() - want.getGreen()) +
                      std::abs(border.getBlue() - want.getBlue()),
                  12)
            << "the border";
    }
    // The cord runs from the first outlet of the top box down to the pack box.
    int drawn = 0;
    // Row 130 is about halfway between the top box's lower edge at 62 and the lower box at 200.
    // Scanning 20 columns spares the test from knowing the cord's exact x.
    for (int x = 40; x < 60; x++)
        drawn += image.getPixelAt(x, 130) != bg ? 1 : 0;
    EXPECT_GT(drawn, 0) << "the cord's middle";
    juce::PNGImageFormat png;
    juce::File out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_canvas_three.png");
    // A JUCE file output stream appends to an existing file, so an earlier picture has to go
    // first. The picture is not compared with anything.
    out.deleteFile();
    juce::FileOutputStream stream(out);
    png.writeImageToStream(image, stream);
    // The view goes before the patcher it shows.
    object_free(v);
    object_free(p);
}

}  // namespace

namespace {

//==============================================================================
// Box captions: the one bubble of every box view.

// What the caption box answers to "getcaptioninfo".
struct CaptionAnswer {
    std::string text = "Level";
    // The position is an offset from the box view's top-left corner; a width and height of 0 ask
    // for the view's own size.
    kro_int x = 0, y = 0, w = 0, h = 0;
};

// The message handler receives just the box and output pointers, so tests pass it the reply
// through this record, which is shared by the boxes of the class.
CaptionAnswer &caption_answer()
{
    static CaptionAnswer a;
    return a;
}

void captionbox_getcaptioninfo(PaintBox *, char *text, kro_word size, kro_int *x, kro_int *y, kro_int *w, kro_int *h)
{
    const CaptionAnswer &a = caption_answer();
    // Writes no more than size bytes including the terminator; longer text is cut.
    snprintf(text, size_t(size), "%s", a.text.c_str());
    *x = a.x, *y = a.y, *w = a.w, *h = a.h;
}

// A box class like the paint box that answers "getcaptioninfo".
void captionbox_class()
{
    // The class registry outlasts a single test while SetUp runs before each one, so a second call
    // must not register the class again.
    if (class_findbyname(_common_symbols->s_box, gensym("captiontestbox")))
        return;
    // The paint box's constructor and destructor are reused, so the instance size has to be that
    // of PaintBox.
    t_class *c = class_new("captiontestbox", kro_native::as_method(paintbox_new), kro_native::as_method(paintbox_free),
                           sizeof(PaintBox), nullptr, A_GIMME, 0);
    jbox_initclass(c, 0);
    class_addmethod(c, kro_native::as_method(paintbox_paint), "paint", A_CANT, 0);
    class_addmethod(c, kro_native::as_method(captionbox_getcaptioninfo), "getcaptioninfo", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
}

class CaptionTest : public NotifyTest {
protected:
    void SetUp() override
    {
        NotifyTest::SetUp();
        captionbox_class();
        // The record is static, so without this a test would start with the reply left by the
        // previous one.
        caption_answer() = CaptionAnswer{};
    }
    // The patcher is the one constructor argument, and the rectangle is set once the box exists.
    t_object *make_caption_box(t_rect r)
    {
        t_atom a = obj(reinterpret_cast<t_object *>(patcher));
        auto *b = static_cast<t_object *>(object_new_typed(_common_symbols->s_box, gensym("captiontestbox"), 1, &a));
        jbox_set_patching_rect(b, &r);
        return b;
    }
    // Marks the caption shown, so that a new one is told from it.
    static void mark_caption() { BoxComponent::getCaption()->getProperties().set("seen", true); }
    // The mark sits on the caption component itself, so a replacement does not carry it. Call this
    // and mark_caption only while a caption is showing, as getCaption() can be null.
    static bool caption_is_marked() { return BoxComponent::getCaption()->getProperties().contains("seen"); }
};

TEST_F(CaptionTest, TheBoxSaysTheTextAndWhereAndTheSameRequestKeepsTheCaption)
{
    t_object *b = make_caption_box({100, 50, 60, 20});
    make_view();
    BoxComponent *v = box_view(b);
    ASSERT_NE(v, nullptr);
    // The caption's rectangle is in screen coordinates, so the expected values are the reply's
    // offsets added to this point.
    const juce::Point<int> origin = v->localPointToGlobal(juce::Point<int>());

    caption_answer() = {"Level 5", 2, 3, 40, 10};
    jbox_show_caption(reinterpret_cast<t_jbox *>(b));
    ASSERT_NE(BoxComponent::getCaption(), nullptr);
    EXPECT_EQ(BoxComponent::getCaption()->getText(), "Level 5");
    EXPECT_EQ(BoxComponent::getCaption()->getShowBelowLocation(),
              juce::Rectangle<int>(origin.x + 2, origin.y + 3, 40, 10));
    mark_caption();
    jbox_show_caption(reinterpret_cast<t_jbox *>(b));
    EXPECT_TRUE(caption_is_marked()) << "the same text below the same rectangle keeps the caption";

    // Only the text differs from the last request; the rectangle is unchanged, yet a new caption
    // must appear.
    caption_answer().text = "Level 6";
    jbox_show_caption(reinterpret_cast<t_jbox *>(b));
    EXPECT_FALSE(caption_is_marked());
    EXPECT_EQ(BoxComponent::getCaption()->getText(), "Level 6");

    // A width and height of 0 are the view's own, and never match.
    caption_answer() = {"Level 6", 0, 0, 0, 0};
    jbox_show_caption(reinterpret_cast<t_jbox *>(b));
    EXPECT_EQ(BoxComponent::getCaption()->getShowBelowLocation(),
              juce::Rectangle<int>(origin.x, origin.y, v->getWidth(), v->getHeight()));
    mark_caption();
    jbox_show_caption(reinterpret_cast<t_jbox *>(b));
    EXPECT_FALSE(caption_is_marked());

    jbox_hide_caption(reinterpret_cast<t_jbox *>(b));
    EXPECT_EQ(BoxComponent::getCaption(), nullptr);
}

TEST_F(CaptionTest, ABoxThatDoesNotAnswerShowsNoneAndTheCaptionGoesWithItsBox)
{
    // An ordinary test box, whose class gives no caption reply.
    t_object *plain = make_box({10, 10, 40, 20});
    t_object *b = make_caption_box({100, 50, 60, 20});
    make_view();
    jbox_show_caption(reinterpret_cast<t_jbox *>(plain));
    EXPECT_EQ(BoxComponent::getCaption(), nullptr);
    jbox_show_caption(reinterpret_cast<t_jbox *>(b));
    ASSERT_NE(BoxComponent::getCaption(), nullptr);
    // The box without a caption is freed first, while the other's caption is still up, to show
    // that the caption is tied to its own box.
    object_free(plain);
    EXPECT_NE(BoxComponent::getCaption(), nullptr) << "another box going leaves it";
    object_free(b);
    EXPECT_EQ(BoxComponent::getCaption(), nullptr);
}

}  // namespace
