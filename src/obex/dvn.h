// dvn.h - the binding to the video engine, a library outside this system.
//
// The engine registers itself by binding an object to the symbol "dravon".
// obex_dvn_init fetches ten entry points from that object by name; the
// binding counts only when all ten are there, and once made it lasts for the
// process. Objects whose method list's head entry carries the tag 'DVN!'
// belong to the engine and are dispatched through these entry points. Their
// arguments and results are those the calling modules use.
//
// Threads: obex_dvn_init may be called from any thread; the entry points are
// written once, before the bound flag is published, and never change after.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

// Returns 1 when the video engine is bound, else 0. When not bound yet and
// an object is bound to "dravon", tries to fetch the ten entry points; a
// failed attempt is repeated at the next call.
kro_int obex_dvn_init(void);

// The entry points; null until the binding is made.
extern method g_dvn_object_method;          // "exp_dvn_object_method": object_method of 'DVN!' objects
extern method g_dvn_object_getmethod;       // "exp_dvn_object_getmethod": object_getmethod of 'DVN!' objects
extern method g_dvn_object_findregistered;  // "exp_dvn_object_findregistered"
extern method g_dvn_obex_dvnob_get;         // "exp_kro_dvn_obex_dvnob_get": the video object a box object wraps
extern method g_dvn_method_is_attr;         // "exp_kro_dvn_method_is_attr"
extern method g_dvn_obex_attrlist_get;      // "exp_kro_dvn_obex_attrlist_get"
extern method g_dvn_mop_ioproc_tosym;       // "exp_dvn_mop_ioproc_tosym"
extern method g_dvn_classex_get;            // "exp_kro_dvn_classex_get"
extern method g_dvn_defer_method;           // "exp_kro_defer_method": required for binding, otherwise unused
extern method g_dvn_usurp_method;           // "exp_kro_dvn_usurp_method": required for binding, otherwise unused

KRO_EXTERN_C_END
