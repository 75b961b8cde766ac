/*
 * refpagelist.h - which messages of a class a reference page or a quick
 * reference documents, and in what order.
 *
 * A class's method entries are walked in order; entries callable from code
 * only, the kernel's own messages, undocumented and obsolete methods (their
 * method objects' "undocumented", "obsolete" and "undocumentedfor") are left
 * out as the flags say; the first entry of a selector wins. The order puts
 * "bang", "int", "float", "list", "anything" first, then the other selectors
 * by bytes. Main thread.
 */
#ifndef KRO_REFPAGELIST_H
#define KRO_REFPAGELIST_H

#include "kro/linklist.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* Flags of object_refpage_messlist. */
enum {
    REFPAGE_BOX = 1,         /* leave out the box messages ("message", "help", ...) */
    REFPAGE_VIDEO = 2,       /* the object wraps a video-engine object */
    REFPAGE_CODEONLY = 4,    /* also code-only input handlers and "documentable" methods */
    REFPAGE_NOVIDEOEXTRA = 8,  /* bits 0x10 and 0x20 do not apply */
    REFPAGE_VIDEODRAW = 0x10,  /* with REFPAGE_VIDEO: leave out the drawing messages */
    REFPAGE_VIDEOCLEAR = 0x20  /* with REFPAGE_VIDEO: leave out "clear" and "bang" */
};

/* Appends to *list (made when it holds null; flags "plain data": the caller
 * frees the list, never the entries) the documented method entries of class c
 * whose method list starts at head (its head entry) and holds count entries.
 * x (may be null) is the object asked about. 0, or -1 for a null head or
 * list pointer or a count of 0. */
kro_int object_refpage_messlist(t_class *c, t_object *x, t_messlist *head, kro_int count, t_linklist **list,
                                kro_int flags);
/* 1 when entry a stands before entry b, else 0 (for linklist_sort). */
kro_int object_refpage_messlist_sort(void *a, void *b);
/* 1 when the entry is left out whatever its documentation says. */
kro_int object_refpage_filter_message(t_object *x, t_messlist *entry, kro_int boxflag);
/* 1 when the method object marks its method undocumented for x. */
kro_int object_refpage_method_is_undocumented(t_object *x, t_object *methodobject);

KRO_EXTERN_C_END

#endif /* KRO_REFPAGELIST_H */
