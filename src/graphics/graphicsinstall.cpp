// graphicsinstall.cpp - fills the ground floor's table of drawing services and
// the settings room's table of font names and text switches with this room's
// functions.
#include "graphics/graphicsinstall.h"

#include "graphics/sketch.h"
#include "kernel/graphicshooks.h"
#include "kro/jgraphics.h"
#include "settings/settingshooks.h"
#include "graphics/jgraphics_internal.h"

// Static storage keeps this table's address valid after the install call returns. Any member not
// named here is zero-initialised, and C++ requires the designators to follow the struct's
// declaration order.
static const t_graphicshooks s_graphicshooks = {
    .jgraphics_attr_setrgba = jgraphics_attr_setrgba,
    .sketch_init = sketch_init,
    .jkeyboard_getcurrentmodifiers_realtime = jkeyboard_getcurrentmodifiers_realtime,
};

// A repeated call passes the same table address again, so it brings in no different functions.
void graphics_install_hooks(void) { kro_hooks_install(kro_graphicshooks, &s_graphicshooks); }

void graphics_install_settingshooks(void)
{
    // The empty braces zero every member first, so a hook left unassigned below is null rather
    // than indeterminate.
    settings_drawhooks draw = {};
    draw.set_default_fontname = jfont_set_juce_default_fontname;
    draw.set_fallback_fontname = jfont_set_juce_fallback_fontname;
    draw.getnativetextrendering = jgraphics_getnativetextrendering;
    draw.setnativetextrendering = jgraphics_setnativetextrendering;
    draw.getnativetextrenderingtotransparentimages = jgraphics_getnativetextrenderingtotransparentimages;
    draw.setnativetextrenderingtotransparentimages = jgraphics_setnativetextrenderingtotransparentimages;
    draw.getmaxcharheight = jgraphics_getmaxcharheightforsubpixelantialiasing;
    draw.setmaxcharheight = jgraphics_setmaxcharheightforsubpixelantialiasing;
    // Comes last, once the members above are filled in; draw is a local, so the pointer is valid
    // only until this function returns.
    settings_drawhooks_install(&draw);
}
