// jpatchertree_test.cpp - walks over a tree of patchers: the "subpatcher"
// answer of a patcher and the "freebang" pass made before a patcher is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/kutils.h"
#include "jbox_fixture.h"

using namespace kro_test;

namespace {

t_symbol *S(const char *s) { return gensym(s); }

// Who heard "freebang", in order: each test box records its scripting name.
std::vector<std::string> &heard()
{
    static std::vector<std::string> names;
    return names;
}

void record_freebang(TestBox *x) { heard().push_back(x->box.varname->s_name); }

class FreebangTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        if (!class_findbyname(S("box"), S("fbtest"))) {
            t_class *c = testbox_class("fbtest", 0);
            class_addmethod(c, kro_native::as_method(record_freebang), "freebang", A_CANT, 0);
        }
        heard().clear();
    }
    // A box in p that hears "freebang" under the name given.
    t_jbox *listener(t_jpatcher *p, const char *name)
    {
        t_atom a = obj(reinterpret_cast<t_object *>(p));
        auto *b = reinterpret_cast<t_jbox *>(object_new_typed(S("box"), S("fbtest"), 1, &a));
        b->varname = S(name);
        return b;
    }
    // A box in p holding a new patcher, which it frees with itself (as an
    // object box frees its subpatcher).
    t_jpatcher *subpatcher(t_jpatcher *p)
    {
        auto *inner = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        t_atom a = obj(reinterpret_cast<t_object *>(p));
        auto *b = reinterpret_cast<t_jbox *>(object_new_typed(S("box"), S("jboxtest"), 1, &a));
        b->object = reinterpret_cast<t_object *>(inner);
        inner->box = b;
        held.push_back(b);
        return inner;
    }
    void TearDown() override
    {
        for (auto it = held.rbegin(); it != held.rend(); ++it) {  // the deepest first
            t_jbox *b = *it;
            object_free(b->object);
            b->object = reinterpret_cast<t_object *>(b);
        }
        BoxTest::TearDown();
    }
    std::vector<t_jbox *> held;  // boxes holding subpatchers; the patchers freed in TearDown
};

}  // namespace

TEST_F(FreebangTest, APatcherAnswersSubpatcherWithItselfOnce)
{
    kro_int index = 0;
    EXPECT_EQ(object_subpatcher(reinterpret_cast<t_object *>(patcher), &index, nullptr), patcher);
    EXPECT_EQ(object_subpatcher(reinterpret_cast<t_object *>(patcher), &index, nullptr), nullptr);
}

TEST_F(FreebangTest, TheDeepestObjectsHearItFirstAndEveryObjectOnce)
{
    listener(patcher, "outer");
    t_jpatcher *mid = subpatcher(patcher);
    listener(mid, "mid");
    listener(subpatcher(mid), "deep");

    jpatcher_freebang(patcher);
    EXPECT_EQ(heard(), (std::vector<std::string>{"deep", "mid", "outer"}));
    EXPECT_EQ(mid->freebangdone, 1);

    jpatcher_freebang(patcher);
    jpatcher_freebang(mid);
    EXPECT_EQ(heard().size(), 3u);
}

TEST_F(FreebangTest, FreeingAPatcherSendsItsPass)
{
    auto *p = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
    listener(p, "gone");
    object_free(p);
    EXPECT_EQ(heard(), (std::vector<std::string>{"gone"}));
}
