// cordbadge_test.cpp - the watchpoint badge of a cord view: made and removed
// with the watchpoint, placed on the cord, painted by its flags, its clue.
#include <gtest/gtest.h>

#include "../editor/document_fixture.h"
#include "kro/jclue.h"
#include "kro/jpatchline.h"
#include "kro/msgdebug.h"
#include "kro/path.h"
#include "support/kernel_env.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jclue_internal.h"

using namespace kro_test;

namespace {

// Two boxes, one above the other, the cord between them, and a watchpoint on
// it taken away after the test.
class BadgeTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        load(grid_document(1, 2, 60, 22, 66, 100));
        make_view();
        ASSERT_EQ(canvas()->getPatchlineComponents().size(), 1u);
        cord = canvas()->getPatchlineComponents()[0];
    }
    void TearDown() override
    {
        jpatchline_removewiretap(line());
        DocumentTest::TearDown();
    }
    t_jpatchline *line() const { return reinterpret_cast<t_jpatchline *>(cord->getObject()); }
    // The badge's centre in canvas units.
    juce::Point<double> badge_centre() const
    {
        double x = 0, y = 0, w = 0, h = 0;
        cord->getBadge()->getBoundsCanvasRelative(x, y, w, h);
        EXPECT_EQ(w, 18.0);
        EXPECT_EQ(h, 18.0);
        return {x + 8, y + 8};
    }
    int badges_in_tools_layer() const
    {
        int n = 0;
        for (juce::Component *c : canvas()->getPatchingToolsLayer()->getChildren())
            n += dynamic_cast<PatchlineBadgeComponent *>(c) ? 1 : 0;
        return n;
    }
    PatchlineComponent *cord = nullptr;
};

TEST_F(BadgeTest, AWatchpointBringsTheBadgeToTheToolsLayerAndTakesItAway)
{
    EXPECT_EQ(cord->getBadge(), nullptr);
    jpatchline_addwiretap(line(), 0, 1);
    ASSERT_NE(cord->getBadge(), nullptr);
    EXPECT_EQ(cord->getBadge()->getParentComponent(), canvas()->getPatchingToolsLayer());
    EXPECT_EQ(badges_in_tools_layer(), 1);
    // Without midpoints the badge sits at the centre of the cord's rectangle.
    double x = 0, y = 0, w = 0, h = 0;
    cord->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_EQ(badge_centre(), juce::Point<double>(x + w / 2, y + h / 2));
    const juce::Point<int> tl = canvas()->canvasToWorld(x + w / 2 - 8, y + h / 2 - 8);
    EXPECT_EQ(cord->getBadge()->getPosition(), tl);

    // A second view of the same patcher starts with its own badge.
    t_object *first = view;
    make_view();
    ASSERT_EQ(canvas()->getPatchlineComponents().size(), 1u);
    EXPECT_NE(canvas()->getPatchlineComponents()[0]->getBadge(), nullptr);
    view = first;

    jpatchline_removewiretap(line());
    EXPECT_EQ(cord->getBadge(), nullptr);
    EXPECT_EQ(badges_in_tools_layer(), 0);
}

TEST_F(BadgeTest, TheBadgeSitsOnTheFirstSegmentLongEnoughAndFollowsTheCord)
{
    jpatchline_addwiretap(line(), 0, 1);
    ASSERT_NE(cord->getBadge(), nullptr);
    t_pt start{};
    jpatchline_startpoint(line(), &start);
    line()->straightstart = line()->straightend = 0;
    const struct {
        std::vector<double> midpoints;  // relative to the start point
        double cx, cy;                  // the expected centre, relative to the start point
    } cases[] = {
        {{10, 40}, 5, 20},              // the first segment runs 40 down: its middle
        {{10, 10, 10, 60}, 10, 35},     // 10 and 10 is short: the next segment, 50 down
        {{-40, 5, -40, 60}, -40, 32.5},  // 40 to the left counts as short: the next one
    };
    for (const auto &c : cases) {
        std::vector<t_atom> av;
        for (size_t i = 0; i < c.midpoints.size(); i++)
            av.push_back(flt(c.midpoints[i] + (i % 2 ? start.y : start.x)));
        ASSERT_EQ(jpatchline_settrail(line(), kro_int(av.size()), av.data()), 0);
        jpatchline_notifychanged(line());
        const juce::Point<double> centre = badge_centre();
        EXPECT_NEAR(centre.x, start.x + c.cx, 1e-9) << c.midpoints.size();
        EXPECT_NEAR(centre.y, start.y + c.cy, 1e-9) << c.midpoints.size();
        // The component itself was moved with the cord.
        const juce::Point<int> tl = canvas()->canvasToWorld(centre.x - 8, centre.y - 8);
        EXPECT_EQ(cord->getBadge()->getPosition(), tl) << c.midpoints.size();
    }
}

TEST_F(BadgeTest, TheBadgePaintsItsFlagsAndNumberAndNamesThemInItsClue)
{
    int16_t folder = 0;
    char name[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(kro_fixture_path("../../interfaces").c_str(), &folder, name), 0);
    ASSERT_EQ(jclue_interface_fromfile("kroclues.json", folder), 0);
    jpatchline_addwiretap(line(), 7, 3);
    PatchlineBadgeComponent *badge = cord->getBadge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->getText(), "7");
    g_kro_trace = 1;  // the break colour at full strength
    // In the badge's own pixels, at zoom 1: the ring in the watch colour,
    // the middle in the break colour, the number in white.
    badge->setComponentEffect(nullptr);
    juce::Image image(juce::Image::ARGB, badge->getWidth(), badge->getHeight(), true);
    {
        juce::Graphics g(image);
        badge->paintEntireComponent(g, true);
    }
    const auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3;
    };
    EXPECT_TRUE(near(image.getPixelAt(2, 8), PatchlineBadgeComponent::monitorColour)) << image.getPixelAt(2, 8).toString();
    int white = 0, breaking = 0;
    for (int y = 4; y < 12; y++)
        for (int x = 4; x < 12; x++) {
            white += image.getPixelAt(x, y).getBrightness() > 0.9f ? 1 : 0;
            breaking += near(image.getPixelAt(x, y), PatchlineBadgeComponent::breakColour) ? 1 : 0;
        }
    EXPECT_GT(white, 3) << "the number";
    EXPECT_GT(breaking, 3) << "the break colour inside";

    // The clue over the badge names the flags.
    const struct {
        kro_int flags;
        int8_t trace;
        const char *id;
    } clues[] = {{3, 1, "monitor_break"}, {1, 0, "monitor"}, {2, 1, "break_enabled"}, {2, 0, "break_disabled"},
                 {0, 0, "disabled"}};
    for (const auto &c : clues) {
        EXPECT_STREQ(PatchlineBadgeComponent::clueName(c.flags, c.trace != 0), c.id);
        jpatchline_addwiretap(line(), 0, c.flags);  // the same watchpoint, new flags
        g_kro_trace = c.trace;
        const juce::MouseEvent e = event_at(*badge, 8, 8);
        badge->mouseEnter(e);
        const char *head = nullptr, *text = nullptr, *want = nullptr;
        kro_int kind = -1;
        jclue_getlast(&head, &text, &kind);
        jclue_getmessage("patchline_badge", c.id, &want, nullptr);
        ASSERT_NE(want, nullptr) << c.id;
        EXPECT_STREQ(head, want) << c.id;
        badge->mouseExit(e);
        jclue_getlast(&head, &text, &kind);
        EXPECT_STREQ(head, "");
    }
    g_kro_trace = 0;
}

}  // namespace
