// keystate.cpp - key and mouse-button state in the classic vocabulary and
// pointer moves on Windows (the Linux bodies: shell/keyqueries.cpp).
#include "shell/win/keystate.h"

#include <atomic>

#include "kro/uishims.h"
#include "shell/uishims_internal.h"

namespace {

// Caps Lock goes to GetKeyState because the low bit there is the toggle; GetAsyncKeyState's low
// bit does not mean that. Other keys are read as they stand now, not as of the thread's last
// message.
SHORT system_reader(int vk) { return vk == VK_CAPITAL ? GetKeyState(vk) : GetAsyncKeyState(vk); }

std::atomic<t_keystate_reader> s_reader{nullptr};

bool down(int vk)
{
    // Loaded once, so a reader swapped by another thread cannot change between the null test and
    // the call.
    t_keystate_reader read = s_reader.load();
    return ((read ? read : system_reader)(vk) & 0x8000) != 0;
}

bool caps_on()
{
    t_keystate_reader read = s_reader.load();
    return ((read ? read : system_reader)(VK_CAPITAL) & 1) != 0;
}

}  // namespace

void keystate_set_reader(t_keystate_reader reader) { s_reader.store(reader); }

kro_int CmdKeyDown(void) { return down(VK_CONTROL) ? 0x8000 : 0; }
kro_int ShiftKeyDown(void) { return down(VK_SHIFT) ? 0x8000 : 0; }
kro_int OptionKeyDown(void) { return down(VK_MENU) ? 0x8000 : 0; }
kro_int CtrlKeyDown(void) { return down(VK_RBUTTON) ? 0x8000 : 0; }
kro_int AlphaLockDown(void) { return caps_on() ? 0x400 : 0; }

kro_int CurrentOptionKeysDown(void)
{
    return (down(VK_CONTROL) ? 0x0100 : 0) | (down(VK_SHIFT) ? 0x0200 : 0) | (caps_on() ? 0x0400 : 0) |
           (down(VK_MENU) ? 0x0800 : 0) | (down(VK_RBUTTON) ? 0x1000 : 0);
}

kro_int IsKeyDown(kro_int code)
{
    switch (code) {
    case KEYCODE_COMMAND:
        return CmdKeyDown();
    case KEYCODE_SHIFT:
        return ShiftKeyDown();
    case KEYCODE_CAPSLOCK:
        // Gives 1 here where AlphaLockDown gives 0x400, so callers should test for non-zero only.
        return caps_on() ? 1 : 0;
    case KEYCODE_OPTION:
        return OptionKeyDown();
    case KEYCODE_CONTROL:
        return CtrlKeyDown();
    default:
        return 0;
    }
}

kro_int AnyKeyDown(void)
{
    BYTE keys[256];
    // This bypasses the replaceable reader and takes the calling thread's own key table. That
    // table includes the mouse buttons, so a held button counts as a key.
    if (!GetKeyboardState(keys))
        return 0;
    for (BYTE k : keys)
        if (k & 0x80)
            return 1;
    return 0;
}

kro_int keymap_cmdperioddown(void) { return down(VK_OEM_PERIOD) && down(VK_CONTROL) ? 1 : 0; }

void MoveMouseTo(const t_kpoint *pt)
{
    if (pt)
        SetCursorPos(pt->h, pt->v);
}

void MoveToCenter(const t_krect *r)
{
    // Half the size is added to the near edge: left 10 and right 111 give 10 + 50 = 60.
    if (r)
        SetCursorPos(r->left + ((r->right - r->left) >> 1), r->top + ((r->bottom - r->top) >> 1));
}
