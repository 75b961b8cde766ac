// midiports.cpp - finding MIDI ports: by id, position, name, abbreviation
// letter, channel offset and driver word; resolving a port argument of a
// MIDI object; deleting marked ports and telling the objects that used them;
// the port listing and the port popup of a MIDI object's double-click.
//
// Invariant: every lookup answers "none" (null, 0 or -1) without the MIDI
// system, except the port counts (1) and channel counts (16), which stand
// for one port as the objects expect.
#include <cstring>
#include <string>
#include <vector>

#include "kro/console.h"
#include "kro/critical.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "midi/sysmidi.h"
#include "midi/midiwindowhooks.h"

using kro_native::fn_cast;

// Null without the MIDI system, so code that reads its members tests it first.
extern t_sysmidi *g_sysmidi;

namespace {

// Stays null until the first object registers; count_of reads a null list as empty, so a port can
// be deleted before then.
t_linklist *s_outputs = nullptr;  // objects using output ports (reference list); main thread
// When set, it is asked in place of the window hook in port_dialog.
t_sysmidi_menuchooser s_chooser = nullptr;

t_midiportinfo *port_of(t_linklist *list, kro_int i) { return static_cast<t_midiportinfo *>(linklist_getindex(list, i)); }

// Accepts a null list, so callers can loop over a list that was never made.
kro_int count_of(t_linklist *list) { return list ? linklist_getsize(list) : 0; }

// The first port of the list for which pred holds, or null.
template <class P>
t_midiportinfo *first_port(int16_t input, P pred)
{
    // The size is read once before the loop, so pred must not add or remove ports. With
    // duplicates, the lowest position wins.
    t_linklist *list = sysmidi_portlist(input);
    kro_int n = count_of(list);
    for (kro_int i = 0; i < n; i++) {
        t_midiportinfo *p = port_of(list, i);
        if (pred(p))
            return p;
    }
    return nullptr;
}

}  // namespace

//==============================================================================
// Lookups

t_midiportinfo *sysmidi_idtoport(kro_int id, int16_t input)
{
    return first_port(input, [id](t_midiportinfo *p) { return p->p_id == id; });
}

t_midiportinfo *sysmidi_data1toport(kro_word value, int16_t input)
{
    return first_port(input, [value](t_midiportinfo *p) { return p->p_data1 == value; });
}

t_midiportinfo *sysmidi_offsettoport(kro_int offset, int16_t input)
{
    return first_port(input, [offset](t_midiportinfo *p) { return p->p_chanoffset == offset; });
}

t_midiportinfo *sysmidi_abbrevtoport(int16_t abbrev, int16_t input)
{
    return first_port(input, [abbrev](t_midiportinfo *p) { return p->p_abbrev == abbrev; });
}

// Answers 0 when no port has the letter, which can't be told from a port whose id is 0;
// sysmidi_abbrevtoport gives null instead.
kro_int sysmidi_abbrevtoid(int16_t abbrev, int16_t input)
{
    t_midiportinfo *p = sysmidi_abbrevtoport(abbrev, input);
    return p ? p->p_id : 0;
}

// 0 stands both for an unknown id and for a port whose channel offset is 0.
kro_int sysmidi_idtooffset(kro_int id, int16_t input)
{
    t_midiportinfo *p = sysmidi_idtoport(id, input);
    return p ? p->p_chanoffset : 0;
}

// Position counts from 0. The range is checked here, so a negative or too large index, or a
// missing list, gives null.
t_midiportinfo *sysmidi_indextoport(kro_int index, int16_t input)
{
    t_linklist *list = sysmidi_portlist(input);
    return (index >= 0 && index < count_of(list)) ? port_of(list, index) : nullptr;
}

t_symbol *sysmidi_indextoname(kro_int index, int16_t input)
{
    t_midiportinfo *p = sysmidi_indextoport(index, input);
    return p ? p->p_name : nullptr;
}

kro_int sysmidi_porttoindex(t_midiportinfo *port, int16_t input)
{
    t_linklist *list = sysmidi_portlist(input);
    return list ? linklist_objptr2index(list, port) : -1;
}

// Calls fn with the port first and arg second, and ignores its result. The count is fixed before
// the loop, so fn must not change the list.
void sysmidi_iterate(method fn, void *arg, int16_t input)
{
    t_linklist *list = sysmidi_portlist(input);
    kro_int n = count_of(list);
    for (kro_int i = 0; i < n; i++)
        fn_cast<void *(*)(t_midiportinfo *, void *)>(fn)(port_of(list, i), arg);
}

int16_t sysmidi_numinports(void) { return g_sysmidi ? int16_t(count_of(g_sysmidi->s_inports)) : 1; }
int16_t sysmidi_numoutports(void) { return g_sysmidi ? int16_t(count_of(g_sysmidi->s_outports)) : 1; }
int16_t sysmidi_inchans(void) { return g_sysmidi ? g_sysmidi->s_inchans : 16; }
int16_t sysmidi_outchans(void) { return g_sysmidi ? g_sysmidi->s_outchans : 16; }

// Tries the exact name first, comparing symbol pointers, then a one-character symbol as an
// abbreviation letter. A port actually named "b" therefore wins over the port whose letter is b.
kro_int sysmidi_parseport(t_symbol *s, int16_t input, int16_t *abbrev, int16_t *found)
{
    *abbrev = 0;
    *found = 0;
    if (!g_sysmidi)
        return 0;
    t_midiportinfo *p = s ? first_port(input, [s](t_midiportinfo *q) { return q->p_name == s; }) : nullptr;
    if (!p && s && s->s_name[0] && !s->s_name[1]) {
        // Letters count from 1: "a" is 97 - 96 = 1 and "c" is 3. Upper case is not folded, so "A"
        // gives -31.
        int16_t letter = int16_t(static_cast<unsigned char>(s->s_name[0]) - 96);
        p = sysmidi_abbrevtoport(letter, input);
    }
    if (p) {
        *abbrev = p->p_abbrev;
        *found = 1;
        return p->p_id;
    }
    // With no match the first port's id is still returned, or 0 for an empty list; *found stays 0,
    // which tells this fallback from a real match.
    t_midiportinfo *first = sysmidi_indextoport(0, input);
    return first ? first->p_id : 0;
}

// Unlike sysmidi_parseport it has no fallback: on false, *port and *abbrev are left as they were.
// The port is looked up again by its id, which relies on ids being unique within a list.
bool sysmidi_findport(t_symbol *s, int16_t input, t_midiportinfo **port, int16_t *abbrev)
{
    int16_t a = 0, found = 0;
    kro_int id = sysmidi_parseport(s, input, &a, &found);
    if (!found)
        return false;
    *port = sysmidi_idtoport(id, input);
    *abbrev = a;
    return true;
}

// Picks what an object uses after a port is deleted: its own port if another one went, else the
// port with its letter, else the first in the list, or null if none is left.
t_midiportinfo *sysmidi_replacement(t_midiportinfo *current, t_midiportinfo *deleted, int16_t abbrev, int16_t input)
{
    if (deleted != current)
        return current;
    // 0 means no letter was given; searching for it would match a port that has no abbreviation.
    t_midiportinfo *p = abbrev ? sysmidi_abbrevtoport(abbrev, input) : nullptr;
    return p ? p : sysmidi_indextoport(0, input);
}

//==============================================================================
// Deleting ports

void sysmidi_addoutput(t_object *x)
{
    if (!s_outputs) {
        s_outputs = linklist_new();
        // The list only refers to the objects and does not own them, so they have to leave through
        // sysmidi_removeoutput.
        linklist_flags(s_outputs, LINKLIST_FLAG_REFERENCE);
    }
    linklist_append(s_outputs, x);
}

void sysmidi_removeoutput(t_object *x)
{
    if (s_outputs)
        linklist_chuckobject(s_outputs, x);
}

namespace {

// Sends selector with the port to every object of the list (a copy: an
// object may leave the list meanwhile). Objects without it are skipped.
void tell_list(t_linklist *list, t_symbol *selector, t_midiportinfo *port)
{
    std::vector<t_object *> objects;
    for (kro_int i = 0, n = count_of(list); i < n; i++)
        objects.push_back(static_cast<t_object *>(linklist_getindex(list, i)));
    for (t_object *x : objects) {
        // The method is called directly with the port pointer, so a handler for these selectors
        // must take exactly the object and the port.
        if (method fn = zgetfn(x, selector))
            fn_cast<void *(*)(void *, t_midiportinfo *)>(fn)(x, port);
    }
}

// Objects using outputs share one list, while those using inputs are spread over nine, and each of
// these is told in turn.
void tell_deleted(t_midiportinfo *port, int16_t input)
{
    if (!input) {
        tell_list(s_outputs, gensym("outportdeleted"), port);
        return;
    }
    t_symbol *sel = gensym("inportdeleted");
    for (t_linklist *list : {g_midi_notein, g_midi_polyin, g_midi_ctlin, g_midi_pgmin, g_midi_touchin,
                             g_midi_bendin, g_midi_midiin, g_midi_sysexin, g_midi_rtin})
        tell_list(list, sel, port);
}

}  // namespace

void sysmidi_deletemarked(int16_t input)
{
    t_linklist *list = sysmidi_portlist(input);
    if (!list)
        return;
    // Runs from the end, since removing entry i shifts only the entries after it, which have been
    // visited already.
    for (kro_int i = count_of(list) - 1; i >= 0; i--) {
        t_midiportinfo *p = port_of(list, i);
        if (!p->p_delete)
            continue;
        // The lock covers only the removal, so the objects' methods in tell_deleted run outside
        // it.
        critical_enter(nullptr);
        linklist_chuckindex(list, i);
        critical_exit(nullptr);
        // The port is out of the list but still allocated here: objects can compare its pointer
        // with their own, and sysmidi_replacement can't hand it back to them.
        tell_deleted(p, input);
        // The settings record is keyed by the port's address. It goes before the memory is freed,
        // or a later port at the same address would inherit it.
        sysmidi_forgetport(p);
        sysmem_freeptr(p);
    }
}

//==============================================================================
// Listing

namespace {

void list_ports(const char *title, int16_t input)
{
    post("%s", title);
    t_linklist *list = sysmidi_portlist(input);
    for (kro_int i = 0, n = count_of(list); i < n; i++) {
        t_midiportinfo *p = port_of(list, i);
        // 1 to 26 print as a to z, so 3 gives 96 + 3 = 'c'; any other value prints as '-'.
        char letter = p->p_abbrev > 0 && p->p_abbrev <= 26 ? char(96 + p->p_abbrev) : '-';
        post(" %ld -- %s (%s) %c %ld %ld %ld", long(i + 1), p->p_name->s_name, p->p_driver->md_name->s_name, letter,
             long(p->p_refcon), long(p->p_id), long(p->p_chanoffset));
    }
}

}  // namespace

void sysmidi_listinfo(void)
{
    if (!g_sysmidi)
        return;
    list_ports("input ports", 1);
    list_ports("output ports", 0);
}

//==============================================================================
// The port popup

void sysmidi_setmenuchooser(t_sysmidi_menuchooser chooser) { s_chooser = chooser; }

namespace {

// Pops the menu of port names (with "All Devices by Channel" first unless
// flags bit 0) and stores the choice in *port.
kro_int port_dialog(int16_t input, int16_t flags, t_midiportinfo **port)
{
    t_linklist *list = sysmidi_portlist(input);
    if (!g_sysmidi || count_of(list) == 0)
        return 0;
    bool all = !(flags & 1);
    std::vector<std::string> texts;
    if (all)
        texts.push_back("All Devices by Channel");
    // Number of entries ahead of the ports: 1 with the "All Devices" line, 0 without. It converts
    // between menu positions and list positions below.
    kro_int first = kro_int(texts.size());
    for (kro_int i = 0, n = count_of(list); i < n; i++)
        texts.push_back(port_of(list, i)->p_name->s_name);
    kro_int at = *port ? linklist_objptr2index(list, *port) : -1;
    // Without a current port, or with one not in the list, the top entry is checked.
    kro_int checked = at >= 0 ? first + at : 0;
    // Holds pointers into texts, so it is filled only once texts is complete; a later push_back
    // there could move the strings.
    std::vector<const char *> items;
    for (const std::string &t : texts)
        items.push_back(t.c_str());
    kro_int chosen = s_chooser ? s_chooser(items.data(), kro_int(items.size()), checked)
                               : kro_upcall(kro_midiwindowhooks.sysmidi_popupchoose, items.data(),
                                            kro_int(items.size()), checked);
    // An answer outside the menu counts as no choice: the result is 0 and *port keeps its value.
    if (chosen < 0 || chosen >= kro_int(items.size()))
        return 0;
    *port = chosen < first ? nullptr : port_of(list, chosen - first);
    // 1 means *port was set, and null there means all devices. With that line shown, item 2 stores
    // the port at position 2 - 1 = 1.
    return 1;
}

}  // namespace

// Returns 1 when a choice was stored in *port, else 0. *port must hold the current port or null on
// entry, since it sets the checked item.
kro_int sysmidi_inputdialog(t_symbol *classname, int16_t flags, t_midiportinfo **port)
{
    return port_dialog(1, flags, port);
}

kro_int sysmidi_outputdialog(t_symbol *classname, int16_t flags, t_midiportinfo **port)
{
    return port_dialog(0, flags, port);
}
