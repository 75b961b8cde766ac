// bpatcherhooks.h - what the embedded-patcher box ("bpatcher") asks of the
// patcher views, which live in a room above it: a hosting component of its
// inner patcher in each parent view, told when the inner patcher, the box's
// offset or border or the view's zoom changes.
//
// A host is opaque here: the address the parent view's box component keeps
// as its contained component. The views' room installs its table with
// bpatcherhooks_install at start-up; until then no view hosts an inner
// patcher. Main thread only.
#pragma once

#include "kro/object.h"

struct _jbpatcher;
struct _jpatcher;

// The functions the views install; a null member does nothing (or answers
// null).
struct bpatcherhooks_table {
    // From jbpatcher_initclass: the classes of the hosting side, once.
    void (*initclass)(void);
    // A new host of x's inner patcher in view, given to the view's box
    // component -> it, or null when the view keeps none.
    void *(*newhost)(struct _jbpatcher *x, t_object *view);
    // The host of box in view, or null.
    void *(*gethost)(t_object *view, t_object *box);
    // Drops the host's view of the inner patcher, then (p not null) hosts a
    // new view of p.
    void (*attach)(void *host, struct _jpatcher *p);
    // The box's offset changed: the hosted canvas scrolls to it.
    void (*offset)(void *host);
    // The box's border changed: the host lays out and paints again.
    void (*border)(void *host);
    // The parent view's zoom factor is now z.
    void (*zoom)(void *host, double z);
    // The host's view of the inner patcher, or null.
    t_object *(*hostedview)(void *host);
};

// Installs the table (copied); null restores the defaults.
void bpatcherhooks_install(const bpatcherhooks_table *table);
