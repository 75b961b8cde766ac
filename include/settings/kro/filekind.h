/*
 * filekind.h - file kinds: named families of files (patchers, help files,
 * externals, ...) recognised by pairs of file suffix and four-character type.
 * Kinds form a tree: a child kind shares its parent's suffixes and types and
 * is told apart by the name of the folder holding the file. Kinds are objects
 * of class "filekind" ("nobox") and are never freed; a mapping of a suffix
 * and type, once stored, keeps its kind.
 *
 * Main thread only.
 */
#ifndef KRO_FILEKIND_H
#define KRO_FILEKIND_H

#include "kro/kro_types.h"
#include "kro/atom.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* The kind's name into *kind -> 0; without a kind "folder" (a folder in path)
 * or "file" and -1. */
kro_int filekind_getname(const char *name, int16_t path, t_symbol **kind);
/* The kind's four-character types in pair order: *count 0 and *alloc 0 first;
 * -1 when no kind has that name; 0 with count 0 and no array for a kind
 * without pairs; else a new array (caller frees with sysmem_freeptr), *alloc 1. */
kro_int filekind_getfiletypes(t_symbol *kind, kro_int *count, t_fourcc **types, char *alloc);

KRO_EXTERN_C_END

#endif /* KRO_FILEKIND_H */
