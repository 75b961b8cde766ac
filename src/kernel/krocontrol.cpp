// krocontrol.cpp - the class "kro", its one instance bound to the symbol
// "kro", the quit messages and the reply convention of the query messages.
//
// The class's 237 messages are added in one fixed order (s_kro_order); their
// bodies live in the family files (krocontrol_internal.h says which); a
// program without the rooms above holds only the kernel's families and
// leaves the other messages out. While
// the messages are added, a sticky "undocumented" 1 is copied onto every
// method object; the documented messages are then set to 0, and "dspstatus",
// added after the sticky entry is gone, carries no such attribute at all.
// Invariant: s_kro_class is set only once the class is registered, and the
// symbol "kro" is bound to the instance (or to nothing) for the life of the
// process.
#include "kernel/krocontrol_internal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/tick_internal.h"
#include "kernel/outlet_record.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/loadbang.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kernel/graphicshooks.h"
#include "kernel/settingsupcalls.h"
#include "kernel/windowhooks.h"
#include "kernel/loadbang_internal.h"
#include "kernel/symbol_internal.h"

using kro_native::as_method;

t_class *s_kro_class = nullptr;

//==============================================================================
// The order in which the messages join the class, and their documentation.

// Every message, in registration order ("dspstatus", the last, is added
// after the sticky "undocumented" entry is removed).
static const char *const s_kro_order[] = {
    "debug", "set", "v2", "int", "stop", "bpatcher", "counter", "goto", "reset", "size", "preempt",
    "checkpreempt", "pupdate", "quitnow", "quit", "clean", "write", "start", "granularity", "interval",
    "sendinterval", "hidemenubar", "showmenubar", "kroinwmenu", "takedump", "paths", "externs", "modifiers",
    "enabledspstatus", "boxcolor", "getboxcolor", "refresh", "setcontext", "usecontext", "pathtest",
    "sendapppath", "midilist", "setsleep", "getsleep", "seteventinterval", "geteventinterval", "setslop",
    "getslop", "setpollthrottle", "getpollthrottle", "setqueuethrottle", "getqueuethrottle", "objectfile",
    "fileformat", "midi", "setoption", "system", "getsystem", "runtime", "getruntime", "setkrowindowsize",
    "setfinderwindowsize", "setcollwindowsize", "setsearchpath", "setsearchpath_nonrecursive", "sethelppath",
    "setactionpath", "definesniffer", "macsmartquotes", "fontmap", "genericfontmap", "savefontmap",
    "genericsavefontmap", "fontinfo", "fontinfomake", "fontinfomakecode", "oblist", "findertest",
    "printsymvalue", "notypeinfo", "printthreads", "printqueue", "launchbrowser", "htmlref", "launch_browser",
    "html_ref", "refreshrate", "getrefreshrate", "enablerefresh", "getenablerefresh", "setdefaultpatcherwidth",
    "getdefaultpatcherwidth", "setdefaultpatcherheight", "getdefaultpatcherheight", "setencrypt", "hidecursor",
    "showcursor", "movecursor", "portenforce", "crash", "debugbreak", "openfile", "openfilefront", "tinge",
    "showtinge", "notify", "closefile", "buildcollective", "shortcut", "setfloatkrowindow", "getfloatkrowindow",
    "setmirrortoconsole", "getmirrortoconsole", "within_freeobject", "autoboxedit", "autoboxedit_patching",
    "autoboxedit_presentation", "selecttextonclick_patching", "selecttextonclick_presentation",
    "getautoboxedit", "getautoboxedit_patching", "getautoboxedit_presentation",
    "getselecttextonclick_patching", "getselecttextonclick_presentation", "fixwidthratio", "getfixwidthratio",
    "importfontscale", "getimportfontscale", "useslowbutcompletesearching", "setdlgtofilepath",
    "getsetdlgtofilepath", "setdialogpath", "enablepathcache", "getenablepathcache", "recentfile",
    "updatepath", "dumpxpcolls", "flange", "formats", "userprefcfminstall", "disablecfmobjects", "test2floats",
    "test3floats", "test4floats", "test5floats", "newpatcher", "newjpatcher", "newtable", "newtimeline",
    "template", "runtime_newtext", "newtext", "about", "newfromclipboard", "open", "openastext", "jopen",
    "openrecent", "midisetup", "resume", "optionsdirty", "newobjectlist", "editor", "traceenable",
    "tracedisable", "tracestep", "tracecontinue", "traceabort", "tracepause", "traceautostep",
    "removeallwiretaps", "extra", "hidesubs", "showfloatinspector", "hidefloatinspector", "krowindow",
    "window", "closeall", "cascade", "tilehorizontally", "tilevertically", "minimizeall", "restoreall",
    "bringalltofront", "listrecent", "listtemplates", "listcolors", "listfonts", "listeditors", "listwindows",
    "listextras", "listclippings", "updatecommand", "updatemenu", "snaptogrid", "preferences", "debugpanel",
    "filepreferences", "defaults", "listskinfiles", "db.filter", "db.flushorphans", "db.reset", "db.update",
    "db.object_addinternal", "db.object_typed", "db.addobjectmetadata", "db.addmetadata", "db.exportmetadata",
    "db.importmetadata", "newfilebrowser", "db.disable", "db.log", "showdebugger", "showmatrixprobe",
    "showclue", "showwiretaps", "jargon", "definejargon", "killjargon", "showdoc", "opendoc", "openweb",
    "docintro", "docnew", "doctesting", "shortcuts", "keycommands", "kroindex", "wovindex", "dvnindex",
    "definekind", "dumpkinds", "definecommand", "lookupcommand", "favoritefont", "makeamp", "refgen",
    "ref_generate", "getpattr_separator", "testdialog", "dspstatus",
};

// Messages whose "undocumented" attribute is set to 0.
static const char *const s_kro_documented[] = {
    "debug", "size", "preempt", "checkpreempt", "pupdate", "quit", "clean", "interval", "sendinterval",
    "hidemenubar", "showmenubar", "kroinwmenu", "paths", "externs", "refresh", "sendapppath", "setsleep",
    "getsleep", "seteventinterval", "geteventinterval", "setslop", "getslop", "setpollthrottle",
    "getpollthrottle", "setqueuethrottle", "getqueuethrottle", "objectfile", "fileformat", "midi", "system",
    "getsystem", "runtime", "getruntime", "notypeinfo", "launchbrowser", "htmlref", "refreshrate",
    "getrefreshrate", "enablerefresh", "getenablerefresh", "setdefaultpatcherwidth", "getdefaultpatcherwidth",
    "setdefaultpatcherheight", "getdefaultpatcherheight", "hidecursor", "showcursor", "openfile", "closefile",
    "buildcollective", "fixwidthratio", "getfixwidthratio", "enablepathcache", "getenablepathcache",
};

// Messages whose "undocumented" attribute is set to 1 explicitly.
static const char *const s_kro_undocumented[] = {"makeamp", "refgen", "ref_generate"};

template <size_t N>
static bool listed(const char *const (&names)[N], const char *name)
{
    for (const char *n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

//==============================================================================
// Replies of the query messages.

t_object *kro_bound_object(t_symbol *s) { return symbol_boundobject(s); }

static void reply(t_symbol *s, t_symbol *selector, kro_int ac, t_atom *av)
{
    if (t_object *to = kro_bound_object(s))
        typedmess(to, selector, ac, av);
}

void kro_reply_long(t_symbol *s, kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    reply(s, _common_symbols->s_int, 1, &a);
}

void kro_reply_float(t_symbol *s, double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    reply(s, _common_symbols->s_float, 1, &a);
}

void kro_reply_list(t_symbol *s, kro_int ac, t_atom *av) { reply(s, _common_symbols->s_list, ac, av); }

t_symbol *kro_platform_name(void) { return gensym("linux"); }

//==============================================================================
// The instance.

kro_int serialno(void)
{
    tick_catchup();  // a sleeping tick's skipped ticks count
    return g_kro_serialno.load();
}

kro_int kro_attr_setactivewindow(t_object *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (x)
        reinterpret_cast<t_kro *>(x)->k_activewindow =
            (ac > 0 && av && av[0].a_type == A_OBJ) ? static_cast<t_object *>(atom_getobj(av)) : nullptr;
    return 0;
}

t_object *kro_new(void)
{
    if (!s_kro_class)
        return nullptr;
    auto *x = static_cast<t_kro *>(object_alloc(s_kro_class));
    if (!x)
        return nullptr;
    x->k_activewindow = nullptr;
    x->k_eventinterval = 2;
    return &x->k_ob;
}

//==============================================================================
// Quit.

kro_int kro_doquit(void)
{
    kro_upcall(kro_windowhooks.wind_quit);
    return 0;
}

// kro_doquit in the shape of a deferred call.
// The colour attribute's setter of the graphics room, through its up-call.
static kro_int kro_attr_setrgba(t_object *o, t_object *attr, kro_int argc, t_atom *argv)
{
    return kro_upcall(kro_graphicshooks.jgraphics_attr_setrgba, o, attr, argc, argv);
}

static void *doquit_deferred(t_object *, t_symbol *, kro_int, t_atom *)
{
    kro_doquit();
    return nullptr;
}

// The quit sequence frees every patcher, so asked for from patcher code it
// waits for the low-priority queue: freeing the patcher whose box is still
// sending would leave that box running in freed memory.
kro_int kro_inpatchercode(void) { return outlet_nesting() > 0 || loadbang_running() ? 1 : 0; }

// "quit" (atoms ignored): the quit sequence on the main thread.
static kro_int kro_quit(t_object *x, t_symbol *, kro_int, t_atom *)
{
    if (kro_inpatchercode())
        defer_low(x, as_method(doquit_deferred), nullptr, 0, nullptr);
    else
        defer(x, as_method(doquit_deferred), nullptr, 0, nullptr);
    return 0;
}

// "quitnow" (atoms ignored): the quit sequence at once (from patcher code,
// as soon as that code has finished).
static kro_int kro_quitnow(t_object *x, t_symbol *, kro_int, t_atom *)
{
    if (kro_inpatchercode()) {
        defer_low(x, as_method(doquit_deferred), nullptr, 0, nullptr);
        return 0;
    }
    return kro_doquit();
}

// "clean": no window's patcher counts as modified any more.
static kro_int kro_clean(t_object *)
{
    kro_upcall(kro_windowhooks.wind_allclean);
    return 0;
}

const KroMethod krocontrol_methods[] = {
    {"quitnow", as_method(kro_quitnow), {A_GIMME}},
    {"quit", as_method(kro_quit), {A_GIMME}},
    {"clean", as_method(kro_clean), {}},
    {nullptr, nullptr, {}},
};

//==============================================================================
// The class.

// The families, the kernel's first, then those the rooms above added.
static std::vector<const KroMethod *> &families()
{
    static std::vector<const KroMethod *> tables = {krocontrol_methods, krosettings_methods};
    return tables;
}

void krocontrol_addfamily(const KroMethod *table)
{
    auto &tables = families();
    if (table && std::find(tables.begin(), tables.end(), table) == tables.end())
        tables.push_back(table);
}

// The table entries of every message by name (the first entry of a name
// wins, as a walk over the tables in order would find it).
static std::unordered_map<std::string_view, const KroMethod *> method_index()
{
    std::unordered_map<std::string_view, const KroMethod *> index;
    for (const KroMethod *table : families())
        for (const KroMethod *m = table; m->name; m++)
            index.emplace(m->name, m);
    return index;
}

static void krocontrol_add_method(t_class *c, const KroMethod *m)
{
    const char *t = m->types;
    class_addmethod(c, m->fn, m->name, t[0], t[1], t[2], t[3], t[4], t[5], 0);
}

// Sets the method object's "undocumented" to value.
static void set_undocumented(t_class *c, const char *name, const char *value)
{
    if (t_object *mo = class_getmethod_object(c, gensym(name)))
        object_addattr_parse(mo, "undocumented", _common_symbols->s_long, 0, value);
}

static void add_methods(t_class *c)
{
    t_object *sticky = attribute_new_parse("undocumented", _common_symbols->s_long, 0, "1");
    if (sticky)
        class_sticky(c, _common_symbols->s_sticky_method, gensym("undocumented"), sticky);
    const auto index = method_index();
    for (const char *name : s_kro_order) {
        if (std::strcmp(name, "dspstatus") == 0)
            class_sticky_clear(c, _common_symbols->s_sticky_method, gensym("undocumented"));
        const auto found = index.find(name);
        if (found == index.end())
            continue;  // its family is not in this program
        const KroMethod *m = found->second;
        krocontrol_add_method(c, m);
        if (listed(s_kro_documented, name))
            set_undocumented(c, name, "0");
        else if (listed(s_kro_undocumented, name))
            set_undocumented(c, name, "1");
    }
}

// The setter method of attr becomes fn (the getter stays the default).
static void set_setter(t_object *attr, method fn)
{
    object_method(attr, _common_symbols->s_setmethod, _common_symbols->s_set, fn);
}

// An attribute of one value at its field; users may not set it unless
// usercanset.
static t_object *field_attr(const char *name, t_symbol *type, size_t offset, bool usercanset)
{
    return attr_offset_new(name, type, usercanset ? 0 : ATTR_FLAG_NOUSERSET, nullptr, nullptr, kro_int(offset));
}

// Adds a field attribute with its "default" (when given) and "invisible" 1.
static void add_plain_attr(t_class *c, const char *name, t_symbol *type, size_t offset, const char *def,
                           bool usercanset)
{
    class_addattr(c, field_attr(name, type, offset, usercanset));
    if (def)
        class_attr_addattr_parse(c, name, "default", type, 0, def);
    class_attr_addattr_parse(c, name, "invisible", _common_symbols->s_long, 0, "1");
}

static kro_int eventinterval_changing(t_object *, t_object *, kro_int, t_atom *)
{
    kro_settingchanging("seteventinterval");
    return 0;
}

static void add_attributes(t_class *c)
{
    const auto *cs = _common_symbols;
    t_object *active = field_attr("activewindow", cs->s_object, offsetof(t_kro, k_activewindow), false);
    object_addattr_format(active, "invisible", cs->s_long, 0, "l", 1);
    class_addattr(c, active);
    set_setter(active, as_method(kro_attr_setactivewindow));

    add_plain_attr(c, "fontpanelfontname", cs->s_symbol, offsetof(t_kro, k_fontpanelfontname), "Arial", false);
    add_plain_attr(c, "fontpanelfontsize", cs->s_float32, offsetof(t_kro, k_fontpanelfontsize), "12", false);
    add_plain_attr(c, "fontpanelfontface", cs->s_char, offsetof(t_kro, k_fontpanelfontface), "0", false);

    t_object *color = attr_offset_array_new("fontpanelfontcolor", cs->s_float64, 4, ATTR_FLAG_NOUSERSET, nullptr,
                                            nullptr, 0, kro_int(offsetof(t_kro, k_fontpanelfontcolor)));
    class_addattr(c, color);
    set_setter(color, as_method(kro_attr_setrgba));
    class_attr_addattr_parse(c, "fontpanelfontcolor", "paint", cs->s_long, 0, "1");
    class_attr_addattr_parse(c, "fontpanelfontcolor", "default", cs->s_float64, 0, "0. 0. 0. 1.");
    class_attr_addattr_parse(c, "fontpanelfontcolor", "invisible", cs->s_long, 0, "1");

    add_plain_attr(c, "quitting", cs->s_long, offsetof(t_kro, k_quitting), "0", false);
    add_plain_attr(c, "eventinterval", cs->s_long, offsetof(t_kro, k_eventinterval), nullptr, true);
    // Its value is the saved preference "seteventinterval": setting it by
    // name is a change of that preference too.
    if (t_object *interval = class_attr_get(c, gensym("eventinterval")))
        attr_addfilterset_proc(interval, as_method(eventinterval_changing));
}

void kro_initclass(void)
{
    if (s_kro_class)
        return;
    t_class *c = class_new("kro", as_method(kro_new), nullptr, kro_int(sizeof(t_kro)), nullptr, A_CANT, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_kro, k_obex)));
    add_methods(c);
    add_attributes(c);
    kro_upcall(kro_settingsupcalls.preferences_kroclass, c);
    if (class_register(_common_symbols->s_nobox, c) == 0)
        s_kro_class = c;
}

void kro_settingchanging(const char *key)
{
    kro_upcall(kro_settingsupcalls.preferences_changing, gensym(key));
}

void krocontrol_init(void)
{
    if (s_kro_class)
        return;
    kro_initclass();
    t_object *x = kro_new();
    if (x)
        x = object_register(_common_symbols->s_nobox, symbol_unique(), x);
    _common_symbols->s_kro->s_thing = x;
    kro_upcall(kro_settingsupcalls.preferences_defaults);
}
