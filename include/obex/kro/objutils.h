/*
 * objutils.h - small utilities for atoms and objects: copying atoms, taking
 * an object of a given class from an atom, a method lookup that answers null
 * for a missing method, and posting atoms or a dictionary on one console line.
 *
 * Any thread, except postdictionary, which makes a JSON writer (main thread
 * or the caller's own objects only).
 */
#ifndef KRO_OBJUTILS_H
#define KRO_OBJUTILS_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

KRO_EXTERN_C_END

#endif /* KRO_OBJUTILS_H */
