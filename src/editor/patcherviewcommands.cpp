// patcherviewcommands.cpp - menu commands reaching a patcher view: the
// dispatch that lets the view's owner take a command first, the answer to
// "updatecommand", the six clipboard commands of the class's command table
// and the enabling functions of the editor's commands. The enabling
// functions read the canvas's selection summary and may set the command's
// check mark, inverted mark or item text through the menu layer.
//
// Main thread only.
#include "editor/patcherviewcommands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/boxcomponent.h"
#include "files/textwindowhooks.h"
#include "editor/patchercomponent.h"
#include "editor/patcherfontpanel.h"
#include "editor/textfieldcomponent.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/eval.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherservices.h"
#include "kro/jpatchline.h"
#include "kro/localize.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "shell/jmenu.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherservices_internal.h"
#include "kernel/eval_internal.h"

using kro_native::as_method;

PatcherComponent *patcherview_canvas(t_patcherview *v);  // patcherview.cpp: made on first need

namespace {

// Goes through the call that makes the canvas on first need, so even an enabling function that
// merely reads the selection can cause a canvas to be built. The result can still be null, and the
// callers below test for that.
PatcherComponent *patcherviewcommands_canvas_of(t_patcherview *v) { return patcherview_canvas(v); }

// Folds the two null cases, no view and no patcher, into one null result, so callers test a single
// pointer before sending a message.
t_object *patcher_of(t_patcherview *v) { return v && v->patcher ? &v->patcher->p_ob : nullptr; }

t_pvselinfo selection(t_patcherview *v)
{
    // A snapshot by value: the counts do not follow later changes of the selection, and each call
    // asks the canvas again. Functions that need several counts therefore keep one copy, which
    // also keeps those counts consistent with each other.
    t_pvselinfo info;
    patcherview_selectioninfo(v, &info);
    return info;
}

// Reads the view directly, so v must not be null here, unlike in patcher_of.
bool locked(t_patcherview *v) { return v->locked != 0; }
// Compares the text of the symbol rather than its address, and a null symbol matches no name.
bool is(t_symbol *s, const char *name) { return s && std::strcmp(s->s_name, name) == 0; }
kro_int flag(bool b) { return b ? 1 : 0; }

// Clipboard data types (the bits of jclipboard_datatypes).
constexpr kro_int kText = 1, kLegacy = 2, kPatcher = 4, kPicture = 8;

}  // namespace

//==============================================================================
// Dispatch.

kro_int patcherview_command(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv, t_atom *)
{
    // The result starts as a long 0, so an owner whose method succeeds without writing anything
    // counts as not having taken the command.
    t_atom result;
    atom_setlong(&result, 0);
    // The owner is asked only when it has a method for this very message; otherwise the view
    // handles the command straight away.
    if (v->owner && zgetfn(v->owner, s)) {
        const kro_int err = object_method_typed(v->owner, s, argc, argv, &result);
        // Three things must hold for the owner's answer to be final: no error, a long as result,
        // and a value other than 0. An owner method that returns 0 has still run, and the view
        // then carries out the command as well.
        if (err == 0 && result.a_type == A_LONG && atom_getlong(&result) != 0)
            return atom_getlong(&result);
    }
    // The owner may have left a value or another atom type in the result, so it is reset before
    // the view's own handler gets it.
    atom_setlong(&result, 0);
    return object_handlecommand(v, s, argc, argv, &result);
}

// Whether the owner handled the question and what it answered are separate values, so an owner can
// set the flag and answer 0 to keep a command disabled. The caller's handled flag is set to 1 in
// that case and otherwise left untouched, so the caller must initialise it.
kro_int patcherview_updatecommand(t_patcherview *v, t_symbol *command, kro_int *handled)
{
    if (v->owner) {
        kro_word ownerhandled = 0;  // owners write a long into it
        // object_method hands back a pointer-sized value; the cast through kro_word turns it into
        // an integer before it is narrowed to the return type.
        auto answer = reinterpret_cast<kro_word>(
            object_method(v->owner, _common_symbols->s_updatecommand, command, &ownerhandled));
        if (ownerhandled) {
            if (handled)
                *handled = 1;
            return kro_int(answer);
        }
    }
    // Reached without an owner, and also when the owner left its flag at 0; whatever the owner
    // returned in that case is dropped.
    return object_commandenabled(v, command);
}

void patcherview_addcommand(t_class *c, t_pvcommand fn, t_pvenabler enabler, const char *name)
{
    // Each command is registered with patcherview_command as its dispatcher, which is what gives
    // the view's owner the first chance at it. A missing enabler is passed on as a plain null,
    // without going through as_method.
    class_addcommand(c, as_method(fn), enabler ? as_method(enabler) : nullptr, as_method(patcherview_command), name);
}

void patcherview_addinvertablecommand(t_class *c, t_pvcommand fn, t_pvcommand inverse, t_pvenabler enabler,
                                      const char *name, const char *inverse_name)
{
    // Both directions become commands of their own, but the enabler goes with the first name
    // alone; the inverse is registered without one.
    patcherview_addcommand(c, fn, enabler, name);
    patcherview_addcommand(c, inverse, nullptr, inverse_name);
}

//==============================================================================
// The registered commands: each acts on the canvas, nothing without one.

static kro_int patcherview_cut(t_patcherview *v, t_symbol *, kro_int, t_atom *, t_atom *)
{
    // This and the five commands after it return 0 whether or not a canvas was there, so the
    // result does not tell whether anything was done.
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_cut();
    return 0;
}

static kro_int patcherview_copy(t_patcherview *v, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_copy(false);
    return 0;
}

static kro_int patcherview_copycompressed(t_patcherview *v, t_symbol *, kro_int, t_atom *, t_atom *)
{
    // Differs from "copy" solely in the argument, which asks the canvas for the compressed form.
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_copy(true);
    return 0;
}

static kro_int patcherview_paste(t_patcherview *v, t_symbol *s, kro_int, t_atom *, t_atom *)
{
    // The message name selects the variant: "contextualpaste" passes true to the canvas, and any
    // other name, such as "paste", passes false.
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_paste(is(s, "contextualpaste"));
    return 0;
}

static kro_int patcherview_clr(t_patcherview *v, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_clear();
    return 0;
}

static kro_int patcherview_dup(t_patcherview *v, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_dup();
    return 0;
}

// "updatecommand" as a method: (view, command, handled flag or null).
static kro_int patcherview_updatecommand_method(t_patcherview *v, t_symbol *command, kro_int *handled)
{
    return patcherview_updatecommand(v, command, handled);
}

void patcherview_addcommands(t_class *c)
{
    // "command" and "anything" share one function, so a message that matches no other method of
    // the class also takes the path through the owner first.
    class_addmethod(c, as_method(patcherview_command), "command", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(patcherview_command), "anything", A_GIMMEBACK, 0);
    class_addmethod(c, as_method(patcherview_updatecommand_method), "updatecommand", A_CANT, 0);
    // Four of the six commands share patcherview_copy_enable. It tells them apart by name once the
    // view is locked, so renaming a command here also means changing the names compared there.
    patcherview_addcommand(c, patcherview_cut, patcherview_copy_enable, "cut");
    patcherview_addcommand(c, patcherview_copy, patcherview_copy_enable, "copy");
    patcherview_addcommand(c, patcherview_copycompressed, patcherview_copy_enable, "copycompressed");
    patcherview_addcommand(c, patcherview_paste, patcherview_paste_enable, "paste");
    patcherview_addcommand(c, patcherview_clr, patcherview_clear_enable, "clr");
    patcherview_addcommand(c, patcherview_dup, patcherview_copy_enable, "dup");
}

//==============================================================================
// The editor's further commands that need no canvas operation.

static kro_int toggle(t_patcherview *v, const char *attr, char current)
{
    // The change is made through the attribute and not by writing the field, so the attribute's
    // setter takes part. Any nonzero current value becomes 0, and 0 becomes 1.
    if (v)
        object_attr_setlong(v, gensym(attr), current ? 0 : 1);
    return 0;
}

// The test of v is repeated in the argument because the field is read before toggle is entered,
// where its own null test would come too late.
kro_int patcherview_presentation(t_patcherview *v) { return toggle(v, "presentation", v ? v->presentation : 0); }
kro_int patcherview_grid(t_patcherview *v) { return toggle(v, "grid", v ? v->grid : 0); }
// The attribute is "gridsnap", while the command that patcherview_grid_enable checks for is
// "snaptogrid"; the two names are not interchangeable.
kro_int patcherview_snaptogrid(t_patcherview *v) { return toggle(v, "gridsnap", v ? v->gridsnap : 0); }
kro_int patcherview_showtoolbar(t_patcherview *v) { return toggle(v, "toolbarvisible", v ? v->toolbarvisible : 0); }

kro_int patcherview_copyjundo(t_patcherview *v)
{
    // Returns 1 when there was a controller to send the message to and 0 when the view, its
    // patcher or the controller is missing. The controller's own answer is not looked at.
    t_object *p = patcher_of(v);
    t_object *ctl = p ? jpatcher_get_controller(p) : nullptr;
    if (!ctl)
        return 0;
    object_method(ctl, _common_symbols->s_copyjundo);
    return 1;
}

static kro_int to_patcher(t_patcherview *v, const char *message)
{
    // The patcher's answer is dropped, and without a patcher the message is not sent; the result
    // is 0 either way.
    if (t_object *p = patcher_of(v))
        object_method(p, gensym(message));
    return 0;
}

kro_int patcherview_listfiles(t_patcherview *v) { return to_patcher(v, "listfiles"); }
kro_int patcherview_collectfiles(t_patcherview *v) { return to_patcher(v, "collectfiles"); }

//==============================================================================
// The send-message dialog.

void patcherview_sendboxmsg(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    // Runs in three steps: collect the boxes from the arguments, ask once for the message text,
    // then evaluate that text for each box. Arguments that are not objects are skipped, and when
    // no box remains the dialog is not opened.
    std::vector<t_object *> boxes;
    for (kro_int i = 0; argv && i < argc; i++)
        if (auto *b = static_cast<t_object *>(atom_getobj(&argv[i])); argv[i].a_type == A_OBJ && b)
            boxes.push_back(b);
    if (boxes.empty())
        return;
    char subject[64];
    // The dialog title names the class for a single box and gives a count for several, so three
    // boxes read "3 Objects". A box without an object of its own is named by the box's class
    // instead.
    if (boxes.size() == 1) {
        t_object *obj = jbox_get_object(boxes[0]);
        t_symbol *name = object_classname(obj ? obj : boxes[0]);
        std::snprintf(subject, sizeof subject, "%s", name ? name->s_name : "");
    } else {
        std::snprintf(subject, sizeof subject, "%ld Objects", long(boxes.size()));
    }
    const char *label = nullptr;
    // The label stays null when the lookup supplies no string, and the title then falls back to an
    // empty label.
    localize_lookupstring(gensym("dialogs"), gensym("sendmessage"), &label);
    const std::string title = std::string(label ? label : "") + " " + subject;
    char *text = nullptr;
    // The dialog belongs to the first box, whatever the number of boxes. A nonzero return or a
    // null text ends the command with nothing sent.
    if (kro_upcall(kro_textwindowhooks.jdialog_boxeditorwindow, boxes[0], v ? &v->v_ob : nullptr, title.c_str(), "", 1,
                   &text) != 0 ||
        !text)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The text is parsed once and every box gets the same atoms. The text buffer belongs to this
    // function after the dialog returns, and it is freed as soon as the atoms exist.
    atom_setparse(&ac, &av, text);
    sysmem_freeptr(text);
    for (t_object *b : boxes) {
        t_object *obj = jbox_get_object(b);
        // An entry with no atoms in it sends nothing. The receiver is the box's object, or the box
        // itself when it has none, the same choice as for the title.
        if (ac > 0)
            aeval(ac, av, 0, nullptr, obj ? obj : b);
    }
    sysmem_freeptr(av);
}

kro_int patcherview_sendmessage(t_patcherview *v)
{
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    kro_int n = 0;
    t_atom *boxes = nullptr;
    if (c)
        c->getSelectedBoxes(&n, &boxes, 0, 0);
    // The selection is passed on as object atoms, the form patcherview_sendboxmsg expects. The
    // array stays this function's own and is freed below, after the dialog and the sending are
    // over.
    if (n > 0)
        patcherview_sendboxmsg(v, nullptr, n, boxes);
    sysmem_freeptr(boxes);
    return 0;
}

//==============================================================================
// What the enabling functions share.

void patcherview_clearselectioninfo(t_pvselinfo *info)
{
    // All fields at zero stand for an empty selection. Clearing by memset requires t_pvselinfo to
    // stay a plain struct, without members that have constructors.
    if (info)
        std::memset(info, 0, sizeof *info);
}

void patcherview_selectioninfo(t_patcherview *v, t_pvselinfo *info)
{
    // Cleared before the canvas is asked, so that without a canvas the caller reads zero counts
    // and not uninitialised memory.
    patcherview_clearselectioninfo(info);
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        c->menu_selectioninfo(info);
}

kro_int patcherview_checklockedmenu(t_patcherview *v, t_symbol *selector)
{
    // In a locked view the box with the focus decides: the item is enabled when that box has a
    // method called selector. The method is looked up but not called, so a box cannot refuse for
    // the moment.
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    BoxComponent *b = c ? c->getFocusedChildBoxComponent() : nullptr;
    return flag(b && b->getBox() && zgetfn(b->getBox(), selector));
}

kro_int patcherview_undo_settext(t_patcherview *v, t_symbol *command, t_symbol *ask, t_symbol *name)
{
    // Asks the controller first whether the step is possible and, only if so, for its name. With
    // the label "Undo" and the name "Cut" the item reads "Undo Cut".
    t_object *p = patcher_of(v);
    t_object *ctl = p ? jpatcher_get_controller(p) : nullptr;
    t_jcommand *record = jcommand_lookup(command);
    const kro_int can = ctl ? kro_int(reinterpret_cast<kro_word>(object_method(ctl, ask))) : 0;
    const char *top = can ? static_cast<const char *>(object_method(ctl, name)) : nullptr;
    t_symbol *labelsym = record ? jcommand_field(record, "label") : nullptr;
    const char *label = labelsym ? labelsym->s_name : "";
    if (top && *top) {
        char text[256];
        std::snprintf(text, sizeof text, "%s %s", label, top);
        jmenu_command_settext(command, text);
    } else if (record) {
        // Puts the bare label back when there is no step to name; otherwise the item would keep
        // the name of an earlier step.
        jmenu_command_settext(command, label);
    }
    return can;
}

// The name a help item offers: the single selected box's help name or
// description, else the first word of the text being edited. False when
// neither exists.
static bool help_name(t_patcherview *v, PatcherComponent *c, const t_pvselinfo &info, char (&name)[512])
{
    // Starts empty, because a true result does not promise a name: a selected box without a
    // description returns true with an empty string, and the caller has a wording for that.
    name[0] = 0;
    // The canvas's own set is tested besides the summary count, since getSelectedItem(0) needs at
    // least one item in it.
    if (info.boxes == 1 && c->getSelectedBoxSet().getNumSelected() > 0) {
        t_object *box = c->getSelectedBoxSet().getSelectedItem(0)->getObject();
        t_object *obj = box ? jbox_get_object(box) : nullptr;
        // A box that holds a patcher is asked for its help name, which the method writes into the
        // buffer; other boxes give their description attribute.
        if (obj && object_classname(obj) == _common_symbols->s_jpatcher) {
            object_method(obj, _common_symbols->s_helpname, name);
        } else if (box) {
            t_symbol *d = object_attr_getsym(box, _common_symbols->s_description);
            std::snprintf(name, sizeof name, "%s", d ? d->s_name : "");
        }
        return true;
    }
    BoxComponent *edit = info.editing ? c->getCurrentEditBox() : nullptr;
    t_object *field = edit ? jbox_get_textfield(edit->getBox()) : nullptr;
    const char *text = field ? static_cast<const char *>(object_method(field, _common_symbols->s_getptr)) : nullptr;
    if (!text)
        return false;
    std::snprintf(name, sizeof name, "%s", text);
    // Cuts at the first space, so while "metro 500" is being typed the name is "metro". Text
    // without a space is used whole, up to the size of the buffer.
    if (char *space = std::strchr(name, ' '))
        *space = 0;
    (void)v;
    return true;
}

kro_int patcherview_helpitem_enable(t_patcherview *v, t_symbol *command, const char *label)
{
    // The item gets one of three texts. With the label "Help" these are "Open metro Help" for a
    // known name, "Help on Selected Object" for an empty one, and plain "Help" with the item
    // disabled when there is nothing to name.
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    char name[512];
    const t_pvselinfo info = selection(v);
    if (!c || !help_name(v, c, info, name)) {
        jmenu_command_settext(command, label);
        return 0;
    }
    // Large enough for the longest case: a name of at most 511 characters, the fixed words and the
    // short labels used in this file.
    char text[1024];
    if (*name)
        std::snprintf(text, sizeof text, "Open %s %s", name, label);
    else
        std::snprintf(text, sizeof text, "%s on Selected Object", label);
    jmenu_command_settext(command, text);
    return 1;
}

//==============================================================================
// Enabling functions.

kro_int patcherview_copy_enable(t_patcherview *v, t_symbol *command)
{
    // The order of the tests matters: a text edit allows the command whether or not the view is
    // locked, and only then does the lock decide.
    const t_pvselinfo info = selection(v);
    if (info.editing)
        return 1;
    // Returns the number of boxes and not 0 or 1, so callers should test for nonzero. Selected
    // cords alone do not enable the command.
    if (!locked(v))
        return info.boxes;
    if (is(command, "copy"))
        return patcherview_checklockedmenu(v, gensym("bcopy"));
    if (is(command, "cut"))
        return patcherview_checklockedmenu(v, gensym("bcut"));
    // In a locked view the other commands that share this function, such as "dup" and
    // "copycompressed", are disabled.
    return 0;
}

kro_int patcherview_clear_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    if (info.editing)
        return 1;
    if (locked(v))
        return patcherview_checklockedmenu(v, gensym("bclear"));
    // Selected cords are enough here, unlike for copying, because they can be cleared on their
    // own.
    return flag(info.boxes || info.lines);
}

kro_int patcherview_paste_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    if (info.editing) {
        const kro_int bits = jclipboard_datatypes();
        // While text is edited the clipboard must hold text and no patcher data: type bits 1 give
        // 1, but bits 5 (text and patcher) give 0.
        return flag((bits & kText) && !(bits & kPatcher));
    }
    if (locked(v))
        return patcherview_checklockedmenu(v, gensym("bpaste"));
    // The result is the masked bits, so an enabled item returns 2, 4 or 6; nonzero is what counts.
    // Text or a picture alone gives 0.
    return jclipboard_datatypes() & (kLegacy | kPatcher);
}

kro_int patcherview_pastepic_enable(t_patcherview *v, t_symbol *)
{
    if (locked(v))
        return patcherview_checklockedmenu(v, gensym("bpastepic"));
    return flag(jclipboard_datatypes() & kPicture);
}

kro_int patcherview_pastereplace_enable(t_patcherview *v, t_symbol *)
{
    // The inexpensive conditions come first, so the temporary object below is made only when the
    // clipboard holds boxes and at least one box is selected.
    if (!patcherviewcommands_canvas_of(v) || !(jclipboard_datatypes() & (kLegacy | kPatcher)) || selection(v).boxes == 0)
        return 0;
    auto *clip = static_cast<t_object *>(object_new(_common_symbols->s_nobox, _common_symbols->s_clipboard));
    if (!clip)
        return 0;
    // The temporary clipboard object is needed just for its count. It is owned here and freed
    // before the result is returned; exactly one object on the clipboard enables the item.
    const auto count = kro_int(reinterpret_cast<kro_word>(object_method(clip, gensym("objectcount"))));
    object_free(clip);
    return flag(count == 1);
}

static kro_int undo_or_redo(t_patcherview *v, t_symbol *command, bool undo)
{
    // The history that answers depends on the state: the text field during an edit, the focused
    // box in a locked view, and otherwise the patcher's controller. Only the last path also
    // rewrites the text of the menu item.
    if (selection(v).editing) {
        // The text edit keeps its own history.
        PatcherComponent *c = patcherviewcommands_canvas_of(v);
        BoxComponent *b = c ? c->getCurrentEditBox() : nullptr;
        TextfieldComponent *field = b ? b->getTextfieldComponent() : nullptr;
        return flag(field && (undo ? field->canUndoTextEditing() : field->canRedoTextEditing()));
    }
    if (locked(v))
        return patcherview_checklockedmenu(v, gensym(undo ? "bundo" : "bredo"));
    return patcherview_undo_settext(v, command, gensym(undo ? "canundo" : "canredo"),
                                    gensym(undo ? "topundoname" : "topredoname"));
}

kro_int patcherview_undo_enable(t_patcherview *v, t_symbol *command) { return undo_or_redo(v, command, true); }
kro_int patcherview_redo_enable(t_patcherview *v, t_symbol *command) { return undo_or_redo(v, command, false); }
kro_int patcherview_always_enable(t_patcherview *, t_symbol *) { return 1; }
kro_int patcherview_unlocked_enable(t_patcherview *v, t_symbol *) { return flag(!locked(v)); }

kro_int patcherview_pastefrom_enable(t_patcherview *v, t_symbol *)
{
    if (locked(v))
        return 0;
    // The command is named outright; the symbol passed in by the caller is not used.
    jmenu_command_enable(gensym("pastefrom"), 1);
    return 1;
}

// Contextual items of the selected box: nothing in this program fills them.
static kro_int s_clientcontext_count = 0;

kro_int patcherview_clientcontext_enable(t_patcherview *v, t_symbol *command)
{
    // The menu layer is told in both cases: the items are invalidated for exactly one selected box
    // and cleared for none or several, independently of the value returned.
    const bool one = selection(v).boxes == 1;
    if (one)
        jmenu_command_invalidate(command, nullptr, nullptr);
    else
        jmenu_clearenums(nullptr, command);
    return flag(one && s_clientcontext_count > 0);
}

kro_int patcherview_allowmod_enable(t_patcherview *v, t_symbol *)
{
    t_jpatcher *p = v ? v->patcher : nullptr;
    return flag(p && p->noedit && p->pathid <= 0);
}

kro_int patcherview_boxselect_enable(t_patcherview *v, t_symbol *) { return selection(v).boxes; }
kro_int patcherview_origin_enable(t_patcherview *, t_symbol *) { return 0; }
kro_int patcherview_palette_enable(t_patcherview *, t_symbol *) { return 0; }
kro_int patcherview_imageburgers_enable(t_patcherview *, t_symbol *) { return 0; }
kro_int patcherview_trace_enable(t_patcherview *, t_symbol *) { return 0; }

static kro_int save_enable(t_patcherview *v, bool as)
{
    t_jpatcher *p = v ? v->patcher : nullptr;
    if (!p || !p->cansave || p->collective)
        return 0;
    // The patcher's own switches against saving count only for a view without an owner. With an
    // owner, cansave and collective alone decide, and "save" and "save as" give the same answer.
    if (!v->owner && (as ? jpatcher_saveas_disabled(p) : jpatcher_save_disabled(p)))
        return 0;
    return 1;
}

kro_int patcherview_save_enable(t_patcherview *v, t_symbol *) { return save_enable(v, false); }
kro_int patcherview_saveas_enable(t_patcherview *v, t_symbol *) { return save_enable(v, true); }

kro_int patcherview_edit_enable(t_patcherview *v, t_symbol *command)
{
    // The mark is set on "edit" alone, so another command using this enabler keeps its own mark.
    // It is checked while the view is unlocked.
    if (is(command, "edit"))
        jmenu_command_setstate(command, flag(!locked(v)));
    // Besides a patcher that permits editing, the view must stand in a window of class "jwind"; a
    // view without such a window cannot be switched.
    return flag(v->patcher && !v->patcher->noedit && v->wind && object_classname(v->wind) == _common_symbols->s_jwind);
}

kro_int patcherview_presentation_enable(t_patcherview *v, t_symbol *command)
{
    if (is(command, "presentation"))
        jmenu_command_setstate(command, flag(v->presentation));
    return 1;
}

kro_int patcherview_grid_enable(t_patcherview *v, t_symbol *command)
{
    // One enabler serves two commands, and the name decides which field the check mark shows. Both
    // are enabled by the same condition, an unlocked view.
    if (is(command, "grid"))
        jmenu_command_setstate(command, flag(v->grid));
    else if (is(command, "snaptogrid"))
        jmenu_command_setstate(command, flag(v->gridsnap));
    return flag(!locked(v));
}

kro_int patcherview_alignconnections_enable(t_patcherview *v, t_symbol *)
{
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    // Leaves before anything is allocated when there is no canvas, the view is in presentation
    // mode, or fewer than two boxes are selected.
    if (!c || v->presentation || selection(v).boxes < 2)
        return 0;
    kro_int n = 0, cords = 0;
    t_atom *boxes = nullptr, *lines = nullptr;
    c->getSelectedBoxes(&n, &boxes, 0, 0);
    jpatcher_getfullyconnectedlines(v->patcher, n, boxes, &cords, &lines);
    bool found = false;
    // One suitable cord is enough, and the loop stops there. A cord from outlet 1 to inlet 0
    // counts; one from outlet 1 to inlet 2 does not.
    for (kro_int i = 0; i < cords && !found; i++)
        if (auto *l = reinterpret_cast<t_jpatchline *>(atom_getobj(&lines[i])))
            found = l->outletnum == 0 || l->inletnum == 0;
    // Both arrays are this function's to free, and the loop above must be done with the cords
    // before that happens.
    sysmem_freeptr(boxes);
    sysmem_freeptr(lines);
    return flag(found);
}

// A locked view still allows finding when its findmaster is set.
kro_int patcherview_find_enable(t_patcherview *v, t_symbol *) { return flag(!locked(v) || v->findmaster); }
kro_int patcherview_findnext_enable(t_patcherview *v, t_symbol *command)
{
    // Needs everything patcherview_find_enable asks for, one of the two find displays marked
    // visible, and at least one match found so far.
    return flag(patcherview_find_enable(v, command) && (v->findvisible || v->findvisiblelocked) && v->numfound > 0);
}

kro_int patcherview_connections_enable(t_patcherview *v, t_symbol *command)
{
    // The inverted mark follows the canvas even when the item ends up disabled. Without a canvas
    // the mark is left as it was.
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        jmenu_command_invert(command, flag(c->getConnectionsVisible()));
    return flag(!locked(v) && !v->presentation);
}

kro_int patcherview_foreground_enable(t_patcherview *v, t_symbol *command)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        jmenu_command_invert(command, flag(c->getForegroundVisible()));
    return flag(!locked(v));
}

kro_int patcherview_background_enable(t_patcherview *v, t_symbol *command)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        jmenu_command_invert(command, flag(c->getBackgroundVisible()));
    return flag(!locked(v));
}

// The inverted mark says whether the font panel shows.
kro_int patcherview_fontpanel_enable(t_patcherview *v, t_symbol *command)
{
    // The canvas serves only as a condition here: the panel's visibility is asked without naming a
    // view, so every view shows the same mark.
    if (patcherviewcommands_canvas_of(v))
        jmenu_command_invert(command, flag(patcherfontpanel_isvisible() != 0));
    return flag(!locked(v));
}

kro_int patcherview_lockbg_enable(t_patcherview *v, t_symbol *command)
{
    // The lock of the background is read from the patcher and not from the view, so views of the
    // same patcher agree on the mark.
    if (t_object *p = patcher_of(v))
        jmenu_command_setstate(command, flag(jpatcher_get_bglocked(p)));
    return flag(!locked(v));
}

// Checked while the view stands at its patcher's "openrect"; enabled when
// it can be stored there.
kro_int patcherview_initialposition_enable(t_patcherview *v, t_symbol *command)
{
    kro_int can = 0, at = 0;
    patcherview_initialposition_info(v, &can, &at);
    jmenu_command_setstate(command, at);
    return can;
}

kro_int patcherview_nameobject_enable(t_patcherview *v, t_symbol *) { return flag(selection(v).boxes == 1); }
kro_int patcherview_saveprototype_enable(t_patcherview *v, t_symbol *) { return flag(selection(v).boxes == 1); }

kro_int patcherview_scale_enable(t_patcherview *v, t_symbol *command)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        jmenu_command_setstate(command, flag(c->isScaleActive()));
    return flag(selection(v).boxes > 0);
}

kro_int patcherview_scalespace_enable(t_patcherview *v, t_symbol *command)
{
    if (PatcherComponent *c = patcherviewcommands_canvas_of(v))
        jmenu_command_setstate(command, flag(c->isScaleSpaceActive()));
    return flag(selection(v).boxes >= 2);
}

static const patcherview_watchpointcalls *s_watchpointcalls = nullptr;  // installed by the watchpoints

// Keeps the pointer and does not copy the table, so the table must stay valid for as long as it is
// installed. Passing null takes it out again, and the enabler below then answers 0.
void patcherview_setwatchpointcalls(const patcherview_watchpointcalls *calls) { s_watchpointcalls = calls; }

kro_int patcherview_removeallwiretaps_enable(t_patcherview *, t_symbol *)
{
    return flag(s_watchpointcalls && s_watchpointcalls->count && s_watchpointcalls->count() > 0);
}

kro_int patcherview_exportimage_enable(t_patcherview *v, t_symbol *)
{
    t_object *p = patcher_of(v);
    return flag(p && jpatcher_get_firstobject(p));
}

static double zoom_of(t_patcherview *v)
{
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    // Without a canvas the zoom counts as 1.0, which leaves zooming in and out enabled and "show
    // at 100 percent" disabled.
    return c ? c->getZoomFactor() : 1.0;
}

// The limits themselves are excluded: at 10.0 zooming in is disabled, and at 0.1 zooming out is.
kro_int patcherview_zoomin_enable(t_patcherview *v, t_symbol *) { return flag(zoom_of(v) < 10.0); }
kro_int patcherview_zoomout_enable(t_patcherview *v, t_symbol *) { return flag(zoom_of(v) > 0.1); }
kro_int patcherview_showat100percent_enable(t_patcherview *v, t_symbol *) { return flag(zoom_of(v) != 1.0); }

kro_int patcherview_showtoolbar_enable(t_patcherview *v, t_symbol *command)
{
    jmenu_command_setstate(command, flag(v->toolbarvisible));
    // The mark and the enabling are independent: a toolbar can be marked visible while the item is
    // disabled because the view's toolbar symbol is missing or empty.
    return flag(v->toolbarid && *v->toolbarid->s_name);
}

kro_int patcherview_colorpopup_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return flag(info.boxes || info.lines);
}

kro_int patcherview_color_enable(t_patcherview *v, t_symbol *command)
{
    const t_pvselinfo info = selection(v);
    t_symbol *colorvalue = gensym("colorvalue");
    // Asking for the state also stores the selection's colour index in the command's record,
    // provided the record has that attribute. This happens even when nothing selected can be
    // coloured and the result is 0.
    if (t_jcommand *record = jcommand_lookup(command))
        if (object_attr_get(record, colorvalue))
            object_attr_setlong(record, colorvalue, info.colourindex);
    return flag(info.colourable > 0);
}

kro_int patcherview_addwiretap_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // With cords selected, the item is on if none has a wiretap or if some wiretap is inactive:
    // two wiretaps with one active enable it, two active ones do not.
    return flag(info.lines > 0 && (info.wiretaps == 0 || info.wiretaps > info.activewiretaps));
}

kro_int patcherview_disablewiretap_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // Every selected cord must carry an active wiretap: three cords with three active ones enable
    // the item, three with two do not.
    return flag(info.lines > 0 && info.activewiretaps == info.lines);
}

kro_int patcherview_removewiretap_enable(t_patcherview *v, t_symbol *) { return flag(selection(v).wiretaps > 0); }
kro_int patcherview_lineselect_enable(t_patcherview *v, t_symbol *) { return flag(selection(v).lines > 0); }
kro_int patcherview_info_enable(t_patcherview *v, t_symbol *) { return flag(selection(v).boxes > 0); }

kro_int patcherview_fixwidth_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return flag(info.editing || (info.boxes > 0 && info.fixwidth > 0));
}

kro_int patcherview_help_enable(t_patcherview *v, t_symbol *command) { return patcherview_helpitem_enable(v, command, "Help"); }

kro_int patcherview_reference_enable(t_patcherview *v, t_symbol *command)
{
    return patcherview_helpitem_enable(v, command, "Reference");
}

kro_int patcherview_queryselected_enable(t_patcherview *v, t_symbol *command)
{
    return patcherview_helpitem_enable(v, command, "Query");
}

kro_int patcherview_prototype_enable(t_patcherview *v, t_symbol *command)
{
    const t_pvselinfo info = selection(v);
    // The class comparison counts only with at least one box selected. The command's items are
    // invalidated when the condition holds and cleared when it does not, so no list from an
    // earlier selection remains.
    const bool on = patcherviewcommands_canvas_of(v) && info.boxes > 0 && info.sameclass;
    if (on)
        jmenu_command_invalidate(command, nullptr, nullptr);
    else
        jmenu_clearenums(nullptr, command);
    return flag(on);
}

kro_int patcherview_deencapsulate_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // All selected boxes must be subpatchers. The test for more than zero boxes is needed because
    // an empty selection would otherwise pass as 0 == 0.
    return flag(info.boxes > 0 && info.subpatchers == info.boxes);
}

kro_int patcherview_addtopresentation_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // One box outside the presentation is enough. With three boxes of which one is included, both
    // this item and the one for removing are enabled; the background pair below works the same
    // way.
    return flag(info.boxes > 0 && info.presentation < info.boxes);
}

kro_int patcherview_removefrompresentation_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return flag(info.boxes > 0 && info.presentation > 0);
}

kro_int patcherview_includeinbackground_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return flag(info.boxes > 0 && info.background < info.boxes);
}

kro_int patcherview_removefrombackground_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return flag(info.boxes > 0 && info.background > 0);
}

kro_int patcherview_respondtoclick_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // Returns the count from the summary as it is, so an enabled item may give more than 1.
    return info.boxes > 0 ? info.settableignoring : 0;
}

kro_int patcherview_ignoreclick_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return info.boxes > 0 ? info.clickable : 0;
}

kro_int patcherview_showonlock_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // Boxes and cords are added together. With two boxes and one cord, one of them hidden, 1 > 0
    // enables showing and 1 < 3 enables hiding; once all three are hidden, only showing remains.
    return flag((info.boxes || info.lines) && info.hiddenboxes + info.hiddenlines > 0);
}

kro_int patcherview_hideonlock_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    return flag((info.boxes || info.lines) && info.hiddenboxes + info.hiddenlines < info.boxes + info.lines);
}

kro_int patcherview_align_enable(t_patcherview *v, t_symbol *)
{
    const t_pvselinfo info = selection(v);
    // A single cord is enough, while boxes need a second one to be aligned with.
    return flag(info.boxes > 1 || info.lines > 0);
}

kro_int patcherview_bringforward_enable(t_patcherview *v, t_symbol *)
{
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    // The canvas is tested first because the last condition is a call on it, and that call is made
    // only when at least one box is selected.
    return flag(c && selection(v).boxes > 0 && c->canAnySelectedMoveForward());
}

kro_int patcherview_sendbackward_enable(t_patcherview *v, t_symbol *)
{
    PatcherComponent *c = patcherviewcommands_canvas_of(v);
    return flag(c && selection(v).boxes > 0 && c->canAnySelectedMoveBackward());
}
