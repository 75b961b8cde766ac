// alertwindow.h - the modal alert window behind every question of the
// application (kro/alerts.h, kernel/shellhooks.h), and the shell's hooks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/shellhooks.h"

// Builds the alert window for a question (not shown): its buttons return
// 1..3 by position; the cancel button answers Escape and Ctrl+period; the
// save question also Ctrl+S (Save) and Ctrl+D (Don't Save).
std::unique_ptr<juce::AlertWindow> alertwindow_make(const shellhooks_alert &question);
// Runs the window modally: the button pressed, 1..3.
int alertwindow_run(const shellhooks_alert &question);
// Installs the shell's hooks in the kernel: the cancel keys from the key
// map, and with a display the alert window. Start-up, main thread.
void alertwindow_install(void);
