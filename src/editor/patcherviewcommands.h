// patcherviewcommands.h - what a patcher view does with menu commands: the
// command dispatch (the view's owner first, then the class's command table),
// the answer to "updatecommand" before a menu item or toolbar button is
// shown, the six registered commands ("cut", "copy", "copycompressed",
// "paste", "clr", "dup") and the enabling functions of the editor's
// commands, which read a summary of the canvas's selection.
//
// Only the six commands are entered in the table; the other enabling
// functions are reached by calling them. Main thread only.
#pragma once

#include <cstdint>

#include "kro/jpatcherview.h"

// The summary of a canvas's selection the enabling functions read. Every
// field is 0 without a canvas.
typedef struct _pvselinfo {
    int32_t boxes;            // selected boxes
    int32_t lines;            // selected cords
    int32_t hiddenboxes;      // selected boxes hidden on lock
    int32_t hiddenlines;      // selected cords hidden on lock
    int32_t clickable;        // selected boxes that take clicks
    int32_t settableignoring; // selected boxes ignoring clicks whose "ignoreclick" the user can set
    int32_t background;       // selected boxes in the background
    int32_t colourable;       // selected boxes with a "color" method
    int32_t colourindex;      // palette index shared by the cords and colourable boxes; -1 none, -2 differ
    int32_t info;             // selected boxes that understand "info"
    int32_t fixwidth;         // selected boxes with a "bfixwidth" method
    int32_t subpatchers;      // selected boxes that understand "subpatcher"
    int32_t presentation;     // selected boxes included in presentation
    int32_t wiretaps;         // selected cords carrying a wiretap
    int32_t activewiretaps;   // of those, wiretaps with nonzero flags
    int32_t sameclass;        // boxes all of one class (1 with cords only, 0 with nothing)
    int32_t editing;          // the canvas is editing a box's text
} t_pvselinfo;

// A command function: (view, selector, count, atoms, result atom) -> its result.
typedef kro_int (*t_pvcommand)(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv, t_atom *rv);
// An enabling function: (view, command) -> nonzero when enabled.
typedef kro_int (*t_pvenabler)(t_patcherview *v, t_symbol *command);

// Enters the six commands and "command", "anything" and "updatecommand"
// into the view's class.
void patcherview_addcommands(t_class *c);
// Enters a command whose method is the command dispatch.
void patcherview_addcommand(t_class *c, t_pvcommand fn, t_pvenabler enabler, const char *name);
// Enters a command pair; the inverse has no enabling function.
void patcherview_addinvertablecommand(t_class *c, t_pvcommand fn, t_pvcommand inverse, t_pvenabler enabler,
                                      const char *name, const char *inverse_name);

// The dispatch: the owner's method of the selector's name when it leaves a
// nonzero long, else the command table's function (0 when none). rv, when
// given, is not written.
kro_int patcherview_command(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv, t_atom *rv);
// "updatecommand": the owner's answer when it sets the handled flag, else
// the command's enabling function (0 when none).
kro_int patcherview_updatecommand(t_patcherview *v, t_symbol *command, kro_int *handled);

// The summary of the canvas's selection; cleared without a canvas.
void patcherview_selectioninfo(t_patcherview *v, t_pvselinfo *info);
void patcherview_clearselectioninfo(t_pvselinfo *info);
// Locked view: 1 when the focused box's object has a method named selector.
kro_int patcherview_checklockedmenu(t_patcherview *v, t_symbol *selector);
// Undo / redo item text ("%s %s" of the label and the controller's name).
kro_int patcherview_undo_settext(t_patcherview *v, t_symbol *command, t_symbol *ask, t_symbol *name);
// Help items: "Open %s %s", "%s on Selected Object", or the label disabled.
kro_int patcherview_helpitem_enable(t_patcherview *v, t_symbol *command, const char *label);

// The editor's commands that need no canvas operation.
kro_int patcherview_presentation(t_patcherview *v);
kro_int patcherview_grid(t_patcherview *v);
kro_int patcherview_snaptogrid(t_patcherview *v);
kro_int patcherview_showtoolbar(t_patcherview *v);
kro_int patcherview_copyjundo(t_patcherview *v);
kro_int patcherview_listfiles(t_patcherview *v);
kro_int patcherview_collectfiles(t_patcherview *v);
// The send-message dialog: over the first of the boxes (object atoms) the
// user types a message, which every box's object then gets. Nothing without
// boxes, or when the dialog is cancelled. "sendboxmsg" of the view.
void patcherview_sendboxmsg(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv);
// The dialog on the selected boxes; nothing when none is selected.
kro_int patcherview_sendmessage(t_patcherview *v);

// The editor's further commands that forward to a canvas operation
// (patcherviewforward.cpp); each does nothing without a canvas.
#define PV_FORWARDS(X)                                                                                     \
    X(lineup) X(lineupconnections) X(fixwidth) X(setdefaults) X(saveprototype) X(bringtofront) X(sendtoback) \
    X(bringforward) X(sendbackward) X(hide) X(show) X(undo) X(redo) X(help) X(reference) X(queryselected)   \
    X(ignoreclick) X(respondtoclick) X(showfg) X(showbg) X(includebg) X(excludebg) X(addtopresentation)    \
    X(removefrompresentation) X(lockbg) X(showobjectconnections) X(hideobjectconnections) X(showforeground) \
    X(hideforeground) X(showbackground) X(hidebackground)
#define PV_DECLARE_FORWARD(word) kro_int patcherview_##word(t_patcherview *v);
PV_FORWARDS(PV_DECLARE_FORWARD)
#undef PV_DECLARE_FORWARD
kro_int patcherview_dialog(t_patcherview *v, t_symbol *selector);
kro_int patcherview_font(t_patcherview *v, double size, kro_int face);
kro_int patcherview_wcolor(t_patcherview *v, kro_int index);
kro_int patcherview_prototype(t_patcherview *v, t_symbol *selector, kro_int argc, t_atom *argv);
kro_int patcherview_listboxcontext(t_patcherview *v, t_object *menu, t_symbol *command);
kro_int patcherview_addwiretap(t_patcherview *v);
kro_int patcherview_addbreakpoint(t_patcherview *v);
kro_int patcherview_removewiretap(t_patcherview *v);
kro_int patcherview_disablewiretap(t_patcherview *v);
kro_int patcherview_pastefrom(t_patcherview *v, t_symbol *selector, kro_int argc, t_atom *argv);

// Enabling functions, (view, command).
#define PV_ENABLERS(X)                                                                                     \
    X(copy) X(clear) X(paste) X(pastepic) X(pastereplace) X(undo) X(redo) X(always) X(unlocked) X(pastefrom) \
    X(clientcontext) X(allowmod) X(boxselect) X(origin) X(palette) X(imageburgers) X(trace) X(save)          \
    X(saveas) X(edit) X(presentation) X(grid) X(alignconnections) X(find) X(findnext) X(connections)         \
    X(foreground) X(background) X(fontpanel) X(lockbg) X(initialposition) X(nameobject) X(saveprototype)     \
    X(scale) X(scalespace) X(removeallwiretaps) X(exportimage) X(zoomin) X(zoomout) X(showat100percent)      \
    X(showtoolbar) X(colorpopup) X(color) X(addwiretap) X(disablewiretap) X(removewiretap) X(lineselect)     \
    X(info) X(fixwidth) X(help) X(reference) X(queryselected) X(prototype) X(deencapsulate)                 \
    X(addtopresentation) X(removefrompresentation) X(includeinbackground) X(removefrombackground)           \
    X(respondtoclick) X(ignoreclick) X(showonlock) X(hideonlock) X(align) X(bringforward) X(sendbackward)
#define PV_DECLARE_ENABLER(name) kro_int patcherview_##name##_enable(t_patcherview *v, t_symbol *command);
PV_ENABLERS(PV_DECLARE_ENABLER)
#undef PV_DECLARE_ENABLER

// What the enabling functions ask of the watchpoints: they live in a higher
// room, which installs these calls at start-up (its class set-up). Until
// then there are none.
struct patcherview_watchpointcalls {
    // How many watchpoints exist (wiretap_count).
    kro_int (*count)(void);
};
// Installs the calls (not copied; null: no watchpoints).
void patcherview_setwatchpointcalls(const patcherview_watchpointcalls *calls);
