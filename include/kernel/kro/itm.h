/*
 * itm.h - transports: named musical time bases with a tempo, a position in
 * ticks, a time signature and events in ticks; and time values in musical
 * and fixed units, read from atoms and written back.
 *
 * A transport ("itm") runs from its clock source: the built-in source
 * "internal" computes the position from the scheduler's logical time,
 * (time - sync time) x ticks per ms + sync position while running; other
 * sources, fed by plug-ins or an audio engine, notify the transports
 * attached to them. Events (t_itmclock) wait in two lists ordered by time:
 * regular events fire once, through the regular clock, when the position
 * reaches them (up to 3 ticks early); permanent events stay after firing and
 * run through the permanent clock within a window of 480 ticks around the
 * position. The global transport "__masterclock__" exists from start-up
 * ("<default>" and the empty symbol name it); others are made by name. No
 * transport is freed while the process runs.
 *
 * Units: "ms", "hh:mm:ss", "hz", "samples" are fixed; "ticks", "bbu",
 * "bars.beats.units", "notevalues" are tempo-relative (480 ticks per quarter
 * note unless itm_setresolution says otherwise). Note values are "1n" ..
 * "128n" with "d" (dotted) and "t" (triplet) forms.
 *
 * Threads: transports run on whichever thread runs the scheduler or sets
 * their values; they take no lock of their own beyond their clocks'.
 */
#ifndef KRO_ITM_H
#define KRO_ITM_H

#include "kro/clock.h"
#include "kro/hashtab.h"
#include "kro/linklist.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct _itm t_itm;
typedef struct _itmclock t_itmclock;
typedef struct _clocksource t_clocksource;

/* The sync record a plug-in host reads (bound to "##plugsync_host##" for the
 * global transport); natural layout, fields in this order. The host calls
 * syncproc with the record to refresh it. */
typedef struct _psy {
    char reserved[8];          /* 0 at creation */
    char cleared[16];          /* cleared at every refresh */
    double position;           /* position in quarter notes (ticks / resolution) */
    kro_int numerator;         /* time signature */
    kro_int denominator;
    float beatlength;          /* 4 / denominator (1.0 at creation) */
    kro_int beat;              /* counted from 1, relative to the time-signature origin */
    kro_int bar;               /* counted from 1, relative to the time-signature origin */
    double units;              /* units within the beat / resolution */
    double samplesperbeat;     /* 2646000 / tempo: samples per beat at 44.1 kHz */
    kro_int running;           /* running state */
    kro_int flags;             /* 0x1e after every refresh */
    void (*syncproc)(struct _psy *); /* itm_syncproc */
    t_itm *itm;                /* the transport; not owned */
} t_psy;

/* A clock source ("itm_clocksource"): where transports attached to it get
 * their position and running state. Registered in "nobox" under a unique
 * name; never freed. */
struct _clocksource {
    t_object ob;                                            /* object header */
    void (*getticks)(t_clocksource *, t_itm *, double *);   /* position of a transport (ticks) */
    kro_int (*getstate)(t_clocksource *, t_itm *);          /* running state of a transport */
    t_symbol *name;                                         /* the source's name */
    kro_int reserved;                                       /* 0 */
};

/* An event of a transport ("itmclock", "nobox"). Owned by whoever made it;
 * a transport's lists only refer to it. */
struct _itmclock {
    t_object ob;                /* object header */
    double time;                /* when it is due (ticks) */
    method fn;                  /* called with the owner */
    void *unused;               /* stored, never read */
    t_object *owner;            /* handed to fn; not owned */
    kro_int permanent;          /* non-zero: stays installed after firing */
    kro_int quantum;            /* ticks; 0 none (seeking keeps it on this grid) */
    t_symbol *eventlist;        /* the named event list it is in, or null */
    t_itm *itm;                 /* the transport it is installed on, or null */
    void *timeobj;              /* the time object it serves, or null; not owned */
};

/* A transport ("itm", "nobox", registered under a unique name). */
struct _itm {
    t_object ob;                 /* object header */
    void *obex;                  /* extension table */
    t_symbol *name;              /* its key in the transport table */
    t_linklist *regular;         /* regular events by time; refers to them */
    t_linklist *permanent;       /* permanent events by time; refers to them */
    double synctime;             /* logical time (ms) at the last synchronisation */
    double syncpos;              /* position (ticks) at the last synchronisation */
    double eventtime;            /* time of the event whose function runs, else 0 */
    t_clock *regclock;           /* runs itm_tick; owned */
    t_clock *permclock;          /* runs itm_permtick; owned */
    kro_int running;             /* 0 stopped, 1 running (the internal source's state) */
    kro_int eventspertick;       /* regular events run per tick at most (300) */
    t_itmclock *permcursor;      /* next permanent event to consider, or null */
    char permseek;               /* the permanent cursor must be searched again */
    char listseek;               /* the event-list cursor must be searched again */
    char breakflag;              /* stop the run of events in progress */
    char resetbarcount;          /* attribute "resetbarcount" */
    double tempo;                /* beats per minute; attribute "tempo" */
    double ticksperms;           /* tempo x resolution / 60000 */
    double mspertick;            /* its inverse */
    kro_int numerator;           /* time signature, 4/4 at creation */
    kro_int denominator;
    t_hashtab *eventlists;       /* name -> linked list of permanent events; owned */
    t_linklist *currentlist;     /* the current event list, or null; the table's */
    t_itmclock *listcursor;      /* next event of the current list to consider, or null */
    t_psy *sync;                 /* sync record; owned */
    kro_int refcount;            /* itm_reference minus itm_dereference */
    kro_int sr;                  /* sample rate; attribute "sr" */
    double regpoketime;          /* ticks the regular clock was last set for */
    double permpoketime;         /* ticks the permanent clock was last set for */
    t_clocksource *source;       /* clock source; not owned */
    t_symbol *sourcename;        /* attribute "clocksource" */
    double originpos;            /* time-signature origin: position (ticks) */
    kro_int originbar;           /* and its bar, beat and units (1, 1, 0 at creation) */
    kro_int originbeat;
    kro_int originunits;
};

/* Flags of itm_parse and itm_format (time objects use the same values). */
enum {
    ITM_FLAG_POSITION = 0x1,   /* bars and beats relative to the time-signature origin */
    ITM_FLAG_TICKS = 0x2,      /* tempo-relative units only: results in ticks */
    ITM_FLAG_FIXED = 0x4,      /* fixed units only: results in ms */
    ITM_FLAG_NOUNIT = 0x1000,  /* formatting leaves out the unit symbol */
    ITM_FLAG_POSITIVE = 0x4000 /* negative results become 0 */
};

/* ==== Set-up (kernel) ====================================================== */

/* Sets up the classes "itm", "itmclock", "itm_clocksource", "time" and
 * "itm_interface", the tables, the source "internal" and the global
 * transport, whose sync record is bound to "##plugsync_host##". Once. */
void itm_initclass(void);
/* A new transport named name, stored in the table and registered. */
t_itm *itm_new(t_symbol *name);

/* ==== Transports (exported) ================================================ */

/* The transport of that name ("<default>" and "" the global); made when
 * missing and create is non-zero, else null. Not owned. */
t_itm *itm_getnamed(t_symbol *name, kro_int create);
/* itm_getnamed(name, 1); owner is not used. */
t_itm *itm_getfromarg(t_object *owner, t_symbol *name);
t_itm *itm_getglobal(void);
t_symbol *itm_getname(t_itm *x);
/* Counts a user; the first reference hands itm_process to an audio engine's
 * "dsp_setpreprocess" when one is bound. */
void itm_reference(t_itm *x);
void itm_dereference(t_itm *x);
/* Running state and position (ticks) from the clock source. */
kro_int itm_getstate(t_itm *x);
double itm_getticks(t_itm *x);
/* The current logical time (ms). */
double itm_gettime(t_itm *x);
/* Sync position = current position, sync time = logical time. */
void itm_sync(t_itm *x);
/* Stop and start (internal source only). */
void itm_pause(t_itm *x);
void itm_resume(t_itm *x);
/* Moves the position from oldticks to newticks (see the events) -> the state. */
kro_int itm_seek(t_itm *x, double oldticks, double newticks);
/* Stores the time signature (numerator at least 1; denominator from 1 up to
 * the one whose beat is one tick) with the origin moved to the position. */
void itm_settimesignature(t_itm *x, kro_int numerator, kro_int denominator);
void itm_gettimesignature(t_itm *x, kro_int *numerator, kro_int *denominator);
/* Ticks per quarter note of every transport (480 at start; above 0). */
void itm_setresolution(double res);
double itm_getresolution(void);
/* Posts the event lists of x. */
void itm_dump(t_itm *x);
/* Named lists of permanent events: make one current (null or unknown: none),
 * delete one, search the current one's cursor again, list the names (*names
 * a new array the caller frees, or null). */
void itm_switcheventlist(t_itm *x, t_symbol *name);
void itm_deleteeventlist(t_itm *x, t_symbol *name);
void itm_eventlistseek(t_itm *x);
void itm_geteventlistnames(t_itm *x, kro_int *count, t_symbol ***names);
/* The clock source of that name, made when missing and create is non-zero. */
t_clocksource *itm_clocksource_getnamed(t_symbol *name, kro_int create);
/* The names of every clock source (*names a new array the caller frees). */
void itm_getclocksources(kro_int *count, t_symbol ***names);

/* ==== Events (exported) ==================================================== */

/* A new idle event calling fn(owner); permanent non-zero makes it stay after
 * firing. timeobj, owner and unused are not owned. Free it with object_free. */
t_itmclock *itmclock_new(t_object *owner, void *timeobj, method fn, void *unused, kro_int permanent);
/* Installs the event on x at ticks (a permanent event in the named event
 * list, made on demand, or in the permanent list when eventlist is null). */
void itmclock_set(t_itmclock *e, t_itm *x, t_symbol *eventlist, double ticks);
/* The same at the position + delay, keeping quantum (ticks) for seeks. */
void itmclock_delay(t_itmclock *e, t_itm *x, t_symbol *eventlist, double delay, kro_int quantum);
/* Takes the event out of its list; nothing when idle. */
void itmclock_unset(t_itmclock *e);

/* ==== Units (exported) ===================================================== */

/* Conversions through x (null: the global transport). */
double itm_tickstoms(t_itm *x, double ticks);
double itm_mstoticks(t_itm *x, double ms);
double itm_mstosamps(t_itm *x, double ms);
double itm_sampstoms(t_itm *x, double samps);
double itm_tickstosamps(t_itm *x, double ticks);
double itm_sampstoticks(t_itm *x, double samps);
/* Ticks from the position to the next multiple of unit (0 on one); the same
 * with the beat length. */
double itm_nextunit(t_itm *x, double unit);
double itm_nextbeat(t_itm *x);
/* Bars, beats and units of ticks; with position non-zero relative to the
 * time-signature origin, else from the time signature alone (bar 0 beat 0). */
void itm_tickstobarbeatunits(t_itm *x, double ticks, kro_int *bars, kro_int *beats, double *units,
                             kro_int position);
void itm_barbeatunitstoticks(t_itm *x, kro_int bars, kro_int beats, double units, double *ticks,
                             kro_int position);
/* The same from a time signature (numerator, denominator) at the current
 * resolution; countfrom1 counts bars and beats from 1. */
void itm_tickstobarbeatunits_timesig(kro_int numerator, kro_int denominator, double ticks, kro_int *bars,
                                     kro_int *beats, double *units, kro_int countfrom1);
void itm_barbeatunitstoticks_timesig(kro_int numerator, kro_int denominator, kro_int bars, kro_int beats,
                                     double units, double *ticks, kro_int countfrom1);
/* 1 for the eight unit names / the four fixed ones, else 0. */
kro_int itm_isunitfixed(t_symbol *unit);
/* Reads a time value from atoms (see the parse flags) into *ticks and *ms
 * (both 0 first), its unit, the bars-beats-units triple bbu[3] it was given
 * in (when *bbusource becomes 1). Any out pointer may be null. 0, or -1 for
 * no atoms. */
kro_int itm_parse(t_itm *x, kro_int ac, const t_atom *av, kro_int flags, double *ticks, double *ms,
                  t_symbol **unit, kro_int *bbu, char *bbusource);
/* Writes the value in unit as atoms: "hh:mm:ss" 5, "bbu" and
 * "bars.beats.units" 4, others 2, one fewer with ITM_FLAG_NOUNIT (else the
 * last is the unit). *av follows the count-and-array rule (atom_alloc_array).
 * 0, or an error of atom_alloc_array. */
kro_int itm_format(t_itm *x, double ms, double ticks, kro_int flags, t_symbol *unit, kro_int *ac, t_atom **av);

/* ==== Kernel only ========================================================== */

/* Clocks of the events: the regular and permanent clock functions, setting
 * them for a position, and setting both again for the heads of the lists. */
void itm_poke(t_itm *x, double ticks);

KRO_EXTERN_C_END

#endif /* KRO_ITM_H */
