// queuedevents.h - events the toolkit's X connection has read but not handled.
//
// The toolkit handles the X server's events when its connection has bytes to
// read. A call that waits for the server's answer (where the keyboard focus
// is, a window's place) or looks for one kind of event (the toolkit's
// repaints look for their completion) reads every event that came before
// into the connection's queue. Made outside the toolkit's own reading (in a
// timer or a message), it leaves them there unseen until the server next
// sends something, which may be long: a key typed while the focus watcher
// asked where the focus is reached the program only with the next key. Once
// installed, events left queued after a request get the toolkit's reading
// going at once. Elsewhere there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Once, on the toolkit's own connection when there is a display. Main thread.
// 1 when events left queued are handled at once, else 0.
kro_int queuedevents_install(void);

KRO_EXTERN_C_END
