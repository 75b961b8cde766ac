// obextester_internal.h - the calls of kro/obextester.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/obextester.h"

KRO_EXTERN_C_BEGIN

/* Makes the class and registers it in "nobox" (class flags 6), once; obex_init calls it. */
void obex_tester_init(void);
/* The constructor (A_GIMME): null unless the first atom holds a dictionary,
 * whose attribute values are then applied. */
void *obex_tester_new(t_symbol *s, kro_int ac, t_atom *av);
/* Not installed as a method: with arguments, appends the first one as a
 * symbol to d under "attrsym". */
void obex_tester_stdargs(struct _dictionary *d, t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END
