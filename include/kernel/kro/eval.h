/*
 * eval.h - evaluating message text: sending the messages of an atom list or
 * of a binbuf's stored form to their receivers.
 *
 * Message text is a list of atoms in which a semicolon ends the messages to
 * one receiver (the next atom names the next receiver, the object bound to
 * that symbol) and a comma separates messages to the same receiver. The
 * evaluator substitutes the "$" arguments of the evaluation, turns a leading
 * number into "int", "float" or "list", and sends every message with
 * typedmess on the caller's thread.
 *
 * Arguments of an evaluation: a count and an array whose slot 0 is reserved
 * (it is what "$0" stands for in dollar symbols) and whose slots 1 .. count-1
 * are $1, $2, ... Errors are console lines (or, for a full working area, the
 * alert "Message stack overflow"); the evaluation then goes on with the next
 * message, and the result stays that of the last message sent.
 */
#ifndef KRO_EVAL_H
#define KRO_EVAL_H

#include <stdarg.h>

#include "kro/object.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* Atoms of one message the working area of eval and aeval holds. */
#define EVAL_AREA_ATOMS 4096

KRO_EXTERN_C_END

#ifdef __cplusplus
/* Most atoms a format builds. */
constexpr int EVAL_FORMAT_MAXATOMS = 32;

/* Not exported. eval reading the handle and the value offset from where
 * they are kept (a binbuf's own fields: an append that moves the value area
 * during the evaluation is followed). area: the caller's working area of
 * size atoms, or null for the 4096-atom area. */
void *eval_live(const t_handle *stuff, const kro_int *valoffset, kro_int argc, t_atom *argv, t_object *receiver,
                t_atom *area, kro_int size);

/* Not exported. Reads the values of the format's letters from ap into out
 * (room for EVAL_FORMAT_MAXATOMS) -> the number of atoms built. */
kro_int eval_formatatoms(const char *format, va_list ap, t_atom *out);
#endif

#endif /* KRO_EVAL_H */
