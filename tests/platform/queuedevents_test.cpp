// queuedevents_test.cpp - an event that a request outside the toolkit's own
// reading drew into the toolkit's X queue reaches its window without waiting
// for the server's next event, on the program's private X server.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display.h"
#include "platform/queuedevents.h"
#include "platform/wmatoms.h"
#include "support/displaytoolkit.h"
#include "support/pumping.h"

namespace {

const bool g_display = kro_test::add_display_with_toolkit();

// A window that counts the presses of a mouse button on it and its paints.
class PressedWindow : public juce::Component {
public:
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::white);
        paints++;
    }
    void mouseDown(const juce::MouseEvent &) override { presses++; }
    int paints = 0, presses = 0;
};

// The number of events the connection has read and not handed on.
int queued(::Display *display)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

}  // namespace

// The focus watcher's question, like any request a timer makes, reads the
// events that came before its answer into the queue; a press among them
// used to wait there until the next key or pointer move.
TEST(QueuedEvents, APressARequestReadIntoTheQueueReachesItsWindowWithoutAnotherEvent)
{
    ASSERT_TRUE(display_available()) << "no X display";
    ASSERT_EQ(wmatoms_intern(), 1);
    PressedWindow window;
    window.setBounds(100, 100, 200, 120);
    window.addToDesktop(0);
    window.setVisible(true);
    ASSERT_EQ(queuedevents_install(), 1);
    ::Display *display = juce::XWindowSystem::getInstance()->getDisplay();
    // Events the window's making read into the queue before the install, or
    // in a call Xlib ended with its sequence check, wait for the next
    // request: in the program the focus watcher's question comes four times
    // a second, here a round trip at each look stands in for it.
    ASSERT_TRUE(kro_test::pump_for("the window painted and its events handled", [&] {
        if (window.paints > 0 && queued(display) == 0)
            return true;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync(display, False);
        return false;
    }));

    // The press is sent to the window through the toolkit's own connection
    // and a round trip outside its reading draws it in.
    const auto native = ::Window(reinterpret_cast<juce::pointer_sized_uint>(window.getWindowHandle()));
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = display;
    press.xbutton.window = native;
    press.xbutton.x = 20;
    press.xbutton.y = 20;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto *x = juce::X11Symbols::getInstance();
        press.xbutton.root = x->xDefaultRootWindow(display);
        // A round trip first: after many requests without an answer (the
        // paint's), Xlib runs its own sequence check once in place of the
        // after function, and the press's round trip must be one that runs it.
        x->xSync(display, False);
        x->xSendEvent(display, native, False, NoEventMask, &press);
        x->xSync(display, False);
    }
    ASSERT_GT(queued(display), 0) << "the round trip left no event queued";
    EXPECT_TRUE(kro_test::pump_for("the press handled", [&] { return window.presses == 1; }));
    window.removeFromDesktop();
}
