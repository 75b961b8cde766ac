// inspectorwindow.h - inspector windows: the window both owners build (a
// locked patcher with a category tab over an "inspector" table box), the
// floating inspector "inspectorcontroller" that follows the selected boxes of
// the active patcher, the single-object inspector "singleinspector" (the
// Preferences window among them), the memory of the chosen tab, and symbols
// kept in extension tables. Main thread only.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

// Makes the classes of the inspector (the table box, its rows, the tab, the
// controller and its one instance, the single-object inspector). Safe to call twice.
void jinspector_initclass(void);

// ==== The window =============================================================

// A locked patcher without scroll bars at rect (x, y, width, height), attached
// to owner -> the patcher, or null.
t_object *inspector_makepatcher(t_object *owner, const double *rect, t_symbol *toolbarid);
// The "inspector" box over count objects in patcher, below the tab when
// belowtab -> the box, or null after "could not make inspector".
t_object *inspector_makeinspector(t_object *owner, t_object *patcher, kro_int count, t_atom *objects,
                                  const double *rgba, double tabheight, kro_int boxtarget, kro_int belowtab);
// The category tab over the table -> the tab box, or null.
t_object *inspector_maketab(t_object *owner, t_object *patcher, t_object *table, double tabheight);

// ==== The floating inspector =================================================

// Shows count boxes (object atoms) of view in the floating inspector.
void inspectorcontroller_setup(t_object *view, kro_int count, t_atom *boxes, kro_int show, kro_int editname);
// The one controller (made by jinspector_initclass), or null.
t_object *inspectorcontroller_instance(void);

// ==== The single-object inspector ============================================

// The inspector window of o: the existing one raised, or a new one.
t_object *singleinspector_new(t_object *o);
// The inspector of o when it has one, else null.
t_object *singleinspector_find(t_object *o);

// ==== Symbols in extension tables ============================================

kro_int object_obex_store_symbol(t_object *o, t_symbol *key, t_symbol *s);
t_symbol *object_obex_lookup_symbol(t_object *o, t_symbol *key);
kro_int class_extra_store_symbol(t_class *c, t_symbol *key, t_symbol *s);
t_symbol *class_extra_lookup_symbol(t_class *c, t_symbol *key);

KRO_EXTERN_C_END
