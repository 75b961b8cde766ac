// findbar_test.cpp - the find bar off the desktop: the messages it sends its
// master for typing, keys, buttons and label clicks, what its owner's calls
// change, and its layout on wide and narrow bars.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editor/findcomponent.h"
#include "kro/class.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"

namespace {

// Kept at file scope because the recorder's methods are captureless lambdas turned into plain
// function pointers, which have nowhere to carry a pointer to a list.
std::vector<std::string> g_heard;  // what the recording master heard, in order

struct t_findrecorder {
    t_object ob;
};

t_class *recorder_class()
{
    // SetUp asks for this class before each test, so it is built and registered on the first call
    // and the same pointer is returned from then on.
    static t_class *c = nullptr;
    if (c)
        return c;
    c = class_new("findbar_recorder", nullptr, nullptr, sizeof(t_findrecorder), nullptr, 0);
    auto plain = [](const char *name, method m) { class_addmethod(c, m, name, A_CANT, 0); };
// A macro rather than a function, because the name must stand in the lambda's body as a literal: a
// lambda that captured it could not be turned into a function pointer by the unary plus.
#define HEARD(name)                                                                                     \
    plain(name, kro_native::as_method(+[](t_findrecorder *) { g_heard.push_back(name); }))
    HEARD("findselectallclicked");
    HEARD("findprevclicked");
    HEARD("findnextclicked");
    HEARD("finddoneclicked");
    HEARD("findreturnkeypressed");
    HEARD("findtextchanged");
#undef HEARD
    plain("findresults1clicked", kro_native::as_method(+[](t_findrecorder *, kro_int x, kro_int y) {
              g_heard.push_back("findresults1clicked " + std::to_string(x) + " " + std::to_string(y));
          }));
    class_register(gensym("nobox"), c);
    return c;
}

class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = static_cast<t_object *>(object_alloc(recorder_class()));
        g_heard.clear();
    }
    void TearDown() override { object_free(master); }
    // JUCE posts triggerClick and text changes to the message queue instead of acting on them at
    // once, so a test must run the loop for these 30 ms before it looks at g_heard.
    static void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }
    static void key(juce::Component &c, int code) { c.keyPressed(juce::KeyPress(code)); }
    static juce::MouseEvent click(juce::Component &c)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {2.0f, 2.0f},
                                juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                {2.0f, 2.0f}, now, 1, false);
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the bars that
    // test bodies create live and die while JUCE is initialised.
    juce::ScopedJuceInitialiser_GUI toolkit;
    t_object *master = nullptr;
};

TEST_F(FindBarTest, WithoutAMasterNothingIsSent)
{
    FindComponent bar(true);
    bar.setSize(800, 26);
    for (juce::TextButton *b : {&bar.getSelectAllButton(), &bar.getPrevButton(), &bar.getNextButton(),
                                &bar.getDoneButton()})
        b->triggerClick();
    key(bar.getField(), juce::KeyPress::returnKey);
    key(bar.getField(), juce::KeyPress::escapeKey);
    bar.getField().insertTextAtCaret("a");
    bar.getResult1Label().mouseDown(click(bar.getResult1Label()));
    // Without this wait the clicks would still be queued, and the list would be empty whether or
    // not the bar held them back.
    settle();
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(FindBarTest, EachUserActionSendsItsMessage)
{
    FindComponent bar(true);
    bar.setSize(800, 26);
    bar.setFindMaster(master);
    EXPECT_EQ(bar.getFindFlags(), 0xFFFFul);
    bar.setFindText("quiet");
    settle();
    EXPECT_TRUE(g_heard.empty());  // the owner's text is no change
    EXPECT_EQ(bar.getFindText(), "quiet");
    // Each insertion gets its own run of the loop, so the count of two does not depend on whether
    // quick edits are reported together.
    bar.getField().insertTextAtCaret("a");
    settle();
    bar.getField().insertTextAtCaret("b");
    settle();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"findtextchanged", "findtextchanged"}));
    g_heard.clear();

    // Escape sends the same message as the Done button, which is why finddoneclicked stands both
    // first and last in the expected list.
    key(bar.getField(), juce::KeyPress::escapeKey);
    key(bar.getField(), juce::KeyPress::returnKey);
    bar.getSelectAllButton().triggerClick();
    bar.getPrevButton().triggerClick();
    bar.getNextButton().triggerClick();
    bar.getDoneButton().triggerClick();
    settle();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"finddoneclicked", "findreturnkeypressed", "findselectallclicked",
                                                 "findprevclicked", "findnextclicked", "finddoneclicked"}));
}

TEST_F(FindBarTest, ClickingTheFirstLabelSendsItsScreenLeftAndBottom)
{
    juce::Component top;
    // The offset makes screen and local coordinates differ: the label's left is 4 in the bar but
    // 100 + 0 + 4 = 104 on the screen, so sending local values would fail.
    top.setBounds(100, 50, 900, 100);
    FindComponent bar(true);
    top.addAndMakeVisible(bar);
    bar.setBounds(0, 10, 800, 26);
    bar.setFindMaster(master);
    bar.setFindResult1Text("3 matches");
    FindComponentLabel &label = bar.getResult1Label();
    label.mouseDown(click(label));
    const auto screen = label.getScreenBounds();
    EXPECT_EQ(g_heard, (std::vector<std::string>{"findresults1clicked " + std::to_string(screen.getX()) + " " +
                                                 std::to_string(screen.getBottom())}));
    EXPECT_EQ(label.getX(), 4);
    EXPECT_GT(label.getWidth(), 22 + 6);  // its text's width + height + 6
}

TEST_F(FindBarTest, DisablingLeavesDoneAndTheFieldWidthStaysWithin100And250)
{
    FindComponent bar(false);
    bar.setFindEnablement(false);
    EXPECT_FALSE(bar.getPrevButton().isEnabled());
    EXPECT_FALSE(bar.getNextButton().isEnabled());
    EXPECT_FALSE(bar.getSelectAllButton().isEnabled());
    EXPECT_TRUE(bar.getDoneButton().isEnabled());
    bar.setFindEnablement(true);
    EXPECT_TRUE(bar.getNextButton().isEnabled());

    // The two widths push the field to its limits, 250 on the wide bar and 100 on the narrow one.
    // The checks then follow the layout from the right edge: Done, the field and Next, with 4
    // pixels after each.
    for (auto [width, field] : {std::pair{1600, 250}, std::pair{300, 100}}) {
        bar.setSize(width, 26);
        EXPECT_EQ(bar.getField().getWidth(), field) << width;
        EXPECT_EQ(bar.getField().getHeight(), 22);
        EXPECT_EQ(bar.getDoneButton().getRight(), width - 4);
        EXPECT_EQ(bar.getField().getRight(), bar.getDoneButton().getX() - 4);
        EXPECT_EQ(bar.getNextButton().getRight(), bar.getField().getX() - 4);
    }
    EXPECT_EQ(bar.getSelectAllButton().getParentComponent(), nullptr);
    // Showing and hiding adds and removes the button as a child of the bar, so its parent is
    // checked and not its visible flag.
    bar.setSelectAllVisible(true);
    EXPECT_EQ(bar.getSelectAllButton().getParentComponent(), &bar);
    bar.setSelectAllVisible(false);
    EXPECT_EQ(bar.getSelectAllButton().getParentComponent(), nullptr);
}

TEST_F(FindBarTest, TheBarPaintsItsGradientAndBottomLine)
{
    FindComponent bar(true);
    bar.setSize(400, 26);
    juce::Image image = bar.createComponentSnapshot(bar.getLocalBounds());
    // Row 25 is the last of the 26 rows. Column 2 lies left of the first label, which starts at 4.
    const juce::Colour top = image.getPixelAt(2, 0), bottom = image.getPixelAt(2, 25);
    EXPECT_NEAR(top.getRed(), 213, 3);
    EXPECT_NEAR(top.getBlue(), 231, 3);
    EXPECT_EQ(bottom, juce::Colours::darkgrey);
}

}  // namespace
