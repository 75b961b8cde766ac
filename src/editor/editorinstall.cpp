// editorinstall.cpp - fills the patcher room's table of a view's drawing
// context and the shell's table of views with the patcher views' functions.
#include "editor/editorinstall.h"

#include "kro/jpatcherview.h"
#include "patcher/viewgraphicshooks.h"
#include "shell/viewhooks.h"
#include "patcher/jpatcherview_internal.h"

static const t_viewgraphicshooks s_viewgraphicshooks = {
    .patcherview_get_jgraphics = patcherview_get_jgraphics,
    .patcherview_set_jgraphics = patcherview_set_jgraphics,
};

static const t_viewhooks s_viewhooks = {
    .patcherview_closeall = patcherview_closeall,
};

void editor_install_hooks(void)
{
    kro_hooks_install(kro_viewgraphicshooks, &s_viewgraphicshooks);
    kro_hooks_install(kro_viewhooks, &s_viewhooks);
}
