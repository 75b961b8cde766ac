// dvn.cpp - binding the video engine's ten entry points from the object
// bound to "dravon".
//
// Invariant: until s_state is kBound the entry points are null; once it is,
// all ten are set and never change. One thread at a time binds (it moves
// s_state from kUnbound to kBinding); the entry points are written before the
// release store of kBound, so a reader that saw kBound sees them all.
#include "obex/dvn.h"

#include <atomic>

#include "kro/dispatch.h"
#include "kro/symbol.h"

method g_dvn_object_method = nullptr;
method g_dvn_object_getmethod = nullptr;
method g_dvn_object_findregistered = nullptr;
method g_dvn_obex_dvnob_get = nullptr;
method g_dvn_method_is_attr = nullptr;
method g_dvn_obex_attrlist_get = nullptr;
method g_dvn_mop_ioproc_tosym = nullptr;
method g_dvn_classex_get = nullptr;
method g_dvn_defer_method = nullptr;
method g_dvn_usurp_method = nullptr;

// Binding state (any thread): kUnbound, kBinding while one thread tries, kBound.
enum { kUnbound = 0, kBinding = 1, kBound = 2 };
static std::atomic<kro_int> s_state{kUnbound};

namespace {

struct EntryPoint {
    const char *name;  // the selector the engine's object answers
    method *slot;      // where the function goes
};

const EntryPoint kEntryPoints[] = {
    {"exp_dvn_object_method", &g_dvn_object_method},
    {"exp_dvn_object_getmethod", &g_dvn_object_getmethod},
    {"exp_dvn_object_findregistered", &g_dvn_object_findregistered},
    {"exp_kro_dvn_obex_dvnob_get", &g_dvn_obex_dvnob_get},
    {"exp_kro_dvn_method_is_attr", &g_dvn_method_is_attr},
    {"exp_kro_dvn_obex_attrlist_get", &g_dvn_obex_attrlist_get},
    {"exp_dvn_mop_ioproc_tosym", &g_dvn_mop_ioproc_tosym},
    {"exp_kro_dvn_classex_get", &g_dvn_classex_get},
    {"exp_kro_defer_method", &g_dvn_defer_method},
    {"exp_kro_dvn_usurp_method", &g_dvn_usurp_method},
};

constexpr size_t kEntryCount = sizeof kEntryPoints / sizeof kEntryPoints[0];

}  // namespace

// Fetches every entry point from the engine's object; true and all of them
// stored only when none is missing.
static bool dvn_bind(t_object *engine)
{
    method found[kEntryCount];
    for (size_t i = 0; i < kEntryCount; i++) {
        found[i] = zgetfn(engine, gensym(kEntryPoints[i].name));
        if (!found[i])
            return false;
    }
    for (size_t i = 0; i < kEntryCount; i++)
        *kEntryPoints[i].slot = found[i];
    return true;
}

kro_int obex_dvn_init(void)
{
    if (s_state.load(std::memory_order_acquire) == kBound)
        return 1;
    kro_int expected = kUnbound;
    if (!s_state.compare_exchange_strong(expected, kBinding, std::memory_order_acq_rel))
        return expected == kBound ? 1 : 0;  // bound meanwhile, or another thread is trying
    t_object *engine = gensym("dravon")->s_thing;
    bool bound = engine && engine->o_magic == OBJ_MAGIC && dvn_bind(engine);
    s_state.store(bound ? kBound : kUnbound, std::memory_order_release);
    return bound ? 1 : 0;
}
