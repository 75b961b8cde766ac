// roomhooks.cpp - the lower rooms' hook tables filled with the higher rooms'
// functions (see roomhooks.h).
#include "app/roomhooks.h"

#include "editor/patcherfontpanel.h"
#include "kro/fontpanel.h"
#include "shell/datavieweditor.h"
#include "reference/fontpanel_internal.h"

void roomhooks_install(void)
{
    static const patcherfontpanel_hooks fontpanel = {fontpanel_getinstance, fontpanel_isvisible};
    patcherfontpanel_install(&fontpanel);
    dataview_setaddfavoritefont(fontpanel_addfavorite);
}
