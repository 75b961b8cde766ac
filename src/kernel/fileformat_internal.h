// fileformat_internal.h - the calls of kro/fileformat.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/fileformat.h"

KRO_EXTERN_C_BEGIN

/* The code of the symbol's first four characters, padded with spaces (a null
 * symbol gives four spaces). */
void fileformat_symtofiletype(t_symbol *s, t_fourcc *type);
/* The symbol of the code's four characters with trailing spaces removed. */
void fileformat_filetypetosym(t_fourcc type, t_symbol **s);
/* The four characters and a zero byte into out (5 bytes). */
void fileformat_typetostring(t_fourcc type, char *out);

/* The compound suffix from the next-to-last '.' to the end (".kroref.xml" for
 * "a.kroref.xml"); empty when the name has fewer than two dots. Same size. */
void fileformat_suffix2(const char *name, char *suffix);

/*
 * Adds an entry: suffix (with its dot), type (its text as a code), nosub (1:
 * stripping leaves this suffix unless forced), description (or null / the
 * empty symbol) and kind name. Builds the tables first when missing; an
 * entry of the same suffix (ignoring case) and type is not added twice; all
 * entries of a suffix become ambiguous when there is more than one. Unless
 * kind is null or the empty symbol, the file kind also hears of it
 * (filekind_add). 0, or -2 for a null suffix or type.
 */
kro_int fileformat_add(t_symbol *suffix, t_symbol *type, kro_int nosub, t_symbol *description, t_symbol *kind);
/* Not exported. The "kro" object's "fileformat": suffix, type, optional
 * nosub (0), optional description and kind name (the empty symbol); fewer
 * than two leading symbols do nothing. */
void fileformat_addmess(void *x, t_symbol *s, kro_int ac, t_atom *av);

/* Not exported. The "kro" object's "definesniffer": a first atom that is a
 * symbol (the type), then one pattern element per atom: "*" any byte, another
 * symbol its first character's byte, an integer its value (0..255; others
 * are any byte), anything else any byte. Installed with the pattern test. */
void fileformat_definesniffer(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* Not exported. The "kro" object's "formats": one console line per entry,
 * "%s -> %s, nosub %ld, ambiguous %d". */
void fileformat_printlist(void);
/* Start-up step: the tables and the built-in entries and tests, once. */
void fileformat_init(void);

/* The type of the suffix's first entry, or 0. */
t_fourcc fileformat_suffixtotype(t_symbol *suffix);
/* The description of the suffix's first entry, or null. Not owned. */
t_symbol *fileformat_suffixtodesc(t_symbol *suffix);
/* 1 when the suffix is registered and its first entry's nosub is 0. */
kro_int fileformat_subok(t_symbol *suffix);
/* Every suffix registered for the type, in table order, into suffixes. *count
 * is the array's capacity on entry (0 or less: FILEFORMAT_MAX_TYPESUFFIXES,
 * never more) and the number delivered on return. 1 when more suffixes were
 * registered than delivered, else 0. */
kro_int fileformat_typetosuffix(t_fourcc type, t_symbol **suffixes, kro_int *count);
/* Not exported. 1 when the suffix has more than one entry (ambiguous),
 * else 0. */
kro_int fileformat_suffixambiguous(t_symbol *suffix);
/* Not exported. The first description registered for the type (a suffix
 * entry of that type with a description), or null. Not owned. */
t_symbol *fileformat_typetodesc(t_fourcc type);
/* 1 when the name has no suffix or its suffix is registered for the type. */
kro_int fileformat_suffixcouldmap(const char *name, t_fourcc type);
/* The name's suffix, lower-cased, when registered for one of the types, else
 * empty; a matching ".xml" gives way to the compound suffix (see the file
 * kinds' rules). With no types the answer is empty. suffix:
 * FILEFORMAT_SUFFIX_MAX bytes. */
void fileformat_typesuffix(const char *name, char *suffix, const t_fourcc *types, int16_t count);
/* Removes, in place, the suffix fileformat_typesuffix finds, unless that
 * suffix's first entry has nosub 1 and force is 0. No types: nothing. */
void fileformat_stripsuffixnosub(char *name, const t_fourcc *types, int16_t count, kro_int force);

/* 0 when the tables are missing or the name has no suffix; else 1 with the
 * type of the lowered suffix (0 when unregistered). */
kro_int fileformat_type(const char *name, t_fourcc *type);
/* Splits the name at its last '.' (not at position 0): base gets the part
 * before it (the whole name without a dot; base must hold strlen(name) + 1
 * bytes). 1 with the type when the suffix's first entry has one of the types
 * (tried from the last to the first), else 0 and type 0. */
kro_int fileformat_match(const char *name, const t_fourcc *types, int16_t count, char *base, t_fourcc *type);
/* strcmp of a and b; when they differ and types are given, a without its
 * suffix for those types is compared with b instead. */
kro_int fileformat_strcmp(const char *a, const char *b, const t_fourcc *types, int16_t count);

/* fileformat_filetype_foldertest with the folder test on. */
kro_int fileformat_filetype(const char *name, int16_t path, t_fourcc *type, const t_fourcc *types, int16_t count,
                            kro_int sniff);
/* The type of the file name in the path: by folder status (folders are
 * 'fold'), by suffix, and by content when sniff is non-zero and the suffix
 * is ambiguous, missing or unregistered. 1 when a type was decided, else 0. */
kro_int fileformat_filetype_foldertest(const char *name, int16_t path, t_fourcc *type, const t_fourcc *types,
                                       int16_t count, kro_int sniff, kro_int foldertest);

/* The same for a legacy file specification: always 0 here. */
kro_int fileformat_specispkg(const void *filespec);
/* 1 for 'APPL' (the application's document types mark no package here). */
kro_int fileformat_typeisfolder(t_fourcc type);

/* Start-up: the two tables, once (also made by the first registration). */
void nametab_init(void);
/*
 * The "kro" object's "objectfile": the object name is defined by the file
 * (name with or without suffix); help defaults to the file name when null or
 * empty. Replaces an earlier entry of the object name and joins the file's
 * list. 0, -2 for a null object or file name, -1 when memory runs out.
 */
kro_int nametab_add(t_symbol *objectname, t_symbol *filename, t_symbol *helpname);

/* The registered help name into out (512 bytes) and 1, else "" and 0. */
kro_int nametab_helpname(char *out, t_symbol *objectname);
/* The first object name registered for the file (its name without a plug-in
 * or patcher suffix) and 1, else that base name as a symbol and 0. */
kro_int nametab_objectname(const char *filename, t_symbol **out);
/* The number of names the file answers to: its registered object names plus
 * one (1 for an unregistered file). */
kro_int nametab_objectcount(const char *filename);
/* Name n of that sequence: a registered name and 1 for n below their count;
 * else the base file name, with 1 when n equals the count and is not 0. */
kro_int nametab_objectname_index(const char *filename, kro_int n, t_symbol **out);
/* Adds each object name registered for the file (without suffix) that is not
 * a loaded "box" class (ignoring case) as an alias of the class being
 * installed. Returns 0. */
kro_int nametab_makealiases(t_symbol *filename);

KRO_EXTERN_C_END
