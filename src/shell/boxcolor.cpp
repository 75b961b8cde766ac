// boxcolor.cpp - the 16 box colours with their preference file, the fixed
// 48-colour palette and the screen colour under a point.
//
// Entry 0 of the box colours never changes; entries 1..15 come from the
// file "kroboxcolors.txt" at start-up (through the "kro" object's "boxcolor"
// message) and from later messages. A colour a document's automatic work sets
// holds for the session: the file keeps the user's. Readers given an index out of range
// answer entry 0. Main thread.
#include "kro/uishims.h"

#include <array>
#include <optional>

#include "kernel/textprefs_internal.h"
#include "kernel/workorigin.h"
#include "kro/binbuf.h"
#include "kro/jpatcher.h"
#include "kro/console.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "platform/guiprims.h"
#include "shell/uishims_internal.h"
#include "kernel/console_internal.h"

int16_t g_kro_devicecount = 0;

static const std::array<t_rgbcolor, 16> kInitialBoxColors = {{
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
}};

static const t_rgbcolor kPalette[48] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0x0000, 0x0000, 0x0000}, {0xCE00, 0x9C00, 0x6300}, {0xFFFF, 0x6666, 0x3333},
    {0x2900, 0xCC00, 0x8D00}, {0x0000, 0xBBBB, 0x0000}, {0x3100, 0x9C00, 0x6300}, {0x3333, 0x6666, 0x6666},
    {0x9999, 0xFFFF, 0xFFFF}, {0x0000, 0x9999, 0xFFFF}, {0x0000, 0x0000, 0xDDDD}, {0x3333, 0x0000, 0x9999},
    {0xC300, 0xB600, 0xD100}, {0x9999, 0x9999, 0xFFFF}, {0x6666, 0x6666, 0xCCCC}, {0x3333, 0x3333, 0x6666},
    {0xFFFF, 0x5D00, 0xD700}, {0x9999, 0x0000, 0x6666}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0xFFFF, 0xCCCC},
    {0xEEEE, 0xEEEE, 0xEEEE}, {0xDDDD, 0xDDDD, 0xDDDD}, {0xCCCC, 0xCCCC, 0xCCCC}, {0xBBBB, 0xBBBB, 0xBBBB},
    {0xAAAA, 0xAAAA, 0xAAAA}, {0x8888, 0x8888, 0x8888}, {0x7777, 0x7777, 0x7777}, {0x5555, 0x5555, 0x5555},
    {0x4444, 0x4444, 0x4444}, {0x2222, 0x2222, 0x2222}, {0x1111, 0x1111, 0x1111}, {0xFFFF, 0xBE00, 0x9D00},
    {0xFFFF, 0xE500, 0x1800}, {0xDDDD, 0x0000, 0x0000}, {0xFFFF, 0x9999, 0x9999}, {0x9C00, 0xB500, 0xFFFF},
    {0xFFFF, 0x8B00, 0xD700}, {0x6300, 0x9C00, 0x9C00}, {0xCE00, 0x8E00, 0x8E00}, {0x7000, 0x1C69, 0x4D6B},
    {0x8000, 0x3F6E, 0x394F}, {0x7657, 0x8DDD, 0x6C79}, {0x534F, 0x5900, 0x2AB8}, {0x5586, 0x8653, 0x9000},
    {0xD000, 0x8F22, 0x26B0}, {0x8E00, 0x6DBF, 0xCDDD}, {0xBDDD, 0xA37C, 0xB0C9}, {0x5EB3, 0xCDDD, 0xCDDD},
};

static std::array<t_rgbcolor, 16> s_color_boxcolor_table = kInitialBoxColors;  // the box colours now; main thread
// The user's colour of each entry that a document's automatic work changed
// since the user last set it (what the file keeps); main thread.
static std::array<std::optional<t_rgbcolor>, 16> s_boxcolor_users;

//==============================================================================
// Box colours

// Whether a message of the file is one of its lines: "kro boxcolor".
static bool is_boxcolor_line(kro_int ac, const t_atom *av)
{
    return ac >= 2 && av[0].a_type == A_SYM && av[0].a_w.w_sym == gensym("kro") && av[1].a_type == A_SYM &&
           av[1].a_w.w_sym == gensym("boxcolor");
}

void boxcolor_init(void)
{
    g_kro_devicecount = 1;
    textpreferences_readsome(BOXCOLOR_FILENAME, is_boxcolor_line);
}

void boxcolor_setcolor(kro_int index, const t_rgbcolor *color, kro_int save)
{
    if (!color || index < 1 || index > 15)
        return;
    if (!workorigin_current())
        s_boxcolor_users[index].reset();  // the user's own colour now
    else if (!s_boxcolor_users[index])
        s_boxcolor_users[index] = s_color_boxcolor_table[index];
    s_color_boxcolor_table[index] = *color;
    if (save)
        boxcolor_saveprefs();
}

void boxcolor_saveprefs(void)
{
    int16_t path = 0;
    if (preferences_path(nullptr, 1, &path) != 0)
        return;
    t_binbuf *b = textpreferences_open();
    if (!b)
        return;
    for (kro_int i = 0; i < 16; i++) {
        const t_rgbcolor &c = s_boxcolor_users[i] ? *s_boxcolor_users[i] : s_color_boxcolor_table[i];
        textpreferences_add(b, "slllll", gensym("boxcolor"), i, kro_int(c.red >> 8), kro_int(c.green >> 8),
                            kro_int(c.blue >> 8), kro_int(0));
    }
    textpreferences_close(b, BOXCOLOR_FILENAME, path);
}

void box_getcolor(void *, kro_int index, t_rgbcolor *out)
{
    bug("box_getcolor: we need a simple way to do this.");
    if (out)
        *out = s_color_boxcolor_table[(index >= 0 && index <= 15) ? index : 0];
}

kro_int boxcolor_rgb2index(const t_rgbcolor *c)
{
    if (!c)
        return -1;
    for (kro_int i = 0; i < 16; i++) {
        const t_rgbcolor &e = s_color_boxcolor_table[i];
        if (e.red == c->red && e.green == c->green && e.blue == c->blue)
            return i;
    }
    return -1;
}

void palette_getcolor(t_object *, kro_int index, t_rgbcolor *out)
{
    if (out)
        *out = kPalette[(index >= 0 && index <= 47) ? index : 0];
}

void patcher_getcolor(t_object *ignored, kro_int index, t_rgbcolor *out) { palette_getcolor(ignored, index, out); }

void box_savecolor(struct binbuf *b, kro_int index)
{
    if (!b)
        return;
    t_atom av[3];
    atom_setsym(av, gensym("#B"));
    atom_setsym(av + 1, gensym("color"));
    atom_setlong(av + 2, index);
    binbuf_append(b, nullptr, 3, av);
}

kro_int c_usecolor(void) { return 1; }
kro_int usecolor(void) { return 1; }

// Tests: the table back at its first values.
void boxcolor_reset(void)
{
    s_color_boxcolor_table = kInitialBoxColors;
    s_boxcolor_users = {};
}

//==============================================================================
// The screen colour under a point.

void color_getscreen(kro_int h, kro_int v, kro_int *red, kro_int *green, kro_int *blue)
{
    int rgb[3] = {0, 0, 0};
    if (!guiprim_screenpixel(int(h), int(v), rgb))
        rgb[0] = rgb[1] = rgb[2] = 0;
    if (red)
        *red = rgb[0];
    if (green)
        *green = rgb[1];
    if (blue)
        *blue = rgb[2];
}
