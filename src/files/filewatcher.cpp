// filewatcher.cpp - file watchers (filewatcher.h): polled files, folders
// observed through the platform's folder notifications, and the check that
// sends "filechanged" to the owner.
//
// Invariant: a notification only sets the watcher's clock (any thread); the
// clock's function only queues the watcher's queue element; the date check
// and the message run on the main thread. A watcher is known to s_live from
// its making to its freeing, so that a check whose owner freed the watcher
// while handling "filechanged" touches nothing afterwards.
#include "kro/filewatcher.h"


#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "kernel/sched_internal.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "platform/folderwatch.h"
#include "platform/sysprims.h"
#include "files/path_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"

using kro_native::as_method;

namespace {

constexpr size_t kWatchNameMax = 256;

// One watcher.
struct t_filewatcher {
    t_object ob;                 // object header
    t_object *owner;             // hears "filechanged"; not owned
    int16_t path;                // the watched folder, or the folder of the watched file
    char name[kWatchNameMax];         // the watched file's name; empty for a folder
    uint64_t date;               // the last modification date seen, ns since 1970 (0: none)
    t_clock *clock;              // runs filewatcher_tick; owned
    t_qelem *qelem;              // runs filewatcher_check on the main thread; owned
    kro_int started;             // set once watching began (polling or subscribed)
    folderwatch *subscription;   // the folder's notifications, or null; owned
    uint64_t serial;             // this watcher's number in s_live
};

t_messlist *s_filewatcher_class = nullptr;                // the class; made once, never freed
std::unordered_map<t_filewatcher *, uint64_t> s_live;     // live watchers -> serial; main thread
uint64_t s_serial = 0;                                    // the last serial given; main thread

bool on_collective(const t_filewatcher *x) { return x->path > 0; }

// The entry's modification date in ns, or false when it cannot be read.
bool entry_date(const t_filewatcher *x, uint64_t *date)
{
    char native[KRO_PATH_MAX];
    return path_tonativename(x->path, x->name, native) == 0 && sysprim_mtime_ns(native, date);
}

std::string full_name(const t_filewatcher *x)
{
    char full[KRO_PATH_MAX] = "";
    path_topotentialname(x->path, x->name, full, 0);
    return full;
}

void filewatcher_tick(t_filewatcher *x) { qelem_set(x->qelem); }

// The folder notification: any thread; only sets the clock.
void filewatcher_callback(void *arg) { clock_delay(static_cast<t_filewatcher *>(arg)->clock, 0); }

void filewatcher_check(t_filewatcher *x)
{
    if (on_collective(x))
        return;
    uint64_t date = 0;
    entry_date(x, &date);
    uint64_t serial = x->serial;
    if (date > x->date) {
        x->date = date;
        object_method(x->owner, gensym("filechanged"), x->name, kro_word(x->path));
        auto it = s_live.find(x);
        if (it == s_live.end() || it->second != serial)
            return;  // the owner freed this watcher
    }
    if (x->started && x->name[0])
        clock_delay(x->clock, FILEWATCHER_POLL_MS);
}

void filewatcher_free(t_filewatcher *x)
{
    s_live.erase(x);
    filewatcher_stop(&x->ob);
    if (x->clock)
        clock_free(x->clock);
    if (x->qelem)
        qelem_free(x->qelem);
}

void make_class()
{
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("filewatcher"), as_method(filewatcher_free), kro_int(sizeof(t_filewatcher)), 0, 1);
    c_install(&s_filewatcher_class);
}

void subscribe(t_filewatcher *x)
{
    char native[KRO_PATH_MAX];
    int status = -1;
    if (path_tonativename(x->path, nullptr, native) == 0)
        x->subscription = folderwatch_add(native, filewatcher_callback, x, &status);
    if (!x->subscription)
        error("filewatcher: %s: can't subscribe to file, error %d", full_name(x).c_str(), status);
    x->started = 1;
}

// What the watcher watches: a folder (an empty name, or a name that names a
// folder: that folder's own id) or the entry name of folder path.
void set_entry(t_filewatcher *x, int16_t path, const char *name)
{
    int16_t folder = 0;
    x->path = path;
    x->name[0] = 0;
    if (!name || !*name)
        return;
    if (path <= 0 && path_namesfolder(path, name, 1) && path_getpath(path, name, &folder) == 0)
        x->path = folder;
    else
        std::snprintf(x->name, sizeof x->name, "%s", name);  // cut to 255 bytes
}

}  // namespace

t_object *filewatcher_new(t_object *owner, int16_t path, const char *name)
{
    if (!s_filewatcher_class)
        make_class();
    auto *x = static_cast<t_filewatcher *>(c_newobject(s_filewatcher_class));
    if (!x)
        return nullptr;
    x->owner = owner;
    set_entry(x, path, name);
    x->date = 0;
    x->clock = clock_new(x, as_method(filewatcher_tick));
    clock_setbackground(x->clock, true);  // polls for changes from outside: no work of the run
    x->qelem = qelem_new(x, as_method(filewatcher_check));
    x->started = 0;
    x->subscription = nullptr;
    x->serial = ++s_serial;
    s_live[x] = x->serial;
    if (!x->clock || !x->qelem) {
        freeobject(&x->ob);
        return nullptr;
    }
    return &x->ob;
}

void filewatcher_start(t_object *ob)
{
    auto *x = reinterpret_cast<t_filewatcher *>(ob);
    if (!x || on_collective(x))
        return;
    if (!entry_date(x, &x->date)) {
        post("filewatcher_start: file [%s] doesn't appear to exist", full_name(x).c_str());
        return;
    }
    folderwatch_remove(x->subscription);
    x->subscription = nullptr;
    if (x->name[0]) {
        x->started = 1;
        clock_delay(x->clock, 0);
    } else {
        subscribe(x);
    }
}

void filewatcher_stop(t_object *ob)
{
    auto *x = reinterpret_cast<t_filewatcher *>(ob);
    if (!x)
        return;
    folderwatch_remove(x->subscription);
    x->subscription = nullptr;
    if (x->clock)
        clock_unset(x->clock);
    if (x->qelem)
        qelem_unset(x->qelem);
}
