// kutils.cpp - the kernel's small services: random numbers, bit arrays, quit
// tasks, event numbers, patcher helpers for old code, inlet assistance,
// tracing and old entry points.
//
// Random numbers: each generator's state, table and last output are touched
// only by the thread that holds its busy flag. rerand takes the first
// generator when it is free and the second otherwise, so a draw never shares
// a generator with another draw in progress.
#include "kro/kutils.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <thread>

#include "kernel/kroglobals.h"
#include "kernel/tick_internal.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kernel/debughooks.h"
#include "kernel/menuhooks.h"
#include "kernel/patcherhooks.h"
#include "kernel/settingsupcalls.h"
#include "kro/msgdebug.h"
#include "kernel/msgdebug_internal.h"
#include "obex/class_internal.h"
#include "kernel/kutils_internal.h"
#include "kernel/dispatch_internal.h"

using kro_native::fn_cast;

namespace {

// One generator: its storage, all guarded by `busy`.
struct t_randgen {
    std::atomic<bool> &busy;  // set while one thread draws from (or seeds) this generator
    kro_int &state;           // 1 .. 2147483646 once seeded; <= 0 asks for seeding
    kro_int *table;           // the shuffle table, 32 entries
    kro_int &last;            // the last output; 0 until the first draw, which seeds
};

// A quit task.
struct t_quittask {
    t_quittask *next;  // the task installed before this one, or null; owned by the list
    method fn;         // called with arg at shutdown; not owned
    void *arg;         // not owned
};

constexpr kro_int kRandModulus = 2147483647;
constexpr kro_int kRandMultiplier = 16807;
constexpr kro_int kRandQ = 127773;
constexpr kro_int kRandR = 2836;
constexpr kro_int kRandShuffleDivisor = 67108864;  // 1 + (modulus - 1) / 32
constexpr kro_int kAssistTextSize = 256;

}  // namespace

// The two kernel generators (both state 1 before seeding). s_rand_in is set
// while the first one draws, which sends a concurrent draw to the second.
static std::atomic<bool> s_rand_in{false};
static std::atomic<bool> s_rand_in2{false};
static kro_int s_rand_seed = 1;
static kro_int s_rand_seed2 = 1;
static kro_int s_rand_table[32];
static kro_int s_rand_table2[32];
static kro_int s_rand_last = 0;
static kro_int s_rand_last2 = 0;
static const t_randgen s_rand1 = {s_rand_in, s_rand_seed, s_rand_table, s_rand_last};
static const t_randgen s_rand2 = {s_rand_in2, s_rand_seed2, s_rand_table2, s_rand_last2};

static t_quittask *s_util_quittask_head = nullptr;  // newest first; main thread

static std::atomic<kro_int> s_support_event_serialno{0};             // main-thread events
static std::atomic<kro_int> s_support_event_hipri_serialno{100000};  // events of other threads

int16_t g_kro_version = 0;
int16_t g_kro_noworrymove = 0;
int16_t g_kro_temp_resfile = 0;
kro_int g_oms_externaltime = 0;
int16_t g_oms_externalformat = 0;

//==============================================================================
// Random numbers.

static kro_int rand_step(kro_int s)
{
    s = kRandMultiplier * (s % kRandQ) - kRandR * (s / kRandQ);
    return s < 0 ? s + kRandModulus : s;
}

// One draw over a state, a table of 32 and a last output (ran1 and ran1s).
static kro_int rand_draw(kro_int *s, kro_int *table, kro_int *last)
{
    if (*s <= 0 || *last <= 0) {
        int64_t v = *s;
        v = (v < 0 ? -v : v) % kRandModulus;  // a seed may lie outside 1 .. modulus - 1
        *s = v == 0 ? 1 : static_cast<kro_int>(v);
        for (int j = 39; j >= 0; j--) {
            *s = rand_step(*s);
            if (j < 32)
                table[j] = *s;
        }
        *last = table[0];
    }
    *s = rand_step(*s);
    int j = *last / kRandShuffleDivisor;
    *last = table[j];
    table[j] = *s;
    return *last;
}

static bool rand_tryacquire(const t_randgen &g) { return !g.busy.exchange(true, std::memory_order_acquire); }
static void rand_release(const t_randgen &g) { g.busy.store(false, std::memory_order_release); }

static void rand_acquire(const t_randgen &g)
{
    while (!rand_tryacquire(g))
        std::this_thread::yield();
}

// The system tick count: sixtieths of a second of the monotonic clock.
static kro_int system_ticks(void)
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<kro_int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000);
}

static void rand_seed(const t_randgen &g, kro_int seed)
{
    rand_acquire(g);
    g.state = seed;
    g.last = 0;  // the next draw rebuilds the table from this seed
    rand_release(g);
}

void rand_setseed(kro_int seed)
{
    if (seed == 0)
        seed = system_ticks();
    rand_seed(s_rand1, seed);
    rand_seed(s_rand2, seed);
}

kro_int rerand(void)
{
    for (;;) {
        for (const t_randgen *g : {&s_rand1, &s_rand2}) {
            if (rand_tryacquire(*g)) {
                kro_int r = rand_draw(&g->state, g->table, &g->last);
                rand_release(*g);
                return r;
            }
        }
        std::this_thread::yield();  // both are drawing: one is free within a few steps
    }
}

void ran1s(kro_int *state, kro_int *table, kro_int *last)
{
    if (state && table && last)
        rand_draw(state, table, last);
}

//==============================================================================
// Bit arrays and bit fields.

// Words that hold bits 0 .. n-1.
static int bit_words(int16_t n) { return n <= 0 ? 0 : (n + 31) / 32; }

void BSetAll(uint32_t *array, int16_t n)
{
    for (int w = 0; array && w < bit_words(n); w++)
        array[w] = 0xFFFFFFFFu;
}

void BClearAll(uint32_t *array, int16_t n)
{
    for (int w = 0; array && w < bit_words(n); w++)
        array[w] = 0;
}

void BSet1(uint32_t *array, int16_t i)
{
    if (array && i >= 0)
        array[i / 32] |= 1u << (i % 32);
}

void BClear1(uint32_t *array, int16_t i)
{
    if (array && i >= 0)
        array[i / 32] &= ~(1u << (i % 32));
}

kro_int BGet1(const uint32_t *array, int16_t i)
{
    return array && i >= 0 && (array[i / 32] >> (i % 32)) & 1u;
}

// The mask of count bits ending at position, or 0 when the field does not
// lie within bits 0..31.
static uint32_t bit_field(int16_t position, int16_t count, int *shift)
{
    if (count < 1 || position > 31 || position - count + 1 < 0)
        return 0;
    *shift = position - count + 1;
    uint32_t low = count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1u;
    return low << *shift;
}

kro_int getbits(kro_int word, int16_t position, int16_t count)
{
    int shift = 0;
    uint32_t mask = bit_field(position, count, &shift);
    return static_cast<kro_int>((static_cast<uint32_t>(word) & mask) >> shift);
}

kro_int setbits(kro_int word, int16_t position, int16_t count, int16_t value)
{
    int shift = 0;
    uint32_t mask = bit_field(position, count, &shift);
    uint32_t bits = (static_cast<uint32_t>(static_cast<kro_int>(value)) << shift) & mask;
    return static_cast<kro_int>((static_cast<uint32_t>(word) & ~mask) | bits);
}

//==============================================================================
// Quit tasks.

void quittask_install(method fn, void *arg)
{
    auto *task = static_cast<t_quittask *>(sysmem_newptr(sizeof(t_quittask)));
    if (!task)
        return;
    *task = {s_util_quittask_head, fn, arg};
    s_util_quittask_head = task;
}

// Unlinks and frees the first task with fn (and arg, when match_arg).
static void quittask_unlink(method fn, void *arg, bool match_arg)
{
    for (t_quittask **link = &s_util_quittask_head; *link; link = &(*link)->next) {
        t_quittask *task = *link;
        if (task->fn == fn && (!match_arg || task->arg == arg)) {
            *link = task->next;
            sysmem_freeptr(task);
            return;
        }
    }
}

void quittask_remove(method fn) { quittask_unlink(fn, nullptr, false); }
void quittask_remove2(method fn, void *arg) { quittask_unlink(fn, arg, true); }

void quittask_exec(void)
{
    while (t_quittask *task = s_util_quittask_head) {
        s_util_quittask_head = task->next;
        method fn = task->fn;
        void *arg = task->arg;
        sysmem_freeptr(task);
        if (fn)
            fn_cast<void (*)(void *)>(fn)(arg);
    }
}

//==============================================================================
// Event serial numbers.

void evnum_incr(void)
{
    if (systhread_ismainthread())
        s_support_event_serialno++;
    else
        s_support_event_hipri_serialno++;
    if (ps_)
        ps_->s_thing = nullptr;  // nothing may stay bound to the empty symbol
}

kro_int evnum_get(void)
{
    tick_catchup();  // a sleeping tick's skipped ticks count
    return systhread_ismainthread() ? s_support_event_serialno.load() : s_support_event_hipri_serialno.load();
}

//==============================================================================
// Patchers for old code.

void *vpatcher_new(kro_int left, kro_int top, kro_int right, kro_int bottom)
{
    t_symbol *po = gensym("#PO");
    if (t_object *given = po->s_thing) {
        po->s_thing = nullptr;
        return given;
    }
    t_atom av[6];
    atom_setfloat(&av[0], left);
    atom_setfloat(&av[1], top);
    atom_setfloat(&av[2], static_cast<double>(right) - left);
    atom_setfloat(&av[3], static_cast<double>(bottom) - top);
    atom_setlong(&av[4], 1);
    atom_setlong(&av[5], 0);
    return object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 6, av);
}

static bool is_live_object(t_object *x) { return x && x->o_magic == OBJ_MAGIC; }

static kro_int is_class(t_object *x, t_symbol *name)
{
    return is_live_object(x) && object_classname_compare(x, name) ? 1 : 0;
}

kro_int ispatcher(t_object *x) { return is_class(x, _common_symbols->s_jpatcher); }
kro_int isbpatcher(t_object *x) { return is_class(x, _common_symbols->s_bpatcher); }
kro_int isnewex(t_object *x) { return is_class(x, _common_symbols->s_newobj); }

kro_int newex_knows(t_object *box, t_symbol *selector)
{
    if (!isnewex(box) || !selector)
        return 0;
    t_atom arg, result;
    atom_setsym(&arg, selector);
    atom_setlong(&result, 0);
    if (object_method_typed(box, _common_symbols->s_understands, 1, &arg, &result) != 0)
        return 0;
    return atom_getlong(&result);
}

// Call shapes of the two kinds of "subpatcher" method.
using subpatcher_typed_fn = kro_int (*)(t_object *, t_symbol *, kro_int, t_atom *, t_atom *);
using subpatcher_native_fn = void *(*)(t_object *, kro_word, void *);

void *object_subpatcher(t_object *x, kro_int *index, void *arg)
{
    if (!index || !is_live_object(x))
        return nullptr;
    t_messlist *m = getml(x, _common_symbols->s_subpatcher);
    if (!m || !m->m_fun)
        return nullptr;
    void *sub;
    if (m->m_type[0] == A_GIMMEBACK) {
        t_atom av, result;
        atom_setlong(&av, *index);
        atom_setobj(&result, nullptr);
        fn_cast<subpatcher_typed_fn>(m->m_fun)(x, _common_symbols->s_subpatcher, 1, &av, &result);
        sub = atom_getobj(&result);
    } else {
        sub = fn_cast<subpatcher_native_fn>(m->m_fun)(x, *index, arg);
    }
    (*index)++;
    return sub;
}

// A patcher held in a box or inside another patcher: the walk reaches it
// from its parent instead.
static bool is_nested(t_object *p)
{
    kro_word flag = 0;
    object_method(p, gensym("getvnewobj"), &flag);
    if (flag)
        return true;
    object_method(p, gensym("getparent"), &flag);
    return flag != 0;
}

// Walks the subpatchers of x, skipping top patchers that are nested, and
// calls visit on the others until it answers true.
template <class Visit>
static void eachdo_walk(t_object *x, void *arg, Visit visit)
{
    t_object *owner = x;
    kro_int index = 0;
    while (auto *p = static_cast<t_object *>(object_subpatcher(owner, &index, arg))) {
        bool top = p == owner;
        if (!top) {
            t_object *own_patcher = object_attr_getobj(owner, _common_symbols->s_patcher);
            if (own_patcher && p == own_patcher) {
                owner = own_patcher;
                top = true;
            }
        }
        if (top && is_nested(p))
            continue;
        if (visit(p))
            break;
    }
}

kro_int patcher_doeachdo(t_object *x, t_eachdo *record)
{
    if (!record)
        return 0;
    eachdo_walk(x, record->ed_arg, [record](t_object *p) {
        kro_word stop = 0;
        object_method(p, gensym("traverseunique"), reinterpret_cast<kro_word>(record->ed_fn), record->ed_arg,
                      record->ed_table, &stop);
        return stop != 0;
    });
    return 0;
}

kro_int patcher_cleareachdo(t_object *x)
{
    eachdo_walk(x, nullptr, [](t_object *p) {
        object_method(p, gensym("traverseclear"));
        return false;
    });
    return 0;
}

void patcher_eachdo(method fn, void *arg)
{
    t_class *jwind = class_getifloaded(_common_symbols->s_nobox, _common_symbols->s_jwind);
    if (!jwind)
        return;
    method iterate = class_method(jwind, _common_symbols->s_iterate);
    if (iterate == fn_cast<method>(method_false))
        return;
    t_eachdo record = {fn, arg, hashtab_new(0)};
    if (!record.ed_table)
        return;
    using iterate_fn = kro_word (*)(void *, void *, void *);
    fn_cast<iterate_fn>(iterate)(nullptr, reinterpret_cast<void *>(patcher_doeachdo), &record);
    hashtab_chuck(record.ed_table);
}

kro_int patcher_boxname(void *ignored, t_object *box, t_symbol **name)
{
    if (!box || !name)
        return KRO_ERR_GENERIC;
    *name = kro_upcall(kro_patcherhooks.jbox_get_varname, box);
    return 0;
}

void helpstring(void) {}

//==============================================================================
// Inlet assistance.

void stdinletinfo(t_object *x, void *box, kro_int index, char *flag)
{
    if (flag && index != 0)
        *flag = 1;
}

void assist_string(kro_int id, kro_int kind, kro_int index, kro_int firstin, kro_int firstout, char *dst, ...)
{
    if (!dst)
        return;
    char format[kAssistTextSize] = "";
    kro_int n = index + (kind == 1 ? firstin : firstout);
    if (kro_upcall(kro_debughooks.sysres_getstring, id, n, format) != 0) {
        dst[0] = 0;
        return;
    }
    va_list ap;
    va_start(ap, dst);
    vsnprintf_zero(dst, kAssistTextSize, format, ap);
    va_end(ap);
}

void stdassist(void *x, ...) {}
void assist_text(void *x, ...) {}
void assist_sprintf(void *x, ...) {}

//==============================================================================
// Tracing.

void trace_enable(kro_int on)
{
    if (on) {
        if (g_kro_wantpreempt)
            kro_upcall(kro_settingsupcalls.kro_overdrive, nullptr, 0);
        if (g_kro_trace)
            return;
    }
    if ((on != 0) == (g_kro_trace != 0))
        return;
    kro_upcall(kro_menuhooks.jmenu_command_invert, gensym("traceenable"), on);
    kro_upcall(kro_menuhooks.jmenu_command_enable, gensym("overdrive"), on ? 0 : 1);
    g_kro_tracewait = 0;
    if (!on && msg_debug_canstep()) {
        msg_debug_autocontinue();
        return;
    }
    g_kro_trace = on ? 1 : 0;
    kro_upcall(kro_debughooks.wiretap_redraw);
}

//==============================================================================
// Old settings and entry points.

void clock_xdelay(t_clock *x, kro_int delay) { clock_delay(x, delay); }
void clock_xset(t_clock *x, kro_int time) { clock_set(x, time); }
void clock_xunset(t_clock *x) { clock_unset(x); }

// Whole milliseconds of the logical time, wrapping like every long.
static kro_int logical_ms(void)
{
    return static_cast<kro_int>(static_cast<uint32_t>(static_cast<int64_t>(kro_clock_gettime())));
}

kro_int getschedtime(void) { return logical_ms(); }
kro_int gettime(void) { return logical_ms(); }
kro_int getexttime(void) { return g_oms_externaltime; }
int16_t clock_getextfmt(void) { return g_oms_externalformat; }
void wind_noworrymove(kro_int value) { g_kro_noworrymove = static_cast<int16_t>(value); }
kro_int kroversion(void) { return g_kro_version; }
int16_t tempfile(void) { return g_kro_temp_resfile; }
void SIOUXclrscr(void) {}
