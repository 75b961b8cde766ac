/*
 * asyncfile.h - asynchronous file input and output: a file opened once, and
 * reads, writes, length changes and its close queued as requests to one
 * worker thread, which performs them one at a time in the order queued and
 * then calls each request's completion function.
 *
 * A request is described by a params record that the caller owns, with the
 * buffer it points to, until the request has completed. With the wait flag
 * the call that queues a request returns only once the request has been
 * performed and its completion function has returned. The ring holds 4,096
 * requests, the one being performed included; a request that finds it full
 * is refused (-1) and not queued.
 *
 * The worker starts with the first file made (or asyncfile_init) and stops
 * at quit: from then on every request but the stop is refused. Should the
 * worker thread fail to start, requests are performed on the caller's
 * thread; a request made with the wait flag on the worker thread itself (in
 * a completion function) is performed at once, on that thread.
 *
 * Threads: any thread may queue; completion functions run on the worker.
 */
#ifndef KRO_ASYNCFILE_H
#define KRO_ASYNCFILE_H

#include "kro/kro_types.h"
#include "kro/sysfile.h"

KRO_EXTERN_C_BEGIN

/* Kinds of request. */
enum {
    ASYNCFILE_READ = 1,
    ASYNCFILE_WRITE = 2,
    ASYNCFILE_CLOSE = 3,
    ASYNCFILE_GETEOF = 4,
    ASYNCFILE_SETEOF = 5,
    ASYNCFILE_STOP = 116  /* ends the worker; queued at quit */
};

/* Flag bits of a request. */
enum {
    ASYNCFILE_FLAG_WAIT = 1  /* return once performed and completed */
};

/* One open asynchronous file; made by asyncfile_create, freed by
 * asyncfile_close. */
typedef struct _asyncfile {
    t_filehandle file;  /* the open file (owned), null once closed */
    kro_word value;     /* the caller's value from asyncfile_create; never read here */
    kro_int permission; /* the permission given at creation */
} t_asyncfile;

struct _asyncfile_params;
/* A completion function: called on the worker thread with the request's
 * params once the request has been performed. */
typedef void (*t_asyncfile_callback)(struct _asyncfile_params *p);

/* The parameters and results of one request. */
typedef struct _asyncfile_params {
    t_asyncfile *file;             /* the file the request acts on (not owned) */
    kro_int kind;                  /* ASYNCFILE_ kind; set by asyncfile_read and _write */
    kro_int flags;                 /* ASYNCFILE_FLAG_ bits */
    kro_int count;                 /* bytes to read or write; on completion the bytes done */
    kro_int countdone;             /* set to the final count when a read or write completes */
    void *buffer;                  /* bytes read into or written from (not owned) */
    t_filepos position;            /* read/write offset from the start; the new length; or the
                                      length found */
    kro_word spare1;               /* neither read nor written here */
    t_asyncfile_callback callback; /* completion function, or null */
    kro_word spare2;               /* neither read nor written here */
    kro_int result;                /* 0, the file operation's status, or -1 (no open file or an
                                      unknown kind) */
} t_asyncfile_params;

/* ==== Exported ============================================================ */

/*
 * Starts the service when needed, allocates a record into *file (also when
 * opening then fails: the caller frees it with asyncfile_close), keeps value
 * and permission in it and opens the file name of folder path: with
 * permission 2 (write) or 3 (both) the file is created when missing (type
 * type) and opened for both; with any other permission the existing file is
 * opened with it. 0, the status of the open or create call, or -1 when the
 * record cannot be allocated (*file null).
 */
int16_t asyncfile_create(const char *name, int16_t path, kro_int permission, t_fourcc type, t_asyncfile **file,
                         kro_word value);
/* Closes the file when it is open (a close request, waited for) and frees
 * the record, whatever happened. A close the ring refuses is done on the
 * calling thread once every queued request has been performed. 0. */
kro_int asyncfile_close(t_asyncfile *file);
/* Queue a read or a write (the kind is set here): 0 when queued (and, with
 * the wait flag, performed), -1 when refused. */
kro_int asyncfile_read(t_asyncfile_params *p);
kro_int asyncfile_write(t_asyncfile_params *p);
/* Sets the file's length, waiting for it: the result, or -1 when refused. */
kro_int asyncfile_seteof(t_asyncfile *file, t_filepos length);
/* The file's length into *length (0 when refused), waiting for it: the
 * result, or -1 when refused. */
kro_int asyncfile_geteof(t_asyncfile *file, t_filepos *length);
/* A new zeroed params record (free with asyncfile_params_free), or null. */
t_asyncfile_params *asyncfile_params_new(void);
/* Zeroes the record (nothing for null). */
void asyncfile_params_default(t_asyncfile_params *p);
void asyncfile_params_free(t_asyncfile_params *p);
/* Returns fn unchanged; asyncfile_callback_free does nothing. */
t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn);
void asyncfile_callback_free(t_asyncfile_callback fn);

/* ==== Not exported ======================================================== */

/* Starts the service: its worker thread (the error "asyncfile thread could
 * not be created: %d" when that fails) and its quit task. Once. */
void asyncfile_init(void);

KRO_EXTERN_C_END

#endif /* KRO_ASYNCFILE_H */
