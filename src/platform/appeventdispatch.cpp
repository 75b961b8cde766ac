// appeventdispatch.cpp - one handler for the application's own events.
#include "platform/appeventdispatch.h"

#include <bitset>

namespace {

// Passes application events to one installed handler, filtered by the kinds it registered;
// foreground changes go through the same dispatch.
t_app_eventhandler s_handler = nullptr;  // main thread
std::bitset<8> s_kinds;                  // kinds the handler listens to
bool s_foreground = false;               // last reported foreground state

}  // namespace

void appevent_installhandler(t_app_eventhandler fn, const t_app_eventkind *kinds, int count)
{
    s_handler = fn;
    s_kinds.reset();
    // Kinds outside 1 to 7 are skipped; a null fn leaves the set empty.
    for (int i = 0; fn && kinds && i < count; i++)
        if (kinds[i] > 0 && size_t(kinds[i]) < s_kinds.size())
            s_kinds.set(size_t(kinds[i]));
}

kro_int appevent_dispatch(const t_app_event *event)
{
    // The range is checked first because test() throws for a position outside the set.
    if (!event || !s_handler || event->kind <= 0 || size_t(event->kind) >= s_kinds.size() ||
        !s_kinds.test(size_t(event->kind)))
        return 0;
    return s_handler(event) ? 1 : 0;
}

void appevent_setforeground(bool foreground)
{
    if (foreground == s_foreground)
        return;
    // Stored before dispatching, so a handler that reports the same state again causes no second
    // event.
    s_foreground = foreground;
    t_app_event event{foreground ? APP_EVENT_ACTIVATED : APP_EVENT_DEACTIVATED};
    appevent_dispatch(&event);
}
