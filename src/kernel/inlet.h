// inlet.h - inlet records of objects (least form: freeing a record).
//
// An object's inlets other than the leftmost are records of its inlet list
// (o_inlet), laid out as in inlet_record.h. For now only the free function is
// here, which the placeholder class "obex_container" uses; making inlets and
// passing messages through them comes with the outlets and inlets module.
#pragma once

#include "kernel/inlet_record.h"

KRO_EXTERN_C_BEGIN

/* Free function of inlet records: frees the extension table the record
 * carries for its owner (obex_free), then unlinks the record from its owner's
 * inlet list; the bug line "inlet: %s: didn't find it" (owner's class name)
 * when it is not there. Connections are not touched. Does not free x itself
 * (freeobject does). Main thread. */
void inlet_free(t_inlet *x);

KRO_EXTERN_C_END
