// webedit_test.cpp - the web box's editing commands on Windows reach the
// browser control: the documentation window asks the box ("cancut" with a
// pointer to the answer) and runs the command ("bcut"), and the box's
// component hands both to the control's document commands. The control here
// has no page to edit (its HTML engine is not installed under the tests'
// wine), so every question is answered no and every command changes nothing.
#include <gtest/gtest.h>

#include "reference/jweb_fixture.h"
#include "reference/win/webcontrol.h"

using namespace kro_test;

namespace {

// A top-level window for the view's components.
struct HostWindow : juce::Component {
    HostWindow()
    {
        setBounds(0, 0, 640, 480);
        addToDesktop(0);
        setVisible(true);
    }
};

// The browser control inside the box's component, or null.
WinWebControl *control_in(juce::Component *c)
{
    if (auto *control = dynamic_cast<WinWebControl *>(c))
        return control;
    for (juce::Component *child : c->getChildren())
        if (WinWebControl *found = control_in(child))
            return found;
    return nullptr;
}

TEST_F(WebTest, EditCommandsGoToTheBrowserControlsDocumentCommands)
{
    webbridge_setops(nullptr);  // the system's browser control
    t_jweb *x = make({0, 0, 400, 300});
    auto *v = static_cast<TestView *>(testview_new());
    delete v->component;
    v->component = new HostWindow;
    views_.push_back(v);
    object_method(x, gensym("newpatcherview"), v);
    send(x, "read", {sym("about:blank")});
    WinWebControl *control = control_in(v->component);
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->hasBrowser()) << "the read made the control";
    for (const char *question : {"cancut", "cancopy", "canpaste", "canselectall"}) {
        kro_int answer = -1;
        object_method(x, gensym(question), &answer);
        EXPECT_EQ(answer, 0) << question;
    }
    for (const char *command : {"bcut", "bcopy", "bpaste", "selectall"})
        object_method(x, gensym(command));
    EXPECT_TRUE(control->hasBrowser());
}

}  // namespace
