// sysmidi.cpp - the MIDI system: the one "sysmidi" object bound to "#SM",
// the driver plug-ins found in "mididrivers" at start-up, and the messages
// that set ports up, make and delete them and forward messages to drivers.
//
// Invariant: a port record is in exactly one list from sysmidi_createport
// until its deletion; the lists and the driver list change on the main
// thread only. Drivers are loaded at start-up and never unloaded (until the
// test-only reset). Port lookups are in midiports.cpp, the settings files in
// midiprefs.cpp, the ring in midiring.cpp.
#include "midi/sysmidi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/fileformat.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/workorigin.h"
#include "midi/midiwindowhooks.h"
#include "midi/midiring.h"
#include "files/loader_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

// Null before sysmidi_init and again after the test reset. driver_count and sysmidi_portlist test
// for that; driver_at and update_channels need it set by the time they are called.
t_sysmidi *g_sysmidi = nullptr;      // the MIDI system (also bound to "#SM"); main thread writes
static int16_t s_sysmidi_driverpath;  // folder the drivers were loaded from
// Starts at 1 and is put back to 1 by the test reset, so ids repeat from one test run to the next.
static kro_int s_sysmidi_nextid = 1;  // the id counter
static t_class *s_sysmidi_class;      // made on first use
// While this is not empty, load_drivers looks here only: neither the "mididrivers" folder nor the
// default driver is tried.
static std::string s_sysmidi_testfolder;  // tests: the drivers' folder

// Symbols made once at start-up.
static t_symbol *ps_sysmidi, *ps_hash_SM, *ps_hash_MD, *ps_hash_SM_DI, *ps_mididriverinfo, *ps_portname,
    *ps_starttimer, *ps_stoptimer, *ps_innum, *ps_createinport;

namespace {

// Default driver name: the one the settings fallback and port creation use,
// the driver of the system's own MIDI.
#ifdef _WIN32
constexpr const char *k_default_driver = "winmm";
#else
constexpr const char *k_default_driver = "alsaseq";
#endif

//==============================================================================
// Small helpers

t_mididriver *driver_at(kro_int i) { return static_cast<t_mididriver *>(linklist_getindex(g_sysmidi->s_drivers, i)); }

// Answers 0 while there is no MIDI system, which makes each_driver and acting() usable before
// sysmidi_init.
kro_int driver_count() { return g_sysmidi ? linklist_getsize(g_sysmidi->s_drivers) : 0; }

// Calls fn(driver) for every driver in list order.
template <class F>
void each_driver(F fn)
{
    // The count is read once, so a driver appended by fn during the walk is not visited.
    kro_int n = driver_count();
    for (kro_int i = 0; i < n; i++)
        fn(driver_at(i));
}

// The port of that name in the list, or null (names compared as symbols).
t_midiportinfo *port_named(t_symbol *name, int16_t input)
{
    // sysmidi_portlist answers null before sysmidi_init; that counts as an empty list here and the
    // result is null.
    t_linklist *list = sysmidi_portlist(input);
    kro_int n = list ? linklist_getsize(list) : 0;
    for (kro_int i = 0; i < n; i++) {
        auto *p = static_cast<t_midiportinfo *>(linklist_getindex(list, i));
        // gensym gives one symbol per spelling, so comparing pointers compares names. Case matters
        // here, unlike in driver_named.
        if (p->p_name == name)
            return p;
    }
    return nullptr;
}

// Walks both strings in step, folding each character to lower case.
bool same_nocase(const char *a, const char *b)
{
    for (; *a && *b; a++, b++) {
        // The casts are needed because tolower is undefined for negative values, which a plain
        // char above 127 can be.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // The loop also ends when just one string runs out, so both must be at their end. "midi"
    // against "midi2" stops at the terminator and '2', which differ, and answers false.
    return *a == *b;
}

// The first driver whose name matches without regard to case, or null.
t_mididriver *driver_named(const char *name)
{
    t_mididriver *found = nullptr;
    // each_driver cannot stop early, so the test of found keeps the first match and passes over
    // the rest. A driver without a name never matches.
    each_driver([&](t_mididriver *d) {
        if (!found && d->md_name && same_nocase(d->md_name->s_name, name))
            found = d;
    });
    return found;
}

// Each port counts for 16 channels, so three input ports make s_inchans 48. Works from the current
// list lengths, so it has to run after a list has changed.
void update_channels()
{
    g_sysmidi->s_inchans = int16_t(16 * linklist_getsize(g_sysmidi->s_inports));
    g_sysmidi->s_outchans = int16_t(16 * linklist_getsize(g_sysmidi->s_outports));
}

//==============================================================================
// Loading drivers

// Sends "setup", appends the driver, reads its settings file.
void sysmidi_adddriver(t_mididriver *d)
{
    // The driver is not in the list yet while "setup" runs. For the first driver that means
    // driver_count is still 0, so ports created now do not touch the channel counts; load_drivers
    // sets them at the end.
    object_method(d, gensym("setup"), g_sysmidi);
    linklist_append(g_sysmidi->s_drivers, d);
    // Comes last, when the driver has had its "setup" and is in the list.
    sysmidi_restoreprefs(g_sysmidi, d);
}

// Makes the driver of the file, asks it to stay; keeps it or frees it.
void try_driver(const char *file, int16_t path)
{
    char base[KRO_FILENAME_MAX];
    std::snprintf(base, sizeof base, "%s", file);
    const t_fourcc externals[] = {KRO_FOURCC('i', 'L', 'a', 'X'), KRO_FOURCC('i', 'L', 'a', 'F')};
    // The stripped name becomes the symbol given to extload, while the file itself is still passed
    // under its full name.
    fileformat_stripsuffix(base, externals, 2);
    // "#SM_DI" is bound to the system only while extload runs, so that a driver can reach the
    // system as it is being made. It is unbound before the result is tested, so a failed load
    // leaves no binding behind.
    ps_hash_SM_DI->s_thing = &g_sysmidi->s_ob;
    // The loader's path points at the driver's folder for this one load and goes back to 0
    // straight after, also when the load fails.
    loader_setpath(0, path);
    auto *d = static_cast<t_mididriver *>(extload(file, path, gensym(base), 0, nullptr));
    loader_setpath(0, 0);
    ps_hash_SM_DI->s_thing = nullptr;
    if (!d)
        return;
    // "mididriverinfo" is called before md_accept is read, since this is the driver's chance to
    // set it.
    method info = zgetfn(&d->md_ob, ps_mididriverinfo);
    if (info)
        fn_cast<void *(*)(void *)>(info)(d);
    // A driver that lacks "mididriverinfo" or leaves md_accept at 0 is freed here. It has not had
    // "setup" and is in no list, so there is nothing else to undo.
    if (!info || !d->md_accept) {
        object_free(d);
        return;
    }
    sysmidi_adddriver(d);
}

// try_folder uses this to pass over files of other types before any load is attempted.
bool driver_type(t_fourcc type)
{
    const t_fourcc types[] = {KRO_FOURCC('?', '?', '?', '?'), KRO_FOURCC('i', 'L', 'a', 'F'),
                              KRO_FOURCC('A', 'A', 'x', 'L'), KRO_FOURCC('i', 'L', 'a', 'X')};
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// Tries every driver file of the folder, in name order.
void try_folder(int16_t path)
{
    t_folderstate *state = path_openfolder(path);
    if (!state)
        return;
    // All names are gathered and the folder is closed before the first driver is loaded, so no
    // driver code runs while the folder is being read.
    std::vector<std::string> files;
    char name[KRO_FILENAME_MAX];
    t_fourcc type = 0;
    while (path_foldernextfile(state, &type, name, 0)) {
        if (driver_type(type))
            files.push_back(name);
    }
    path_closefolder(state);
    // Folder order is not fixed, so sorting makes the driver list the same at each start;
    // driver_named depends on that order when two names match. The comparison is by character
    // code, so upper-case names come before lower-case ones.
    std::sort(files.begin(), files.end());
    for (const std::string &f : files)
        try_driver(f.c_str(), path);
    s_sysmidi_driverpath = path;
}

// The folder of the default driver found in the search path, or false.
bool default_driver_folder(int16_t *path)
{
    char name[KRO_FILENAME_MAX];
    std::snprintf(name, sizeof name, "%s", k_default_driver);
    t_fourcc types[TYPELIST_SIZE];
    int16_t ntypes = 0;
    typelist_make(types, TYPELIST_EXTERNS, &ntypes);
    t_fourcc outtype = 0;
    // The call answers 0 when the file is found, and path then holds its folder. The type found is
    // not used.
    return locatefile_extended(name, path, &outtype, types, ntypes) == 0;
}

// Tries the places in turn: the test folder if one is set, otherwise "mididrivers" in the search
// path, and last the folder that holds the default driver. Needs g_sysmidi and its lists in place.
void load_drivers()
{
    int16_t path = 0;
    if (!s_sysmidi_testfolder.empty()) {
        char file[KRO_FILENAME_MAX];
        if (path_frompathname(s_sysmidi_testfolder.c_str(), &path, file) == 0)
            try_folder(path);
    } else if (path_sysnameinpath("mididrivers", &path) == 0) {
        try_folder(path);
    }
    // Reached with a count of 0 also when "mididrivers" exists but none of its files gave a driver
    // that stayed. With a test folder set this step is skipped, so a test can run without any
    // driver.
    if (driver_count() == 0 && s_sysmidi_testfolder.empty() && default_driver_folder(&path))
        try_folder(path);
    // Returning here leaves the channel counts at the 16 that sysmidi_init gave them.
    if (driver_count() == 0) {
        post("No midi driver folder or default driver");
        return;
    }
    update_channels();
}

//==============================================================================
// Messages: port settings

// Whether port messages may act (they do nothing without a driver).
bool acting() { return driver_count() > 0; }

// The symbol "innum" picks the input ports; any other symbol picks the outputs.
t_midiportinfo *port_at(t_symbol *list, kro_int index) { return sysmidi_indextoport(index, list == ps_innum); }

// A port's letter (0 none, 1 "a" .. 26 "z") and channel offset (16 bits)
// are kept only in their range: a value outside it is refused with a line,
// never cut to fit (it would be saved so).
bool letter_fits(const char *selector, kro_int value)
{
    if (value >= 0 && value <= 26)
        return true;
    // The cast matches %ld whatever the width of kro_int.
    error("%s: %ld is not a port letter (0 to 26)", selector, long(value));
    return false;
}

bool offset_fits(const char *selector, kro_int value)
{
    // For example 40000 is refused here; cut to 16 bits it would have become -25536.
    if (value >= INT16_MIN && value <= INT16_MAX)
        return true;
    error("%s: channel offset %ld out of range", selector, long(value));
    return false;
}

void *sm_abbrev(t_sysmidi *x, t_symbol *list, kro_int index, kro_int value)
{
    t_midiportinfo *p = acting() ? port_at(list, index) : nullptr;
    // The port is tested first, so a bad value for a port that does not exist prints nothing.
    if (p && letter_fits("abbrev", value)) {
        // Made before the field is written and ended by the closing brace after it, so it spans
        // the change. The assignment has to stay inside this block.
        PortChange change(p, PORT_ABBREV);
        p->p_abbrev = int16_t(value);
    }
    return nullptr;
}

void *sm_offset(t_sysmidi *x, t_symbol *list, kro_int index, kro_int value)
{
    t_midiportinfo *p = acting() ? port_at(list, index) : nullptr;
    if (p && offset_fits("offset", value)) {
        PortChange change(p, PORT_CHANOFFSET);
        p->p_chanoffset = int16_t(value);
    }
    return nullptr;
}

// Does what sm_abbrev does, but finds the port by name, so it does not depend on the port's place
// in the list.
void *sm_portabbrev(t_sysmidi *x, t_symbol *list, t_symbol *name, kro_int value)
{
    t_midiportinfo *p = acting() ? port_named(name, list == ps_innum) : nullptr;
    if (p && letter_fits("portabbrev", value)) {
        PortChange change(p, PORT_ABBREV);
        p->p_abbrev = int16_t(value);
    }
    return nullptr;
}

void *sm_portoffset(t_sysmidi *x, t_symbol *list, t_symbol *name, kro_int value)
{
    t_midiportinfo *p = acting() ? port_named(name, list == ps_innum) : nullptr;
    if (p && offset_fits("portoffset", value)) {
        PortChange change(p, PORT_CHANOFFSET);
        p->p_chanoffset = int16_t(value);
    }
    return nullptr;
}

// Stores the enabled byte, then tells the driver with the previous value.
void set_enabled(t_midiportinfo *p, kro_int value)
{
    if (!p)
        return;
    // Read before the field is overwritten, because the driver is told the old value only after
    // the change.
    kro_int previous = p->p_enabled;
    {
        // The inner block ends the PortChange before the driver is called, so "portenable" runs
        // when the change is complete.
        PortChange change(p, PORT_ENABLED);
        // Only the low byte is kept: 1 is stored as 1, 256 as 0.
        p->p_enabled = char(value & 0xFF);
    }
    object_method(p->p_driver, gensym("portenable"), p, previous);
}

void *sm_portenable(t_sysmidi *x, t_symbol *name, kro_int value, kro_int output)
{
    // output is an A_DEFLONG argument, so when it is left out it is 0 and the name is looked up
    // among the input ports.
    if (acting())
        set_enabled(port_named(name, output == 0), value);
    return nullptr;
}

void *sm_enable(t_sysmidi *x, kro_int index, kro_int value)
{
    if (acting())
        set_enabled(sysmidi_indextoport(index, 1), value);
    return nullptr;
}

void *sm_outenable(t_sysmidi *x, kro_int index, kro_int value)
{
    if (acting())
        set_enabled(sysmidi_indextoport(index, 0), value);
    return nullptr;
}

// Numbers the ports by their place in the list, replacing earlier letters and offsets. The first
// port gets letter 1 and offset 0, the third letter 3 and offset 32.
void autosetup_list(t_linklist *list)
{
    kro_int n = linklist_getsize(list);
    for (kro_int i = 0; i < n; i++) {
        auto *p = static_cast<t_midiportinfo *>(linklist_getindex(list, i));
        PortChange change(p, PORT_ABBREV | PORT_CHANOFFSET);
        p->p_abbrev = int16_t(i + 1);
        p->p_chanoffset = int16_t(16 * i);
    }
}

void *sm_autosetup(t_sysmidi *x)
{
    if (!acting())
        return nullptr;
    autosetup_list(x->s_inports);
    autosetup_list(x->s_outports);
    // Sent once, after both lists are done, so the window shows finished settings.
    kro_upcall(kro_midiwindowhooks.midisetup_invalidate);
    return nullptr;
}

void *sm_revert(t_sysmidi *x)
{
    post("sysmidi: revert");
    return nullptr;
}

void *sm_systemsetup(t_sysmidi *x)
{
    each_driver([](t_mididriver *d) { object_method(d, gensym("setupdialog")); });
    return nullptr;
}

void *open_later(void *, t_symbol *, int16_t, t_atom *)
{
    kro_upcall(kro_midiwindowhooks.midisetup_show);
    return nullptr;
}

void *sm_open(t_sysmidi *x)
{
    // The window is not opened within the "open" message itself: the call is queued and open_later
    // makes it afterwards. sysmidi_setup, by contrast, calls the hook directly.
    defer_low(x, as_method(open_later), nullptr, 0, nullptr);
    return nullptr;
}

void *sm_pclose(t_sysmidi *x)
{
    // Only the pointer is dropped; nothing is freed here.
    x->s_setupwind = nullptr;
    return nullptr;
}

void *sm_driverselect(t_sysmidi *x, t_symbol *s) { return nullptr; }

//==============================================================================
// Messages: making and deleting ports

void *sm_createport(t_sysmidi *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1) {
        error("sysmidi: %s: missing arguments", s->s_name);
        return nullptr;
    }
    if (av[0].a_type != A_SYM) {
        error("sysmidi: %s: bad arguments", s->s_name);
        return nullptr;
    }
    t_symbol *name = av[0].a_w.w_sym;
    // Only the list of the port's own direction is searched, so an input and an output may share a
    // name.
    if (port_named(name, s == ps_createinport)) {
        error("sysmidi: %s: port %s already exists", s->s_name, name->s_name);
        return nullptr;
    }
    // The second argument names the driver when it is a symbol; otherwise the default driver is
    // asked.
    const char *dname = k_default_driver;
    if (ac > 1 && av[1].a_type == A_SYM && av[1].a_w.w_sym)
        dname = av[1].a_w.w_sym->s_name;
    t_mididriver *d = driver_named(dname);
    if (!d) {
        error("sysmidi: %s: no driver %s", s->s_name, dname);
        return nullptr;
    }
    // The driver must have a method of the same name as the message. Testing it first gives a
    // clear error instead of an unanswered message.
    if (!zgetfn(&d->md_ob, s)) {
        error("sysmidi: %s: %s does not support dynamic port creation", s->s_name, d->md_name->s_name);
        return nullptr;
    }
    // The driver gets all the arguments, its own name included, and makes the port itself.
    typedmess(&d->md_ob, s, ac, av);
    // The message does not hand the new port back, so it is looked up again by name.
    if (workorigin_current())  // a port of the document's, not the user's
        sysmidi_portbydocument(port_named(name, s == ps_createinport));
    update_channels();
    return nullptr;
}

void *sm_deleteport(t_sysmidi *x, t_symbol *s, kro_int ac, t_atom *av)
{
    // One function serves both messages; the selector tells the direction.
    int16_t input = std::strcmp(s->s_name, "deleteinport") == 0;
    if (ac < 1 || av[0].a_type != A_SYM) {
        error(ac < 1 ? "sysmidi: %s: missing arguments" : "sysmidi: %s: bad arguments", s->s_name);
        return nullptr;
    }
    t_midiportinfo *p = port_named(av[0].a_w.w_sym, input);
    if (!p) {
        error("sysmidi: %s: no port %s", s->s_name, av[0].a_w.w_sym->s_name);
        return nullptr;
    }
    method del = zgetfn(&p->p_driver->md_ob, s);
    if (!del) {
        error("sysmidi: %s: driver doesn't delete ports", s->s_name);
        return nullptr;
    }
    // The driver answers through this variable. It starts at 0, so a driver that does not set it
    // counts as having refused, and the port stays.
    int16_t deleted = 0;
    fn_cast<void *(*)(void *, t_midiportinfo *, kro_int, int16_t *)>(del)(p->p_driver, p, input, &deleted);
    if (!deleted) {
        error("sysmidi: %s: port %s cannot be deleted", s->s_name, p->p_name->s_name);
        return nullptr;
    }
    // The order matters: sysmidi_portdeleting gets the record while it is still whole and listed,
    // then the record is marked, and sysmidi_deletemarked comes last. p is not used after that.
    sysmidi_portdeleting(p, input);
    p->p_delete = 1;
    sysmidi_deletemarked(input);
    return nullptr;
}

//==============================================================================
// Messages: forwarding and information

// The deferred sending of a "driver" message to one driver.
void *send_to_driver(t_object *d, t_symbol *s, int16_t ac, t_atom *av)
{
    typedmess(d, s, ac, av);
    return nullptr;
}

void *sm_driver(t_sysmidi *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1)
        return nullptr;
    if (av[0].a_type != A_SYM) {
        error("sysmidi_driver: bad message");
        return nullptr;
    }
    // Ports are opened before anything is forwarded, so drivers get the message after their
    // "openports".
    sysmidi_openports();
    t_symbol *sel = av[0].a_w.w_sym;
    each_driver([&](t_mididriver *d) {
        // Drivers without a method for the selector are skipped silently. "driver foo 1 2" reaches
        // the others as "foo" with the two arguments 1 and 2.
        if (zgetfn(&d->md_ob, sel))
            defer(d, as_method(send_to_driver), sel, int16_t(ac - 1), av + 1);
    });
    return nullptr;
}

// Sends "infolist" (7 atoms) about the port to the object bound to receiver.
void *sm_portinfo(t_sysmidi *x, t_symbol *s, t_symbol *name, t_symbol *receiver)
{
    int16_t input = std::strcmp(s->s_name, "inportinfo") == 0;
    t_midiportinfo *p = port_named(name, input);
    if (!p) {
        post("sysmidi: %s: no port %s", s->s_name, name->s_name);
        return nullptr;
    }
    // With no receiver, or nothing bound to it, the request ends quietly.
    t_object *to = receiver ? receiver->s_thing : nullptr;
    if (!to)
        return nullptr;
    t_atom a[7];
    atom_setsym(a, p->p_name);
    atom_setsym(a + 1, p->p_driver->md_name);
    atom_setlong(a + 2, p->p_id);
    atom_setlong(a + 3, p->p_abbrev);
    atom_setlong(a + 4, p->p_chanoffset);
    atom_setlong(a + 5, p->p_enabled);
    atom_setlong(a + 6, p->p_dynamic);
    typedmess(to, gensym("infolist"), 7, a);
    return nullptr;
}

// Typed methods are not passed their selector, so this wrapper supplies the one from which
// sm_portinfo reads the direction.
void *sm_inportinfo(t_sysmidi *x, t_symbol *name, t_symbol *receiver)
{
    return sm_portinfo(x, gensym("inportinfo"), name, receiver);
}

void *sm_outportinfo(t_sysmidi *x, t_symbol *name, t_symbol *receiver)
{
    return sm_portinfo(x, gensym("outportinfo"), name, receiver);
}

// Hands out the system's own list, not a copy: the caller sees later changes and must not free it.
void *sm_getinports(t_sysmidi *x) { return x->s_inports; }
void *sm_getoutports(t_sysmidi *x) { return x->s_outports; }

//==============================================================================
// The class

void *changeq_nothing(void *) { return nullptr; }

// One row of the method table. Types left out are 0, which ends the argument list: "enable" passes
// A_LONG, A_LONG, 0, 0.
struct sm_method {
    const char *name;
    method fn;
    kro_int types[4];
};

void make_class()
{
    // The class outlives the test reset, so a second sysmidi_init uses it again.
    if (s_sysmidi_class)
        return;
    s_sysmidi_class = class_new("sysmidi", nullptr, nullptr, sizeof(t_sysmidi), nullptr, 0);
    // The create and delete messages share one function per pair. They are A_GIMME so that the
    // function receives the selector and can tell input from output.
    const sm_method methods[] = {
        {"autosetup", as_method(sm_autosetup), {}},
        {"revert", as_method(sm_revert), {}},
        {"systemsetup", as_method(sm_systemsetup), {}},
        {"open", as_method(sm_open), {}},
        {"pclose", as_method(sm_pclose), {A_CANT}},
        {"abbrev", as_method(sm_abbrev), {A_SYM, A_LONG, A_LONG}},
        {"offset", as_method(sm_offset), {A_SYM, A_LONG, A_LONG}},
        {"portabbrev", as_method(sm_portabbrev), {A_SYM, A_SYM, A_LONG}},
        {"portoffset", as_method(sm_portoffset), {A_SYM, A_SYM, A_LONG}},
        {"portenable", as_method(sm_portenable), {A_SYM, A_LONG, A_DEFLONG}},
        {"enable", as_method(sm_enable), {A_LONG, A_LONG}},
        {"outenable", as_method(sm_outenable), {A_LONG, A_LONG}},
        {"driverselect", as_method(sm_driverselect), {A_DEFSYM}},
        {"createinport", as_method(sm_createport), {A_GIMME}},
        {"createoutport", as_method(sm_createport), {A_GIMME}},
        {"deleteinport", as_method(sm_deleteport), {A_GIMME}},
        {"deleteoutport", as_method(sm_deleteport), {A_GIMME}},
        {"driver", as_method(sm_driver), {A_GIMME}},
        {"inportinfo", as_method(sm_inportinfo), {A_SYM, A_SYM}},
        {"outportinfo", as_method(sm_outportinfo), {A_SYM, A_SYM}},
        {"getinports", as_method(sm_getinports), {A_CANT}},
        {"getoutports", as_method(sm_getoutports), {A_CANT}},
    };
    for (const sm_method &m : methods)
        class_addmethod(s_sysmidi_class, m.fn, m.name, m.types[0], m.types[1], m.types[2], m.types[3], 0);
    class_register(_common_symbols->s_nobox, s_sysmidi_class);
}

void make_symbols()
{
    // gensym answers the same symbol for the same name, so running this again after a test reset
    // changes nothing.
    ps_sysmidi = gensym("sysmidi");
    ps_hash_SM = gensym("#SM");
    ps_hash_MD = gensym("#MD");
    ps_hash_SM_DI = gensym("#SM_DI");
    ps_mididriverinfo = gensym("mididriverinfo");
    ps_portname = gensym("portname");
    ps_starttimer = gensym("starttimer");
    ps_stoptimer = gensym("stoptimer");
    ps_innum = gensym("innum");
    ps_createinport = gensym("createinport");
}

// A list that never frees what it holds (ports and drivers are freed here).
t_linklist *new_list()
{
    t_linklist *list = linklist_new();
    linklist_flags(list, LINKLIST_FLAG_REFERENCE);
    return list;
}

}  // namespace

//==============================================================================
// Start and stop

void sysmidi_init(void)
{
    if (g_sysmidi)
        return;
    make_symbols();
    make_class();
    auto *x = static_cast<t_sysmidi *>(object_alloc(s_sysmidi_class));
    if (!x)
        return;
    // Set before the drivers are loaded, because the helpers and the calls offered to drivers all
    // reach the lists through it.
    g_sysmidi = x;
    ps_hash_SM->s_thing = &x->s_ob;
    // One port's worth of channels, kept if no driver is found.
    x->s_inchans = x->s_outchans = 16;
    x->s_ringsize = 150000;
    // The three lists must exist before load_drivers, since a driver may create ports as soon as
    // it gets "setup".
    x->s_drivers = new_list();
    x->s_inports = new_list();
    x->s_outports = new_list();
    // The queue element is kept as an object pointer and has to be cast back before qelem_free, as
    // the test reset does.
    x->s_changeq = reinterpret_cast<t_object *>(qelem_new(x, as_method(changeq_nothing)));
    midihooks_clear();
    load_drivers();
}

void sysmidi_stop(void)
{
    if (!g_sysmidi)
        return;
    // Settings are saved before the drivers are told to stop. Nothing is freed here: ports,
    // drivers and g_sysmidi all remain.
    sysmidi_saveprefs(g_sysmidi);
    each_driver([](t_mididriver *d) { object_method(d, gensym("stop")); });
}

t_object *sysmidi_getinstance(void) { return g_sysmidi ? &g_sysmidi->s_ob : nullptr; }
kro_int sysmidi_hasdriver(void) { return driver_count() > 0; }
kro_int sysmidi_usingdriver(void) { return midiring_forcedriver() || driver_count() > 0; }
void sysmidi_setup(void) { kro_upcall(kro_midiwindowhooks.midisetup_show); }

void sysmidi_openports(void)
{
    if (!g_sysmidi || g_sysmidi->s_portsopened)
        return;
    // Set before the drivers are called, so a driver whose "openports" leads back here returns at
    // once, and the ports are opened a single time.
    g_sysmidi->s_portsopened = 1;
    each_driver([](t_mididriver *d) { object_method(d, gensym("openports")); });
}

// What a driver queues as input while it takes the output (its own loop)
// is the sender's work, not input from outside.
void sysmidi_sendbytes(t_midiportinfo *port, int16_t count, kro_int b1, kro_int b2, kro_int b3)
{
    if (!g_sysmidi || !port || !port->p_driver || !port->p_driver->md_send)
        return;
    // Has to live until md_send returns, so that input queued during the call is marked with the
    // sender's origin.
    MidiSendScope sending(workorigin_current());
    port->p_driver->md_send(port->p_driver, port, count, b1, b2, b3);
}

//==============================================================================
// Offered to drivers

t_midiportinfo *sysmidi_createport(kro_int id, kro_word refcon, t_symbol *name, t_mididriver *driver, int16_t input,
                                   kro_int flags)
{
    if (!g_sysmidi)
        return nullptr;
    // The memory is cleared, so fields not set below start at 0: no port letter, channel offset 0,
    // not marked for deletion.
    auto *p = static_cast<t_midiportinfo *>(sysmem_newptrclear(sizeof(t_midiportinfo)));
    if (!p)
        return nullptr;
    p->p_name = name;
    p->p_driver = driver;
    p->p_refcon = refcon;
    p->p_id = int16_t(id);
    p->p_enabled = (flags & MIDIPORT_ENABLED) ? 1 : 0;
    p->p_dynamic = (flags & MIDIPORT_DYNAMIC) ? 1 : 0;
    p->p_saved = (flags & MIDIPORT_SAVED) ? 1 : 0;
    p->p_reserved3 = -1;
    // From here the list holds the record, which belongs to the MIDI system and not to the driver.
    linklist_append(input ? g_sysmidi->s_inports : g_sysmidi->s_outports, p);
    // Skipped while the first driver is still in its "setup"; load_drivers then counts the
    // channels when loading is done.
    if (driver_count() > 0)
        update_channels();
    return p;
}

// Answers the counter and then raises it: 1 first, then 2.
kro_int sysmidi_uniqueid(void) { return s_sysmidi_nextid++; }

t_linklist *sysmidi_portlist(int16_t input)
{
    if (!g_sysmidi)
        return nullptr;
    return input ? g_sysmidi->s_inports : g_sysmidi->s_outports;
}

//==============================================================================
// Tests

void sysmidi_setdriverfolder_fortests(const char *folder) { s_sysmidi_testfolder = folder ? folder : ""; }

// Takes the system down so that sysmidi_init can build it again. The class, the symbols and the
// test folder are kept.
void sysmidi_reset_fortests(void)
{
    if (!g_sysmidi)
        return;
    t_sysmidi *x = g_sysmidi;
    // Ports go before drivers, because each record points to its driver.
    for (int16_t input : {int16_t(1), int16_t(0)}) {
        t_linklist *list = sysmidi_portlist(input);
        while (linklist_getsize(list) > 0) {
            // The pointer is fetched first, since taking the entry out of a reference list does
            // not free what it points to.
            void *p = linklist_getindex(list, 0);
            linklist_chuckindex(list, 0);
            sysmem_freeptr(p);
        }
    }
    while (linklist_getsize(x->s_drivers) > 0) {
        void *d = linklist_getindex(x->s_drivers, 0);
        linklist_chuckindex(x->s_drivers, 0);
        // Drivers are objects and go through object_free, while port records are plain memory and
        // go through sysmem_freeptr.
        object_free(d);
    }
    object_free(x->s_drivers);
    object_free(x->s_inports);
    object_free(x->s_outports);
    sysmidi_forgetport(nullptr);
    qelem_free(reinterpret_cast<t_qelem *>(x->s_changeq));
    // "#SM" and g_sysmidi are cleared before the object is freed, so neither is left pointing at
    // freed memory.
    ps_hash_SM->s_thing = nullptr;
    g_sysmidi = nullptr;
    object_free(x);
    s_sysmidi_nextid = 1;
    midihooks_clear();
}
