// keyqueries.cpp - the key and modifier queries and the pointer moves of the
// classic interface, answered from the key map the toolkit's key events keep
// (uishims.cpp). The Windows program asks the system instead
// (shell/win/keystate.cpp). Any thread may ask.
#include "kro/uishims.h"

#include "kro/jgraphics.h"
#include "shell/keymap.h"
#include "shell/uishims_internal.h"

kro_int IsKeyDown(kro_int code)
{
    if (code < 0 || code > 127)
        return 0;
    return (keymap_word(code / 32) >> (code % 32)) & 1u;
}

static kro_int modifier_if_down(kro_int code, kro_int bit) { return IsKeyDown(code) ? bit : 0; }

kro_int CmdKeyDown(void) { return modifier_if_down(KEYCODE_COMMAND, 0x100); }
kro_int ShiftKeyDown(void) { return modifier_if_down(KEYCODE_SHIFT, 0x200); }
kro_int AlphaLockDown(void) { return modifier_if_down(KEYCODE_CAPSLOCK, 0x400); }
kro_int OptionKeyDown(void) { return modifier_if_down(KEYCODE_OPTION, 0x800); }
kro_int CtrlKeyDown(void) { return modifier_if_down(KEYCODE_CONTROL, 0x1000); }

kro_int CurrentOptionKeysDown(void)
{
    return CmdKeyDown() + ShiftKeyDown() + AlphaLockDown() + OptionKeyDown() + CtrlKeyDown();
}

kro_int AnyKeyDown(void)
{
    for (int w = 0; w < 4; w++)
        if (keymap_word(w))
            return 1;
    return 0;
}

kro_int keymap_cmdperioddown(void)
{
    // Key codes 32..63 are word 1: exactly command and period, nothing else.
    const uint32_t wanted = (1u << (KEYCODE_COMMAND - 32)) | (1u << (KEYCODE_PERIOD - 32));
    return keymap_word(1) == wanted;
}

static kro_int pack_point(kro_int h, kro_int v) { return kro_int((uint32_t(h) << 16) | (uint32_t(v) & 0xFFFFu)); }

void MoveMouseTo(const t_kpoint *pt)
{
    if (pt)
        movecursor(pack_point(pt->h, pt->v));
}

void MoveToCenter(const t_krect *r)
{
    if (!r)
        return;
    // Halves rounded down.
    const kro_int h = r->left + (kro_int(r->right) - r->left) / 2;
    const kro_int v = r->top + (kro_int(r->bottom) - r->top) / 2;
    jmouse_setposition_global(h, v);
}

