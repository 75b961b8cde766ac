// jpreset.h - the preset box "preset": numbered slots, each a list of
// messages that restore the state of other objects, stored from them
// through their "preset" methods and sent back to them on recall.
//
// A slot's data is a run of records [n, receiver, class name, selector,
// arguments...] where n counts the record's own atoms. Receivers are held
// weakly: the box is a client of every receiver its records name, and a
// receiver's "free" turns its records' receiver into null, so a recall never
// reaches a freed object (nor a new one at its address). Main thread only.
#pragma once

#include <set>

#include "kro/jbox.h"
#include "kro/linklist.h"

struct _atomarray;
struct outlet;

// One slot: made by jpreset_newslot, freed with object_free.
typedef struct _preobj {
    t_object ob;                // object header
    char stored;                // 1 when the slot holds a stored state
    struct _atomarray *data;    // the slot's records; owned
} t_preobj;

typedef struct _jpreset {
    t_jbox box;                 // box header; box.object is the preset box itself
    char embed;                 // "embed"
    char executing;             // 1 while a recall sends its messages
    char clickstore;            // 1 between a shift-click and its release
    char showtrack;             // "showtrack"
    char needsconversion;       // slots hold legacy data naming boxes by index
    char needsresolve;          // slots hold saved data naming boxes by id
    kro_int current;            // last recalled slot; 0 = none
    kro_int clicked;            // slot under a mouse press; 0 = none
    kro_int hover;              // slot under the mouse; 0 = none
    t_linklist *slots;          // t_preobj; slot n is element n-1; owned with them
    t_symbol *filetype;         // set by "name"; the empty symbol by default
    struct outlet *includeoutlet;  // outlet 0
    struct outlet *recalloutlet;   // outlet 1
    struct outlet *excludeoutlet;  // outlet 2
    struct outlet *storeoutlet;    // outlet 3
    kro_int spacing, bubblesize, margin;  // geometry attributes, box units
    t_jrgba bgcolor, bordercolor, textcolor, circlecolor, emptycolor, stored1, stored2, active1, active2, clicked1,
        clicked2;               // colour attributes
    t_symbol *pattrstorage;     // name of the linked storage box; the empty symbol when not linked
    t_object *storage;          // the linked storage object; not owned; null when not linked
    kro_int writeslot;          // 0 = a save writes every slot; else only this one
    std::set<t_object *> *held; // receivers the records name, each attached to; owned set
} t_jpreset;

// Makes and registers "preset" ("box") and the slot classes; once.
void jpreset_initclass(void);

// Store, recall and clear as the messages do.
void jpreset_store(t_jpreset *x, kro_int n);
void jpreset_execute(t_jpreset *x, kro_int n);
void jpreset_clear(t_jpreset *x, kro_int n);
// Finishes pending legacy conversion or id resolution.
void jpreset_loadbang(t_jpreset *x);
// Appends "preset_data" (or "pattrstorage") to d as a save does.
void jpreset_jsave(t_jpreset *x, struct _dictionary *d);
// Loads the dictionaries of a saved "preset_data" array into the slots.
void jpreset_loaddata(t_jpreset *x, kro_int ac, t_atom *av);
// The legacy slot data of an old document ("#X"): an empty object bound to
// "#X" until a preset box takes its slots; the argument is not read. The
// creator of the built-in class registry.
extern "C" void *vpreset_new(kro_int n);

// Slot n (1-based), or null.
t_preobj *jpreset_slot(t_jpreset *x, kro_int n);
// Display state of slot n: 0 clicked, 1 current, 2 stored, 3 empty.
kro_int jpreset_getstate(t_jpreset *x, kro_int n);

// Painting, mouse and preset files (jpresetview.cpp).
void jpreset_paint(t_jpreset *x, t_object *view);
void jpreset_getdrawparams(t_jpreset *x, t_object *view, t_jboxdrawparams *p);
void jpreset_mousedown(t_jpreset *x, t_object *view, t_pt pt, kro_int modifiers);
void jpreset_mouseup(t_jpreset *x, t_object *view, t_pt pt, kro_int modifiers);
void jpreset_mousemove(t_jpreset *x, t_object *view, t_pt pt, kro_int modifiers);
void jpreset_mouseleave(t_jpreset *x, t_object *view, t_pt pt, kro_int modifiers);
// The slot under a point of the box's rectangle w x h.
kro_int jpreset_pt2index(t_jpreset *x, double w, double h, double px, double py);
void jpreset_read(t_jpreset *x, t_symbol *s, kro_int ac, t_atom *av);
void jpreset_write(t_jpreset *x, t_symbol *s, kro_int ac, t_atom *av);
