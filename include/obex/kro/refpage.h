/*
 * refpage.h - reference pages: the page name of an object, the reader that
 * turns a page ("<page>.kroref.xml", root "q37object") into a
 * class-information dictionary, the flattening of a page's marked-up text,
 * and the searchable text and title of a page.
 *
 * The class-information lookups answer null for every class: no caller reads
 * pages on its way; the reader, the text extraction and the generator
 * (refpagegen.h) are reached by the documentation tools. Main thread.
 */
#ifndef KRO_REFPAGE_H
#define KRO_REFPAGE_H

#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/xmltree.h"

KRO_EXTERN_C_BEGIN

/* The class-information table (class name -> dictionary); made by
 * object_refpage_init, freed by object_refpage_free. */
extern t_hashtab *g_kro_class_info;

void object_refpage_init(void);
/* Frees the table and sends "killjargon" to the object bound to "kro". */
void object_refpage_free(void);
/* The name under which the pages of an object name are filed: its registered
 * help name, "patcher" for "jpatcher", else the name itself. */
t_symbol *object_refpage_objname2objname(t_symbol *name);
/* Class information: always null (no page is read on these ways). */
t_dictionary *object_refpage_get_class_info(t_class *c);
t_dictionary *object_refpage_get_class_info_fromclassname(t_symbol *name);
/* The item of a video-library group page: null (no video library here). */
t_dictionary *object_refpage_get_fallback_dictionary_item(t_object *x, t_symbol *category, t_symbol *name);

/* A growable text: block (sysmem, owned by whoever holds the record; null
 * until the first run) and its size in bytes. */
typedef struct _refpage_text {
    char *text;    /* zero-terminated once anything is appended */
    kro_int size;  /* bytes of the block */
} t_refpage_text;

KRO_EXTERN_C_END

#endif /* KRO_REFPAGE_H */
