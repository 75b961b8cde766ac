// filehooks.h - what the file layer provides to the ground floor at start-up:
// the path service (kernel/pathhooks.h), the file dialogs
// (kernel/filedialoghooks.h), the gate of a document's own work
// (kernel/workgatehooks.h) and the "kro" object's file messages
// (files/krofiles.h).
#pragma once

// Fills kro_pathhooks, kro_filedialoghooks and kro_workgatehooks and adds the file messages' family to the "kro" class.
// Main thread, before the kernel starts (app/uphooks.h runs it); safe to
// call twice.
void files_install_hooks(void);
