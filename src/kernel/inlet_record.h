// inlet_record.h - the layout of inlet records.
//
// An object's inlets other than the leftmost are records of class "inlet" on
// the object's inlet list (o_inlet). The first record of the list also
// carries the owner's extension table when the owner's class keeps none
// inside its instances. The placeholder class "obex_container" uses this
// same layout to hold that table while the object has no real inlet.
#pragma once

#include "kro/object.h"

struct inlet {
    t_messlist *i_messlist;      // tiny header: method-list pointer
    uint32_t i_magic;            // tiny header: OBJ_MAGIC while alive
    t_object *i_dest;            // receives what arrives here (normally the owner); not owned
    t_object *i_owner;           // the object in whose inlet list this stands; not owned
    t_symbol *i_type;            // declared message type, or null for any message
    method i_method;             // the destination's cached method, or nullfn
    struct inlet *i_next;        // next inlet of the owner, or null
    struct dll *i_backlist;      // connections arriving here (outlet side records)
    char i_flags;                // 0x04 exclusive
    t_object *i_obex;            // the owner's extension table when carried here; owned by the owner
};

typedef struct inlet t_inlet;
