// jdialog.h - the box editor dialog: a modal text editor for a box's text.
// The dialog window runs through a backend the shell installs (tests install
// one to script answers); without one it answers cancel, as every dialog
// does without a display.
//
// Main thread only; modal; no lock.
#pragma once

#include <string>

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Edits text for the box under the title: 0 when the user confirms, with
 * the edited text in *result (kept by this module until the next call);
 * non-zero when cancelled (*result null). unused1 and unused2 are 0. */
kro_int jdialog_boxeditorwindow(t_object *box, kro_int unused1, const char *title, const char *text,
                                kro_int unused2, const char **result);

KRO_EXTERN_C_END

// The dialog body: 0 with *edited set on confirm, else non-zero.
using t_boxeditor_backend = kro_int (*)(t_object *box, const char *title, const char *text, std::string *edited);
// Installs the body (null: cancel).
void jdialog_install(t_boxeditor_backend backend);
