// wiretapcalls.h - what a patch cord calls of its watchpoint: the watchpoints
// live in a higher room, which installs these calls at start-up (its class
// set-up). Until then a cord gets no watchpoint. Main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

struct _jpatchline;

struct t_jpatchline_wiretapcalls {
    // A new watchpoint on the cord's connection (wiretap_new), or null.
    t_object *(*make)(void *outlet, t_object *sender, t_object *receiver, void *inlet, t_object *patcher,
                      struct _jpatchline *cord, kro_int id, kro_int flags);
    // Takes the watchpoint's monitor off the connection (wiretap_remove).
    void (*remove)(t_object *w);
};

// Installs the calls (not copied; null: no watchpoints).
void jpatchline_setwiretapcalls(const t_jpatchline_wiretapcalls *calls);
