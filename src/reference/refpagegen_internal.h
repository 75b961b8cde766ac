// refpagegen_internal.h - the calls of kro/refpagegen.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/refpagegen.h"

KRO_EXTERN_C_BEGIN

/* Small maps. */
t_symbol *object_refpage_argtype2sym(kro_int type);
t_symbol *object_refpage_mess2sym(t_symbol *selector);
kro_int object_refpage_mess_can_have_args(t_symbol *name);
t_symbol *object_refpage_attr2krotype(t_symbol *type);
/* The names of the class's attribute table (sysmem array, caller frees;
 * none for a class flagged as having no attributes). */
kro_int class_attr_getnames(t_class *c, kro_int *count, t_symbol ***names);

/* Find-or-create among the direct children of parent (all answer the
 * element, owned by the document). */
t_xmltree_node *object_refpage_addcomment(t_xmltree_document *doc, t_xmltree_node *parent, const char *text);
t_xmltree_node *object_refpage_addelement(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag);
t_xmltree_node *object_refpage_addelement_idattr(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                                 t_symbol *id);
t_xmltree_node *object_refpage_addelement_nameattr(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                                   t_symbol *name);
/* The element tag; a text child with text (or "TEXT_HERE") when it has none. */
t_xmltree_node *object_refpage_addtext(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                       const char *text);
void object_refpage_addtext_nameattr(t_xmltree_document *doc, t_xmltree_node *parent, const char *tag,
                                     t_symbol *name, const char *text);
void object_refpage_removeelement(t_xmltree_node *parent, const char *tag);
/* A deep copy of node made in doc (not yet placed; the caller places it). */
t_xmltree_node *object_refpage_xmltree_clone(t_xmltree_document *doc, t_xmltree_node *node);

/* Builds the page of the class (box page for name "jbox") into doc: 0, or -1
 * without class or document. */
kro_int object_refpage_generate(t_class *c, t_object *x, t_object *box, t_symbol *name, t_xmltree_document *doc,
                                kro_int merge);
kro_int object_refpage_attributelist(t_class *c, t_object *x, t_xmltree_document *doc, t_xmltree_node *root,
                                     kro_int boxpage);
kro_int object_refpage_insert_finderdata(t_xmltree_document *doc, t_symbol *classname);
/* Takes the edited document's texts and names into the generated one. */
kro_int object_refpage_merge(t_xmltree_document *generated, t_xmltree_document *edited);

/* One page: generated, merged with "<page>_ref.xml" of the edits folder in
 * merge mode, written into the output folder. */
void object_refpage_genprep(t_object *patcher, t_class *c, t_object *x, t_object *box, t_symbol *name,
                            kro_int unused, int16_t editspath, int16_t outpath, kro_int merge);
/* Instantiates the class of that name in the host patcher and makes its page. */
void object_refpage_fromname(t_object *patcher, const char *name, int16_t editspath, int16_t outpath,
                             kro_int merge);
t_class *object_refpage_resolve_class(t_object *patcher, const char *format, const char *text);
/* Names from atoms (a last long asks for merge mode); folders by dialog. */
void object_refpage_fromlist(void *unused, kro_int ac, t_atom *av);
/* The built-in list of the folder run's kind 1, null-ended: the registry's
 * names that have a page of their own, then the documented box classes
 * registered elsewhere. */
const char *const *object_refpage_builtin_names(void);
/* kind 1: the built-in list; other kinds: the externals of a folder. */
void object_refpage_fromfolder(void *unused, kro_int kind, kro_int merge);
/* Frees the object held in the first atom (the host patcher, queued). */
void object_refpage_kill_jpatcher(void *unused1, void *unused2, kro_int ac, t_atom *av);

/* A hidden host patcher (caller frees with object_free). */
t_object *object_refpage_host_new(void);

KRO_EXTERN_C_END
