// xscreen.h - reading what a private X server shows (tests/support/xvfb.h):
// its mapped top-level windows with their titles, waiting for one, the
// colour of screen pixels, and the screen as a PNG for a person to look at.
// Waits ask again until what they wait for shows (support/waiting.h).
// The window tests use it for the program's windows and their own.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include "support/x11.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/waiting.h"

namespace kro_test {

// A connection to the display (DISPLAY), closed with the object.
struct DisplayConnection {
    // A busy machine can make the private server slow to take a new client:
    // a few tries over five seconds.
    DisplayConnection() : d(open_display()) {}
    ~DisplayConnection()
    {
        if (d)
            XCloseDisplay(d);
    }
    DisplayConnection(const DisplayConnection &) = delete;
    DisplayConnection &operator=(const DisplayConnection &) = delete;
    Display *const d;

private:
    static Display *open_display()
    {
        for (int attempt = 0; attempt < 50; attempt++) {
            if (Display *display = XOpenDisplay(nullptr))
                return display;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }
};

struct ShownWindow {
    Window id;
    int x, y, width, height;
    std::string title;
};

// The viewable top-level windows of the display wider than 50 pixels (the
// toolkit's small helper windows are left out).
inline std::vector<ShownWindow> shown_windows(Display *d)
{
    std::vector<ShownWindow> out;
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

inline std::vector<ShownWindow> titled(Display *d, const std::string &title)
{
    std::vector<ShownWindow> out;
    for (const ShownWindow &s : shown_windows(d))
        if (s.title == title)
            out.push_back(s);
    return out;
}

// The windows titled title once there is one, or none after ms.
inline std::vector<ShownWindow> wait_for_titled(Display *d, const std::string &title, int ms = kWaitMs)
{
    std::vector<ShownWindow> shown;
    if (!wait_for(
            "a window titled \"" + title + "\"", [&] { return !(shown = titled(d, title)).empty(); }, ms))
        return {};  // none by the deadline: an empty list, which the caller checks
    return shown;
}

// Waits for a window whose content lies at the rect; the menu bar, part of
// the window's frame, may sit above it.
inline ::testing::AssertionResult wait_for_window(Display *d, int x, int y, int w, int h, int ms = kWaitMs)
{
    return wait_for("a window at " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                        std::to_string(h),
                    [&] {
                        for (const ShownWindow &t : shown_windows(d))
                            if (t.x == x && t.width == w && t.y + t.height == y + h && t.y <= y && y - t.y < 40)
                                return true;
                        return false;
                    },
                    ms);
}

// Whether the window under the screen point (x, y) is another program's
// window embedded in one of ours, as the web child's page is: a window that
// carries "_XEMBED_INFO", or a window in it, mapped and reaching over the
// point.
inline bool embedded_under(Display *d, int x, int y)
{
    const Atom info = XInternAtom(d, "_XEMBED_INFO", False);
    const Window root = DefaultRootWindow(d);
    Window w = root, child = 0;
    int wx = 0, wy = 0;
    while (XTranslateCoordinates(d, root, w, x, y, &wx, &wy, &child) && child) {
        w = child;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        const bool has = XGetWindowProperty(d, w, info, 0, 2, False, AnyPropertyType, &type, &format, &n, &after,
                                            &data) == Success && type != None;
        if (data)
            XFree(data);
        if (has)
            return true;
    }
    return false;
}

// Whether the keyboard's input goes to the top-level window w (the server's
// focus is w or a window in it): keys pressed now reach it.
inline bool has_focus(Display *d, Window w)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window root = DefaultRootWindow(d);
    while (focus != 0 && focus != PointerRoot && focus != root) {
        if (focus == w)
            return true;
        Window r = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, focus, &r, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

// An image pixel as 0xRRGGBB.
inline unsigned long rgb_at(XImage *image, int x, int y) { return XGetPixel(image, x, y) & 0xFFFFFF; }

// The colour of a root-window pixel as 0xRRGGBB.
inline unsigned long pixel_at(Display *d, int x, int y)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xFFFFFFFF;
    const unsigned long p = rgb_at(image, 0, 0);
    XDestroyImage(image);
    return p;
}

// Whether a 0xRRGGBB pixel is within 2 of r, g, b.
inline bool near_colour(unsigned long p, int r, int g, int b)
{
    return std::abs(int((p >> 16) & 255) - r) <= 2 && std::abs(int((p >> 8) & 255) - g) <= 2 &&
           std::abs(int(p & 255) - b) <= 2;
}

// Dark (text) pixels in a band of rows between columns left and right.
inline int count_dark(XImage *image, int top, int bottom, int left, int right)
{
    int n = 0;
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) {
            const unsigned long p = rgb_at(image, x, y);
            n += ((p >> 16) & 255) < 100 && ((p >> 8) & 255) < 100 && (p & 255) < 100 ? 1 : 0;
        }
    return n;
}

// Dark (text) pixels in a rectangle of the screen.
inline int dark_on_screen(Display *d, int x, int y, int w, int h)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const int n = count_dark(image, 0, h, 0, w);
    XDestroyImage(image);
    return n;
}

// A pixel's grey level when r, g and b agree within 2, else -1.
inline int grey_at(XImage *image, int x, int y)
{
    const unsigned long p = rgb_at(image, x, y);
    const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
    return std::abs(r - g) <= 2 && std::abs(g - b) <= 2 ? r : -1;
}

// Whether a window's menu bar (its top 24 rows) draws its titles dark, as the
// active window's bar does; the bars of the other windows grey them.
inline bool menu_bar_active(Display *d, const ShownWindow &w)
{
    const int width = w.width < 400 ? w.width : 400;
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x, w.y, unsigned(width), 24, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const bool dark = count_dark(image, 0, 24, 0, width) > 20;
    XDestroyImage(image);
    return dark;
}

// Whether the program has painted a rectangle of the screen: a window it
// has not painted yet shows the server's black there.
inline bool painted(Display *d, int x, int y, int w, int h)
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return false;
    int black = 0, all = 0;
    for (int py = 0; py < h; py += 4)
        for (int px = 0; px < w; px += 4, all++)
            black += rgb_at(image, px, py) == 0;
    XDestroyImage(image);
    return black * 2 < all;
}

// Whether a window's menu bar (its top 24 rows) is painted: a light bar with
// its titles on it, dark or greyed. A window the program has not painted yet
// shows the server's black.
inline bool menu_bar_drawn(Display *d, const ShownWindow &w)
{
    const int width = w.width < 400 ? w.width : 400;
    XImage *image = XGetImage(d, DefaultRootWindow(d), w.x, w.y, unsigned(width), 24, AllPlanes, ZPixmap);
    if (!image)
        return false;
    int light = 0, text = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < width; x++) {
            const unsigned long p = rgb_at(image, x, y);
            light += ((p >> 16) & 255) >= 200 && ((p >> 8) & 255) >= 200 && (p & 255) >= 200;
            const int g = grey_at(image, x, y);
            text += g >= 0 && g < 180;
        }
    XDestroyImage(image);
    return light > width * 12 && text > 20;
}

// A part of the screen (the whole screen when w or h is 0) saved as a PNG.
inline void save_screen(Display *d, const char *name, int x = 0, int y = 0, int w = 0, int h = 0)
{
    if (w <= 0 || h <= 0)
        w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XImage *shot = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!shot)
        return;
    juce::Image image(juce::Image::RGB, w, h, false);
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            const unsigned long p = rgb_at(shot, px, py);
            image.setPixelAt(px, py, juce::Colour(juce::uint8(p >> 16), juce::uint8(p >> 8), juce::uint8(p)));
        }
    XDestroyImage(shot);
    juce::File(name).deleteFile();
    juce::FileOutputStream stream{juce::File(name)};
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

}  // namespace kro_test
