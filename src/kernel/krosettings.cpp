// krosettings.cpp - the "kro" object's settings and scheduler messages (the
// screen's are app/kroshell.cpp, the path lookup's files/krofiles.cpp).
//
// Setters store into the settings of the module that uses them (the
// scheduler, its timer, the paced queue) or into the plain settings of this
// object (krocontrol_internal.h); out-of-range values are ignored without a
// line. A setter of a saved preference names its key to kro_settingchanging
// before it changes the value. Queries answer by the reply convention: "int", "float" or "list" to
// the object bound to their symbol. Everything acts on the calling thread.
#include <cmath>
#include <cstdint>

#include "kernel/graphicshooks.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "kernel/midihooks.h"
#include "kernel/systimer_internal.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/msgdebug.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysqelem.h"
#include "kro/systimer.h"
#include "kernel/sched_internal.h"

using kro_native::as_method;

// Handles the messages that set or query scheduler, refresh, editing and file options, and a few
// that print or resend. The table at the end pairs each message name with a handler and its
// argument types, and a null name closes it. A setter checks its argument, then stores into an
// atomic or passes the value to the scheduler or timer; the matching query reads the same place
// and replies through the symbol it was given. One-byte flags share a few template bodies, each
// bound at compile time to the atomic it touches. No lock spans two settings, so each changes on
// its own.
std::atomic<int8_t> g_kro_flush{1};
std::atomic<int16_t> g_kro_defaultpatcherwidth{600};
std::atomic<int16_t> g_kro_defaultpatcherheight{400};
std::atomic<int8_t> g_kro_autoboxedit_patching{0};
std::atomic<int8_t> g_kro_autoboxedit_presentation{0};
std::atomic<int8_t> g_kro_selecttextonclick_patching{0};
std::atomic<int8_t> g_kro_selecttextonclick_presentation{0};
std::atomic<double> g_kro_fixwidthratio{1.0};
std::atomic<double> g_kro_importfontscale{1.0};
std::atomic<int8_t> g_kro_setdlgtofilepath{0};
std::atomic<int8_t> g_kro_notypeinfo{0};
// Holds the opposite of its message: "kroinwmenu 1" stores 0 here and "kroinwmenu 0" stores 1.
std::atomic<int8_t> g_kro_nostatusitem{0};
// Starts at 1, so the option is on until "disablecfmobjects 0" clears it.
std::atomic<int8_t> g_kro_nocfmload{1};
std::atomic<int8_t> g_kro_nopclose{0};
std::atomic<int8_t> g_kro_cfm_dontaskuseragain{0};
std::atomic<int8_t> g_kro_modpass{0};
std::atomic<int8_t> g_kro_macsmartquotes{0};
std::atomic<int8_t> g_kro_bpatcher_popup{0};
std::atomic<int8_t> g_kro_optionsdirty{0};
std::atomic<int8_t> g_kro_cantclosetoplevelpatchers{0};
// kro_pattr_separator switches this between two string literals, so the old string is not freed
// when it is replaced.
const char *g_pattr_separator = "::";

// The cast is unchecked: x must be the "kro" object that received the message.
static t_kro *as_kro(t_object *x) { return reinterpret_cast<t_kro *>(x); }
// Keeps the low 8 bits as a signed byte: 200 becomes -56 and 256 becomes 0. Readers widen through
// uint8_t to get 0..255 back.
static int8_t low_byte(kro_int v) { return int8_t(uint8_t(uint32_t(v) & 0xFFu)); }

//==============================================================================
// Scheduler and timing.

static kro_int kro_set(t_object *, double t)
{
    systimer_settime(t);
    return 0;
}

static kro_int kro_interval(t_object *, double ms)
{
    // Both ends are allowed: 1 and 20 are stored, while 0.5 and 21 leave the timer as it was.
    if (ms >= 1.0 && ms <= 20.0) {  // NaN fails both tests
        kro_settingchanging("setinterval");
        systimer_setinterval(ms);
        // Raised only after a value was accepted, so an ignored interval does not mark the options
        // as changed.
        g_kro_optionsdirty = 1;
    }
    return 0;
}

static kro_int kro_sendinterval(t_object *, t_symbol *s)
{
    // Reads the timer's own increment, not the number last sent to "interval".
    kro_reply_float(s, g_timer_increment.load());
    return 0;
}

static kro_int kro_preemptmsg(t_object *x, kro_int on)
{
    // Only switching on is blocked, so overdrive can still be turned off while tracing.
    // trace_enable does its part by switching a wanted overdrive off when tracing starts.
    if (on && g_kro_trace)  // no overdrive while the message debugger traces
        return 0;
    // Goes through the attribute instead of writing g_kro_wantpreempt directly. The low byte is
    // passed as 0..255, so -1 arrives as 255 and 256 as 0.
    object_attr_setchar(x, gensym("overdrive"), kro_int(uint8_t(low_byte(on))));
    return 0;
}

static kro_int kro_checkpreempt(t_object *, t_symbol *s)
{
    // Answers the wanted setting; whether the scheduler is in overdrive at this moment is
    // kro_preempt.
    kro_reply_long(s, g_kro_wantpreempt.load());
    return 0;
}

static kro_int kro_setsleep(t_object *, kro_int v)
{
    // Zero is a valid setting here, unlike the event interval and the throttles, which must be
    // above 0.
    if (v >= 0) {
        kro_settingchanging("setsleep");
        g_kro_sleep = v;
    }
    return 0;
}

static kro_int kro_getsleep(t_object *, t_symbol *s)
{
    kro_reply_long(s, g_kro_sleep.load());
    return 0;
}

static kro_int kro_seteventinterval(t_object *x, kro_int v)
{
    if (v > 0) {
        kro_settingchanging("seteventinterval");
        // Set through the attribute, while kro_geteventinterval reads the field k_eventinterval
        // directly.
        object_attr_setlong(x, _common_symbols->s_eventinterval, v);
    }
    return 0;
}

static kro_int kro_geteventinterval(t_object *x, t_symbol *s)
{
    kro_reply_long(s, as_kro(x)->k_eventinterval);
    return 0;
}

static kro_int kro_setslop(t_object *, double slop)
{
    // NaN fails this test too. The lower bound also keeps -1, which kro_getslop passes when it
    // only wants to read, from arriving as a setting.
    if (slop >= 1.0) {
        kro_settingchanging("setslop");
        sched_setslop(slop, nullptr);
    }
    return 0;
}

static kro_int kro_getslop(t_object *, t_symbol *s)
{
    double slop = 0;
    // The scheduler owns the slop. The call passes -1 where a new slop would go and receives the
    // current one through the pointer.
    sched_setslop(-1, &slop);
    kro_reply_float(s, slop);
    return 0;
}

static kro_int kro_setpollthrottle(t_object *, kro_int n)
{
    // Zero and negative counts stop here, which keeps a user's -1 apart from the -1 that
    // kro_getpollthrottle uses to ask.
    if (n > 0) {
        kro_settingchanging("setpollthrottle");
        sched_setpollthrottle(n, nullptr);
    }
    return 0;
}

static kro_int kro_getpollthrottle(t_object *, t_symbol *s)
{
    // Here the current value is the return value, so the out pointer stays null, unlike
    // sched_setslop.
    kro_reply_long(s, sched_setpollthrottle(-1, nullptr));
    return 0;
}

static kro_int kro_setqueuethrottle(t_object *, kro_int n)
{
    // Same bound as the poll throttle, for the same reason: -1 is the argument of the query below.
    if (n > 0) {
        kro_settingchanging("setqueuethrottle");
        sched_setqueuethrottle(n, nullptr);
    }
    return 0;
}

static kro_int kro_getqueuethrottle(t_object *, t_symbol *s)
{
    kro_reply_long(s, sched_setqueuethrottle(-1, nullptr));
    return 0;
}

// Refreshes per second in, milliseconds per flush stored. A rate whose
// interval is not a finite number (NaN, infinity, a rate so small that the
// interval overflows) is ignored: the paced queue would never flush again.
static kro_int kro_refreshrate(t_object *, double rate)
{
    // 50 refreshes per second give 20 ms. A rate of 0 divides to infinity, and the test below
    // drops it before anything is stored.
    double ms = 1000.0 / rate;
    if (rate != 0 && std::isfinite(ms)) {
        kro_settingchanging("refreshrate");
        g_kro_flushrate = ms;
    }
    return 0;
}

static kro_int kro_getrefreshrate(t_object *, t_symbol *s)
{
    // Read once, so the zero test and the division work on the same value. A stored 20 ms answers
    // 50.0, and 0 answers 0.0 instead of dividing by zero.
    double ms = g_kro_flushrate;
    kro_reply_float(s, ms == 0 ? 0.0 : 1000.0 / ms);
    return 0;
}

static kro_int kro_takedump(t_object *)
{
    sched_takedump();
    return 0;
}

static kro_int kro_printqueue(t_object *)
{
    sched_printqueue();
    return 0;
}

static kro_int kro_printthreads(t_object *)
{
    sched_printthreads();
    return 0;
}

//==============================================================================
// Platform and edition tests.

// The message (av[first] as selector, the atoms after it) to x, when that
// atom is a symbol.
static void resend_from(t_object *x, kro_int first, kro_int ac, t_atom *av)
{
    // For "system <name> open 1 2", ac is 4 and first is 1: "open" becomes the selector and 4 - 1
    // - 1 = 2 atoms follow, starting at av + 2. With no atom at first, or one that is not a
    // symbol, nothing is sent.
    if (ac > first && av[first].a_type == A_SYM)
        typedmess(x, av[first].a_w.w_sym, ac - first - 1, av + first + 1);
}

static kro_int kro_system(t_object *x, t_symbol *, kro_int ac, t_atom *av)
{
    // Symbols are compared by pointer, which works because gensym gives one symbol per name. At
    // least two atoms are needed: the platform and the message to run on this same object.
    if (ac >= 2 && av[0].a_type == A_SYM && av[0].a_w.w_sym == kro_platform_name())
        resend_from(x, 1, ac, av);
    return 0;
}

static kro_int kro_getsystem(t_object *, t_symbol *s)
{
    // The platform name is sent as the selector itself with no arguments, not as an "int" or
    // "list" reply, so the receiver can route on it. An unbound symbol gets nothing.
    if (t_object *to = kro_bound_object(s))
        typedmess(to, kro_platform_name(), 0, nullptr);
    return 0;
}

static kro_int kro_runtime(t_object *x, t_symbol *, kro_int ac, t_atom *av)
{
    // The first atom must be a long: a float 1.0 does not count, and a 0 drops the rest of the
    // message.
    if (ac >= 2 && av[0].a_type == A_LONG && av[0].a_w.w_long != 0)
        resend_from(x, 1, ac, av);
    return 0;
}

static kro_int kro_getruntime(t_object *, t_symbol *s)
{
    // Constant, and in step with kro_runtime, which runs its message for 1.
    kro_reply_long(s, 1);
    return 0;
}

static kro_int kro_midi(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    // The whole list is forwarded, with its first atom as the selector. When no object is bound to
    // "#SM" the message is dropped.
    if (t_object *midi = kro_bound_object(gensym("#SM")))
        resend_from(midi, 0, ac, av);
    return 0;
}

static kro_int kro_midilist(t_object *)
{
    kro_upcall(kro_midihooks.sysmidi_listinfo);
    return 0;
}

//==============================================================================
// Editing, file and loading options.

// A patcher size above 100 that fits its 16-bit setting.
static void store_patchersize(std::atomic<int16_t> &setting, kro_int v)
{
    // Accepts 101 to 32767; 100 itself is refused. Without the upper bound the cast would wrap,
    // turning 40000 into -25536.
    if (v > 100 && v <= INT16_MAX)
        setting = int16_t(v);
}

static kro_int kro_setdefaultpatcherwidth(t_object *, kro_int v)
{
    // The size is stored without a call to kro_settingchanging, so no preference key is named for
    // it.
    store_patchersize(g_kro_defaultpatcherwidth, v);
    return 0;
}

static kro_int kro_setdefaultpatcherheight(t_object *, kro_int v)
{
    store_patchersize(g_kro_defaultpatcherheight, v);
    return 0;
}

static kro_int kro_getdefaultpatcherwidth(t_object *, t_symbol *s)
{
    kro_reply_long(s, g_kro_defaultpatcherwidth.load());
    return 0;
}

static kro_int kro_getdefaultpatcherheight(t_object *, t_symbol *s)
{
    kro_reply_long(s, g_kro_defaultpatcherheight.load());
    return 0;
}

static kro_int kro_setmirrortoconsole(t_object *, kro_int v)
{
    // The cast to uint8_t stores 0..255 in the wider setting, so -1 is kept as 255 and 256 as 0.
    g_kro_mirrortoconsole = uint8_t(low_byte(v));
    return 0;
}

static kro_int kro_getmirrortoconsole(t_object *, t_symbol *s)
{
    kro_reply_long(s, g_kro_mirrortoconsole.load());
    return 0;
}

// The setters that store a low byte, and the queries that answer one flag,
// each a template over the setting it touches.
template <std::atomic<int8_t> &setting>
static kro_int set_lowbyte(t_object *, kro_int v)
{
    // Keeps the byte itself, not just on or off: 2 stays 2, and a multiple of 256 stores 0.
    setting = low_byte(v);
    return 0;
}

// The same for a saved preference, whose key is named.
template <std::atomic<int8_t> &setting, const char *key>
static kro_int set_savedbyte(t_object *x, kro_int v)
{
    // Must come before the store, so that kro_settingchanging runs while the old value is still in
    // place.
    kro_settingchanging(key);
    return set_lowbyte<setting>(x, v);
}

// Reduces the argument to 0 or 1 from the full number, so 256 counts as on here where set_lowbyte
// would store 0.
template <std::atomic<int8_t> &setting>
static kro_int set_nonzero(t_object *, kro_int v)
{
    setting = v != 0 ? 1 : 0;
    return 0;
}

template <std::atomic<int8_t> &setting>
static kro_int get_flag(t_object *, t_symbol *s)
{
    // Undoes the sign of the stored byte: 200 is held as -56 and answered as 200.
    kro_reply_long(s, uint8_t(setting.load()));
    return 0;
}

// The keys of the saved preferences set by set_savedbyte.
static constexpr char k_enablerefresh[] = "enablerefresh";
// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can. The table uses this key for both "autoboxedit" and
// "autoboxedit_patching", which set the same flag.
static constexpr char k_autoboxedit_patching[] = "autoboxedit_patching";
static constexpr char k_autoboxedit_presentation[] = "autoboxedit_presentation";
static constexpr char k_selecttextonclick_patching[] = "selecttextonclick_patching";
static constexpr char k_selecttextonclick_presentation[] = "selecttextonclick_presentation";
// This key differs from its message: "setdlgtofilepath" is the message, and this is the name given
// to kro_settingchanging.
static constexpr char k_savedialogshowsfilelocation[] = "savedialogshowsfilelocation";

static kro_int kro_kroinwmenu(t_object *, kro_int v)
{
    // Inverted because the setting records the absence of the item: any nonzero v stores 0.
    g_kro_nostatusitem = v == 0 ? 1 : 0;
    return 0;
}

static kro_int kro_fixwidthratio(t_object *, double v)
{
    kro_settingchanging("fixwidthratio");
    // Stored as given, with no range check.
    g_kro_fixwidthratio = v;
    return 0;
}

static kro_int kro_getfixwidthratio(t_object *, t_symbol *s)
{
    kro_reply_float(s, g_kro_fixwidthratio.load());
    return 0;
}

static kro_int kro_getimportfontscale(t_object *, t_symbol *s)
{
    // The "importfontscale" message does not write this value, since the table gives it
    // kro_nothing_float.
    kro_reply_float(s, g_kro_importfontscale.load());
    return 0;
}

// Returns the string pointer itself, not a reply to a symbol, so the table marks it A_CANT. The
// const is cast away only to fit the return type: the text is a literal and must not be written to
// or freed.
static void *kro_getpattr_separator(t_object *) { return const_cast<char *>(g_pattr_separator); }

const char **kro_pattr_separator(t_object *, t_symbol *s)
{
    // Every call sets the separator. Only "osc" selects "/", and any other symbol or null goes
    // back to "::", so a call with null is a reset and not a plain read.
    g_pattr_separator = (s && s == gensym("osc")) ? "/" : "::";
    // Gives the address of the global, not of a copy, so a caller that keeps it sees later changes
    // of separator.
    return &g_pattr_separator;
}

static kro_int kro_setcontext(t_object *x, kro_int n)
{
    utils_setcontext(x, n);
    return 0;
}

static kro_int kro_usecontext(t_object *, kro_int on)
{
    utils_usecontext(on);
    return 0;
}

// Takes "enablepathcache": the message is accepted and has no effect.
static kro_int kro_nothing_long(t_object *, kro_int) { return 0; }
// Takes "importfontscale" in the same way.
static kro_int kro_nothing_float(t_object *, double) { return 0; }

#ifndef _WIN32
// Posts which modifier keys are held now (none where no key state is reached).
// The Windows body, over the system's own key states, is the shell's
// (app/kroshell.cpp).
static kro_int kro_portenforce(t_object *, kro_int)
{
    kro_int mods = kro_upcall(kro_graphicshooks.jkeyboard_getcurrentmodifiers_realtime);
    // Turns a mask bit into 1 or 0, so that option prints 1 and not 8.
    auto held = [mods](kro_int bit) { return (mods & bit) ? 1 : 0; };
    // The printed order is not the bit order: option is bit 8 and comes before ctrl, bit 4. A mask
    // of 10 (2 + 8) prints "cmd 0 shift 1 option 1 ctrl 0".
    post("cmd %d shift %d option %d ctrl %d", held(1), held(2), held(8), held(4));
    return 0;
}
#endif

//==============================================================================
// The table.

const KroMethod krosettings_methods[] = {
    {"set", as_method(kro_set), {A_FLOAT}},
    {"interval", as_method(kro_interval), {A_FLOAT}},
    {"sendinterval", as_method(kro_sendinterval), {A_SYM}},
    {"preempt", as_method(kro_preemptmsg), {A_LONG}},
    {"checkpreempt", as_method(kro_checkpreempt), {A_SYM}},
    {"setsleep", as_method(kro_setsleep), {A_LONG}},
    {"getsleep", as_method(kro_getsleep), {A_SYM}},
    {"seteventinterval", as_method(kro_seteventinterval), {A_LONG}},
    {"geteventinterval", as_method(kro_geteventinterval), {A_SYM}},
    {"setslop", as_method(kro_setslop), {A_FLOAT}},
    {"getslop", as_method(kro_getslop), {A_SYM}},
    {"setpollthrottle", as_method(kro_setpollthrottle), {A_LONG}},
    {"getpollthrottle", as_method(kro_getpollthrottle), {A_SYM}},
    {"setqueuethrottle", as_method(kro_setqueuethrottle), {A_LONG}},
    {"getqueuethrottle", as_method(kro_getqueuethrottle), {A_SYM}},
    {"refreshrate", as_method(kro_refreshrate), {A_FLOAT}},
    {"getrefreshrate", as_method(kro_getrefreshrate), {A_SYM}},
    {"enablerefresh", as_method(set_savedbyte<g_kro_flush, k_enablerefresh>), {A_LONG}},
    {"getenablerefresh", as_method(get_flag<g_kro_flush>), {A_SYM}},
    {"takedump", as_method(kro_takedump), {}},
    {"printqueue", as_method(kro_printqueue), {}},
    {"printthreads", as_method(kro_printthreads), {}},
    {"system", as_method(kro_system), {A_GIMME}},
    {"getsystem", as_method(kro_getsystem), {A_SYM}},
    {"runtime", as_method(kro_runtime), {A_GIMME}},
    {"getruntime", as_method(kro_getruntime), {A_SYM}},
    {"midi", as_method(kro_midi), {A_GIMME}},
    {"midilist", as_method(kro_midilist), {}},
    {"setdefaultpatcherwidth", as_method(kro_setdefaultpatcherwidth), {A_LONG}},
    {"getdefaultpatcherwidth", as_method(kro_getdefaultpatcherwidth), {A_SYM}},
    {"setdefaultpatcherheight", as_method(kro_setdefaultpatcherheight), {A_LONG}},
    {"getdefaultpatcherheight", as_method(kro_getdefaultpatcherheight), {A_SYM}},
    {"setmirrortoconsole", as_method(kro_setmirrortoconsole), {A_LONG}},
    {"getmirrortoconsole", as_method(kro_getmirrortoconsole), {A_SYM}},
    {"autoboxedit", as_method(set_savedbyte<g_kro_autoboxedit_patching, k_autoboxedit_patching>), {A_LONG}},
    {"autoboxedit_patching", as_method(set_savedbyte<g_kro_autoboxedit_patching, k_autoboxedit_patching>), {A_LONG}},
    {"autoboxedit_presentation",
     as_method(set_savedbyte<g_kro_autoboxedit_presentation, k_autoboxedit_presentation>), {A_LONG}},
    {"selecttextonclick_patching",
     as_method(set_savedbyte<g_kro_selecttextonclick_patching, k_selecttextonclick_patching>), {A_LONG}},
    {"selecttextonclick_presentation",
     as_method(set_savedbyte<g_kro_selecttextonclick_presentation, k_selecttextonclick_presentation>), {A_LONG}},
    {"getautoboxedit", as_method(get_flag<g_kro_autoboxedit_patching>), {A_SYM}},
    {"getautoboxedit_patching", as_method(get_flag<g_kro_autoboxedit_patching>), {A_SYM}},
    {"getautoboxedit_presentation", as_method(get_flag<g_kro_autoboxedit_presentation>), {A_SYM}},
    {"getselecttextonclick_patching", as_method(get_flag<g_kro_selecttextonclick_patching>), {A_SYM}},
    {"getselecttextonclick_presentation", as_method(get_flag<g_kro_selecttextonclick_presentation>), {A_SYM}},
    {"fixwidthratio", as_method(kro_fixwidthratio), {A_FLOAT}},
    {"getfixwidthratio", as_method(kro_getfixwidthratio), {A_SYM}},
    {"importfontscale", as_method(kro_nothing_float), {A_FLOAT}},
    {"getimportfontscale", as_method(kro_getimportfontscale), {A_SYM}},
    {"enablepathcache", as_method(kro_nothing_long), {A_LONG}},
    {"setdlgtofilepath", as_method(set_savedbyte<g_kro_setdlgtofilepath, k_savedialogshowsfilelocation>), {A_LONG}},
    {"getsetdlgtofilepath", as_method(get_flag<g_kro_setdlgtofilepath>), {A_SYM}},
    {"notypeinfo", as_method(set_nonzero<g_kro_notypeinfo>), {A_LONG}},
    {"kroinwmenu", as_method(kro_kroinwmenu), {A_LONG}},
    {"modifiers", as_method(set_nonzero<g_kro_modpass>), {A_LONG}},
    {"macsmartquotes", as_method(set_nonzero<g_kro_macsmartquotes>), {A_LONG}},
    {"bpatcher", as_method(set_lowbyte<g_kro_bpatcher_popup>), {A_LONG}},
    {"userprefcfminstall", as_method(set_lowbyte<g_kro_cfm_dontaskuseragain>), {A_LONG}},
    {"disablecfmobjects", as_method(set_lowbyte<g_kro_nocfmload>), {A_LONG}},
    {"getpattr_separator", as_method(kro_getpattr_separator), {A_CANT}},
    {"setcontext", as_method(kro_setcontext), {A_LONG}},
    {"usecontext", as_method(kro_usecontext), {A_LONG}},
#ifndef _WIN32
    {"portenforce", as_method(kro_portenforce), {A_LONG}},
#endif
    {nullptr, nullptr, {}},
};
