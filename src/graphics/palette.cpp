// palette.cpp - colours by number: the box colour table of sixteen fixed
// entries, and the colour palette and its matching, which the application
// keeps (read from and saved to the preferences) and installs through
// graphics/palettehooks.h.
#include "graphics/palettehooks.h"

#include <algorithm>
#include <cstdint>

static palettehooks_table s_palette = {};  // the keeper's, or none

void palettehooks_install(const palettehooks_table *table) { s_palette = table ? *table : palettehooks_table{}; }

static const uint8_t s_jbox_palette[16][3] = {
    {255, 255, 255}, {204, 156, 97}, {255, 189, 156}, {204, 140, 140}, {255, 156, 156}, {255, 227, 23},
    {40, 204, 140},  {74, 156, 97},  {97, 156, 156},  {156, 179, 255}, {194, 181, 207}, {153, 153, 255},
    {102, 102, 204}, {153, 102, 153}, {255, 92, 174}, {255, 138, 215},
};

void set_jrgba_from_boxcolor_index(kro_int index, t_jrgba *out)
{
    if (!out)
        return;
    const uint8_t *e = s_jbox_palette[(index >= 1 && index <= 16) ? index - 1 : 0];
    *out = {e[0] / 255.0, e[1] / 255.0, e[2] / 255.0, 1.0};
}

void set_jrgba_from_palette_index(kro_int index, t_jrgba *out)
{
    if (!out)
        return;
    t_rgbcolor c = {0, 0, 0};
    if (s_palette.getcolor)
        s_palette.getcolor(index, &c);
    *out = {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1.0};
}

// A component 0..1 as a 16-bit value, rounded; values outside 0..1 are held
// at the ends so that the conversion is always defined.
static uint16_t component16(double v)
{
    double scaled = v * 65535.0 + 0.5;
    return static_cast<uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

kro_int get_boxcolor_index_from_jrgba(const t_jrgba *c)
{
    if (!c)
        return -1;
    t_rgbcolor rgb = {component16(c->red), component16(c->green), component16(c->blue)};
    return s_palette.rgb2index ? s_palette.rgb2index(&rgb) : -1;
}
