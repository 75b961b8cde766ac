// uishims.cpp - the key map, pointer moves, the menu-bar switch, the tick
// count, and the calls kept so that old plug-ins link. The key queries over
// the map are in keyqueries.cpp (Windows asks the system instead).
//
// The key map is four atomic 32-bit words: the main thread sets and clears
// bits as the toolkit reports keys, any thread (the scheduler's timer thread
// polling the cancel keys) reads them. Everything else runs on the main
// thread.
#include "kro/uishims.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "kro/console.h"
#include "kro/jgraphics.h"
#include "platform/display.h"
#include "platform/guiprims.h"
#include "shell/keymap.h"
#include "shell/uishims_internal.h"
#include "kernel/console_internal.h"

//==============================================================================
// The key map

static std::atomic<uint32_t> s_keymap[4];  // bit k mod 32 of word k / 32: key k held; any thread

void keymap_setkey(kro_int code, kro_int down)
{
    if (code < 0 || code > 127)
        return;
    const uint32_t bit = 1u << (code % 32);
    if (down)
        s_keymap[code / 32].fetch_or(bit);
    else
        s_keymap[code / 32].fetch_and(~bit);
}

void keymap_clear(void)
{
    for (auto &word : s_keymap)
        word.store(0);
}

void InterruptGetKeys(unsigned char *keymap)
{
    if (!keymap)
        return;
    for (int w = 0; w < 4; w++) {
        const uint32_t word = s_keymap[w].load();
        for (int b = 0; b < 4; b++)
            keymap[w * 4 + b] = static_cast<unsigned char>(word >> (8 * b));
    }
}

uint32_t keymap_word(int index) { return index >= 0 && index < 4 ? s_keymap[index].load() : 0; }

// Keys the toolkit can be asked about and their classic codes.
static const struct {
    int key;    // toolkit key code
    int code;   // classic key code
} kKeyCodes[] = {
    {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},
    {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18},
    {'2', 19}, {'3', 20}, {'4', 21}, {'6', 22}, {'5', 23}, {'=', 24}, {'9', 25}, {'7', 26}, {'-', 27},
    {'8', 28}, {'0', 29}, {']', 30}, {'o', 31}, {'u', 32}, {'[', 33}, {'i', 34}, {'p', 35}, {'l', 37},
    {'j', 38}, {'k', 40}, {';', 41}, {',', 43}, {'/', 44}, {'n', 45}, {'m', 46}, {'.', KEYCODE_PERIOD},
    {juce::KeyPress::returnKey, 36}, {juce::KeyPress::tabKey, 48}, {juce::KeyPress::spaceKey, 49},
    {juce::KeyPress::backspaceKey, 51}, {juce::KeyPress::escapeKey, 53},
};

void keymap_update_from_toolkit(void)
{
    const juce::ModifierKeys mods = juce::ModifierKeys::currentModifiers;
    keymap_setkey(KEYCODE_COMMAND, mods.isCommandDown());
    keymap_setkey(KEYCODE_SHIFT, mods.isShiftDown());
    keymap_setkey(KEYCODE_OPTION, mods.isAltDown());
    // Ctrl is the command key here, so the control modifier is the context
    // click's other way, the right mouse button, as on Windows; caps lock
    // counts while it is on, whether or not its key is pressed.
    keymap_setkey(KEYCODE_CONTROL, mods.isRightButtonDown());
    keymap_setkey(KEYCODE_CAPSLOCK, guiprim_capslock() ? 1 : 0);
    for (const auto &k : kKeyCodes)
        keymap_setkey(k.code, juce::KeyPress::isKeyCurrentlyDown(k.key));
}

void keymap_resync_modifiers(void)
{
    bool shift = false, ctrl = false, alt = false;
    if (guiprim_modifierkeys(&shift, &ctrl, &alt)) {
        using M = juce::ModifierKeys;
        const int flags = (shift ? M::shiftModifier : 0) | (ctrl ? M::ctrlModifier : 0) | (alt ? M::altModifier : 0);
        M::currentModifiers =
            M::currentModifiers.withoutFlags(M::shiftModifier | M::ctrlModifier | M::altModifier).withFlags(flags);
    }
    keymap_update_from_toolkit();
}

juce::ModifierKeys keymap_without_released_alt(const juce::ModifierKeys &mods)
{
    bool shift = false, ctrl = false, alt = false;
    if (!mods.isAltDown() || !guiprim_modifierkeys(&shift, &ctrl, &alt) || alt)
        return mods;
    return mods.withoutFlags(juce::ModifierKeys::altModifier);
}

namespace {

// Hears every mouse button of the program's windows for the key map.
class KeyMapMouseListener : public juce::MouseListener {
public:
    void mouseDown(const juce::MouseEvent &) override { keymap_update_from_toolkit(); }
    void mouseUp(const juce::MouseEvent &) override { keymap_update_from_toolkit(); }
};

}  // namespace

void keymap_followmouse(juce::Component &window)
{
    static KeyMapMouseListener s_listener;  // shared by every window; outlives them (program end)
    window.addMouseListener(&s_listener, true);
}

//==============================================================================
// Pointer, menu bar, ticks

kro_int UniqueTickCount(void)
{
    static std::atomic<kro_int> s_last{0};  // the last count given; any thread
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ticks = kro_int(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000);
    kro_int last = s_last.load();
    kro_int next;
    do {
        next = ticks > last ? ticks : kro_int(uint32_t(last) + 1u);
    } while (!s_last.compare_exchange_weak(last, next));
    return next;
}

void movecursor(kro_int packed)
{
    // Each half is signed: displays left of or above the main one have
    // negative coordinates.
    const auto h = static_cast<int16_t>(uint32_t(packed) >> 16);
    const auto v = static_cast<int16_t>(uint32_t(packed) & 0xFFFFu);
    jmouse_setposition_global(h, v);
}

void EventStartHack(void)
{
    // The toolkit's queue cannot be asked whether an event waits, and the
    // question has no effect of its own: nothing to do.
}

static bool s_menubar_shown = true;  // the menu bar's state; there is no system menu bar here

void ToggleMenuBar(kro_int show) { s_menubar_shown = show != 0; }

// The pointer of the toolkit's main mouse source, when there is one.
static juce::MouseInputSource *main_mouse()
{
    if (!display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return nullptr;
    static juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    return &source;
}

void cursor_hide(void)
{
    if (auto *source = main_mouse())
        source->hideCursor();
}

void cursor_show(void)
{
    if (auto *source = main_mouse())
        source->revealCursor();
}

//==============================================================================
// Calls kept for old plug-ins

#define NOT_SUPPORTED(name) \
    void name(void) { bug(#name ": not supported"); }
NOT_SUPPORTED(arrowcursor)
NOT_SUPPORTED(waitcursor)
NOT_SUPPORTED(editcursor)
NOT_SUPPORTED(handcursor)
NOT_SUPPORTED(crosscursor)
NOT_SUPPORTED(pencilcursor)
NOT_SUPPORTED(blankcursor)
NOT_SUPPORTED(fourgrowcursor)
NOT_SUPPORTED(twogrowcursor)
NOT_SUPPORTED(diaggrowcursor)
NOT_SUPPORTED(nocursor)
#undef NOT_SUPPORTED

void wind_setcursor(kro_int type)
{
    static void (*const s_cursors[])(void) = {arrowcursor,  waitcursor,  editcursor,     handcursor,
                                               crosscursor,  pencilcursor, blankcursor,   fourgrowcursor,
                                               twogrowcursor, diaggrowcursor};
    if (type >= 1 && type <= 10)
        s_cursors[type - 1]();
}

void box_color(void *) { bug("box_color: not supported"); }
void forecolor(kro_int, kro_int) { bug("forecolor: not supported"); }
void backcolor(kro_int, kro_int) { bug("backcolor: not supported"); }
kro_int patchline_color(void *, kro_int)
{
    bug("patchline_color: not supported");
    return 0;
}
void colorinfo(void *) { bug("colorinfo: not supported"); }
void drawstr(const char *) { bug("drawstr: no longer supported"); }
void plug_setloopfun(void *) { bug("plug_setloopfun: no longer supported in kro 5."); }
void inspector_open(t_object *x, void *, void *) { object_post(x, "inspector_open() no longer supported"); }
void *CopyFromGWorld(void *gworld) { return gworld; }  // an offscreen world here is its own pixel map
void *GWorldFromPict(void *) { return nullptr; }
void StartCursorCheckTask(void) {}
void CursorVBL(void) {}
void StopCursorCheckTask(void) {}
void CallCrsr(void) {}
void hilite_clearall(void) {}
void hilite_settarget(void *) {}
void notify_free(void *) {}
