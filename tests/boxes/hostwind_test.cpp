// hostwind_test.cpp - a patcher view shown as a device in another program's
// window: where the device's visible part lands, the rectangle calls, and
// showing again.
#include <gtest/gtest.h>

#include "editor/canvas_fixture.h"
#include "editor/hostdevicecomponent.h"
#include "kro/attr.h"

namespace kro_test {
namespace {

// Drives a "hostwind" object by messages and compares what it does with the JUCE component behind
// it. SetUp makes a patcherview with "hostwind" as its second argument and asks that view for its
// holder; the tests then move, show and hide the device through the holder. The last test makes
// hostwinds directly, to see bad arguments refused.
class HostwindTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        t_atom av[] = {obj(&patcher->p_ob), sym("hostwind")};
        deviceview = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 2, av));
        ASSERT_NE(deviceview, nullptr);
        views.push_back(deviceview);
        object_method(deviceview, gensym("getholder"), &holder);
        ASSERT_NE(holder, nullptr);
        // device() casts the holder unchecked, so its class is settled here; a failed ASSERT in
        // SetUp keeps the test body from running.
        ASSERT_EQ(object_classname(holder), gensym("hostwind"));
    }
    HostDeviceComponent *device() { return reinterpret_cast<t_hostwind *>(holder)->component; }
    t_object *deviceview = nullptr;  // the view shown as a device
    t_object *holder = nullptr;      // its "hostwind"
};

TEST_F(HostwindTest, DeviceRectsShowTheVisiblePartAtItsPlace)
{
    t_atom r[] = {lng(10), lng(20), lng(300), lng(200), lng(0), lng(50), lng(300), lng(100)};
    object_attr_setvalueof(holder, gensym("devicerects"), 8, r);
    object_method(holder, gensym("vis"));
    ASSERT_NE(device()->getCanvas(), nullptr);
    // The first four numbers place the whole device, the last four its visible part: 10 + 0 and 20
    // + 50 give 10, 70, and the canvas inside is shifted up by 50.
    EXPECT_EQ(device()->getBounds(), juce::Rectangle<int>(10, 70, 300, 100));
    EXPECT_EQ(device()->getCanvas()->getBounds(), juce::Rectangle<int>(0, -50, 300, 200));
    t_atom wrong[] = {lng(1), lng(2)};
    object_attr_setvalueof(holder, gensym("devicerects"), 2, wrong);  // not 8: left where it was
    EXPECT_EQ(device()->getBounds(), juce::Rectangle<int>(10, 70, 300, 100));
    object_method(holder, gensym("invis"));
    EXPECT_EQ(device()->getCanvas(), nullptr);
    object_method(holder, gensym("vis"));
    // Showing again after hiding must leave one child, not a second canvas.
    EXPECT_EQ(device()->getNumChildComponents(), 1);
}

TEST_F(HostwindTest, RectanglesAreWholePixels)
{
    t_rect set{5.7, 6.2, 100, 50}, got{0, 0, 0, 0};
    EXPECT_EQ(kro_int(reinterpret_cast<kro_word>(object_method(holder, gensym("setrect"), &set))), -1);
    EXPECT_EQ(kro_int(reinterpret_cast<kro_word>(object_method(holder, gensym("getrect"), &got))), -1);
    // The fraction is cut, not rounded: 5.7 comes back as 5.
    EXPECT_EQ(got.x, 5);
    EXPECT_EQ(got.y, 6);
    EXPECT_EQ(got.width, 100);
    EXPECT_EQ(got.height, 50);
    EXPECT_EQ(object_method(holder, gensym("getassoc")), static_cast<void *>(deviceview));
}

TEST_F(HostwindTest, WrongArgumentsMakeNothing)
{
    t_atom none = sym("x");
    EXPECT_EQ(object_new_typed(_common_symbols->s_nobox, gensym("hostwind"), 0, nullptr), nullptr);
    EXPECT_EQ(object_new_typed(_common_symbols->s_nobox, gensym("hostwind"), 1, &none), nullptr);
}

}  // namespace
}  // namespace kro_test
