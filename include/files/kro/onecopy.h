/*
 * onecopy.h - single-copy loading: a patcher file opened this way is loaded
 * only once; asking again brings the open one forward. Also the box class
 * "onecopy", a marker that old patchers carry (its objects do nothing).
 *
 * Main thread.
 */
#ifndef KRO_ONECOPY_H
#define KRO_ONECOPY_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Loads the patcher file unless a top-level window shows it already, and
 * sends the result "vis" -> that object, or null when nothing was loaded. */
void *onecopy_fileload(const char *name, int16_t path);

KRO_EXTERN_C_END

#endif /* KRO_ONECOPY_H */
