// jdialog.h - two blocking dialogs: a modal alert that asks for one line of
// text, and the modal editor that edits a longer text over a box.
//
// Both run their window through one runner: the toolkit's modal loop by
// default, without a display nothing is shown (the dialog answers cancel).
// Tests install a runner that scripts the window. Main thread only; modal.
#pragma once

#include <functional>
#include <string>

#include "kro/kro_types.h"
#include "kro/jdialog.h"

namespace juce {
class Component;
}

KRO_EXTERN_C_BEGIN

/* Asks for a text under the message, the field holding initial: 1 for OK,
 * with *result the entered text (UTF-8, kept by this module until the next
 * call; "" for an empty field); 0 for Cancel, *result null. The third
 * argument is not used. */
kro_int jdialog_showtext(const char *message, const char *initial, void *unused, const char **result);

/* Edits text over the box (in view, or in the first view of the box's
 * patcher when view is null) in the modal editor labelled label: 0 when the
 * user confirms, with *result (when given) a new copy of the text (sysmem;
 * the caller frees); -1 when cancelled or when there is no view or canvas
 * to place the window on (nothing shown). Bit 0 of flags: Return confirms
 * instead of starting a new line. */
kro_int jdialog_boxeditorwindow(t_object *box, t_object *view, const char *label, const char *text, kro_int flags,
                                char **result);

KRO_EXTERN_C_END

// Runs a dialog window modally and answers its result; installed by tests
// (an empty function restores the toolkit's modal loop).
using t_jdialog_runner = std::function<int(juce::Component &window)>;
void jdialog_setrunner(t_jdialog_runner runner);

// The box editor dialog replaced as a whole (tests of its callers): 0 with
// *edited set on confirm, else non-zero. Null: the real dialog.
using t_boxeditor_backend = kro_int (*)(t_object *box, const char *title, const char *text, std::string *edited);
void jdialog_install(t_boxeditor_backend backend);
