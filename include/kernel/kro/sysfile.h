/*
 * sysfile.h - open files: one record for a platform file, a window inside a
 * platform file, or a block of memory read as if it were a file.
 *
 * Every file the system reads or writes goes through a t_filehandle. The
 * openers by name and path id (path_opensysfile, path_createsysfile, path.h)
 * allocate the record; sysfile_openhandle and sysfile_openptrsize make
 * records over memory; sysfile_close frees every kind. A record is
 * memory-backed exactly when fs_memory is not null.
 *
 * Status: every function returns a signed 16-bit status: 0 for success, -1
 * (SYSFILE_ERR_FAILED) for a failure of this module (no memory, bad argument,
 * a length beyond a memory block, a failed conversion), -39 (SYSFILE_ERR_EOF)
 * for the end of a file or window, and otherwise the platform's error code
 * (on Linux the positive errno value). Nothing here posts to the console.
 *
 * Offsets and lengths are 64-bit (t_filepos); counts of bytes in memory are
 * pointer-sized (t_ptr_size).
 *
 * Threads: a record is used by one thread at a time; nothing is locked.
 */
#ifndef KRO_SYSFILE_H
#define KRO_SYSFILE_H

#include "kro/kro_types.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* A file offset or length in bytes. */
typedef int64_t t_filepos;
/* A count of bytes in memory. */
typedef intptr_t t_ptr_size;

/* Statuses of this module (the platform's errno values are positive). */
enum {
    SYSFILE_ERR_NONE = 0,
    SYSFILE_ERR_FAILED = -1, /* no memory, bad argument, beyond a memory block, failed conversion */
    SYSFILE_ERR_EOF = -39    /* end of a file or of a window */
};

/* Flag bits of fs_flags. */
enum {
    SYSFILE_FLAG_WINDOW = 0x01,          /* fs_offset and fs_length delimit a window */
    SYSFILE_FLAG_RESOURCE_MEMORY = 0x04, /* the memory belongs to the resource owner: never freed here */
    SYSFILE_FLAG_RESOURCE_FILE = 0x08,   /* the platform file is a resource file */
    SYSFILE_FLAG_BORROWED_FILE = 0x10,   /* the platform file is borrowed (a collective's): not closed here */
    SYSFILE_FLAG_BORROWED_MEMORY = 0x20, /* the memory handle is borrowed: not freed here */
    SYSFILE_FLAG_POINTER_MEMORY = 0x40   /* fs_memory is a private one-cell handle holding the caller's address */
};

/* Positioning modes of sysfile_setpos. */
enum {
    SYSFILE_POS_START = 1,   /* from the start */
    SYSFILE_POS_END = 2,     /* from the end */
    SYSFILE_POS_CURRENT = 3  /* from the current position */
};

/* Flags of sysfile_readtextfile and sysfile_writetextfile. The first of the
 * four break bits that is set wins, in this order. Reading converts line
 * breaks only when one of them is set; writing converts them for any
 * non-zero flag word, with the native break ("\n") when none is set. */
enum {
    SYSFILE_TEXT_BREAK_NATIVE = 0x001, /* line breaks become the native break ("\r\n" on Windows, else "\n") */
    SYSFILE_TEXT_BREAK_CR = 0x002,     /* line breaks become "\r" */
    SYSFILE_TEXT_BREAK_CRLF = 0x004,   /* line breaks become "\r\n" */
    SYSFILE_TEXT_BREAK_LF = 0x008,     /* line breaks become "\n" */
    SYSFILE_TEXT_KEEP_ENCODING = 0x100, /* reading: no conversion to UTF-8, byte-order mark kept */
    SYSFILE_TEXT_ZERO_END = 0x200       /* reading: the text ends with one zero byte */
};

/* An open file. Allocated by its opener, freed by sysfile_close. */
typedef struct _filestruct {
    kro_word fs_file;      /* platform file: a file descriptor on Linux (-1 none); unused by memory records */
    uint32_t fs_flags;     /* SYSFILE_FLAG_ bits */
    t_filepos fs_offset;   /* window start in the platform file or memory block, bytes; 0 without a window */
    t_filepos fs_length;   /* window length, or the memory block's size, bytes */
    t_filepos fs_position; /* memory records only: position relative to the window start, bytes */
    t_handle fs_memory;    /* memory records: the block (owned unless flags 0x04/0x20 say); null for files */
    t_filepos fs_capacity; /* memory records over an address (0x40): bytes at that address */
    t_object *fs_object;   /* hears "fclose" when the record is closed; not owned; may be null */
} t_filestruct;

/* An open file: the record; the caller of an opener owns it until sysfile_close. */
typedef t_filestruct *t_filehandle;

/* ==== Opening and closing (exported) ===================================== */

/* A memory record over a borrowed handle: flags (0 or 0x04) plus 0x20, length
 * the handle's size, offset and position 0. 0; -1 for a null handle or out
 * pointer or no memory (*out null). The handle stays the caller's. */
int16_t sysfile_openhandle(t_handle h, kro_int flags, t_filehandle *out);
/* A memory record over size bytes at p: flags plus 0x40, length size. The
 * bytes stay the caller's and must outlive the record. 0; -1 for a null out
 * pointer, a null p with a non-zero size, a negative size or no memory. */
int16_t sysfile_openptrsize(char *p, t_ptr_size size, kro_int flags, t_filehandle *out);
/* Closes and frees the record (null: -1): memory is released as the flags
 * say, the platform file closed unless borrowed; an attached object then
 * gets "fclose" (with itself alone). Returns the status of closing the
 * platform file (0 for memory). Takes ownership of f. */
int16_t sysfile_close(t_filehandle f);
/* Attaches the object that hears "fclose" (a second call replaces the first;
 * null detaches). Not owned. 0, or -1 for a null record. */
int16_t sysfile_setobject(t_filehandle f, t_object *x);

/* ==== Reading and writing (exported) ===================================== */

/* Reads up to *count bytes at the current position into buf; *count becomes
 * the number read. Memory: cut to what is left, status 0 also at the end.
 * Window: -39 and *count 0 at or past its end; cut to its end. Plain file: a
 * read that reaches the end gives the bytes it got and -39. */
int16_t sysfile_read(t_filehandle f, t_ptr_size *count, void *buf);
/* The same, asking the platform not to keep the bytes in its cache. */
int16_t sysfile_readnocache(t_filehandle f, t_ptr_size *count, void *buf);
/* Writes *count bytes of buf at the current position; *count becomes the
 * number written. Memory records cannot be written (-1). A window is never
 * written past its end: the count is cut there and the status is -39 when
 * anything was cut. */
int16_t sysfile_write(t_filehandle f, t_ptr_size *count, const void *buf);
/* The same, asking the platform not to keep the bytes in its cache. */
int16_t sysfile_writenocache(t_filehandle f, t_ptr_size *count, const void *buf);

/* ==== Lengths and positions (exported) =================================== */

/* The length of a window or memory block, else of the platform file. */
int16_t sysfile_geteof(t_filehandle f, t_filepos *length);
/* Memory records and windows: -1 when offset plus length would pass the
 * memory block (or the window), else the length becomes length and a
 * position beyond it is pulled back to it; a window's file is never cut.
 * Plain files: the platform file's length is set. */
int16_t sysfile_seteof(t_filehandle f, t_filepos length);
/* The current position, relative to the window start for windows. */
int16_t sysfile_getpos(t_filehandle f, t_filepos *pos);
/* Moves by mode (SYSFILE_POS_...): memory records and windows clamp the
 * target to 0..length; plain files use the platform's positioning. Any other
 * mode moves nothing and gives 0. */
int16_t sysfile_setpos(t_filehandle f, kro_int mode, t_filepos offset);
/* The absolute position in the underlying file or memory block. */
int16_t sysfile_getrawpos(t_filehandle f, t_filepos *pos);
/* Sets the absolute position (memory: stored less the window offset, not
 * clamped; reads outside the block read nothing). */
int16_t sysfile_setrawpos(t_filehandle f, t_filepos pos);
/* Makes the record a window of length bytes at offset: flag 0x01, position 0,
 * the underlying position at offset. -1 for a negative offset or length, or a
 * memory window that would pass the memory block. */
int16_t sysfile_subfile(t_filehandle f, t_filepos offset, t_filepos length);

/* ==== Whole files (exported) ============================================= */

/* A new block (sysmem_newptr; caller frees with sysmem_freeptr) of the
 * record's length, filled from the current position: -1 and *p null when it
 * cannot be allocated, else the read's status (the block is the caller's
 * even when the read fails). */
int16_t sysfile_readtoptr(t_filehandle f, char **p);
/* The same into a new handle (caller frees with sysmem_freehandle). */
int16_t sysfile_readtohandle(t_filehandle f, t_handle *h);
/* Copies count bytes (0: the length of from) from the current position of
 * from to the current position of to, in pieces of at most 1024 bytes.
 * Returns 0, or the first failing status: a failed length query, read or
 * write, -1 for a short write, -39 when from ended before an explicit
 * count was copied. */
int16_t sysfile_spoolcopy(t_filehandle from, t_filehandle to, t_filepos count);

/* ==== Text files (exported) ============================================== */

/* Reads the text of f from its current position into h (the caller's handle,
 * resized to fit). limit (non-zero) caps the bytes read when no break flag
 * is set. Breaks are converted by the flags; unless 0x100, the text is made
 * UTF-8 (a UTF-8 byte-order mark is dropped, other encodings are guessed and
 * converted). 0x200 ends the handle with one zero byte after the text. The
 * text runs from the current position to the end of the file (reaching the
 * end is no failure). 0, or -1 when the handle cannot be sized, a read fails
 * (the handle is then empty) or the conversion fails (the text then stays as
 * read). Null f or h: 0, nothing done. */
int16_t sysfile_readtextfile(t_filehandle f, t_handle h, t_ptr_size limit, kro_int flags);
/* Writes the text of h (a final zero byte excluded) at the current position,
 * converting every "\r\n", "\r" and "\n" to the chosen break for non-zero
 * flags, then ends the file there. 0, or -1 when a write fails. Null f or h: 0. */
int16_t sysfile_writetextfile(t_filehandle f, t_handle h, kro_int flags);

/* ==== Platform calls (exported) ========================================== */

/* Reads or writes *count bytes at the current position of the platform file
 * (a file descriptor on Linux), asking the platform not to keep them in its
 * cache; *count becomes the bytes transferred. A read that reaches the end
 * gives -39. */
int16_t FSReadNoCache(kro_word file, t_ptr_size *count, void *buf);
int16_t FSWriteNoCache(kro_word file, t_ptr_size *count, const void *buf);

KRO_EXTERN_C_END

#endif /* KRO_SYSFILE_H */
