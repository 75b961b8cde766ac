// preferenceswindow_test.cpp - the Preferences window as the program shows
// it on a private X server: a document sends "preferences" to "kro" twice and
// gets one window at the "kro" object's rectangle, with the category tab
// across its top and rows in the object's two greys. (That "quit" then ends
// the program with status 0 is shown by tests/patchers/preferences_window.)
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

using namespace kro_test;

namespace {

// The room's program starts its private X server once (patcherwindow_test.cpp).

// loadbang -> t b b: "preferences" twice.
const char *const kPreferencesDocument = R"({"patcher":{"fileversion":1,"rect":[900,600,200,120],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"t b b","numinlets":1,"numoutlets":2,"patching_rect":[10,40,60,22]}},
  {"box":{"id":"obj-3","kroclass":"newobj","text":"if 1 then send kro preferences","numinlets":1,"numoutlets":0,"patching_rect":[80,70,180,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}},
           {"patchline":{"source":["obj-2",1],"destination":["obj-3",0]}},
           {"patchline":{"source":["obj-2",0],"destination":["obj-3",0]}}]}})";

struct Shown {
    Window id;
    int x, y, width, height;
    std::string title;
};

std::vector<Shown> shown_windows(Display *d)
{
    std::vector<Shown> out;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n))
        return out;
    for (unsigned int i = 0; i < n; i++) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width <= 50)
            continue;
        // The toolkit writes WM_NAME as UTF-8 text: its bytes are the title.
        XTextProperty name{};
        std::string title;
        if (XGetWMName(d, children[i], &name) && name.value) {
            title.assign(reinterpret_cast<const char *>(name.value), name.nitems);
            XFree(name.value);
        }
        out.push_back({children[i], a.x, a.y, a.width, a.height, title});
    }
    XFree(children);
    return out;
}

std::vector<Shown> titled(Display *d, const std::string &title)
{
    std::vector<Shown> out;
    for (const Shown &s : shown_windows(d))
        if (s.title == title)
            out.push_back(s);
    return out;
}

// A root-window pixel's grey level when r, g and b agree within 2, else -1.
int grey_at(XImage *image, int x, int y)
{
    const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
    const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
    return std::abs(r - g) <= 2 && std::abs(g - b) <= 2 ? r : -1;
}

TEST(PreferencesWindow, TwoPreferencesCommandsShowOneWindowAtTheKroRectangle)
{
    TempDir dir;
    const std::string document = dir.file("prefs.kropat"), out = dir.file("stdout.txt");
    std::ofstream(document) << kPreferencesDocument;
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The program, ended whatever the test's outcome.
    struct Child {
        pid_t pid;
        ~Child()
        {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    } child{fork()};
    const pid_t pid = child.pid;
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        setenv("HOME", dir.path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir.path + "/.config").c_str(), 1);
        execl(KRO_PROGRAM, KRO_PROGRAM, "--console-stdout", document.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::vector<Shown> prefs;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (prefs.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        prefs = titled(d, "Preferences");
    }
    ASSERT_EQ(prefs.size(), 1u) << "one window titled Preferences";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // painted
    prefs = titled(d, "Preferences");
    ASSERT_EQ(prefs.size(), 1u);
    const Shown &w = prefs[0];
    // The content is the rectangle; a menu bar of the frame may stand above it.
    EXPECT_EQ(w.x, 100);
    EXPECT_EQ(w.width, 640);
    EXPECT_EQ(w.y + w.height, 100 + 360);
    EXPECT_LE(w.y, 100);

    XImage *image = XGetImage(d, DefaultRootWindow(d), 100, 100, 640, 360, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    // The tab strip's 22 pixels hold no row grey; below it the rows alternate
    // between 245 (0.96) and 227 (0.89).
    int strip = 0, light = 0, dark = 0;
    for (int x = 5; x < 635; x += 10) {
        for (int y = 2; y < 20; y += 3) {
            int g = grey_at(image, x, y);
            strip += g == 245 || g == 227 ? 1 : 0;
        }
        for (int y = 60; y < 350; y += 2) {
            int g = grey_at(image, x, y);
            light += std::abs(g - 245) <= 1 ? 1 : 0;
            dark += std::abs(g - 227) <= 1 ? 1 : 0;
        }
    }
    XDestroyImage(image);
    EXPECT_EQ(strip, 0) << "the tab strip is not a row";
    EXPECT_GT(light, 100) << "rows of 245 grey";
    EXPECT_GT(dark, 100) << "rows of 227 grey";
    XCloseDisplay(d);
}

}  // namespace
