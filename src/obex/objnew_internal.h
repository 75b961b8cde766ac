// objnew_internal.h - the calls of kro/objnew.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/objnew.h"

KRO_EXTERN_C_BEGIN

/*
 * Not exported. A new object made from atoms: the class's constructor entry
 * (or its typed wrapper "new" when the entry is native-only) is sent with
 * typedmess_fun to the object creator g_kro_qnewobj with the atoms. Null when
 * the class or its constructor is missing, or there is no object creator
 * yet. A dictionary-constructed class (flag 0x4) is made from the caller's
 * dictionary argument (completed with the class defaults it lacks) or from a
 * copy of its prototype: "stdargs" gets the leading atoms and the "@"
 * settings go into the dictionary. The atoms are not owned.
 */
void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, kro_int ac, t_atom *av,
                             kro_int flags);
/* Not exported. The class's menu constructor called with the four words;
 * null when the class or the function is missing. */
void *object_new_menufun(t_symbol *name_space, t_symbol *classname, kro_word w1, kro_word w2, kro_word w3,
                         kro_word w4);

/* A new object reference to o (not owned: freeing the reference leaves o).
 * Every message it does not understand goes to o through its "decorator"
 * method. Null when memory runs out. Caller frees with object_free. */
t_object *object_reference_new(t_object *o);
/* Makes the class "object_reference" and registers it in "nobox" (obex_init). */
void object_reference_init(void);

KRO_EXTERN_C_END
