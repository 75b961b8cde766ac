// preferences.cpp - the application's preferences as attributes of the "kro"
// object: the class attributes of the application's own preferences, the
// definitions other modules make, on/off options bound to flags, the
// accessors by key and the inspector's answers. Reading and writing the file
// is preferencesfile.cpp's.
//
// Invariant: a preference's value lives in exactly one place: the attribute
// itself, or the variable of the module that uses it (a flag, a kernel
// setting, the drawing layer's switch), which its getter and setter read and
// write. Every preference written to the file carries "save" 1.
// Main thread; getters only read.

#include "kro/preferences.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kernel/systimer_internal.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/binbuf.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysqelem.h"
#include "kro/systimer.h"
#include "kro/msgdebug.h"
#include "settings/settingshooks.h"
#include "settings/usersettings.h"
#include "kernel/symname.h"
#include "settings/preferences_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

// The notifier of an option: called with the "kro" object and the new value.
using t_notifier = kro_int (*)(t_object *x, kro_int value);

// Labels are quoted into a buffer of this many bytes.
constexpr size_t kLabelSize = 512;

// Starts at the same 12 that preferences_defaults sets later, so a read before the defaults run
// gives the same size as one after them.
float s_default_fontsize = 12.0f;          // "default_fontsize"
// While these three names are null, their getters answer the empty symbol, because answer_sym
// replaces null. Code that reads the variables directly has to test for null itself.
t_symbol *s_system_fontname = nullptr;     // "system_fontname"; null until set
t_symbol *s_fallback_fontname = nullptr;   // "fallback_fontname"; null until set
t_symbol *s_twobytesourcemode = nullptr;   // "twobytesourcemode"; null until set
// set_fontname looks at this flag. It must be false again when preferences_defaults returns, or
// later font changes would be stored without reaching the drawing layer.
bool s_setting_defaults = false;           // preferences_defaults is running

// The flags of the options that no other module keeps.
std::atomic<int8_t> s_allwindowsactive{0};
// The number in braces is the option's default. preferences_defaults sets no on/off option, so a
// flag in this group keeps its initial number until its setter runs.
std::atomic<int8_t> s_autofixwidth{1};
std::atomic<int8_t> s_segpatchcords{0};
std::atomic<int8_t> s_assistance{1};
std::atomic<int8_t> s_layoutbubbles{1};
std::atomic<int8_t> s_filebrowseratstartup{0};
std::atomic<int8_t> s_helpinlockedpatchers{0};
std::atomic<int8_t> s_autocompletion{1};
std::atomic<int8_t> s_probeenable{0};
std::atomic<int8_t> s_gridsnapdefault{0};
std::atomic<int8_t> s_gridshowdefault{0};
std::atomic<int8_t> s_politeautocompletion{0};
std::atomic<int8_t> s_savewatchpoints{0};
std::atomic<int8_t> s_disableschedstop{0};
std::atomic<int8_t> s_checkencoding{1};
std::atomic<int8_t> s_fixwidthonfontchange{1};

t_object *kro_object(void)
{
    // The "kro" object is found through the s_thing of its symbol, so the answer is null until the
    // common symbols exist and the object is bound. Callers test for that: the accessors by key
    // then give 0, null or -1, and the define calls give null.
    return _common_symbols && _common_symbols->s_kro ? _common_symbols->s_kro->s_thing : nullptr;
}

// ==== Answers and values ====================================================

kro_int answer(kro_int *ac, t_atom **av, void (*fill)(t_atom *, double), double v)
{
    // atom_alloc provides the atom when the caller brought none. The value travels as a double, so
    // that one helper serves both long and float answers, and fill decides which kind of atom is
    // written. On an allocation error nothing is filled and the error goes back unchanged.
    char alloc = 0;
    kro_int err = atom_alloc(ac, av, &alloc);
    if (err != KRO_ERR_NONE)
        return err;
    fill(*av, v);
    return KRO_ERR_NONE;
}

// The conversion to a whole number drops a fraction toward zero.
void fill_long(t_atom *a, double v) { atom_setlong(a, kro_int(v)); }
void fill_float(t_atom *a, double v) { atom_setfloat(a, v); }

kro_int answer_long(kro_int *ac, t_atom **av, kro_int v) { return answer(ac, av, fill_long, v); }

// A switch of the drawing layer set from the first value: any value but 0 is on.
kro_int set_switch(kro_int ac, t_atom *av, void (*set)(kro_int))
{
    // A missing value is an error and leaves the switch as it was. The atom is read as a float, so
    // 0.5 counts as on; read as a long it would have been cut to 0 and turned the switch off.
    if (ac < 1 || !av)
        return KRO_ERR_GENERIC;
    set(atom_getfloat(av) != 0 ? 1 : 0);
    return KRO_ERR_NONE;
}
kro_int answer_float(kro_int *ac, t_atom **av, double v) { return answer(ac, av, fill_float, v); }

kro_int answer_sym(kro_int *ac, t_atom **av, t_symbol *s)
{
    // Same steps as answer, kept apart because a symbol can't travel as a double. A null symbol
    // becomes the empty symbol, so the atom handed out holds a valid symbol.
    char alloc = 0;
    kro_int err = atom_alloc(ac, av, &alloc);
    if (err == KRO_ERR_NONE)
        atom_setsym(*av, s ? s : _common_symbols->s_empty);
    return err;
}

// The first atom as a number, when there is one and it is finite.
bool first_number(kro_int ac, t_atom *av, double *v)
{
    if (ac < 1 || !av)
        return false;
    *v = atom_getfloat(av);
    // NaN and the infinities are refused here, which lets the write functions behind set_number
    // compare and convert without testing for them again. *v is written even when the answer is
    // false, so callers must look at the result first.
    return std::isfinite(*v);
}

// The first atom as a whole count: at least 1 and within 32 bits.
bool first_count(kro_int ac, t_atom *av, kro_int *n)
{
    double v = 0;
    // The range is checked before the conversion, since converting a double that doesn't fit an
    // integer is undefined in C++. A fraction is cut after the check: 2.9 gives 2, while 0.9 is
    // refused because it is below 1. *n stays untouched on refusal.
    if (!first_number(ac, av, &v) || v < 1 || v > 2147483647.0)
        return false;
    *n = kro_int(v);
    return true;
}

// ==== Options ===============================================================

// The low byte of a long, as the option setters store it.
int8_t low_byte(kro_int v) { return int8_t(uint8_t(uint32_t(v) & 0xFFu)); }

// The flag is a template argument, so each option gets a getter of its own and needs no look-up in
// the attribute. The auto type lets atomic and differently typed variables share this code.
// flag_option_get is the counterpart for flags known only at run time.
template <auto &flag>
kro_int option_get(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    return answer_long(ac, av, kro_int(flag));
}

// The notifier's result is dropped, so a notifier can't refuse a value or make the setter fail.
void notify_change(t_notifier notify, t_object *x, kro_int value)
{
    if (notify)
        notify(x, value);
}

template <auto &flag, t_notifier notify>
kro_int option_set(t_object *x, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return KRO_ERR_GENERIC;
    // Only the low byte is kept, as a signed number: 1 stays 1, 255 becomes -1 and 256 becomes 0,
    // which is off.
    const int8_t v = low_byte(atom_getlong(av));
    // The flag is stored before the notifier runs, so a notifier that reads the variable finds the
    // new value there.
    flag = v;
    notify_change(notify, x, v);
    return KRO_ERR_NONE;
}

// The options of modules defined later (preferences_defineoption): the flag
// and the notifier are read from the attribute's "optionpointer" and
// "notifier".
kro_int flag_option_get(t_object *, t_object *attr, kro_int *ac, t_atom **av)
{
    // The attribute carries the address of the module's variable as an object pointer, put there
    // by describe_option. It is a plain char and not an object, hence the casts through void.
    // Without an address the answer is 0.
    auto *flag = static_cast<char *>(static_cast<void *>(object_attr_getobj(attr, sym("optionpointer"))));
    return answer_long(ac, av, flag ? kro_int(*flag) : 0);
}

kro_int flag_option_set(t_object *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return KRO_ERR_GENERIC;
    // Both entries are looked up on every call, so one setter serves all options made by
    // make_option. The byte is cut as in option_set, and the flag is again written before the
    // notifier is called.
    auto *flag = static_cast<char *>(static_cast<void *>(object_attr_getobj(attr, sym("optionpointer"))));
    const char v = char(low_byte(atom_getlong(av)));
    if (flag)
        *flag = v;
    // The notifier was stored as an object pointer and must be cast back to exactly t_notifier. A
    // module that passes a function with other parameters to preferences_defineoption would have
    // it called wrongly here.
    if (void *notify = object_attr_getobj(attr, sym("notifier")))
        notify_change(fn_cast<t_notifier>(reinterpret_cast<method>(notify)), x, v);
    return KRO_ERR_NONE;
}

kro_int notify_allwindowsactive(t_object *, kro_int on)
{
    // The option may hold any byte value, for example -1 from a 255, so it is reduced to 1 or 0
    // before it goes to the window layer.
    settings_window().setactivelock(on != 0 ? 1 : 0);
    return 0;
}

// ==== Font preferences ======================================================

double default_fontsize() { return s_default_fontsize; }

bool set_default_fontsize(double v)
{
    // Takes whatever set_number lets through, which is every finite number. No range is checked
    // here, and the value is narrowed to float.
    s_default_fontsize = float(v);
    return true;
}

void *refresh_windows(t_object *, t_symbol *, kro_int, t_atom *)
{
    // Has the argument list of a deferred method, because set_fontname queues it with defer_low
    // and doesn't call it directly. The arguments are not used.
    settings_window().refreshall();
    return nullptr;
}

// A font name: stored, then (except while the defaults are set, when the
// "kro" object is made and no window exists yet) handed to the drawing layer
// with apply and every window redrawn later.
kro_int set_fontname(t_object *x, kro_int ac, t_atom *av, t_symbol **where, void (*apply)(const char *))
{
    if (ac < 1 || !av)
        return KRO_ERR_GENERIC;
    // The name is stored before the test for running defaults, so the getter reports it even when
    // the drawing layer has not been told.
    t_symbol *s = atom_getsym(av);
    *where = s;
    if (s_setting_defaults)
        return KRO_ERR_NONE;
    // The drawing layer gets the new font at once and only the redraw is put off, so the windows
    // are drawn with the new name when refresh_windows runs. Without an object to defer on, the
    // font is still applied but no redraw is queued.
    apply(s->s_name);
    if (x)
        defer_low(x, as_method(refresh_windows), nullptr, 0, nullptr);
    return KRO_ERR_NONE;
}

kro_int get_system_fontname(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    return answer_sym(ac, av, s_system_fontname);
}

kro_int set_system_fontname(t_object *x, t_object *, kro_int ac, t_atom *av)
{
    return set_fontname(x, ac, av, &s_system_fontname, settings_draw().set_default_fontname);
}

kro_int get_fallback_fontname(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    return answer_sym(ac, av, s_fallback_fontname);
}

kro_int set_fallback_fontname(t_object *x, t_object *, kro_int ac, t_atom *av)
{
    return set_fontname(x, ac, av, &s_fallback_fontname, settings_draw().set_fallback_fontname);
}

kro_int get_twobytesourcemode(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    return answer_sym(ac, av, s_twobytesourcemode);
}

kro_int set_twobytesourcemode(t_object *, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return KRO_ERR_GENERIC;
    // Stores the symbol as given, without comparing it with the "enumvals" listed in s_extras.
    // Code that reads it must cope with a name outside that list.
    s_twobytesourcemode = atom_getsym(av);
    return KRO_ERR_NONE;
}

// ==== Drawing-layer preferences =============================================

kro_int get_nativetextrendering(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    return answer_long(ac, av, settings_draw().getnativetextrendering());
}

// Any value other than 0 turns native text rendering on.
kro_int set_nativetextrendering(t_object *, t_object *, kro_int ac, t_atom *av)
{
    return set_switch(ac, av, settings_draw().setnativetextrendering);
}

// The fraction is cut on reading only: a height of 20.7 in the drawing layer is answered as 20,
// while set_maxcharheight passes fractions on.
double maxcharheight() { return std::trunc(double(settings_draw().getmaxcharheight())); }

bool set_maxcharheight(double v)
{
    settings_draw().setmaxcharheight(float(v));
    return true;
}

// "gridsizedefault": the patcher class's default grid, two values.
kro_int get_gridsizedefault(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    // Two atoms are needed here, so answer_float can't be used. The patcher class keeps the grid,
    // and both numbers are fetched from it on each read.
    kro_int err = atom_alloc_array(2, ac, av, &alloc);
    if (err != KRO_ERR_NONE)
        return err;
    double x = 0.0, y = 0.0;
    settings_patcher().getdefaultgridsize(&x, &y);
    atom_setfloat(*av, x);
    atom_setfloat(*av + 1, y);
    return KRO_ERR_NONE;
}

kro_int set_gridsizedefault(t_object *, t_object *, kro_int ac, t_atom *av)
{
    // Both values are required. A single number is refused and not applied to both directions, so
    // the old grid stays complete.
    if (ac < 2 || !av)
        return KRO_ERR_GENERIC;
    settings_patcher().setdefaultgridsize(atom_getfloat(av), atom_getfloat(av + 1));
    return KRO_ERR_NONE;
}

// ==== Scheduler and refresh preferences =====================================

// A number preference: read gives the value, write takes a finite number
// and answers false when it refuses it.
template <double (*read)()>
kro_int get_number(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    // The read function is a template argument, which gives every number preference its own getter
    // with the signature attributes need, while the function itself stays a plain double without
    // atoms.
    return answer_float(ac, av, read());
}

template <bool (*write)(double)>
kro_int set_number(t_object *, t_object *, kro_int ac, t_atom *av)
{
    double v = 0;
    // The && matters: write runs only when a finite number was found. A missing value, a NaN and a
    // refusal by write all end in the same generic error, and the write functions that refuse do
    // so before they change anything.
    return first_number(ac, av, &v) && write(v) ? KRO_ERR_NONE : KRO_ERR_GENERIC;
}

double fixwidthratio() { return g_kro_fixwidthratio.load(); }

bool set_fixwidthratio(double v)
{
    // Rounded through float, so the ratio read back may differ slightly from the double given: 1.1
    // comes back as the nearest float to 1.1.
    g_kro_fixwidthratio = double(float(v));
    return true;
}

double refreshrate() { return g_kro_flushrate; }

// The flush interval must stay a number above 0, or the paced queue would
// never flush again.
bool set_refreshrate(double v)
{
    // The test is made on the narrowed value, because that is what gets stored. A tiny double such
    // as 1e-60 is above 0 but becomes 0 as a float, and it is refused here.
    if (!(float(v) > 0))
        return false;
    g_kro_flushrate = double(float(v));
    return true;
}

double sleep_interval() { return g_kro_sleep.load(); }

bool set_sleep_interval(double v)
{
    // Keeps the conversion below within 32 bits. The limit works on the absolute value, so
    // negative numbers in that range are accepted, and the fraction is cut toward zero: 2.7 gives
    // 2 and -2.7 gives -2.
    if (std::fabs(v) > 2147483647.0)
        return false;
    g_kro_sleep = kro_int(std::trunc(v));
    return true;
}

double timer_interval() { return g_timer_increment.load(); }

bool set_timer_interval(double v)
{
    // Written through the timer module's call and not into g_timer_increment, although the getter
    // reads that variable directly. No range is checked on this side.
    systimer_setinterval(v);
    return true;
}

double slop()
{
    double old = 0;
    // The scheduler has one call for setting and asking. The -1 asks, and the present slop arrives
    // in old.
    sched_setslop(-1, &old);
    return old;
}

bool set_slop(double v)
{
    // A negative number must not get through to sched_setslop, where slop() uses -1 to ask for the
    // value. Zero is allowed.
    if (v < 0)
        return false;
    sched_setslop(v, nullptr);
    return true;
}

kro_int get_seteventinterval(t_object *x, t_object *, kro_int *ac, t_atom **av)
{
    // This preference keeps no value of its own. It stands in front of another attribute of the
    // same object, "eventinterval", read here as a long and answered as a float.
    return answer_float(ac, av, object_attr_getlong(x, _common_symbols->s_eventinterval));
}

kro_int set_seteventinterval(t_object *x, t_object *, kro_int ac, t_atom *av)
{
    kro_int n = 0;
    if (!first_count(ac, av, &n))
        return KRO_ERR_GENERIC;
    // The interval is cut to a whole number by first_count, so 5.8 is stored as 5 and 0.5 is
    // refused. The result of setting the other attribute is passed on to the caller.
    return object_attr_setlong(x, _common_symbols->s_eventinterval, n);
}

// The scheduler's passes per poll or queue elements per tick.
using t_throttle = kro_int (*)(kro_int n, kro_int *old);

template <t_throttle throttle>
kro_int get_throttle(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    // As with the slop, -1 asks for the setting, and here it comes back as the result.
    // set_throttle can't send -1 by accident, because first_count refuses numbers below 1.
    return answer_float(ac, av, throttle(-1, nullptr));
}

template <t_throttle throttle>
kro_int set_throttle(t_object *, t_object *, kro_int ac, t_atom *av)
{
    kro_int n = 0;
    if (!first_count(ac, av, &n))
        return KRO_ERR_GENERIC;
    // The former setting is not needed, so null is passed for it.
    throttle(n, nullptr);
    return KRO_ERR_NONE;
}

// ==== The class preferences =================================================

// One preference of the class "kro". Options (style "onoff") have type
// "char" and a flag; the others hold their value in the attribute (initial
// given) or behind their getter and setter.
struct t_classpref {
    const char *name;      // attribute name, the key
    const char *type;      // attribute type
    const char *label;     // inspector label
    const char *category;  // inspector category
    const char *style;     // inspector style, or null
    kro_int flags;         // PREFERENCES_FLAGS_...
    method get, set;       // accessors, or null: the attribute holds the value
    const char *initial;   // value held by the attribute (message text), or null
    void *flag;            // the option's flag, or null; not owned
    t_notifier notify;     // the option's notifier, or null
};

// Makes one on/off row of s_classprefs. var goes into the accessors as a template argument, so it
// must be a variable with static storage, and notify must be a constant. The address is also kept
// in the row for the "optionpointer" entry; the casts strip its type and any volatile, so atomics
// fit too.
#define KRO_OPTION(name, label, category, flags, var, notify)                                          \
    {                                                                                                  \
        name, "char", label, category, "onoff", flags, as_method(option_get<var>),                      \
            as_method(option_set<var, notify>), nullptr, const_cast<void *>(static_cast<const volatile void *>(&var)), notify \
    }
// Makes a row whose value lives behind get and set. The flags are 0, so such a preference is
// visible and saved. There is no initial text, since add_classpref would then build the attribute
// without the accessors.
#define KRO_VALUE(name, type, label, category, style, get, set) \
    { name, type, label, category, style, 0, as_method(get), as_method(set), nullptr, nullptr, nullptr }

// Gives the null a type, so it can serve both as the template argument of option_set and as the
// notify field of a row.
constexpr t_notifier kNone = nullptr;

// A row takes one of two forms. With initial text, as for "default_fontname" and "export_dpi", the
// attribute itself holds the value and the accessors are null; otherwise both accessors are given.
// Filling in initial together with accessors would leave the accessors unused.
const t_classpref s_classprefs[] = {
    {"default_fontname", "symbol", "Default Font", "Font", "font", 0, nullptr, nullptr, "Arial", nullptr, nullptr},
    KRO_VALUE("default_fontsize", "float32", "Default Font Size", "Font", "enum", get_number<default_fontsize>,
              set_number<set_default_fontsize>),
    KRO_VALUE("system_fontname", "symbol", "System Font", "Font", "font", get_system_fontname, set_system_fontname),
    KRO_VALUE("fallback_fontname", "symbol", "Fallback Font", "Font", "font", get_fallback_fontname,
              set_fallback_fontname),
    {"export_dpi", "long", "Export Image Resolution (DPI)", "Interface", "enum", 0, nullptr, nullptr, "72", nullptr,
     nullptr},
    KRO_VALUE("twobytesourcemode", "symbol", "Two Byte Comment Import Encoding", "Font", "enum",
              get_twobytesourcemode, set_twobytesourcemode),
    KRO_OPTION("overdrive", "Overdrive", "Scheduler", 0, g_kro_wantpreempt, kro_overdrive),
    KRO_OPTION("allwindowsactive", "All Windows Active", "Interface", 0, s_allwindowsactive, notify_allwindowsactive),
    KRO_OPTION("autofixwidth", "Auto Fix Width", "Font", 0, s_autofixwidth, kNone),
    KRO_OPTION("segpatchcords", "Segmented Patch Cords", "Patching", 0, s_segpatchcords, kNone),
    KRO_OPTION("assistance", "Assistance Bubbles", "Assistance", 0, s_assistance, kNone),
    KRO_OPTION("layoutbubbles", "Layout Bubbles", "Assistance", 0, s_layoutbubbles, kNone),
    KRO_OPTION("kroatstartup", "Kro Window at Startup", "Windows", PREFERENCES_FLAGS_INVISIBLE, g_kro_startupwind,
               kNone),
    KRO_OPTION("filebrowseratstartup", "File Browser at Startup", "Browser", PREFERENCES_FLAGS_INVISIBLE,
               s_filebrowseratstartup, kNone),
    KRO_OPTION("floatdisplaycorrection", "Float Display Correction", "Interface", 0, g_kro_floatcorrect, kNone),
    KRO_OPTION("helpinlockedpatchers", "Help In Locked Patchers", "Assistance", 0, s_helpinlockedpatchers, kNone),
    KRO_OPTION("savedialogshowsfilelocation", "Save Dialog Shows File Location", "Interface", 0,
               g_kro_setdlgtofilepath, kNone),
    KRO_OPTION("autocompletion", "Object Box Autocompletion", "Patching", 0, s_autocompletion, kNone),
    KRO_OPTION("autoboxedit_patching", "Typing Automatically Edits Selected Box (patching mode)", "Patching", 0,
               g_kro_autoboxedit_patching, kNone),
    KRO_OPTION("autoboxedit_presentation", "Typing Automatically Edits Selected Box (presentation mode)", "Patching",
               0, g_kro_autoboxedit_presentation, kNone),
    KRO_OPTION("selecttextonclick_patching", "Edit Box on Click (patching mode)", "Patching", 0,
               g_kro_selecttextonclick_patching, kNone),
    KRO_OPTION("selecttextonclick_presentation", "Edit Box on Click (presentation mode)", "Patching", 0,
               g_kro_selecttextonclick_presentation, kNone),
    KRO_OPTION("probeenable", "Probing", "Debugging", 0, s_probeenable, kNone),
    KRO_OPTION("gridsnapdefault", "Snap to Grid (default for new patchers)", "Patching", 0, s_gridsnapdefault, kNone),
    KRO_OPTION("gridshowdefault", "Show Grid (default for new patchers)", "Patching", 0, s_gridshowdefault, kNone),
    KRO_OPTION("politeautocompletion", "Polite Autocompletion", "Patching", 0, s_politeautocompletion, kNone),
    KRO_OPTION("savewatchpoints", "Save Watchpoints in Patcher", "Debugging", 0, s_savewatchpoints, kNone),
    KRO_OPTION("disableschedstop", "Disable Scheduler Stopping", "Debugging", 0, s_disableschedstop, kNone),
    KRO_OPTION("checkencoding", "Attempt Text Encoding Conversion", "Font", 0, s_checkencoding, kNone),
    KRO_OPTION("fixwidthonfontchange", "Fix Width on Font Change", "Font", 0, s_fixwidthonfontchange, kNone),
    KRO_VALUE("nativetextrendering", "char", "Native Text Rendering", "Font", "onoff", get_nativetextrendering,
              set_nativetextrendering),
    KRO_VALUE("maxcharheightforsubpixelantialiasing", "float32", "Max Font Size for Native Subpixel Antialiasing",
              "Font", nullptr, get_number<maxcharheight>, set_number<set_maxcharheight>),
    KRO_VALUE("gridsizedefault", "float64", "Grid Size (default for new patchers)", "Patching", nullptr,
              get_gridsizedefault, set_gridsizedefault),
    KRO_VALUE("fixwidthratio", "float64", "Fix Width Ratio", "Patching", nullptr, get_number<fixwidthratio>,
              set_number<set_fixwidthratio>),
    KRO_VALUE("refreshrate", "float64", "Refresh Interval (ms)", "Scheduler", nullptr, get_number<refreshrate>,
              set_number<set_refreshrate>),
    KRO_OPTION("enablerefresh", "Enable Refresh", "Scheduler", 0, g_kro_flush, kNone),
    KRO_VALUE("setsleep", "float64", "Sleep Interval (ms)", "Scheduler", nullptr, get_number<sleep_interval>,
              set_number<set_sleep_interval>),
    KRO_VALUE("setinterval", "float64", "Scheduler Interval (ms)", "Scheduler", nullptr, get_number<timer_interval>,
              set_number<set_timer_interval>),
    KRO_VALUE("seteventinterval", "float64", "Event Interval (ms)", "Scheduler", nullptr, get_seteventinterval,
              set_seteventinterval),
    KRO_VALUE("setslop", "float64", "Scheduler Slop (ms)", "Scheduler", nullptr, get_number<slop>, set_number<set_slop>),
    KRO_VALUE("setpollthrottle", "float64", "Poll Throttle", "Scheduler", nullptr,
              get_throttle<sched_setpollthrottle>, set_throttle<sched_setpollthrottle>),
    KRO_VALUE("setqueuethrottle", "float64", "Queue Throttle", "Scheduler", nullptr,
              get_throttle<sched_setqueuethrottle>, set_throttle<sched_setqueuethrottle>),
};

#undef KRO_OPTION
#undef KRO_VALUE

// Further entries of some preferences: name, attribute, type, value text.
struct t_prefextra {
    const char *name, *attr, *type, *value;
};

// The value is text that is parsed according to type, so "72 96 150 300" becomes four atoms. The
// name must match a row of s_classprefs, because the entry is attached to that existing attribute.
const t_prefextra s_extras[] = {
    {"default_fontsize", "enumvals", "atom", "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72"},
    {"export_dpi", "enumvals", "atom", "72 96 150 300"},
    {"twobytesourcemode", "enumvals", "atom", "Autodetect Shift-JIS Macroman"},
    {"system_fontname", "nofontpanel", "long", "1"},
    {"fallback_fontname", "nofontpanel", "long", "1"},
    {"fallback_fontname", "clearitem", "long", "1"},
};

// ==== Entries of an attribute ===============================================

// The label as one symbol: quoted when it holds a space and is not quoted
// already. A label too long for the buffer keeps as many whole characters as
// fit between the quotes.
t_symbol *label_symbol(const char *label)
{
    // A label without spaces, or one that starts with a quote, is used unchanged and has no length
    // limit here.
    if (!std::strchr(label, ' ') || label[0] == '"')
        return gensym(label);
    size_t n = std::strlen(label);
    // The 3 bytes are the two quotes and the closing zero, so at most 509 bytes of label fit in
    // the 512. For a 600 byte label the cut starts at byte 509. While the byte at the cut is a
    // UTF-8 continuation byte (binary 10xxxxxx), the cut moves back, so the character that doesn't
    // fit is dropped whole.
    if (n > kLabelSize - 3) {
        n = kLabelSize - 3;
        while (n > 0 && (static_cast<unsigned char>(label[n]) & 0xC0) == 0x80)
            --n;
    }
    char quoted[kLabelSize];
    quoted[0] = '"';
    std::memcpy(quoted + 1, label, n);
    quoted[n + 1] = '"';
    quoted[n + 2] = 0;
    return gensym(quoted);
}

void add_symbol_entry(t_object *attr, const char *name, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    object_addattr_atoms(attr, name, _common_symbols->s_symbol, 0, 1, &a);
}

void add_long_entry(t_object *attr, const char *name, kro_int value)
{
    t_atom a;
    atom_setlong(&a, value);
    object_addattr_atoms(attr, name, _common_symbols->s_long, 0, 1, &a);
}

void add_object_entry(t_object *attr, const char *name, void *value)
{
    // Stores the bare address. Nothing is copied or owned, so a flag or notifier given this way
    // has to stay valid for as long as the attribute is used.
    t_atom a;
    atom_setobj(&a, value);
    object_addattr_atoms(attr, name, _common_symbols->s_object, 0, 1, &a);
}

// "category", "label", "style", "invisible" and "save" of a preference; a
// saved one is watched for changes by a document's automatic work.
void describe(t_object *attr, const char *label, const char *style, const char *category, kro_int flags)
{
    if (category)
        add_symbol_entry(attr, "category", gensym(category));
    if (label)
        add_symbol_entry(attr, "label", label_symbol(label));
    if (style)
        add_symbol_entry(attr, "style", gensym(style));
    // Visibility and saving are separate bits. "kroatstartup" is hidden from the inspector but
    // still gets "save" 1, because only PREFERENCES_FLAGS_DONTSAVE leaves that entry out.
    if (flags & PREFERENCES_FLAGS_INVISIBLE)
        add_long_entry(attr, "invisible", 1);
    // The flag is a negative one, so saving is the default: a preference defined with flags 0 is
    // written to the file and watched.
    if (!(flags & PREFERENCES_FLAGS_DONTSAVE)) {
        add_long_entry(attr, "save", 1);
        preferences_watch(attr);
    }
}

void set_accessor(t_object *attr, t_symbol *which, method fn)
{
    // Replaces one accessor of an attribute that already exists. which is the get or set symbol.
    object_method(attr, _common_symbols->s_setmethod, which, fn);
}

// The option entries of an attribute bound to flag with notify.
void describe_option(t_object *attr, void *flag, method notify)
{
    if (flag)
        add_object_entry(attr, "optionpointer", flag);
    if (notify)
        add_object_entry(attr, "notifier", reinterpret_cast<void *>(notify));
}

// Hands the value the attribute name holds now (read from the file) to set.
void pass_value(t_object *x, t_symbol *name, t_object *attr, method set)
{
    // The count and pointer start empty so that the call allocates the atoms, which then belong to
    // this function and are freed below whether or not set was called.
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) == KRO_ERR_NONE && ac > 0 && av)
        fn_cast<t_attr_setter>(set)(x, attr, ac, av);
    sysmem_freeptr(av);
}

t_object *make_option(const char *name, char *flag, method notify)
{
    // Accessors are installed only when there is a flag to read and write. Without one, both are
    // null and the attribute holds the char itself; in that case flag_option_set doesn't run, so a
    // notifier is recorded but not called by it.
    method get = flag ? as_method(flag_option_get) : nullptr, set = flag ? as_method(flag_option_set) : nullptr;
    t_object *attr = attribute_new(name, _common_symbols->s_char, 0, get, set);
    if (attr)
        describe_option(attr, flag, notify);
    return attr;
}

// ==== Inspector answers =====================================================

kro_int preferences_inspector_title(t_object *, t_symbol **title)
{
    if (title)
        *title = gensym("Preferences");
    return 0;
}

kro_int preferences_inspector_rect(t_object *, double *rect)
{
    if (rect) {
        // Fills in only the last two numbers of the rectangle. The first two keep what the caller
        // put there.
        rect[2] = 640;
        rect[3] = 360;
    }
    return 0;
}

kro_int preferences_inspector_customize(t_object *, t_object *inspector)
{
    if (!inspector)
        return 0;
    object_attr_setparse(inspector, gensym("brgba"), "0.96 0.96 0.96 1.0");
    object_attr_setparse(inspector, gensym("frgba"), "0.89 0.89 0.89 1.0");
    object_attr_setlong(inspector, gensym("name_width"), 336);
    return 0;
}

kro_int preferences_inspector_clueclass(t_object *, t_symbol **clueclass)
{
    if (clueclass)
        *clueclass = gensym("kro");
    return 0;
}

kro_int inspector_fontattr(t_object *, t_symbol **name, t_symbol **size, t_symbol **face)
{
    // Each result is optional, and a null pointer just skips that name. The answers are attribute
    // names, not the font values themselves.
    if (name)
        *name = gensym("default_fontname");
    if (size)
        *size = gensym("default_fontsize");
    if (face)
        *face = gensym("default_fontface");
    return 0;
}

struct t_inspectormethod {
    const char *name;
    method fn;
};

const t_inspectormethod s_inspector_methods[] = {
    {"inspector_rect", as_method(preferences_inspector_rect)},
    {"inspector_customize", as_method(preferences_inspector_customize)},
    {"inspector_title", as_method(preferences_inspector_title)},
    {"inspector_clueclass", as_method(preferences_inspector_clueclass)},
    {"inspector_fontattr", as_method(inspector_fontattr)},
};

void add_classpref(t_class *c, const t_classpref &p)
{
    // The initial text decides the form of the attribute. With it the value is parsed into the
    // attribute; without it the accessors of the row are used.
    t_object *attr = p.initial ? attribute_new_parse(p.name, gensym(p.type), 0, p.initial)
                               : attribute_new(p.name, gensym(p.type), 0, p.get, p.set);
    if (!attr)
        return;
    // The entries are attached while the attribute is still on its own, so it is fully described
    // by the time the class receives it. If making it failed, this one preference is skipped and
    // the others still follow.
    if (p.flag)
        describe_option(attr, p.flag, p.notify ? fn_cast<method>(p.notify) : nullptr);
    describe(attr, p.label, p.style, p.category, p.flags);
    class_addattr(c, attr);
}

}  // namespace

extern "C" {

// ==== Overdrive ==============================================================

kro_int kro_overdrive(t_object *, kro_int value)
{
    // The value may be any byte from the option, so it is made 1 or 0 before it is compared,
    // stored and shown.
    const kro_int on = value ? 1 : 0;
    if (on && g_kro_trace.load())
        return 0;  // the message debugger needs the scheduler on the main thread
    preferences_changing(gensym("overdrive"));
    // sched_preempt is told the old state and the new one, so it has to run before kro_preempt is
    // overwritten on the next line.
    sched_preempt(int16_t(kro_preempt.load()), int16_t(on));
    kro_preempt.store(on);
    sched_wake();  // the other poller takes over: it may be asleep
    // g_kro_wantpreempt is the variable behind the "overdrive" preference. option_set has already
    // written it on that path, but a direct call to this function has not, and storing it here
    // keeps the preference and the scheduler state together.
    g_kro_wantpreempt.store(int8_t(on));
    settings_window().command_setstate(gensym("overdrive"), on);
    return 0;
}

// ==== Start-up ==============================================================

void preferences_kroclass(struct mclass *c)
{
    if (!c)
        return;
    // The preferences come first, because the extra entries in the next loop are added by name to
    // attributes the class must already have.
    for (const t_classpref &p : s_classprefs)
        add_classpref(c, p);
    for (const t_prefextra &e : s_extras)
        class_attr_addattr_parse(c, e.name, e.attr, gensym(e.type), 0, e.value);
    for (const t_inspectormethod &m : s_inspector_methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
}

void preferences_defaults(void)
{
    // Set around the whole run so that set_fontname stores the two font names without calling the
    // drawing layer. The calls below go through the "kro" object; without it they return -1 and
    // change nothing.
    s_setting_defaults = true;
    preferences_setsym(sym("default_fontname"), sym("Arial"));
    preferences_setfloat(sym("default_fontsize"), 12.0);
    preferences_setsym(sym("system_fontname"), sym("Arial"));
    // The empty symbol stands for no fallback font chosen, and the getter answers the same for a
    // name that is still null.
    preferences_setsym(sym("fallback_fontname"), _common_symbols->s_empty);
    preferences_setlong(sym("export_dpi"), 72);
    preferences_setsym(sym("twobytesourcemode"), sym("Autodetect"));
    s_setting_defaults = false;
}

// ==== Defining ==============================================================

t_object *preferences_class_define(struct mclass *c, const char *name, const char *type, const char *label,
                                   const char *style, const char *category, kro_int attrflags, method get,
                                   method set, kro_int flags)
{
    if (!c || !name)
        return nullptr;
    t_object *attr = attribute_new(name, type ? gensym(type) : nullptr, attrflags, get, set);
    if (!attr)
        return nullptr;
    describe(attr, label, style, category, flags);
    // Null also comes back when the class refuses the attribute, so a caller that gets a pointer
    // knows the preference is in place.
    return class_addattr(c, attr) == KRO_ERR_NONE ? attr : nullptr;
}

t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                             const char *category, kro_int attrflags, method get, method set, kro_int flags)
{
    t_object *x = kro_object();
    if (!x || !name)
        return nullptr;
    // The attribute may exist already, for example because the preferences file was read before
    // the module defined it. It is then kept and extended, and the type and attrflags given here
    // are not used.
    t_object *attr = object_attr_get(x, gensym(name));
    const bool existed = attr != nullptr;
    if (!existed) {
        attr = attribute_new(name, type ? gensym(type) : nullptr, attrflags, get, set);
        if (!attr || object_addattr(x, attr) != KRO_ERR_NONE)
            return nullptr;
    }
    describe(attr, label, style, category, flags);
    if (existed) {
        if (set) {
            // The value must be handed over before the accessors are replaced. It is read through
            // the old ones; with the new getter in place, the read would give the module's own
            // variable and the stored value would be lost. A stored 5 thus reaches set as 5 first,
            // and later reads go to the module.
            pass_value(x, gensym(name), attr, set);
            set_accessor(attr, _common_symbols->s_set, set);
        }
        if (get)
            set_accessor(attr, _common_symbols->s_get, get);
    }
    return attr;
}

t_object *preferences_class_defineoption(struct mclass *c, const char *name, const char *label, const char *category,
                                         char *flag, method notify, kro_int flags)
{
    if (!c || !name)
        return nullptr;
    // Unlike preferences_defineoption, this form works on the class and doesn't look for a value
    // stored earlier, so the flag keeps the value the module gave it.
    t_object *attr = make_option(name, flag, notify);
    if (!attr)
        return nullptr;
    describe(attr, label, "onoff", category, flags);
    return class_addattr(c, attr) == KRO_ERR_NONE ? attr : nullptr;
}

// A value read from the file for this option before the module defined it
// is not lost: the new attribute takes it (through its flag and notifier).
t_object *preferences_defineoption(const char *name, const char *label, const char *category, char *flag,
                                   method notify, kro_int flags)
{
    t_object *x = kro_object();
    if (!x || !name)
        return nullptr;
    kro_int ac = 0;
    t_atom *stored = nullptr;
    // Copied out before the new attribute is added, because afterwards a look-up by this name
    // would reach the new attribute and its flag. preferences_define keeps the old attribute
    // instead and only swaps its accessors.
    if (object_attr_get(x, gensym(name)))
        object_attr_getvalueof(x, gensym(name), &ac, &stored);
    t_object *attr = make_option(name, flag, notify);
    if (!attr || object_addattr(x, attr) != KRO_ERR_NONE) {
        // The copy belongs to this function, so it is freed on this early way out as well as at
        // the end.
        sysmem_freeptr(stored);
        return nullptr;
    }
    describe(attr, label, "onoff", category, flags);
    // Set by name, so the value goes through the new attribute's setter: it is cut to its low
    // byte, written to the flag and reported to the notifier. With nothing stored, the flag is
    // left alone and the notifier isn't called.
    if (ac > 0 && stored)
        object_attr_setvalueof(x, gensym(name), ac, stored);
    sysmem_freeptr(stored);
    return attr;
}

// ==== Values by key =========================================================

t_symbol *preferences_getsym(t_symbol *name)
{
    t_object *k = kro_object();
    // Null means that there is no "kro" object yet or that no name was given, so callers have to
    // test before they use s_name.
    return k && name ? object_attr_getsym(k, name) : nullptr;
}

kro_int preferences_setsym(t_symbol *name, t_symbol *value)
{
    t_object *k = kro_object();
    // The -1 tells that the object doesn't exist. Otherwise the result is that of the attribute
    // call, which runs the preference's own setter where it has one.
    return k ? object_attr_setsym(k, name, value) : -1;
}

kro_int preferences_getlong(t_symbol *name)
{
    t_object *k = kro_object();
    return k && name ? object_attr_getlong(k, name) : 0;
}

kro_int preferences_setlong(t_symbol *name, kro_int value)
{
    t_object *k = kro_object();
    return k ? object_attr_setlong(k, name, value) : -1;
}

double preferences_getfloat(t_symbol *name)
{
    t_object *k = kro_object();
    double v = 0.0;
    // Asks for an array of one, and a count below 1 means that no value came back. The answer is
    // then 0.0, which a caller can't tell from a stored 0.
    if (!k || !name || object_attr_getdouble_array(k, name, 1, &v) < 1)
        return 0.0;
    return v;
}

kro_int preferences_setfloat(t_symbol *name, double value)
{
    t_object *k = kro_object();
    return k ? object_attr_setdouble_array(k, name, 1, &value) : -1;
}

char preferences_getchar(t_symbol *name)
{
    t_object *k = kro_object();
    return k && name ? char(object_attr_getchar(k, name)) : 0;
}

kro_int preferences_setchar(t_symbol *name, char value)
{
    t_object *k = kro_object();
    return k ? object_attr_setchar(k, name, value) : -1;
}

kro_int preferences_getatoms(t_symbol *name, kro_int *ac, t_atom **av)
{
    t_object *k = kro_object();
    // When the caller passes an empty count and pointer, the atoms are allocated for it and it
    // must free them with sysmem_freeptr, as pass_value does.
    return k ? object_attr_getvalueof(k, name, ac, av) : -1;
}

kro_int preferences_setatoms(t_symbol *name, kro_int ac, t_atom *av)
{
    t_object *k = kro_object();
    return k ? object_attr_setvalueof(k, name, ac, av) : -1;
}

// ==== The rest ==============================================================

kro_int preferences_attr_getnativetextrenderingtotransparentimages(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    return answer_long(ac, av, settings_draw().getnativetextrenderingtotransparentimages());
}

kro_int preferences_attr_setnativetextrenderingtotransparentimages(t_object *, t_object *, kro_int ac, t_atom *av)
{
    // Follows the same rule as set_nativetextrendering: a value other than 0 turns the switch on,
    // and a missing value is an error. The drawing layer holds the state, so nothing is stored
    // here.
    return set_switch(ac, av, settings_draw().setnativetextrenderingtotransparentimages);
}

void preferences_initialize(void) {}
void preferences_initstrings(void) {}
const char *preferences_getstring(kro_int) { return nullptr; }

}  // extern "C"
