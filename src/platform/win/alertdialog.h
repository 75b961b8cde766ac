// alertdialog.h - the modal questions on Windows: the alert dialog 3102 (a
// message, an explanation, an icon and up to three buttons) answering 1, 2 or
// 3 for the button chosen. Installed as the shell's question function.
//
// Main thread only.
#pragma once

#include <windows.h>

#include "kernel/shellhooks.h"

// The dialog's resource and controls.
enum {
    ALERT_DIALOG = 3102,
    ALERT_FIRST = 6,
    ALERT_SECOND = 7,
    ALERT_THIRD = IDCANCEL,
    ALERT_MESSAGE = 3111,
    ALERT_EXPLANATION = 3112,
};

// Runs the dialog for the question, owned by owner (null: none) and centred on
// it: button texts cut to 127 bytes, message and explanation to 511, a
// button without text hidden, the message 20 pixels lower when there is no
// explanation. The close box answers the previous answer (-1 at first).
int winalert_ask(const shellhooks_alert *question, HWND owner);
