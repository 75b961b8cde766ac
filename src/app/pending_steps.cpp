// pending_steps.cpp - empty bodies of the steps listed in pending_steps.h.
#include "app/pending_steps.h"

#include <atomic>
#include <chrono>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/symbol.h"

kro_int g_clue_startupwind = 0; // show the clue window at start-up (clue window)

void machoglue_init(void) {}
void sysinfo_acquire(void) {}
void get_kroversion(void) {}
void msg_stack_init(void) {}
void sysinfo_getappname(void) {}
void xpcoll_init(void) {}
void fontinfo_init(void) {}
void fontmap_init(void) {}
void fileutils_init(void) {}
void boxcolor_init(void) {}
void jpatcher_api_init(void) {}
void preferences_startup(void) {}
void onecopy_init(void) {}
void key_initclass(void) {}
void keyup_initclass(void) {}
void itm_initclass(void) {}
void defaults_startup(void) {}
void sysmenu_init(void) {}
void interface_init(void) {}
void prototype_init5(void) {}
void bitwrap_init(void) {}
void menubar_initclass(void) {}
void globalsymbol_initclass(void) {}
void single_open(void) {}
void EventStartHack(void) {}
void single_checkappforfiles(void) {}
void app_setup(void) {}
void preferences_shutdown(void) {}
void defaults_shutdown(void) {}
void swatches_shutdown(void) {}
void fontpanel_shutdown(void) {}
void fileutils_saveprefs(void) {}
void jwind_close_temporaries(void) {}
void sysinfo_shutdown(void) {}
void xpcoll_close(void) {}
void bitwrap_quit(void) {}
void clipboard_unload(void) {}
void machoglue_close(void) {}
void startup_load(const char *foldername) {}
kro_int ae_init(void) { return 0; }

// inspector and watchpoints
void parameter_init(void) {}
void parameter_free(void) {}
void wiretap_redraw(void) {}
kro_int wiretap_count(void) { return 0; }
void wiretap_removeall(void) {}
// application shell
kro_int sysres_getstring(kro_int id, kro_int n, char *out)
{
    if (out)
        *out = 0;
    return -1;
}
kro_int kro_overdrive(t_object *x, kro_int flag) { return 0; }
kro_int jmenu_command_invert(t_symbol *command, kro_int on) { return 0; }
kro_int jmenu_command_enable(t_symbol *command, kro_int enable) { return 0; }
std::atomic<int8_t> g_kro_wantpreempt{0};
// message debugger
kro_int msg_debug_canstep(void) { return 0; }
void msg_debug_autocontinue(void) {}
std::atomic<int8_t> g_kro_trace{0};
std::atomic<int8_t> g_kro_tracewait{0};
std::atomic<int8_t> g_msg_debug_wantabort{0};
std::atomic<int8_t> g_msg_debug_intraceloop{0};
void message_debug_push_outlet(struct outlet *x, t_symbol *s, kro_int ac, t_atom *av) {}
void message_debug_pop_outlet(void) {}
void message_debug_outlet_target(struct outlet *x, struct dll *connection) {}
void message_debug_abort_pop_check(t_object *owner) {}
void message_debug_clear(void) {}
void msg_debug_pollautostep(void) {}
// patcher boxes
t_symbol *jbox_get_varname(t_object *box) { return gensym(""); }
// application shell: file kinds and menu enumerations
kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description) { return 0; }
void jmenu_clearenums(t_object *menu, t_symbol *command) {}
kro_int jmenu_addenum(t_object *menu, t_symbol *command, const char *text) { return 0; }
// loader
static std::atomic<kro_int> s_argpad_instance{1};  // the patcher instance counter
void argpad(kro_int ac, const t_atom *av, kro_int *outac, t_atom *outav)
{
    if (!outav)
        return;
    outav[0].a_type = A_LONG;
    outav[0].a_w.w_long = s_argpad_instance.fetch_add(1);
    for (kro_int i = 1; i < 10; i++) {
        if (av && i <= ac) {
            outav[i] = av[i - 1];
        } else {
            outav[i].a_type = A_LONG;
            outav[i].a_w.w_long = 0;
        }
    }
    if (outac)
        *outac = 10;
}
void newobject_reset(void) {}
int8_t g_loader_inlowload = 0;
int8_t g_kro_hidethisobject = 0;
// loader
void *newload(t_symbol *s, kro_int ac, t_atom *av)
{
    object_error(_common_symbols->s_hash_B->s_thing, "%s: No such object", s && s->s_name ? s->s_name : "");
    return nullptr;
}
// collectives
int16_t xpcoll_filesearch(const char *name, int16_t vol, int16_t *outvol, t_fourcc *outtype,
                          const t_fourcc *types, int16_t count)
{
    return -1;
}
// built-in objects
void *tabfromhandle(char **longs, kro_int count) { return nullptr; }
void loadbang_clearqueue(void) {}
void loadbang_dequeue(void) {}
// application shell
void readerror(const char *name) { error("%s: read failed", name ? name : ""); }
// application shell: console window and platform helpers
t_symbol *postrow_refname(t_object *x)
{
    if (!x)
        return ps_;
    t_symbol *name = nullptr;
    if (method fn = zgetfn(x, _common_symbols->s_postname))
        kro_native::fn_cast<void *(*)(t_object *, t_symbol **)>(fn)(x, &name);
    if (name && name != ps_)
        return name;
    t_symbol *cls = object_classname(x);
    return cls ? cls : ps_;
}
kro_int UniqueTickCount(void)
{
    static std::atomic<kro_int> s_last{0};  // the last count given; any thread
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ticks = kro_int(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000);
    kro_int last = s_last.load();
    kro_int next;
    do {
        next = ticks > last ? ticks : kro_int(uint32_t(last) + 1u);
    } while (!s_last.compare_exchange_weak(last, next));
    return next;
}
