// dialogpresets.cpp - what the next file dialog starts with (kro/filedialog.h):
// the dialog key, the one-shot presets (folders, selected type,
// auto-extension), the lasting texts, and the backend that shows the
// windows. The dialog bodies of each platform (filedialog.cpp on Linux,
// win/filedialog.cpp on Windows) read them through files/filedialog.h.
//
// Invariant: a take clears its one-shot preset; texts and the key stay until
// set again. Main thread only; no lock.
#include <cstdio>
#include <string>

#include "files/dialogpaths.h"
#include "files/filedialog.h"
#include "kernel/krocontrol_internal.h"
#include "kro/sched.h"
#include "kernel/sched_internal.h"
#include "files/filedialog_internal.h"

t_fourcc g_file_dialogkey = 0;

namespace {

int run_cancelled(const filedialog_request *, filedialog_answer *) { return -1; }

filedialog_backend s_backend = {run_cancelled};  // the dialog bodies in use

// One-shot presets, taken and cleared by the next dialog of their kind.
int16_t s_file_open_pathset = 0;
int16_t s_file_saveas_pathset = 0;
t_fourcc s_file_saveas_selectedtype = 0;
bool s_file_saveas_autoextension = false;

// Texts kept until set again.
std::string s_file_open_promptset, s_file_open_messageset;
std::string s_file_save_promptset, s_file_save_messageset;

template <class T>
T take(T &preset)
{
    T value = preset;
    preset = T();
    return value;
}

}  // namespace

//==============================================================================
// The setters (exported).

void filedialog_install(const filedialog_backend *backend)
{
    s_backend.run = backend && backend->run ? backend->run : run_cancelled;
}

void dialog_setkey(t_fourcc key) { g_file_dialogkey = key; }

void saveasdialog_pathset(int16_t path, int16_t force)
{
    if (force || g_kro_setdlgtofilepath.load())
        s_file_saveas_pathset = path;
}

void opendialog_pathset(int16_t path) { s_file_open_pathset = path; }

void saveas_promptset(const char *text) { s_file_save_promptset = text ? text : ""; }
void open_promptset(const char *text) { s_file_open_promptset = text ? text : ""; }
void open_messageset(const char *text) { s_file_open_messageset = text ? text : ""; }
void saveas_messageset(const char *text) { s_file_save_messageset = text ? text : ""; }

void saveas_autoextension(char flag) { s_file_saveas_autoextension = flag != 0; }
void saveas_setselectedtype(t_fourcc type) { s_file_saveas_selectedtype = type; }

const char *file_errorstring(void) { return ""; }
void fileouch(void) {}

//==============================================================================
// What the dialog bodies read.

int16_t filedialog_takeopenfolder(void) { return take(s_file_open_pathset); }
int16_t filedialog_takesavefolder(void) { return take(s_file_saveas_pathset); }
t_fourcc filedialog_takeselectedtype(void) { return take(s_file_saveas_selectedtype); }
bool filedialog_takeautoextension(void) { return take(s_file_saveas_autoextension); }

const char *filedialog_openprompt(void) { return s_file_open_promptset.c_str(); }
const char *filedialog_openmessage(void) { return s_file_open_messageset.c_str(); }
const char *filedialog_saveprompt(void) { return s_file_save_promptset.c_str(); }
const char *filedialog_savemessage(void) { return s_file_save_messageset.c_str(); }

bool filedialog_runbackend(filedialog_request *r, filedialog_answer *a)
{
    r->key = g_file_dialogkey;
    *a = {};
    a->selected = r->selected;
    int16_t was = sched_ignorecancel(1);
    bool confirmed = s_backend.run(r, a) == 0;
    sched_ignorecancel(was);
    a->path[KRO_PATH_MAX - 1] = 0;
    return confirmed;
}

int16_t filedialog_confirmed(const char *chosen, int16_t where, t_fourcc kind, char *name, int16_t *path,
                             t_fourcc *type)
{
    dialogpath_record(g_file_dialogkey, where);
    if (name)
        std::snprintf(name, KRO_FILENAME_MAX, "%s", chosen);
    if (path)
        *path = where;
    if (type)
        *type = kind;
    return 0;
}
