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

#endif /* KRO_EVAL_H */
