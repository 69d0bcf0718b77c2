// A run of HiGHS cut by the solve's deadline or by Ctrl-C while it iterates: the LP stops inside the
// run (HiGHS asks the deadline between its iterations), gives no verdict, and the master's LP and
// every clone of it alike. Deadline::afterReads and Deadline::interruptedAfterRead make the cut fall
// on a chosen read, so a cut lands inside a run whatever the timing of the machine.
#include "bnp/CutPoints.hpp"
#include "concurrency/ThreadPool.hpp"
#include "lp/LpHighs.hpp"
#include "model/Deadline.hpp"
#include "model/Logger.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

namespace zerbin::test
{
namespace
{
using lp::LpHighs;
using lp::LpInterface;

constexpr double inf = std::numeric_limits<double>::infinity();

/// A set cover LP (rows sum >= 1, each column in 3..12 random rows, costs 1..30 plus its size) that
/// the dual simplex takes hundreds of iterations to solve from scratch.
struct CoverLp
{
    static constexpr int rows = 300;
    static constexpr int cols = 4 * rows;
    std::vector<double> cost, lower, upper, values;
    std::vector<int> starts, indices;

    CoverLp()
    {
        std::mt19937 random(5);
        std::uniform_int_distribution<int> row(0, rows - 1);
        std::uniform_int_distribution<int> size(3, 12);
        std::uniform_int_distribution<int> price(1, 30);
        for (int j = 0; j < cols; ++j)
        {
            std::set<int> covered;
            int const count = size(random);
            while (static_cast<int>(covered.size()) < count)
                covered.insert(row(random));
            cost.push_back(price(random) + count);
            lower.push_back(0.0);
            upper.push_back(1.0);
            starts.push_back(static_cast<int>(indices.size()));
            indices.insert(indices.end(), covered.begin(), covered.end());
            values.insert(values.end(), covered.size(), 1.0);
        }
    }

    void addTo(LpInterface& lp) const
    {
        std::vector<double> const rowLower(rows, 1.0);
        std::vector<double> const rowUpper(rows, inf);
        lp.addRows(rows, rowLower.data(), rowUpper.data(), 0, nullptr, nullptr, nullptr);
        lp.addCols(cols, cost.data(), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
                   indices.data(), values.data());
    }
};

struct Services
{
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    concurrency::ThreadPool pool{2};
};

/// What one solve of the cover LP under a deadline came to: its objective where it gave a verdict,
/// none where the deadline cut it, and the simplex iterations it ran.
struct Outcome
{
    std::optional<double> objective;
    long long iterations = 0;
};

enum class Which
{
    Master,
    Clone
};

/// Solves the cover LP (or a clone of it, made before any solve) under `deadline`.
Outcome solveUnder(Deadline const& deadline, Which which)
{
    Services services;
    CoverLp const cover;
    LpHighs master(services.logger, services.pool, deadline);
    cover.addTo(master);
    std::unique_ptr<LpInterface> clone;
    if (which == Which::Clone)
        clone = master.clone(LpInterface::StartBasis::None);
    auto& lp = which == Which::Clone ? static_cast<LpHighs&>(*clone) : master;
    Outcome outcome;
    try
    {
        EXPECT_TRUE(lp.solve());
        outcome.objective = lp.getObjectiveValue();
    }
    catch (DeadlineReached const&)
    {
    }
    outcome.iterations = lp.simplexIterations();
    return outcome;
}

/// Every test leaves no interrupt request behind for the next one.
class LpHighsCut : public ::testing::Test
{
protected:
    void SetUp() override { Deadline::withdrawInterrupt(); }
    void TearDown() override { Deadline::withdrawInterrupt(); }
};

TEST_F(LpHighsCut, ARunStopsAtTheDeadlineInsideItAndGivesNoVerdict)
{
    // Cut at every read of an uncut solve in turn: the LP either ends at the uncut optimum (the cut
    // fell after its last read) or throws DeadlineReached; some cuts fall inside the run, which then
    // stops part-way. Before, HiGHS ran to its end whatever the deadline said meanwhile.
    for (Which const which : {Which::Master, Which::Clone})
    {
        SCOPED_TRACE(which == Which::Master ? "master" : "clone");
        Deadline const uncutDeadline = Deadline::afterReads(std::numeric_limits<std::uint64_t>::max());
        Outcome const uncut = solveUnder(uncutDeadline, which);
        ASSERT_TRUE(uncut.objective.has_value());
        std::uint64_t const reads = uncutDeadline.reads();
        ASSERT_GT(uncut.iterations, 200);
        int insideRun = 0;
        for (std::uint64_t const at : cutPoints(reads))
        {
            Deadline const deadline = Deadline::afterReads(at);
            Outcome const cut = solveUnder(deadline, which);
            if (cut.objective)
            {
                EXPECT_NEAR(*cut.objective, *uncut.objective, 1e-6 * std::fabs(*uncut.objective)) << "cut at " << at;
                continue;
            }
            EXPECT_TRUE(deadline.reached()) << "cut at " << at;
            EXPECT_FALSE(deadline.interrupted()) << "cut at " << at;
            if (cut.iterations > 0)
            {
                EXPECT_LT(cut.iterations, uncut.iterations) << "cut at " << at;
                ++insideRun;
            }
        }
        EXPECT_GT(insideRun, 0);
    }
}

TEST_F(LpHighsCut, AnInterruptStopsARunAtItsNextIterationNotAtTheNextLookAtTheClock)
{
    // The interrupt lands right after a read of the deadline inside the run: the run stops at its
    // next iteration, well before the next read of the clock would have stopped it, and the deadline
    // says it was interrupted.
    for (Which const which : {Which::Master, Which::Clone})
    {
        SCOPED_TRACE(which == Which::Master ? "master" : "clone");
        Deadline const uncutDeadline = Deadline::afterReads(std::numeric_limits<std::uint64_t>::max());
        Outcome const uncut = solveUnder(uncutDeadline, which);
        std::uint64_t const read = uncutDeadline.reads() / 2;
        ASSERT_GT(read, 2u);

        Deadline const signalled = Deadline::interruptedAfterRead(read);
        Outcome const interrupted = solveUnder(signalled, which);
        ASSERT_TRUE(Deadline::withdrawInterrupt());
        EXPECT_FALSE(interrupted.objective.has_value());
        EXPECT_TRUE(signalled.interrupted());
        // No read of the clock after the signal was needed to stop the run.
        EXPECT_EQ(signalled.reads(), read + 2);

        Deadline const clock = Deadline::afterReads(read + 1);
        Outcome const timed = solveUnder(clock, which);
        EXPECT_FALSE(timed.objective.has_value());
        EXPECT_GT(interrupted.iterations, 0);
        EXPECT_LT(interrupted.iterations, timed.iterations);
        EXPECT_LT(timed.iterations, uncut.iterations);
    }
}
}  // namespace
}  // namespace zerbin::test
