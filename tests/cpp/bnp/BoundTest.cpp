/*
 * Checks, against expected values, the numeric helpers included by the solver driver. Bound keeps
 * the best value offered under its comparison, both on one thread and under concurrent writers and
 * readers. relativeGap is tested on infinite, NaN and finite pairs. Two double formatters are
 * compared: one that rounds to six significant digits and one that prints the shortest text that
 * reads back exactly.
 */
#include "bnp/Bound.hpp"
#include "bnp/Numeric.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using zerbin::Bound;
using zerbin::relativeGap;
using zerbin::numeric::formatDoubleExact;
using zerbin::numeric::formatDoubleStr;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(Bound, OnlyImproves)
{
    // A Bound with std::less starts at +inf and moves only to smaller values: 12 and a repeated 10
    // leave it at 10, and NaN leaves it there too.
    Bound<std::less<void>> upper;
    EXPECT_EQ(upper.get(), inf);
    upper.update(10);
    EXPECT_EQ(upper.get(), 10);
    upper.update(12);
    upper.update(10);
    upper.update(notANumber);
    EXPECT_EQ(upper.get(), 10);
    upper.update(-3);
    EXPECT_EQ(upper.get(), -3);

    // With std::greater the start is -inf and only larger values are taken, so -6 offered after -5
    // is refused.
    Bound<std::greater<void>> lower;
    EXPECT_EQ(lower.get(), -inf);
    lower.update(-5);
    EXPECT_EQ(lower.get(), -5);
    lower.update(-6);
    EXPECT_EQ(lower.get(), -5);

    // A Bound built from a value starts at that value, and offering an equal value changes
    // nothing.
    Bound<std::greater<void>> fromValue(4.5);
    EXPECT_EQ(fromValue.get(), 4.5);
    fromValue.update(4.5);
    EXPECT_EQ(fromValue.get(), 4.5);
}

TEST(Bound, ConcurrentUpdatesNeverMoveBackwards)
{
    // Writers offer random values; readers check that what they see never gets worse. The end
    // value is the best value offered.
    Bound<std::less<void>> upper;
    // Each of the 6 writers offers 20000 values and tracks its own minimum in best[w], a slot no
    // other thread touches, so the expected end value needs no lock.
    constexpr int writers = 6;
    constexpr int offers = 20000;
    std::vector<double> best(writers, inf);
    std::atomic<bool> done{false};
    std::atomic<int> regressions{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            std::mt19937 random(static_cast<unsigned>(w));
            std::uniform_real_distribution<double> value(-1e6, 1e6);
            for (int k = 0; k < offers; ++k)
            {
                double const x = value(random);
                best[static_cast<std::size_t>(w)] = std::min(best[static_cast<std::size_t>(w)], x);
                upper.update(x);
            }
        });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            double seen = inf;
            // Readers spin until done is set, and count every reading above the previous one as a
            // regression.
            while (!done.load())
            {
                double const now = upper.get();
                if (now > seen)
                    ++regressions;
                seen = now;
            }
        });
    for (int w = 0; w < writers; ++w)
        threads[static_cast<std::size_t>(w)].join();
    // done is set only after every writer has been joined, so the readers' last reads see the
    // final value.
    done = true;
    for (std::size_t t = writers; t < threads.size(); ++t)
        threads[t].join();
    EXPECT_EQ(regressions.load(), 0);
    EXPECT_EQ(upper.get(), *std::min_element(best.begin(), best.end()));
}

TEST(RelativeGap, Cases)
{
    struct Case
    {
        double upper, lower, gap;
    };
    // An infinite or NaN value on either side gives inf. (110, 100) and (-100, -110) both give
    // 10/110, and the (5e-5, -5e-5) pair counts as a gap of 0.
    std::vector<Case> const cases{
        {inf, 3, inf},         {3, -inf, inf},        {notANumber, 3, inf},      {3, notANumber, inf},
        {0, 0, 0},             {5e-5, -5e-5, 0},      {10, -10, 1},       {110, 100, 10.0 / 110},
        {1e-5, 1, 0.99999},    {100, 100, 0},         {-100, -110, 10.0 / 110},
        {100.00005, 100, 0.00005 / 100.00005},
    };
    for (auto const& c : cases)
    {
        double const gap = relativeGap(c.upper, c.lower);
        // Infinite expectations are compared exactly because EXPECT_NEAR would compute inf - inf,
        // which is NaN, and fail.
        if (std::isinf(c.gap))
            EXPECT_EQ(gap, inf) << c.upper << " " << c.lower;
        else
            EXPECT_NEAR(gap, c.gap, 1e-12) << c.upper << " " << c.lower;
    }
}

TEST(FormatDoubleStr, Cases)
{
    struct Case
    {
        double value;
        char const* text;
    };
    // These cases keep six significant digits, as printf's %g does: 1234567 becomes 1.23457e+06.
    // NaN of either sign prints as nan.
    std::vector<Case> const cases{
        {inf, "inf"},     {-inf, "-inf"},        {2.5, "2.5"},      {0.0000001, "1e-07"},  {100, "100"},
        {0.5, "0.5"},     {1234567, "1.23457e+06"}, {-3, "-3"},      {0, "0"},              {notANumber, "nan"},
        {-notANumber, "nan"},    {std::numeric_limits<double>::max(), "1.79769e+308"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(formatDoubleStr(c.value), c.text);
}

TEST(FormatDoubleExact, ShortestTextThatReadsBack)
{
    struct Case
    {
        double value;
        char const* text;
    };
    // Each text carries just the digits needed to read back the same double: 0.1 + 0.2 needs 17,
    // while 547.1 needs four. -0.0 prints as 0.
    std::vector<Case> const cases{
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-7, "1e-07"},
        {123456789.125, "123456789.125"},
        {-10000006, "-10000006"},
        {-10000000, "-10000000"},
        {547.1, "547.1"},
        {6.5, "6.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0, "0"},
        {-0.0, "0"},
        {inf, "inf"},
        {-inf, "-inf"},
        {notANumber, "nan"},
        {-notANumber, "nan"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(formatDoubleExact(c.value), c.text);
}

TEST(FormatDoubleExact, EveryFiniteDoubleReadsBackAsItself)
{
    // A fixed seed keeps the draws repeatable, and random bit patterns reach every exponent,
    // subnormals included.
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 100000; ++i)
    {
        std::uint64_t const bits = random();
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        // Infinities, NaNs and zeros are skipped because their texts are pinned above, and NaN
        // never compares equal to itself.
        if (!std::isfinite(x) || x == 0.0)
            continue;
        std::string const text = formatDoubleExact(x);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), x) << text;
    }
}
