// xpcoll_internal.h - what the collective modules share: the chunk being
// read, the writer's building blocks and the record's life. The format is
// xpcollformat.cpp; the volumes, entries and loading are xpcoll.cpp; the
// public part is include/files/kro/xpcoll.h. Main thread only.
#pragma once

#include <string>

#include "kro/linklist.h"
#include "kro/xpcoll.h"
// Calls of kro/xpcoll.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Start-up: the volume counter, the list, the content test for 'qz@c' and
 * the temporary folder for bundles written out of collectives. */
void xpcoll_init(void);
/* Quit: open collectives are not closed; the temporary folder goes
 * (xpcoll_deltempfiles). */
void xpcoll_close(void);
/* Makes the temporary folder for bundles, new in the run's private
 * temporary folder (xpcoll_createtempfolder), and lets libraries there be
 * found (xpcoll_addtemppathtosearchpath). */
void xpcoll_inittemppath(void);
/* Removes the temporary folder with everything this run wrote into it, then
 * the run's private temporary folder when it is left empty. */
void xpcoll_deltempfiles(void);
/* Windows: appends the temporary folder to "path", so that libraries
 * written out of a collective are found when an external that needs them
 * loads. Linux: nothing. */
void xpcoll_addtemppathtosearchpath(void);
/* The debug flag: the directory reader writes its progress to standard output. */
void xpcoll_setdebug(kro_int flag);
/* Whether path is the temporary folder of bundles. */
kro_int xpcoll_istemppath(int16_t path);
/* The name of the temporary folder for the application identifier: "%s-qzt"
 * of the part after its last ".", cut to 19 characters when longer than 20.
 * out holds 256 bytes. */
void xpcoll_tempfoldername(const char *identifier, char *out);
/* Makes the temporary folder afresh in the program's private temporary
 * folder, with the marker file "oobo". */
void xpcoll_createtempfolder(void);

t_xpcoll *xpcoll_newfile(t_symbol *name, int16_t path, int16_t perm);
t_xpcoll *xpcoll_newresfile(t_symbol *name, int16_t path);

/* Closes the record's file. */
int16_t xpcoll_closefile(t_xpcoll *x);

t_xpcoll *xpcoll_fromvolid(int16_t volid);
/* The first open collective holding a visible entry with that key. */
t_xpcoll *xpcoll_fromname(t_symbol *key);
/* The first entry with that key that is not a resource entry; the same with
 * the type equal too (0: any). */
t_xpcentry *xpcoll_getnamedentry(t_xpcoll *x, t_symbol *key);
t_xpcentry *xpcoll_gettypenamedentry(t_xpcoll *x, t_symbol *key, t_fourcc type);
kro_int xpcoll_hasname(t_xpcoll *x, t_symbol *key, t_fourcc type);
/* Every entry whose key begins with prefix, in list order, in a new array
 * (caller frees with sysmem_freeptr); *count 0 and no array when none. */
void xpcoll_getmatchingentries(t_xpcoll *x, t_symbol *prefix, t_xpcentry ***out, kro_int *count);
/* The lookup of the file search: name in volume vol (0: the first open
 * collective holding it) with a type of the list (count 0: any): 0 and the
 * volume and type, else -1. */
int16_t xpcoll_filesearch(const char *name, int16_t vol, int16_t *outvol, t_fourcc *outtype,
                          const t_fourcc *types, int16_t count);

int16_t xpcoll_gettype(const char *name, int16_t vol, const t_fourcc *types, int16_t count,
                       struct _fileinfo *info);
/* 1 when vol is a resource collective. */
kro_int xpcoll_sourcetype(const char *ignored, int16_t vol);
/* The resource collective using a resource file (none here). */
t_xpcoll *xpcoll_resfile(int16_t refnum);
/* 0 and the collective's file name (256 bytes), or -1. */
int16_t xpcoll_voltoname(int16_t vol, char *name);

/* Opens the entry name of volume vol as a read-only file handle. */
int16_t xpcoll_openfile(const char *name, int16_t vol, t_filehandle *out);
/* Opens the entry as a file handle over its window of the collective's file
 * (or memory); the handle holds a reference on x until it is closed. */
int16_t xpcoll_openentry(t_xpcoll *x, t_xpcentry *e, t_filehandle *out);
/* One entry over the already open file (size = its length, flags 1). */
t_xpcentry *xpcoll_addentry(t_xpcoll *x, const char *name, t_fourcc type, t_filehandle f, uint32_t offset);

/* Loads the external name stored in the collective volume path under the
 * class name: 0 when it loaded, else non-zero. */
int16_t xpcoll_extload(const char *name, t_symbol *classname, int16_t path);
/* Writes the stored bundle out into the temporary folder and loads it. */
int16_t xpcoll_machoload(t_xpcoll *x, t_xpcentry *main, const char *key, const char *name, t_symbol *classname);
/* Code fragments stored in a resource collective: never here (1). */
int16_t xpcoll_resextload(t_xpcoll *x, t_xpcentry *e, t_symbol *classname);

/* Reads the directory into x's entry list: 0, -1 for a malformed directory,
 * or the file layer's status. Entries read before an error stay. */
int16_t xpcoll_loaddirectory(t_xpcoll *x);
/* The directory offset from the header chunk. */
int16_t xpcoll_readheader(t_xpcoll *x, uint32_t *offset);
/* The four characters of a code, "<zero>" for 0 (a per-thread buffer). */
const char *xpcoll_debugtypestring(t_fourcc code);
/* A new entry object (every field 0). */
t_xpcentry *xpcentry_new(void);

/* Writing (the format's writer; nothing in the player calls it). */
int16_t xpcoll_beginwrite(const char *name, int16_t path, t_xpcoll **out);
t_xpcentry *xpcoll_addhandle(t_xpcoll *x, t_handle h, const char *name, t_fourcc type, t_fourcc restype,
                             kro_int resid, kro_int load);
t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle f, t_fourcc type);
int16_t xpcoll_addfile(t_xpcoll *x, const char *source, const char *name, int16_t path, t_fourcc type);
/* Writes the directory and closes the file; the record is freed. 0, or -1
 * when a write failed or data passed 2^31 - 1 bytes. */
int16_t xpcoll_endwrite(t_xpcoll *x);
/* Copies every entry of an open collective into one being written. */
void xpcoll_duplicate(t_xpcoll *from, t_xpcoll *to);

KRO_EXTERN_C_END

// A chunk being read: from the file (its data owned) or inside its parent's
// data (borrowed).
struct t_xpcchunk {
    t_xpcchunk *parent;   // the chunk it was read from, or null for a file chunk
    unsigned char *data;  // its size - 8 data bytes
    uint32_t size;        // the whole chunk, its 8-byte header included
    t_fourcc id;          // its four-character id
    t_filepos filepos;    // file chunks: where the data begins in the file
    uint32_t pos;         // read position in data
    int8_t owned;         // data was read from the file and is freed with the chunk
};

// Reading chunks: 0, -1 at the end or for a malformed chunk, or the file's
// status. A chunk read from a parent moves the parent's read position past it.
int16_t xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **out);
int16_t xpcoll_getchunk32bit(t_xpcchunk *c, uint32_t *value);
int16_t xpcoll_getchunk64bit(t_xpcchunk *c, uint64_t *value);
int16_t xpcoll_getchunkstring(t_xpcchunk *c, std::string &text);
uint32_t xpcoll_chunkdatasize(const t_xpcchunk *c);
t_fourcc xpcoll_chunktype(const t_xpcchunk *c);
void xpcoll_freechunk(t_xpcchunk *c);
int16_t xpcoll_seekto(t_xpcoll *x, t_filepos position);
int16_t xpcoll_seek(t_xpcoll *x, t_filepos distance);
// The resource-collective directory: no resource files here (-1).
int16_t xpcoll_resdirectory(t_xpcoll *x);
int16_t xpcoll_restypedirectory(t_xpcoll *x, t_fourcc type);

// Writing: content writers write a chunk's data at the current position.
typedef int16_t (*t_xpcoll_writer)(t_xpcoll *x, void *arg);
int16_t xpcoll_writechunkheader(t_xpcoll *x, t_fourcc id, uint32_t size);
int16_t xpcoll_write64bit(t_xpcoll *x, int64_t value);
int16_t xpcoll_writeheader(t_xpcoll *x, int32_t offset);
int16_t xpcoll_writechunk(t_xpcoll *x, t_fourcc id, t_xpcoll_writer content, void *arg);
int16_t xpcoll_write32bitchunk(t_xpcoll *x, t_fourcc id, uint32_t value);
int16_t xpcoll_writechunkstring(t_xpcoll *x, t_fourcc id, const char *text);

// The lookup key of a name: lower-cased, at most 511 bytes.
t_symbol *xpcoll_key(const char *name);
// The debug flag of xpcoll_setdebug.
kro_int xpcoll_getdebug(void);
// Takes the record out of the list and frees it with its entries and file
// at once (the writer's records, and records that never opened).
void xpcoll_free(t_xpcoll *x);

// Calls f with each entry of x in list order until f answers true.
template <typename F>
void xpcoll_foreach(t_xpcoll *x, F f)
{
    void *item = linklist_getindex(x->c_entries, 0);
    while (item) {
        if (f(static_cast<t_xpcentry *>(item)))
            return;
        void *next = nullptr;
        linklist_next(x->c_entries, item, &next);
        item = next;
    }
}

// Test access: the records in the list, the next volume id, and the
// temporary folder's id.
kro_int xpcoll_count_for_tests(void);
void xpcoll_setvolcount_for_tests(int next);
int16_t xpcoll_temppath_for_tests(void);
