/*
 * plughost.h - the entry points of the plug-in host interface: start-up and
 * shutdown calls that have nothing to do in this program, the host's option
 * words, and keys handed in by a host. Main thread only.
 */
#ifndef KRO_PLUGHOST_H
#define KRO_PLUGHOST_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Do nothing: the program starts and ends its own subsystems. */
void milf_init(void);
void plug_init(void);
void plug_free(void);
/* The host's option words: only stored and read back. */
void plug_setoptions(kro_int audio, kro_int midi, kro_int extra);
void plug_getoptions(kro_int *audio, kro_int *midi, kro_int *extra);
/* A key in the classic form (character in the low byte, key code in the
 * next, all ones for none) sent to the "key" objects' outlets: 1, or 0 when
 * there is none (nothing sent). */
kro_int plug_dokey(kro_int key, kro_int ignored, kro_int modifiers);
/* A key pressed or released, sent to the "key" and "keyup" objects: 1 when
 * one of their outlets exists, else 0 (nothing sent). Modifiers: command 1,
 * shift 2, control 4, option 8, caps lock 256. */
kro_int kro_unicodekeydown(kro_int character, kro_int platformkeycode, kro_int modifiers, kro_int keycode);
kro_int kro_unicodekeyup(kro_int character, kro_int platformkeycode, kro_int modifiers, kro_int keycode);

KRO_EXTERN_C_END

#endif /* KRO_PLUGHOST_H */
