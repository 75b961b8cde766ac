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
// Main thread only.
#include <cstdio>
#include <cstring>

#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kernel/textprefs_internal.h"
#include "kro/atom.h"
#include "kro/textprefs.h"
#include "midi/sysmidi.h"

namespace {

constexpr const char *k_fallback_driver = "alsaseq";       // the only driver that reads the fallback file
constexpr const char *k_fallback_file = "kromidiprefs.txt";  // the settings of an earlier edition

// Adds the lines of every saved port of the driver in one list.
void add_port_lines(t_binbuf *b, t_mididriver *driver, int16_t input)
{
    t_symbol *sm = gensym("#SM");
    t_symbol *list = gensym(input ? "innum" : "outnum");
    t_linklist *ports = sysmidi_portlist(input);
    for (kro_int i = 0, n = ports ? linklist_getsize(ports) : 0; i < n; i++) {
        auto *p = static_cast<t_midiportinfo *>(linklist_getindex(ports, i));
        if (p->p_driver != driver || !p->p_saved)
            continue;
        if (p->p_dynamic)
            textpreferences_addraw(b, "ssss", sm, gensym(input ? "createinport" : "createoutport"), p->p_name,
                                   driver->md_name);
        textpreferences_addraw(b, "ssssl", sm, gensym("portabbrev"), list, p->p_name, kro_int(p->p_abbrev));
        textpreferences_addraw(b, "ssssl", sm, gensym("portoffset"), list, p->p_name, kro_int(p->p_chanoffset));
        textpreferences_addraw(b, "sssll", sm, gensym("portenable"), p->p_name, kro_int(p->p_enabled),
                               kro_int(input ? 0 : 1));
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
