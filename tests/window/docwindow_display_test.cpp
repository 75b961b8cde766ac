// docwindow_display_test.cpp - the documentation window of the program on
// the private X server: Help's pages show their text under their heading,
// the window is titled with the page's title, and a word typed into the
// search entry shows the search results.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// The page's part of the "document" kind's window (100, 100, 500, 400): the
// search entry takes its top 24 pixels.
constexpr int kLeft = 100, kTop = 124, kWidth = 500, kHeight = 376;

// Dark (text) pixels of the page in the rows from top to bottom (page pixels).
int page_text(Display *d, int top, int bottom)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), kLeft, kTop, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const int n = count_dark(image, top, bottom, 0, kWidth);
    XDestroyImage(image);
    return n;
}

// Waits for the window titled title and for text below its heading.
bool shows_page(Display *d, const std::string &title, int &text)
{
    if (wait_for_titled(d, title).size() != 1)
        return false;
    // The page is painted by the web view's own process, which starts cold
    // and on a busy machine can take many seconds.
    (void)wait_for("the page's text below its heading", [&] { return (text = page_text(d, 60, kHeight)) > 2000; });
    return true;
}

TEST(DocumentationWindow, TheIntroductionShowsItsTextAndTheSearchFindsTheObjects)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, document_sending_kro_twice("docintro", "20,600,200,120"));
    run.start();
    ASSERT_TRUE(run.started());
    int text = 0;
    ASSERT_TRUE(shows_page(d, "Documentation: Introduction", text)) << run.output();
    save_screen(d, "/tmp/kro_docwindow_intro.png", kLeft, kTop - 48, kWidth, kHeight + 48);
    // Paragraphs of text under the heading, not the heading alone.
    EXPECT_GT(text, 2000) << "the introduction's text\n" << run.output();

    // A click into the search entry, a word and Return.
    XTestFakeMotionEvent(d, -1, kLeft + 100, kTop - 12, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    for (KeySym key : {XK_t, XK_r, XK_i, XK_g, XK_g, XK_e, XK_r, XK_Return}) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    ASSERT_TRUE(shows_page(d, "Documentation: Search Results", text)) << run.output();
    save_screen(d, "/tmp/kro_docwindow_search.png", kLeft, kTop - 48, kWidth, kHeight + 48);
    EXPECT_GT(text, 2000) << "the list of pages that mention trigger";
}

TEST(DocumentationWindow, TheShortcutsPageListsTheKeys)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, document_sending_kro_twice("shortcuts", "20,600,200,120"));
    run.start();
    ASSERT_TRUE(run.started());
    int text = 0;
    ASSERT_TRUE(shows_page(d, "Documentation: Shortcuts", text)) << run.output();
    save_screen(d, "/tmp/kro_docwindow_shortcuts.png", kLeft, kTop - 48, kWidth, kHeight + 48);
    EXPECT_GT(text, 2000) << "the table of keys";
}

}  // namespace
