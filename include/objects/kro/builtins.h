/*
 * builtins.h - the built-in class registry: the object bound to "#N".
 *
 * The registry is the classic class "#N" whose messages are the names of the
 * built-in objects (KRO_BUILTIN_ENTRY_COUNT entries in a fixed order,
 * "anything" first); each
 * message's function is a creator and its type codes say how the box's
 * arguments are converted before the creator is called. Making a built-in
 * object by name is sending the name with the box's arguments to the
 * registry object (newinstance, classic.h); a name without an entry goes to
 * the "anything" entry, whose creator is the loader's newload.
 *
 * The start-up step m_obj_init (below) builds the class
 * with c_qnew through obj_new, keeps the header of one instance as the
 * registry object (g_kro_qnewobj, dispatch.h) and binds "#N" to it. The
 * entries never change afterwards. The cached selector symbols (ps_int ...)
 * and symbols_init are declared in symbol.h.
 *
 * Main thread only: the class is built once at start-up, and objects are made
 * by name while boxes are made and patchers load.
 */
#ifndef KRO_BUILTINS_H
#define KRO_BUILTINS_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Number of entries of the registry's method list (checked against the
 * registry's table when the program is built). */
#define KRO_BUILTIN_ENTRY_COUNT 92

KRO_EXTERN_C_END

#endif /* KRO_BUILTINS_H */
