/*
 * fileformat.h - file kinds by suffix, and the names that plug-in files define.
 *
 * For now only the suffix of external files is known (".qzo", type 'iLaX'),
 * and no plug-in file has declared object names: names map to themselves.
 */
#ifndef KRO_FILEFORMAT_H
#define KRO_FILEFORMAT_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Removes from `name`, in place, a suffix registered for one of the types. */
void fileformat_stripsuffix(char *name, const t_fourcc *types, int16_t count);
/* Copies the file name registered for the object name into `out` (at least
 * 512 bytes) and returns 1; an unregistered name copies the object name and
 * returns 0. */
kro_int nametab_filename(char *out, t_symbol *objectname);
/* The object name a file defines: the registered one and 1, else the file
 * name without its suffix and 0. */
kro_int nametab_objectname(const char *filename, t_symbol **out);
/* Adds the object names registered for a file as aliases of the class being
 * installed. Returns 0. */
kro_int nametab_makealiases(t_symbol *filename);

KRO_EXTERN_C_END

#endif /* KRO_FILEFORMAT_H */
