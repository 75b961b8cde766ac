/*
 * binfile.h - the legacy binary patcher form: a compact byte stream of atoms
 * with a symbol table built on the fly.
 *
 * Stream: the header 02 00 00 00 (the little-endian word 2; a fourth byte of
 * 1 marks the older form, which is not read), then atoms to the end of the
 * data, with no count and no terminator. Each atom starts with one byte whose
 * high four bits give the kind and whose low four bits a small value or a
 * size:
 *
 *     1  long           size 1, 2 or 4; the value follows little-endian
 *                       (1 byte unsigned, 2 and 4 bytes signed)
 *     2  float          4; the 32-bit IEEE single follows, little-endian
 *     3  symbol         size; the table index follows as for a long, then the
 *                       name and a 0 byte when the index is new
 *     5  long 0..15     the value
 *     7  symbol 0..15   the index; the name follows when new
 *     9  dollar symbol with index 0..15; the name follows when new
 *    10  semicolon (A0)     11  comma (B0)     12  dollar argument 0..15
 *    13  dollar symbol  size; the index, then the name when new
 *
 * Symbols are numbered from 0 in the order in which they first occur; a new
 * symbol's index is the next free one. Values 0..15 are written in one byte,
 * 16..255 with size 1, -32768..-1 and 256..32767 with size 2, others size 4.
 *
 * One writer and one reader exist for the whole process (main thread only):
 * a second file cannot be written or read while one is open. Readers stop at
 * the first bad byte as if the data had ended, after the console line "bad
 * file byte %d"; a symbol index that refers to nothing, an over-long name or
 * a symbol table that cannot grow gives the empty symbol and that line, and
 * is never read outside the table. A file is written to a new temporary file
 * in its folder (mkstemp) that replaces the file only once it is complete.
 */
#ifndef KRO_BINFILE_H
#define KRO_BINFILE_H

#include "kro/object.h"
#include "kro/sysmem.h"
#include "kro/toolfile.h"

KRO_EXTERN_C_BEGIN

/* Longest file name the writer takes, in bytes (longer names are refused). */
#define BINFILE_NAME_MAX 255
/* Longest symbol name the reader takes, in bytes. */
#define BINFILE_SYMBOL_MAX 4095

/* The atom kinds of the stream (high four bits of an atom's first byte). */
enum {
    BF_LONG = 1,
    BF_FLOAT = 2,
    BF_SYM = 3,
    BF_SHORTLONG = 5,
    BF_SHORTSYM = 7,
    BF_SHORTDOLLSYM = 9,
    BF_SEMI = 10,
    BF_COMMA = 11,
    BF_DOLLAR = 12,
    BF_DOLLSYM = 13
};

/* ==== Writing (main thread) =============================================== */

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

/* ==== Reading (main thread) =============================================== */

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
 * symbol; a name longer than BINFILE_SYMBOL_MAX bytes gives the empty
 * symbol and a "bad file byte" line. */
t_symbol *bf_getsym(void);

/* ==== Loading (main thread) =============================================== */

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
/* No table is made from a handle of count longs (not owned): null. The
 * legacy patcher readers call it for a file of "table" and longs. */
void *tabfromhandle(char **longs, kro_int count);

KRO_EXTERN_C_END

#endif /* KRO_BINFILE_H */
