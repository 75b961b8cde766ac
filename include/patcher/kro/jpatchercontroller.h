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
void jpatchercontroller_setcommandlabelfn(t_jpatchercontroller_labelfn fn);

/* ==== Life cycle and transactions ========================================== */

/* Registers the class once. */
void jpatchercontroller_initclass(void);
/* The constructor (object_new "nobox" "jpatchercontroller" with the patcher). */
t_jpatchercontroller *jpatchercontroller_new(struct _jpatcher *p);
void jpatchercontroller_free(t_jpatchercontroller *c);
/* Opens a transaction named name (copied) -> 0, -1 when it cannot be made. */
kro_int jpatchercontroller_begintransaction(t_jpatchercontroller *c, const char *name);
/* Named by the key's text in the "transactions" table (the key itself without one). */
kro_int jpatchercontroller_begintransaction_localized(t_jpatchercontroller *c, t_symbol *key);
/* Named by the label of the menu command (the empty name when there is none). */
kro_int jpatchercontroller_begintransaction_command(t_jpatchercontroller *c, t_symbol *command);
/* Closes the innermost transaction: dropped when empty, nested into the
 * enclosing one, or pushed as an undo step -> 0 or the push's result; -1
 * when none is open. */
kro_int jpatchercontroller_endtransaction(t_jpatchercontroller *c);
/* Closes the innermost transaction by running it (a rollback) -> 0; -1 when none. */
kro_int jpatchercontroller_canceltransaction(t_jpatchercontroller *c);
struct _jundo_commandgroup *jpatchercontroller_toptransaction(t_jpatchercontroller *c);
void jpatchercontroller_pushtransaction(t_jpatchercontroller *c, struct _jundo_commandgroup *g);
struct _jundo_commandgroup *jpatchercontroller_poptransaction(t_jpatchercontroller *c);
kro_int jpatchercontroller_undo(t_jpatchercontroller *c);
kro_int jpatchercontroller_redo(t_jpatchercontroller *c);

/* ==== Settings ============================================================= */

/* Exported: the view current edits come from -> c. */
t_jpatchercontroller *jpatchercontroller_setpatcherview(t_jpatchercontroller *c, t_object *view);
void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *c);
void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *c, kro_int flag);
void jpatchercontroller_setprotoname(t_jpatchercontroller *c, t_symbol *name);
void jpatchercontroller_setposition(t_jpatchercontroller *c, double x, double y);
/* Sets the offset-disabled flag -> its previous value. */
kro_int jpatchercontroller_disableoffset(t_jpatchercontroller *c, kro_int flag);

/* ==== Naming ============================================================== */

/* A box id symbol, a box, or a moniker -> the box (or cord), else null. */
t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *c, const t_atom *a);
struct _dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *c, t_object *obj);
t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *c, t_object *moniker);
/* -1 (with "<text>: object in use by debugger" from the object) at the
 * first box whose object the message debugger holds; else 0. */
kro_int jpatchercontroller_checkdebugstack(t_jpatchercontroller *c, kro_int ac, const t_atom *av,
                                           const char *text);

/* ==== Recording inverses into a group (-1 for a null argument) ============= */

kro_int jpatchercontroller_dosaveboxrects(t_jpatchercontroller *c, struct _jundo_commandgroup *g, t_symbol *which,
                                          kro_int ac, const t_atom *av);
/* av[0]: the rect symbol, or a view (its presentation mode decides); boxes after. */
kro_int jpatchercontroller_saveboxrect(t_jpatchercontroller *c, struct _jundo_commandgroup *g, kro_int ac,
                                       const t_atom *av);
kro_int jpatchercontroller_savebothboxrects(t_jpatchercontroller *c, struct _jundo_commandgroup *g, kro_int ac,
                                            const t_atom *av);
kro_int jpatchercontroller_savelines(t_jpatchercontroller *c, struct _jundo_commandgroup *g, kro_int ac,
                                     const t_atom *av);
kro_int jpatchercontroller_saveboxes(t_jpatchercontroller *c, struct _jundo_commandgroup *g, kro_int ac,
                                     const t_atom *av);
kro_int jpatchercontroller_savezorders(t_jpatchercontroller *c, struct _jundo_commandgroup *g, kro_int ac,
                                       const t_atom *av);
kro_int jpatchercontroller_saveattr(t_jpatchercontroller *c, struct _jundo_commandgroup *g, kro_int ac,
                                    const t_atom *av, t_symbol *attr);
kro_int jpatchercontroller_savepatcherattr(t_jpatchercontroller *c, struct _jundo_commandgroup *g,
                                           t_symbol *attr);
kro_int jpatchercontroller_savetext(t_jpatchercontroller *c, struct _jundo_commandgroup *g, const t_atom *box);

/* ==== Operations on boxes and cords (the messages' plain forms) =========== */

kro_int jpatchercontroller_moveboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, t_symbol *which,
                                     double dx, double dy);
kro_int jpatchercontroller_sizeboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, t_symbol *which,
                                     double dx, double dy);
kro_int jpatchercontroller_setboxrect(t_jpatchercontroller *c, kro_int save, const t_atom *box, t_symbol *which,
                                      const t_rect *r);
kro_int jpatchercontroller_saveboxrects(t_jpatchercontroller *c, t_symbol *which, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_fixwidth(t_jpatchercontroller *c, t_object *view, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_alignboxes(t_jpatchercontroller *c, t_symbol *which, void *ignored, kro_int ac,
                                      const t_atom *boxes);
kro_int jpatchercontroller_alignconnections(t_jpatchercontroller *c, void *ignored, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_movesegment(t_jpatchercontroller *c, const t_atom *cord, kro_int segment, double dx,
                                       double dy);
kro_int jpatchercontroller_movelines(t_jpatchercontroller *c, kro_int ac, const t_atom *cords, double dx, double dy);
kro_int jpatchercontroller_removesegment(t_jpatchercontroller *c, const t_atom *cord, kro_int segment);
kro_int jpatchercontroller_alignlines(t_jpatchercontroller *c, void *ignored, kro_int ac, const t_atom *cords);
kro_int jpatchercontroller_bringtofront(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_sendtoback(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_bringforward(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_sendbackward(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_includebg(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_excludebg(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_setattr(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, t_symbol *attr,
                                   kro_int n, const t_atom *values);
kro_int jpatchercontroller_addtopresentation(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_removefrompresentation(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_ignoreclick(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_respondtoclick(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_hideobjects(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_showobjects(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_setdefaults(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_setpatcherattr(t_jpatchercontroller *c, t_symbol *attr, kro_int n, const t_atom *values);

/* ==== Creation, removal, text entry and the clipboard ===================== */

kro_int jpatchercontroller_newobjects(t_jpatchercontroller *c, kro_int flags, kro_int ac, const t_atom *records);
/* Exported: makes a box from its record (the controller takes ownership of
 * the dictionary) -> the new box, or null. */
struct _jbox *jpatchercontroller_createobject(t_jpatchercontroller *c, struct _dictionary *record, kro_int flags);
kro_int jpatchercontroller_removeobjects(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_newlines(t_jpatchercontroller *c, kro_int ac, const t_atom *records);
kro_int jpatchercontroller_removelines(t_jpatchercontroller *c, kro_int ac, const t_atom *cords);
kro_int jpatchercontroller_completeconnection(t_jpatchercontroller *c, t_object *cord, struct _jbox *box,
                                              kro_int inlet);
/* Exported: connects outlet of box1 to inlet of box2 without recording ->
 * the connection's result (0, or -1 when it was refused). */
kro_int jpatchercontroller_connectobjects(t_jpatchercontroller *c, struct _jbox *box1, kro_int outlet,
                                          struct _jbox *box2, kro_int inlet);
kro_int jpatchercontroller_replaceboxes(t_jpatchercontroller *c, struct _dictionary *replacement, kro_int ac,
                                        const t_atom *boxes, kro_int flags);
kro_int jpatchercontroller_pastereplaceboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
/* Puts the named prototype in place of the box -> 0 when it was applied, -1
 * when there is no such prototype. */
kro_int jpatchercontroller_applyboxprototype(t_jpatchercontroller *c, struct _jbox *box, t_symbol *name,
                                             kro_int flags);
kro_int jpatchercontroller_beginentertext(t_jpatchercontroller *c, const t_atom *box);
kro_int jpatchercontroller_entertext(t_jpatchercontroller *c, const t_atom *box, kro_int fitwidth, const char *text);
kro_int jpatchercontroller_copyboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, kro_int compressed);
kro_int jpatchercontroller_cutboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_paste(t_jpatchercontroller *c);
kro_int jpatchercontroller_pasteat(t_jpatchercontroller *c, double x, double y);
kro_int jpatchercontroller_duplicateboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_pastefromdictionary(t_jpatchercontroller *c, struct _dictionary *d, kro_int flags);
kro_int jpatchercontroller_pastefrombinbuf(t_jpatchercontroller *c, struct binbuf *b, kro_int count, kro_int flags);
/* Exported: pastes the patcher file found by name at (x, y) -> 0, or -1 when
 * no such file can be found or read. */
kro_int jpatchercontroller_pastefileat(t_jpatchercontroller *c, t_symbol *name, double x, double y);
/* Exported: pastes the file into every subpatcher of obj that has a controller. Null. */
void *jpatchercontroller_pastefileintoobject(void *ignored, t_object *obj, t_symbol *name);
/* The boxes and the cords between them as a patcher dictionary (*out, caller frees). */
kro_int jpatchercontroller_copytodictionary(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes,
                                            struct _dictionary **out);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERCONTROLLER_H */
