// notefilters.cpp - stripnote and sustain: filters of notes given as pitch
// (left inlet, hot) and velocity (middle inlet, cold). stripnote passes
// note-ons only; sustain holds note-offs while its switch is on and lets
// them go, most recent first, when it turns off.
//
// Output goes velocity first, then pitch. A held note is a small record on
// a stack (most recent first), freed when released, cleared or when the
// object goes.
#include <cmath>

#include "kro/classic.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "midi/midiargs.h"
#include "objects/creators.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// stripnote

struct t_stripnote {
    t_object s_ob;         // header: the pitch outlet hangs here
    kro_int s_velocity;    // stored velocity, 0 at creation
    t_outlet *s_velout;    // velocity outlet
    t_outlet *s_pitchout;  // pitch outlet
};

t_messlist *s_stripnote_class = nullptr;  // class variable; main thread

void *stripnote_int(t_stripnote *x, kro_int pitch)
{
    if (x->s_velocity == 0)
        return nullptr;
    outlet_int(x->s_velout, x->s_velocity);
    outlet_int(x->s_pitchout, pitch);
    return nullptr;
}

// A float pitch goes out alone, truncated toward zero.
void *stripnote_float(t_stripnote *x, double pitch)
{
    if (x->s_velocity != 0)
        outlet_int(x->s_pitchout, kro_int(std::trunc(pitch)));
    return nullptr;
}

void *stripnote_in1(t_stripnote *x, kro_int v)
{
    x->s_velocity = v;
    return nullptr;
}

void *stripnote_assist(t_stripnote *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" Pitch (from notein Left Outlet)", " Velocity (from notein Velocity Outlet)"};
    static const char *const outlets[] = {" Pitch", " Velocity if Note-on Message"};
    midi_assist(inlets, outlets, kind, index, text);
    return nullptr;
}

void stripnote_class()
{
    c_new(gensym("stripnote"), nullptr, sizeof(t_stripnote), 0, 0);
    addint(as_method(stripnote_int));
    addfloat(as_method(stripnote_float));
    addinx(as_method(stripnote_in1), 1);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
    addmess(as_method(stripnote_assist), "assist", A_CANT, 0);
}

//==============================================================================
// sustain

// One held note.
struct t_slink {
    kro_int l_pitch;   // the pitch
    t_slink *l_next;   // the note held before it; owned
};

struct t_sustain {
    t_object s_ob;         // header
    kro_int s_velocity;    // stored velocity
    kro_int s_on;          // sustain switch
    t_outlet *s_velout;    // velocity outlet
    t_outlet *s_pitchout;  // pitch outlet
    t_slink *s_held;       // held notes, most recent first; owned
};

t_messlist *s_sustain_class = nullptr;  // class variable; main thread

void *sustain_int(t_sustain *x, kro_int pitch)
{
    if (x->s_velocity != 0 || x->s_on == 0) {
        outlet_int(x->s_velout, x->s_velocity);
        outlet_int(x->s_pitchout, pitch);
        return nullptr;
    }
    auto *link = static_cast<t_slink *>(sysmem_newptr(sizeof(t_slink)));
    if (!link)
        return nullptr;
    link->l_pitch = pitch;
    link->l_next = x->s_held;
    x->s_held = link;
    return nullptr;
}

void *sustain_float(t_sustain *x, double pitch) { return sustain_int(x, kro_int(pitch)); }

void *sustain_in1(t_sustain *x, kro_int v)
{
    x->s_velocity = v;
    return nullptr;
}

void *sustain_clear(t_sustain *x)
{
    while (t_slink *link = x->s_held) {
        x->s_held = link->l_next;
        sysmem_freeptr(link);
    }
    return nullptr;
}

// The switch: off releases the held notes, most recent first. The stack is
// taken off the object first, so notes held meanwhile by a receiver stay.
void *sustain_in2(t_sustain *x, kro_int v)
{
    x->s_on = v;
    if (v != 0)
        return nullptr;
    t_slink *link = x->s_held;
    x->s_held = nullptr;
    while (link) {
        t_slink *next = link->l_next;
        kro_int pitch = link->l_pitch;
        sysmem_freeptr(link);
        outlet_int(x->s_velout, 0);
        outlet_int(x->s_pitchout, pitch);
        link = next;
    }
    return nullptr;
}

void *sustain_assist(t_sustain *x, void *box, kro_int kind, kro_int index, char *text)
{
    static const char *const inlets[] = {" Pitch", " Velocity", " Sustain On = 1, Off = 0"};
    static const char *const outlets[] = {" Pitch", " Velocity"};
    midi_assist(inlets, outlets, kind, index, text);
    return nullptr;
}

void sustain_free(t_sustain *x) { sustain_clear(x); }

void sustain_class()
{
    c_new(gensym("sustain"), as_method(sustain_free), sizeof(t_sustain), 0, 0);
    addint(as_method(sustain_int));
    addfloat(as_method(sustain_float));
    addinx(as_method(sustain_in1), 1);
    addinx(as_method(sustain_in2), 2);
    addmess(as_method(sustain_clear), "clear", 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
    addmess(as_method(sustain_assist), "assist", A_CANT, 0);
}

}  // namespace

void *stripnote_new(void)
{
    auto *x = static_cast<t_stripnote *>(box_obj_new(&s_stripnote_class, as_method(stripnote_class)));
    if (!x)
        return nullptr;
    intin(x, 1);
    x->s_velout = intout(x);
    x->s_pitchout = intout(x);
    return x;
}

void *sustain_new(kro_int velocity, kro_int on)
{
    auto *x = static_cast<t_sustain *>(box_obj_new(&s_sustain_class, as_method(sustain_class)));
    if (!x)
        return nullptr;
    intin(x, 2);
    intin(x, 1);
    x->s_velout = intout(x);
    x->s_pitchout = intout(x);
    x->s_velocity = velocity;
    x->s_on = on;
    x->s_held = nullptr;
    return x;
}
