// windows_e2e_test.cpp - web pages as users see them: kroplay opens a patcher
// whose "jweb" box reads a page in its window (its title comes out of the box,
// "openweb" opens the "Web Page" window, the run quits with status 0), keys
// typed into a page reach the page, the documentation window searches
// what is typed into its entry, closes an open menu at a click into its page
// and, closed, leaves no defunct child. Windows are
// found with the X tools and typed into through XTest, as a user would.
#include <gtest/gtest.h>

#include "support/x11.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/kernel_env.h"
#include "support/tempdir.h"
#include "support/programs.h"
#include "support/waiting.h"
#include "support/xinput.h"
#include "support/xscreen.h"

extern char **environ;

namespace {

// A documentation window's content under its menu bar: the search entry, the
// page and the toolbar, ending at the window's bottom edge.
constexpr int kDocContent = 426;

// The X tools these tests find windows and take pictures with.
::testing::AssertionResult x_tools_present()
{
    return kro_test::programs_present(
        {{"xwininfo", "x11-utils"}, {"xwd", "x11-apps"}, {"xwdtopnm", "netpbm"}, {"pnmtopng", "netpbm"}});
}

std::string output_of(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// One top-level window: its name, position and size, or an empty name.
struct Found {
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;
};

// The first top-level window whose name matches the pattern.
Found find_window(const std::string &pattern)
{
    const std::string tree = output_of("xwininfo -root -tree");
    std::smatch m;
    const std::regex row("\"(" + pattern + ")\": \\(.*\\)  ([0-9]+)x([0-9]+)\\+(-?[0-9]+)\\+(-?[0-9]+)");
    Found f;
    if (std::regex_search(tree, m, row))
        f = {m[1].str(), std::stoi(m[4].str()), std::stoi(m[5].str()), std::stoi(m[2].str()), std::stoi(m[3].str())};
    return f;
}

// Dark pixels (text) in a documentation window's page, below its search entry.
int page_text_pixels(const Found &w)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return 0;
    const int top = w.y + w.height - kDocContent + 30;
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x + 4, top, unsigned(w.width - 8), 150, AllPlanes, ZPixmap);
    int dark = 0;
    for (int y = 0; image && y < 150; y++)
        for (int x = 0; x < w.width - 8; x++) {
            const unsigned long p = XGetPixel(image, x, y);
            dark += ((p >> 16) & 255) < 100 && ((p >> 8) & 255) < 100 && (p & 255) < 100;
        }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(d);
    return dark;
}

// Whether a window's content under its menu bar is painted (a window not
// painted yet shows the server's black) with text on it.
bool drawn_with_text(const Found &w)
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const int x = std::max(0, w.x), y = std::max(0, w.y + 30);
    const int width = std::min(w.x + w.width, DisplayWidth(d, DefaultScreen(d))) - x;
    const int height = std::min(w.y + w.height, DisplayHeight(d, DefaultScreen(d))) - y;
    const bool drawn = width > 0 && height > 0 && kro_test::painted(d, x, y, width, height) &&
                       kro_test::dark_on_screen(d, x, y, width, height) > 50;
    XCloseDisplay(d);
    return drawn;
}

// Starts the built kroplay (or program) with --console-stdout on a fixture of
// tests/fixtures/web, HOME private; standard output goes to the file out.
pid_t start_kroplay(const char *fixture, const std::string &home, const std::string &out,
                    const std::string &program = KRO_PROGRAM)
{
    std::vector<std::string> args = {program, "--console-stdout", std::string(KRO_FIXTURES_DIR) + "/web/" + fixture};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "TMPDIR=", 7) != 0)
            env.emplace_back(*e);
    env.push_back("HOME=" + home);
    env.push_back("TMPDIR=" + home);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to ms for the program to end, then kills it -> exit status, or -1.
int wait_for_exit(pid_t pid, int ms)
{
    int status = -1;
    if (!kro_test::wait_for("the program's end", [&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void capture(const char *png)
{
    output_of(std::string("xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > ") + png + " 2>/dev/null");
}

// The documentation window once its title names its page ("Documentation:
// <page title>"), which the web child reports when the page has loaded; an
// empty name when it does not come.
Found loaded_docs_window()
{
    Found w;
    EXPECT_TRUE(kro_test::wait_for("the documentation window titled with its page",
                                   [&] { return !(w = find_window("Documentation: [^\"]+")).name.empty(); }));
    return w;
}

TEST(WebWindowEndToEnd, ABoxInAPatcherWindowReportsItsPageTitleAndOpenWebShowsAWebPage)
{
    ASSERT_TRUE(x_tools_present());
    kro_test::TempDir home;
    const std::string out = home.file("stdout.txt");
    const pid_t pid = start_kroplay("jweb_window.kropat", home.path, out);
    ASSERT_GT(pid, 0);

    Found page;
    // The page's title comes from the WebKit child, slow to start on a busy machine.
    EXPECT_TRUE(kro_test::wait_for("the Web Page window", [&] { return !(page = find_window("Web Page")).name.empty(); },
                                   90000))
        << "no Web Page window\n" << kro_test::read_file(out);
    EXPECT_EQ(page.width, 600);
    EXPECT_GE(page.height, 700);  // with the menu bar above
    EXPECT_FALSE(find_window("kroplay web check").name.empty()) << "the patcher's own window is missing";
    // The picture once the page's text shows (or the run has ended).
    EXPECT_TRUE(kro_test::wait_for("the page's text", [&] {
        const Found now = find_window("Web Page");
        return now.name.empty() || drawn_with_text(now);
    }));
    capture("/tmp/kro_jweb_window.png");

    EXPECT_EQ(wait_for_exit(pid, kro_test::kWaitMs), 0) << "the program did not quit with status 0";
    const std::string lines = kro_test::read_file(out);
    EXPECT_NE(lines.find("title KroTitle\n"), std::string::npos) << lines;  // printed by [print web]
}

// The program alone in a folder, without its web child program beside it:
// the box's view says so in one line, and the program goes on running.
TEST(WebWindowEndToEnd, WithoutTheChildProgramTheBoxSaysSoOnceAndTheProgramRuns)
{
    kro_test::TempDir home;
    const std::string app = home.file("app");
    std::filesystem::create_directory(app);
    const std::string program = app + "/kroplay";
    std::error_code linked;
    std::filesystem::create_hard_link(KRO_PROGRAM, program, linked);
    if (linked)
        std::filesystem::copy_file(KRO_PROGRAM, program);
    const std::string out = home.file("stdout.txt");
    const pid_t pid = start_kroplay("jweb_window.kropat", home.path, out, program);
    ASSERT_GT(pid, 0);

    const std::string line = "error loading instance of cocoa bundle";
    EXPECT_TRUE(kro_test::wait_for("the line \"" + line + "\"",
                                   [&] { return kro_test::read_file(out).find(line) != std::string::npos; }))
        << kro_test::read_file(out);
    // The patcher's window painted with the box's view in it: a second line
    // or the program's end would have come by then.
    EXPECT_TRUE(kro_test::wait_for("the patcher's window painted", [&] {
        const Found w = find_window("kroplay web check");
        return !w.name.empty() && drawn_with_text(w);
    })) << kro_test::read_file(out);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended";
    const std::string lines = kro_test::read_file(out);
    size_t count = 0;
    for (size_t at = lines.find(line); at != std::string::npos; at = lines.find(line, at + 1))
        count++;
    EXPECT_EQ(count, 1u) << lines;
    kill(pid, SIGTERM);
    wait_for_exit(pid, 10000);
}

// Types the text and Return into the focused window through XTest.
void type_line(Display *d, const std::string &text)
{
    auto key = [d](KeySym sym) {
        KeyCode code = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    };
    for (char c : text)
        key(KeySym(c));
    key(XK_Return);
}

// A page in a box keeps the keys typed after a click into it: the patcher
// and the menus take none of them (an "n" would start a new box in the
// patcher), and the page's text entry hands the whole text on at Return.
TEST(WebWindowEndToEnd, KeysTypedAfterAClickIntoAPageReachThePage)
{
    ASSERT_TRUE(x_tools_present());
    kro_test::TempDir home;
    const std::string out = home.file("stdout.txt");
    const pid_t pid = start_kroplay("keys_window.kropat", home.path, out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(kro_test::wait_for("the page's title",
                                   [&] { return kro_test::read_file(out).find("title KroKeys") != std::string::npos; },
                                   90000))
        << "the page did not load\n" << kro_test::read_file(out);
    Found w;
    ASSERT_TRUE(kro_test::wait_for("the patcher's window",
                                   [&] { return !(w = find_window("kroplay keys check")).name.empty(); }));

    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int content_top = w.y + w.height - 260;  // the patcher's 260 high content ends the window
    EXPECT_TRUE(kro_test::wait_for("the page shown in the box",
                                   [&] { return kro_test::embedded_under(d, w.x + 20 + 200, content_top + 20 + 100); }));
    // The page's entry, which fills the box, takes the keys once it shows
    // its caret at its left (the page has the keyboard only after the
    // click); a click the busy server lost is given again.
    auto caret = [&] { return kro_test::dark_on_screen(d, w.x + 20 - 4, content_top + 20 + 60, 40, 80) > 10; };
    const bool focused = kro_test::act_until(
        "the page's caret",
        [&] {
            XTestFakeMotionEvent(d, -1, w.x + 20 + 200, content_top + 20 + 100, 0);  // the box's middle
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
        },
        caret);
    if (!focused)
        capture("/tmp/kro_jweb_keys.png");
    ASSERT_TRUE(focused) << "the page took no keyboard (see /tmp/kro_jweb_keys.png)";
    type_line(d, "nab");
    const bool reached = kro_test::wait_for("the typed text from the page", [&] {
        return kro_test::read_file(out).find("kromessage typed nab") != std::string::npos;
    });
    if (!reached)
        capture("/tmp/kro_jweb_keys.png");
    XCloseDisplay(d);
    EXPECT_TRUE(reached) << kro_test::read_file(out);
    kill(pid, SIGTERM);
    wait_for_exit(pid, 10000);
}

TEST(DocumentationWindowEndToEnd, TypingIntoTheSearchEntryShowsTheSearchResults)
{
    ASSERT_TRUE(x_tools_present());
    kro_test::TempDir home;
    const std::string out = home.file("stdout.txt");
    const pid_t pid = start_kroplay("docs_window.kropat", home.path, out);
    ASSERT_GT(pid, 0);

    Found w;
    ASSERT_TRUE(kro_test::wait_for("the documentation window",
                                   [&] { return !(w = find_window("Documentation[^\"]*")).name.empty(); }))
        << "no documentation window\n" << kro_test::read_file(out);
    // The reference page is XML shown through its style sheet: text appears
    // below the search entry (without the style sheet the page stays blank).
    EXPECT_TRUE(kro_test::wait_for("the page's text", [&] { return page_text_pixels(w) > 50; }))
        << "the reference page shows nothing: its style sheet was not applied";
    ASSERT_FALSE((w = loaded_docs_window()).name.empty()) << "the page reported no title";
    capture("/tmp/kro_docwindow_page.png");

    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The entry spans the top of the window's content; its hint is grey, the
    // typed text dark. Typing that the busy server lost is given again with
    // its click.
    const int entry_top = w.y + w.height - kDocContent;
    const bool typed = kro_test::act_until(
        "the typed text in the search entry",
        [&] {
            XTestFakeMotionEvent(d, -1, w.x + w.width - 60, entry_top + 12, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
            XFlush(d);
            kro_test::type_text(d, "loadbang");
        },
        [&] { return kro_test::dark_on_screen(d, w.x + 4, entry_top + 2, w.width - 8, 20) > 30; });
    if (!typed)
        capture("/tmp/kro_docwindow_search.png");
    ASSERT_TRUE(typed) << "see /tmp/kro_docwindow_search.png";

    // A Return the busy server lost is pressed again (another search shows
    // the same results).
    Found results;
    auto searched = [&] { return !(results = find_window("Documentation: Search Results")).name.empty(); };
    const bool found = kro_test::act_until("the search results", [&] { kro_test::press_keys(d, {XK_Return}); }, searched);
    XCloseDisplay(d);
    EXPECT_TRUE(found) << "the window's title stayed " << find_window("Documentation[^\"]*").name << "\n"
        << kro_test::read_file(out);
    bool written = false;  // in the program's private folder below TMPDIR
    for (const auto &e : std::filesystem::directory_iterator(home.path))
        written |= std::filesystem::exists(e.path() / "kro/docwindow/search/results/searchresults1.html");
    EXPECT_TRUE(written);
    EXPECT_TRUE(kro_test::wait_for(
        "the results' text", [&] { return page_text_pixels(find_window("Documentation: Search Results")) > 50; }));
    capture("/tmp/kro_docwindow_search.png");
    kill(pid, SIGTERM);
    wait_for_exit(pid, 10000);
}

// The documentation window once it shows its page's text and its title
// names the page: the web child has reported the page loaded. An empty name
// when it does not come.
Found painted_docs_window()
{
    Found w;
    if (!kro_test::wait_for("the documentation window",
                            [&] { return !(w = find_window("Documentation[^\"]*")).name.empty(); }) ||
        !kro_test::wait_for("the page's text", [&] { return page_text_pixels(w) > 50; }))
        return {};
    return loaded_docs_window();
}

// Ctrl and the key, pressed and released through XTest.
void press_ctrl(Display *d, KeySym key)
{
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XFlush(d);
}

// The program on the fixture whose loadbang shows a reference page, its
// documentation window painted, and a connection to the display; the
// program is ended after the test unless the test ended it.
class DocsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x_tools_present());
        pid = start_kroplay("docs_window.kropat", home.path, out);
        ASSERT_GT(pid, 0);
        w = painted_docs_window();
        ASSERT_FALSE(w.name.empty()) << "no documentation window showing its page\n" << kro_test::read_file(out);
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override
    {
        if (d)
            XCloseDisplay(d);
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGTERM);
            wait_for_exit(pid, 10000);
        }
    }

    kro_test::TempDir home;
    const std::string out = home.file("stdout.txt");
    pid_t pid = 0;
    Found w;
    Display *d = nullptr;
};

// After a click into the page, which then has the keyboard, the window's
// shortcuts still work: Ctrl+Q quits the program.
TEST_F(DocsWindow, AfterAClickIntoThePageCtrlQStillQuits)
{
    XTestFakeMotionEvent(d, -1, w.x + w.width / 2, w.y + w.height - 150, 0);  // inside the page
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto ctrl_q = [this] { press_ctrl(d, XK_q); };
    ctrl_q();
    int raw = 0;
    if (!kro_test::wait_for("the program's end", [&] { return waitpid(pid, &raw, WNOHANG) == pid; },
                            kro_test::kRetryMs)) {
        ctrl_q();  // a key the busy server lost is pressed again
        EXPECT_EQ(wait_for_exit(pid, kro_test::kWaitMs), 0) << kro_test::read_file(out);
        return;
    }
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << kro_test::read_file(out);
}

// The program's children whose state is "Z" (ended, not waited for).
int defunct_children(pid_t parent)
{
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc")) {
        const std::string entry = e.path().filename().string();
        if (entry.find_first_not_of("0123456789") != std::string::npos)
            continue;  // not a process
        std::string stat;
        std::getline(std::ifstream(e.path() / "stat"), stat);
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state == 'Z')
            n++;
    }
    return n;
}

// A documentation window closed with Ctrl+W ends its web child, which the
// program waits for: no defunct child stays behind while it runs on.
TEST_F(DocsWindow, AClosedWindowLeavesNoDefunctChild)
{
    XTestFakeMotionEvent(d, -1, w.x + w.width - 60, w.y + w.height - kDocContent + 12, 0);  // the search entry
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto ctrl_w = [this] { press_ctrl(d, XK_w); };
    ctrl_w();
    auto closed = [&] { return find_window("Documentation[^\"]*").name.empty(); };
    if (!kro_test::wait_for("the window closed", closed, kro_test::kRetryMs))
        ctrl_w();  // a key the busy server lost is pressed again
    ASSERT_TRUE(kro_test::wait_for("the window closed", closed)) << "the documentation window stayed";
    EXPECT_TRUE(kro_test::wait_for("no defunct child", [&] { return defunct_children(pid) == 0; }))
        << defunct_children(pid) << " defunct children";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended";
}

// A menu of the documentation window, opened from its bar, closes at a
// click into the page (the web child's window, which the program hears of
// only through the child), as at a click anywhere else in the program.
TEST_F(DocsWindow, AClickIntoThePageClosesAnOpenMenu)
{
    auto click = [this](int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, 0);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        XTestFakeButtonEvent(d, 1, True, 0);
        XFlush(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a press as long as a hand's
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
    };
    auto menu_open = [] { return !find_window("menu").name.empty(); };
    const int bar = w.y + w.height - kDocContent - 12;  // the menu bar above the content
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; attempt++) {
        click(w.x + 24, bar);  // "File"
        opened = kro_test::wait_for("the File menu open", menu_open, kro_test::kRetryMs);
    }
    ASSERT_TRUE(opened) << "the File menu did not open";
    click(w.x + w.width - 80, w.y + w.height - 100);  // into the page, beside the menu
    const bool closed = kro_test::wait_for("the menu closed", [&] { return !menu_open(); });
    if (!closed)
        capture("/tmp/kro_docwindow_menu.png");
    EXPECT_TRUE(closed) << "the menu stayed open over the page (see /tmp/kro_docwindow_menu.png)";
}

}  // namespace
