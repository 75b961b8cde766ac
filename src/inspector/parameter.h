// parameter.h - parameter mode: a typed, ranged, named and ordered value that
// objects of a parameter class carry, gathered per top-level patcher.
//
// Four layers, one file each: the record and the per-patcher table
// (paramobject.cpp), the object side with "parameter_enable" and "valueof"
// (parammode.cpp), the hub that keeps a top patcher's records in order
// (paramhub.cpp) with its Parameter Objects window (paramwindow.cpp), and the
// method wrappers with the test class "param_tester" (paramwrappers.cpp).
// Main thread, except where a declaration says otherwise.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _param_object;
struct _param_hub;

// ==== Set-up and quit ========================================================

// Registers "param_object", the hub and window classes and "param_tester".
// Once, from the object extension kernel's set-up; safe to call twice.
void parameter_init(void);
// Called at quit; nothing to do.
void parameter_free(void);

// ==== Records and tables =====================================================

// A record for owner (not owned) with the defaults; null when it cannot be made.
struct _param_object *param_object_new(t_object *owner);
// The name of the parameter table of patcher's top patcher (a symbol of the
// form "__parameter_<serial>"); the empty symbol for no patcher.
t_symbol *param_object_patcher_to_hashtab_name(t_object *patcher);
// Registration, run by the record's queue element on the main thread.
void param_object_qfn(struct _param_object *x);
// The table registered under name, or null. Not owned.
t_object *param_object_findtable(t_symbol *name);

// ==== The object side ========================================================

// Class set-up of a parameter class: "getnames", "parameter_enable", "anything".
void class_parameter_init(t_class *c);
// Makes obj's record ("_parameter"); 0, or -1 after a console error.
kro_int object_parameter_init(t_object *obj);
// Adds "valueof" and its sub-attributes to obj; 0 or -1.
kro_int object_parameter_enable(t_object *obj);
// The record behind a "valueof" attribute object, or null.
struct _param_object *object_parameter_getparameter(t_object *valueof);
// The record of obj ("_parameter"), or null.
struct _param_object *object_parameter_record(t_object *obj);

// ==== The hub ================================================================

struct _param_hub *param_hub_new(t_object *toppatcher);
void param_hub_gather_parameters(struct _param_hub *x, t_object *patcher);
void param_hub_add_parameter(struct _param_hub *x, struct _param_object *p);
void param_hub_show_window(struct _param_hub *x);
// "dblclick" of a parameter object: opens its top patcher's window.
void param_hub_summon(t_object *obj);

// ==== The window =============================================================

t_object *param_hub_window_new(struct _param_hub *hub);
void param_hub_window_addsomerows(t_object *window, kro_int count, struct _param_object **records);

// ==== Method wrappers ========================================================

// Registers fn under name through a wrapper chosen by flags (0x8000 fn
// itself, 4 a given wrapper, else the standard one; 1 a pre, 2 a post
// function follow), then up to 7 type codes ended by 0. 0; -2 without class.
kro_int class_parameter_addmethod(t_class *c, method fn, const char *name, kro_int flags, ...);
// The functions registered for selector s of obj's class; each null when none.
void parameter_get_methods(t_object *obj, t_symbol *s, kro_int withprepost, method *real, method *pre,
                           method *post);

// ==== Sample table clients ===================================================

// Registers "jdatatest" and "fcb" in "box"; once.
void jdatatest_initclass(void);

KRO_EXTERN_C_END
