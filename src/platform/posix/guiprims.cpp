// guiprims.cpp - the Linux bodies of the window rooms' system services:
// files through POSIX, the release from uname, the executable from
// /proc/self/exe, fonts through fontconfig, module resources found with
// dladdr, and the screen read through a connection of our own to the X server.
#include "platform/guiprims.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/display.h"

// Returns a descriptor the caller must close, or -1 with errno set. With exclusive, an existing
// name, even a dangling link, makes the open fail, and the new file is readable by its owner
// alone; otherwise an existing file is emptied and keeps its mode.
int guiprim_createfile(const char *native, bool exclusive)
{
    return ::open(native, O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), exclusive ? 0600 : 0644);
}

bool guiprim_systemrelease(unsigned parts[3])
{
    struct utsname info;
    if (uname(&info) != 0)
        return false;
    // Zeroed first because sscanf leaves the parts it does not reach untouched: "6.8.0-45-generic"
    // gives 6, 8, 0, while "6.8-rc1" stops after two and keeps the zero. One number read is enough
    // for success.
    parts[0] = parts[1] = parts[2] = 0;
    return std::sscanf(info.release, "%u.%u.%u", &parts[0], &parts[1], &parts[2]) >= 1;
}

std::string guiprim_executablepath(void)
{
    char location[4096];
    // readlink writes no terminating zero, so the string is built from the count it returns; a
    // failure gives -1 and so an empty path.
    ssize_t n = readlink("/proc/self/exe", location, sizeof location - 1);
    return n > 0 ? std::string(location, size_t(n)) : std::string();
}

namespace {

// The first family of a matched font pattern that listed accepts, or empty.
std::string listed_family_of(FcPattern *font, const std::function<bool(const std::string &)> &listed)
{
    // Points into the pattern and is not owned, hence the copy into family before listed sees it.
    // A pattern can carry several family names, and the loop ends at the first index without one.
    FcChar8 *name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        std::string family(reinterpret_cast<const char *>(name));
        if (listed(family))
            return family;
    }
    return {};
}

}  // namespace

// Asks for the single best match first, and walks the full sorted list only when listed refuses
// all of that font's families. Empty when no font is accepted.
std::string guiprim_fontmatch(const std::string &family, const std::function<bool(const std::string &)> &listed)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    // Both substitutions must precede the match: the first applies the configuration's aliases,
    // the second fills in the properties still unset, and fontconfig expects both.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    std::string found;
    FcResult result = FcResultNoMatch;
    if (FcPattern *font = FcFontMatch(nullptr, pattern, &result)) {
        found = listed_family_of(font, listed);
        FcPatternDestroy(font);
    }
    if (found.empty()) {
        // FcFalse keeps the fonts that add no new characters, which trimming would drop although
        // listed might accept one. The order is by closeness, so the first accepted family is the
        // nearest.
        if (FcFontSet *fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
            for (int i = 0; i < fonts->nfont && found.empty(); ++i)
                found = listed_family_of(fonts->fonts[i], listed);
            FcFontSetDestroy(fonts);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

// module may be any address inside the loaded module. For a module at /opt/a/b.so the name "x.png"
// is read from /opt/a/b.so.resources/x.png. An empty file counts as a failure, and out keeps its
// old content if the file cannot be opened.
bool guiprim_moduleresource(const void *module, const std::string &name, std::vector<char> &out)
{
    Dl_info info;
    if (!module || !dladdr(module, &info) || !info.dli_fname)
        return false;
    // A relative module name is relative to the working folder.
    std::string file = std::string(info.dli_fname) + ".resources/" + name;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad() && !out.empty();
}

namespace {

// A non-null display implies that every function pointer here is set, so callers of screen_reader
// test only its result.
struct XCalls {
    Display *(*openDisplay)(const char *) = nullptr;
    XImage *(*getImage)(Display *, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    Window (*rootWindow)(Display *, int) = nullptr;
    int (*defaultScreen)(Display *) = nullptr;
    int (*displayWidth)(Display *, int) = nullptr;
    int (*displayHeight)(Display *, int) = nullptr;
    Bool (*queryPointer)(Display *, Window, Window *, Window *, int *, int *, int *, int *, unsigned *) = nullptr;
    Status (*sendEvent)(Display *, Window, Bool, long, XEvent *) = nullptr;
    int (*flush)(Display *) = nullptr;
    Display *display = nullptr;  // our own connection, or null
};

// The connection, made on first use and kept for the process, or null without
// a display. libX11 is opened by name, as the toolkit does, so the program
// needs no link to it.
XCalls *screen_reader()
{
    static XCalls calls;
    static bool tried = false;
    if (tried)
        return calls.display ? &calls : nullptr;
    // Set before the attempt, so that a failure is remembered too: a missing display or library is
    // not tried again on later calls.
    tried = true;
    if (!display_available())
        return nullptr;
    // The handle stays open, since the pointers stored in calls lead into the library.
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return nullptr;
    calls.openDisplay = reinterpret_cast<decltype(calls.openDisplay)>(dlsym(x11, "XOpenDisplay"));
    calls.getImage = reinterpret_cast<decltype(calls.getImage)>(dlsym(x11, "XGetImage"));
    calls.rootWindow = reinterpret_cast<decltype(calls.rootWindow)>(dlsym(x11, "XRootWindow"));
    calls.defaultScreen = reinterpret_cast<decltype(calls.defaultScreen)>(dlsym(x11, "XDefaultScreen"));
    calls.displayWidth = reinterpret_cast<decltype(calls.displayWidth)>(dlsym(x11, "XDisplayWidth"));
    calls.displayHeight = reinterpret_cast<decltype(calls.displayHeight)>(dlsym(x11, "XDisplayHeight"));
    calls.queryPointer = reinterpret_cast<decltype(calls.queryPointer)>(dlsym(x11, "XQueryPointer"));
    calls.sendEvent = reinterpret_cast<decltype(calls.sendEvent)>(dlsym(x11, "XSendEvent"));
    calls.flush = reinterpret_cast<decltype(calls.flush)>(dlsym(x11, "XFlush"));
    if (calls.openDisplay && calls.getImage && calls.rootWindow && calls.defaultScreen && calls.displayWidth &&
        calls.displayHeight && calls.queryPointer && calls.sendEvent && calls.flush)
        calls.display = calls.openDisplay(nullptr);
    return calls.display ? &calls : nullptr;
}

// Scales one colour field of a pixel to 0..255. With mask 0xF800 the shift is 11 and max is 31, so
// pixel 0x8000 gives 16 * 255 / 31 = 131.
int channel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit the search for the shift would not end, and max would be zero in the
    // division.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        shift++;
    unsigned long max = mask >> shift;
    return int(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool guiprim_screenpixel(int h, int v, int rgb[3])
{
    XCalls *x = screen_reader();
    if (!x)
        return false;
    int screen = x->defaultScreen(x->display);
    // XGetImage answers a rectangle reaching outside the root window with a BadMatch error, so
    // such points are refused here.
    if (h < 0 || v < 0 || h >= x->displayWidth(x->display, screen) || v >= x->displayHeight(x->display, screen))
        return false;
    // ZPixmap delivers the pixel as one whole value, which the image's three masks can then split.
    XImage *image =
        x->getImage(x->display, x->rootWindow(x->display, screen), h, v, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    unsigned long pixel = image->f.get_pixel(image, 0, 0);
    rgb[0] = channel(pixel, image->red_mask);
    rgb[1] = channel(pixel, image->green_mask);
    rgb[2] = channel(pixel, image->blue_mask);
    image->f.destroy_image(image);
    return true;
}

// The server's state of the modifier keys, which comes with the pointer's;
// false without a display.
static bool modifier_mask(unsigned *mask)
{
    XCalls *x = screen_reader();
    if (!x)
        return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    *mask = 0;
    // XQueryPointer writes through all its pointers, so the unused positions need variables as
    // well. It also returns False when the pointer is on another screen than this root.
    return x->queryPointer(x->display, x->rootWindow(x->display, x->defaultScreen(x->display)), &root, &child, &rx,
                           &ry, &wx, &wy, mask);
}

// On false the three results are left unwritten. Alt is taken to be Mod1, the usual mapping.
bool guiprim_modifierkeys(bool *shift, bool *ctrl, bool *alt)
{
    unsigned mask = 0;
    if (!modifier_mask(&mask))
        return false;
    *shift = (mask & ShiftMask) != 0;
    *ctrl = (mask & ControlMask) != 0;
    *alt = (mask & Mod1Mask) != 0;
    return true;
}

// Sends the window a synthetic FocusIn; the server's own focus does not move. True means that the
// event could be put into a request, not that the window received it.
bool guiprim_refocus(void *window)
{
    XCalls *x = screen_reader();
    if (!x || !window)
        return false;
    XEvent e{};
    e.xfocus.type = FocusIn;
    e.xfocus.display = x->display;
    e.xfocus.window = Window(reinterpret_cast<uintptr_t>(window));
    e.xfocus.mode = NotifyNormal;
    e.xfocus.detail = NotifyNonlinear;
    const bool sent = x->sendEvent(x->display, e.xfocus.window, False, FocusChangeMask, &e) != 0;
    // Nothing reads events on this connection, so without the flush the request could wait in
    // Xlib's buffer until a later call.
    x->flush(x->display);
    return sent;
}

bool guiprim_capslock(void)
{
    // Stays zero when there is no connection, so the key then reads as off and modifier_mask's
    // result can be ignored.
    unsigned mask = 0;
    modifier_mask(&mask);
    return (mask & LockMask) != 0;
}

// Returns a message only when a connection was made and no usable visual was found. No display, no
// libX11 or a refused connection all give an empty text. The connection is separate from
// screen_reader's and is closed again here.
std::string guiprim_displayunusable(void)
{
    if (!display_available())
        return {};
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11)
        return {};
    auto open = reinterpret_cast<Display *(*)(const char *)>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display *)>(dlsym(x11, "XCloseDisplay"));
    auto screen = reinterpret_cast<int (*)(Display *)>(dlsym(x11, "XDefaultScreen"));
    auto match = reinterpret_cast<Status (*)(Display *, int, int, int, XVisualInfo *)>(dlsym(x11, "XMatchVisualInfo"));
    Display *display = open && close && screen && match ? open(nullptr) : nullptr;
    std::string why;
    if (display) {
        XVisualInfo info;
        bool drawable = false;
        // One matching depth is enough: once drawable is true, the || skips the remaining queries.
        for (int depth : {32, 24, 16})
            drawable = drawable || match(display, screen(display), depth, TrueColor, &info);
        if (!drawable)
            why = std::string("the display ") + std::getenv("DISPLAY") +
                  " has no 16, 24 or 32-bit true colour: windows cannot be shown on it";
        close(display);
    }
    // Comes after the display is closed, because close itself points into the library; why holds
    // its own copy of the text.
    dlclose(x11);
    return why;
}
