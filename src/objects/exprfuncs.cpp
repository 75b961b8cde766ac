// exprfuncs.cpp - the functions of the expression language (g_ex_funcs).
//
// Each function reads its evaluated arguments and writes the result node; a
// function never makes the evaluation fail: a problem is posted (run_err)
// and the result is the integer 0. Mathematics takes a float argument in
// single precision and an integer argument in double precision; the result
// is always a single-precision float. Table functions read named tables
// through table_get; a name that no table answers counts as no values.
#include "objects/expr_internal.h"

#include <cmath>
#include <cstdint>

#include "kro/dispatch.h"
#include "kro/kutils.h"
#include "kro/legacy.h"
#include "kro/symbol.h"

namespace {

constexpr kro_int k_fact_zero_from = 34;  // n! for n >= 34 has 2^32 as a factor: 0 in 32 bits

bool is_float(const ex_ex &v) { return v.ex_type == EX_FLT; }
double dval(const ex_ex &v) { return is_float(v) ? double(v.ex_cont.v_flt) : double(ex_ival(v)); }

// a < b, in floats when either is a float, else as signed integers.
bool less(const ex_ex &a, const ex_ex &b)
{
    if (is_float(a) || is_float(b))
        return ex_fval(a) < ex_fval(b);
    return ex_ival(a) < ex_ival(b);
}

void ex_min(kro_int, ex_ex *a, ex_ex *r, t_expr *) { *r = less(a[0], a[1]) ? a[0] : a[1]; }
void ex_max(kro_int, ex_ex *a, ex_ex *r, t_expr *) { *r = less(a[1], a[0]) ? a[0] : a[1]; }
void ex_toint(kro_int, ex_ex *a, ex_ex *r, t_expr *) { ex_setint(r, ex_tval(a[0])); }
void ex_tofloat(kro_int, ex_ex *a, ex_ex *r, t_expr *) { ex_setfloat(r, ex_fval(a[0])); }

// One argument: a float in single precision, an integer in double precision.
template <typename F> void math1(const ex_ex &a, ex_ex *r, F f)
{
    ex_setfloat(r, is_float(a) ? float(f(a.ex_cont.v_flt)) : float(f(double(ex_ival(a)))));
}

void ex_sqrt(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::sqrt(v); }); }
void ex_exp(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::exp(v); }); }
void ex_log(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::log10(v); }); }
void ex_ln(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::log(v); }); }
void ex_sin(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::sin(v); }); }
void ex_cos(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::cos(v); }); }
void ex_tan(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::tan(v); }); }
void ex_asin(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::asin(v); }); }
void ex_acos(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::acos(v); }); }
void ex_atan(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::atan(v); }); }
void ex_sinh(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::sinh(v); }); }
void ex_cosh(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::cosh(v); }); }
void ex_tanh(kro_int, ex_ex *a, ex_ex *r, t_expr *) { math1(a[0], r, [](auto v) { return std::tanh(v); }); }

void ex_atan2(kro_int, ex_ex *a, ex_ex *r, t_expr *) { ex_setfloat(r, float(std::atan2(dval(a[0]), dval(a[1])))); }

void ex_pow(kro_int, ex_ex *a, ex_ex *r, t_expr *)
{
    double p = std::pow(dval(a[0]), dval(a[1]));
    if (is_float(a[0]) || is_float(a[1]))
        ex_setfloat(r, float(p));
    else
        ex_setint(r, kro_truncate(p));
}

// n! in 32 bits with wrap-around; 0 for n <= 0.
void ex_fact(kro_int, ex_ex *a, ex_ex *r, t_expr *)
{
    kro_int n = ex_tval(a[0]);
    uint32_t f = n > 0 && n < k_fact_zero_from ? 1u : 0u;
    for (kro_int i = 2; f && i <= n; i++)
        f *= uint32_t(i);
    ex_setint(r, kro_int(f));
}

// lo + ((hi - lo) * r >> 15) with lo, hi reduced to 16 bits and r 15 bits.
void ex_random(kro_int, ex_ex *a, ex_ex *r, t_expr *)
{
    auto lo = int16_t(ex_tval(a[0])), hi = int16_t(ex_tval(a[1]));
    int64_t draw = rerand() & 0x7FFF;
    ex_setint(r, kro_int(lo + ((int64_t(hi - lo) * draw) >> 15)));
}

void ex_abs(kro_int, ex_ex *a, ex_ex *r, t_expr *)
{
    if (is_float(a[0])) {
        ex_setfloat(r, std::fabs(a[0].ex_cont.v_flt));
        return;
    }
    kro_int n = ex_ival(a[0]);
    ex_setint(r, n < 0 ? kro_int(0u - uint32_t(n)) : n);
}

void ex_bitfill(kro_int, ex_ex *a, ex_ex *r, t_expr *) { ex_setint(r, (ex_tval(a[0]) & 1) ? 127 : 0); }

//==============================================================================
// Tables

// The sum of v[from] .. v[to - 1] with 32-bit wrap-around.
kro_int ex_tablesum(const kro_int *v, kro_int from, kro_int to)
{
    uint32_t sum = 0;
    for (kro_int i = from; i < to; i++)
        sum += uint32_t(v[i]);
    return kro_int(sum);
}

// A named table given as the first argument of function fname: its values
// (none for an unknown name). False, with "<fname>: need a table name", when
// the argument is not a symbol.
bool table_arg(t_expr *x, const ex_ex &a, const char *fname, kro_int **v, kro_int *n)
{
    *v = nullptr;
    *n = 0;
    if (a.ex_type != EX_SYM || !a.ex_cont.v_sym) {
        run_err(x, "%s: need a table name", fname);
        return false;
    }
    if (!ex_table(a.ex_cont.v_sym, v, n) || !*v)
        *n = 0;
    return true;
}

void ex_size(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    kro_int *v, n;
    ex_setint(r, table_arg(x, a[0], "size", &v, &n) ? n : 0);
}

void ex_sum(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    kro_int *v, n;
    ex_setint(r, table_arg(x, a[0], "sum", &v, &n) ? ex_tablesum(v, 0, n) : 0);
}

void ex_avg(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    kro_int *v, n;
    bool ok = table_arg(x, a[0], "avg", &v, &n) && n > 0;
    ex_setint(r, ok ? kro_int(int64_t(ex_tablesum(v, 0, n)) / n) : 0);
}

// The range lo .. hi of a table function: false, posted, when the table or
// the bounds are missing; sum gets the clamped range's sum.
bool table_range(t_expr *x, ex_ex *a, const char *fname, kro_int *sum)
{
    kro_int *v, n;
    if (!table_arg(x, a[0], fname, &v, &n))
        return false;
    if (a[1].ex_type != EX_INT || a[2].ex_type != EX_INT) {
        run_err(x, "%s: boundries have to be int values", fname);
        return false;
    }
    kro_int lo = a[1].ex_cont.v_int < 0 ? 0 : a[1].ex_cont.v_int;
    kro_int hi = a[2].ex_cont.v_int == -1 || a[2].ex_cont.v_int > n ? n : a[2].ex_cont.v_int;
    *sum = lo < hi ? ex_tablesum(v, lo, hi) : 0;
    return true;
}

void ex_Sum(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    kro_int sum = 0;
    ex_setint(r, table_range(x, a, "Sum", &sum) ? sum : 0);
}

void ex_Avg(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    kro_int sum = 0;
    if (!table_range(x, a, "Avg", &sum)) {
        ex_setint(r, 0);
        return;
    }
    int64_t width = int64_t(a[2].ex_cont.v_int) - a[1].ex_cont.v_int;
    ex_setint(r, width < 1 ? 0 : kro_int(sum / width));
}

void ex_store(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    kro_int *v, n;
    ex_setint(r, 0);
    if (!table_arg(x, a[0], "store", &v, &n))
        return;
    if (a[1].ex_type != EX_INT || a[2].ex_type != EX_INT) {
        run_err(x, "store: arguments have to be integer");
        return;
    }
    kro_int i = a[1].ex_cont.v_int, value = a[2].ex_cont.v_int;
    if (n > 0) {
        v[i >= 0 ? i % n : 0] = value;
        table_dirty(a[0].ex_cont.v_sym);
    }
    ex_setint(r, value);
}

// Calls the "checksum" method of the object bound to "__sxformat__".
void ex_checksum(kro_int, ex_ex *a, ex_ex *r, t_expr *x)
{
    ex_setint(r, 0);
    t_object *target = gensym("__sxformat__")->s_thing;
    if (!target) {
        object_error(&x->exp_ob, "checksum: no current object");
        return;
    }
    method fn = getfn(target, gensym("checksum"));
    if (!fn)
        return;
    unsigned char byte = 0;
    kro_native::fn_cast<void *(*)(t_object *, kro_word, kro_word, kro_word, unsigned char *)>(fn)(
        target, ex_tval(a[0]), ex_tval(a[1]), ex_tval(a[2]), &byte);
    ex_setint(r, byte);
}

}  // namespace

const ex_func g_ex_funcs[] = {
    {"min", ex_min, 2},       {"max", ex_max, 2},         {"int", ex_toint, 1},     {"float", ex_tofloat, 1},
    {"pow", ex_pow, 2},       {"sqrt", ex_sqrt, 1},       {"exp", ex_exp, 1},       {"log10", ex_log, 1},
    {"ln", ex_ln, 1},         {"log", ex_ln, 1},          {"sin", ex_sin, 1},       {"cos", ex_cos, 1},
    {"tan", ex_tan, 1},       {"asin", ex_asin, 1},       {"acos", ex_acos, 1},     {"atan", ex_atan, 1},
    {"atan2", ex_atan2, 2},   {"sinh", ex_sinh, 1},       {"cosh", ex_cosh, 1},     {"tanh", ex_tanh, 1},
    {"fact", ex_fact, 1},     {"random", ex_random, 2},   {"abs", ex_abs, 1},       {"size", ex_size, 1},
    {"sum", ex_sum, 1},       {"Sum", ex_Sum, 3},         {"avg", ex_avg, 1},       {"Avg", ex_Avg, 3},
    {"store", ex_store, 3},   {"checksum", ex_checksum, 3}, {"bitfill", ex_bitfill, 1}, {nullptr, nullptr, 0}};

bool ex_table(t_symbol *name, kro_int **values, kro_int *count)
{
    kro_int **handle = nullptr;
    kro_int n = 0;
    if (!name || table_get(name, &handle, &n) != 0)
        return false;
    *values = handle ? *handle : nullptr;
    *count = *values && n > 0 ? n : 0;
    return true;
}
