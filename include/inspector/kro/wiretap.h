/*
 * wiretap.h - watchpoints: objects of class "wiretap" ("nobox"), each a
 * monitor on the kernel connection of one patch cord, with a small number
 * (its id, 1 to 1000) and action flags (1 watch, 2 break).
 *
 * The patch cord owns its watchpoint and drives it ("addwiretap",
 * "removewiretap", "disablewiretap"); the watchpoint registers itself on the
 * cord's connection, so the kernel calls its "monitor" method for every
 * message while the watch flag is set. Ids are given lowest free first and
 * come back when a watchpoint is freed. The process keeps every watchpoint
 * in one list in ascending id order.
 *
 * Each watchpoint keeps the last message it saw, a count and a history ring
 * of 2,048 atoms, and is listed in the Watchpoints window (opened through the
 * operation bound to the symbol "tapcontroller_show").
 *
 * Main thread, except the "monitor" method, which runs on whatever thread
 * sends through the cord.
 */
#ifndef KRO_WIRETAP_H
#define KRO_WIRETAP_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _jpatchline;

/* Highest id a watchpoint can have; a full id table gives id 0. */
#define WIRETAP_MAX_ID 1000

/*
 * A new watchpoint on the connection from outlet to inlet (the receiver of
 * the connection: an inlet object, or the receiving object itself for its
 * first inlet), registered as that connection's monitor with flags. sender
 * and receiver are the objects of the cord's source and destination boxes,
 * patcher and cord the cord's own; none is owned, each may be null (a null
 * outlet or inlet registers no monitor). Its id is id when that is free and
 * within 1..1000, else the lowest free id, else 0. Caller owns the result
 * (frees it with object_free after wiretap_remove); null when out of memory.
 */
t_object *wiretap_new(void *outlet, t_object *sender, t_object *receiver, void *inlet, t_object *patcher,
                      struct _jpatchline *cord, kro_int id, kro_int flags);
/* Takes the watchpoint's monitor off its cord's current connection (nothing
 * when the cord is not plugged in). The watchpoint stays; null is ignored. */
void wiretap_remove(t_object *w);

/* The number of watchpoints in existence. */
kro_int wiretap_count(void);
/* Asks every watched cord to redraw (jpatchline_notifychanged), in id order,
 * then the open Watchpoints window's table. */
void wiretap_redraw(void);
/* The method behind the "kro" object's "removeallwiretaps" and the Options
 * menu's "Remove All Watchpoints": every cord that has a watchpoint removes
 * it (as its "removewiretap"). A watchpoint made without a cord stays. */
void wiretap_removeall(void);

KRO_EXTERN_C_END

#endif /* KRO_WIRETAP_H */
