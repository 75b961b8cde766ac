// follow_test.cpp - the score follower: matching played pitches against a
// recorded score with skipped, late and octave notes, next, its MIDI parser,
// and its creation arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "support/logicaltime.h"
#include "support/sink.h"

namespace {

using namespace kro_test;

constexpr double kStart = 1000;  // logical time each test starts at

class FollowTest : public SinkTest {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        SinkTest::SetUp();
        sched_time_set(kStart);
    }

    void TearDown() override
    {
        SinkTest::TearDown();
        sched_time_set(0);
    }

    // A follower whose score is the pitches, 100 ms apart.
    t_object *scored(std::vector<t_atom> args, std::vector<kro_int> pitches)
    {
        t_object *x = make("follow", std::move(args));
        if (!x)
            return nullptr;
        send(x, 0, "record");
        for (size_t i = 0; i < pitches.size(); i++) {
            sched_time_set(kStart + 100.0 * double(i));
            send(x, 0, "int", {lng(pitches[i])});
        }
        send(x, 0, "stop");
        sched_time_set(kStart);
        taken();
        return x;
    }

    std::vector<std::string> play(t_object *x, kro_int pitch)
    {
        send(x, 0, "int", {lng(pitch)});
        return taken();
    }
};

TEST_F(FollowTest, FollowsAScoreWithSkippedAndLateNotes)
{
    t_object *x = scored({}, {60, 62, 64, 65});
    ASSERT_NE(x, nullptr);
    send(x, 0, "follow", {lng(0)});
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 0"});
    struct Step {
        kro_int pitch;
        std::vector<std::string> sent;
    };
    const Step steps[] = {
        {60, {"0: int 1"}},
        {64, {"0: int 2", "0: int 3"}},  // 62 passed over
        {62, {}},                        // late: consumed by the skip list
        {70, {}},                        // not in the score
        {65, {"0: int 4"}},
    };
    for (const Step &s : steps)
        EXPECT_EQ(play(x, s.pitch), s.sent) << s.pitch;
    send(x, 0, "next");
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 4"});
    EXPECT_EQ(console_texts(), std::vector<std::string>{"end of score"});
}

TEST_F(FollowTest, AWindowStopsTheSearch)
{
    // Skip window 1, time window 150: after two notes passed the search ends
    // 150 ms of score time later.
    t_object *x = scored({sym("nofile"), lng(1), lng(150)}, {60, 61, 62, 63, 64, 65});
    console_texts();
    send(x, 0, "follow");
    taken();
    EXPECT_EQ(play(x, 65), std::vector<std::string>{});
    EXPECT_EQ(play(x, 62), (std::vector<std::string>{"0: int 1", "0: int 2", "0: int 3"}));
}

TEST_F(FollowTest, OctaveOptionAndNext)
{
    t_object *x = scored({sym("-o")}, {60, 62});
    send(x, 0, "next");
    EXPECT_EQ(console_texts(), std::vector<std::string>{"next: need to turn on follow"});
    send(x, 0, "follow", {lng(-3)});
    EXPECT_EQ(taken(), std::vector<std::string>{"0: int 0"});
    EXPECT_EQ(play(x, 72), std::vector<std::string>{"0: int 1"});
    send(x, 0, "next");  // plays the expected note through the parser
    EXPECT_EQ(taken(), (std::vector<std::string>{"1: int 62", "0: int 2"}));
}

TEST_F(FollowTest, PlaybackSendsPitchesThroughTheParser)
{
    t_object *x = scored({}, {60, 62});
    send(x, 0, "start");
    EXPECT_EQ(timed_lines(kStart, kStart + 150), (std::vector<std::string>{"+0 1: int 60", "+100 1: int 62"}));
}

TEST_F(FollowTest, CreationArguments)
{
    struct Case {
        std::vector<t_atom> args;
        std::vector<std::string> console;
    };
    const Case cases[] = {
        {{lng(5)}, {"bad filename"}},
        {{sym("-o"), sym("missing.mid")}, {"couldn't read missing.mid"}},
        {{sym("missing.mid"), sym("x"), sym("y")},
         {"couldn't read missing.mid", "third arg needs an integer", "fourth arg needs an integer"}},
    };
    for (const Case &c : cases) {
        EXPECT_NE(make("follow", c.args), nullptr);
        EXPECT_EQ(console_texts(), c.console);
    }
}

}  // namespace
