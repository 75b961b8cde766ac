/*
 * jdialog.h - the modal dialog that asks for one line of text. Main thread
 * only; without a display nothing is shown and the dialog answers Cancel.
 */
#ifndef KRO_JDIALOG_H
#define KRO_JDIALOG_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Asks for a text under the message, the field holding initial: 1 for OK,
 * with *result the entered text (UTF-8, kept until the next call; "" for an
 * empty field); 0 for Cancel, *result null. The third argument is not used. */
kro_int jdialog_showtext(const char *message, const char *initial, void *unused, const char **result);

KRO_EXTERN_C_END

#endif /* KRO_JDIALOG_H */
