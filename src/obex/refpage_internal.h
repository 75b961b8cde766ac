// refpage_internal.h - the calls of kro/refpage.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/refpage.h"

KRO_EXTERN_C_BEGIN

/* The page of the class read into a new dictionary (caller frees), or null
 * when there is no page or its root is not "q37object". */
t_dictionary *object_refpage_getdictionary(t_symbol *classname);
/* The page already parsed into doc, read as for classname. */
t_dictionary *object_refpage_dictionary_fromdocument(t_xmltree_document *doc, t_symbol *classname);

/* The flattened text of an element's children: a new block (sysmem, caller
 * frees) holding the zero-terminated text, *length its size with the zero;
 * null (and *length 0) when nothing is written. */
char *object_refpage_xmltree_text_fromelement(t_xmltree_node *element, kro_int *length);
/* An upper bound of the flattened text's length. */
kro_int object_refpage_xmltree_text_length(t_xmltree_node *node);
/* Writes the node's flattened children at out; answers the new end. */
char *object_refpage_xmltree_text_fromnode(t_xmltree_node *node, char *out);

/* Appends the searchable words of the node's subtree to t from offset end
 * and answers the new end; with titleflag, a "q37object", "vignette" or
 * "tutorial" element stores a new copy (sysmem, caller frees) of its "title"
 * (or "name") into *title, replacing (and freeing) one stored before. */
kro_int object_refpage_text_from_node(t_xmltree_node *node, t_refpage_text *t, kro_int end, char **title,
                                      kro_int titleflag);
/* Appends one run of count characters (white space folded); the new end. */
kro_int object_refpage_text_from_node_append(t_refpage_text *t, kro_int end, const char *chars, kro_int count);

KRO_EXTERN_C_END
