// jpatchercontroller_internal.h - what the controller's three files share:
// the controller core and its recording functions (jpatchercontroller.cpp),
// the operations on existing boxes and cords (jpatchercontrollerops.cpp) and
// creation, removal, text entry and the clipboard (jpatchercontrollernew.cpp).
//
// The message bodies take the atoms of the message and answer a result; the
// messages are registered as atom lists, the plain functions of the public
// header pack their arguments and call the bodies. Main thread only.
#pragma once

#include <vector>

#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
// The controller's own calls: the editor, the inspector and the menus reach
// them in the program; externals reach the controller by its messages.
KRO_EXTERN_C_BEGIN

void jpatchercontroller_setcommandlabelfn(t_jpatchercontroller_labelfn fn);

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

void jpatchercontroller_setautoeditnextbox(t_jpatchercontroller *c);
void jpatchercontroller_setkeepnewobjects(t_jpatchercontroller *c, kro_int flag);
void jpatchercontroller_setprotoname(t_jpatchercontroller *c, t_symbol *name);
void jpatchercontroller_setposition(t_jpatchercontroller *c, double x, double y);
/* Sets the offset-disabled flag -> its previous value. */
kro_int jpatchercontroller_disableoffset(t_jpatchercontroller *c, kro_int flag);

/* A box id symbol, a box, or a moniker -> the box (or cord), else null. */
t_object *jpatchercontroller_boxfromatom(t_jpatchercontroller *c, const t_atom *a);
struct _dictionary *jpatchercontroller_monikerforobject(t_jpatchercontroller *c, t_object *obj);
t_object *jpatchercontroller_objectformoniker(t_jpatchercontroller *c, t_object *moniker);
/* -1 (with "<text>: object in use by debugger" from the object) at the
 * first box whose object the message debugger holds; else 0. */
kro_int jpatchercontroller_checkdebugstack(t_jpatchercontroller *c, kro_int ac, const t_atom *av,
                                           const char *text);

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

kro_int jpatchercontroller_newobjects(t_jpatchercontroller *c, kro_int flags, kro_int ac, const t_atom *records);

kro_int jpatchercontroller_removeobjects(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes);
kro_int jpatchercontroller_newlines(t_jpatchercontroller *c, kro_int ac, const t_atom *records);
kro_int jpatchercontroller_removelines(t_jpatchercontroller *c, kro_int ac, const t_atom *cords);
kro_int jpatchercontroller_completeconnection(t_jpatchercontroller *c, t_object *cord, struct _jbox *box,
                                              kro_int inlet);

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

/* The boxes and the cords between them as a patcher dictionary (*out, caller frees). */
kro_int jpatchercontroller_copytodictionary(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes,
                                            struct _dictionary **out);

KRO_EXTERN_C_END

// A message body of the controller.
using jpc_body = kro_int (*)(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);

// One entry of a message table: the selector and its body.
struct jpc_message {
    const char *name;  // selector
    jpc_body body;     // answers the message
};

// Registers a table of bodies (ended by a null name) as atom-list messages.
void jpc_addmessages(t_class *c, const jpc_message *table);
// The tables of the two operation files, registered by the class set-up.
extern const jpc_message g_jpc_ops_messages[];
extern const jpc_message g_jpc_new_messages[];

// The bodies other files call.
kro_int jpc_moveboxes(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_setboxrect(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_setattr(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_fixwidth(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_newobjects(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_removeobjects(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_replace(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_paste(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);
kro_int jpc_copy(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av);

// Finishes the boxes logged since the patcher's new-box log opened: records
// their removal into g (when given), then places, selects, shows and starts
// editing them as the flags ask -> 0 when g took the inverse, else -1.
kro_int jpc_processnewobjects(t_jpatchercontroller *c, t_jundo_commandgroup *g, t_object *view, kro_int flags);

// Pushes a command (selector s, the atoms; name may be null) into g -> the
// push's result; the command takes over the objects of the atoms.
kro_int jpc_push(t_jundo_commandgroup *g, const char *name, t_symbol *s, const std::vector<t_atom> &atoms);
// The text of key in the "transactions" table, or the key itself.
const char *jpc_localized(t_symbol *key);
// A moniker atom for the box or cord an atom names; false when none.
bool jpc_moniker_atom(t_jpatchercontroller *c, const t_atom *a, t_atom *out);
// The rect kind of a view: "presentation_rect" in presentation mode.
t_symbol *jpc_rect_for_view(t_object *view);
// 1 while the undo object runs an undo or a redo.
bool jpc_undoing(t_jpatchercontroller *c);
// The atoms of a plain function's call: the leading atoms, then the av atoms.
std::vector<t_atom> jpc_join(std::vector<t_atom> head, kro_int ac, const t_atom *av);
// Calls a message body with the selector and the atoms -> its result; -1 without a controller.
kro_int jpc_call(jpc_body body, t_jpatchercontroller *c, const char *selector, std::vector<t_atom> atoms);
// A long atom / a float atom / a symbol atom / an object atom.
t_atom jpc_long(kro_int v);
t_atom jpc_float(double v);
t_atom jpc_sym(t_symbol *s);
t_atom jpc_obj(void *o);
