// eval_internal.h - the calls of kro/eval.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/eval.h"

KRO_EXTERN_C_BEGIN

/*
 * Evaluates count atoms (not owned, not changed) with the arguments ->
 * the result of the last message sent, or null. receiver: the object that
 * gets the messages up to the first semicolon (null: the first atom names
 * one). A 0 type ends the list early.
 */
void *aeval(kro_int count, t_atom *atoms, kro_int argc, t_atom *argv, t_object *receiver);

/*
 * The same for a binbuf's stored form: the handle (not owned) with its value
 * offset. The handle is re-read for every atom, and every read is checked
 * against its current size, so a message that grows, moves or empties this
 * binbuf meanwhile never makes the evaluation read outside it.
 */
void *eval(t_handle stuff, kro_int valoffset, kro_int argc, t_atom *argv, t_object *receiver);
/* eval with the caller's working area of size atoms (not owned). */
void *eval_internal(t_handle stuff, kro_int valoffset, kro_int argc, t_atom *argv, t_object *receiver,
                    t_atom *area, kro_int size);

/*
 * The object a legacy document's evaluation loaded (not exported; the
 * loader): the evaluation's result (that of its last message) when it is the
 * object the evaluation made last (g_kro_newest: the creator's newest
 * object, which a patcher's "pop" sets too), else null. A last message that
 * made nothing returns a count or an error code, which must never be taken
 * for an object. eval_loadstart, before the evaluation, forgets the newest
 * object. Main thread.
 */
void eval_loadstart(void);
void *eval_loaded(void *result);

/*
 * The symbol of the text of argument d (atom_string) followed by the rest of
 * s's text, where d is the digit s's text begins with; at most 1023 bytes.
 * Null when the text does not begin with a digit or d is not below argc.
 */
t_symbol *getdollsym(t_symbol *s, kro_int argc, t_atom *argv);
/* For the text after a "#": "f1".."f9" sets a to float 0 and "i1".."i9" to
 * long 0 and gives 1 (only the first two characters are looked at); 0
 * otherwise (a untouched). */
kro_int poundcheck(const char *text, t_atom *a);
/* 1 for a symbol atom whose text is "#" followed by a digit, else 0. */
kro_int ispound(const t_atom *a);

/*
 * Builds atoms from the format like binbuf_vinsert ("l" long, "f" float
 * passed as a double, "s" symbol, "o" object; at most 32) and returns
 * fn(x, arg, count, atoms). Not used by the player itself.
 */
void *vfun(void *x, method fn, void *arg, const char *format, ...);

KRO_EXTERN_C_END

#ifdef __cplusplus
/* Most atoms a format builds. */
constexpr int EVAL_FORMAT_MAXATOMS = 32;

/* eval reading the handle and the value offset from where
 * they are kept (a binbuf's own fields: an append that moves the value area
 * during the evaluation is followed). area: the caller's working area of
 * size atoms, or null for the 4096-atom area. */
void *eval_live(const t_handle *stuff, const kro_int *valoffset, kro_int argc, t_atom *argv, t_object *receiver,
                t_atom *area, kro_int size);

/* Reads the values of the format's letters from ap into out
 * (room for EVAL_FORMAT_MAXATOMS) -> the number of atoms built. */
kro_int eval_formatatoms(const char *format, va_list ap, t_atom *out);
#endif
