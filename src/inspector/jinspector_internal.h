// jinspector_internal.h - the records of the inspector: the table box
// "inspector", its rows "attreditor", and the calls the inspector's files
// make of each other (jinspector.cpp, jinspectoredit.cpp, attreditor.cpp,
// inspectorwindow.cpp, singleinspector.cpp). Main thread only.
#pragma once

#include "kro/fontpanel.h"
#include <unordered_map>

#include "inspector/objectlist.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jgraphics.h"

struct _jinspector;

// One row: an attribute of an object list.
typedef struct _attreditor {
    t_object ob;                 // object header
    t_object *attr;              // the attribute object of the list's first object; not owned
    struct _jinspector *table;   // the inspector box the row belongs to; not owned
    t_objectlist *list;          // the objects the row edits; not owned (the box's list)
    t_symbol *name;              // the attribute name
    t_symbol *dragrole;          // "attribute"
    t_atom *remembered;          // the value "Revert Value" returns to; owned
    t_symbol *rememberedstyle;   // editor style of a file or patcher cell, or null
    kro_int rememberedcount;     // atoms in remembered; 0 = none
    char hasclassdefault;        // the class prototype of the single object holds the attribute
    char visible;                // in the table view now
    char objectlevel;            // 1 over the objects inside boxes, 0 over the boxes
} t_attreditor;

typedef struct _jinspector {
    t_jbox j_box;                  // box header
    double brgba[4];               // row colour
    double frgba[4];               // alternate row colour
    double frgba2[4];              // selection colour
    t_jdataview *dv;               // the table view model; owned
    t_objectlist *inspectees;      // the objects inspected; owned (not the objects)
    t_objectlist *objectlist;      // the objects inside the inspectee boxes, or null; owned
    t_hashtab *boxrows;            // name -> t_attreditor over the inspectees; owned with its rows
    t_hashtab *objrows;            // name -> t_attreditor over objectlist; owned with its rows
    t_jtextlayout *toollayout;     // the tool button's "@"; owned; null until first painted
    t_jrgba toollayoutcolor;       // the fill colour the layout was made with
    double name_width, name_minwidth, name_maxwidth;
    double attrname_width, attrname_minwidth, attrname_maxwidth;
    double value_width, value_minwidth, value_maxwidth;
    double rowheight;
    char autosize;                 // the table grows to the right and bottom with the box
    char boxtarget;                // edits go through the patcher's controller as undo steps
    char attrvisible;              // the "attrname" column shows
    char cluelookupattr;           // hints fall back to the clue class
    char showsaveable;             // unsaved attributes show in italics
    kro_int untitled;              // next number of a new instance attribute
    t_symbol *clueclass;           // class under which hints are looked up
    char catcolors;                // rows and tabs coloured by category
    std::unordered_map<t_symbol *, kro_int> *catcolormap;  // category -> colour index; owned; null when none
    char objtype;                  // "Freeze Attribute" offered
    kro_int top_inset, bottom_inset;
    char savelasttab;              // the chosen tab is remembered
    char changing;                 // between the begin and the end of a value change
    t_object *controller;          // the window's owner; not owned
    t_object *owner;               // the single-object inspector owning the window, or null; not owned
} t_jinspector;

// ==== The box (jinspector.cpp) ==============================================

t_class *jinspector_class(void);
// The row of name at a level, or null.
t_attreditor *jinspector_row(t_jinspector *x, t_symbol *name, kro_int boxlevel);
kro_int jinspector_lookupattr(t_jinspector *x, t_symbol *name, kro_int boxlevel, t_attreditor **row);
void jinspector_redrawattribute(t_jinspector *x, t_symbol *name, kro_int boxlevel);
void jinspector_selectcategory(t_jinspector *x, t_symbol *category);
void jinspector_editattr(t_jinspector *x, t_symbol *name, kro_int boxlevel);
void jinspector_showattrnames(t_jinspector *x, kro_int visible);
kro_int jinspector_attrnamesvisible(t_jinspector *x);
void jinspector_hashcatsyms(t_jinspector *x, t_symbol **names, kro_int count);
kro_int jinspector_catcolorindex(t_jinspector *x, t_symbol *category);
void jinspector_settabcolors(t_jinspector *x, t_symbol **names, kro_int count, t_object *tab);
kro_int jinspector_hasobjectrows(t_jinspector *x);
// Adds a row (and a table row when visible); the row table owns it.
t_attreditor *jinspector_addrow(t_jinspector *x, t_objectlist *list, t_symbol *name, kro_int objectlevel);
void jinspector_removerow(t_jinspector *x, t_attreditor *row);
// Remembers the tab for the list's class and its one object.
void jinspector_savetab(t_objectlist *list, t_symbol *category);
t_symbol *jinspector_classtab(t_symbol *classname);
// Forgets the tabs remembered per class and the floating inspector's last tab.
void jinspector_forgettabs(void);
extern t_symbol *s_jinspector_lasttab;
extern char s_inspector_objcat;
extern const double s_inspectorcontroller_stripe[4];
// The category colours (light for ordinary rows, dark for alternate rows and tabs).
void jinspector_catcolor(kro_int index, kro_int dark, t_jrgba *c);

// ==== Rows (attreditor.cpp) =================================================

t_attreditor *attreditor_new(t_jinspector *table, t_objectlist *list, t_symbol *name, kro_int visible,
                             kro_int objectlevel);
void attreditor_chuck(t_attreditor *row);
kro_int attreditor_changed(t_attreditor *row);
kro_int attreditor_cluefromobjref(t_attreditor *row, const char **headline, const char **text);
// Row order: object-level rows first, then category, order and label.
kro_int attreditor_sort(t_attreditor *a, t_attreditor *b);
// Attribute-name order of jinspector_sortattributes (true: a stays before b).
kro_int jinspector_compareattr(t_object *sortobject, t_symbol *a, t_symbol *b);
void jinspector_sortattributes(t_objectlist *list, kro_int count, t_symbol **names);
// Makes the message box "<name> $1" in patcher at (x, y), wired to target's
// left inlet when target is given, as one undo step.
t_object *attreditor_makeobject(t_attreditor *row, t_object *patcher, double x, double y, t_object *target);

// ==== Editing (jinspectoredit.cpp) ==========================================

void jinspector_editing_initclass(t_class *c);
void jinspector_tool_addinstance(t_jinspector *x);
void jinspector_tool_removeinstance(t_jinspector *x, t_symbol *col, t_attreditor *row);
t_object *jinspector_newattribute(t_jinspector *x, t_symbol *name, t_symbol *type, kro_int flags, kro_int ac,
                                  t_atom *av);
void jinspector_tool_revert(t_jinspector *x, t_symbol *col, t_attreditor *row);
void jinspector_tool_default(t_jinspector *x, t_symbol *col, t_attreditor *row);
void jinspector_tool_settofrozenvalue(t_jinspector *x, t_symbol *col, t_attreditor *row);
void jinspector_tool_settonamedvalue(t_jinspector *x, t_symbol *col, t_attreditor *row);
void jinspector_tool_freeze(t_jinspector *x, t_symbol *col, t_attreditor *row, kro_int freeze);
// The tool button's fill colour for a row.
void jinspector_tool_fillcolor(t_jinspector *x, t_attreditor *row, t_jrgba *c);
void jinspector_value_beginchange(t_jinspector *x, t_symbol *col, t_attreditor *row);
void jinspector_value_setvalue(t_jinspector *x, t_symbol *col, t_attreditor *row, kro_int ac, t_atom *av);
void jinspector_value_endchange(t_jinspector *x, t_symbol *col, t_attreditor *row);

// ==== The floating inspector (inspectorcontroller.cpp) =======================

// What the one controller holds now (all null before it exists).
struct t_inspectorcontroller_parts {
    t_object *window, *table, *tab, *view;
    t_objectlist *inspectees;
    char dragging;
    t_symbol *category;
};
t_inspectorcontroller_parts inspectorcontroller_parts(void);

