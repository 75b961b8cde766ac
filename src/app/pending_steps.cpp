// pending_steps.cpp - empty bodies of the steps listed in pending_steps.h.
#include "app/pending_steps.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/jpatcher.h"
#include "kro/jwind.h"
#include "kro/path.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/objmethod.h"
#include "kernel/shellhooks.h"
#include "kernel/kroglobals.h"

kro_int g_clue_startupwind = 0; // show the clue window at start-up (clue window)

void key_initclass(void) {}
void keyup_initclass(void) {}
void prototype_init5(void) {}
void app_setup(void) {}
void swatches_shutdown(void) {}
void fontpanel_shutdown(void) {}
void clipboard_unload(void) {}

// inspector: parameters
void parameter_init(void) {}
void parameter_free(void) {}
// application shell
kro_int kro_overdrive(t_object *x, kro_int flag) { return 0; }
std::atomic<int8_t> g_kro_wantpreempt{0};
// reference documents
void jed_binbuf(struct binbuf *b) {}
void jed_openfile(const char *name, int16_t path) {}
// patcher library set-up: classes and services not built yet
void jpatcher_api_initkeycodes(void) {}
void hostwind_initclass(void) {}
void jbpatcher_initclass(void) {}
void jpatcherholder_initclass(void) {}
void jdatatest_initclass(void) {}
void jdrag_initclass(void) {}
void jed_initclass(void) {}
void jpreset_initclass(void) {}
void objectpalette_definepreferences(void) {}
// application shell: debug values, colours
// application-control object "kro": calls into rooms not built yet
void kro_refreshall(void) {}
void fontpanel_addfavorite(t_symbol *name) {}
// fonts: the font panel and its client windows (no panel yet)
t_object *fontpanel_getinstance(void) { return nullptr; }
void fontpanel_clientwindow_initclass(t_class *c) {}
void fontpanel_clientwindow_setfontinfo(t_object *client, t_symbol *name, double size, kro_int face) {}
void fontpanel_clientwindow_getfontinfo(t_object *client, t_symbol **name, double *size, char *face)
{
    if (name)
        *name = nullptr;
    if (size)
        *size = 0;
    if (face)
        *face = 0;
}
void shortcut_addentry(t_atom *first, kro_int ac, t_atom *av) {}
kro_int jdialog_showtext(const char *message, const char *initial, void *unused, const char **out)
{
    if (out)
        *out = nullptr;
    return 0;
}
void sysabout_show(void) {}
void jed_open(void) {}

// object prototypes (none read yet)
kro_int prototype_getdictionary(t_symbol *, t_symbol *, struct _dictionary **d)
{
    if (d)
        *d = nullptr;
    return -1;
}
kro_int prototype_getbinbuf(t_symbol *, t_symbol *, struct binbuf **b)
{
    if (b)
        *b = nullptr;
    return -1;
}
