// classsetup.cpp - jpatcher_api_init: every class of the patcher library and
// of the window rooms above it set up once, in one fixed order. Each room
// defines its own set-up functions; this table is the only place that names
// them all.
//
// Before the steps, the hooks through which the lower rooms reach the rooms
// above them are installed (classsetup_installhooks): the boxes' redraw for
// "mgraphics", the palette and box colour table for the colours by number,
// the views' hosting for the embedded-patcher box, the windows' untitled
// names for new patchers, the clue window for the clue record.
//
// Invariants: jpatcher_api_init runs its steps once, in table order. Main
// thread, start-up.
#include "app/classsetup.h"

#include "editor/bpatcherhost.h"
#include "editor/clipboard.h"
#include "editor/hostdevicecomponent.h"
#include "editor/keycodes.h"
#include "editor/objectpalette.h"
#include "editor/patcherholder.h"
#include "graphics/mgraphicshooks.h"
#include "inspector/inspectorwindow.h"
#include "inspector/parameter.h"
#include "kro/indexmap.h"
#include "kro/iobox.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jdataview.h"
#include "kro/jdrag.h"
#include "kro/jdraw.h"
#include "kro/jpatcher.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/jqd.h"
#include "kro/json.h"
#include "kro/jundo.h"
#include "kro/jwind.h"
#include "kro/localize.h"
#include "kro/mgraphics.h"
#include "kro/objectbox.h"
#include "kro/textfield.h"
#include "kro/uishims.h"
#include "kro/wiretap.h"
#include "patcher/jbpatcher.h"
#include "patcher/jgraphicstester.h"
#include "patcher/jpreset.h"
#include "graphics/palettehooks.h"
#include "patcher/picturebox.h"
#include "patcher/untitledhooks.h"
#include "reference/docwindow.h"
#include "reference/jclue_internal.h"
#include "reference/jed.h"
#include "reference/jweb.h"
#include "shell/krowindow.h"

namespace {

struct ApiStep {
    const char *name;  // the set-up function's name
    void (*run)(void);
};

// The fixed order in which the classes and services are set up.
const ApiStep s_api_steps[] = {
    {"jpatcher_syms_init", jpatcher_syms_init},
    {"jpatcher_api_initkeycodes", jpatcher_api_initkeycodes},
    {"jgraphics_init", jgraphics_init},
    {"mgraphics_initclass", mgraphics_initclass},
    {"jpatcher_initclass", jpatcher_initclass},
    {"patcherview_initclass", patcherview_initclass},
    {"jwind_initclass", jwind_initclass},
    {"hostwind_initclass", hostwind_initclass},
    {"jpatchline_initclass", jpatchline_initclass},
    {"jpatchercontroller_initclass", jpatchercontroller_initclass},
    {"jundo_initclass", jundo_initclass},
    {"jsonreader_initclass", jsonreader_initclass},
    {"jsonwriter_initclass", jsonwriter_initclass},
    {"localize_init", localize_init},
    {"jnewobj_initclass", jnewobj_initclass},
    {"textfield_initclass", textfield_initclass},
    {"jinlet_initclass", jinlet_initclass},
    {"joutlet_initclass", joutlet_initclass},
    {"clipboard_initclass", clipboard_initclass},
    {"jkrowindow_initclass", jkrowindow_initclass},
    {"jweb_initclass", jweb_initclass},
    {"qd_initclass", qd_initclass},
    {"jbpatcher_initclass", jbpatcher_initclass},
    {"jpatcherholder_initclass", jpatcherholder_initclass},
    {"jgraphics_tester_initclass", jgraphics_tester_initclass},
    {"jdatatest_initclass", jdatatest_initclass},
    {"indexmap_initclass", indexmap_initclass},
    {"jdataview_initclass", jdataview_initclass},
    {"jinspector_initclass", jinspector_initclass},
    {"jdrag_initclass", jdrag_initclass},
    {"wiretap_initclass", wiretap_initclass},
    {"jbogus_initclass", jbogus_initclass},
    {"jclue_initclass", jclue_initclass},
    {"docwindow_initclass", docwindow_initclass},
    {"jed_initclass", jed_initclass},
    {"jpreset_initclass", jpreset_initclass},
    {"boxlayer_initclass", boxlayer_initclass},
    {"objectpalette_definepreferences", objectpalette_definepreferences},
    {"jpatcher_registerfileformats", jpatcher_registerfileformats},
};

}  // namespace

std::vector<std::string> jpatcher_api_stepnames(void)
{
    std::vector<std::string> names;
    for (const ApiStep &step : s_api_steps)
        names.emplace_back(step.name);
    return names;
}

void classsetup_installhooks(void)
{
    const mgraphicshooks_table mgraphics = {[](t_object *owner) { jbox_redraw(reinterpret_cast<t_jbox *>(owner)); }};
    mgraphicshooks_install(&mgraphics);
    const palettehooks_table palette = {[](kro_int index, t_rgbcolor *out) { palette_getcolor(nullptr, index, out); },
                                        boxcolor_rgb2index};
    palettehooks_install(&palette);
    bpatcherhost_install();  // the views host the embedded patchers
    const untitledhooks_table untitled = {jwind_nextuntitled};
    untitledhooks_install(&untitled);
    cluewindow_install();  // the clue window follows the clues
}

void jpatcher_api_init(void)
{
    static bool s_done = false;  // main thread, start-up
    if (s_done)
        return;
    s_done = true;
    classsetup_installhooks();  // before any class is set up
    for (const ApiStep &step : s_api_steps)
        step.run();
    jfpic_initclass();  // the picture box: legacy pictures and the about window
}
