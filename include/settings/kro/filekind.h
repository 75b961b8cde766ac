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

/* Adds the mapping of suffix (".kropat") and type ("JSON") to the kind named
 * kind, made when missing; a mapping already held by another kind stays
 * there. folder: a folder name for the path cache, or null -> 0. */
kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *folder);
/* "definekind" of the "kro" object: kind name, then "@parent", "@showextension"
 * and "@folder" settings. An empty name or no arguments do nothing. */
void filekind_define(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* "dumpkinds": posts "current kind mappings:" and " <key> -> <kind>" per mapping. */
void filekind_dump(void);
/* The kind of the file name in folder path into *kind -> 0, or the error of
 * the look-up (-1) when no kind maps its suffix and type. */
kro_int filekind_getobj(const char *name, int16_t path, t_object **kind);
/* The kind's name into *kind -> 0; without a kind "folder" (a folder in path)
 * or "file" and -1. */
kro_int filekind_getname(const char *name, int16_t path, t_symbol **kind);
/* The kind's four-character types in pair order: *count 0 and *alloc 0 first;
 * -1 when no kind has that name; 0 with count 0 and no array for a kind
 * without pairs; else a new array (caller frees with sysmem_freeptr), *alloc 1. */
kro_int filekind_getfiletypes(t_symbol *kind, kro_int *count, t_fourcc **types, char *alloc);
/* The value of attribute attr of the kind (atoms allocated as by
 * object_attr_getvalueof when *av is null) -> 0, or -1 when no kind has that name. */
kro_int filekind_getproperty(t_symbol *kind, t_symbol *attr, kro_int *ac, t_atom **av);
/* The file's type as a four-character text symbol (empty when undecided) and
 * its lower-case suffix as the file-format table gives it -> 0. */
kro_int filekind_gettypeandsuffix(const char *name, int16_t path, t_symbol **type, t_symbol **suffix);

KRO_EXTERN_C_END

#endif /* KRO_FILEKIND_H */
