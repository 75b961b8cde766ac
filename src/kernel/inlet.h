// inlet.h - the kernel's side of inlet records: back lists and class tests.
//
// The public functions are declared in kro/inlet.h; the layout is in
// inlet_record.h. The outlets module keeps each inlet's back list current
// through inlet_notify, so that a back record exists exactly while its
// forward connection does.
#pragma once

#include "kernel/inlet_record.h"
#include "kro/inlet.h"

struct outlet;
struct dll;

KRO_EXTERN_C_BEGIN

/*
 * Back list upkeep, called by outlet_add and outlet_rm (under their region).
 * forward not null: a connection from source to x was made; a back record
 * holding source and forward goes first in x's back list (the bug line
 * "inlet_notify: already in table" when source is there already; the record
 * is added all the same). A source that is not an outlet posts "inlet: can
 * only be connected to outlets" and adds nothing. Returns 0, or -1 when
 * nothing was added.
 * forward null: the connection from source is gone; the first back record of
 * source is removed and freed. Returns 0, or -1 when there was none.
 */
kro_int inlet_notify(t_inlet *x, struct outlet *source, struct dll *forward);

KRO_EXTERN_C_END

// Whether o is a live inlet record (not the extension placeholder). Any thread.
bool inlet_isrecord(const void *o);
// Whether o is the extension placeholder "obex_container". Any thread.
bool inlet_isplaceholder(const void *o);
