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

/* ==== Loading (main thread) =============================================== */

/* No table is made from a handle of count longs (not owned): null. The
 * legacy patcher readers call it for a file of "table" and longs. */
void *tabfromhandle(char **longs, kro_int count);

KRO_EXTERN_C_END

#endif /* KRO_BINFILE_H */
