// prototype.h - object prototypes: the table of the prototype folder by box
// class, lookups by class and name, the prototype file of one box; and the
// "kro" object's keyboard shortcut list. Main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

struct _dictionary;
struct binbuf;
struct _jpatcher;
struct _jsurface;

KRO_EXTERN_C_BEGIN

// Start-up: reads the folder "object-prototypes" of the search path, one
// sub-folder per class, then takes the folder out of the search path. Once.
void prototype_init5(void);
// Reads a prototype folder (one sub-folder per class) into the table,
// replacing what it held.
void prototype_readfolder(int16_t folder);
// The number of prototypes of the class; 0 when none.
kro_int prototype_count(t_symbol *cls);
// The prototype names of the class (a new array, caller frees) and its folder.
// -1 when the class has none.
kro_int prototype_getlist(t_symbol *cls, int16_t *path, kro_int *count, t_atom **atoms);
// 1 when the class has a prototype of that name.
kro_int prototype_contains(t_symbol *cls, t_symbol *name);
// The class folder's path id; with create, a missing one is made. 0 when none.
int16_t prototype_getpath(t_symbol *cls, kro_int create);
// Reads the class folder again (making it when needed).
void prototype_updatelist(t_symbol *cls);
// A ".kroproto" prototype read into a new dictionary (caller frees); a null
// class takes the first class with the name. -1 and null when none or when
// the file is of the old kind.
kro_int prototype_getdictionary(t_symbol *cls, t_symbol *name, struct _dictionary **d);
// An old prototype file read into a new message buffer (caller frees); -1
// when the class has no such prototype.
kro_int prototype_getbinbuf(t_symbol *cls, t_symbol *name, struct binbuf **b);
// A null name: the class folder; else the prototype's file name
// (KRO_FILENAME_MAX bytes) and folder. -1 when not found.
kro_int prototype_pathlookup(t_symbol *cls, t_symbol *name, char *filename, int16_t *path);
// Writes "<name>.kroproto" in folder path: "boxes" with the one box and, with
// an image, "preview_image" as PNG. The creation or write error, else 0.
kro_int jpatcher_writeprototype(struct _jpatcher *p, t_object *box, struct _jsurface *image, t_symbol *name,
                                int16_t path);

// Appends a shortcut: the key atom and the atoms as text (at most 1023
// characters). An earlier entry of the same key is found first.
void shortcut_addentry(t_atom *first, kro_int ac, t_atom *av);
// The text of the first shortcut whose key equals the text's first atom: 1
// and *out, else 0.
kro_int shortcut_interrogate(const char *text, t_symbol **out);

KRO_EXTERN_C_END
