/*
 * timeobject.h - time objects: one time value (itm.h) kept for an attribute
 * of its owner, scheduling the owner's task now, after the value, on the grid
 * of another value, or at most once per value.
 *
 * A fixed value (ms, hh:mm:ss, hz, samples) uses a scheduler clock, through a
 * named clock when one is set; a tempo-relative value uses a transport event
 * on the owner's transport. Each owner keeps its time objects and transport
 * in one "itm_interface" object stored in its extension table under "time";
 * the interface frees no time object (their owner frees them) and holds a
 * reference on the transport.
 *
 * Threads: as transports: the scheduler's thread or the caller's.
 */
#ifndef KRO_TIMEOBJECT_H
#define KRO_TIMEOBJECT_H

#include "kro/clock.h"
#include "kro/hashtab.h"
#include "kro/itm.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Flags of a time object (0x1, 0x2, 0x4, 0x1000, 0x4000 are also parse flags). */
enum {
    TIME_FLAGS_LOCATION = 0x1,        /* bars and beats relative to the origin; with 0x80 an absolute position */
    TIME_FLAGS_TICKSONLY = 0x2,       /* tempo-relative units only */
    TIME_FLAGS_FIXEDONLY = 0x4,       /* fixed units only */
    TIME_FLAGS_LOOKAHEAD = 0x8,       /* the class gets "lookahead" */
    TIME_FLAGS_USECLOCK = 0x10,       /* the time object gets its two clocks */
    TIME_FLAGS_TASKTICK = 0x20,       /* the clocks run time_tick; the class gets "defer" */
    TIME_FLAGS_FIXED = 0x40,          /* the value is in a fixed unit */
    TIME_FLAGS_PERMANENT = 0x80,      /* permanent event; setting the value reschedules it */
    TIME_FLAGS_TRANSPORT = 0x100,     /* the class gets "transport" */
    TIME_FLAGS_EVENTLIST = 0x200,     /* the class gets "eventlist" */
    TIME_FLAGS_CHECKSCHEDULE = 0x400, /* ask the owner "canschedule" first */
    TIME_FLAGS_LISTENTICKS = 0x800,   /* listening does not attach a fixed value to the transport */
    TIME_FLAGS_NOUNITS = 0x1000,      /* formatting leaves out the unit */
    TIME_FLAGS_BBUSOURCE = 0x2000,    /* the value was given in bars, beats and units */
    TIME_FLAGS_POSITIVE = 0x4000      /* negative results become 0 */
};

/* A task: called with the owner and the defer setting. */
typedef void (*t_time_task)(t_object *owner, kro_int defer);

/* A time object ("time", "nobox"). Owned by its owner, which frees it. */
typedef struct _time {
    t_object ob;              /* object header */
    void *obex;               /* extension table */
    double ticks;             /* value in ticks */
    double ms;                /* value in ms (fixed values) */
    double lookahead;         /* stored negated; not used by the system */
    t_symbol *unit;           /* unit of the value ("ms" at creation) */
    t_symbol *name;           /* the owner's attribute it serves */
    kro_int flags;            /* TIME_FLAGS_... */
    t_object *owner;          /* not owned */
    t_clock *clock;           /* scheduler clock (TIME_FLAGS_USECLOCK); owned */
    t_itmclock *event;        /* transport event (TIME_FLAGS_USECLOCK); owned */
    method task;              /* a t_time_task */
    t_symbol *eventlist;      /* attribute "eventlist" (stored only) */
    t_symbol *listen;         /* owner's attribute kept in ms, or null */
    double next;              /* next allowed run of time_schedule_limit (ms or ticks) */
    struct _time *quantize;   /* the grid last used by time_schedule_limit, or null; not owned */
    char defer;               /* attribute "defer" */
    char attached;            /* attached to its transport */
    char pending;             /* a limited run waits */
    kro_int bars, beats, units; /* the last bars-beats-units value parsed */
    t_symbol *clockname;      /* its bound object is the named clock, or the empty symbol */
} t_time;

/* The per-owner record ("itm_interface", "nobox"). */
typedef struct _itm_interface {
    t_object ob;              /* object header */
    t_hashtab *times;         /* attribute name -> time object (not freed by the table); owned */
    t_itm *itm;               /* the owner's transport (referenced) */
} t_itm_interface;

/* ==== Exported ============================================================= */

/* A new time object for the owner's attribute name (flags TIME_FLAGS_...).
 * task (a t_time_task) is what the clocks run. Null when memory runs out.
 * The owner frees it with object_free. */
t_time *time_new(t_object *owner, t_symbol *name, method task, kro_int flags);
/* The owner's time object of that attribute, or null. */
t_time *time_getnamed(t_object *owner, t_symbol *name);
/* Parses the atoms (s prepended unless null or "list") into the value. */
void time_setvalue(t_time *x, t_symbol *s, kro_int ac, t_atom *av);
double time_getms(t_time *x);
double time_getticks(t_time *x);
kro_int time_isfixedunit(t_time *x);
/* Run the owner's task now (quantized to q, may be null), after the value,
 * or at most once per value. */
void time_now(t_time *x, t_time *q);
void time_schedule(t_time *x, t_time *q);
void time_schedule_limit(t_time *x, t_time *q);
void time_stop(t_time *x);
/* The clocks' function with TIME_FLAGS_TASKTICK. */
void time_tick(t_time *x);
/* Phase (0..1) of the position within the value, and its slope per sample. */
void time_getphase(t_time *x, double *phase, double *slope);
/* Keeps the owner's attribute attrname at the value in ms. */
void time_listen(t_time *x, t_symbol *attrname, kro_int flags);
/* The named clock (a symbol whose bound object is a "setclock") to use. */
void time_setclock(t_time *x, t_symbol *clockname);
/* Disables the owner's "quantize" and "transport" for a fixed value. */
void time_enable_attributes(t_time *x);
/* The delay (ticks) that puts the value on the grid of q at x's position. */
double time_calcquantize(t_time *x, t_itm *itm, t_time *q);
/* The owner's transport. */
t_itm *time_getitm(t_time *x);
/* Gives class c a time attribute name with its companions (flags). */
void class_time_addattr(t_class *c, const char *name, const char *label, kro_int flags);

/* ==== Kernel only ========================================================== */

/* The class free method. */
void time_free(t_time *x);

KRO_EXTERN_C_END

#endif /* KRO_TIMEOBJECT_H */
