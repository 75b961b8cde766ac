// outlet_record.h - the layouts of outlet records and connection records.
//
// An outlet is a record of class "outlet" (tiny header) on its owner's outlet
// list (o_outlet of the owner's header). Each patch cord leaving it is one
// connection record of class "dll" on the outlet's own list, newest first;
// the order of that list is the order in which a message reaches the
// receivers. A connection to an inlet record also has a back record on the
// inlet's back list, of the same class, whose two middle fields hold the
// forward record and the source outlet instead.
//
// Threads: lists change on the main thread, or on the timer thread while
// overdrive is on, always inside the global timer region in that case;
// sending walks them without a lock.
#pragma once

#include "kro/object.h"

// Values of o_kind: the message type of an outlet, decoded once at creation
// so that a send tells the typed path by one byte compare.
enum {
    OUTLET_KIND_ANY = 0,     // no type: the outlet sends any message
    OUTLET_KIND_BANG = 1,    // "bang"
    OUTLET_KIND_INT = 2,     // "int"
    OUTLET_KIND_FLOAT = 3,   // "float"
    OUTLET_KIND_LIST = 4,    // "list"
    OUTLET_KIND_FIXFIX = 5,  // "fixfix"
    OUTLET_KIND_OTHER = 6    // another selector
};

// Values of o_flags.
enum { OUTLET_FLAG_DISABLED = 0x10 };  // set by outlet_enable(x, 0); read by outlet_disint only

// Values of d_flags.
enum {
    DLL_FLAG_WATCHED = 0x01,     // the watchers stored in the record hear every message
    DLL_FLAG_BREAKPOINT = 0x02,  // the message debugger stops before this connection
    DLL_FLAG_RETIRED = 0x40000000  // removed during a send, not yet freed: sends pass it over
};

struct outlet {
    t_messlist *o_messlist;     // tiny header: method-list pointer
    uint32_t o_magic;           // tiny header: OBJ_MAGIC while alive
    struct dll *o_connections;  // first connection record, or null; owned
    t_object *o_owner;          // the object whose outlet list holds this, or null; not owned
    t_symbol *o_type;           // message type, or null for any message
    struct inlet *o_feeder;     // the inlet whose messages this outlet passes on (inlet_chain), or null; not owned
    struct outlet *o_next;      // next outlet of the owner, or null
    char o_flags;               // OUTLET_FLAG_...
    char o_kind;                // OUTLET_KIND_... of o_type; changes with o_type only
};
typedef struct outlet t_outlet;

// A connection record ("dll"). On an outlet's list: d_receiver and d_method.
// On an inlet's back list: d_forward and d_source.
struct dll {
    t_object d_ob;               // full header; its extension table holds the watchers by key
    struct dll *d_next;          // next record of the list, or null
    struct dll *d_prev;          // previous record of the list, or null (also once unlinked)
    union {
        t_object *d_receiver;    // forward: the receiving object or inlet record; not owned
        struct dll *d_forward;   // back: the forward record on the source outlet's list; not owned
    };
    union {
        method d_method;         // forward: the receiver's method for the outlet's type (nullfn when
                                 // it has none); null for an outlet of any message
        struct outlet *d_source; // back: the source outlet; not owned
    };
    // Forward records: what the lean path of a typed outlet calls with the
    // value, so that it tests nothing per connection: d_receiver with
    // d_method, or, while d_flags is not 0, the record itself with the
    // function that serves a flagged record of its kind (watchers, retired).
    void *d_callee;
    method d_call;
    kro_int d_flags;             // DLL_FLAG_...; changed only with d_callee and d_call (dll_setcall)
    char d_kind;                 // forward: OUTLET_KIND_ of the outlet it was made on
    struct dll *d_retired;       // link of the list of records removed during a send and not yet freed
    // Forward records of outlets of any message: the receiver's entry for the
    // selector sent last, found by name once and used while the receiver's
    // method list is the one it was found in and no class's methods changed
    // since (g_kro_methodgen). Entries not found are never kept.
    uintptr_t d_cachekey;          // the selector kept with its DLL_CACHE_ kind in the low bits, or 0
    struct messlist *d_cacheentry; // its entry in the receiver's list (or the class's); not owned
    struct messlist *d_cachelist;  // the receiver's o_messlist when it was found; not owned
    uint32_t d_cachegen;           // g_kro_methodgen when it was found
};

// The look-ups whose answers a connection keeps (the low bits of d_cachekey;
// symbols are aligned, so the bits are free).
enum {
    DLL_CACHE_VALUE = 0,    // a bang, int or float by name in the receiver's list (getml)
    DLL_CACHE_LIST = 1,     // the class's "list" entry (the list rule's first step)
    DLL_CACHE_MESSAGE = 2   // the class's own entry for a message's selector (typedmess_lookup)
};
typedef struct dll t_dll;

// Kernel only (outlet.cpp).

// Whether o is a live outlet record. Any thread.
bool outlet_isrecord(const void *o);
// The calling thread's nesting count: its sends now under way.
kro_int outlet_nesting(void);
// Asks for fn to run on the calling thread once it is inside no send: when
// its outermost send has returned (at once when it is inside none). Each
// function is kept once until it has run, however often it is asked for;
// a function asked for while it runs is asked for again. At most
// OUTLET_AFTERSENDS_MAX distinct functions wait on one thread. Main thread
// callers hold their own list of what fn is to do.
enum { OUTLET_AFTERSENDS_MAX = 4 };
void outlet_aftersends(void (*fn)(void));
