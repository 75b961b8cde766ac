/*
 * sysparallel.h - parallel tasks: one job split over up to 64 workers, the
 * calling thread running the last worker while persistent threads of a pool
 * run the others; the call returns when all are done.
 *
 * Three pools (priority 4 medium, 8 high, anything else low) of up to 63
 * threads each; a slot's thread is started on its first use and never
 * stopped. The high pool's threads take the scheduling policy of the thread
 * that first ran a high-priority task (an audio thread). Runs on one pool are
 * serialised: a second thread running a task on a busy pool waits its turn.
 *
 * Worker functions run on pool threads or on the caller and must not touch
 * user-interface state.
 */
#ifndef KRO_SYSPARALLEL_H
#define KRO_SYSPARALLEL_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Most workers of a task. */
#define SYSPARALLEL_MAX_WORKERS 64
/* Priorities choosing the medium and high pools. */
#define SYSPARALLEL_PRIORITY_MEDIUM 4
#define SYSPARALLEL_PRIORITY_HIGH 8

typedef struct _sysparallel_task t_sysparallel_task;

/* One worker ("sysparallel_worker", "nobox"); owned by its task. */
typedef struct _sysparallel_worker {
    t_object ob;                  /* object header */
    void *obex;                   /* extension table */
    void *data;                   /* the task's data; not owned */
    method workerproc;            /* called with the worker */
    t_sysparallel_task *task;     /* the task; not owned */
    kro_int id;                   /* its index; attribute "id" */
    double begintime;             /* real clock (ms) around its last run, with benchmark on */
    double endtime;
} t_sysparallel_worker;

/* A task ("sysparallel_task", "nobox"). */
struct _sysparallel_task {
    t_object ob;                  /* object header */
    void *obex;                   /* extension table */
    void *data;                   /* handed to every worker; not owned */
    method workerproc;            /* called with each worker */
    kro_int workercount;          /* 1 .. 64 */
    t_sysparallel_worker **workers; /* 64 slots, the first workercount used; owned with the workers */
    char priority;                /* attribute "priority" */
    char benchmark;               /* attribute "benchmark" */
    kro_int iteration;            /* attribute "iteration" (stored only) */
    double begintime;             /* real clock (ms) around the last run, with benchmark on */
    double endtime;
    kro_int cancel;               /* set by "cancel"; worker functions may read it */
};

/* ==== Exported ============================================================= */

/* The number of processors online (at least 1). */
kro_int sysparallel_processorcount(void);
/* A task of count workers (below 1: the processor count; at most 64) calling
 * fn with each worker, or null for a null fn or when memory runs out. Caller
 * frees with object_free. */
t_sysparallel_task *sysparallel_task_new(void *data, method fn, kro_int count);
/* A worker of task, or null for a null fn or task. */
t_sysparallel_worker *sysparallel_worker_new(void *data, method fn, t_sysparallel_task *task);
/* Runs every worker and waits for them. Returns 0. */
kro_int sysparallel_task_execute(t_sysparallel_task *x);
/* Runs one worker on the calling thread (timed with benchmark on). Returns 0. */
kro_int sysparallel_worker_execute(t_sysparallel_worker *w);
/* Sets the data / the worker function of the task and of every worker. */
void sysparallel_task_data(t_sysparallel_task *x, void *data);
void sysparallel_task_workerproc(t_sysparallel_task *x, method fn);
/* Sets the cancel flag. Returns 0. */
kro_int sysparallel_task_cancel(t_sysparallel_task *x);
/* The class free methods: the task frees its workers and their array. */
void sysparallel_task_free(t_sysparallel_task *x);
void sysparallel_worker_free(t_sysparallel_worker *w);
/* Posts the times of the last run. */
void sysparallel_task_benchprint(t_sysparallel_task *x);

KRO_EXTERN_C_END

#endif /* KRO_SYSPARALLEL_H */
