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
