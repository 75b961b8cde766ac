// made.h - objects made by name through the registry for tests, and a
// fixture that frees them when the test ends.
//
// MadeObjects empties the console before and after each test and frees what
// make made newest first, so cords from newer objects to older ones go first.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/symbol.h"
#include "support/console.h"

namespace kro_test {

// The object "name args" made by the registry object; null when none was
// made. The caller frees it with freeobject.
inline t_object *new_by_name(const char *name, std::vector<t_atom> args = {})
{
    return static_cast<t_object *>(
        typedmess(g_kro_qnewobj, gensym(name), kro_int(args.size()), args.empty() ? nullptr : args.data()));
}

// Objects made by name, freed newest first at the end of the test.
class MadeObjects : public ::testing::Test {
protected:
    void SetUp() override { console_texts(); }

    void TearDown() override
    {
        for (auto x = made_.rbegin(); x != made_.rend(); ++x)
            freeobject(*x);
        made_.clear();
        console_texts();
    }

    // The object "name args" (kept until the end), or null.
    t_object *make(const char *name, std::vector<t_atom> args = {})
    {
        t_object *x = new_by_name(name, std::move(args));
        if (x)
            made_.push_back(x);
        return x;
    }

    // Frees x now instead of at the end.
    void drop(t_object *x)
    {
        std::erase(made_, x);
        freeobject(x);
    }

    std::vector<t_object *> made_;  // what the test made, oldest first; freed newest first
};

}  // namespace kro_test
