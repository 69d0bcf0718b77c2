#include "model/Deadline.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using zerbin::Deadline;

TEST(Deadline, WithoutALimitIsNeverReachedAndLeavesInfiniteTime)
{
    for (Deadline const& d : {Deadline(), Deadline(Deadline::Clock::now(), 2147483647u)})
    {
        EXPECT_FALSE(d.limited());
        EXPECT_FALSE(d.reached());
        EXPECT_TRUE(std::isinf(d.secondsLeft()));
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
