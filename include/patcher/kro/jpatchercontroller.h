/*
 * jpatchercontroller.h - the editing controller of a patcher (class
 * "jpatchercontroller", "nobox"): every undoable change of the patcher goes
 * through it as a named transaction. Each operation records its inverse as
 * the controller's own messages (with monikers naming boxes and cords), then
 * performs the change through the patcher's messages; finished outermost
 * transactions become steps of the controller's undo object. Undoing runs
 * those messages on the controller, which records the redo step the same way.
 *
 * Invariants: transactions nest strictly (innermost at the front of the
 * list); an empty transaction leaves no step; every outermost step ends with
 * "setdirty" 0 while the patcher is clean. Operations given atoms of the
 * wrong kinds answer -1 before opening a transaction. The controller reaches
 * views only through their messages and attributes. Main thread only.
 */
#ifndef KRO_JPATCHERCONTROLLER_H
#define KRO_JPATCHERCONTROLLER_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;
struct _jundo;
struct _jundo_commandgroup;
struct _linklist;
struct _dictionary;
struct binbuf;

/* The controller record. */
typedef struct _jpatchercontroller {
    t_object c_ob;                          /* object header */
    void *obex;                             /* extension table, right after the header */
    struct _jpatcher *patcher;              /* the edited patcher; not owned */
    struct _jundo *undo;                    /* its undo object, targeting the controller; owned */
    struct _linklist *transactions;         /* open transactions, innermost first; owned with them */
    struct _jundo_commandgroup *savebox;    /* a text edit's box and cords ("savebox"); owned; or null */
    struct _jundo_commandgroup *savetext;   /* a text edit's rects and text ("savetext"); owned; or null */
    t_object *view;                         /* view the current edits come from; not owned; or null */
    double pasteoffsetx, pasteoffsety;      /* added to pasted boxes; +15 per paste, 0 after a copy */
    kro_int offsetdisabled;                 /* pastes leave the patcher's paste origin alone */
    kro_int autoeditnextbox;                /* the next single text box made starts text editing */
    kro_int keepnewobjects;                 /* "newobjects" leaves the patcher's new-box log open */
    t_symbol *protoname;                    /* prototype name for the next boxes made; or null */
    double positionx, positiony;            /* where new boxes go when a creation asks for it */
} t_jpatchercontroller;

/* Flags that finish new boxes (bits of every creation's flags). */
enum {
    JPC_NEW_FRONT = 0x1,       /* bring them to the front (not during undo or redo) */
    JPC_NEW_SCROLL = 0x2,      /* scroll the view to show them (always during undo or redo) */
    JPC_NEW_ATORIGIN = 0x4,    /* put them at the patcher's paste origin */
    JPC_NEW_FIXWIDTH = 0x8,    /* fit their widths to their text */
    JPC_NEW_SELECT = 0x10,     /* select them in the view */
    JPC_NEW_AVOID = 0x20,      /* move them right until they overlap nothing */
    JPC_NEW_VISIBLE = 0x40,    /* keep them in the visible part, placed with the paste offset */
    JPC_NEW_PROTONAME = 0x80,  /* give them the pending prototype name */
    JPC_NEW_ATPOSITION = 0x100 /* put each at the controller's position */
};

/* The label of the menu command named command, or null when there is none.
 * The menus install their look-up; until then no command has a label, and
 * transactions named after commands get the empty name. */
typedef const char *(*t_jpatchercontroller_labelfn)(t_symbol *command);

/* ==== Settings ============================================================= */

/* Exported: the view current edits come from -> c. */
t_jpatchercontroller *jpatchercontroller_setpatcherview(t_jpatchercontroller *c, t_object *view);

/* ==== Creation, removal, text entry and the clipboard ===================== */

/* Exported: makes a box from its record (the controller takes ownership of
 * the dictionary) -> the new box, or null. */
struct _jbox *jpatchercontroller_createobject(t_jpatchercontroller *c, struct _dictionary *record, kro_int flags);
/* Exported: connects outlet of box1 to inlet of box2 without recording ->
 * the connection's result (0, or -1 when it was refused). */
kro_int jpatchercontroller_connectobjects(t_jpatchercontroller *c, struct _jbox *box1, kro_int outlet,
                                          struct _jbox *box2, kro_int inlet);
/* Exported: pastes the patcher file found by name at (x, y) -> 0, or -1 when
 * no such file can be found or read. */
kro_int jpatchercontroller_pastefileat(t_jpatchercontroller *c, t_symbol *name, double x, double y);
/* Exported: pastes the file into every subpatcher of obj that has a controller. Null. */
void *jpatchercontroller_pastefileintoobject(void *ignored, t_object *obj, t_symbol *name);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERCONTROLLER_H */
