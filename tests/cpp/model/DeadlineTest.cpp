#include "model/Deadline.hpp"
#include "model/Timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <thread>

using zerbin::Deadline;

TEST(Deadline, WithoutALimitIsNeverReachedAndLeavesInfiniteTime)
{
    Deadline const d{};
    EXPECT_FALSE(d.limited());
    EXPECT_FALSE(d.reached());
    EXPECT_TRUE(std::isinf(d.secondsLeft()));
}

TEST(Deadline, TheLargestTimeLimitsAreLimitsThatTheClockHolds)
{
    // The default TimeLimit and the largest 32-bit one: counted from now, neither is reached, and
    // the time left is the whole limit (a limit that wrapped the clock would read as reached or
    // as a negative span).
    for (unsigned const seconds : {2147483647u, std::numeric_limits<unsigned>::max()})
    {
        Deadline const d(Deadline::Clock::now(), seconds);
        EXPECT_TRUE(d.limited());
        EXPECT_FALSE(d.reached()) << seconds;
        EXPECT_FALSE(zerbin::Timer::limitReached(d.start(), seconds)) << seconds;
        EXPECT_GT(d.secondsLeft(), static_cast<double>(seconds) - 60.0) << seconds;
        EXPECT_LE(d.secondsLeft(), static_cast<double>(seconds)) << seconds;
    }
}

TEST(TimerLimit, ReachedAtOnceForZeroAndForAStartFurtherBackThanTheLimit)
{
    // Each case: how far the start lies in the past, the limit, and whether it is reached.
    struct Case
    {
        std::chrono::seconds ago;
        unsigned limit;
        bool reached;
    };
    for (Case const& c : {Case{std::chrono::seconds(0), 0u, true}, Case{std::chrono::seconds(5), 0u, true},
                          Case{std::chrono::seconds(5), 1u, true}, Case{std::chrono::seconds(5), 5u, true},
                          Case{std::chrono::seconds(0), 3600u, false}, Case{std::chrono::seconds(5), 3600u, false}})
    {
        auto const start = zerbin::Timer::now() - c.ago;
        std::string const what = std::to_string(c.ago.count()) + " s ago, limit " + std::to_string(c.limit);
        EXPECT_EQ(zerbin::Timer::limitReached(start, c.limit), c.reached) << what;
        EXPECT_EQ(Deadline(start, c.limit).reached(), c.reached) << what;
    }
}

TEST(Deadline, APassedLimitIsReachedWithNoTimeLeftAndStaysSo)
{
    auto const start = Deadline::Clock::now() - std::chrono::seconds(5);
    Deadline const d(start, 1);
    EXPECT_TRUE(d.limited());
    EXPECT_EQ(d.start(), start);
    EXPECT_TRUE(d.reached());
    EXPECT_EQ(d.secondsLeft(), 0.0);
    Deadline const copy = d;
    EXPECT_TRUE(copy.reached());
}

TEST(Deadline, AFutureLimitLeavesItsTimeAndCountsReads)
{
    Deadline const d(Deadline::Clock::now(), 3600);
    EXPECT_FALSE(d.reached());
    double const left = d.secondsLeft();
    EXPECT_GT(left, 3500.0);
    EXPECT_LE(left, 3600.0);
    EXPECT_EQ(d.reads(), 2u);
}

TEST(Deadline, AZeroLimitIsReachedAtOnce)
{
    Deadline const d(Deadline::Clock::now(), 0);
    EXPECT_TRUE(d.reached());
}

TEST(Deadline, AfterReadsPassesAtItsReadWhateverTheClock)
{
    // Not reached for its first three reads, with no limit on the time left; reached from the
    // fourth on, with none left; a copy of it stays reached.
    Deadline const d = Deadline::afterReads(3);
    EXPECT_TRUE(d.limited());
    EXPECT_FALSE(d.reached());
    EXPECT_TRUE(std::isinf(d.secondsLeft()));
    EXPECT_FALSE(d.reached());
    EXPECT_EQ(d.secondsLeft(), 0.0);
    EXPECT_TRUE(d.reached());
    EXPECT_EQ(d.reads(), 5u);
    Deadline const copy = d;
    EXPECT_TRUE(copy.reached());
    EXPECT_TRUE(Deadline::afterReads(0).reached());
}
