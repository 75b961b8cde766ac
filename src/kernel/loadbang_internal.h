// loadbang_internal.h - the calls of kro/loadbang.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/loadbang.h"

KRO_EXTERN_C_BEGIN

/* Takes x out of the queue; a patcher not queued changes nothing. The
 * patcher's free calls it. */
void loadbang_deleteobject(t_object *x);
/* Empties the queue (the patchers' links are left as they are); nothing
 * while the queue is being run. Posts "loadbang_clearqueue" when the debug
 * setting is on. */
void loadbang_clearqueue(void);

/* Not exported. Non-zero while the queue is being run. */
kro_int loadbang_running(void);

/* Resets the loader's new-object state before a legacy load: nothing. */
void newobject_reset(void);
/* Posts the error "<name>: read failed". */
void readerror(const char *name);

/* Reports a document (file name, path id, four-character type) to every
 * "opened" object that accepts its type; true when at least one took it. */
kro_int opened_load(const char *name, int16_t path, t_fourcc type);
/* Would call the "int" method of every active object among the boxes of a
 * legacy patcher with flag; nothing calls it, and it does nothing. */
void patcher_actobj(t_object *patcher, kro_int flag);
/* The class variables of closebang and freebang (nothing calls them). */
t_messlist **closebang_getclass(void);
t_messlist **freebang_getclass(void);

KRO_EXTERN_C_END
