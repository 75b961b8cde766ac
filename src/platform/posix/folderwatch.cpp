// folderwatch.cpp - folder change notifications on Linux: one inotify
// descriptor and one reader thread, made on the first subscription and kept
// until the process ends.
//
// Invariant (under the state's lock): watches maps every watch descriptor in
// use to its subscriptions; a descriptor is removed from the kernel when its
// last subscription ends. A descriptor the kernel dropped (its folder went
// away) stays in the map, marked gone, until its subscriptions end. The
// reader calls the subscriptions of the descriptors that had events, once
// per batch, while holding the lock.
//
// The reader is never joined, so the state it reads is never destroyed: it
// outlives the static destructors of an ending process. Once exit begins
// (the handler registered with the first subscription), no subscription is
// called again: what they touch may already be gone.
#include "platform/folderwatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/threadlocale.h"

struct folderwatch {
    int wd;                        // the watch descriptor of the folder
    t_folderwatch_notify notify;   // called on changes
    void *arg;                     // handed to notify; not owned
};

namespace {

// What the folder's own changes and those of its entries set off. A new
// date given to the folder itself comes as IN_ATTRIB or, from some kernels,
// as IN_MODIFY.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watch {
    std::vector<folderwatch *> subscriptions;  // not owned
    bool gone = false;                          // the kernel dropped the descriptor
};

struct State {
    std::mutex lock;                        // guards everything below
    int fd = -1;                            // the inotify instance, once made
    bool exiting = false;                   // the process is ending: no more calls
    std::unordered_map<int, Watch> watches; // watch descriptor -> its subscriptions
};

// Made on first use and never freed (see above).
State &state()
{
    static State *s = new State;
    return *s;
}

// Calls the subscriptions of the descriptors in wds (all of them after an
// overflow). Under the lock.
void notify(const std::set<int> &wds, bool all)
{
    if (state().exiting)
        return;
    for (auto &[wd, watch] : state().watches)
        if (all || wds.count(wd))
            for (folderwatch *w : watch.subscriptions)
                w->notify(w->arg);
}

// Reads one batch of events and hands it on.
void read_batch(int fd)
{
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return;
    std::set<int> wds;
    bool overflow = false;
    for (char *p = buffer; p < buffer + n;) {
        auto *e = reinterpret_cast<inotify_event *>(p);
        overflow |= (e->mask & IN_Q_OVERFLOW) != 0;
        if (e->wd >= 0)
            wds.insert(e->wd);
        std::lock_guard<std::mutex> lock(state().lock);
        if (e->mask & IN_IGNORED)
            if (auto it = state().watches.find(e->wd); it != state().watches.end())
                it->second.gone = true;
        p += sizeof(inotify_event) + e->len;
    }
    std::lock_guard<std::mutex> lock(state().lock);
    notify(wds, overflow);
}

void reader(int fd)
{
    threadlocale_use_c();
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return;
        if (p.revents & POLLIN)
            read_batch(fd);
    }
}

// Run when the process ends: waits for a call in progress, and stops the
// calls that would follow.
void stop_at_exit()
{
    std::lock_guard<std::mutex> lock(state().lock);
    state().exiting = true;
}

// Makes the instance and its reader on first use. Under the lock. 0 or errno.
int start()
{
    if (state().fd >= 0)
        return 0;
    int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return errno;
    if (std::atexit(stop_at_exit) != 0) {
        ::close(fd);
        return ENOMEM;
    }
    try {
        std::thread(reader, fd).detach();  // lives until the process ends
    } catch (const std::system_error &e) {
        ::close(fd);
        return e.code().value();
    }
    state().fd = fd;
    return 0;
}

}  // namespace

folderwatch *folderwatch_add(const char *folder, t_folderwatch_notify notify, void *arg, int *status)
{
    std::lock_guard<std::mutex> lock(state().lock);
    int err = start();
    int wd = err ? -1 : ::inotify_add_watch(state().fd, folder, kMask);
    if (wd < 0) {
        if (status)
            *status = err ? err : errno;
        return nullptr;
    }
    auto *w = new folderwatch{wd, notify, arg};
    Watch &watch = state().watches[wd];
    watch.gone = false;  // a descriptor number the kernel handed out again is live
    watch.subscriptions.push_back(w);
    return w;
}

void folderwatch_remove(folderwatch *w)
{
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(state().lock);
    auto it = state().watches.find(w->wd);
    if (it != state().watches.end()) {
        std::vector<folderwatch *> &subs = it->second.subscriptions;
        std::erase(subs, w);
        if (subs.empty()) {
            if (!it->second.gone)
                ::inotify_rm_watch(state().fd, w->wd);
            state().watches.erase(it);
        }
    }
    delete w;
}
