// editorinstall.h - what the editor provides to the rooms below it at
// start-up: the drawing context of a view's paint (patcher/viewgraphicshooks.h)
// and the views the window layer closes (shell/viewhooks.h).
#pragma once

// Fills kro_viewgraphicshooks and kro_viewhooks. Main thread, before the
// kernel starts (app/uphooks.h runs it); safe to call twice.
void editor_install_hooks(void);
