/*
 * preset.h - what an object's "preset" method calls to write its state into
 * the preset being stored by a preset box. Outside a store (nothing bound to
 * "_preset") each does nothing. Main thread.
 */
#ifndef KRO_PRESET_H
#define KRO_PRESET_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* One message of atoms made from fmt and the values ('l' long, 'f' float
 * passed as a double, 's' symbol, 'o' object; other letters skipped),
 * ended by a semicolon. By convention: the object, its class name, a
 * selector, then the arguments. */
void preset_store(const char *fmt, ...);
/* The message "<obj> <class name> set <value>". */
void preset_set(t_object *obj, kro_int value);
/* The message "<obj> <class name> int <value>". */
void preset_int(t_object *obj, kro_int value);

KRO_EXTERN_C_END

#endif
