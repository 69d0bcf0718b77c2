// Column generation must end: one pool column per path, a pricer that keeps offering a column the
// LP holds, an LP that leaves new columns at 0 however they price, Binary paths at their bound, and
// lazy rows reported in a fixed order.

#include "ColgenHarness.hpp"
#include "ForwardingLp.hpp"

#include "bnp/ColumnDomain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

// A solve that would run forever stops here instead; a test that reaches it fails.
constexpr unsigned hangGuardSeconds = 20;

/// How many pool columns each path (graph model, target, edges) has.
std::map<std::tuple<unsigned, std::uint64_t, std::vector<model::EdgeId> >, int> pathCopies(DataMapper const& mapper)
{
    std::map<std::tuple<unsigned, std::uint64_t, std::vector<model::EdgeId> >, int> copies;
    for (Column const& column : mapper.getColumnPool().records)
        if (column.type == Column::Type::Path)
            ++copies[{static_cast<unsigned>(*column.graphModelId), *column.targetIndex, column.edges}];
    return copies;
}

TEST(PathColumns, ABinaryPathIsUsedAtMostOnce)
{
    struct Case
    {
        Domain domain;
        double ub;
        double upper;
    };
    for (auto const c : {Case{Domain::Binary, 1.0, 1.0}, Case{Domain::Binary, 3.0, 1.0}, Case{Domain::Binary, inf, 1.0},
                         Case{Domain::Integer, 3.0, 4.0}, Case{Domain::Continuous, 0.5, 1.5}})
    {
        ColgenHarness harness(TestModel{sixVertices, {{0, 5, 0.0, 0.0, c.ub, c.domain}}, {}, {}});
        Column const column
            = makePathColumn(harness.graphModels[0], model::GraphModelId(0), 0, feasiblePaths(sixVertices, 0, 5)[0]);
        EXPECT_EQ(column.lower, 0.0);
        EXPECT_EQ(column.upper, c.upper) << "domain " << static_cast<int>(c.domain) << ", ub " << c.ub;
    }
}

TEST(PathColumns, APricerThatKeepsOfferingAColumnOfTheLpEndsAsConvergedAndSaysSoOnce)
{
    for (TestModel const& desc :
         {TestModel{sixVertices, {{0, 5, 0.0, 1.0, 2.0, Domain::Integer}}, {}, {{{}, {{1.0, 2}}, {}, {}, -inf, 1.0}}},
          TestModel{sixVertices, {{0, 5, 0.0, 1.0, 1.0, Domain::Binary}, {0, 4, 1.0, 0.0, 2.0, Domain::Continuous}},
                    {},
                    {{{}, {}, {{1.0, 6}}, {}, 0.5, inf}}}})
    {
        auto const expected = oracleOptimum(desc);
        ASSERT_TRUE(expected.has_value());
        ColgenHarness harness(desc, PricerKind::Repeating);
        harness.settings.TimeLimit = hangGuardSeconds;
        ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
        EXPECT_NEAR(harness.lp->getObjectiveValue(), *expected, 1e-6);
        for (auto const& [path, copies] : pathCopies(*harness.dataMapper))
            EXPECT_EQ(copies, 1);

        auto const log = harness.takeLog();
        std::string const stall = "Master: pricing returned only columns that the LP holds or prices non-negative";
        auto const first = log.find(stall);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(stall, first + 1), std::string::npos) << log;
        EXPECT_EQ(log.find("TimeLimit reached"), std::string::npos);
    }
}

/// An LP that leaves every column added to it at 0 however the column prices: the LP it wraps holds
/// such a column at an upper bound of 0, while the bound it was given is the one reported.
class RefusingLp final : public ForwardingLp
{
public:
    explicit RefusingLp(std::unique_ptr<lp::LpInterface> owned) : ForwardingLp(std::move(owned))
    {
        shownUpper_.assign(static_cast<std::size_t>(getNumCols()), notHidden);
    }

    void addCols(int count, const double* costs, const double* lower, const double* upper, int nonzeros,
                 const int* starts, const int* indices, const double* values) override
    {
        std::vector<double> const held(static_cast<std::size_t>(count), 0.0);
        shownUpper_.insert(shownUpper_.end(), upper, upper + count);
        ForwardingLp::addCols(count, costs, lower, held.data(), nonzeros, starts, indices, values);
    }
    void setColBounds(int column, double lower, double upper) override
    {
        if (!hidden(column))
            return ForwardingLp::setColBounds(column, lower, upper);
        shownUpper_[static_cast<std::size_t>(column)] = upper;
        ForwardingLp::setColBounds(column, lower, std::min(upper, std::max(lower, 0.0)));
    }
    double getColUpper(int column) const override
    {
        return hidden(column) ? shownUpper_[static_cast<std::size_t>(column)] : ForwardingLp::getColUpper(column);
    }
    void deleteCols(std::vector<int>& mask) override
    {
        std::vector<double> kept;
        for (std::size_t i = 0; i < shownUpper_.size(); ++i)
            if (i >= mask.size() || mask[i] == 0)
                kept.push_back(shownUpper_[i]);
        shownUpper_ = std::move(kept);
        ForwardingLp::deleteCols(mask);
    }
    void deleteCols(int from, int to) override
    {
        shownUpper_.erase(shownUpper_.begin() + from, shownUpper_.begin() + to + 1);
        ForwardingLp::deleteCols(from, to);
    }

private:
    static constexpr double notHidden = std::numeric_limits<double>::quiet_NaN();
    [[nodiscard]] bool hidden(int column) const
    {
        auto const i = static_cast<std::size_t>(column);
        return i < shownUpper_.size() && !std::isnan(shownUpper_[i]);
    }
    std::vector<double> shownUpper_;
};

// Where the LP leaves a new column at 0 although its own duals price it below zero, also when solved
// from scratch, column generation cannot progress: it stops and says so, and the node's LP value,
// which that column would lower, bounds nothing.
TEST(PathColumns, AnLpThatRefusesNewColumnsEndsColumnGenerationWithoutABound)
{
    TestModel const desc{sixVertices, {{0, 5, -100.0, 0.0, 2.0, Domain::Continuous}}, {}, {}};
    auto const expected = oracleOptimum(desc);
    ASSERT_TRUE(expected.has_value());
    ColgenHarness harness(desc);
    harness.lp = std::make_unique<RefusingLp>(std::move(harness.lp));
    harness.settings.TimeLimit = hangGuardSeconds;
    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
    EXPECT_LE(harness.root().getLocalLowerBound(), *expected + 1e-6);
    auto const log = harness.takeLog();
    EXPECT_NE(log.find("Master: the LP leaves new columns that its duals price below zero at 0"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("TimeLimit reached"), std::string::npos) << log;
}

// Binary paths that the pricer returns in the LP at their bound 1 hide the next best paths; the
// LP over every path (an explicit LP) is the reference.
TEST(PathColumns, BinaryPathsAtTheirBoundDoNotHideTheOthers)
{
    // Acyclic graph with parallel routes of different lengths.
    CapacityGraph const ladder{5,
                           {
                               {0, 1, 1.0, 1},
                               {0, 2, 2.0, 1},
                               {1, 2, 0.5, 1},
                               {1, 3, 2.0, 1},
                               {2, 3, 1.0, 1},
                               {2, 4, 4.0, 1},
                               {3, 4, 1.0, 1},
                               {0, 4, 6.0, 1},
                           },
                           4};
    for (PricerKind const kind : {PricerKind::Enumeration, PricerKind::LabelSetting})
        for (double const ub : {2.0, 3.0, 5.0, inf})
            for (double const obj : {-10.0, -5.5})
            {
                SCOPED_TRACE(testing::Message() << "ub " << ub << ", obj " << obj << ", kind " << static_cast<int>(kind));
                // Without rows the best paths are taken, each at most once; a vertex row makes
                // the LP fractional.
                for (TestModel const& desc :
                     {TestModel{ladder, {{0, 4, obj, 0.0, ub, Domain::Binary}}, {}, {}},
                      TestModel{ladder, {{0, 4, obj, 0.0, ub, Domain::Binary}}, {}, {{{}, {{1.0, 2}}, {}, {}, -inf, 1.5}}}})
                {
                    auto const expected = oracleOptimum(desc);
                    ASSERT_TRUE(expected.has_value());
                    ColgenHarness harness(desc, kind);
                    harness.settings.TimeLimit = hangGuardSeconds;
                    ASSERT_EQ(harness.master().solve(), Master::Outcome::Converged);
                    EXPECT_NEAR(harness.lp->getObjectiveValue(), *expected, 1e-6);
                    for (auto const& [path, copies] : pathCopies(*harness.dataMapper))
                        EXPECT_EQ(copies, 1);
                }
            }
}

TEST(LazyRows, AddedRowsComeInPoolOrderAtAnyNumberOfThreads)
{
    // One variable at 0 and many lazy rows x >= k / 1000 that it violates.
    TestModel desc{sixVertices, {}, {{1.0, 0.0, 10.0, Domain::Continuous}}, {}};
    for (int k = 1; k <= 400; ++k)
        desc.constraints.push_back({{{1.0, 0}}, {}, {}, {}, k / 1000.0, inf, true});
    for (unsigned const threads : {1u, 4u})
    {
        ColgenHarness harness(desc, PricerKind::Enumeration, threads);
        Master& master = harness.master();
        ASSERT_TRUE(harness.lp->solve());
        std::vector<unsigned> added;
        std::vector<unsigned> removed;
        master.generateRows(added, removed);
        ASSERT_EQ(added.size(), 400u);
        EXPECT_TRUE(std::is_sorted(added.begin(), added.end())) << threads << " threads";
        EXPECT_TRUE(removed.empty());
    }
}
}  // namespace
}  // namespace zerbin::test
