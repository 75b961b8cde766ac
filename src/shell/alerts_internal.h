// alerts_internal.h - the calls of kro/alerts.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/alerts.h"

KRO_EXTERN_C_BEGIN

/* The three-button question: the message, an explanation (may be null),
 * labels of the default, second and cancel buttons. 1, 2 or 3. */
int16_t advise_guts(const char *message, const char *explanation, const char *first, const char *second,
                    const char *third);

/* A note with an explanation and up to three buttons: default (null: "OK"),
 * cancel (null: none; "": "Cancel") and other (null: none). 1 default,
 * 2 cancel, 3 other. Labels are cut to 255 bytes. */
int16_t advise_explain(const char *message, const char *explanation, const char *deflabel, const char *cancellabel,
                       const char *otherlabel);
/* "Not enough memory to write %s", "Not enough memory to open %s", "Out of memory". */
void memwriteouch(const char *name);
void memloadouch(const char *name);
void memouch(void);

KRO_EXTERN_C_END
