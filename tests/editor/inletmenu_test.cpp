// inletmenu_test.cpp - a click on a box's inlet in an unlocked canvas opens
// the box's quick-reference menu for that inlet (extended with Alt), and the
// chosen line becomes a box connected to the inlet, left in editing when it
// takes an argument; the class menu types the chosen class into a box. The
// menus are shown by a test runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unlocked_fixture.h"
#include "editor/boxquickref.h"
#include "editor/textfieldcomponent.h"
#include "kro/finder.h"
#include "files/finder_internal.h"

using namespace kro_test;

namespace {

std::vector<std::vector<QuickrefItem>> g_menus;  // every menu shown
std::string g_choose;                            // the line to choose, "" for none
kro_int runner(const std::vector<QuickrefItem> &items)
{
    g_menus.push_back(items);
    for (const QuickrefItem &i : items)
        if (!g_choose.empty() && i.text.compare(0, g_choose.size(), g_choose) == 0)
            return i.id;
    return 0;
}

bool has_line(const std::vector<QuickrefItem> &items, const std::string &prefix)
{
    for (const QuickrefItem &i : items)
        if (i.text.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

class InletMenu : public UnlockedTest {
protected:
    void SetUp() override
    {
        UnlockedTest::SetUp();
        quickref_set_runner(runner);
        g_menus.clear();
        g_choose.clear();
        open(document_of(object_box("obj-1", "t b", 100, 100)));
        box = box_by_id("obj-1");
    }
    void TearDown() override
    {
        quickref_set_runner(nullptr);
        juce::ModifierKeys::currentModifiers = {};
        UnlockedTest::TearDown();
    }
    void set_locked(bool locked)
    {
        jpatcher_set_locked(&patcher->p_ob, locked ? 1 : 0);
        reinterpret_cast<t_patcherview *>(view)->locked = locked ? 1 : 0;
    }
    // A press and release on the box view at a canvas point.
    void click(double x, double y, juce::ModifierKeys mods = {})
    {
        BoxComponent &c = *box_view(box);
        const juce::Point<float> at =
            c.getLocalPoint(canvas()->getWorldComponent(), canvas()->canvasToWorld(x, y)).toFloat();
        const juce::Time t = juce::Time::getCurrentTime();
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at,
                                 mods.withFlags(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, t, at, t, 1, false);
        c.mouseDown(e);
        c.mouseUp(e);
    }
    t_object *box = nullptr;
};

}  // namespace

TEST_F(InletMenu, AnInletClickInAnUnlockedViewShowsTheMenuExtendedWithAlt)
{
    set_locked(false);
    click(108, 101);  // inlet 0
    ASSERT_EQ(g_menus.size(), 1u);
    EXPECT_TRUE(has_line(g_menus[0], "Messages:"));
    EXPECT_FALSE(has_line(g_menus[0], "Box Attributes:"));
    click(108, 101, juce::ModifierKeys::altModifier);
    ASSERT_EQ(g_menus.size(), 2u);
    EXPECT_TRUE(has_line(g_menus[1], "Box Attributes:"));
    // The body of the box, and any click in a locked view, show nothing.
    click(130, 115);
    set_locked(true);
    click(108, 101);
    EXPECT_EQ(g_menus.size(), 2u);
}

// Made as one step of undo, and selected since it is not edited.
TEST_F(InletMenu, TheChosenMessageBecomesABoxConnectedToTheInlet)
{
    set_locked(false);
    g_choose = "    bang";
    click(108, 101);
    ASSERT_EQ(g_menus.size(), 1u);
    ASSERT_TRUE(has_line(g_menus[0], g_choose));
    ASSERT_EQ(box_count(), 2);
    t_object *made = nullptr;
    for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
        if (b != box)
            made = b;
    t_rect r{};
    jbox_get_patching_rect(made, &r);
    EXPECT_EQ(r.y, 100 - 30);
    int cords = 0;
    for (t_object *l = jpatcher_get_firstline(&patcher->p_ob); l; l = jpatchline_get_nextline(l))
        cords++;
    EXPECT_EQ(cords, 1);
    EXPECT_TRUE(box_view(made)->isSelected());
    EXPECT_FALSE(box_view(box)->isSelected());
    EXPECT_EQ(undoname(), "New Object");
}

// A message with an argument becomes a message box left in editing (its
// placeholder selected: the view's messages as the menu sends them are
// tested with object boxes in textedit_test.cpp). The player has no message
// box class, so the box stands in for it, without a text of its own.
TEST_F(InletMenu, AChosenMessageWithAnArgumentIsLeftInEditing)
{
    set_locked(false);
    g_choose = "    list";
    click(108, 101);
    ASSERT_EQ(box_count(), 2);
    t_object *made = nullptr;
    for (t_object *b = jpatcher_get_firstobject(&patcher->p_ob); b; b = jbox_get_nextobject(b))
        if (b != box)
            made = b;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(canvas()->getCurrentEditBox(), box_view(made));
    EXPECT_FALSE(box_view(made)->isSelected());
    canvas()->endEditBox();
}

// The object-list menu: the chosen class name is typed into the box.
TEST_F(InletMenu, TheClassMenusChoiceStartsEditingTheBoxWithTheClassName)
{
    finder_symaddclass(nullptr, gensym("Inletmenu Tests"), gensym("qrclassname"));
    g_choose = "qrclassname";
    jbox_objectlist_show(box, view);
    ASSERT_EQ(g_menus.size(), 1u);
    ASSERT_TRUE(has_line(g_menus[0], "Inletmenu Tests"));
    BoxComponent *edited = canvas()->getCurrentEditBox();
    ASSERT_EQ(edited, box_view(box));
    EXPECT_TRUE(edited->getTextfieldComponent()->getTextEditor()->getText().contains("qrclassname"));
}
