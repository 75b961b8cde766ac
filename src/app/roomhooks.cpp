// roomhooks.cpp - the lower rooms' hook tables filled with the higher rooms'
// functions (see roomhooks.h).
#include "app/roomhooks.h"

#include "editor/patcherfontpanel.h"
#include "kro/fontpanel.h"
#include "shell/jdataview_internal.h"
#include "reference/fontpanel_internal.h"

void roomhooks_install(void)
{
    static const patcherfontpanel_hooks fontpanel = {fontpanel_getinstance, fontpanel_isvisible};
    patcherfontpanel_install(&fontpanel);
    static const t_dataview_fontpanel fonts = {[] { return reinterpret_cast<t_object *>(fontpanel_getinstance()); },
                                               fontpanel_addrecent, fontpanel_addfavorite, fontpanel_getrecent,
                                               fontpanel_getfavorites};
    jdataview_setfontpanel(&fonts);
}
