// jwind.cpp - the window object (least form).
//
// Until window objects exist, the patcher views shown so far stand for their
// windows: closing all windows closes those views, which frees the top-level
// patchers they showed. That is what the quit sequence needs of windows: the
// patchers of a run are freed (and hear "closebang" and "freebang") at quit.
// Main thread only.

#include "kro/jwind.h"

#include "kro/jpatcherview.h"

kro_int jwind_closeall(void) { return patcherview_closeall(); }
