// editorclasses.cpp - the editor room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "editor/editorclasses.h"

#include <iterator>

#include "editor/bpatcherhost.h"
#include "editor/clipboard.h"
#include "editor/hostdevicecomponent.h"
#include "editor/keycodes.h"
#include "editor/objectpalette.h"
#include "editor/patcherholder.h"
#include "graphics/mgraphicshooks.h"
#include "kro/jbox.h"
#include "kro/jpatcherview.h"
#include "patcher/jpatcherview_internal.h"

namespace {

// The boxes' redraw for "mgraphics", and the views that host embedded patchers.
void editor_classhooks(void)
{
    const mgraphicshooks_table mgraphics = {[](t_object *owner) { jbox_redraw(reinterpret_cast<t_jbox *>(owner)); }};
    mgraphicshooks_install(&mgraphics);
    bpatcherhost_install();
}

const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jpatcher_api_initkeycodes),
    KRO_CLASSSTEP(patcherview_initclass),
    KRO_CLASSSTEP(hostwind_initclass),
    KRO_CLASSSTEP(clipboard_initclass),
    KRO_CLASSSTEP(jpatcherholder_initclass),
    KRO_CLASSSTEP(objectpalette_definepreferences),
};

}  // namespace

const t_classsteps editor_classsteps = {editor_classhooks, s_steps, std::size(s_steps)};
