// asyncfile_internal.h - what the program asks of the asynchronous file
// service beyond the exported interface (asyncfile.h).
#pragma once

#include "kro/asyncfile.h"

// Calls of kro/asyncfile.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The quit task: refuses every new request, queues the stop after what is
 * queued, waits for it and joins the worker. */
void asyncfile_terminate(void);

KRO_EXTERN_C_END

// Whether requests are queued or one is being performed: a run that ends by
// itself waits for them. Any thread; takes the service's lock.
bool asyncfile_busy(void);
