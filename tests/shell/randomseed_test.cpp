// randomseed_test.cpp - "random" seeded by its argument or, without one, from
// the tick count that the window layer keeps, which never gives the same
// value twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/atoms.h"
#include "support/sink.h"

using kro_test::lng;

namespace {

using strings = std::vector<std::string>;

class RandomSeed : public kro_test::SinkTest {
protected:
    // Three bangs to x: what its outlet sent.
    strings three_bangs(t_object *x)
    {
        for (int i = 0; i < 3; i++)
            send(x, 0, "bang");
        return taken();
    }
};

TEST_F(RandomSeed, TwoRandomsWithTheSameSeedDrawTheSameNumbersAndTwoUnseededOnesDoNot)
{
    t_object *a = make("random", {lng(1000), lng(42)});
    t_object *b = make("random", {lng(1000), lng(42)});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    strings first = three_bangs(a);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(three_bangs(b), first);
    for (const std::string &s : first) {
        ASSERT_EQ(s.rfind("0: int ", 0), 0u) << s;
        EXPECT_LT(std::stoi(s.substr(7)), 1000);
    }
    EXPECT_NE(first[0], first[1]);
    // seeded from the tick count, which never gives the same value twice
    strings c = three_bangs(make("random", {lng(1000000)}));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NE(three_bangs(make("random", {lng(1000000)})), c);
}

}  // namespace
