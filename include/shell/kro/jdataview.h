/*
 * jdataview.h - the table view model ("jdataview") and its columns
 * ("jcolumn"): an ordered set of columns, an ordered set of opaque row
 * references and one client object that supplies every cell by message.
 *
 * The model stores no cell contents: a row is a non-null pointer chosen by the
 * client, and every cell is asked of the client when it is painted, sorted,
 * searched or edited (the client messages: "getcelltext", "getcellvalue" ...).
 * Every change is broadcast as a named notification to the table components of
 * the model, one per patcher view that shows the client's box. Column ids are
 * unique across every model of the process and never reused.
 *
 * Main thread only. Arrays of rows and texts handed out are new blocks the
 * caller frees with sysmem_freeptr.
 */
#ifndef KRO_JDATAVIEW_H
#define KRO_JDATAVIEW_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

typedef struct _jdataview t_jdataview;
typedef struct _jcolumn t_jcolumn;
struct _dictionary;

/* A cell as a component sees it: -1 for a row or a column the model lacks. */
typedef struct _celldesc {
    kro_int row;     /* row index, -1 when the reference is not a row */
    kro_int column;  /* column id, -1 when no column has the name */
} t_celldesc;

/* A notification as components receive it. */
typedef struct _jdv_notifier {
    t_jdataview *dataview;  /* the model; not owned */
    t_symbol *name;         /* the notification */
    void *arg;              /* its argument (column, row, record) or null */
} t_jdv_notifier;

/* "rowenabled" / "cellenabled": the column id is unset (0) for rows. */
typedef struct _jdv_enable {
    kro_int row;
    kro_int column;
    kro_int enabled;
} t_jdv_enable;

/* The one sort record of the process, rewritten by each sort and handed to
 * the client's "sortdata". */
typedef struct _sortinfo {
    t_jcolumn *column;
    char forwards;          /* 1 ascending */
    t_object *client;
    t_jdataview *dataview;
} t_sortinfo;

/* Cell component types, the answer of a column's row component message. */
enum {
    JCOLUMN_COMPONENT_NONE = 0,
    JCOLUMN_COMPONENT_CHECKBOX = 1,
    JCOLUMN_COMPONENT_TEXTEDITOR = 2,  /* a label */
    JCOLUMN_COMPONENT_SLIDER = 3,
    JCOLUMN_COMPONENT_COLOR = 4,
    JCOLUMN_COMPONENT_MENU = 5
};

/* ==== Class and life cycle ================================================ */

/* Makes and registers "jcolumn" and "jdataview" in "nobox"; once. */
void jdataview_initclass(void);
/* A new model (free with object_free / freeobject), or null. */
t_jdataview *jdataview_new(void);
void jdataview_setclient(t_jdataview *dv, t_object *client);
t_object *jdataview_getclient(t_jdataview *dv);
/* A patcher view of the client's box became visible / goes away: the model
 * makes / drops that view's table component. */
void jdataview_patchervis(t_jdataview *dv, t_object *pv);
void jdataview_patcherinvis(t_jdataview *dv, t_object *pv);
/* Hands the notification to every component, in list order. */
void jdataview_notifycomponents(t_jdataview *dv, t_symbol *name, void *arg);

/* ==== Rows (each change notifies "numrowschanged" once) ==================== */

void jdataview_addrow(t_jdataview *dv, void *row);
void jdataview_addrows(t_jdataview *dv, kro_int count, void **rows);
void jdataview_deleterow(t_jdataview *dv, void *row);
void jdataview_deleterows(t_jdataview *dv, kro_int count, void **rows);
/* Null-terminated array; a null array does nothing. */
void jdataview_deleteztrows(t_jdataview *dv, void **rows);
void jdataview_clear(t_jdataview *dv);
kro_int jdataview_getnumrows(t_jdataview *dv);
kro_int jdataview_row2id(t_jdataview *dv, void *row);
void *jdataview_id2row(t_jdataview *dv, kro_int index);
void jdataview_showrow(t_jdataview *dv, void *row);
/* Both only queue one "cellschanged" for the main thread. */
void jdataview_redrawrow(t_jdataview *dv, void *row);
void jdataview_redrawcell(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_enablerow(t_jdataview *dv, void *row, kro_int enabled);
void jdataview_enablecell(t_jdataview *dv, t_symbol *colname, void *row, kro_int enabled);
t_object *jdataview_getrowobject(t_jdataview *dv, void *row);

/* ==== Selection (asked of the first component) ============================ */

kro_int jdataview_selectedrowcount(t_jdataview *dv);
void **jdataview_getselectedrows(t_jdataview *dv);
void **jdataview_getallrows(t_jdataview *dv);
void jdataview_selectall(t_jdataview *dv);
void jdataview_selectnone(t_jdataview *dv);
void jdataview_deleteselectedrows(t_jdataview *dv);
void jdataview_applytoselectedrows(t_jdataview *dv, t_symbol *msg, kro_int bycell);
void jdataview_selectcell(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_selectcellinview(t_jdataview *dv, t_object *pv, t_symbol *colname, void *row);
void jdataview_celldesc(t_jdataview *dv, t_symbol *colname, void *row, t_celldesc *desc);
void jdataview_forcecellvisible(t_jdataview *dv, t_symbol *colname, void *row);
/* The text of the rows: visible, non-empty cells joined by sep, each row with
 * text ended by "\r". *text (a new block) is left as it was when empty. */
void jdataview_gettextinrows(t_jdataview *dv, void **rows, const char *sep, char **text);

/* ==== Columns ============================================================== */

t_jcolumn *jdataview_addcolumn(t_jdataview *dv, t_symbol *name, t_symbol *before, kro_int unused);
t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *dv, t_symbol *name, t_symbol *before, kro_int unused);
void jdataview_deletecolumn(t_jdataview *dv, t_jcolumn *col);
void jdataview_colname_delete(t_jdataview *dv, t_symbol *name);
t_jcolumn *jdataview_getnamedcolumn(t_jdataview *dv, t_symbol *name);
t_jcolumn *jdataview_id2column(t_jdataview *dv, kro_int id);
t_symbol *jdataview_id2colname(t_jdataview *dv, kro_int id);
kro_int jdataview_colname2id(t_jdataview *dv, t_symbol *name);
kro_int jdataview_column2id(t_jdataview *dv, t_jcolumn *col);
t_jcolumn *jdataview_getnthcolumn(t_jdataview *dv, kro_int n);
kro_int jdataview_getnumcolumns(t_jdataview *dv);
kro_int jdataview_addcolumnfromdictionary(t_jdataview *dv, struct _dictionary *d);
void jdataview_colname_setvisible(t_jdataview *dv, t_symbol *name, kro_int visible);
kro_int jdataview_colname_getvisible(t_jdataview *dv, t_symbol *name);
/* *d = a new dictionary (caller frees): column name -> width, 0 when hidden. */
void jdataview_savecolumnwidths(t_jdataview *dv, struct _dictionary **d);
void jdataview_restorecolumnwidths(t_jdataview *dv, struct _dictionary *d);
void jdataview_setsearchcolumn(t_jdataview *dv, t_jcolumn *col);
t_jcolumn *jdataview_getsearchcolumn(t_jdataview *dv);
void jdataview_setreturnkeycolumn(t_jdataview *dv, t_jcolumn *col);
t_jcolumn *jdataview_getreturnkeycolumn(t_jdataview *dv);
void jdataview_setcolumnheadercluemsg(t_jdataview *dv, t_symbol *msg);
t_symbol *jdataview_getcolumnheadercluemsg(t_jdataview *dv);
void jdataview_columnheadermouse(t_jdataview *dv, t_jcolumn *col, kro_int kind);
void jdataview_sort(t_jdataview *dv, t_symbol *colname, kro_int forwards);
void jdataview_sortcolumn(t_jdataview *dv, t_symbol *colname, kro_int forwards);
void jdataview_resort(t_jdataview *dv);
kro_int jdataview_getsortcolumn(t_jdataview *dv);
/* Type-ahead: the text typed so far; the empty text ends typing. */
void jdataview_keynavigate(t_jdataview *dv, const char *text);

/* ==== Column fields ========================================================= */

void jcolumn_setwidth(t_jcolumn *c, kro_int w);
kro_int jcolumn_getwidth(t_jcolumn *c);
void jcolumn_setmaxwidth(t_jcolumn *c, kro_int w);
kro_int jcolumn_getmaxwidth(t_jcolumn *c);
void jcolumn_setminwidth(t_jcolumn *c, kro_int w);
kro_int jcolumn_getminwidth(t_jcolumn *c);
void jcolumn_setlabel(t_jcolumn *c, t_symbol *label);
t_symbol *jcolumn_getlabel(t_jcolumn *c);
void jcolumn_setsortable(t_jcolumn *c, kro_int on);
kro_int jcolumn_getsortable(t_jcolumn *c);
void jcolumn_setdraggable(t_jcolumn *c, kro_int on);
kro_int jcolumn_getdraggable(t_jcolumn *c);
void jcolumn_sethideable(t_jcolumn *c, kro_int on);
kro_int jcolumn_gethideable(t_jcolumn *c);
void jcolumn_setvisible(t_jcolumn *c, kro_int on);
kro_int jcolumn_getvisible(t_jcolumn *c);
void jcolumn_update(t_jcolumn *c, t_symbol *msg);
void jcolumn_setnumeric(t_jcolumn *c, kro_int on);
kro_int jcolumn_getnumeric(t_jcolumn *c);
void jcolumn_setcasesensitive(t_jcolumn *c, kro_int on);
kro_int jcolumn_getcasesensitive(t_jcolumn *c);
void jcolumn_setcustomsort(t_jcolumn *c, t_symbol *msg);
t_symbol *jcolumn_getcustomsort(t_jcolumn *c);
void jcolumn_setoverridesort(t_jcolumn *c, kro_int on);
kro_int jcolumn_getoverridesort(t_jcolumn *c);
void jcolumn_setcustompaint(t_jcolumn *c, t_symbol *msg);
t_symbol *jcolumn_getcustompaint(t_jcolumn *c);
void jcolumn_setcustommenu(t_jcolumn *c, t_symbol *setmsg, t_symbol *resultmsg);
t_symbol *jcolumn_getcustommenu_setmsg(t_jcolumn *c);
t_symbol *jcolumn_getcustommenu_resultmsg(t_jcolumn *c);
void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *msg, t_symbol *beginmsg, t_symbol *endmsg);
t_symbol *jcolumn_getvaluemsg(t_jcolumn *c);
t_symbol *jcolumn_getbeginchangemsg(t_jcolumn *c);
t_symbol *jcolumn_getendchangemsg(t_jcolumn *c);
void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg);
void jcolumn_setrowcomponentmsg(t_jcolumn *c, t_symbol *msg);
t_symbol *jcolumn_getrowcomponentmsg(t_jcolumn *c);
kro_int jcolumn_getcomponent(t_jcolumn *c);
void jcolumn_setinitiallysorted(t_jcolumn *c, kro_int sorted);
kro_int jcolumn_getinitiallysorted(t_jcolumn *c);
void jcolumn_setreference(t_jcolumn *c, void *ref);
void *jcolumn_getreference(t_jcolumn *c);
void jcolumn_setindentspacing(t_jcolumn *c, double spacing);
double jcolumn_getindentspacing(t_jcolumn *c);
void jcolumn_setcellcluemsg(t_jcolumn *c, t_symbol *msg);
t_symbol *jcolumn_getcellcluemsg(t_jcolumn *c);
void jcolumn_setcelltextcolormsg(t_jcolumn *c, t_symbol *msg);
t_symbol *jcolumn_getcelltextcolormsg(t_jcolumn *c);
void jcolumn_setcelltextstylemsg(t_jcolumn *c, t_symbol *msg);
t_symbol *jcolumn_getcelltextstylemsg(t_jcolumn *c);
void jcolumn_setname(t_jcolumn *c, t_symbol *name);
t_symbol *jcolumn_getname(t_jcolumn *c);
void jcolumn_setdataview(t_jcolumn *c, t_jdataview *dv);
t_jdataview *jcolumn_getdataview(t_jcolumn *c);
kro_int jcolumn_getid(t_jcolumn *c);
void jcolumn_setinsertbefore(t_jcolumn *c, t_symbol *name);
t_symbol *jcolumn_getinsertbefore(t_jcolumn *c);
kro_int jcolumn_getautosize(t_jcolumn *c);
kro_int jcolumn_getsortdirection(t_jcolumn *c);
kro_int jcolumn_gethidden(t_jcolumn *c);

/* ==== Model appearance and behaviour ======================================= */

void jdataview_setheight(t_jdataview *dv, kro_int height);
kro_int jdataview_getheight(t_jdataview *dv);
void jdataview_setautoheight(t_jdataview *dv, kro_int on);
kro_int jdataview_getautoheight(t_jdataview *dv);
void jdataview_setcolumnheaderheight(t_jdataview *dv, double height);
double jdataview_getcolumnheaderheight(t_jdataview *dv);
void jdataview_setrowcolor1(t_jdataview *dv, const t_jrgba *c);
void jdataview_getrowcolor1(t_jdataview *dv, t_jrgba *c);
void jdataview_setrowcolor2(t_jdataview *dv, const t_jrgba *c);
void jdataview_getrowcolor2(t_jdataview *dv, t_jrgba *c);
void jdataview_setselectcolor(t_jdataview *dv, const t_jrgba *c);
void jdataview_getselectcolor(t_jdataview *dv, t_jrgba *c);
void jdataview_setbordercolor(t_jdataview *dv, const t_jrgba *c);
kro_int jdataview_getbordercolor(t_jdataview *dv, t_jrgba *c);
void jdataview_setborderthickness(t_jdataview *dv, kro_int thickness);
kro_int jdataview_getborderthickness(t_jdataview *dv);
void jdataview_setcanselectmultiple(t_jdataview *dv, kro_int on);
kro_int jdataview_getcanselectmultiple(t_jdataview *dv);
void jdataview_setcancopy(t_jdataview *dv, kro_int on);
kro_int jdataview_getcancopy(t_jdataview *dv);
void jdataview_setcanpaste(t_jdataview *dv, kro_int on);
kro_int jdataview_getcanpaste(t_jdataview *dv);
void jdataview_setkeyfocusable(t_jdataview *dv, kro_int on);
kro_int jdataview_getkeyfocusable(t_jdataview *dv);
void jdataview_setfontname(t_jdataview *dv, t_symbol *name);
t_symbol *jdataview_getfontname(t_jdataview *dv);
void jdataview_setfontsize(t_jdataview *dv, double size);
double jdataview_getfontsize(t_jdataview *dv);
void jdataview_setinset(t_jdataview *dv, kro_int inset);
kro_int jdataview_getinset(t_jdataview *dv);
void jdataview_setusegradient(t_jdataview *dv, kro_int on);
kro_int jdataview_getusegradient(t_jdataview *dv);
void jdataview_setdrawgrid(t_jdataview *dv, kro_int on);
kro_int jdataview_getdrawgrid(t_jdataview *dv);
void jdataview_setcustomselectcolor(t_jdataview *dv, kro_int on);
kro_int jdataview_getcustomselectcolor(t_jdataview *dv);
void jdataview_setdragenabled(t_jdataview *dv, kro_int on);
kro_int jdataview_getdragenabled(t_jdataview *dv);
void jdataview_setoverridefocus(t_jdataview *dv, kro_int on);
kro_int jdataview_getoverridefocus(t_jdataview *dv);
void jdataview_setusesystemfont(t_jdataview *dv, kro_int on);
kro_int jdataview_getusesystemfont(t_jdataview *dv);
void jdataview_setautosizeright(t_jdataview *dv, kro_int on);
kro_int jdataview_getautosizeright(t_jdataview *dv);
void jdataview_setautosizebottom(t_jdataview *dv, kro_int on);
kro_int jdataview_getautosizebottom(t_jdataview *dv);
void jdataview_setautosizerightcolumn(t_jdataview *dv, kro_int on);
kro_int jdataview_getautosizerightcolumn(t_jdataview *dv);
void jdataview_setenabledeletekey(t_jdataview *dv, kro_int on);
kro_int jdataview_getenabledeletekey(t_jdataview *dv);
void jdataview_setusecharheightfont(t_jdataview *dv, kro_int on);
void jdataview_setrowinset(t_jdataview *dv, kro_int top, kro_int bottom);
void jdataview_getrowinset(t_jdataview *dv, kro_int *top, kro_int *bottom);
void jdataview_setscrollvisible(t_jdataview *dv, kro_int vertical, kro_int horizontal);
void jdataview_sethorizscrollvalues(t_jdataview *dv, double start, double size);
void jdataview_setvertscrollvalues(t_jdataview *dv, double start, double size);
kro_int jdataview_gethorizscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size);
kro_int jdataview_getvertscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size);

/* ==== Editing and the window ================================================ */

/* Notifies "editcell" 300 ms later on the main thread. */
void jdataview_editcell(t_jdataview *dv, t_symbol *colname, void *row);
kro_int jdataview_iscelltextselected(t_jdataview *dv, char pasteflag);
void jdataview_cellcut(t_jdataview *dv);
void jdataview_cellcopy(t_jdataview *dv);
void jdataview_cellpaste(t_jdataview *dv);
void jdataview_cellclear(t_jdataview *dv);
/* For clients that follow their window: sizes box to the window. Returns 1. */
kro_int jdataview_containersizechange(t_object *box, double cw, double ch, double *width, double *height,
                                      kro_int followright, kro_int followbottom);
/* 0 when the model follows neither edge; else the client's or the model's answer. */
kro_int jdataview_containersize(t_jdataview *dv, double cw, double ch, double *width, double *height);

/* ==== The client protocol =================================================== */

kro_int jdataview_getcelltext(t_jdataview *dv, t_symbol *colname, void *row, char *text, kro_int maxlen);
kro_int jdataview_getcelltextlength(t_jdataview *dv, t_symbol *colname, void *row, kro_int *length);
kro_int jdataview_getcellunits(t_jdataview *dv, t_symbol *colname, void *row, char *text, kro_int maxlen);
kro_int jdataview_setcellunits(t_jdataview *dv, t_symbol *colname, void *row, t_symbol *unit);
kro_int jdataview_getcellunitsyms(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom **units);
kro_int jdataview_getcellvalue(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom *values);
void jdataview_setcellvalue(t_jdataview *dv, t_symbol *colname, void *row, kro_int count, t_atom *values);
kro_int jdataview_getcellmenu(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom *items,
                              char **enabled);
void jdataview_getcellicon(t_jdataview *dv, t_symbol *colname, void *row, t_jsurface **icon);
void jdataview_getcellfiletypes(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, kro_int **types,
                                char *mustfree);
kro_int jdataview_getcelldescription(t_jdataview *dv, t_symbol *colname, void *row, char *text);
kro_int jdataview_getcelleditable(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_getcelltextcolor(t_jdataview *dv, t_symbol *colname, void *row, t_jrgba *color);
void jdataview_getcelltextstyle(t_jdataview *dv, t_symbol *colname, void *row, kro_int *style, kro_int *align);
void jdataview_getrowcolor(t_jdataview *dv, void *row, kro_int isodd, t_jrgba *color);
kro_int jdataview_colorbycell(t_jdataview *dv);
void jdataview_getcellcolor(t_jdataview *dv, t_symbol *colname, void *row, kro_int isodd, t_jrgba *color);
double jdataview_getcellindent(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_clientpaintcell(t_jdataview *dv, t_symbol *msg, t_object *pv, t_symbol *colname, void *row,
                               double width, double height, kro_int selected);
void jdataview_begincellchange(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_endcellchange(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_getcolumnmenuforcell(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom **items,
                                    char **enabled);
void jdataview_cellcolumnmenuresult(t_jdataview *dv, t_symbol *colname, void *row, kro_int result);
void jdataview_cellenter(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_cellexit(t_jdataview *dv, t_symbol *colname, void *row);
/* The cell component type (JCOLUMN_COMPONENT_*) and its option bits. */
kro_int jdataview_getcellcomponent(t_jdataview *dv, t_symbol *colname, void *row, kro_int *options);
void jdataview_updatefontpanelforclient(t_jdataview *dv, kro_int show);
void jdataview_selected(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_selectedrow(t_jdataview *dv, void *row);
void jdataview_doubleclick(t_jdataview *dv, t_symbol *colname, void *row);
void jdataview_contextualclick(t_jdataview *dv, t_symbol *colname, void *row);

KRO_EXTERN_C_END

#endif /* KRO_JDATAVIEW_H */
