// jpatcherdoc_internal.h - the calls of kro/jpatcherdoc.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jpatcherdoc.h"

KRO_EXTERN_C_BEGIN

/* Reads a patcher dictionary (the "patcher" sub-dictionary of a document)
 * into a patcher made by jpatcher_new: defaults, patcher keys, then boxes and
 * cords. d is not owned. */
void jpatcher_fromdictionary(struct _jpatcher *p, struct _dictionary *d);
/* Makes the boxes and cords of d (a patcher dictionary, or one holding one
 * under "patcher") in p. A failing box does not stop the others. Returns 0. */
kro_int jpatcher_pastefromdictionary(struct _jpatcher *p, struct _dictionary *d);
/* The message "newobject": argv[0] a box dictionary (or one holding it under
 * "box"), or a symbol naming a legacy box kind followed by its atoms. rv (may
 * be null) gets the box or null. 0, -1 when no box came, or the dictionary
 * lookup's error for a dictionary without "kroclass". */
kro_int jpatcher_newobject(struct _jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv, t_atom *rv);
/* A "juibogus" placeholder for the class name (d copied, may be null), with
 * the console error "%s: no such object". Null when none can be made. */
t_object *jpatcher_makejuibogus(struct _jpatcher *p, t_symbol *classname, struct _dictionary *d);
/* Moves a newly pasted box by the patcher's paste offset. */
void jpatcher_offsetobject(struct _jpatcher *p, t_object *box);
/* The message "newpatchline": argv[0] a dictionary whose "patchline"
 * dictionary becomes a cord; rv (may be null) gets the cord or null. 0. */
kro_int jpatcher_newpatchline(struct _jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv, t_atom *rv);

/* The message "appendtodictionary": appends "patcher" with a new patcher
 * dictionary to d. 0, or -1 for a null patcher or dictionary. */
kro_int jpatcher_appendtodictionary(struct _jpatcher *p, struct _dictionary *d);
/* Writes "boxes" holding only the n given boxes (front-most first). */
void jpatcher_appendboxestodictionary(struct _jpatcher *p, struct _dictionary *d, kro_int n, t_object **boxes);
/* Writes "lines" holding only the n given cords (newest first). */
void jpatcher_appendlinestodictionary(struct _jpatcher *p, struct _dictionary *d, kro_int n, t_object **lines);
/* The document's JSON text in a new handle (*out, caller frees). 0 or an error. */
kro_int jpatcher_savetohandle(struct _jpatcher *p, t_handle *out);
/* Writes the document file name in path (flags bit 0: save the enclosing
 * file's patcher). 0 or the file error code, posted as
 * "jpatcher_saveto: error %d writing %s"; on error the patcher's file name,
 * oldformat and legacyfilename stay as they were, and so does an existing
 * file: the new one replaces it only once completely written. */
kro_int jpatcher_saveto(struct _jpatcher *p, t_object *view, const char *name, int16_t path, kro_int flags);
/* A new array of n atoms (*out, caller frees with sysmem_freeptr), each a new
 * dictionary {"patchline": {...}} of the cord its moniker names (a cord
 * object, or a moniker dictionary); entries that name no cord hold a null
 * object atom, never garbage. 0, or -1 for null monikers or out. */
kro_int jpatcher_linestodictionaries(struct _jpatcher *p, kro_int n, t_object **monikers, t_atom **out);
/* The message "replace": argv[0] a document whose first box is the template,
 * argv[1] optionally the keep flag (a long), then box references (ids, boxes
 * or monikers). Each box is replaced by the template under its own id, place
 * and stacking position, with its cords re-made (and, with keep, its
 * "varname", "annotation", "hint", "background", "hidden", "ignoreclick").
 * 0; -1 for missing arguments; a lookup's error for a template without
 * "boxes" or "box" (then nothing changes). */
kro_int jpatcher_replace(struct _jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);
/* "write" and "writeas" do nothing: the player writes no patcher files. */
void jpatcher_dowrite(struct _jpatcher *p);
void jpatcher_dowriteas(struct _jpatcher *p);
/* The paste's name-change log (old box id -> new box id). */
void jpatcher_beginlognamechanges(struct _jpatcher *p);
void jpatcher_endlognamechanges(struct _jpatcher *p);

/* The method "appendtodictionary": writes the box record into d (nothing for
 * a null dictionary); the class's "jsave" adds its own keys last. */
void jbox_appendtodictionary(struct _jbox *b, struct _dictionary *d);
/* The saved attributes, "instance_attributes" and "frozen_box_attributes". */
void jbox_appendattributes(struct _jbox *b, struct _dictionary *d);
/* 1 when the attribute's value equals its default, else 0. */
kro_int jbox_isdefaultattribute(struct _jbox *b, t_symbol *name);
/* Reading "instance_attributes" and "frozen_box_attributes" (nothing for a
 * null dictionary); the pending frozen attributes are frozen by jbox_ready. */
void jbox_getinstanceattributes(struct _jbox *b, struct _dictionary *d);
void jbox_markfrozenattributes(struct _jbox *b, struct _dictionary *d);
void jbox_process_frozen_pendingattrs(struct _jbox *b);

KRO_EXTERN_C_END
