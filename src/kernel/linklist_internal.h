// linklist_internal.h - kernel-internal calls of the linked list (linklist.cpp)
// for containers built on it.
#pragma once

#include "kro/linklist.h"

// A new empty list like linklist_new, read-only from birth when readonly is
// non-zero (as linklist_readonly would make it, without taking its mutex, so
// a container that is read-only makes its lists at no extra cost). Null when
// memory runs out. Caller frees with object_free. Any thread.
t_linklist *linklist_newreadonly(kro_int readonly);
// Non-zero when the list is read-only (linklist_readonly). Any thread.
kro_int linklist_isreadonly(t_linklist *x);
