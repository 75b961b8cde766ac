/*
 * objectbox.h - the object box (class "newobj", alias "newex") and the
 * placeholders for what cannot be made: the object "jbogus" held by an object
 * box whose text made nothing, and the box "juibogus" that stands in for a box
 * of a missing class.
 *
 * An object box evaluates its text as a creation message to the object
 * creator bound to "#N"; the newest object made during that evaluation
 * becomes the box's object (owned by the box), and the box presents its
 * inlets and outlets. When nothing is made the box keeps its text and holds a
 * "jbogus" object with its `bogus` flag set, so that the text saves back
 * unchanged and saved cords still connect. A "juibogus" box keeps every entry
 * of its box dictionary that is not a box attribute as an instance attribute
 * and saves itself back under the missing class's name ("realclass").
 *
 * Everything here runs on the main thread.
 */
#ifndef KRO_OBJECTBOX_H
#define KRO_OBJECTBOX_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/jbox.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;

/* ==== The object box ======================================================== */

/* The record of an object box. Main thread. */
typedef struct _jnewobj {
    t_jbox j_box;     /* box header; its `object` is the object made from the text, owned by the box */
    t_jrgba bgcolor;  /* fill colour, attribute "bgcolor", components 0..1 */
    char fieldlater;  /* whether and how the box's text field is put off until something needs it
                         (jbox_get_textfield makes it); 0 when it is made or the box has none */
} t_jnewobj;

/* When set (the default; nothing changes it), Return ends an edit of an
 * object box's text instead of starting a new line. */
extern char g_kro_newobj_return_enters;

/* ==== Placeholders ========================================================== */

/* How many inlets and outlets a placeholder may grow: the counts its box
 * dictionary saved ("numinlets", "numoutlets") when larger than
 * JBOGUS_PORTS_DEFAULT, but never more than JBOGUS_PORTS_MAX. */
enum { JBOGUS_PORTS_DEFAULT = 1024, JBOGUS_PORTS_MAX = 16384 };

typedef struct _jbogusports {
    kro_int inlets;   /* inlets it may grow, JBOGUS_PORTS_DEFAULT to JBOGUS_PORTS_MAX */
    kro_int outlets;  /* outlets it may grow, the same range */
} t_jbogusports;

/* The record of a "juibogus" box. Main thread. */
typedef struct _juibogus {
    t_jbox j_box;         /* box header; the box is its own object */
    t_symbol *realclass;  /* name of the missing class, attribute "realclass" */
    t_jbogusports ports;  /* how far its inlets and outlets may grow */
} t_juibogus;

KRO_EXTERN_C_END

#endif /* KRO_OBJECTBOX_H */
