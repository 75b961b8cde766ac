// builtins_internal.h - the calls of kro/builtins.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/builtins.h"

KRO_EXTERN_C_BEGIN

/*
 * The registry's class variable (its method list, head entry first), as the
 * location obj_new fills: the address of the variable, which holds null until
 * the registry class is built. Not owned.
 */
t_messlist **qnew_getclass(void);

/*
 * The set-up function of the registry class: declares "#N" (no free function,
 * instances are the object header alone) and adds the registry's entries in
 * order.
 * Called once, by obj_new from the kernel's start-up.
 */
void c_qnew(void);

/*
 * Start-up step (main thread, once; later calls do nothing): builds the
 * registry class through obj_new, keeps the header of one instance as the
 * registry object g_kro_qnewobj for the life of the process, frees the
 * instance and binds the symbol "#N" to the registry object, then makes the
 * "kro" object (krocontrol_init). It also points the symbol "g_kro_newest"
 * at the variable g_kro_newest and makes the class of connection records.
 * Runs before the operator classes are built.
 */
void m_obj_init(void);

/*
 * The name of registry entry i in registration order ("anything" is entry 0),
 * a static text; null when i is not below KRO_BUILTIN_ENTRY_COUNT. The table
 * in builtins.cpp is the one list of built-in names: the tests and the
 * reference pages read it through these two calls.
 */
const char *builtin_entry_name(kro_int i);

/*
 * Whether registry entry i has a reference page of its own: false for the
 * fallback "anything", aliases (their page is the full name's), legacy records
 * and names that make no object, and for i out of range.
 */
bool builtin_entry_ownpage(kro_int i);

/*
 * The creator of "vtable": what the loader's newload gives for the name
 * "table" with the same atoms (s, the name it was reached by, is not used).
 * The atoms are not owned.
 */
void *vtable_new(t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END
