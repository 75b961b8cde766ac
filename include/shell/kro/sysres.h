/*
 * sysres.h - string resources: lists of strings that plug-ins register under
 * a numeric resource id, and the n-th string of a list. A list is laid out as
 * a 16-bit count (native byte order) followed by that many length-prefixed
 * strings (one length byte, then the characters). Lists are owned by the
 * caller and must outlive the process's use of them; they are never freed.
 *
 * Main thread only.
 */
#ifndef KRO_SYSRES_H
#define KRO_SYSRES_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_SYSRES_H */
