// creators.h - the creators of the built-in class registry (builtins.cpp)
// that are defined in their classes' own files.
//
// Each is the entry function of one or more names of the registry under its
// final name and signature; the file that builds a class defines its
// creator. Creators are called without a receiver by the registry (main
// thread). A list creator gets the name it was reached by, the count and the
// atoms (not owned); the others get their arguments converted to the entry's
// codes. Each returns the new object (owned by the caller), or null.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// legacy presets (patcher/jpreset.cpp; inlet/outlet comments: comlet_new, kro/iobox.h)
void *vpreset_new(kro_int n);
// pictures (picture.cpp)
void *picture_new(t_symbol *s, kro_int ac, t_atom *av);
// life-cycle objects (lifecycle.cpp)
void *loadbang_new(void);
void *closebang_new(void);
void *freebang_new(void);
void *active_new(void);
void *opened_new(t_symbol *type, t_symbol *file);
// console objects (consoleobj.cpp)
void *print_new(t_symbol *s, kro_int ac, t_atom *av);
void *error_new(kro_int listen);
// number storage and data objects (storage.cpp)
void *integer_new(kro_int n);
void *real_new(double f);
void *swap_new(t_symbol *s, kro_int ac, t_atom *av);
void *fswap_new(t_symbol *s, kro_int ac, t_atom *av);
void *change_new(t_symbol *s, kro_int ac, t_atom *av);
void *absval_new(t_symbol *s, kro_int ac, t_atom *av);
void *accumulate_new(t_symbol *s, kro_int ac, t_atom *av);
void *random_new(kro_int range, kro_int seed);
void *bag_new(t_symbol *mode);
void *bangbang_new(kro_int n);
// pvar (pvar.cpp)
void *pvar_new(t_symbol *s, kro_int ac, t_atom *av);
// patcher control objects (pcontrol.cpp, thispatcher.cpp)
void *pcontrol_new(t_symbol *s, kro_int ac, t_atom *av);
void *thispatcher_new(t_symbol *s, kro_int ac, t_atom *av);
// MIDI objects: channel messages, byte streams, time code, note filters
// (midi/midichannel.cpp, midistream.cpp, midiconvert.cpp, tcin.cpp, notefilters.cpp)
void *pgmin_new(t_symbol *s, kro_int ac, t_atom *av);
void *pgmout_new(t_symbol *s, kro_int ac, t_atom *av);
void *bendin_new(t_symbol *s, kro_int ac, t_atom *av);
void *bendout_new(t_symbol *s, kro_int ac, t_atom *av);
void *touchin_new(t_symbol *s, kro_int ac, t_atom *av);
void *touchout_new(t_symbol *s, kro_int ac, t_atom *av);
void *ctlin_new(t_symbol *s, kro_int ac, t_atom *av);
void *ctlout_new(t_symbol *s, kro_int ac, t_atom *av);
void *notein_new(t_symbol *s, kro_int ac, t_atom *av);
void *noteout_new(t_symbol *s, kro_int ac, t_atom *av);
void *polyin_new(t_symbol *s, kro_int ac, t_atom *av);
void *polyout_new(t_symbol *s, kro_int ac, t_atom *av);
void *midiout_new(t_symbol *s, kro_int ac, t_atom *av);
void *midiin_new(t_symbol *s, kro_int ac, t_atom *av);
void *sysexin_new(t_symbol *s, kro_int ac, t_atom *av);
void *rtin_new(t_symbol *s, kro_int ac, t_atom *av);
void *midiformat_new(kro_int channel);
void *midiparse_new(void);
void *tcin_new(t_symbol *s, kro_int ac, t_atom *av);
void *stripnote_new(void);
void *sustain_new(kro_int a, kro_int b);
// sequencing and timing (midiseq.cpp, follow.cpp, setclock.cpp)
void *seq_new(t_symbol *s, kro_int ac, t_atom *av);
void *follow_new(t_symbol *s, kro_int ac, t_atom *av);
void *setclock_new(t_symbol *s, kro_int ac, t_atom *av);
// keys (key.cpp)
void *key_new(void);
void *keyup_new(void);
// Start-up: build the "key" and "keyup" classes before any box is made.
void key_initclass(void);
void keyup_initclass(void);
// The hub outlets of each class (character, platform code, modifiers, key
// code) that the program's key entries send into; null until the class's
// first object.
extern void *g_key_keyout, *g_key_codeout, *g_key_modout, *g_key_picodeout;
extern void *g_keyup_keyout, *g_keyup_codeout, *g_keyup_modout, *g_keyup_picodeout;

KRO_EXTERN_C_END
