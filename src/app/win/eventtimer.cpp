// eventtimer.cpp - the application object's event timer on Windows: the
// event pump (platform/eventpump.h), whose multimedia timer posts the tick
// to the hidden event window, so the idle tick runs from the main loop as
// the system's own messages do, at most one outstanding. The pump is made
// with the first set-up and kept until the timer is removed; a new
// "eventinterval" only re-arms its timer, so the window (and a font dialog
// running inside its message handling) stays. Between ticks that have no
// work the pump sleeps as the kernel's tick_sleep says, and tick_wake brings
// it back.
#include <juce_events/juce_events.h>

#include "app/application.h"
#include "app/win/eventwindow.h"
#include "kro/commonsyms.h"
#include "kro/symbol.h"
#include "platform/eventpump.h"
#include "reference/win/fontchooser.h"
#include "kernel/tick_internal.h"

namespace {

t_eventpump *pump_of(t_object *x)
{
    return x ? static_cast<t_eventpump *>(reinterpret_cast<t_kroapplication *>(x)->a_eventtimer) : nullptr;
}

// The pump the kernel's wake-up reaches (main thread writes; the waker
// reads it under the kernel's waker lock, and it is cleared only after the
// waker is removed).
t_eventpump *s_wakepump = nullptr;

void wake_pump() { eventpump_wake(s_wakepump); }

}  // namespace

void kroapplication_setupeventtimer(t_object *x)
{
    if (!x)
        return;
    // The pump's window belongs to the main thread: a change that comes from
    // another thread is handed there.
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm && !mm->isThisTheMessageThread()) {
        juce::MessageManager::callAsync([x] {
            if (_common_symbols->s_kroapplication->s_thing == x)
                kroapplication_setupeventtimer(x);
        });
        return;
    }
    t_eventpump *pump = pump_of(x);
    if (!pump) {
        pump = new t_eventpump;
        pump->tick = kro_tick;
        pump->resume = tick_resume;
        pump->sleep = tick_sleep;
        pump->choosefont = fontchooser_run;
        fontchooser_seteventwindow(kroapplication_eventwindow);
        reinterpret_cast<t_kroapplication *>(x)->a_eventtimer = pump;
    }
    eventpump_arm(pump, kroapplication_eventinterval());
    if (s_wakepump != pump) {
        tick_setwaker(nullptr);
        s_wakepump = pump;
        tick_setwaker(wake_pump);
    }
}

void kroapplication_destroyeventtimer(t_object *x)
{
    t_eventpump *pump = pump_of(x);
    if (!pump)
        return;
    if (s_wakepump == pump) {
        tick_setwaker(nullptr);  // waits for a wake-up under way
        s_wakepump = nullptr;
    }
    eventpump_close(pump);
    delete pump;
    reinterpret_cast<t_kroapplication *>(x)->a_eventtimer = nullptr;
}

kro_int kroapplication_eventtimerperiod(t_object *x)
{
    t_eventpump *pump = pump_of(x);
    return pump ? kro_int(pump->period) : 0;
}

void *kroapplication_eventwindow(void)
{
    t_eventpump *pump = pump_of(kroapplication_instance());
    return pump ? pump->window : nullptr;
}
