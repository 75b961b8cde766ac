/*
 * legacy.h - small calls of the old plug-in interface kept so that older
 * plug-ins still link and behave predictably: the old text editor and
 * offscreen drawing (both now only report that they are unsupported), named
 * tables bridged to a "tabledata" object, a bounded most-recently-used key
 * list, and the argument readers and save line of legacy user-interface
 * boxes.
 *
 * Exported to plug-ins: ed_new, ed_settext, ed_vis, off_tooff, table_get,
 * table_dirty, tabfromhandle and patchbox; nothing in the system calls the
 * rest.
 *
 * Threads: table_get and table_dirty run on their caller's thread (the
 * expression objects may call them from the scheduler) and take no lock; the
 * key list has no lock: one thread per list.
 */
#ifndef KRO_LEGACY_H
#define KRO_LEGACY_H

#include "kro/binfile.h"
#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _qdrect;
struct binbuf;

/* ==== Text editor (exported; no longer provided) ========================== */

/* Post the error "<name>: no longer supported"; ed_new gives null. */
void *ed_new(t_object *owner);
void ed_settext(void *editor, char **text, kro_int length);
void ed_vis(void *editor);

/* ==== Offscreen drawing (no longer provided) ============================== */

/* Each posts the bug line "<name>: not supported" and does nothing else;
 * off_new gives null. Only off_tooff is exported. */
void off_tooff(void *off, void *from, void *to);

/* ==== Named tables (exported) ============================================= */

/*
 * When name's bound object is a live object of the class "tabledata", asks it
 * for its data ("gettabhandle" with handle) and its count ("getsize" with
 * count) and returns 0; the handle stays the table's (not owned). Otherwise
 * -1, nothing written and nothing posted. Null outputs are not passed on.
 */
kro_int table_get(t_symbol *name, kro_int ***handle, kro_int *count);
/* When name's bound object is a "tabledata", notifies its clients
 * "modified" (no data) and returns 0; otherwise -1. */
kro_int table_dirty(t_symbol *name);
/* tabfromhandle: kro/binfile.h, beside the legacy patcher readers that call it. */

/* ==== Key list ============================================================ */

/* One record of a most-recently-used key list, head first. Records come from
 * sysmem_newptr; the list owns them. */
typedef struct _symlist {
    kro_word key;           /* the key (a symbol in practice; not owned) */
    struct _symlist *next;  /* next older record, or null */
} t_symlist;

/* ==== Legacy user-interface boxes ========================================= */

/* Called by patchbox with 16-bit values: (object, left, top, value, then
 * five further values). */
typedef void *(*t_patchbox_fn)(void *x, int16_t left, int16_t top, int16_t value, int16_t v4, int16_t v5,
                               int16_t v6, int16_t v7, int16_t v8);
/* The same with 32-bit values (lpatchbox). */
typedef void *(*t_lpatchbox_fn)(void *x, kro_int left, kro_int top, kro_int value, kro_int v4, kro_int v5,
                                kro_int v6, kro_int v7, kro_int v8);
/* Called by getpatbox: (patcher, left, top, value, count of the atoms after
 * the fourth, those atoms or null). */
typedef void *(*t_getpatbox_fn)(void *patcher, int16_t left, int16_t top, int16_t value, int16_t argc,
                                t_atom *argv);

/*
 * Reads a legacy box's arguments - left and top (50 50 unless the first two
 * atoms are both longs), value (the third atom when a long, else
 * defaultvalue), five further values (longs, else 0) - and calls fn with x and
 * them; returns fn's result (null for a null fn). Exported.
 */
void *patchbox(void *x, method fn, int16_t argc, t_atom *argv, int16_t defaultvalue);

KRO_EXTERN_C_END

#endif /* KRO_LEGACY_H */
