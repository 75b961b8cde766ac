// binfile_internal.h - the calls of kro/binfile.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/binfile.h"

KRO_EXTERN_C_BEGIN

/*
 * Starts writing the file (name in the path): binary non-zero writes this
 * form (the header goes out at once); 0 gives the bug line "bf_opentowrite"
 * (text is written by binbuf_write instead). 0, or 1 with "%s: error %d
 * creating file" when the temporary file cannot be made, the name is longer
 * than BINFILE_NAME_MAX bytes, or a writer is open already.
 */
kro_int bf_opentowrite(const char *name, int16_t path, kro_int binary);
/* Starts a binary writer into the handle (emptied first; not owned): header
 * written, symbol table emptied. 0, or 1 when a writer is open already or
 * memory runs out. */
kro_int bf_writetohandle(t_handle h);
/* Writes one atom -> 0; -1 with the bug line "no text yet" when no binary
 * writer is open, or "bf_putatom" for an atom without an encoding (objects,
 * type 0, dollar arguments outside 0..15). */
kro_int bf_putatom(const t_atom *a);
/* Writes a long or a symbol index with the size rule: kind (BF_LONG, BF_SYM,
 * BF_DOLLSYM) for sized values, shortkind for 0..15. */
void bf_putlong(kro_int kind, kro_int shortkind, kro_int value);
/* Ends the writer -> its error code (0 when all went well; also kept in
 * g_kro_file_error). A file's temporary file then replaces the file; when
 * anything failed the temporary file is deleted and the file is untouched. */
int16_t bf_closewrite(void);
/* The writer's symbol table: emptied; the index of s (a new entry with the
 * next index when absent); freed, passing error back. */
void bs_start(void);
kro_int bs_index(t_symbol *s);
int16_t bs_quit(int16_t error);

/* Opens the file and reads its first four bytes -> the open tool file at its
 * start (caller frees), with *isnew 1 unless the fourth byte is 1; null with
 * "%s: error %d opening file", or "%s: error %d reading file" when fewer
 * than four bytes are there. */
t_toolfile *bf_chktype(const char *name, int16_t path, kro_int *isnew);
/* The same, closing the file again -> 0, or 1 after the line. */
kro_int bf_newformat(const char *name, int16_t path, kro_int *isnew);
/* The flag for a stream held in the handle -> 0 with *isnew set, or 1 when
 * the handle holds fewer than four bytes. */
kro_int bin_chktype(t_handle h, kro_int *isnew);
/* Starts the reader over the tool file, reading its four header bytes -> 0
 * (the reader takes ownership of tf and frees it in bf_closeread); 1, with
 * the bug line "bf_openfromtoolfile" and tf still the caller's, when a
 * reader is open already or the symbol table cannot be made. */
kro_int bf_openfromtoolfile(t_toolfile *tf, kro_int binary);
/* Opens the file and starts the reader -> 0, or 1 after a console line. */
kro_int bf_opentoread(const char *name, int16_t path, kro_int binary);
/* Ends the reader: frees its tool file and symbol table. */
void bf_closeread(void);
/* The next atom -> 0; -1 with type 0 at the end of the data or on a bad
 * byte (after its console line), or with the bug line "no text yet" when no
 * binary reader is open. Symbols come back as read (no conversion). */
kro_int bf_getatom(t_atom *a);
/* A value of size 1, 2 or 4 bytes; another size gives "bf_getlong: data size
 * error %d" and 0. */
kro_int bf_getlong(kro_int size);
/* The name that follows (bytes up to a 0 byte or the end of the data) as a
 * symbol; a name longer than BINFILE_SYMBOL_MAX bytes keeps its first
 * BINFILE_SYMBOL_MAX bytes. */
t_symbol *bf_getsym(void);

/* Reads the file's atoms (symbols converted from Mac Roman to UTF-8) and
 * evaluates them with the arguments -> the object made, or null ("%s: can't
 * open, error %d", "%s: can't read, out of memory"). A file of "table" and
 * longs becomes a table (tabfromhandle). */
void *bf_fastload(const char *name, int16_t path, kro_int binary, kro_int argc, t_atom *argv);
/* The same for the stream held in the first size bytes of h (size <= 0: the
 * whole handle; not owned), without name conversion or the table case and
 * without a line when memory runs out. */
void *bf_singlefast(t_handle h, kro_int size, kro_int argc, t_atom *argv);
/* Reads the longs of the open reader to its end into a new handle (*out;
 * caller frees) and their number -> 0; any other atom gives "%s: bad item in
 * file %s" (name, its printed text) and is skipped; 1 with "%s: not enough
 * space for file" when the handle cannot grow. */
kro_int bf_makehandle(t_handle *out, kro_int *count, const char *name);

KRO_EXTERN_C_END
