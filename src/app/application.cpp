// application.cpp - the application object "kroapplication", the event timer
// that drives the idle tick, and key routing to the key objects.
//
// "run" starts a nested main loop that lasts while the run level it raised
// stays unchanged; "quit" lowers the level, and at level 0 (with a non-zero
// flag) ends the toolkit application. The event timer is a toolkit timer on
// the main thread: first call after 1 ms, then every "eventinterval" ms (at
// least 1) while the tick has work; in between it sleeps (kernel/
// tick_internal.h). Everything here runs on the main thread.
#include "app/application.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "files/loader.h"
#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kernel/tick_internal.h"
#include "kro/attrargs.h"
#include "kro/console.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/loader.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "platform/appevent.h"
#include "platform/appeventdispatch.h"
#include "shell/jmenu.h"
#include "shell/windowlist.h"
#include "kro/jwind.h"
#include "kro/sched.h"
#include "kro/attr.h"
#include "kro/atom.h"
#include "files/path_internal.h"
#include "shell/jwind_internal.h"
#include "files/loader_internal.h"
#include "kernel/console_internal.h"

using kro_native::fn_cast;

static t_class *s_kroapplication_class = nullptr;  // made once by kroapplication_initclass; never freed
static t_kroapplication *s_the_app = nullptr;      // the one instance made at start-up, or null
static kro_int s_app_runcount = 0;                 // application loops counted by app_run
static void (*s_end_function)(void) = nullptr;     // ends the toolkit application; null: the toolkit's quit

// The period while no "kro" object exists to hold "eventinterval" (ms).
static constexpr kro_int kDefaultEventInterval = 2;
// How long one round of a nested loop dispatches before it looks at the level (ms).
static constexpr int kRunRoundMs = 5;

//==============================================================================
// The event timer. On Windows the event pump takes its place (win/eventtimer.cpp).

#ifndef _WIN32
namespace {

// Calls kro_tick: the first time after 1 ms, then at the period while the
// tick has work. Without work the timer waits longer (until the next clock or
// paced run is due) or stops, and the kernel's tick_wake brings it back: from
// any thread, through an asynchronous update on the main thread.
class EventTimer final : public juce::Timer, private juce::AsyncUpdater {
public:
    explicit EventTimer(int periodMs) : period_(periodMs)
    {
        s_current = this;
        tick_setwaker(&EventTimer::wake);
        startTimer(1);
    }
    ~EventTimer() override
    {
        tick_setwaker(nullptr);  // waits for a wake-up under way
        s_current = nullptr;
        cancelPendingUpdate();
        stopTimer();
    }

    int period() const { return period_; }

    void timerCallback() override
    {
        tick_resume();
        kro_tick();  // Linux has no drawing port to save around it
        const double wait = tick_sleep(period_);
        if (wait < 0) {
            stopTimer();
            return;
        }
        const int ms = wait >= kLongestWaitMs ? kLongestWaitMs : std::max(period_, int(std::ceil(wait)));
        if (getTimerInterval() != ms)
            startTimer(ms);
    }

private:
    // The tick has work again (tick_setwaker; any thread, under the kernel's
    // waker lock, so s_current stays valid during the call).
    static void wake()
    {
        if (s_current)
            s_current->triggerAsyncUpdate();
    }
    void handleAsyncUpdate() override { startTimer(period_); }

    // The toolkit's timers take an int of ms: longer waits are cut (the tick
    // then finds nothing yet and waits again).
    static constexpr int kLongestWaitMs = 1 << 30;
    static inline EventTimer *s_current = nullptr;  // the one timer (main thread writes)

    int period_;  // ms, at least 1

    JUCE_DECLARE_NON_COPYABLE(EventTimer)
};

}  // namespace

static t_kroapplication *as_app(t_object *x) { return reinterpret_cast<t_kroapplication *>(x); }
#endif

kro_int kroapplication_eventinterval(void)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    kro_int ms = kro ? object_attr_getlong(kro, _common_symbols->s_eventinterval) : kDefaultEventInterval;
    return ms < 1 ? 1 : ms;
}

#ifndef _WIN32

// The toolkit's timers belong to its message thread: a change that comes
// from another thread (an attribute set on the timer thread) is handed there.
static bool off_message_thread()
{
    auto *mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm && !mm->isThisTheMessageThread();
}

void kroapplication_setupeventtimer(t_object *x)
{
    if (!x)
        return;
    if (off_message_thread()) {
        juce::MessageManager::callAsync([x] {
            if (_common_symbols->s_kroapplication->s_thing == x)
                kroapplication_setupeventtimer(x);
        });
        return;
    }
    kroapplication_destroyeventtimer(x);
    as_app(x)->a_eventtimer = new EventTimer(int(kroapplication_eventinterval()));
}

void kroapplication_destroyeventtimer(t_object *x)
{
    if (!x || !as_app(x)->a_eventtimer)
        return;
    delete static_cast<EventTimer *>(as_app(x)->a_eventtimer);
    as_app(x)->a_eventtimer = nullptr;
}

kro_int kroapplication_eventtimerperiod(t_object *x)
{
    if (!x || !as_app(x)->a_eventtimer)
        return 0;
    return static_cast<EventTimer *>(as_app(x)->a_eventtimer)->period();
}
#endif

//==============================================================================
// The class.

namespace {

struct MethodRow {
    const char *name;  // selector
    method fn;         // called with native words
};

const MethodRow kKroapplicationMethods[] = {
    {"run", fn_cast<method>(&kroapplication_run)},
    {"quit", fn_cast<method>(&kroapplication_quit)},
    {"notify", fn_cast<method>(&kroapplication_notify)},
};

}  // namespace

void kroapplication_initclass(void)
{
    if (s_kroapplication_class)
        return;
    t_class *c = class_new("kroapplication", fn_cast<method>(&kroapplication_new),
                           fn_cast<method>(&kroapplication_free), sizeof(t_kroapplication), nullptr, 0);
    if (!c)
        return;
    for (const MethodRow &row : kKroapplicationMethods)
        class_addmethod(c, row.fn, row.name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_kroapplication_class = c;
}

t_kroapplication *kroapplication_new(void)
{
    auto *x = static_cast<t_kroapplication *>(object_alloc(s_kroapplication_class));
    if (!x)
        return nullptr;
    x->a_runlevel = 0;
    x->a_eventtimer = nullptr;
    _common_symbols->s_kroapplication->s_thing = &x->a_ob;
    if (t_object *kro = _common_symbols->s_kro->s_thing)
        object_attach_byptr(x, kro);
    return x;
}

void kroapplication_free(t_kroapplication *x)
{
    kroapplication_destroyeventtimer(&x->a_ob);
    if (t_object *kro = _common_symbols->s_kro->s_thing)
        object_detach_byptr(x, kro);
    if (_common_symbols->s_kroapplication->s_thing == &x->a_ob)
        _common_symbols->s_kroapplication->s_thing = nullptr;
    if (s_the_app == x)
        s_the_app = nullptr;
}

kro_int kroapplication_run(t_kroapplication *x)
{
    const kro_int level = ++x->a_runlevel;
    auto *mm = juce::MessageManager::getInstance();
    while (x->a_runlevel == level && !mm->hasStopMessageBeenSent()) {
        if (!mm->runDispatchLoopUntil(kRunRoundMs))
            break;  // the toolkit is quitting
    }
    return 0;
}

static void end_application()
{
    if (s_end_function)
        s_end_function();
    else
        juce::JUCEApplicationBase::quit();
}

kro_int kroapplication_quit(t_kroapplication *x, kro_int flag)
{
    if (x->a_runlevel > 0)
        x->a_runlevel--;
    else if (flag)
        end_application();
    return 0;
}

kro_int kroapplication_notify(t_kroapplication *x, t_symbol *sendername, t_symbol *message, void *sender,
                              void *data)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (message != _common_symbols->s_attr_modified || !kro || sender != kro || !data)
        return 0;
    auto *name = static_cast<t_symbol *>(object_method(data, _common_symbols->s_getname));
    if (name == _common_symbols->s_eventinterval)
        kroapplication_setupeventtimer(&x->a_ob);
    return 0;
}

void kroapplication_setendfunction(void (*end)(void)) { s_end_function = end; }

t_object *kroapplication_instance(void) { return s_the_app ? &s_the_app->a_ob : nullptr; }

t_object *kroapplication_startup(void)
{
    if (s_the_app)
        return &s_the_app->a_ob;
    kroapplication_initclass();
    s_the_app = static_cast<t_kroapplication *>(
        object_new(_common_symbols->s_nobox, _common_symbols->s_kroapplication));
    return kroapplication_instance();
}

//==============================================================================
// Application loops.

kro_int app_quit(kro_int flag)
{
    if (!flag && s_app_runcount <= 1)
        return 0;
    if (s_app_runcount > 0)
        s_app_runcount--;
    end_application();
    return 0;
}

void app_run(void) { s_app_runcount++; }

//==============================================================================
// Documents from the command line.

// A file reference (a full name) as path id and file name: 0, or an error.
// The name is taken byte for byte: a name that is not UTF-8 (a folder named
// in Latin-1 by another program) is still the file's name.
static int16_t fileref_topath(const char *fileref, int16_t *path, char *filename)
{
    return path_frompathname(fileref, path, filename);
}

// Whether the last file opened showed something (loader_droploadopened).
static bool s_lastopened = false;

// Opening a document runs its patcher code (load bangs): the open is an
// event with its own recovery point, so a stack overflow there ends this
// document's load with one report, and the files after it still open.
static kro_int ae_openfile(const char *fileref)
{
    int16_t path = 0;
    char filename[KRO_FILENAME_MAX] = {};
    if (fileref_topath(fileref, &path, filename) != 0)
        return 0;
    kro_int opened = 1;  // a load abandoned by a recovery was recognised and opened
    s_lastopened = true;
    sysexception_guardevent([&] {
        opened = dropload(filename, path);
        s_lastopened = opened && loader_droploadopened();
    });
    if (opened)
        return 1;
    char text[256];  // a counted string: the text is cut to 255 bytes
    const int n = std::snprintf(text + 1, sizeof text - 1, "%s: error opening file", filename);
    text[0] = char(n < 0 ? 0 : std::strlen(text + 1));
    sysiac_returnerror(-1, reinterpret_cast<const unsigned char *>(text));
    return 0;
}

static kro_int ae_printfile(const char *)
{
    bug("ae_printfs: jpatcher has to print");
    return 1;
}

kro_int ae_init(void) { return 0; }

//==============================================================================
// Application events.

static const t_app_eventkind s_app_eventlist[] = {APP_EVENT_PROCESSCOMMAND, APP_EVENT_FONTSELECTION,
                                                  APP_EVENT_ACTIVATED,      APP_EVENT_DEACTIVATED,
                                                  APP_EVENT_MENUTARGETITEM, APP_EVENT_MENUCLOSED};

// The system's own "hide" command: passed on even when handled, so the
// system still hides the application.
static constexpr kro_int kHideCommand = KRO_FOURCC('h', 'i', 'd', 'e');

static kro_int app_fontselection(const t_app_event *event)
{
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (!kro)
        return 0;
    if (event->fontname) {
        char name[256];  // a full font name is at most 255 bytes here
        std::snprintf(name, sizeof name, "%s", event->fontname);
        object_attr_setsym(kro, gensym("fontpanelfontname"), gensym(name));
    }
    if (event->fontsize >= 0)
        object_attr_setfloat(kro, gensym("fontpanelfontsize"), event->fontsize);
    if (!event->hascolor)
        return 1;
    t_atom rgba[4];
    for (int i = 0; i < 3; i++)
        atom_setfloat(rgba + i, event->rgb[i] / 65535.0);
    atom_setfloat(rgba + 3, 1.0);
    object_attr_setvalueof(kro, gensym("fontpanelfontcolor"), 4, rgba);
    return 1;
}

kro_int app_eventhandler(const t_app_event *event)
{
    if (!event)
        return 0;
    switch (event->kind) {
    case APP_EVENT_PROCESSCOMMAND:
        return interface_process(event->command, interface_gettopwindow()) == 0 && event->command != kHideCommand;
    case APP_EVENT_FONTSELECTION:
        return app_fontselection(event);
    case APP_EVENT_ACTIVATED:
        sched_resume();
        return 0;
    case APP_EVENT_DEACTIVATED:
        sched_suspend();
        jwind_close_temporaries();
        return 0;
    case APP_EVENT_MENUTARGETITEM:
        jmenu_showcmdclue(event->command);
        return 0;
    case APP_EVENT_MENUCLOSED:
        return 0;
    }
    return 0;
}

void app_setup(void)
{
    appevent_installhandler(app_eventhandler, s_app_eventlist, int(std::size(s_app_eventlist)));
}

kro_int ae_docopen(t_appevent *event, t_appevent *reply) { return sysiac_iterate(event, reply, 0, ae_openfile); }

kro_int ae_docprint(t_appevent *event, t_appevent *reply) { return sysiac_iterate(event, reply, 0, ae_printfile); }

kro_int ae_quit(t_appevent *, t_appevent *)
{
    wind_quit();
    return g_kro_quit.load() ? 0 : -128;
}

kro_int app_opendocument(const char *text)
{
    s_lastopened = false;
    if (!text || !*text)
        return 0;
    std::string name(text);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    t_appevent *event = appevent_new();
    t_appevent *reply = appevent_new();
    kro_int opened = 0;
    if (event && reply) {
        appevent_adddocument(event, name.c_str());
        opened = ae_docopen(event, reply) == 0 && s_lastopened ? 1 : 0;
    }
    appevent_free(event);
    appevent_free(reply);
    return opened;
}

