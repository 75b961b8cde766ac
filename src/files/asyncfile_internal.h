// asyncfile_internal.h - what the program asks of the asynchronous file
// service beyond the exported interface (asyncfile.h).
#pragma once

// Whether requests are queued or one is being performed: a run that ends by
// itself waits for them. Any thread; takes the service's lock.
bool asyncfile_busy(void);
