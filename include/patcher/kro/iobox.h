/*
 * iobox.h - inlet and outlet boxes ("inlet", "outlet" in "box") and the
 * assistance texts of inlets and outlets.
 *
 * An inlet box makes one inlet of its patcher object: what arrives there
 * leaves the box's own outlet inside. An outlet box makes one outlet of its
 * patcher object: what arrives at the box's inlet leaves that outlet outside.
 * The box that holds the patcher presents these inlets and outlets ordered by
 * the x position of the boxes that made them, so the boxes are numbered 1, 2,
 * ... from left to right (0 in a top-level patcher).
 *
 * Invariant: the patcher inlet (outlet) of a box exists from its constructor
 * to jbox_free, which removes it from the enclosing box. Main thread only.
 */
#ifndef KRO_IOBOX_H
#define KRO_IOBOX_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jbox.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _dictionary;

/* An inlet box ("inlet") or outlet box ("outlet"). */
typedef struct _jiobox {
    t_jbox box;                 /* box header; the box presents itself */
    t_object *iolet;            /* inlet record (inlet box) or outlet record (outlet box) on the
                                   patcher object; attribute "inlet" / "outlet"; owned by the patcher */
    t_object *comment;          /* comment text (string object), owned; null when none */
    struct _jpatcher *patcher;  /* patcher the box lives in; not owned */
    kro_int lastindex;          /* number painted last */
} t_jiobox;

typedef t_jiobox t_jinlet;
typedef t_jiobox t_joutlet;

/* ==== Classes =============================================================== */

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
/* The legacy "comlet" message: keeps the atoms as the next legacy box's
 * comment (bound to "g_inout_binlet"). Makes no object: null. */
void *comlet_new(t_symbol *s, kro_int argc, t_atom *argv);

/* ==== Assistance texts ====================================================== */

/* Size of the assistance text buffers the callers pass. */
#define ASSIST_STRING_MAX 512

/*
 * The assistance text of inlet (kind 1) or outlet (kind 2) index of box into
 * text, and for inlets the object's inlet information into info. Both buffers
 * hold ASSIST_STRING_MAX bytes.
 */
void assist_getstring(t_jbox *box, kro_int kind, kro_int index, char *text, char *info);
/* The empty "assist" method of the patcher class. */
void jpatcher_assist(void *p, void *b, kro_int kind, kro_int index, char *text);

KRO_EXTERN_C_END

#endif /* KRO_IOBOX_H */
