/* patchertext.h - compressed patcher text: JSON compressed with zlib and
 * written as base-64 lines between two marker lines, so that boxes can travel
 * through the clipboard as plain text.
 *
 * Invariant: a compressed text always holds the begin marker, the body and the
 * end marker, each line ended by a carriage return; decompressing it gives the
 * JSON text back byte for byte, however its lines were re-wrapped.
 * Threads: any thread; the functions keep no state.
 */
#ifndef KRO_PATCHERTEXT_H
#define KRO_PATCHERTEXT_H

#include "kro/kro_types.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

KRO_EXTERN_C_END

#endif /* KRO_PATCHERTEXT_H */
