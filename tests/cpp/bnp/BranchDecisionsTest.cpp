#include "BrancherTestSupport.hpp"
#include "ForwardingLp.hpp"

#include "lp/LpInterface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <stdexcept>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// min x + y, x + y >= 2.5, x, y integer in [0, 10], solved (LP 2.5). False when the LP has no
/// optimum.
bool solveTwoIntegers(Harness& h)
{
    auto const x = h.addVariable(1.0, 0.0, 10.0, Domain::Integer);
    auto const y = h.addVariable(1.0, 0.0, 10.0, Domain::Integer);
    h.addRow(2.5, inf, {{1.0, x}, {1.0, y}});
    return h.lp->solve();
}
}  // namespace

TEST(StrongBranching, ProductRule)
{
    struct Case
    {
        double parent, down, up, score;
    };
    for (auto const [parent, down, up, score] :
         {Case{10, 12, 15, 10}, Case{10, 12, 13, 6}, Case{10, 10, 30, 0}, Case{10, 13, 12, 6}, Case{10, 9, 12, -2}, Case{10, inf, 11, inf}, Case{10, 11, inf, inf}})
        EXPECT_EQ(Brancher::productRule(parent, down, up), score);
}

TEST(StrongBranching, MasterCandidateGivesTwoChildrenAndLeavesTheLpAlone)
{
    Harness h;
    ASSERT_TRUE(solveTwoIntegers(h));
    Brancher brancher = makeBrancher(h);
    int const rows = h.lp->getNumRows();
    double const objective = h.lp->getObjectiveValue();

    auto const decisions = brancher.getBranchDecisions(*h.lp);
    ASSERT_EQ(decisions.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<Brancher::VariableDecision>(decisions[0]));
    auto const& down = std::get<Brancher::VariableDecision>(decisions[0]);
    auto const& up = std::get<Brancher::VariableDecision>(decisions[1]);
    EXPECT_TRUE(down.atMost);
    EXPECT_FALSE(up.atMost);
    EXPECT_EQ(down.variableId, up.variableId);
    EXPECT_EQ(down.value + 1.0, up.value);
    EXPECT_EQ(down.lower, 0.0);
    EXPECT_EQ(down.upper, 10.0);
    EXPECT_EQ(h.lp->getNumRows(), rows);
    EXPECT_EQ(h.lp->getObjectiveValue(), objective);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_EQ(h.lp->getColLower(c), 0.0);
        EXPECT_EQ(h.lp->getColUpper(c), 10.0);
    }

    h.settings.Branch_NumStrongBranchCandidates = 0;
    try
    {
        (void)brancher.getBranchDecisions(*h.lp);
        FAIL() << "expected an exception";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_STREQ(e.what(), "No strong branch candidate");
    }
}

TEST(StrongBranching, InfeasibleSideWinsAndRowEvaluationsLeaveRowCount)
{
    // a + b = 1.5 with a integer in [0, 1] and b continuous in [0, 0.6]: LP a = 0.9, and a <= 0 is
    // infeasible, so a scores +infinity. c + d >= 0.5 with c integer, d continuous and dearer:
    // c = 0.5, both sides of c feasible (gains 1.0 and 0.5).
    Harness h;
    auto const a = h.addVariable(1.0, 0.0, 1.0, Domain::Integer);
    auto const c = h.addVariable(1.0, 0.0, 3.0, Domain::Integer);
    auto const b = h.addVariable(1.0, 0.0, 0.6, Domain::Continuous);
    auto const d = h.addVariable(3.0, 0.0, 1.0, Domain::Continuous);
    h.addRow(1.5, 1.5, {{1.0, a}, {1.0, b}});
    h.addRow(0.5, inf, {{1.0, c}, {1.0, d}});
    ASSERT_TRUE(h.lp->solve());
    Brancher brancher = makeBrancher(h);
    auto const candidates = brancher.getFractionalVariables(*h.lp, 128, false);
    ASSERT_EQ(candidates.size(), 2u);
    auto const best = brancher.findBestCandidate(*h.lp, candidates);
    EXPECT_EQ(best.candidate.variableId, a);
    EXPECT_EQ(best.score, inf);
    EXPECT_EQ(best.floorValue, 0.0);
    EXPECT_EQ(best.ceilValue, 1.0);

    int nnz = 0;
    auto clone = h.lp->clone();
    std::vector<int> indices{0};
    std::vector<double> values{1.0};
    nnz = 1;
    int const rows = clone->getNumRows();
    auto const [count, objective] = brancher.strongBranchRowCandidate(*clone, nnz, indices.data(), values.data(), 2.0, inf);
    EXPECT_EQ(objective, inf);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(clone->getNumRows(), rows);
}

namespace
{
/// An LP that passes every call to the LP it wraps, except that the solves of its clones fail as
/// an LP that HiGHS leaves undecided after its retries does.
class UnsolvedClonesLp final : public ForwardingLp
{
public:
    explicit UnsolvedClonesLp(lp::LpInterface& inner) : ForwardingLp(inner) {}
    explicit UnsolvedClonesLp(std::unique_ptr<lp::LpInterface> owned) : ForwardingLp(std::move(owned)), solveFails(true)
    {
    }

    bool solve() override
    {
        if (solveFails)
            throw std::runtime_error("The master LP could not be solved: HiGHS model status \"unknown\"");
        return ForwardingLp::solve();
    }
    std::unique_ptr<LpInterface> clone(StartBasis basis) const override
    {
        return std::make_unique<UnsolvedClonesLp>(inner().clone(basis));
    }

private:
    bool solveFails = false;
};
}  // namespace

TEST(StrongBranching, AnEvaluationLpLeftUnsolvedScoresNothing)
{
    // Strong branching's and the dive's evaluation LPs only choose a candidate: where HiGHS leaves
    // them unsolved (status "unknown" on a side of a row spanning 1e9, say), the node still gets its
    // two children and the dive its step, and the node's own LPs answer for the model. A failed
    // evaluation used to end the solve.
    Harness h;
    ASSERT_TRUE(solveTwoIntegers(h));
    Brancher brancher = makeBrancher(h);
    UnsolvedClonesLp lp(*h.lp);
    auto const candidates = brancher.getFractionalVariables(lp, 128, false);
    ASSERT_FALSE(candidates.empty());
    auto const best = brancher.findBestCandidate(lp, candidates);
    EXPECT_EQ(best.score, -inf);
    EXPECT_EQ(brancher.getBranchDecisions(lp).size(), 2u);
    EXPECT_EQ(brancher.getDiveDecisions(lp, 1).size(), 1u);
}

TEST(StrongBranching, TaskExceptionsReachTheCallingThread)
{
    // A path candidate cannot be strong-branched; the task that meets it fails on the pool, and the
    // failure is rethrown here once every task has ended.
    Harness h;
    Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
    h.addGraph(4, smallGraph(), {def});
    h.addVariable(1.0, 0.5, 0.5, Domain::Integer);
    unsigned const p1 = addPathColumn(h, 0, {0, 3});
    fixInLp(h, {{p1, 0.5}});
    ASSERT_TRUE(h.lp->solve());
    Brancher brancher = makeBrancher(h);
    auto candidates = brancher.getFractionalVariables(*h.lp, 128, true);
    ASSERT_FALSE(candidates.empty());
    try
    {
        (void)brancher.findBestCandidate(*h.lp, candidates);
        FAIL() << "expected an exception";
    }
    catch (std::logic_error const& e)
    {
        EXPECT_STREQ(e.what(), "Branching on path variables not implemented");
    }
    // The dive may fix path columns: its evaluation of the same list succeeds.
    auto const dive = brancher.getDiveDecisions(*h.lp, 1);
    ASSERT_EQ(dive.size(), 1u);
    EXPECT_FALSE(std::visit([](auto const& d) {
        if constexpr (requires { d.atMost; })
            return d.atMost;
        return true;
    }, dive[0]));
}

// A row that the rounded LP solution breaks is branched on through its own values. A flow close to
// its integer gets a branching row written over by the smallest power of two that puts the flow 8
// LP feasibility tolerances (8e-7) from the row's bound, at most 2^20 times; the row's coefficients
// and bounds scale alike. Hand-derived: d = 1e-7 needs 8, d = 5e-8 needs 16, d = 1e-3 needs 1.
TEST(RoundingCandidates, FlowRowsWrittenOverUntilTheyCutTheFlowOff)
{
    struct Case
    {
        double distance;
        double scale;  // 0: no candidate
    };
    for (auto const c : {Case{1e-3, 1.0}, Case{1e-7, 8.0}, Case{5e-8, 16.0}, Case{1e-13, 0.0}, Case{0.0, 0.0}})
    {
        Harness h;
        Harness::GraphModelDef def{0, 3, Domain::Integer, 0.0, 0.0, 5.0, {}};
        h.addGraph(4, smallGraph(), {def});
        unsigned const p1 = addPathColumn(h, 0, {0, 1, 2, 3});
        unsigned const p2 = addPathColumn(h, 0, {4, 5});
        fixInLp(h, {{p1, 1.0 - c.distance}, {p2, c.distance}});
        ASSERT_TRUE(h.lp->solve());
        Brancher brancher = makeBrancher(h);
        auto const g0 = static_cast<model::GraphId>(0);
        Row::GraphExprs terms;
        terms[g0].edgeTerms.emplace_back(1e6, static_cast<model::EdgeId>(4));  // s->b, on p2 only
        Row const row(Row::Type::Model, -inf, 0.0, std::move(terms), true);
        auto const candidates = brancher.getRoundingCandidates(*h.lp, row);
        if (c.scale == 0.0)
        {
            EXPECT_TRUE(candidates.empty()) << c.distance;
            continue;
        }
        ASSERT_EQ(candidates.size(), 1u) << c.distance;
        Brancher::Candidate const& candidate = candidates[0].second;
        EXPECT_EQ(candidate.type, Brancher::Candidate::Type::Edge);
        EXPECT_EQ(candidate.scale, c.scale) << c.distance;
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
        brancher.createLpRow(*h.lp, candidate, nnz, indices, values);
        EXPECT_EQ(values, std::vector<double>{c.scale});
        BranchDecision up = brancher.createEdgeChild(g0, static_cast<model::EdgeId>(4), 1.0, false, candidate.scale);
        Brancher::addBranchRow(*h.lp, up, *h.dataMapper, h.graphModels);
        Row const& added = h.dataMapper->getRow(*std::get<Brancher::RowEdgeDecision>(up).rowIndex);
        EXPECT_EQ(added.lower, c.scale);
        EXPECT_EQ(added.getGraphExpr(g0)->edgeTerms.front().first, c.scale);
    }
}

// A master variable of the row is a candidate where a bound can move it: not where the LP left it
// on or past its bound, and not where it is exactly integral.
TEST(RoundingCandidates, MasterVariablesInsideTheirBounds)
{
    Harness h;
    auto const inside = h.addVariable(1.0, 0.0, 1.0, Domain::Binary);
    auto const integral = h.addVariable(1.0, 0.0, 3.0, Domain::Integer);
    auto const outside = h.addVariable(1.0, 0.0, 0.0, Domain::Integer);
    auto const continuous = h.addVariable(1.0, 0.0, 1.0, Domain::Continuous);
    auto const notInRow = h.addVariable(1.0, 0.0, 1.0, Domain::Integer);
    h.addRow(-inf, inf, {{1.0, inside}, {1.0, integral}, {1.0, outside}, {1.0, continuous}});
    // The LP's values: 2e-12 inside [0, 1], 2 exactly, 1e-9 past the bound 0 (as the LP may leave
    // a value within its tolerance), 0.5 continuous; the last variable is in no row.
    h.lp->setColBounds(0, 2e-12, 2e-12);
    h.lp->setColBounds(1, 2.0, 2.0);
    h.lp->setColBounds(2, 1e-9, 1e-9);
    h.lp->setColBounds(3, 0.5, 0.5);
    h.lp->setColBounds(4, 0.5, 0.5);
    ASSERT_TRUE(h.lp->solve());
    h.lp->setColBounds(0, 0.0, 1.0);
    h.lp->setColBounds(2, 0.0, 0.0);
    (void)outside;
    (void)notInRow;
    Brancher brancher = makeBrancher(h);
    auto const candidates = brancher.getRoundingCandidates(*h.lp, h.dataMapper->getRow(h.dataMapper->rowPoolSize() - 1));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].second.variableId, inside);
}
