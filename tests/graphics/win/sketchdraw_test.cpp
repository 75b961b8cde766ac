// sketchdraw_test.cpp - a sketch object draws into its image through the
// Windows GL context (wgl on a DIB section, Mesa under wine): the cleared
// background and a shape read back through "getpixel".
#include <gtest/gtest.h>

#include "kro/atomarray.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/atoms.h"

namespace kro_test {
namespace {

std::vector<double> pixel(t_object *sk, int x, int y)
{
    t_atom at[2] = {lng(x), lng(y)}, rv;
    atom_setobj(&rv, nullptr);
    object_method_typed(sk, gensym("getpixel"), 2, at, &rv);
    auto *arr = reinterpret_cast<t_atomarray *>(atom_getobj(&rv));
    std::vector<double> out;
    if (!arr)
        return out;
    kro_int n = 0;
    t_atom *v = nullptr;
    atomarray_getatoms(arr, &n, &v);
    for (kro_int i = 0; i < n; i++)
        out.push_back(atom_getfloat(v + i));
    object_free(arr);
    return out;
}

void send(t_object *sk, const char *sel, std::vector<double> v)
{
    std::vector<t_atom> a;
    for (double d : v)
        a.push_back(flt(d));
    object_method_typed(sk, gensym(sel), kro_int(a.size()), a.data(), nullptr);
}

TEST(WinSketchObject, ShapesAndBackgroundReachTheImage)
{
    t_atom size[2] = {lng(64), lng(64)};
    auto *sk = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("sketch"), 2, size));
    ASSERT_NE(sk, nullptr);
    send(sk, "glcolor", {1, 0, 0});
    send(sk, "quad", {-0.9, -0.5, 0, -0.1, -0.5, 0, -0.1, 0.5, 0, -0.9, 0.5, 0});
    EXPECT_EQ(pixel(sk, 16, 32), (std::vector<double>{1, 0, 0, 1})) << "inside the quad";
    EXPECT_EQ(pixel(sk, 48, 10), (std::vector<double>{1, 1, 1, 1})) << "the background";
    object_free(sk);
}

}  // namespace
}  // namespace kro_test
