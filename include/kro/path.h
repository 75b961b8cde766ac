/*
 * path.h - finding files in the search path.
 *
 * The search path is not built yet: nothing is found.
 */
#ifndef KRO_PATH_H
#define KRO_PATH_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Finds a file by name among the given types (count 0: any) in the search
 * path: 0 when found, with the path id and type set (the name may be replaced
 * by the name of the file found); non-zero when not found. */
int16_t locatefile_extended(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count);

KRO_EXTERN_C_END

#endif /* KRO_PATH_H */
