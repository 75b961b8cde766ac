// callshapes.h - typed calls: a method called with exactly the parameter list
// that its argument type codes declare.
//
// A typed call has at most CALLSHAPE_MAXARGS arguments, each either an
// integer-or-pointer word (kro_word) or a double. For every pair (argument
// count n, bitmask of the arguments that are doubles) one template
// instantiation casts the method to void *(*)(void *, K1, ..., Kn) and calls
// it, so the compiler places every argument by the platform's own calling
// convention: no varargs, no assumption about registers. The pairs are
// numbered (1 << n) - 1 + mask, which packs all 255 of them into one table;
// there is one table with the receiver as first parameter and one without
// (the object creator's methods and funcall).
//
// The other fixed shapes live here too: the variable-list shapes (object,
// selector, count, atoms [, result atom]) and the native shapes that
// object_method uses (receiver, optional second word, 16 words).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "kro/object.h"

// Most arguments of one typed call (the type codes of a method entry).
constexpr unsigned CALLSHAPE_MAXARGS = 7;
// Number of shapes: every count 0..7 with every double mask of that count.
constexpr unsigned CALLSHAPE_COUNT = (1u << (CALLSHAPE_MAXARGS + 1)) - 1;
// Number of words a native call passes after the receiver.
constexpr unsigned CALLSHAPE_NATIVEWORDS = 16;

// One converted argument; which member is live is told by the call's mask.
union t_callarg {
    kro_word w;  // a long (its 32-bit value sign-extended), a symbol or an object pointer
    double d;    // a float, widened
};

// The converted arguments of one typed call. Lives on the caller's stack for
// the one call; never shared between threads.
struct t_callargs {
    t_callarg arg[CALLSHAPE_MAXARGS];  // arguments in declared order; the first `count` are set
    unsigned count;                    // arguments set, 0..CALLSHAPE_MAXARGS
    unsigned dmask;                    // bit i set: arg[i] is a double
};

// A call shape: calls fn with the receiver (unless the shape has none) and
// the arguments, and returns fn's result.
using t_callshape = void *(*)(method fn, void *receiver, const t_callarg *args);

// Variable-list shapes (type codes 8 and the attribute accessor kinds).
using t_gimme_fn = void *(*)(void *x, t_symbol *s, kro_int ac, t_atom *av);
// The same for the object creator, whose methods get no receiver.
using t_gimme_creator_fn = void *(*)(t_symbol *s, kro_int ac, t_atom *av);
// Variable list with a result atom (type code 14); the result is read as a
// word and its low 32 bits taken, so a method returning a 32-bit error code
// and one returning a word both come out right.
using t_gimmeback_fn = void *(*)(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv);

// Native shapes: the receiver and 16 words, or the receiver, one more word
// (a selector or an attribute) and 16 words. A method declares as many of
// them as it uses; the rest are ignored.
namespace callshape_detail {
// void *(*)(Lead..., kro_word x N) for an index sequence of length N.
template <class... Lead, std::size_t... I>
auto native_shape(std::index_sequence<I...>) -> void *(*)(Lead..., decltype(kro_word(I))...);
}  // namespace callshape_detail
using t_native_fn = decltype(callshape_detail::native_shape<void *>(
    std::make_index_sequence<CALLSHAPE_NATIVEWORDS>{}));
using t_native2_fn = decltype(callshape_detail::native_shape<void *, void *>(
    std::make_index_sequence<CALLSHAPE_NATIVEWORDS>{}));

// A method as a function of another type. Going through void (*)(void), the
// type that stands for "any function", says that the change is deliberate.
template <class F>
inline F callshape_cast(method fn)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(fn));
}

namespace callshape_detail {

// Argument i of a call whose double mask is Mask: a double or a word.
template <unsigned Mask, std::size_t I>
using kind = std::conditional_t<((Mask >> I) & 1u) != 0, double, kro_word>;

template <unsigned Mask, std::size_t I>
inline kind<Mask, I> take(const t_callarg *a)
{
    if constexpr (((Mask >> I) & 1u) != 0)
        return a[I].d;
    else
        return a[I].w;
}

template <bool Receiver, unsigned Mask, std::size_t... I>
inline void *call(method fn, void *x, const t_callarg *a, std::index_sequence<I...>)
{
    if constexpr (Receiver) {
        using F = void *(*)(void *, kind<Mask, I>...);
        return callshape_cast<F>(fn)(x, take<Mask, I>(a)...);
    } else {
        using F = void *(*)(kind<Mask, I>...);
        return callshape_cast<F>(fn)(take<Mask, I>(a)...);
    }
}

// Shape number K: count n = bit_width(K + 1) - 1, mask = K + 1 - 2^n.
template <bool Receiver, std::size_t K>
void *shape(method fn, void *x, const t_callarg *a)
{
    constexpr unsigned n = static_cast<unsigned>(std::bit_width(K + 1)) - 1;
    constexpr unsigned mask = static_cast<unsigned>(K + 1) - (1u << n);
    return call<Receiver, mask>(fn, x, a, std::make_index_sequence<n>{});
}

template <bool Receiver, std::size_t... K>
constexpr std::array<t_callshape, sizeof...(K)> table(std::index_sequence<K...>)
{
    return {{&shape<Receiver, K>...}};
}

}  // namespace callshape_detail

// The shape tables, indexed by callshape_index.
inline constexpr std::array<t_callshape, CALLSHAPE_COUNT> k_callshapes_receiver =
    callshape_detail::table<true>(std::make_index_sequence<CALLSHAPE_COUNT>{});
inline constexpr std::array<t_callshape, CALLSHAPE_COUNT> k_callshapes_noreceiver =
    callshape_detail::table<false>(std::make_index_sequence<CALLSHAPE_COUNT>{});

// The number of the shape of count arguments with the given double mask.
constexpr unsigned callshape_index(unsigned count, unsigned dmask)
{
    return (1u << count) - 1 + dmask;
}

// Calls fn with the converted arguments, with x first when receiver is set.
inline void *callshape_call(method fn, void *x, bool receiver, const t_callargs &a)
{
    const unsigned k = callshape_index(a.count, a.dmask);
    return receiver ? k_callshapes_receiver[k](fn, x, a.arg) : k_callshapes_noreceiver[k](fn, x, a.arg);
}

// Calls fn natively with the receiver and the 16 words.
inline void *callshape_native(method fn, void *x, const kro_word *w)
{
    return callshape_cast<t_native_fn>(fn)(x, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8],
                                             w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
}

// Calls fn natively with the receiver, one more pointer and the 16 words.
inline void *callshape_native2(method fn, void *x, void *second, const kro_word *w)
{
    return callshape_cast<t_native2_fn>(fn)(x, second, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7],
                                              w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
}
