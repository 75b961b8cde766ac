// webcontrol_test.cpp - the WebBrowser control made in a toolkit component on
// a window: in place over the component with the watcher as its site, and a
// program link given to it reaching the box decoded as a whole. No page is
// ever shown here (the control's HTML engine is not installed).
#include "reference/win/webcontrol.h"

#include <gtest/gtest.h>

#include <ocidl.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> s_heard;

const t_webwatcher_sink kSink = {
    [](void *, const char *t) { s_heard.push_back(std::string("title ") + t); },
    [](void *, const char *u) { s_heard.push_back(std::string("history ") + u); },
    [](void *, long status) { s_heard.push_back("error " + std::to_string(status)); },
    [](void *, kro_int kind, const char *t) { s_heard.push_back("krourl " + std::to_string(kind) + " " + t); },
};

// Runs the thread's messages for about ms milliseconds, or until done says so.
template <typename Done>
void pump(int ms, Done done)
{
    for (DWORD until = GetTickCount() + DWORD(ms); GetTickCount() < until && !done();) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    }
}

// The window the control keeps in place, through its in-place object.
HWND control_window(IWebBrowser2 *browser)
{
    IOleInPlaceObject *inplace = nullptr;
    HWND window = nullptr;
    if (SUCCEEDED(browser->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&inplace)))) {
        if (FAILED(inplace->GetWindow(&window)))
            window = nullptr;
        inplace->Release();
    }
    return window;
}

TEST(WinWebControl, IsMadeInPlaceOverItsComponentAndHearsProgramLinks)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    s_heard.clear();
    int box = 0;
    {
        juce::Component frame;
        frame.setBounds(50, 50, 400, 300);
        frame.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        frame.setVisible(true);
        WinWebControl control(&box, &kSink);
        frame.addAndMakeVisible(control);
        control.setBounds(20, 30, 200, 100);
        EXPECT_FALSE(control.hasBrowser());  // nothing is made before it is needed
        ASSERT_TRUE(control.makeView());
        IWebBrowser2 *browser = control.getBrowser();
        ASSERT_NE(browser, nullptr);

        // The watcher is the control's client site.
        IOleObject *object = nullptr;
        ASSERT_EQ(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&object)), S_OK);
        IOleClientSite *site = nullptr;
        ASSERT_EQ(object->GetClientSite(&site), S_OK);
        EXPECT_EQ(site, static_cast<IOleClientSite *>(control.getWatcher()));
        site->Release();
        object->Release();

        // In place: the control's window is a shown child of the frame, over the component.
        HWND peer = static_cast<HWND>(frame.getPeer()->getNativeHandle());
        pump(500, [] { return false; });
        HWND window = control_window(browser);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsChild(peer, window));
        EXPECT_TRUE(IsWindowVisible(window));
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, peer, reinterpret_cast<POINT *>(&r), 2);
        EXPECT_EQ(r.left, 20);
        EXPECT_EQ(r.top, 30);
        EXPECT_EQ(r.right - r.left, 200);
        EXPECT_EQ(r.bottom - r.top, 100);
        control.setVisible(false);
        EXPECT_FALSE(IsWindowVisible(window));
        control.setVisible(true);

        // A program link is taken from the control before it loads anything.
        EXPECT_TRUE(control.navigate("kromessage:a%2Fb/c"));
        pump(3000, [] { return !s_heard.empty(); });
        EXPECT_EQ(s_heard, (std::vector<std::string>{"krourl 1 a/b/c"}));

        // Without a document, find does nothing.
        EXPECT_FALSE(control.search("word", true));
    }
}

}  // namespace
