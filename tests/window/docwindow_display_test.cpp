// docwindow_display_test.cpp - the documentation window of the program on
// the private X server: Help's pages show their text under their heading,
// the window is titled with the page's title, and a word typed into the
// search entry shows the search results.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "support/program.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// The "document" kind's window shows 500 x 400 at (100, 100) under its menu
// bar: the search entry takes its top 24 pixels, the page the rest. Both are
// read at the place of the window shown, from its bottom left.
constexpr int kWidth = 500, kHeight = 376, kEntryHeight = 24;

// The page's top left on the screen, and its window.
struct Page {
    int left = 0, top = 0;
    Window window = 0;
};

Page page_of(const ShownWindow &w) { return {w.x, w.y + w.height - kHeight, w.id}; }

// Dark (text) pixels of the page in the rows from top to bottom (page pixels).
int page_text(Display *d, const Page &p, int top, int bottom)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), p.left, p.top, kWidth, kHeight, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    const int n = count_dark(image, top, bottom, 0, kWidth);
    XDestroyImage(image);
    return n;
}

// The grey pixels of the search entry's prompt ("Search Documentation"),
// which it shows while it does not have the keys and holds no text.
int entry_prompt(Display *d, const Page &p)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), p.left + 2, p.top - kEntryHeight + 2, kWidth - 4,
                              kEntryHeight - 4, AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int n = 0;
    for (int y = 0; y < kEntryHeight - 4; y++)
        for (int x = 0; x < kWidth - 4; x++) {
            const int g = grey_at(image, x, y);
            n += g >= 100 && g < 200;
        }
    XDestroyImage(image);
    return n;
}

// Waits for the window titled title and for text below its heading; the
// page's place goes into page.
bool shows_page(Display *d, const std::string &title, Page &page, int &text)
{
    const std::vector<ShownWindow> shown = wait_for_titled(d, title);
    if (shown.size() != 1)
        return false;
    page = page_of(shown[0]);
    // The page is painted by the web view's own process, which starts cold
    // and on a busy machine can take many seconds.
    (void)wait_for("the page's text below its heading", [&] { return (text = page_text(d, page, 60, kHeight)) > 2000; });
    return true;
}

// Whether the web view's page, another program's window, is embedded at the
// middle of the page's place (said when the page shows no text).
std::string embedded_at(Display *d, const Page &p)
{
    return embedded_under(d, p.left + kWidth / 2, p.top + kHeight / 2) ? "the page is embedded there"
                                                                         : "no page is embedded there";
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
    Page page;
    ASSERT_TRUE(shows_page(d, "Documentation: Introduction", page, text)) << run.output();
    save_screen(d, "/tmp/kro_docwindow_intro.png", page.left, page.top - 48, kWidth, kHeight + 48);
    // Paragraphs of text under the heading, not the heading alone.
    EXPECT_GT(text, 2000) << "the introduction's text (" << embedded_at(d, page) << ")\n" << run.output();

    // A click into the search entry (it takes the keys once its prompt goes
    // and its window has the keyboard), a word and Return.
    ASSERT_GT(entry_prompt(d, page), 20) << "the search entry shows no prompt";
    ASSERT_TRUE(click_until(d, page.left + 100, page.top - kEntryHeight / 2, "the search entry taking the keys",
                            [&] { return entry_prompt(d, page) < 5 && has_focus(d, page.window); }));
    for (KeySym key : {XK_t, XK_r, XK_i, XK_g, XK_g, XK_e, XK_r, XK_Return})
        press_keys(d, {key});
    ASSERT_TRUE(shows_page(d, "Documentation: Search Results", page, text)) << run.output();
    save_screen(d, "/tmp/kro_docwindow_search.png", page.left, page.top - 48, kWidth, kHeight + 48);
    EXPECT_GT(text, 2000) << "the list of pages that mention trigger (" << embedded_at(d, page) << ")";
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
    Page page;
    ASSERT_TRUE(shows_page(d, "Documentation: Shortcuts", page, text)) << run.output();
    save_screen(d, "/tmp/kro_docwindow_shortcuts.png", page.left, page.top - 48, kWidth, kHeight + 48);
    EXPECT_GT(text, 2000) << "the table of keys (" << embedded_at(d, page) << ")";
}

}  // namespace
