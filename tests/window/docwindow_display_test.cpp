// docwindow_display_test.cpp - the documentation window of the program on
// the private X server: Help's pages show their text under their heading,
// the window is titled with the page's title, a word typed into the search
// entry shows the search results, and Back and Forward walk the pages seen,
// from the toolbar, the menu keys and the View menu.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// The "document" kind's window shows at (100, 100) under its menu bar: the
// search entry takes its top 24 pixels, the page 376 below it, and the
// toolbar its bottom 26. Each is read at the place of the window shown, from
// its bottom left.
constexpr int kWidth = 500, kHeight = 376, kEntryHeight = 24, kDocBarHeight = 26;

// The page's top left on the screen, and its window.
struct Page {
    int left = 0, top = 0;
    Window window = 0;
};

Page page_of(const ShownWindow &w) { return {w.x, w.y + w.height - kDocBarHeight - kHeight, w.id}; }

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
    EXPECT_TRUE(
        wait_for("the page's text below its heading", [&] { return (text = page_text(d, page, 60, kHeight)) > 2000; }));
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

// Without a window manager the window shows at its defined place: its page's
// top left.
constexpr int kLeft = 100, kTop = 124;

bool shows_page(Display *d, const std::string &title, int &text)
{
    Page page;
    return shows_page(d, title, page, text);
}

// The toolbar below the page (26 rows from the bottom of the window's
// content) and the horizontal centres of its first buttons.
constexpr int kDocToolbarTop = 500, kDocToolbarHeight = kDocBarHeight;
constexpr int kDocBackX = 118, kDocForwardX = 164, kDocHomeX = 216, kDocRestX = 450;
// Help's title and its Documentation item in the console, from the console's
// top left; the View menu's title and its Back item on the screen.
constexpr int kDocHelpTitleX = 404, kDocHelpItemX = 450, kDocHelpItemY = 68;
constexpr int kDocViewTitleX = 227, kDocBackItemY = 220;

// The darkest pixel of a button's label: an enabled button draws it black,
// a greyed one faded.
int darkest_in_button(Display *d, int centre)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), centre - 12, kDocToolbarTop + 4, 24, kDocToolbarHeight - 8,
                              AllPlanes, ZPixmap);
    if (!image)
        return 255;
    int darkest = 255;
    for (int y = 0; y < kDocToolbarHeight - 8; y++)
        for (int x = 0; x < 24; x++) {
            const unsigned long p = rgb_at(image, x, y);
            darkest = std::min(darkest, int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3);
        }
    XDestroyImage(image);
    return darkest;
}
bool button_enabled(Display *d, int centre) { return darkest_in_button(d, centre) < 80; }
bool button_greyed(Display *d, int centre)
{
    const int g = darkest_in_button(d, centre);
    return g > 120 && g < 250;
}

// Whether a pop-up menu (a window of no title of ours) lies over the point.
bool menu_over(Display *d, int x, int y)
{
    for (const ShownWindow &s : shown_windows(d))
        if (s.title != "Kro" && s.title.rfind("Documentation", 0) != 0 && x >= s.x && x < s.x + s.width && y >= s.y &&
            y < s.y + s.height)
            return true;
    return false;
}

void type_word(Display *d, std::initializer_list<KeySym> keys)
{
    for (KeySym key : keys)
        press_keys(d, {key});
}

TEST(DocumentationWindow, BackAndForwardWalkThePagesSeenAndTypingGoesIntoTheSearchEntry)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    TempDir home;
    ChildProgram program(KRO_PROGRAM, {}, home.file("stdout.txt"), home.path);
    const std::vector<ShownWindow> console = wait_for_titled(d, "Kro");
    ASSERT_EQ(console.size(), 1u) << read_file(home.file("stdout.txt"));
    ASSERT_TRUE(wait_for("the console's menu bar drawn", [&] { return menu_bar_drawn(d, console[0]); }));

    // Help > Documentation in the console.
    const int helpX = console[0].x + kDocHelpTitleX, itemX = console[0].x + kDocHelpItemX;
    // Clicked again where a busy server lost the click, until the menu opens.
    ASSERT_TRUE(click_until(d, helpX, console[0].y + 12, "the Help menu open",
                            [&] { return menu_over(d, itemX, console[0].y + kDocHelpItemY); }));
    ASSERT_TRUE(choose_item(d, itemX, console[0].y + kDocHelpItemY, std::chrono::steady_clock::now(),
                            "the documentation window",
                            [&] { return !titled(d, "Documentation: Introduction").empty(); }));
    int text = 0;
    ASSERT_TRUE(shows_page(d, "Documentation: Introduction", text)) << read_file(home.file("stdout.txt"));
    // A click on the toolbar's empty middle: the window is active (this
    // server has no window manager to make a new window active) and the
    // pointer rests on the toolbar, which shows its buttons' states.
    click_at(d, kDocRestX, kDocToolbarTop + kDocToolbarHeight / 2);
    // The first page: Home can be used, Back and Forward are greyed.
    ASSERT_TRUE(wait_for("the toolbar's Home button", [&] { return button_enabled(d, kDocHomeX); }));
    save_screen(d, "/tmp/kro_docwindow_toolbar.png", kLeft, kTop - 48, kWidth, kHeight + 48 + kDocToolbarHeight);
    EXPECT_TRUE(button_greyed(d, kDocBackX)) << "Back on the first page: " << darkest_in_button(d, kDocBackX);
    EXPECT_TRUE(button_greyed(d, kDocForwardX)) << "Forward on the first page: " << darkest_in_button(d, kDocForwardX);

    // Typed without a click into the entry: the search entry has the keys.
    ASSERT_TRUE(wait_for("the documentation window active", [&] {
        const std::vector<ShownWindow> doc = titled(d, "Documentation: Introduction");
        return doc.size() == 1 && menu_bar_active(d, doc[0]);
    }));
    // Typed again where a busy server lost the keys (more letters in the
    // entry still search).
    ASSERT_TRUE(act_until(
        "the search results", [&] { type_word(d, {XK_t, XK_r, XK_i, XK_g, XK_g, XK_e, XK_r, XK_Return}); },
        [&] { return !titled(d, "Documentation: Search Results").empty(); }))
        << read_file(home.file("stdout.txt"));
    ASSERT_TRUE(shows_page(d, "Documentation: Search Results", text)) << read_file(home.file("stdout.txt"));
    ASSERT_TRUE(wait_for("Back enabled on the second page", [&] { return button_enabled(d, kDocBackX); }));
    EXPECT_TRUE(button_greyed(d, kDocForwardX)) << "Forward on the newest page";

    // Back from the toolbar.
    click_at(d, kDocBackX, kDocToolbarTop + kDocToolbarHeight / 2);
    ASSERT_TRUE(shows_page(d, "Documentation: Introduction", text)) << "Back from the toolbar";
    ASSERT_TRUE(wait_for("Forward enabled", [&] { return button_enabled(d, kDocForwardX); }));
    EXPECT_TRUE(wait_for("Back greyed on the first page", [&] { return button_greyed(d, kDocBackX); }));

    // Forward by its menu key, pressed again where a busy server lost it (on
    // the newest page Forward does nothing).
    ASSERT_TRUE(act_until(
        "the search results again", [&] { press_keys(d, {XK_Control_L, XK_bracketright}); },
        [&] { return !titled(d, "Documentation: Search Results").empty(); }))
        << "Forward by Ctrl+]";
    ASSERT_TRUE(shows_page(d, "Documentation: Search Results", text)) << "Forward by Ctrl+]";

    // Back from the View menu.
    ASSERT_TRUE(wait_for("Back enabled", [&] { return button_enabled(d, kDocBackX); }));
    click_at(d, kDocViewTitleX, kTop - 36);
    ASSERT_TRUE(wait_for("the View menu open", [&] { return menu_over(d, kDocViewTitleX + 10, kDocBackItemY); }));
    const auto viewOpen = std::chrono::steady_clock::now();
    save_screen(d, "/tmp/kro_docwindow_viewmenu.png", kLeft, kTop - 48, kWidth, kHeight + 48 + kDocToolbarHeight);
    ASSERT_TRUE(choose_item(d, kDocViewTitleX + 10, kDocBackItemY, viewOpen, "Back from the View menu",
                            [&] { return !titled(d, "Documentation: Introduction").empty(); }));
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
