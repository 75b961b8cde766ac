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

/* ==== Records (not exported) ============================================== */

/* A new record appended to the list (refcount 0; takes ownership of f). */
t_xpcoll *xpcoll_new(t_symbol *name, int16_t path, t_filehandle f, int16_t volid);
/* The next volume id (10, 11, ...), or 0 (after a console line) once 32,767
 * has been handed out. */
int16_t xpcoll_newvolid(void);

/* ==== Lookups (not exported) ============================================== */

/* The type of the named entry of volume vol when it is in the list: 0, else -1. */
struct _fileinfo;

KRO_EXTERN_C_END

#endif /* KRO_XPCOLL_H */
