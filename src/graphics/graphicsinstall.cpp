// graphicsinstall.cpp - fills the lower rooms' tables of the drawing layer:
// the colour attribute's setter, the sketch classes and the modifier keys for
// the ground floor, the font names and text switches for the settings room.
#include "graphics/graphicsinstall.h"

#include "graphics/desktopswitches.h"
#include "graphics/sketch.h"
#include "kernel/graphicshooks.h"
#include "kro/jgraphics.h"
#include "settings/settingshooks.h"

namespace {

void set_active_window_locked(bool locked) { DesktopSwitches::setActiveWindowLocked(locked); }

const t_graphicshooks s_graphics = {
    .jgraphics_attr_setrgba = jgraphics_attr_setrgba,
    .sketch_init = sketch_init,
    .jkeyboard_getcurrentmodifiers_realtime = jkeyboard_getcurrentmodifiers_realtime,
};

}  // namespace

void graphics_install_hooks(void) { kro_hooks_install(kro_graphicshooks, &s_graphics); }

void graphics_install_settingshooks(void)
{
    settings_drawhooks draw = {};
    draw.set_default_fontname = jfont_set_juce_default_fontname;
    draw.set_fallback_fontname = jfont_set_juce_fallback_fontname;
    draw.getnativetextrendering = jgraphics_getnativetextrendering;
    draw.setnativetextrendering = jgraphics_setnativetextrendering;
    draw.getnativetextrenderingtotransparentimages = jgraphics_getnativetextrenderingtotransparentimages;
    draw.setnativetextrenderingtotransparentimages = jgraphics_setnativetextrenderingtotransparentimages;
    draw.getmaxcharheight = jgraphics_getmaxcharheightforsubpixelantialiasing;
    draw.setmaxcharheight = jgraphics_setmaxcharheightforsubpixelantialiasing;
    draw.setactivewindowlocked = set_active_window_locked;
    settings_drawhooks_install(&draw);
}
