// iobox_internal.h - the calls of kro/iobox.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/iobox.h"

KRO_EXTERN_C_BEGIN

void jinlet_initclass(void);
void joutlet_initclass(void);
void *jinlet_new(t_symbol *s, kro_int argc, t_atom *argv);
void *joutlet_new(t_symbol *s, kro_int argc, t_atom *argv);
void jinlet_free(t_jiobox *x);
void joutlet_free(t_jiobox *x);

/* Internal (the box base's jbox_free): frees the cords of the enclosing
 * patcher at the box's patcher inlet (outlet), frees that record and updates
 * the enclosing box. Nothing for another box or when already done. */
void jiobox_detach(t_jbox *b);

/* The box's 1-based place among the enclosing box's inlets (outlets); 0 at top level. */
kro_int jinlet_getindex(t_jiobox *x);
kro_int joutlet_getindex(t_jiobox *x);
/* Registers the box's record with the enclosing box b. */
void jinlet_imbed(t_jiobox *x, t_jbox *b);
void joutlet_imbed(t_jiobox *x, t_jbox *b);
/* The assistance text of the box: the comment in double quotes, or the default. */
void jinlet_assist(t_jiobox *x, void *b, kro_int kind, kro_int index, char *text);
void joutlet_assist(t_jiobox *x, void *b, kro_int kind, kro_int index, char *text);
/* The legacy reader: "patching_rect" x y width width and the kept comment. 0. */
kro_int jinlet_stdargs(struct _dictionary *d, t_symbol *s, kro_int argc, t_atom *argv);
kro_int joutlet_stdargs(struct _dictionary *d, t_symbol *s, kro_int argc, t_atom *argv);

/*
 * The assistance text of inlet (kind 1) or outlet (kind 2) index of box into
 * text, and for inlets the object's inlet information into info. Both buffers
 * hold ASSIST_STRING_MAX bytes.
 */
void assist_getstring(t_jbox *box, kro_int kind, kro_int index, char *text, char *info);
/* The empty "assist" method of the patcher class. */
void jpatcher_assist(void *p, void *b, kro_int kind, kro_int index, char *text);

KRO_EXTERN_C_END

// Calls of kro/iobox.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The legacy "comlet" message: keeps the atoms as the next legacy box's
 * comment (bound to "g_inout_binlet"). Makes no object: null. */
void *comlet_new(t_symbol *s, kro_int argc, t_atom *argv);

KRO_EXTERN_C_END
