// symbol_objects_test.cpp - the names bound to values once the object
// creator's room has started.
#include <gtest/gtest.h>

#include "kro/object.h"
#include "kro/symbol.h"
#include "kernel/symbol_internal.h"

namespace symbol_objects_test {
namespace {

TEST(SymbolValueObjects, NamesTheKernelBindsToValuesHoldNoObjectForSenders)
{
    // A flag, a record's address, a function, a variable's address.
    for (const char *name : {"##_initialenable_##", "__takeover", "sched_start", "g_kro_newest"}) {
        SCOPED_TRACE(name);
        t_symbol *s = gensym(name);
        EXPECT_NE(s->s_thing, nullptr);  // still there for the engines that read it
        EXPECT_EQ(symbol_hasvalue(s), 1);
        EXPECT_EQ(symbol_boundobject(s), nullptr);
    }
}

}  // namespace
}  // namespace symbol_objects_test
