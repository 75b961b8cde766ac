/*
 * toolfile.h - tool files: buffered byte readers and writers over an open
 * file or a memory handle.
 *
 * A tool file is an object of a classic class with the empty name (made on
 * first use); freeobject (or object_free) ends it through toolfile_free. Four
 * kinds exist:
 *
 *     file reader     toolfile_new(name, path, 0): reads through a 512-byte buffer
 *     file writer     toolfile_new(name, path, type): writes through the buffer
 *     memory reader   toolfile_fromhandle: reads the bytes of a handle in place
 *     memory writer   toolfile_tohandle: appends to a handle through the buffer
 *
 * and toolfile_burp turns a file reader into a memory reader over a new
 * handle holding the rest of the file. A reader that reached its end keeps
 * answering -1 until it is repositioned; a writer's failed write keeps its
 * status in the error field. Nothing here posts to the console.
 *
 * Threads: main thread (one thread at a time per tool file).
 */
#ifndef KRO_TOOLFILE_H
#define KRO_TOOLFILE_H

#include "kro/object.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* Bytes of the staging buffer of file readers and of all writers. */
#define TOOLFILE_BUFSIZE 512

/* A tool file. */
typedef struct _toolfile {
    t_object t_ob;                          /* header (class with the empty name) */
    t_filehandle t_file;                    /* the open file; null over memory; owned unless t_memmode */
    int16_t t_eof;                          /* 1 once reading has reached the end */
    int16_t t_writing;                      /* 1 for a writer, 0 for a reader */
    int16_t t_path;                         /* path id the file was opened in (0 over memory) */
    unsigned char *t_cursor;                /* next byte to read or write (into t_buf or the handle's data) */
    unsigned char *t_dataend;               /* readers: end of the valid bytes */
    unsigned char *t_bufend;                /* writers: end of t_buf */
    unsigned char t_buf[TOOLFILE_BUFSIZE];  /* staging buffer of file readers and of all writers */
    int16_t t_err;                          /* status of the last failed write, 0 when none */
    int16_t t_readfailed;                   /* 1 after a read with a non-zero status: the next refill ends */
    t_handle t_mem;                         /* memory readers and writers: the handle (not owned, except
                                               the one toolfile_burp made, freed by toolfile_freedata) */
    int8_t t_savedlock;                     /* memory readers: the handle's lock state before it was locked */
    int16_t t_memmode;                      /* 1 over memory (or turned into memory by toolfile_burp) */
} t_toolfile;

/* The last file error of the tool files and of the binary patcher writer
 * (the status of a failed open, creation or close). Main thread. */
extern int16_t g_kro_file_error;

/* ==== Making tool files (exported unless said) ============================ */

/* type non-zero: creates (or empties) the file of that type and opens it for
 * writing; type 0: opens the existing file for reading. Null when the file
 * cannot be opened or created (g_kro_file_error says why) or memory runs out;
 * nothing is posted. Caller frees with freeobject. */
t_toolfile *toolfile_new(const char *name, int16_t path, t_fourcc type);

/* ==== Reading (exported unless said) ====================================== */

/* The next byte (0..255), or -1 at the end (and for a writer or null). */
kro_int toolfile_getc(t_toolfile *x);
/* Reads up to count bytes into buf -> how many came. */
kro_int toolfile_fread(t_toolfile *x, void *buf, kro_int count);

/* ==== Writing (exported unless said) ====================================== */

/* Writes the bytes one by one -> count, or the number written before the
 * first failure. */
kro_int toolfile_fwrite(t_toolfile *x, const void *bytes, kro_int count);

KRO_EXTERN_C_END

#endif /* KRO_TOOLFILE_H */
