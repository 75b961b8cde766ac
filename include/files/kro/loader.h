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

/* The core loader: the road is chosen by type ('JSON'; 'TEXT': JSON by
 * suffix, ".xml" shown as a document, else legacy text; 'krob': legacy
 * binary); any other type gives null silently. openeditor asks that a legacy
 * file that is not a loadable patcher be shown in a text editor window. */
void *lowload_type(const char *name, int16_t path, t_fourcc type, kro_int ac, t_atom *av, kro_int openeditor);
/* lowload_type with the type read from the file. */
void *lowload(const char *name, int16_t path, kro_int ac, t_atom *av, kro_int openeditor);
/* argpad, then lowload_type with the ten atoms; classname is ignored. Null
 * while memory is low. */
void *intload_type(const char *name, int16_t path, t_fourcc type, t_symbol *classname, kro_int ac, t_atom *av,
                   kro_int openeditor);
/* intload_type with the type found among the patcher types. */
void *intload(const char *name, int16_t path, kro_int ignored, kro_int ac, t_atom *av, kro_int openeditor);
/* Opens a document by file: the folder becomes the default path, a missing
 * type (0) is read from the file, a new recursion list is started; *err (may
 * be null) is always set to 0. */
void *fileload_extended(const char *name, int16_t path, t_fourcc type, kro_int ac, t_atom *av, int16_t *err);
/* With reuse, an open top-level window of the file gives its patcher;
 * otherwise fileload_extended with the crosshatch atoms. */
void *fileload_unique(const char *name, int16_t path, t_fourcc type, kro_int reuse);
void *fileload_type(const char *name, int16_t path, t_fourcc type);
void *fileload(const char *name, int16_t path);
/* Loads a start-up document with the crosshatch atoms, no text editor. */
void *primload_type(const char *name, int16_t path, t_fourcc type);
void *primload(const char *name, int16_t path);
/* primload_type; 1 (after "front" to the object) when an object came, else 0. */
kro_int startupfile(const char *name, int16_t path, t_fourcc type);
/* Opens a document found by name in the search path with argpad atoms;
 * *err (may be null) 0 on success, -1 on failure. */
void *nameload_unique(const char *name, kro_int ac, t_atom *av, kro_int front, kro_int reuse, int16_t *err);
void *nameload(const char *name, kro_int ac, t_atom *av, kro_int front, int16_t *err);
/* Opens a patcher found by name and sends it "vis". */
void *stringload_unique(const char *name, kro_int reuse);
void *stringload(const char *name);
/* Loads a JSON patcher held in memory (text not owned), in a load bracket. */
void *lowload_jpatcher_frombuffer(const char *text, kro_int length);

/* ==== Legacy documents held in memory ====================================== */

/* Evaluates the legacy binary stream in the first size bytes of h (size <= 0
 * or past the handle: the whole handle; not owned) with the atoms as given
 * (as a rule the ten load arguments, so $1 is av[1]), in a load bracket of
 * its own that runs the load bangs whether or not they are suspended. A
 * stream shorter than its header, or in the older binary form, loads nothing
 * (console line "memload: error reading file" or "memload: can't read old
 * format files"; memload_type names its file instead). The object made, or
 * null. */
void *memload(t_handle h, kro_int size, kro_int ac, t_atom *av);
/* A legacy document held in h (size as for memload): 'TEXT' message text is
 * read and built as one load (binbuf_binload), 'krob' binary goes through
 * memload, other types give null silently. The object made is sent
 * "filename" with (name, 0, 1) when it has the method and name is given. */
void *memload_type(t_handle h, kro_int size, const char *name, t_fourcc type, kro_int ac, t_atom *av);

/* ==== JSON patchers ======================================================== */

void *jpatcher_load(const char *name, int16_t path, kro_int ac, t_atom *av);
/* name may be null; text (not owned) holds length bytes of JSON. */
void *jpatcher_load_frombuffer(const char *name, int16_t path, const char *text, kro_int length, kro_int ac,
                               t_atom *av);
/* Rewrites "arguments", "filename" and "vol" in the document's "patcher"
 * sub-dictionary and makes a "jpatcher" of it. doc is not owned. */
void *jpatcher_load_fromdictionary(const char *name, int16_t path, struct _dictionary *doc, kro_int ac, t_atom *av);

/* ==== Opening documents of any kind ======================================== */

/* Opens a dropped or named file by its type: 1 when the type is one it
 * handles (whatever came of it), 0 otherwise. */
kro_int dropload(const char *name, int16_t path);
/* The Open command: the open dialog (key 'mopn') for patchers and
 * collectives; a collective is opened, a patcher loaded and sent "vis"; the
 * file goes to the recent-files list whether or not it loaded. Cancelling
 * does nothing. */
void menuload(void);

/* ==== Object names ========================================================= */

/* newload_internal with the setclass flag, then clears the preset location. */
void *newload(t_symbol *s, kro_int ac, t_atom *av);
/* A loaded class, a name mapped to a built-in creator, an external or an
 * abstraction of that name; else "<name>: No such object" for the box under
 * construction and null. The binding of "#P" is restored on return. */
void *newload_internal(t_symbol *s, kro_int ac, t_atom *av, kro_int setclass);
/* Loads an external file and makes an instance of the class it defined. */
void *extload(const char *name, int16_t path, t_symbol *objectname, kro_int ac, t_atom *av);
/* Presets where the next newload finds its file. */
void loader_setpath(t_fourcc type, int16_t path);

/* ==== Load bracket and recursion check ===================================== */

/* Holds back the load bangs; resume ends the hold and, outside a load, runs
 * the queue now. */
void loadbang_suspend(void);
void loadbang_resume(void);
/* Opens the load bracket: 1 when a load was already under way, else 0 (the
 * load-bang queue emptied unless suspended). path has no effect. */
int8_t lowload_preload(int16_t path);
/* Closes the bracket opened with the value preload gave; the outermost one
 * then sends the queued load bangs (unless suspended). */
void lowload_postload(int8_t nested);
/* Closes the bracket of a load that was abandoned (a stack-overflow recovery
 * unwinding through it): the queued load bangs are dropped, not sent. */
void lowload_abandon(int8_t nested);
/* Starts a new recursion list. */
void loader_startrecursecheck(void);
/* 1 when name is being loaded; else adds it and gives 0. */
kro_int loader_checkrecurse(const char *name);
/* Removes the name added last. */
void loader_collapserecurse(void);
/* Sets whether legacy text loads leave the lexer's syntax alone; gives the
 * previous value. */
kro_int loader_setdisablesetoldreadatom(kro_int value);
/* The patcher of an open top-level window showing that file, or null. */
t_object *loader_findtoplevelwindow(const char *name, int16_t path);

KRO_EXTERN_C_END

#endif /* KRO_LOADER_H */
