// loader_internal.h - the calls of kro/loader.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/loader.h"

KRO_EXTERN_C_BEGIN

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

void *fileload_unique(const char *name, int16_t path, t_fourcc type, kro_int reuse);
void *fileload_type(const char *name, int16_t path, t_fourcc type);

/* Loads a start-up document with the crosshatch atoms, no text editor. */
void *primload_type(const char *name, int16_t path, t_fourcc type);
void *primload(const char *name, int16_t path);
/* primload_type; 1 (after "front" to the object) when an object came, else 0. */
kro_int startupfile(const char *name, int16_t path, t_fourcc type);

void *stringload_unique(const char *name, kro_int reuse);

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

void *jpatcher_load(const char *name, int16_t path, kro_int ac, t_atom *av);
/* name may be null; text (not owned) holds length bytes of JSON. */
void *jpatcher_load_frombuffer(const char *name, int16_t path, const char *text, kro_int length, kro_int ac,
                               t_atom *av);
/* Rewrites "arguments", "filename" and "vol" in the document's "patcher"
 * sub-dictionary and makes a "jpatcher" of it. doc is not owned. */
void *jpatcher_load_fromdictionary(const char *name, int16_t path, struct _dictionary *doc, kro_int ac, t_atom *av);

/* Opens a dropped or named file by its type: 1 when the type is one it
 * handles (whatever came of it), 0 otherwise. */
kro_int dropload(const char *name, int16_t path);
/* The Open command: the open dialog (key 'mopn') for patchers and
 * collectives; a collective is opened, a patcher loaded and sent "vis"; the
 * file goes to the recent-files list whether or not it loaded. Cancelling
 * does nothing. */
void menuload(void);

/* newload_internal with the setclass flag, then clears the preset location. */
void *newload(t_symbol *s, kro_int ac, t_atom *av);
/* A loaded class, a name mapped to a built-in creator, an external or an
 * abstraction of that name; else "<name>: No such object" for the box under
 * construction and null. The binding of "#P" is restored on return. */
void *newload_internal(t_symbol *s, kro_int ac, t_atom *av, kro_int setclass);
/* Loads an external file and makes an instance of the class it defined. */
void *extload(const char *name, int16_t path, t_symbol *objectname, kro_int ac, t_atom *av);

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
