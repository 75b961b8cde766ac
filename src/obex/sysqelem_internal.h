// sysqelem_internal.h - what the idle tick asks of the paced system queue
// when it decides how long it may sleep.
#pragma once

// Ms on the real clock until the paced queue's next run may start: 0 when it
// may run now, -1 when the queue is empty. Main thread.
double sysqelem_wait(void);
