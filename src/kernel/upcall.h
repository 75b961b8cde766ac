/*
 * upcall.h - how a lower room calls a service of a room above it.
 *
 * Each such service is one small table of function pointers (menus, windows,
 * settings, ...), declared in the lowest room that calls it and typed only
 * with what that room can see. The room that provides the service fills the
 * table at start-up through an installer of its own, which src/app/uphooks.cpp
 * runs before the first start-up step; tests that need the service fill it
 * the same way. Until then every member is null and `kro_upcall` answers each
 * call with nothing: 0, null or no effect.
 *
 * Thread: tables are filled on the main thread before other threads start;
 * each call keeps the thread rules of the function it reaches.
 */
#ifndef KRO_KERNEL_UPCALL_H
#define KRO_KERNEL_UPCALL_H

#include <type_traits>

/* Calls hook with the arguments, converted to its parameter types; with no
 * hook, answers a zero value of its result type. */
template <class R, class... P>
inline R kro_upcall(R (*hook)(P...), std::type_identity_t<P>... args)
{
    if (!hook)
        return R();
    return hook(args...);
}

/* The same, answering otherwise when there is no hook (for calls whose zero
 * would mean success). */
template <class R, class... P>
inline R kro_upcall_or(std::type_identity_t<R> otherwise, R (*hook)(P...), std::type_identity_t<P>... args)
{
    if (!hook)
        return otherwise;
    return hook(args...);
}

/* Fills table with a copy of *with; null empties it (every call answers
 * nothing again). */
template <class Table>
inline void kro_hooks_install(Table &table, const Table *with)
{
    table = with ? *with : Table{};
}

#endif
