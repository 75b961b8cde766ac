/*
 * jwind.h - the window object: any object that wants a top-level window
 * makes one of class "jwind" (in "nobox", with itself as the one object
 * argument) and becomes its owner ("assoc"). The window object owns the
 * toolkit window and talks to its owner only through attributes and named
 * messages; many of its attributes are the owner's, read and written through
 * it. Without a display a window object has no toolkit window, and every
 * operation that needs one does nothing.
 *
 * Also: walks over all program windows, the close sequence with the question
 * whether to save changes, Save and Save As through the owner, the window
 * lines of legacy patchers. Main thread.
 */
#ifndef KRO_JWIND_H
#define KRO_JWIND_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

struct binbuf;
typedef struct _jwind t_jwind;

/* Number of the toolkit's top-level windows (all kinds). Exported. */
kro_int jwind_getcount(void);
/* The window object of top-level window index, or null. Exported. */
t_object *jwind_getat(kro_int index);
/* The window object of the active top-level window, or null. Exported. */
t_object *jwind_getactive(void);
/* The owner's patcher made not dirty (the "clean" of the quit sequence). */
void wind_clean(t_object *owner);

KRO_EXTERN_C_END

#endif
