// dialog_helper.h - answers the modal dialogs of the display tests: a timer
// of the main thread, which runs inside the dialog's own loop, finds the
// thread's dialog window and runs the given step on it once.
#pragma once

#include <windows.h>

#include <functional>

namespace kro_wintest {

// The next dialog that opens on this thread gets step (the dialog's window).
void answer_next_dialog(std::function<void(HWND)> step);

}  // namespace kro_wintest
