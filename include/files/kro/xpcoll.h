/*
 * xpcoll.h - collectives: single-file archives of everything a program of
 * patchers needs, opened as read-only volumes.
 *
 * The file (type 'qz@c', suffix ".qzf") is a big-endian chunked archive: a
 * header chunk 'qz@c' holding the directory's offset, the entries' bytes one
 * after another, and a directory chunk 'dlst' of one 'dire' chunk per entry
 * (xpcollformat.cpp reads and writes it). An open collective is a record
 * with a volume id, a positive path id from 10 upward, under which its
 * entries are found by name (without regard to case) and type like files in
 * a folder (xpcoll.cpp). A record lives while its reference count is above 0:
 * loading it, every file handle open on an entry and every patcher loaded
 * from it hold one reference; at 0 it leaves the list of open collectives at
 * once and is freed when the low-priority queue next runs.
 *
 * Threads: main thread only; nothing is locked. File handles opened on
 * entries may be read by any one thread at a time.
 */
#ifndef KRO_XPCOLL_H
#define KRO_XPCOLL_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

struct _linklist;
struct _xpcoll;

/* Item flags of a directory entry. */
enum {
    XPCOLL_ITEM_LOAD = 1,       /* a patcher loaded with the collective */
    XPCOLL_ITEM_RESOURCE = 2,   /* never found by name; 'rsrc' entries become resources */
    XPCOLL_ITEM_RESCOLL = 4     /* entry of a resource collective (never written) */
};

/* The path id that marks a collective held in memory. */
#define XPCOLL_MEMORY_PATH 0x7fff

/* One directory entry (an object of the class "xpcentry"; the collective's
 * entry list owns it). Fields read from 32-bit sub-chunks hold their bits
 * as stored. */
typedef struct _xpcentry {
    t_object e_obj;             /* header */
    struct _xpcoll *e_coll;     /* the owning collective; not owned */
    t_symbol *e_key;            /* lower-cased file name, the lookup key; null when unnamed */
    uint32_t e_offset;          /* bytes from the start of the file to the data */
    t_fourcc e_type;            /* file type ('xcfm' is read as 'iLaF') */
    uint32_t e_size;            /* bytes of data */
    t_fourcc e_restype;         /* resource type, 0 when none */
    t_symbol *e_resname;        /* resource name or null */
    kro_int e_flags;            /* XPCOLL_ITEM_... */
    kro_int e_resid;            /* resource id */
    kro_int e_version;          /* version */
    t_symbol *e_author;         /* author information or null */
    t_fourcc e_creator;         /* creator type, 0 when none */
    kro_int e_creatorversion;   /* creator version, 0 when none */
    kro_int e_compression;      /* compression data, 0 when none */
    kro_int e_checksum;         /* checksum (read, never written) */
    t_symbol *e_filename;       /* file name with its letter case, or null */
} t_xpcentry;

/* An open collective, or one being written (an object of the class
 * "xpcoll"; its one message "fclose" drops a reference). */
typedef struct _xpcoll {
    t_object c_obj;                 /* header */
    t_symbol *c_name;               /* the collective's file name */
    struct _linklist *c_entries;    /* t_xpcentry in directory order; owned */
    int16_t c_volid;                /* path id of its entries; 0 while being written */
    int16_t c_path;                 /* folder of the file; XPCOLL_MEMORY_PATH for memory */
    t_filehandle c_file;            /* the open file; owned */
    int16_t c_argc;                 /* load arguments kept while its patchers load */
    t_atom *c_argv;                 /* not owned; valid only during xpcoll_load */
    int16_t c_resfile;              /* non-zero for a resource collective (none here) */
    int16_t c_loading;              /* 1 while its patchers are being loaded */
    kro_int c_refcount;             /* references; at 0 the record goes */
    t_object *c_client;             /* receives loaded entries instead of "frontcoll"; not owned */
    method c_clientfn;              /* called as fn(client, collective, object or null) */
    int8_t c_released;              /* out of the list, waiting to be freed */
} t_xpcoll;

/* ==== Opening and lifetime (exported) ===================================== */

/* Opens the collective file name in path: type 'qz@c' is the chunked
 * archive; any other type would be a resource collective, which this system
 * cannot read. Null after "%s: error opening file" or "%s: error %d making
 * directory". With load set, loads it (xpcoll_load with ac, av); the record
 * may then already have left the list (use the result as a success flag). */
t_xpcoll *xpcoll_open(const char *name, int16_t path, t_fourcc type, kro_int load, kro_int ac, t_atom *av);
/* A collective held in the memory-backed file f (takes ownership of f on
 * success): types 'qz@c', 'kroc', 'qzfr' are read as archives; any other makes
 * f a one-entry collective named name. Null after "%s: error %d making
 * directory". */
t_xpcoll *xpcoll_opensysfile(const char *name, t_fourcc type, t_filehandle f, kro_int load, kro_int ac,
                             t_atom *av);
/* Loads the collective's content: "init*" 'TEXT' entries first, then every
 * patcher entry flagged for loading. */
void xpcoll_load(t_xpcoll *x, kro_int ac, t_atom *av);
/* Does nothing (kept for older externals). */
void collective_load(void);
/* Hands every entry xpcoll_load loads to fn(client, x, object or null)
 * instead of sending the patcher "frontcoll". */
void xpcoll_setclientcallback(t_xpcoll *x, t_object *client, method fn);
/* One reference more; x. */
t_xpcoll *xpcoll_reference(t_xpcoll *x);
/* One reference less; at 0 the record leaves the list of open collectives
 * at once and is freed when the low-priority queue next runs. */
void xpcoll_dereference(t_xpcoll *x);

/* ==== Start and end (not exported) ======================================== */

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

/* ==== Records (not exported) ============================================== */

t_xpcoll *xpcoll_newfile(t_symbol *name, int16_t path, int16_t perm);
t_xpcoll *xpcoll_newresfile(t_symbol *name, int16_t path);
/* A new record appended to the list (refcount 0; takes ownership of f). */
t_xpcoll *xpcoll_new(t_symbol *name, int16_t path, t_filehandle f, int16_t volid);
/* The next volume id (10, 11, ...), or 0 (after a console line) once 32,767
 * has been handed out. */
int16_t xpcoll_newvolid(void);
/* Closes the record's file. */
int16_t xpcoll_closefile(t_xpcoll *x);

/* ==== Lookups (not exported) ============================================== */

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
/* The type of the named entry of volume vol when it is in the list: 0, else -1. */
struct _fileinfo;
int16_t xpcoll_gettype(const char *name, int16_t vol, const t_fourcc *types, int16_t count,
                       struct _fileinfo *info);
/* 1 when vol is a resource collective. */
kro_int xpcoll_sourcetype(const char *ignored, int16_t vol);
/* The resource collective using a resource file (none here). */
t_xpcoll *xpcoll_resfile(int16_t refnum);
/* 0 and the collective's file name (256 bytes), or -1. */
int16_t xpcoll_voltoname(int16_t vol, char *name);

/* ==== Entries (not exported) ============================================== */

/* Opens the entry name of volume vol as a read-only file handle. */
int16_t xpcoll_openfile(const char *name, int16_t vol, t_filehandle *out);
/* Opens the entry as a file handle over its window of the collective's file
 * (or memory); the handle holds a reference on x until it is closed. */
int16_t xpcoll_openentry(t_xpcoll *x, t_xpcentry *e, t_filehandle *out);
/* One entry over the already open file (size = its length, flags 1). */
t_xpcentry *xpcoll_addentry(t_xpcoll *x, const char *name, t_fourcc type, t_filehandle f, uint32_t offset);

/* ==== Externals (not exported) ============================================ */

/* Loads the external name stored in the collective volume path under the
 * class name: 0 when it loaded, else non-zero. */
int16_t xpcoll_extload(const char *name, t_symbol *classname, int16_t path);
/* Writes the stored bundle out into the temporary folder and loads it. */
int16_t xpcoll_machoload(t_xpcoll *x, t_xpcentry *main, const char *key, const char *name, t_symbol *classname);
/* Code fragments stored in a resource collective: never here (1). */
int16_t xpcoll_resextload(t_xpcoll *x, t_xpcentry *e, t_symbol *classname);

/* ==== The archive format (xpcollformat.cpp; not exported) ================= */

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

#endif /* KRO_XPCOLL_H */
