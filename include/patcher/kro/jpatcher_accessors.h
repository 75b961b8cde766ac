/*
 * jpatcher_accessors.h - the accessor functions of patchers, boxes, patch
 * cords, watchpoints, patcher views and box text fields, and the patcher's own
 * attribute helpers (parent and top patcher, counts, file name and path, grid
 * snapping, the placeholder colour).
 *
 * Family rule: <prefix>_get_<attribute> reads one named attribute through the
 * attribute kernel and <prefix>_set_<attribute> writes it the same way, so the
 * attribute's own getter, setter, filters and "attr_modified" notification
 * apply. The accessors do not check the object's class: any object that has an
 * attribute of that name answers. A null object or a missing attribute gives
 * 0 (flags, numbers, longs) or null (symbols, objects). Colours, rectangles,
 * points and sizes travel through 32-bit float atoms, so they keep single
 * precision; their functions answer -1 for a null needed pointer or a wrong
 * number of values, else the kernel's result (0 on success).
 *
 * Main thread only (patchers, boxes and views belong to it); no locks taken.
 */
#ifndef KRO_JPATCHER_ACCESSORS_H
#define KRO_JPATCHER_ACCESSORS_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct mclass;
struct _defaults_change; /* defaults.h */

/* ==== Patcher (exported unless said) ====================================== */

kro_int jpatcher_is_patcher(void *p);                        /* class "jpatcher": 1, else 0 */
t_object *jpatcher_get_box(t_object *p);
char jpatcher_get_noedit(t_object *p);
kro_int jpatcher_get_count(t_object *p);
kro_int jpatcher_set_locked(t_object *p, char c);
t_object *jpatcher_get_firstobject(t_object *p);
t_object *jpatcher_get_lastobject(t_object *p);
t_object *jpatcher_get_firstline(t_object *p);
t_object *jpatcher_get_firstview(t_object *p);
t_symbol *jpatcher_get_title(t_object *p);
kro_int jpatcher_set_title(t_object *p, t_symbol *ps);
t_symbol *jpatcher_get_name(t_object *p);
t_symbol *jpatcher_get_filepath(t_object *p);
t_symbol *jpatcher_get_filename(t_object *p);
char jpatcher_get_dirty(t_object *p);
kro_int jpatcher_set_dirty(t_object *p, char c);
kro_int jpatcher_get_bgcolor(t_object *p, t_jrgba *prgba);
kro_int jpatcher_set_bgcolor(t_object *p, const t_jrgba *prgba);
/* Either output may be null. */
kro_int jpatcher_get_gridsize(t_object *p, double *gridsizex, double *gridsizey);
kro_int jpatcher_set_gridsize(t_object *p, double gridsizex, double gridsizey);
t_object *jpatcher_get_controller(t_object *p);
t_object *jpatcher_get_parentpatcher(t_object *p);
t_object *jpatcher_get_toppatcher(t_object *p);
t_symbol *jpatcher_get_kroclass(t_object *p);
t_symbol *jpatcher_get_parentclass(t_object *p);
kro_int jpatcher_get_rect(t_object *p, t_rect *pr);
kro_int jpatcher_set_rect(t_object *p, const t_rect *pr);
kro_int jpatcher_get_fileversion(t_object *p);
kro_int jpatcher_get_currentfileversion(void);               /* 1 */

/* ==== Box (exported unless said) ========================================== */

kro_int jbox_get_rect_for_sym(t_object *box, t_symbol *which, t_rect *pr);
kro_int jbox_set_rect_for_sym(t_object *box, t_symbol *which, const t_rect *pr);
/* Presentation rect when the view is in presentation mode, else patching rect
 * (a null view counts as patching). */
kro_int jbox_get_rect_for_view(t_object *box, t_object *patcherview, t_rect *rect);
kro_int jbox_set_rect_for_view(t_object *box, t_object *patcherview, const t_rect *rect);
/* Presentation first; the patching one only when that succeeded. */
kro_int jbox_set_rect(t_object *box, const t_rect *pr);
kro_int jbox_get_patching_rect(t_object *box, t_rect *pr);
kro_int jbox_set_patching_rect(t_object *box, const t_rect *pr);
kro_int jbox_get_presentation_rect(t_object *box, t_rect *pr);
kro_int jbox_set_presentation_rect(t_object *box, const t_rect *pr);
kro_int jbox_set_position(t_object *box, const t_pt *pos);
kro_int jbox_get_patching_position(t_object *box, t_pt *pos);
kro_int jbox_set_patching_position(t_object *box, const t_pt *pos);
kro_int jbox_get_presentation_position(t_object *box, t_pt *pos);
kro_int jbox_set_presentation_position(t_object *box, const t_pt *pos);
kro_int jbox_set_size(t_object *box, const t_size *size);
kro_int jbox_get_patching_size(t_object *box, t_size *size);
kro_int jbox_set_patching_size(t_object *box, const t_size *size);
kro_int jbox_get_presentation_size(t_object *box, t_size *size);
kro_int jbox_set_presentation_size(t_object *box, const t_size *size);
t_symbol *jbox_get_kroclass(t_object *box);
t_object *jbox_get_object(t_object *box);
t_object *jbox_get_patcher(t_object *box);
char jbox_get_hidden(t_object *box);
kro_int jbox_set_hidden(t_object *box, char hidden);
t_symbol *jbox_get_fontname(t_object *box);
kro_int jbox_set_fontname(t_object *box, t_symbol *ps);
double jbox_get_fontsize(t_object *box);                     /* single precision */
kro_int jbox_set_fontsize(t_object *box, double size);
kro_int jbox_get_color(t_object *box, t_jrgba *prgba);
kro_int jbox_set_color(t_object *box, const t_jrgba *prgba);
/* Frees the previous hint text and keeps a copy of s (null clears). */
void jbox_set_hintstring(t_object *box, const char *s);
char jbox_get_hinttrack(t_object *box);
kro_int jbox_set_hinttrack(t_object *box, char h);
/* As the hint text, for the annotation. Internal. */
t_object *jbox_get_nextobject(t_object *b);
t_object *jbox_get_prevobject(t_object *b);
t_symbol *jbox_get_varname(t_object *b);                    /* the empty symbol when b has none */
kro_int jbox_set_varname(t_object *b, t_symbol *ps);
t_symbol *jbox_get_id(t_object *b);
char jbox_get_canhilite(t_object *b);
char jbox_get_background(t_object *b);
kro_int jbox_set_background(t_object *b, char c);
char jbox_get_ignoreclick(t_object *b);
kro_int jbox_set_ignoreclick(t_object *b, char c);
char jbox_get_drawfirstin(t_object *b);
char jbox_get_outline(t_object *b);
kro_int jbox_set_outline(t_object *b, char c);
char jbox_get_growy(t_object *b);
char jbox_get_growboth(t_object *b);
char jbox_get_nogrow(t_object *b);
char jbox_get_drawinlast(t_object *b);
char jbox_get_mousedragdelta(t_object *b);
kro_int jbox_set_mousedragdelta(t_object *b, char c);
t_object *jbox_get_textfield(t_object *b);

/* ==== Patch cord and watchpoint (exported unless said) ==================== */
/* jpatchline_get_box1, _box2, _outletnum and _inletnum: see jpatchline.h. */

kro_int jpatchline_get_startpoint(t_object *l, double *x, double *y);
kro_int jpatchline_get_endpoint(t_object *l, double *x, double *y);
kro_int jpatchline_get_nummidpoints(t_object *l);
char jpatchline_get_pending(t_object *l);
char jpatchline_get_hidden(t_object *l);
kro_int jpatchline_set_hidden(t_object *l, char c);
kro_int jpatchline_get_color(t_object *l, t_jrgba *prgba);
kro_int jpatchline_set_color(t_object *l, const t_jrgba *prgba);
kro_int jpatchline_get_straightthresh(t_object *l);
kro_int jpatchline_set_straightthresh(t_object *l, kro_int v);
char jpatchline_get_straightstart(t_object *l);
kro_int jpatchline_set_straightstart(t_object *l, char v);
char jpatchline_get_straightend(t_object *l);
kro_int jpatchline_set_straightend(t_object *l, char v);
t_object *jpatchline_get_nextline(t_object *l);
t_object *jpatchline_get_wiretap(t_object *l);
kro_int wiretap_get_id(t_object *w);
kro_int wiretap_get_flags(t_object *w);
kro_int wiretap_set_flags(t_object *w, kro_int flags);

/* ==== Patcher view (exported unless said) ================================= */

char patcherview_get_presentation(t_object *pv);
/* patcherview_get_visible: see jpatcherview.h. */
kro_int patcherview_set_visible(t_object *pv, char c);
kro_int patcherview_get_rect(t_object *pv, t_rect *pr);
kro_int patcherview_set_rect(t_object *pv, const t_rect *pr);
char patcherview_get_locked(t_object *pv);
kro_int patcherview_set_locked(t_object *pv, char c);
double patcherview_get_zoomfactor(t_object *pv);             /* single precision */
kro_int patcherview_set_zoomfactor(t_object *pv, double z);
t_object *patcherview_get_nextview(t_object *pv);
t_object *patcherview_get_patcher(t_object *pv);

/* ==== Text field (exported) =============================================== */

t_object *textfield_get_owner(t_object *tf);
kro_int textfield_get_textcolor(t_object *tf, t_jrgba *prgba);
kro_int textfield_set_textcolor(t_object *tf, const t_jrgba *prgba);
kro_int textfield_get_bgcolor(t_object *tf, t_jrgba *prgba);
kro_int textfield_set_bgcolor(t_object *tf, const t_jrgba *prgba);
/* Any output may be null. */
kro_int textfield_get_textmargins(t_object *tf, double *pleft, double *ptop, double *pright, double *pbottom);
kro_int textfield_set_textmargins(t_object *tf, double left, double top, double right, double bottom);
char textfield_get_editonclick(t_object *tf);
kro_int textfield_set_editonclick(t_object *tf, char c);
char textfield_get_selectallonedit(t_object *tf);
kro_int textfield_set_selectallonedit(t_object *tf, char c);
char textfield_get_noactivate(t_object *tf);
kro_int textfield_set_noactivate(t_object *tf, char c);
char textfield_get_readonly(t_object *tf);
kro_int textfield_set_readonly(t_object *tf, char c);
char textfield_get_wordwrap(t_object *tf);
kro_int textfield_set_wordwrap(t_object *tf, char c);
char textfield_get_useellipsis(t_object *tf);
kro_int textfield_set_useellipsis(t_object *tf, char c);
char textfield_get_autoscroll(t_object *tf);
kro_int textfield_set_autoscroll(t_object *tf, char c);
char textfield_get_wantsreturn(t_object *tf);
kro_int textfield_set_wantsreturn(t_object *tf, char c);
char textfield_get_wantstab(t_object *tf);
kro_int textfield_set_wantstab(t_object *tf, char c);
char textfield_get_underline(t_object *tf);
kro_int textfield_set_underline(t_object *tf, char c);
char textfield_get_autofixwidth(t_object *tf);
kro_int textfield_set_autofixwidth(t_object *tf, char c);
t_symbol *textfield_get_emptytext(t_object *tf);
kro_int textfield_set_emptytext(t_object *tf, t_symbol *txt);

/* ==== Generic (exported) ================================================== */

kro_int object_attr_getcolor(t_object *b, t_symbol *attrname, t_jrgba *prgba);
kro_int object_attr_setcolor(t_object *b, t_symbol *attrname, const t_jrgba *prgba);
kro_int object_attr_get_rect(t_object *o, t_symbol *name, t_rect *rect);
kro_int object_attr_set_rect(t_object *o, t_symbol *name, const t_rect *rect);
kro_int object_attr_getpt(t_object *o, t_symbol *name, t_pt *pt);
kro_int object_attr_setpt(t_object *o, t_symbol *name, const t_pt *pt);
kro_int object_attr_getsize(t_object *o, t_symbol *name, t_size *size);
kro_int object_attr_setsize(t_object *o, t_symbol *name, const t_size *size);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHER_ACCESSORS_H */
