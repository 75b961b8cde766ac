// midiprefs.cpp - the MIDI settings files: one text preference file per
// driver, "midi@<driver>.txt" in the application's preferences folder, read
// once when the driver is set up and written once at quit.
//
// A file holds "kro midi driverselect", then for every saved port of the
// driver (inputs first, each list in order) a line that makes it again when
// it was made by message, then its abbreviation, channel offset and enabled
// lines (addressed to "#SM"), then the lines the driver adds itself
// (addressed to "#MD", bound to the driver while its file is read). Any
// other message found in a file is refused, not run.
//
// What a document's automatic work changes holds for the session: the file
// keeps the user's port settings, the lines of the user's ports the work
// deleted, and leaves out the ports the work made.
//
// Main thread only, but for the record of those changes: the setting
// messages run where their sender runs (the scheduler's thread too), so the
// record is guarded by its lock.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kernel/textprefs_internal.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/textprefs.h"
#include "midi/sysmidi.h"

namespace {

// What is kept for a port whose settings a document's automatic work changed,
// or that it made.
struct t_portkept {
    t_portsettings user;      // the settings before the work's first change
    t_portsettings document;  // the settings its last change left
    bool made = false;        // the work made the port: not saved
};

// A saved port that a document's automatic work deleted: its lines stay in
// the file while no saved port of its name is there.
struct t_portgone {
    t_mididriver *driver;  // its driver; not owned
    t_symbol *name;        // its name
    int16_t input;         // its list: 1 inputs, 0 outputs
    bool dynamic;          // made by message: its file makes it again
    t_portsettings user;   // the settings the file gave it
};

std::mutex s_keptlock;                                // guards s_kept and s_gone
std::map<const t_midiportinfo *, t_portkept> s_kept;  // by port
std::vector<t_portgone> s_gone;                       // in the order deleted

t_portsettings settings_of(const t_midiportinfo *p) { return {p->p_abbrev, p->p_chanoffset, p->p_enabled}; }

// The settings of the port that its file is given: per field, the user's
// where the port still holds what the document's work left.
t_portsettings settings_to_save(const t_midiportinfo *p)
{
    t_portsettings now = settings_of(p);
    std::lock_guard<std::mutex> hold(s_keptlock);
    auto found = s_kept.find(p);
    if (found == s_kept.end())
        return now;
    const t_portkept &k = found->second;
    return {now.abbrev == k.document.abbrev ? k.user.abbrev : now.abbrev,
            now.chanoffset == k.document.chanoffset ? k.user.chanoffset : now.chanoffset,
            now.enabled == k.document.enabled ? k.user.enabled : now.enabled};
}

bool made_by_document(const t_midiportinfo *p)
{
    std::lock_guard<std::mutex> hold(s_keptlock);
    auto found = s_kept.find(p);
    return found != s_kept.end() && found->second.made;
}

constexpr const char *k_fallback_driver = "alsaseq";       // the only driver that reads the fallback file
constexpr const char *k_fallback_file = "kromidiprefs.txt";  // the settings of an earlier edition

// Whether a port of the list is written into its driver's file.
bool is_saved(const t_midiportinfo *p, const t_mididriver *driver)
{
    return p->p_driver == driver && p->p_saved && !made_by_document(p);
}

// The lines of one port: made again when it was made by message, then its
// letter, channel offset and enabled state.
void add_lines(t_binbuf *b, t_mididriver *driver, int16_t input, t_symbol *name, bool dynamic,
               const t_portsettings &saved)
{
    t_symbol *sm = gensym("#SM");
    t_symbol *list = gensym(input ? "innum" : "outnum");
    if (dynamic)
        textpreferences_addraw(b, "ssss", sm, gensym(input ? "createinport" : "createoutport"), name,
                               driver->md_name);
    textpreferences_addraw(b, "ssssl", sm, gensym("portabbrev"), list, name, kro_int(saved.abbrev));
    textpreferences_addraw(b, "ssssl", sm, gensym("portoffset"), list, name, kro_int(saved.chanoffset));
    textpreferences_addraw(b, "sssll", sm, gensym("portenable"), name, kro_int(saved.enabled),
                           kro_int(input ? 0 : 1));
}

// Adds the lines of every saved port of the driver in one list, then those
// of the saved ports a document's work deleted from it, unless a saved port
// of the name is there again.
void add_port_lines(t_binbuf *b, t_mididriver *driver, int16_t input)
{
    t_linklist *ports = sysmidi_portlist(input);
    const kro_int n = ports ? linklist_getsize(ports) : 0;
    auto port_at = [ports](kro_int i) { return static_cast<t_midiportinfo *>(linklist_getindex(ports, i)); };
    for (kro_int i = 0; i < n; i++)
        if (is_saved(port_at(i), driver))
            add_lines(b, driver, input, port_at(i)->p_name, port_at(i)->p_dynamic, settings_to_save(port_at(i)));
    std::vector<t_portgone> gone;
    {
        std::lock_guard<std::mutex> hold(s_keptlock);
        gone = s_gone;
    }
    for (const t_portgone &g : gone) {
        bool back = false;
        for (kro_int i = 0; i < n && !back; i++)
            back = port_at(i)->p_name == g.name && is_saved(port_at(i), driver);
        if (g.driver == driver && g.input == input && !back)
            add_lines(b, driver, input, g.name, g.dynamic, g.user);
    }
}

// The symbol of an atom, or null.
t_symbol *symbol_at(kro_int ac, const t_atom *av, kro_int i)
{
    return i < ac && av[i].a_type == A_SYM ? av[i].a_w.w_sym : nullptr;
}

// Whether a selector of the MIDI system sets MIDI settings: the driver
// selection, ports' letters, offsets and enabled states, dynamic ports, and
// the automatic setup (and "revert", which only says so).
bool is_setting_selector(t_symbol *selector)
{
    static const char *const settings[] = {"driverselect", "abbrev",     "offset",       "portabbrev",
                                           "portoffset",   "portenable", "enable",       "outenable",
                                           "createinport", "createoutport", "autosetup", "revert"};
    for (const char *name : settings)
        if (selector && selector == gensym(name))
            return true;
    return false;
}

// Whether a message of a settings file is a MIDI setting: one for the MIDI
// system ("#SM", or "kro midi"), or anything for the driver itself ("#MD":
// its own lines, read by its own methods).
bool is_midi_setting(kro_int ac, const t_atom *av)
{
    t_symbol *receiver = symbol_at(ac, av, 0), *selector = symbol_at(ac, av, 1);
    if (receiver == gensym("#MD"))
        return selector != nullptr;
    if (receiver == gensym("#SM"))
        return is_setting_selector(selector);
    return receiver == gensym("kro") && selector == gensym("midi") && is_setting_selector(symbol_at(ac, av, 2));
}

}  // namespace

PortChange::PortChange(t_midiportinfo *port, int fields)
    : port_(port), before_(port ? settings_of(port) : t_portsettings{}), fields_(fields)
{
}

// A change by the document's work records what it left, and the settings
// before it when it is the first; a change by the user makes the fields it
// set the user's.
PortChange::~PortChange()
{
    if (!port_)
        return;
    const t_portsettings after = settings_of(port_);
    std::lock_guard<std::mutex> hold(s_keptlock);
    if (workorigin_current()) {
        auto [k, first] = s_kept.try_emplace(port_);
        if (first)
            k->second.user = before_;
        k->second.document = after;
        return;
    }
    auto found = s_kept.find(port_);
    if (found == s_kept.end())
        return;
    t_portkept &k = found->second;
    if (fields_ & PORT_ABBREV)
        k.user.abbrev = k.document.abbrev = after.abbrev;
    if (fields_ & PORT_CHANOFFSET)
        k.user.chanoffset = k.document.chanoffset = after.chanoffset;
    if (fields_ & PORT_ENABLED)
        k.user.enabled = k.document.enabled = after.enabled;
}

void sysmidi_portbydocument(t_midiportinfo *port)
{
    std::lock_guard<std::mutex> hold(s_keptlock);
    if (port)
        s_kept[port].made = true;
}

void sysmidi_portdeleting(t_midiportinfo *port, int16_t input)
{
    if (!port)
        return;
    const t_portsettings user = settings_to_save(port);
    const bool automatic = workorigin_current() != nullptr;
    const bool keep = automatic && port->p_saved && !made_by_document(port);
    if (automatic && !keep)
        return;  // a port of the document's own
    std::lock_guard<std::mutex> hold(s_keptlock);
    std::erase_if(s_gone, [&](const t_portgone &g) { return g.name == port->p_name && g.input == input; });
    if (keep)
        s_gone.push_back({port->p_driver, port->p_name, input, port->p_dynamic != 0, user});
}

void sysmidi_forgetport(t_midiportinfo *port)
{
    std::lock_guard<std::mutex> hold(s_keptlock);
    if (port) {
        s_kept.erase(port);
    } else {
        s_kept.clear();
        s_gone.clear();
    }
}

void sysmidi_driverprefname(t_mididriver *driver, char *name)
{
    std::snprintf(name, 256, "midi@%s.txt", driver->md_name ? driver->md_name->s_name : "");
}

void sysmidi_restoreprefs(t_sysmidi *x, t_mididriver *driver)
{
    t_symbol *md = gensym("#MD");
    char name[256];
    sysmidi_driverprefname(driver, name);
    md->s_thing = &driver->md_ob;
    if (textpreferences_readsome(name, is_midi_setting) != 0 && driver->md_name &&
        std::strcmp(driver->md_name->s_name, k_fallback_driver) == 0)
        textpreferences_readsome(k_fallback_file, is_midi_setting);
    md->s_thing = nullptr;
}

void sysmidi_savedriverprefs(t_mididriver *driver, t_sysmidi *x)
{
    int16_t path = 0;
    if (preferences_path(nullptr, 1, &path) != 0)
        return;
    t_binbuf *b = textpreferences_open();
    if (!b)
        return;
    textpreferences_add(b, "sss", gensym("midi"), gensym("driverselect"), gensym(""));
    add_port_lines(b, driver, 1);
    add_port_lines(b, driver, 0);
    object_method(driver, gensym("saveprefs"), gensym("#MD"), b);
    char name[256];
    sysmidi_driverprefname(driver, name);
    textpreferences_close(b, name, path);
}

void sysmidi_saveprefs(t_sysmidi *x)
{
    for (kro_int i = 0, n = linklist_getsize(x->s_drivers); i < n; i++)
        sysmidi_savedriverprefs(static_cast<t_mididriver *>(linklist_getindex(x->s_drivers, i)), x);
}
