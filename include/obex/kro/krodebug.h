/*
 * krodebug.h - the debug value singleton: an object of class "krodebug"
 * ("nobox", bound to "krodebug") that collects named debug values as "atom"
 * attributes of itself, so that an inspector or any attached client can watch
 * them. Publishing costs nothing while the class does not exist or while its
 * "enabledebug" attribute is 0.
 *
 * Main thread (publishers call from object creation and freeing).
 */
#ifndef KRO_KRODEBUG_H
#define KRO_KRODEBUG_H

#include "kro/kro_types.h"
#include "kro/atom.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_KRODEBUG_H */
