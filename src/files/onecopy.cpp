// onecopy.cpp - opening a patcher file at most once, and the box class
// "onecopy" (an empty object that old patchers carry as a marker).
//
// Which windows are open is asked of the window class through the loader's
// only-once forms (fileload_unique, stringload_unique with reuse on).
#include "kro/onecopy.h"

#include <mutex>

#include "files/loader.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "files/loader_internal.h"
#include "files/onecopy_internal.h"

using kro_native::as_method;

static t_class *s_onecopy_class = nullptr;  // made once; never freed
static std::once_flag s_onecopy_once;

static void *onecopy_new(t_symbol *s, kro_int ac, t_atom *av);
static void onecopy_free(t_object *x) {}

void onecopy_init(void)
{
    std::call_once(s_onecopy_once, [] {
        t_class *c = class_new("onecopy", as_method(onecopy_new), as_method(onecopy_free),
                               kro_int(sizeof(t_object)), nullptr, A_GIMME, 0);
        if (c && class_register(_common_symbols->s_box, c) == 0)
            s_onecopy_class = c;
    });
}

static void *onecopy_new(t_symbol *s, kro_int ac, t_atom *av)
{
    onecopy_init();
    return s_onecopy_class ? object_alloc(s_onecopy_class) : nullptr;
}

void *onecopy_fileload(const char *name, int16_t path)
{
    if (!name)
        return nullptr;
    if (t_object *open = loader_findtoplevelwindow(name, path)) {
        object_method(open, _common_symbols->s_vis);  // open already: shown as whoever asks
        return open;
    }
    void *x = fileload_unique(name, path, 0, 0);
    if (x) {
        LoaderWork work(path, name);  // shown as the work of its load
        object_method(x, _common_symbols->s_vis);
    }
    return x;
}

void *onecopy_stringload(const char *name) { return stringload_unique(name, 1); }
