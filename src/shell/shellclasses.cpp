// shellclasses.cpp - the shell room's steps of the patcher library's class
// set-up, run in the library's fixed order (kernel/classsteps.h).
#include "shell/shellclasses.h"

#include <iterator>

#include "graphics/palettehooks.h"
#include "kro/jdataview.h"
#include "kro/jwind.h"
#include "kro/uishims.h"
#include "patcher/untitledhooks.h"
#include "shell/krowindow.h"
#include "shell/jwind_internal.h"

namespace {

// The colours by number for the drawing layer, and the untitled names of new
// patchers from the windows.
void shell_classhooks(void)
{
    const palettehooks_table palette = {[](kro_int index, t_rgbcolor *out) { palette_getcolor(nullptr, index, out); },
                                        boxcolor_rgb2index};
    palettehooks_install(&palette);
    const untitledhooks_table untitled = {jwind_nextuntitled};
    untitledhooks_install(&untitled);
}

const t_classstep s_steps[] = {
    KRO_CLASSSTEP(jwind_initclass),
    KRO_CLASSSTEP(jkrowindow_initclass),
    KRO_CLASSSTEP(jdataview_initclass),
};

}  // namespace

const t_classsteps shell_classsteps = {shell_classhooks, s_steps, std::size(s_steps)};
