// timecode.h - the time-code classes "timein" and "timeout". The registry
// has no entry for either name, so no box makes them; their set-up and
// message bodies exist for code that makes them directly.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A new timein reporting every interval ms (0: 100); freed with freeobject. */
void *timein_new(kro_int interval);
/* A timein's reporting interval, ms. */
kro_int timein_getinterval(void *x);
/* Builds the class "timeout" and makes no object: null. */
void *timeout_new(void);
/* Time-code bits in format 0..3 (24, 25, 30, 30 frames a second, 80 bits a
 * frame) as milliseconds; other formats give 0. */
kro_int timecode_bitstoms(kro_int value, kro_int format);

KRO_EXTERN_C_END
