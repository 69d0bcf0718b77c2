// An LP may hold a branch's bound within its tolerance and keep the node's point in that child (HiGHS
// does so where the point breaks the branching row by far less than its relative measure of the LP's
// bounds). Strong branching must not take such a branch while another cuts the point off, must look
// among the values that are not exactly integral for one that does, and must never take a branch that
// repeats a decision of the node's own path: that child would be its parent again, one level deeper
// each time, without end.
#include "BrancherTestSupport.hpp"
#include "ForwardingLp.hpp"

#include "lp/LpInterface.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// An LP (and its clones) that keeps one column's lower bound where it is when asked to raise it,
/// as an LP that holds the raised bound within its tolerance would: the column keeps its value.
class HoldingLp final : public ForwardingLp
{
public:
    HoldingLp(lp::LpInterface& inner, int held) : ForwardingLp(inner), held(held) {}
    HoldingLp(std::unique_ptr<lp::LpInterface> owned, int held) : ForwardingLp(std::move(owned)), held(held) {}

    void setColBounds(int column, double lower, double upper) override
    {
        if (column == held && lower > inner().getColLower(column))
            lower = inner().getColLower(column);
        ForwardingLp::setColBounds(column, lower, upper);
    }
    std::unique_ptr<LpInterface> clone(StartBasis basis) const override
    {
        return std::make_unique<HoldingLp>(inner().clone(basis), held);
    }

private:
    int held;
};

/// x0 integer in [0, 10] of cost 1 with x0 >= 0.5: the LP takes x0 = 0.5. Its down side (x0 <= 0)
/// is infeasible, so it scores +infinity; on a HoldingLp its up side keeps the point.
model::VariableId addHeldCandidate(Harness& h)
{
    auto const x0 = h.addVariable(1.0, 0.0, 10.0, Domain::Integer);
    h.addRow(0.5, inf, {{1.0, x0}});
    return x0;
}

int lpColumn(Harness& h, model::VariableId id)
{
    return h.dataMapper->colIndexToLpColIndex(h.dataMapper->varIdToColIndex(id));
}

std::optional<model::VariableId> branchedVariable(std::vector<BranchDecision> const& decisions)
{
    if (decisions.size() != 2 || !std::holds_alternative<Brancher::VariableDecision>(decisions[0]))
        return std::nullopt;
    return std::get<Brancher::VariableDecision>(decisions[0]).variableId;
}
}  // namespace

TEST(HeldPoint, ABranchThatCutsThePointOffBeatsOneThatScoresInfinityButKeepsIt)
{
    // x2 integer in [0, 3] of cost 1 beside d continuous of cost 3, x2 + d >= 0.5: x2 = 0.5, both sides
    // feasible (gains 1 and 0.5, score 0.5). x0 scores +infinity by its infeasible down side, and
    // would win on scores alone, but its up side keeps the node's point.
    Harness h;
    auto const x0 = addHeldCandidate(h);
    auto const x2 = h.addVariable(1.0, 0.0, 3.0, Domain::Integer);
    auto const d = h.addVariable(3.0, 0.0, 1.0, Domain::Continuous);
    h.addRow(0.5, inf, {{1.0, x2}, {1.0, d}});
    ASSERT_TRUE(h.lp->solve());
    HoldingLp lp(*h.lp, lpColumn(h, x0));
    Brancher brancher = makeBrancher(h);

    auto const candidates = brancher.getFractionalVariables(lp, 128, false);
    ASSERT_EQ(candidates.size(), 2u);
    auto const results = brancher.evaluateStrongBranchCandidates(lp, candidates);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].candidate.variableId, x0);
    EXPECT_EQ(results[0].score, inf);
    EXPECT_FALSE(results[0].cutsOff);
    EXPECT_TRUE(results[1].cutsOff);

    EXPECT_EQ(brancher.findBestCandidate(lp, candidates).candidate.variableId, x2);
    EXPECT_EQ(branchedVariable(brancher.getBranchDecisions(lp)), x2);
}

TEST(HeldPoint, WhereNoCandidateCutsThePointOffAValueNotExactlyIntegralIsBranchedOn)
{
    // x3 integer in [0, 5] of cost 1 with x3 >= 0.9999995: integral within the integrality
    // tolerance, no candidate of its own, but its up side moves it to 1.
    Harness h;
    auto const x0 = addHeldCandidate(h);
    auto const x3 = h.addVariable(1.0, 0.0, 5.0, Domain::Integer);
    h.addRow(0.9999995, inf, {{1.0, x3}});
    ASSERT_TRUE(h.lp->solve());
    HoldingLp lp(*h.lp, lpColumn(h, x0));
    Brancher brancher = makeBrancher(h);
    ASSERT_EQ(brancher.getFractionalVariables(lp, 128, false).size(), 1u);

    EXPECT_EQ(branchedVariable(brancher.getBranchDecisions(lp)), x3);
}

TEST(HeldPoint, ABranchThatKeepsThePointIsNeverTakenTwiceOnOnePath)
{
    Harness h;
    auto const x0 = addHeldCandidate(h);
    ASSERT_TRUE(h.lp->solve());
    HoldingLp lp(*h.lp, lpColumn(h, x0));
    Brancher brancher = makeBrancher(h);

    // With nothing that cuts the point off, the node is split where its path has not been yet: a
    // child, priced, may still leave the point.
    auto const first = brancher.getBranchDecisions(lp);
    ASSERT_EQ(branchedVariable(first), x0);
    // Below the child that keeps the point, the same branch would make the same child again.
    for (auto const& inForce : {std::vector<BranchDecision>{first[1]}, std::vector<BranchDecision>{first[0]}})
        EXPECT_THROW((void)brancher.getBranchDecisions(lp, tolerance::integrality, inForce), Brancher::UncutPoint);
    // A decision on the same variable at another integer is no repeat.
    auto other = std::get<Brancher::VariableDecision>(first[1]);
    other.value = 2.0;
    EXPECT_EQ(branchedVariable(brancher.getBranchDecisions(lp, tolerance::integrality, {other})), x0);
}
