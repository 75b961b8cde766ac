// loadbang.cpp - the load-bang queue (kro/loadbang.h), the state of the load
// under way and the load arguments, which the message evaluation and the
// document loader share.
//
// The queue is a singly linked list whose links live in the patchers (their
// messages "setnextloadbang" and "getnextloadbang"); the newest patcher is
// the head. Running it takes the chain oldest first into a run list and
// sends "loadbang" then "clean" to each. Invariant: a patcher is in the queue
// at most once, and a patcher freed while a run is under way is struck from
// the run list before it can get a message (loadbang_deleteobject), so a
// load bang that frees patchers or starts another load never reaches a freed
// patcher. Beside the links, a table names for each queued patcher the one
// whose link points at it, so queueing and taking a patcher out cost the
// same however long the queue is (a document of thousands of abstraction
// instances queues thousands of patchers).
//
// Everything here runs on the main thread and takes no lock, except argpad,
// whose instance counter is atomic.
#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/loadbang.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kernel/loadbang_internal.h"

int8_t g_loader_inlowload = 0;
int8_t g_kro_hidethisobject = 0;

namespace {

constexpr kro_int k_loadargs = 10;                  // load arguments of every patcher load
std::atomic<kro_int> s_dollzerocount{1000};  // the instance number the next argpad gives to "#0"

t_object *s_patcher_loadhead = nullptr;  // the patcher queued last, or null; main thread
int8_t s_patcher_inloadbang = 0;         // 1 while a run is under way; main thread
kro_int s_queue_count = 0;               // patchers in the queue (bounds every walk); main thread
std::vector<t_object *> s_running;       // patchers of the runs under way, in order; freed ones null

// For each queued patcher, the patcher queued right after it (whose link
// names it), null for the head; main thread. When the table could not take
// an entry (no memory), s_newer_partial is set and taking a patcher out
// walks the chain instead, until the queue is next emptied.
std::unordered_map<t_object *, t_object *> s_newer;
bool s_newer_partial = false;

t_symbol *sym_setnext()
{
    static t_symbol *const s = gensym("setnextloadbang");
    return s;
}

t_symbol *sym_getnext()
{
    static t_symbol *const s = gensym("getnextloadbang");
    return s;
}

// p's queue link. "getnextloadbang" writes the link through its pointer
// argument; a patcher class that gives the link as its result instead is
// read that way (the pointer is preset to a marker to tell the two apart).
t_object *next_of(t_object *p)
{
    static char s_unwritten;  // marker address, never a patcher
    auto *const unwritten = reinterpret_cast<t_object *>(&s_unwritten);
    t_object *next = unwritten;
    void *result = object_method(p, sym_getnext(), &next);
    return next != unwritten ? next : static_cast<t_object *>(result);
}

void set_next(t_object *p, t_object *next) { object_method(p, sym_setnext(), next); }

// Links x's newer neighbour (or the head) to next, x's older neighbour.
void bypass(t_object *newer, t_object *next)
{
    if (newer)
        set_next(newer, next);
    else
        s_patcher_loadhead = next;
    s_queue_count--;
}

// Takes x out of the queue's chain by walking it: 1 when it was there.
bool unlink_walking(t_object *x)
{
    t_object *prev = nullptr;
    t_object *p = s_patcher_loadhead;
    for (kro_int i = 0; p && i < s_queue_count; i++) {
        t_object *next = next_of(p);
        if (p == x) {
            bypass(prev, next);
            if (next && s_newer.count(next))
                s_newer[next] = prev;
            s_newer.erase(x);
            return true;
        }
        prev = p, p = next;
    }
    return false;
}

// Takes x out of the queue's chain: 1 when it was there.
bool unlink_queued(t_object *x)
{
    if (s_newer_partial)
        return unlink_walking(x);
    auto found = s_newer.find(x);
    if (found == s_newer.end())
        return false;
    t_object *newer = found->second;
    t_object *next = next_of(x);
    s_newer.erase(found);
    bypass(newer, next);
    if (next)
        s_newer[next] = newer;  // next is queued, so its entry exists: no allocation
    return true;
}

// Empties the queue (the patchers' links are left as they are).
void forget_queue()
{
    s_patcher_loadhead = nullptr;
    s_queue_count = 0;
    s_newer.clear();
    s_newer_partial = false;
}

// Appends the queued patchers to s_running, oldest first, and empties the queue.
void take_queue()
{
    size_t base = s_running.size();
    t_object *p = s_patcher_loadhead;
    for (kro_int i = 0; p && i < s_queue_count; i++) {
        s_running.push_back(p);
        p = next_of(p);
    }
    std::reverse(s_running.begin() + long(base), s_running.end());
    forget_queue();
}

// Sends s to the run entry i unless it was freed meanwhile.
void send_to_entry(size_t i, t_symbol *s)
{
    if (i < s_running.size() && s_running[i])
        object_method(s_running[i], s);
}

// Restores the run state of the enclosing run, also when a recovery unwinds.
class RunScope {
public:
    RunScope() : base_(s_running.size()), was_running_(s_patcher_inloadbang)
    {
        s_patcher_inloadbang = 1;
        // A pass inside a load keeps the load's origin; one outside any is
        // a document's work all the same.
        was_origin_ = workorigin_setloading(workorigin_loading() ? workorigin_loading() : workorigin_outside());
    }
    ~RunScope()
    {
        s_running.resize(base_);
        s_patcher_inloadbang = was_running_;
        workorigin_setloading(was_origin_);
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;
    size_t base() const { return base_; }

private:
    size_t base_;         // first run-list entry of this run
    int8_t was_running_;  // s_patcher_inloadbang found on entry
    const t_workorigin *was_origin_;  // the load's origin found on entry
};

}  // namespace

//==============================================================================
// The queue.

void loadbang_queueobject(t_object *x)
{
    if (!x)
        return;
    unlink_queued(x);  // queued once, at its newest place
    set_next(x, s_patcher_loadhead);
    try {
        s_newer[x] = nullptr;
        if (s_patcher_loadhead)
            s_newer[s_patcher_loadhead] = x;
    } catch (...) {
        s_newer_partial = true;  // no memory for the entry: walk the chain until the queue empties
    }
    s_patcher_loadhead = x;
    s_queue_count++;
}

void loadbang_deleteobject(t_object *x)
{
    if (!x)
        return;
    for (t_object *&entry : s_running)
        if (entry == x)
            entry = nullptr;
    unlink_queued(x);
}

void loadbang_clearqueue(void)
{
    if (s_patcher_inloadbang)
        return;
    if (g_kro_debug.load())
        post("loadbang_clearqueue");
    forget_queue();
}

void loadbang_dequeue(void)
{
    RunScope run;
    if (g_kro_debug.load())
        post("loadbang_dequeue...");
    try {
        take_queue();
    } catch (...) {
        return;  // no memory for the run list: the queue stays as it was
    }
    t_symbol *clean = gensym("clean");
    for (size_t i = run.base(); i < s_running.size(); i++) {
        send_to_entry(i, _common_symbols->s_loadbang);
        send_to_entry(i, clean);
    }
}

kro_int loadbang_running(void) { return s_patcher_inloadbang; }


//==============================================================================
// Load arguments and messages.

void argpad(kro_int ac, const t_atom *av, kro_int *outac, t_atom *outav)
{
    if (outac)
        *outac = k_loadargs;
    if (!outav)
        return;
    atom_setlong(outav, s_dollzerocount.fetch_add(1));
    kro_int given = av && ac > 0 ? (ac < k_loadargs - 1 ? ac : k_loadargs - 1) : 0;
    for (kro_int i = 1; i < k_loadargs; i++) {
        if (i <= given)
            outav[i] = av[i - 1];
        else
            atom_setlong(outav + i, 0);
    }
}

void newobject_reset(void) {}

void readerror(const char *name) { error("%s: read failed", name ? name : ""); }
