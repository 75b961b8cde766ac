// patcherinsert.h - placing new boxes at a view's insertion point and
// hosting the object palette and the navigator next to the view.
#pragma once

#include "kro/jgraphics.h"
#include "kro/jpatcherview.h"

struct binbuf;
struct _dictionary;

// A box of the class with exactly rect, in front of the others; extra
// ("@name value ..." text, or null) is added to the box's attributes.
void patcherview_insertobjwithrect(t_object *view, t_symbol *classname, const t_rect *rect,
                                   const char *extra = nullptr);
// The key-command entries: (view, count, atoms, canvas x, canvas y).
void patcherview_insertobj(t_object *view, kro_int ac, t_atom *av, double x, double y);
void patcherview_inserttextobj(t_object *view, kro_int ac, t_atom *av, double x, double y);
void patcherview_insertobjectpalette(t_object *view, kro_int ac, t_atom *av, double x, double y);
void patcherview_insertrecent(t_object *view, kro_int ac, t_atom *av, double x, double y);
void patcherview_delegate(t_object *view, kro_int ac, t_atom *av, double x, double y);
// Opens the object palette: atoms x, y [recent flag].
void patcherview_objectpalette(t_object *view, t_symbol *s, kro_int ac, t_atom *av);
void patcherview_newobjects(t_object *view, t_symbol *s, kro_int ac, t_atom *av);
void patcherview_prototype_binbuf(t_object *view, struct binbuf *b, t_symbol *name);
void patcherview_navigate(t_object *view);
void patcherview_updateprototypelist(t_object *view, t_symbol *name);
// Inserts a box dictionary through the controller (the dictionary stays the caller's).
void patcherview_doinsert(t_object *view, struct _dictionary *box);
// Registers the insertion messages of the view class and the palette's preference.
void patcherview_addinsertion(struct mclass *c);
// The object palette's rect as the preference "objectpalette_rect" holds it.
const t_rect &patcherview_objectpaletterect();
// Frees the view's palette and navigator holder views (with the view).
void patcherview_freeholders(t_object *view);
