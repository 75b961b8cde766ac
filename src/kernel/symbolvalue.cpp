// symbolvalue.cpp - names bound to values that are not objects.
//
// The kernel publishes some services by binding a symbol's thing to a flag,
// a record's address or a function ("##_initialenable_##" is bound to the
// value 1). Engines and plug-ins read them there, so they stay in s_thing;
// this table remembers which names hold such a value, so that everything
// that sends a message by name (evaluation, send, pack, the reply
// convention...) asks symbol_boundobject and never reads through one.
//
// Invariant: an entry is published (s_count raised) only after it is
// written, and entries are never removed, so readers on any thread take no
// lock. A name counts as a value only while its thing is still the value
// bound: an object bound to it later is an object again.
#include "kro/symbol.h"

#include <atomic>
#include <cstddef>

#include "kro/console.h"
#include "kernel/console_internal.h"
#include "kernel/symbol_internal.h"

namespace {

constexpr std::size_t k_values_max = 64;  // names bound to values; the system binds about 20

struct t_boundvalue {
    const t_symbol *sym;             // the name; static lifetime; set before the entry is published
    std::atomic<void *> value;       // what was bound to it; not owned
};

t_boundvalue s_values[k_values_max];     // written by symbol_bindvalue; main thread at start-up
std::atomic<std::size_t> s_count{0};     // entries of s_values published

// The entry of s, or null.
const t_boundvalue *entry_of(const t_symbol *s)
{
    const std::size_t n = s_count.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; i++)
        if (s_values[i].sym == s)
            return &s_values[i];
    return nullptr;
}

}  // namespace

void symbol_bindvalue(t_symbol *s, void *value)
{
    if (!s)
        return;
    s->s_thing = static_cast<t_object *>(value);
    if (auto *e = const_cast<t_boundvalue *>(entry_of(s))) {
        e->value.store(value);
        return;
    }
    const std::size_t n = s_count.load(std::memory_order_relaxed);
    if (n == k_values_max) {
        bug("symbol_bindvalue: %s: too many names bound to values", s->s_name);
        return;
    }
    s_values[n].sym = s;
    s_values[n].value.store(value);
    s_count.store(n + 1, std::memory_order_release);
}

kro_int symbol_hasvalue(const t_symbol *s)
{
    if (!s || !s->s_thing)
        return 0;
    const t_boundvalue *e = entry_of(s);
    return e && static_cast<void *>(s->s_thing) == e->value.load() ? 1 : 0;
}

t_object *symbol_boundobject(const t_symbol *s)
{
    if (!s || !s->s_thing || symbol_hasvalue(s))
        return nullptr;
    return s->s_thing;
}
