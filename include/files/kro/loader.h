/*
 * loader.h - the document loader: patcher documents (JSON, legacy text and
 * legacy binary) opened by file, by name or by drop, abstractions, and the
 * resolution of object names that the built-in registry does not hold.
 *
 * Every patcher load receives exactly ten load arguments, which replace the
 * placeholders "#0" to "#9": the symbols "#0".."#9" themselves (crosshatch)
 * for documents opened by file or by drop, or an instance number counted from
 * 1000 followed by up to nine arguments and zeros (argpad) for abstractions
 * and loads by name. The outermost load opens the load bracket: it empties
 * the load-bang queue at its start and runs it at its end (loadbang.h);
 * nested loads only add to the queue. A recursion list of the file names
 * being loaded refuses a document that would load itself.
 *
 * Entry points return the object made (a patcher as a rule; owned by the
 * caller) or null, after posting their own console error.
 *
 * Threads: main thread only; no lock.
 */
#ifndef KRO_LOADER_H
#define KRO_LOADER_H

#include "kro/kro_types.h"
#include "kro/loadbang.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

/* ==== Load state (main thread) ============================================ */

/* g_loader_inlowload and g_kro_hidethisobject: kro/loadbang.h. */
/* Nesting depth of JSON patcher loads; the object box's constructor reads it
 * to tell a box made while a document loads from one made by hand. */
extern kro_int g_jpatcher_loaddepth;

/* ==== Load arguments ======================================================= */

/* The ten symbols "#0".."#9" into out (10 atoms). */
void crosshatch(t_atom *out);
/* argpad: kro/loadbang.h. */

/* ==== Patcher loads ======================================================== */

/* intload_type with the type found among the patcher types. */
void *intload(const char *name, int16_t path, kro_int ignored, kro_int ac, t_atom *av, kro_int openeditor);
/* Opens a document by file: the folder becomes the default path, a missing
 * type (0) is read from the file, a new recursion list is started; *err (may
 * be null) is always set to 0. */
void *fileload_extended(const char *name, int16_t path, t_fourcc type, kro_int ac, t_atom *av, int16_t *err);
/* With reuse, an open top-level window of the file gives its patcher;
 * otherwise fileload_extended with the crosshatch atoms. */
void *fileload(const char *name, int16_t path);
/* Opens a document found by name in the search path with argpad atoms;
 * *err (may be null) 0 on success, -1 on failure. */
void *nameload_unique(const char *name, kro_int ac, t_atom *av, kro_int front, kro_int reuse, int16_t *err);
void *nameload(const char *name, kro_int ac, t_atom *av, kro_int front, int16_t *err);
/* Opens a patcher found by name and sends it "vis". */
void *stringload(const char *name);
/* Loads a JSON patcher held in memory (text not owned), in a load bracket. */
void *lowload_jpatcher_frombuffer(const char *text, kro_int length);

/* ==== Object names ========================================================= */

/* Presets where the next newload finds its file. */
void loader_setpath(t_fourcc type, int16_t path);

/* ==== Load bracket and recursion check ===================================== */

/* Holds back the load bangs; resume ends the hold and, outside a load, runs
 * the queue now. */
void loadbang_suspend(void);
void loadbang_resume(void);

KRO_EXTERN_C_END

#endif /* KRO_LOADER_H */
