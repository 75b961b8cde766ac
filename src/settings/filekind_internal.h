// filekind_internal.h - the calls of kro/filekind.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/filekind.h"

KRO_EXTERN_C_BEGIN

/* "definekind" of the "kro" object: kind name, then "@parent", "@showextension"
 * and "@folder" settings. An empty name or no arguments do nothing. */
void filekind_define(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* "dumpkinds": posts "current kind mappings:" and " <key> -> <kind>" per mapping. */
void filekind_dump(void);
/* The kind of the file name in folder path into *kind -> 0, or the error of
 * the look-up (-1) when no kind maps its suffix and type. */
kro_int filekind_getobj(const char *name, int16_t path, t_object **kind);

/* The value of attribute attr of the kind (atoms allocated as by
 * object_attr_getvalueof when *av is null) -> 0, or -1 when no kind has that name. */
kro_int filekind_getproperty(t_symbol *kind, t_symbol *attr, kro_int *ac, t_atom **av);
/* The file's type as a four-character text symbol (empty when undecided) and
 * its lower-case suffix as the file-format table gives it -> 0. */
kro_int filekind_gettypeandsuffix(const char *name, int16_t path, t_symbol **type, t_symbol **suffix);

KRO_EXTERN_C_END

// Calls of kro/filekind.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Adds the mapping of suffix (".kropat") and type ("JSON") to the kind named
 * kind, made when missing; a mapping already held by another kind stays
 * there. folder: a folder name for the path cache, or null -> 0. */
kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *folder);

KRO_EXTERN_C_END
