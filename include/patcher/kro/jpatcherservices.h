/*
 * jpatcherservices.h - services a patcher offers beside its boxes and cords:
 * its list of conspicuous ("obtrusive") errors shown in its window's message
 * bar, the rules that decide whether an abstraction may be edited or saved,
 * its id, the search of box names and texts through its tree, descriptions
 * and help names, the listing of the files it depends on, the update of
 * boxes showing a changed abstraction, and the touched flag of classes.
 *
 * Invariants: an obtrusive error holds its object weakly: when the object is
 * freed the entry keeps its text and loses the object, so nothing is ever
 * read through a freed pointer; texts are listed once. Main thread only.
 */
#ifndef KRO_JPATCHERSERVICES_H
#define KRO_JPATCHERSERVICES_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;

/* ==== Search and files ===================================================== */

/* Flags of jpatcher_find. */
enum {
    JPATCHER_FIND_CLASS = 1,          /* class names of the boxes' objects */
    JPATCHER_FIND_TEXT = 2,           /* box texts */
    JPATCHER_FIND_NAME = 4,           /* scripting names */
    JPATCHER_FIND_CASE = 0x10000,     /* case-sensitive */
    JPATCHER_FIND_WHOLE = 0x20000     /* whole match, not a part */
};

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERSERVICES_H */
