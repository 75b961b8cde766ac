// doctoolbar_test.cpp - the documentation window's toolbar under a window
// manager (openbox), pressed as a user presses it: Related pops up the
// pages of the page's folder and shows the one chosen; Home shows the
// introduction again in the window where it stands; Patcher is enabled on a
// reference page and greyed on the introduction; Web is greyed without a
// documentation site and with one hands the page's web address to the
// browser (a stand-in the test controls). Patcher opens the help patcher of
// the page's object found in the search path, and says so on the console when
// there is none; pressed again it brings that window forward and loads no
// second copy. A keyboard user reaches each
// enabled button from the search entry with Tab and Shift+Tab and presses it
// with Space or Return.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/keysym.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/desktop.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/xinput.h"
#include "support/xscreen.h"

using namespace kro_test;

namespace {

// The toolbar's height at the bottom of the window and the horizontal
// centres of its buttons from the window's left.
constexpr int kBarHeight = 26;
constexpr int kBackX = 18, kForwardX = 64, kHomeX = 116, kRelatedX = 163, kPatcherX = 215, kWebX = 259;
constexpr int kFindFromRight = 18, kNoButton = -1;

// The one window titled title, once shown and framed.
::testing::AssertionResult shown(Display *d, const std::string &title, ShownWindow &w)
{
    std::vector<ShownWindow> all;
    if (auto seen = wait_for("a window titled " + title, [&] { return (all = client_windows(d, title)).size() == 1; });
        !seen)
        return seen << "; shown: " << shown_titles(d);
    w = all[0];
    return wait_for_frame(d, w.id, kWaitMs);
}

// The darkest pixel of the button centred at x in the toolbar of w: an
// enabled button draws its label black, a greyed one faded.
int darkest_in_button(Display *d, const ShownWindow &w, int x)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x + x - 12, w.y + w.height - kBarHeight + 4, 24,
                              kBarHeight - 8, AllPlanes, ZPixmap);
    if (!image)
        return 255;
    int darkest = 255;
    for (int y = 0; y < kBarHeight - 8; y++)
        for (int i = 0; i < 24; i++) {
            const unsigned long p = rgb_at(image, i, y);
            darkest = std::min(darkest, int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3);
        }
    XDestroyImage(image);
    return darkest;
}
bool enabled(Display *d, const ShownWindow &w, int x) { return darkest_in_button(d, w, x) < 80; }
bool greyed(Display *d, const ShownWindow &w, int x)
{
    const int g = darkest_in_button(d, w, x);
    return g > 120 && g < 250;
}

// The pixels of the focus ring the button centred at x draws along its top
// while it has the keys (blue, where the toolbar is grey).
int ring_pixels(Display *d, const ShownWindow &w, int x)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x + x - 10, w.y + w.height - kBarHeight, 20, 5, AllPlanes,
                              ZPixmap);
    if (!image)
        return 0;
    int n = 0;
    for (int y = 0; y < 5; y++)
        for (int i = 0; i < 20; i++) {
            const unsigned long p = rgb_at(image, i, y);
            const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
            n += b > 150 && b > r + 60 && b > g + 30;
        }
    XDestroyImage(image);
    return n;
}

// The grey pixels of the search entry's prompt, which it shows while it
// holds no text and does not have the keys.
int entry_prompt(Display *d, const ShownWindow &w)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x + 2, w.y + kMenuBarHeight + 2, unsigned(w.width - 4), 20,
                              AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int n = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < w.width - 4; x++) {
            const int g = grey_at(image, x, y);
            n += g >= 100 && g < 200;
        }
    XDestroyImage(image);
    return n;
}

// Whether the keys are with the button at x (none: with no button).
bool ringed(Display *d, const std::string &title, int x)
{
    const std::vector<ShownWindow> all = client_windows(d, title);
    if (all.size() != 1)
        return false;
    for (int button : {kBackX, kForwardX, kHomeX, kRelatedX, kPatcherX, kWebX, all[0].width - kFindFromRight})
        if ((ring_pixels(d, all[0], button) > 10) != (button == x))
            return false;
    return true;
}

// A pop-up menu of the program: a window of its own over the others, not
// managed, taller than a caption bubble.
bool popup_menu(Display *d, ShownWindow &menu)
{
    for (const ShownWindow &w : unmanaged_windows(d))
        if (w.height > 30) {
            menu = w;
            return true;
        }
    return false;
}

// Clicks the button at x of the one window titled title, where it stands now.
void click_button(Display *d, const std::string &title, int x)
{
    const std::vector<ShownWindow> all = client_windows(d, title);
    if (all.size() == 1)
        click_at(d, all[0].x + x, all[0].y + all[0].height - kBarHeight / 2);
}

// A document that shows the documentation page name when it loads.
std::string showing(const std::string &page)
{
    return R"({"patcher":{"fileversion":1,"rect":[20,600,200,120],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"if 1 then send kro showdoc )" +
           page + R"(","numinlets":1,"numoutlets":0,"patching_rect":[10,40,180,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";
}

// An environment variable set for the programs started while it lives.
struct ScopedEnv {
    ScopedEnv(const char *name, const std::string &value) : name_(name)
    {
        if (const char *old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }
    const char *name_;
    bool had_ = false;
    std::string old_;
};

// Makes the documentation window with the pointer resting on its toolbar
// (which then shows its buttons' states) and the window active.
::testing::AssertionResult toolbar_live(Display *d, const std::string &title, ShownWindow &w)
{
    if (auto ready = take_keys(d, title, w, true); !ready)
        return ready;
    XTestFakeMotionEvent(d, -1, w.x + w.width - 100, w.y + w.height - kBarHeight / 2, 0);
    XFlush(d);
    return wait_for("the toolbar's Home button", [&] { return enabled(d, w, kHomeX); });
}

TEST(DocumentationToolbar, RelatedShowsTheChosenPageHomeLeavesTheWindowInPlaceAndPatcherAndWebAreGreyedWithoutThem)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, showing("docintro.krovig.xml"));
    {
        ScopedEnv site("KRO_DOCS_SITE", "");  // no web site, whatever the build names
        run.start();
    }
    ASSERT_TRUE(run.started());
    ShownWindow doc{};
    ASSERT_TRUE(shown(d, "Documentation: Introduction", doc)) << run.output();
    ASSERT_TRUE(toolbar_live(d, "Documentation: Introduction", doc)) << run.output();
    save_screen(d, "/tmp/kro_doctoolbar_intro.png", doc.x, doc.y, doc.width, doc.height);
    // An introduction has no help patcher, and the program no web site.
    EXPECT_TRUE(greyed(d, doc, kPatcherX)) << "Patcher: " << darkest_in_button(d, doc, kPatcherX);
    EXPECT_TRUE(greyed(d, doc, kWebX)) << "Web: " << darkest_in_button(d, doc, kWebX);
    ASSERT_TRUE(enabled(d, doc, kRelatedX)) << "Related: " << darkest_in_button(d, doc, kRelatedX);

    // Related: the folder's pages in a pop-up menu under the button,
    // "Introduction" then "Shortcuts".
    ShownWindow menu{};
    std::chrono::steady_clock::time_point opened;  // when the menu was seen open
    auto open_related = [&] {
        auto shown = act_until("the related pages' menu",
                               [&] { click_button(d, "Documentation: Introduction", kRelatedX); },
                               [&] { return popup_menu(d, menu); });
        opened = std::chrono::steady_clock::now();
        return shown;
    };
    ASSERT_TRUE(open_related());
    save_screen(d, "/tmp/kro_doctoolbar_related.png", menu.x, menu.y, menu.width, menu.height);
    ASSERT_GE(menu.height, 36) << "two items";
    // The second item, halfway down the menu's lower half, once the menu
    // takes clicks; a menu that a lost click closed is opened again.
    const auto shortcuts = [&] { return client_windows(d, "Documentation: Shortcuts").size() == 1; };
    ASSERT_TRUE(act_until("the Shortcuts page chosen from the menu",
                          [&] {
                              if (!popup_menu(d, menu) && !open_related())
                                  return;
                              let_menu_take_clicks(opened);
                              click_at(d, menu.x + menu.width / 2, menu.y + menu.height * 3 / 4);
                          },
                          shortcuts))
        << "shown: " << shown_titles(d) << "\n" << run.output();
    EXPECT_TRUE(client_windows(d, "Documentation: Introduction").empty()) << "the page shows in the same window";

    // Home shows the introduction again in the window, which stays where it
    // stands.
    ShownWindow before{};
    ASSERT_TRUE(shown(d, "Documentation: Shortcuts", before));
    ASSERT_TRUE(act_until("the introduction again", [&] { click_button(d, "Documentation: Shortcuts", kHomeX); },
                          [&] { return client_windows(d, "Documentation: Introduction").size() == 1; }));
    const ShownWindow after = client_windows(d, "Documentation: Introduction").at(0);
    EXPECT_EQ(after.x, before.x) << "moved by Home";
    EXPECT_EQ(after.y, before.y) << "moved by Home";
}

TEST(DocumentationToolbar, TabFromTheSearchEntryReachesEachEnabledButtonAndSpaceOrReturnPressesIt)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, showing("docintro.krovig.xml"));
    run.start();
    ASSERT_TRUE(run.started());
    const std::string intro = "Documentation: Introduction";
    ShownWindow doc{};
    ASSERT_TRUE(shown(d, intro, doc)) << run.output();
    ASSERT_TRUE(toolbar_live(d, intro, doc)) << run.output();
    // The keys in the search entry, clicked into as a user does.
    ASSERT_TRUE(act_until("the search entry taking the keys", [&] {
        doc = client_windows(d, intro).at(0);
        click_at(d, doc.x + 100, doc.y + kMenuBarHeight + 12);
    }, [&] { return entry_prompt(d, doc) < 5; }));
    ASSERT_TRUE(ringed(d, intro, kNoButton));

    // On the introduction Home, Related and Find can be used, in that order,
    // and after Find the keys go back to the search entry.
    const int find = doc.width - kFindFromRight;
    const struct {
        KeySym modifier;
        int ring;
        const char *what;
    } steps[] = {
        {0, kHomeX, "Tab to Home"}, {0, kRelatedX, "Tab to Related"}, {0, find, "Tab to Find"},
        {0, kNoButton, "Tab back to the search entry"}, {XK_Shift_L, find, "Shift+Tab to Find"},
        {XK_Shift_L, kRelatedX, "Shift+Tab to Related"},
    };
    for (const auto &step : steps) {
        if (step.modifier)
            press_keys(d, {step.modifier, XK_Tab});
        else
            press_keys(d, {XK_Tab});
        ASSERT_TRUE(wait_for(step.what, [&] {
            return ringed(d, intro, step.ring) && (step.ring != kNoButton || entry_prompt(d, doc) < 5);
        })) << run.output();
    }
    save_screen(d, "/tmp/kro_doctoolbar_tab.png", doc.x, doc.y, doc.width, doc.height);

    // Space presses Related: its menu, which Escape closes, the keys staying
    // on the button; Return presses it again, and the keys choose Shortcuts.
    ShownWindow menu{};
    press_keys(d, {XK_space});
    ASSERT_TRUE(wait_for("the related pages' menu from Space", [&] { return popup_menu(d, menu); }));
    press_keys(d, {XK_Escape});
    ASSERT_TRUE(wait_for("the menu closed", [&] { return !popup_menu(d, menu); }));
    ASSERT_TRUE(wait_for("the keys still on Related", [&] { return ringed(d, intro, kRelatedX); }));
    press_keys(d, {XK_Return});
    ASSERT_TRUE(wait_for("the related pages' menu from Return", [&] { return popup_menu(d, menu); }));
    ASSERT_TRUE(act_until("the Shortcuts page chosen with the keys", [&] {
        press_keys(d, {XK_Down});
        press_keys(d, {XK_Down});
        press_keys(d, {XK_Return});
    }, [&] { return client_windows(d, "Documentation: Shortcuts").size() == 1; }))
        << "shown: " << shown_titles(d) << "\n" << run.output();
}

TEST(DocumentationToolbar, PatcherIsEnabledOnAReferencePageAndWebHandsThePagesWebAddressToTheBrowser)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    DocumentRun run(KRO_PROGRAM, showing("loadbang.kroref.xml"));
    // A browser that writes down what it is asked to open.
    const std::string bin = run.dir.file("bin"), asked = run.dir.file("browser.txt");
    mkdir(bin.c_str(), 0755);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << asked << "'\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    {
        ScopedEnv path("PATH", bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        ScopedEnv site("KRO_DOCS_SITE", "https://docs.example.org");
        run.start();
    }
    ASSERT_TRUE(run.started());
    ShownWindow doc{};
    ASSERT_TRUE(shown(d, "Documentation: loadbang", doc)) << "shown: " << shown_titles(d) << "\n" << run.output();
    ASSERT_TRUE(toolbar_live(d, "Documentation: loadbang", doc)) << run.output();
    save_screen(d, "/tmp/kro_doctoolbar_refpage.png", doc.x, doc.y, doc.width, doc.height);
    ASSERT_TRUE(wait_for("Patcher enabled", [&] { return enabled(d, doc, kPatcherX); }))
        << darkest_in_button(d, doc, kPatcherX);
    ASSERT_TRUE(wait_for("Web enabled", [&] { return enabled(d, doc, kWebX); })) << darkest_in_button(d, doc, kWebX);

    // Clicked again only where a busy machine lost the click: the first
    // address asked for is the one judged.
    ASSERT_TRUE(act_until("the browser asked for the page's web version",
                          [&] { click_button(d, "Documentation: loadbang", kWebX); },
                          [&] { return read_file(asked).find('\n') != std::string::npos; }))
        << run.output();
    const std::string said = read_file(asked);
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), "https://docs.example.org/docs/kro5/refpages/kro-ref/loadbang.html\n");
}

// The manager's frame around w: the root's child that holds it.
Window frame_of(Display *d, Window w)
{
    for (;;) {
        Window root = None, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return w;
        w = parent;
    }
}

// Whether the frame of a stands over the frame of b (the root lists its
// children from the bottom up).
bool stacked_above(Display *d, Window a, Window b)
{
    const Window fa = frame_of(d, a), fb = frame_of(d, b);
    Window root = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (fa == None || fb == None || !XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return false;
    int ia = -1, ib = -1;
    for (unsigned int i = 0; i < n; i++) {
        ia = children[i] == fa ? int(i) : ia;
        ib = children[i] == fb ? int(i) : ib;
    }
    if (children)
        XFree(children);
    return ia >= 0 && ib >= 0 && ia > ib;
}

// How many times text occurs in all.
size_t occurrences(const std::string &all, const std::string &text)
{
    size_t n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        n++;
    return n;
}

// A help patcher that says on the console that it loaded.
const char *const kHelpPatcher = R"({"patcher":{"fileversion":1,"rect":[300,300,260,120],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"t help_open","numinlets":1,"numoutlets":1,"patching_rect":[10,40,80,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"print help","numinlets":1,"numoutlets":0,"patching_rect":[10,70,80,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
           {"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}})";

// Starts run on an object's reference page, page, and waits until its
// window is active with the toolbar live and Patcher enabled (the object has
// a help patcher on the search path or not: the page names one).
::testing::AssertionResult patcher_page_live(Display *d, DocumentRun &run, const std::string &page, ShownWindow &doc)
{
    run.start();
    if (!run.started())
        return ::testing::AssertionFailure() << "the program did not start";
    if (auto ok = shown(d, page, doc); !ok)
        return ok << "\nshown: " << shown_titles(d) << "\n" << run.output();
    if (auto ok = toolbar_live(d, page, doc); !ok)
        return ok << "\n" << run.output();
    if (auto ok = wait_for("Patcher enabled", [&] { return enabled(d, doc, kPatcherX); }); !ok)
        return ok << " (darkest " << darkest_in_button(d, doc, kPatcherX) << ")";
    return ::testing::AssertionSuccess();
}

TEST(DocumentationToolbar, PatcherOpensTheHelpPatcherOfThePagesObjectAndSaysSoWhenThereIsNone)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    const struct {
        const char *object;
        bool help;  // a help patcher beside the document, in the search path
    } cases[] = {{"loadbang", true}, {"closebang", false}};
    for (const auto &c : cases) {
        const std::string object = c.object, page = "Documentation: " + object, help = object + ".krohelp";
        SCOPED_TRACE(object);
        DocumentRun run(KRO_PROGRAM, showing(object + ".kroref.xml"));
        if (c.help)
            std::ofstream(run.dir.file(help)) << kHelpPatcher;
        ShownWindow doc{};
        ASSERT_TRUE(patcher_page_live(d, run, page, doc));
        if (c.help) {
            ASSERT_TRUE(act_until("the help patcher's window", [&] { click_button(d, page, kPatcherX); },
                                  [&] { return client_windows(d, help).size() == 1; }))
                << "shown: " << shown_titles(d) << "\n" << run.output();
            EXPECT_TRUE(wait_for("the help patcher's loadbang", [&] {
                return run.output().find("help_open") != std::string::npos;
            })) << run.output();
            // Its window, painted with its menu bar, as captured.
            ShownWindow patcher{};
            ASSERT_TRUE(take_keys(d, help, patcher, true));
            save_screen(d, "/tmp/kro_doctoolbar_help.png", patcher.x - 20, patcher.y - 40, patcher.width + 40,
                        patcher.height + 60);
        } else {
            const std::string line = help + ": help patcher not found\n";
            ASSERT_TRUE(act_until("the console line", [&] { click_button(d, page, kPatcherX); },
                                  [&] { return run.output().find(line) != std::string::npos; }))
                << run.output();
            EXPECT_TRUE(client_windows(d, help).empty());
        }
    }
}

TEST(DocumentationToolbar, PatcherAgainBringsTheOpenHelpPatcherForwardAndLoadsNoSecondCopy)
{
    DisplayConnection display;
    Display *const d = display.d;
    ASSERT_NE(d, nullptr);
    const std::string page = "Documentation: loadbang", help = "loadbang.krohelp";
    DocumentRun run(KRO_PROGRAM, showing("loadbang.kroref.xml"));
    std::ofstream(run.dir.file(help)) << kHelpPatcher;
    ShownWindow doc{};
    ASSERT_TRUE(patcher_page_live(d, run, page, doc));
    ASSERT_TRUE(act_until("the help patcher's window", [&] { click_button(d, page, kPatcherX); },
                          [&] { return client_windows(d, help).size() == 1; }))
        << "shown: " << shown_titles(d) << "\n" << run.output();
    ASSERT_TRUE(wait_for("the help patcher's loadbang", [&] { return occurrences(run.output(), "help_open") == 1; }))
        << run.output();
    ShownWindow patcher{};
    ASSERT_TRUE(shown(d, help, patcher));

    // The documentation window put in front of it, as a user does.
    ASSERT_TRUE(take_keys(d, page, doc, true));
    ASSERT_TRUE(wait_for("the documentation over the help patcher",
                         [&] { return stacked_above(d, doc.id, patcher.id); }));

    // Patcher again: the window already open comes forward, active. A
    // click lost by a busy server is given again; a second window of the
    // help patcher ends the wait.
    std::vector<ShownWindow> all;
    ASSERT_TRUE(act_until("the help patcher's window in front again", [&] { click_button(d, page, kPatcherX); },
                          [&] {
                              all = client_windows(d, help);
                              return all.size() > 1 || (all.size() == 1 && active_window(d) == all[0].id &&
                                                        stacked_above(d, all[0].id, doc.id));
                          }))
        << run.output();
    ASSERT_EQ(all.size(), 1u) << "windows titled " << help << "\n" << run.output();
    EXPECT_TRUE(wait_for("the help patcher drawn active", [&] { return menu_bar_shown(d, help, true); }));
    save_screen(d, "/tmp/kro_doctoolbar_help_again.png");
    EXPECT_EQ(all[0].id, patcher.id) << "the same window";
    EXPECT_EQ(occurrences(run.output(), "help_open"), 1u) << "loaded once\n" << run.output();
}

}  // namespace
