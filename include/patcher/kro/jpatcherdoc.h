/*
 * jpatcherdoc.h - the patcher document: a patcher read from and written to a
 * dictionary ({"patcher": {patcher keys, "boxes": [...], "lines": [...]}}),
 * boxes made from box dictionaries (placeholders for what cannot be made),
 * the document file, and the box record ({"box": {...}}) that the box base
 * writes and reads, with "#1"-style patcher arguments substituted at load
 * while their unsubstituted forms survive for saving.
 *
 * Invariants: the writer lists boxes front-most first and cords newest first,
 * so a document read back rebuilds the stacking order; a box dictionary is
 * never lost: what cannot be made becomes a "juibogus" placeholder keeping
 * it. Dictionaries handed in stay the caller's; dictionaries and handles
 * handed out are the caller's to free. Main thread only.
 */
#ifndef KRO_JPATCHERDOC_H
#define KRO_JPATCHERDOC_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;
struct _dictionary;

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERDOC_H */
