// jpatchertree_test.cpp - walks over a tree of patchers: the "subpatcher"
// answer of a patcher and the "freebang" pass made before a patcher is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/hashtab.h"
#include "kro/kutils.h"
#include "jbox_fixture.h"
#include "patcher/jpatcher_internal.h"

using namespace kro_test;

namespace {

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

//==============================================================================
// Iteration and traversal.

namespace {

// What a walk visited, by scripting name (boxes) or patcher name (patchers).
std::vector<std::string> &visited()
{
    static std::vector<std::string> names;
    return names;
}

t_symbol *s_stop_at = nullptr;  // the name whose visit answers "stop"

int16_t visit_box(void *, t_object *item)
{
    auto *b = reinterpret_cast<t_jbox *>(item);
    visited().push_back(b->varname->s_name);
    return b->varname == s_stop_at ? 1 : 0;
}

int16_t visit_patcher(t_jpatcher *p, void *)
{
    visited().push_back(p->name->s_name);
    return p->name == s_stop_at ? 1 : 0;
}

class WalkTest : public FreebangTest {
protected:
    void SetUp() override
    {
        FreebangTest::SetUp();
        visited().clear();
        s_stop_at = nullptr;
        patcher->name = S("top");
    }
    // A box named name in p (boxes go to the back: make them front to back).
    t_jbox *named(t_jpatcher *p, const char *name) { return listener(p, name); }
    // A box named name in p holding a new patcher named inner.
    t_jpatcher *holder(t_jpatcher *p, const char *name, const char *inner)
    {
        t_jpatcher *sub = subpatcher(p);
        held.back()->varname = S(name);
        sub->name = S(inner);
        return sub;
    }
};

}  // namespace

TEST_F(WalkTest, IterationDescendsRightAfterEachBoxAndStopsAtTheOuterBox)
{
    named(patcher, "last");
    t_jpatcher *sub = holder(patcher, "holder", "inner");
    named(sub, "in2");
    named(sub, "in1");
    named(patcher, "first");
    t_jbox *stop = reinterpret_cast<t_jbox *>(1);
    jpatcher_iterate(patcher, visit_box, nullptr, 7, &stop);
    EXPECT_EQ(visited(), (std::vector<std::string>{"first", "holder", "in1", "in2", "last"}));
    EXPECT_EQ(stop, nullptr);

    visited().clear();
    s_stop_at = S("in1");
    jpatcher_iterate(patcher, visit_box, nullptr, 7, &stop);
    EXPECT_EQ(visited(), (std::vector<std::string>{"first", "holder", "in1"}));
    EXPECT_EQ(stop, held.back());
}

TEST_F(WalkTest, TraversalStopsOnlyAtTheStartAndUniqueTraversalVisitsOnce)
{
    t_jpatcher *a = holder(patcher, "ha", "a");
    holder(a, "hdeep", "deep");
    holder(patcher, "hb", "b");
    kro_word result = 0;
    jpatcher_traverse(patcher, visit_patcher, nullptr, &result);
    EXPECT_EQ(visited(), (std::vector<std::string>{"top", "b", "a", "deep"}));

    visited().clear();
    s_stop_at = S("a");  // below the start: not consulted
    jpatcher_traverse(patcher, visit_patcher, nullptr, &result);
    EXPECT_EQ(visited().size(), 4u);
    visited().clear();
    s_stop_at = S("top");
    jpatcher_traverse(patcher, visit_patcher, nullptr, &result);
    EXPECT_EQ(visited(), std::vector<std::string>{"top"});
    EXPECT_EQ(result, 1);

    // A second box showing the same patcher: visited once.
    visited().clear();
    s_stop_at = nullptr;
    t_atom self = obj(reinterpret_cast<t_object *>(patcher));
    auto *twin = reinterpret_cast<t_jbox *>(object_new_typed(S("box"), S("jboxtest"), 1, &self));
    twin->object = reinterpret_cast<t_object *>(a);
    t_hashtab *seen = hashtab_new(0);
    jpatcher_traverseunique(patcher, visit_patcher, nullptr, seen, &result);
    // The twin stands in front, so "a" is reached through it first.
    EXPECT_EQ(visited(), (std::vector<std::string>{"top", "a", "deep", "b"}));
    hashtab_chuck(seen);
    twin->object = reinterpret_cast<t_object *>(twin);

    a->visited = 1;
    jpatcher_traverseclear(patcher);
    EXPECT_EQ(a->visited, 0);
}
