// Column generation cut by its deadline at any one of its looks at it ends with its "TimeLimit
// reached" line and what it knows, never with an exception, a verdict or the LP left in phase I.
// Deadline::afterReads makes the cut fall on a chosen read, so every step that asks the deadline is
// cut in turn, whatever the timing of the machine.
#include "ColgenHarness.hpp"
#include "CutPoints.hpp"
#include "MasterTestAccess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

/// K Integer variables of cost 1, each in a lazy row x_k + s >= 2 with the one subproblem s of the
/// line graph (at most 1): all K rows are violated by the first LP and enter it together.
TestModel manyLazyRows(unsigned k)
{
    CapacityGraph const line{4, {{0, 1, 1.0, 1}, {1, 2, 1.0, 1}, {2, 3, 1.0, 1}, {0, 2, 5.0, 1}}, 10};
    TestModel model{line, {{0, 3, 0.0, 0.0, 1.0, Domain::Integer}}, {}, {}};
    for (unsigned i = 0; i < k; ++i)
    {
        model.variables.push_back({1.0, 0.0, inf, Domain::Integer});
        model.constraints.push_back(TestConstraint{{{1.0, i}}, {}, {}, {{1.0, 0}}, 2.0, inf, true});
    }
    return model;
}

std::size_t lazyRowsInLp(ColgenHarness const& harness)
{
    auto const& rows = harness.dataMapper->getRowPool().records;
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [](Row const& row) { return row.type == Row::Type::Lazy && row.inLp; }));
}

TEST(DeadlineCut, ColumnGenerationEndsAtTheTimeLimitWhereverTheDeadlinePasses)
{
    // Three thousand lazy rows enter the LP in one call after the first pricing; the other models
    // go through phase I and pricing. Wherever the cut falls the loop returns: converged as
    // without a deadline, or stopped with its line, in phase II, with no verdict.
    constexpr unsigned numLazy = 3000;
    struct Case
    {
        char const* name;
        TestModel desc;
    };
    TestModel const phaseOne{sixVertices,
                             {{0, 5, 1.0, 2.0, 2.0, Domain::Integer}},
                             {{10.0, 0.0, 5.0, Domain::Continuous}},
                             {{{{-1.0, 0}}, {{1.0, 3}}, {}, {}, -inf, 0.5}, {{}, {{1.0, 2}}, {}, {}, -inf, 1.0}}};
    for (Case const& c : {Case{"many lazy rows", manyLazyRows(numLazy)}, Case{"phase I and pricing", phaseOne}})
    {
        ColgenHarness uncut(c.desc);
        Master::Outcome const full = uncut.master().solve();
        std::uint64_t const reads = uncut.deadline.reads();
        ASSERT_GT(reads, 0u) << c.name;
        bool rowsCut = false;
        for (std::uint64_t const at : cutPoints(reads))
        {
            ColgenHarness harness(c.desc);
            Master& master = harness.master();
            // The master reads the harness's deadline.
            harness.deadline = Deadline::afterReads(at);
            Master::Outcome outcome = Master::Outcome::Converged;
            ASSERT_NO_THROW(outcome = master.solve()) << c.name << " cut at read " << at;
            ASSERT_TRUE(outcome == full || outcome == Master::Outcome::TimeLimitReached) << c.name << " at " << at;
            EXPECT_FALSE(MasterTestAccess{master}.phaseOne()) << c.name << " at " << at;
            std::size_t const lazy = lazyRowsInLp(harness);
            rowsCut = rowsCut || (lazy > 0 && lazy < numLazy);
            std::string const log = harness.takeLog();
            EXPECT_EQ(log.find("critical|Master: TimeLimit reached") != std::string::npos,
                      outcome == Master::Outcome::TimeLimitReached)
                << c.name << " at " << at;
            EXPECT_EQ(log.find("unbounded"), std::string::npos) << c.name << " at " << at;
        }
        // The rows' entry looks at the deadline as it goes: some cut falls inside it.
        if (c.desc.constraints.size() == numLazy)
        {
            EXPECT_TRUE(rowsCut);
        }
    }
}

}  // namespace
}  // namespace zerbin::test
