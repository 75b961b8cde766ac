// classsetup.cpp - jpatcher_api_init: every class of the patcher library and
// of the window rooms above it set up once, in one fixed order
// (kernel/classsteps.h). Each room lists its own set-up steps
// ("<room>/<room>classes.h"); this is the only place that names every room.
//
// Before the steps, the hooks through which the lower rooms reach the rooms
// above them are installed: the boxes' redraw for "mgraphics", the palette and
// box colour table for the colours by number, the views' hosting for the
// embedded-patcher box, the windows' untitled names for new patchers, the clue
// window for the clue record.
//
// Invariants: jpatcher_api_init runs its steps once, in the fixed order. Main
// thread, start-up.
#include "app/classsetup.h"

#include "editor/editorclasses.h"
#include "graphics/graphicsclasses.h"
#include "inspector/inspectorclasses.h"
#include "kro/jpatcher.h"
#include "obex/obexclasses.h"
#include "patcher/patcherclasses.h"
#include "patcher/picturebox.h"
#include "reference/referenceclasses.h"
#include "shell/shellclasses.h"
#include "patcher/jpatcher_internal.h"

namespace {

const std::initializer_list<const t_classsteps *> s_rooms = {
    &obex_classsteps,  &graphics_classsteps,  &patcher_classsteps,  &shell_classsteps,
    &editor_classsteps, &inspector_classsteps, &reference_classsteps,
};

}  // namespace

std::vector<std::string> jpatcher_api_stepnames(void) { return classsteps_order(); }

std::vector<std::string> classsetup_check(void) { return classsteps_check(s_rooms); }

void jpatcher_api_init(void)
{
    static bool s_done = false;  // main thread, start-up
    if (s_done)
        return;
    s_done = true;
    classsteps_run(s_rooms);
    jfpic_initclass();  // the picture box: legacy pictures and the about window
}
