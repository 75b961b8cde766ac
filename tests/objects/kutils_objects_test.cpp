// kutils_objects_test.cpp - the patcher helpers for old code that ask a box
// of a patcher.
#include <gtest/gtest.h>

#include "kro/dispatch.h"
#include "kro/kutils.h"
#include "kro/symbol.h"
#include "kernel/kutils_internal.h"

namespace kutils_objects_test {
namespace {

TEST(KutilsCreatorPatchers, BoxnameAnswersTheVarnameOfABox)
{
    t_symbol *name = nullptr;
    EXPECT_EQ(patcher_boxname(nullptr, g_kro_qnewobj, &name), 0);
    EXPECT_EQ(name, gensym(""));
    EXPECT_EQ(patcher_boxname(nullptr, nullptr, &name), -1);
    EXPECT_EQ(patcher_boxname(nullptr, g_kro_qnewobj, nullptr), -1);
}

}  // namespace
}  // namespace kutils_objects_test
