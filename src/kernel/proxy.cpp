// proxy.cpp - proxies: inlets that forward every message to their owner with
// the inlet number noted where the owner can read it.
//
// Invariant: while a message passes through a proxy, the calling thread is
// on that proxy's thread stack and the owner's location holds the proxy's
// number; both are put back when the owner's method returns, also when a
// stack overflow abandons the message on the way (ProxyPass undoes them
// while the stack unwinds). g_proxy_critical guards every location and
// thread stack and is never held while an owner's method runs.
#include "kro/proxy.h"

#include <vector>

#include "kernel/callshapes.h"
#include "kernel/inlet.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/systhread.h"
#include "kernel/inlet_internal.h"
#include "platform/systhread_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/dispatch_internal.h"
#include "kernel/proxy_internal.h"

using kro_native::as_method;

namespace {

using t_bang_fn = void *(*)(void *);
using t_long_fn = void *(*)(void *, kro_word);
using t_float_fn = void *(*)(void *, double);

// A class method as the class table lists it.
struct t_proxy_methoddef {
    const char *name;  // selector
    method fn;         // the function
    char t0;           // the argument type code, or 0
};

// Capacity of a new proxy's thread stack (it grows when more threads enter).
constexpr kro_int k_threadstack_capacity = 8;

}  // namespace

// A proxy (class "proxy", full header).
struct proxy {
    t_object p_ob;                // full header
    kro_int *p_stuffloc;          // the owner's inlet-number location, or null; not owned
    t_object *p_owner;            // receives the messages; not owned
    kro_int p_index;              // this proxy's inlet number, chosen by the owner
    method p_int;                 // the owner's "int", or null; cached at creation
    method p_bang;                // the owner's "bang", or null
    method p_float;               // the owner's "float", or null
    method p_list;                // the owner's "list", or null
    t_threadstack *p_threads;     // threads inside the proxy now, oldest first; owned
    t_symbol *p_anythingmap;      // selector that other messages are mapped to, or null
};
typedef struct proxy t_proxy;

static t_systhread_mutex g_proxy_critical = nullptr;  // guards locations and thread stacks; made on first use
static t_class *s_proxy_class = nullptr;              // class "proxy"; made once, never freed

namespace {

// The proxy region, held for one short step. A region that could not be
// made is not held (and not left).
class ProxyLock {
public:
    ProxyLock() : held_(systhread_mutex_newlock(&g_proxy_critical, SYSTHREAD_MUTEX_NORMAL) == 0) {}
    ~ProxyLock()
    {
        if (held_)
            systhread_mutex_unlock(g_proxy_critical);
    }
    ProxyLock(const ProxyLock &) = delete;
    ProxyLock &operator=(const ProxyLock &) = delete;

private:
    bool held_;  // the region was entered
};

// The proxies the calling thread is passing a message through now, innermost
// last: proxy_getinlet looks here first, not at every inlet of the owner.
thread_local std::vector<t_proxy *> tl_passing;

// One message passing through a proxy: steps 1 and 3 of forwarding.
class ProxyPass {
public:
    explicit ProxyPass(t_proxy *x) : x_(x)
    {
        ProxyLock lock;
        if (x->p_stuffloc) {
            saved_ = *x->p_stuffloc;
            *x->p_stuffloc = x->p_index;
        }
        pushed_ = threadstack_push(x->p_threads) == 0;
        if (pushed_)
            tl_passing.push_back(x);
    }
    ~ProxyPass()
    {
        ProxyLock lock;
        if (pushed_) {
            threadstack_pop(x_->p_threads);
            tl_passing.pop_back();
        }
        if (x_->p_stuffloc)
            *x_->p_stuffloc = saved_;
    }
    ProxyPass(const ProxyPass &) = delete;
    ProxyPass &operator=(const ProxyPass &) = delete;

private:
    t_proxy *x_;          // the proxy; not owned
    kro_int saved_ = 0;   // what the location held before
    bool pushed_ = false; // the calling thread went on the stack
};

}  // namespace

//==============================================================================
// Forwarding.

static void missing(t_proxy *x, t_symbol *s)
{
    error("%s doesn't understand \"%s\"", object_classname(x->p_owner)->s_name, s->s_name);
}

static void *proxy_bang(t_proxy *x)
{
    ProxyPass pass(x);
    if (!x->p_bang) {
        missing(x, _common_symbols->s_bang);
        return nullptr;
    }
    return callshape_cast<t_bang_fn>(x->p_bang)(x->p_owner);
}

static void *proxy_int(t_proxy *x, kro_int n)
{
    ProxyPass pass(x);
    if (!x->p_int) {
        missing(x, _common_symbols->s_int);
        return nullptr;
    }
    return callshape_cast<t_long_fn>(x->p_int)(x->p_owner, n);
}

static void *proxy_float(t_proxy *x, double f)
{
    ProxyPass pass(x);
    if (!x->p_float) {
        missing(x, _common_symbols->s_float);
        return nullptr;
    }
    return callshape_cast<t_float_fn>(x->p_float)(x->p_owner, f);
}

// The owner's cached "list" with the atoms: directly when its entry takes the
// list as it comes, else through the typed call of its type codes.
static void *call_list(t_proxy *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *o = x->p_owner;
    for (t_messlist *m = o->o_messlist; m && m->m_sym; ++m) {
        if (m->m_fun != x->p_list)
            continue;
        if (m->m_type[0] != A_GIMME)
            return typedmess_fun(o, m, s, ac, av);
        break;
    }
    return callshape_cast<t_gimme_fn>(x->p_list)(o, s, ac, av);
}

static void *proxy_list(t_proxy *x, t_symbol *s, kro_int ac, t_atom *av)
{
    ProxyPass pass(x);
    if (x->p_list)
        return call_list(x, s, ac, av);
    return typedmess(x->p_owner, s, ac, av);
}

static void *proxy_anything(t_proxy *x, t_symbol *s, kro_int ac, t_atom *av)
{
    ProxyPass pass(x);
    if (x->p_anythingmap)
        return object_method(x->p_owner, x->p_anythingmap, s, ac, av);
    return typedmess(x->p_owner, s, ac, av);
}

static void proxy_anythingmap(t_proxy *x, t_symbol *s) { x->p_anythingmap = s; }

static void proxy_free(t_proxy *x)
{
    threadstack_free(x->p_threads);
    x->p_threads = nullptr;
}

//==============================================================================
// Making proxies.

static t_class *proxy_class(void)
{
    static t_class *const c = [] {
        static const t_proxy_methoddef methods[] = {
            {"bang", as_method(proxy_bang), 0},
            {"int", as_method(proxy_int), A_LONG},
            {"float", as_method(proxy_float), A_FLOAT},
            {"list", as_method(proxy_list), A_GIMME},
            {"anything", as_method(proxy_anything), A_GIMME},
            {"anythingmap", as_method(proxy_anythingmap), A_CANT},
            {nullptr, nullptr, 0},
        };
        t_class *k = class_new("proxy", nullptr, as_method(proxy_free), kro_int(sizeof(t_proxy)), nullptr, 0);
        if (!k)
            return k;
        k->c_flags |= CLASS_FLAG_NOATTRIBUTES;
        for (const t_proxy_methoddef *d = methods; d->name; ++d)
            class_addmethod(k, d->fn, d->name, kro_int(d->t0), 0);
        class_register(_common_symbols->s_nobox, k);
        s_proxy_class = k;
        return k;
    }();
    return c;
}

// Whether o is a live proxy.
static bool is_proxy(const t_object *o)
{
    const t_class *c = s_proxy_class;
    return c && o && o->o_magic == OBJ_MAGIC && o->o_messlist == c->c_messlist + 1;
}

void *proxy_new(void *owner, kro_int id, kro_int *stuffloc)
{
    auto *o = static_cast<t_object *>(owner);
    t_class *c = proxy_class();
    if (!o || !c)
        return nullptr;
    auto *x = static_cast<t_proxy *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->p_stuffloc = stuffloc;
    x->p_owner = o;
    x->p_index = id;
    x->p_int = zgetfn(o, _common_symbols->s_int);
    x->p_bang = zgetfn(o, _common_symbols->s_bang);
    x->p_float = zgetfn(o, _common_symbols->s_float);
    x->p_list = zgetfn(o, _common_symbols->s_list);
    x->p_anythingmap = nullptr;
    x->p_threads = threadstack_new(k_threadstack_capacity);
    if (!x->p_threads || !c_inlet_new(o, &x->p_ob, nullptr, nullptr)) {
        freeobject(&x->p_ob);
        return nullptr;
    }
    if (stuffloc)
        *stuffloc = 0;
    return x;
}

//==============================================================================
// Which inlet.

kro_int proxy_getinlet(t_object *owner)
{
    if (!owner || owner->o_magic != OBJ_MAGIC)
        return 0;
    t_class *oc = object_class(owner);
    if (!oc || oc->c_tiny)
        return 0;
    // The usual case: one proxy of the owner is passing a message on this
    // thread (none: 0). Several (one entered again, or two of the owner's)
    // are told apart by the owner's inlet order below.
    constexpr size_t k_passing_scan = 64;
    if (tl_passing.size() <= k_passing_scan) {
        t_proxy *only = nullptr;
        int found = 0;
        for (t_proxy *p : tl_passing)
            if (p->p_owner == owner) {
                only = p;
                found++;
            }
        if (found == 0)
            return 0;
        if (found == 1)
            return only->p_index;
    }
    const kro_word self = reinterpret_cast<kro_word>(systhread_self());
    ProxyLock lock;
    kro_int answer = 0;
    bool seen = false;
    for (t_inlet *in = owner->o_inlet; in; in = in->i_next) {
        if (!inlet_isrecord(in) || !is_proxy(in->i_dest))
            continue;
        auto *p = reinterpret_cast<t_proxy *>(in->i_dest);
        kro_word *entries = nullptr;
        for (kro_int k = threadstack_stack(p->p_threads, &entries) - 1; k >= 0; --k) {
            if (entries[k] != self)
                continue;
            answer = !seen || !p->p_stuffloc ? p->p_index : *p->p_stuffloc;
            seen = true;
        }
    }
    return answer;
}

void proxy_init(void)
{
    symbol_bindvalue(gensym("__proxy_getinlet__"), reinterpret_cast<void *>(as_method(proxy_getinlet)));
}
