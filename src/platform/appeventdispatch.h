// appeventdispatch.h - the application's own events: activation changes,
// commands, font choices and menu tracking, handed to the one handler the
// application installs for the kinds it listens to.
//
// The toolkit's windows report what they see (the program became the
// foreground process or stopped being it); the handler decides what the
// event means. A kind without a handler, or an event the handler does not
// consume, is passed on (answer 0). Main thread.
#pragma once
#include <cstdint>
#include "kro/kro_types.h"

enum t_app_eventkind : int {
    APP_EVENT_PROCESSCOMMAND = 1,  // a menu command chosen (command id)
    APP_EVENT_FONTSELECTION,       // a font chosen in a system font panel
    APP_EVENT_ACTIVATED,           // the program became the foreground process
    APP_EVENT_DEACTIVATED,         // another program came to the foreground
    APP_EVENT_MENUTARGETITEM,      // the pointer rests on a menu item (command id)
    APP_EVENT_MENUCLOSED,          // a menu closed
};

struct t_app_event {
    t_app_eventkind kind;
    kro_int command = 0;           // command id of the command and menu kinds
    const char *fontname = nullptr;  // font selection: UTF-8 full name, or null
    double fontsize = -1;          // font selection: points, negative when none
    bool hascolor = false;         // font selection: the colour below is given
    uint16_t rgb[3] = {0, 0, 0};   // 16-bit components
};

// 1 when the event was consumed, 0 to pass it on.
typedef kro_int (*t_app_eventhandler)(const t_app_event *event);

// Installs fn for the listed kinds (replacing an earlier handler); null
// removes the handler.
void appevent_installhandler(t_app_eventhandler fn, const t_app_eventkind *kinds, int count);
// Hands the event to the handler when one listens to its kind: its answer, else 0.
kro_int appevent_dispatch(const t_app_event *event);
// Reports the program's foreground state as the toolkit sees it; a change
// from the last report dispatches APP_EVENT_ACTIVATED or APP_EVENT_DEACTIVATED.
void appevent_setforeground(bool foreground);
