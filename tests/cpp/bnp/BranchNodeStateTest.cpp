#include "bnp/BranchNodeState.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace zerbin
{
/// Reads a node's record of its children (declared a friend by BranchNodeState).
struct BranchNodeStateTestAccess
{
    template <class Node> static std::set<unsigned> const& openChildren(BranchNodeState<Node> const& node)
    {
        return node.openChildren;
    }
    template <class Node> static std::map<unsigned, double> const& childrenBounds(BranchNodeState<Node> const& node)
    {
        return node.childrenBounds;
    }
};
}  // namespace zerbin

using Access = zerbin::BranchNodeStateTestAccess;
using zerbin::Bound;
using zerbin::BranchNodeState;
using zerbin::Settings;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

/// A node with nothing but the bound and status bookkeeping.
struct Node : BranchNodeState<Node>
{
    Node(Settings& settings, Bound<std::less<void>>& upper, Bound<std::greater<void>>& lower)
        : BranchNodeState<Node>(settings, upper, lower)
    {
    }
    explicit Node(Node& parent) : BranchNodeState<Node>(parent) {}
};
using Status = Node::BranchNodeStatus;

struct Tree
{
    Settings settings;
    Bound<std::less<void>> upper;
    Bound<std::greater<void>> lower;
    std::unique_ptr<Node> root = std::make_unique<Node>(settings, upper, lower);
};
}  // namespace

TEST(BranchNodeState, GapTest)
{
    struct Case
    {
        char const* name;
        double local, upper, mipGap, mipGapAbs;
        bool done;
    };
    std::vector<Case> const cases{
        {"OpenUpperBound", 1e300, inf, 1, 1, false},
        {"RelativeGapBelowTolerance", 100, 100.00005, 1e-4, 1e-10, true},
        {"GapOfOneEleventh", 10, 11, 1e-4, 1e-10, false},
        {"ExactGapsApart", 1, 1 + 2e-6, 0, 0, false},
        {"ExactGapsWithin", 1, 1 + 5e-7, 0, 0, true},
        {"AbsoluteGapDecides", 1000, 1000.5, 0, 1, true},
        {"UpperBelowLower", 10, 9, 0, 0, true},
        // The cost tolerance is absolute: on a relative gap it would close these nodes far above
        // the gaps the user set.
        {"LargeCostsFourApart", -10000006, -10000002, 1e-9, 1e-7, false},
        {"LargeCostsWithinRelativeGap", 1e9, 1e9 + 500, 1e-6, 1e-7, true},
        {"LargeCostsPastRelativeGap", 1e9, 1e9 + 1001, 1e-6, 1e-7, false},
        {"NearZeroPastAbsoluteGap", 0, 5e-5, 1e-9, 1e-7, false},
        {"InfiniteRelativeGap", -5, 1e300, inf, 0, true},
        {"OpenLowerBound", -inf, 1, inf, inf, false},
    };
    for (auto const& c : cases)
    {
        Tree tree;
        tree.settings.MIPGap = c.mipGap;
        tree.settings.MIPGapAbs = c.mipGapAbs;
        tree.root->setLocalLowerBound(c.local);
        tree.upper.update(c.upper);
        tree.root->updateStatus();
        EXPECT_EQ(tree.root->getStatus() == Status::Done, c.done) << c.name;
    }
}

TEST(BranchNodeState, IdsCountNodesInCreationOrder)
{
    for (int solve = 0; solve < 2; ++solve)
    {
        Tree tree;
        EXPECT_EQ(tree.root->getId(), 0u);
        EXPECT_EQ(tree.root->getDepth(), 0u);
        EXPECT_EQ(tree.root->getParent(), nullptr);
        Node one(*tree.root);
        Node two(*tree.root);
        Node three(one);
        Node four(one);
        EXPECT_EQ(one.getId(), 1u);
        EXPECT_EQ(two.getId(), 2u);
        EXPECT_EQ(three.getId(), 3u);
        EXPECT_EQ(four.getId(), 4u);
        EXPECT_EQ(four.getDepth(), 2u);
        EXPECT_EQ(four.getParent(), &one);
        EXPECT_EQ(Access::openChildren(*tree.root), (std::set<unsigned>{1, 2}));
    }
}

TEST(BranchNodeState, IdsOfATreeDoNotDependOnOtherTrees)
{
    // Two solves whose trees grow at the same time (two models solved on two threads) each number
    // their own nodes: one tree's root must not restart the other's count.
    Tree first;
    Node a1(*first.root);
    Node a2(*first.root);
    Tree second;
    Node b1(*second.root);
    Node a3(a1);
    Node b2(b1);
    Tree third;
    Node a4(a2);
    EXPECT_EQ((std::vector<unsigned>{a1.getId(), a2.getId(), a3.getId(), a4.getId()}),
              (std::vector<unsigned>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<unsigned>{b1.getId(), b2.getId()}), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(third.root->getId(), 0u);
}

TEST(BranchNodeState, BoundsClimbThroughTheMinimumOfTheChildren)
{
    Tree tree;
    EXPECT_EQ(tree.root->getLocalLowerBound(), -inf);
    tree.root->setLocalLowerBound(10);
    EXPECT_EQ(tree.lower.get(), 10);

    Node one(*tree.root);
    tree.root->setLocalLowerBound(10.5);  // a child created later starts at the current bound
    Node two(*tree.root);
    EXPECT_EQ(one.getLocalLowerBound(), 10);
    EXPECT_EQ(two.getLocalLowerBound(), 10.5);
    EXPECT_EQ(Access::childrenBounds(*tree.root), (std::map<unsigned, double>{{1, 10}, {2, 10.5}}));

    two.setLocalLowerBound(12);
    EXPECT_EQ(tree.root->getLocalLowerBound(), 10.5);  // child 1 still holds the minimum at 10
    tree.root->updateLocalLowerBound(1, 10.5000005);   // rises by less than 1e-6: nothing moves
    EXPECT_EQ(tree.root->getLocalLowerBound(), 10.5);
    EXPECT_EQ(tree.lower.get(), 10.5);
    one.setLocalLowerBound(11);
    EXPECT_EQ(tree.root->getLocalLowerBound(), 11);
    EXPECT_EQ(tree.lower.get(), 11);

    // A grandchild's bound climbs two levels once it raises its parent's minimum.
    Node three(one);
    Node four(one);
    three.setLocalLowerBound(13);
    EXPECT_EQ(one.getLocalLowerBound(), 11);
    four.setLocalLowerBound(14);
    EXPECT_EQ(one.getLocalLowerBound(), 13);
    EXPECT_EQ(tree.root->getLocalLowerBound(), 12);
    EXPECT_EQ(tree.lower.get(), 12);
}

TEST(BranchNodeState, InfeasibleChildHoldsTheMinimumDown)
{
    Tree tree;
    tree.root->setLocalLowerBound(10);
    Node one(*tree.root);
    Node two(*tree.root);
    one.setStatus(Status::Done);  // ended infeasible: it never reports a bound
    two.setLocalLowerBound(20);
    EXPECT_EQ(tree.root->getLocalLowerBound(), 10);
    EXPECT_EQ(tree.root->getStatus(), Status::Open);
}

TEST(BranchNodeState, DoneClimbsWhileEveryChildIsDone)
{
    Tree tree;
    Node one(*tree.root);
    Node two(*tree.root);
    Node three(one);
    Node four(one);
    two.setStatus(Status::Done);
    EXPECT_EQ(tree.root->getStatus(), Status::Open);
    three.setStatus(Status::Stopped);
    EXPECT_EQ(one.getStatus(), Status::Open);
    one.setStatus(Status::Stopped);
    three.setStatus(Status::Done);
    EXPECT_EQ(one.getStatus(), Status::Stopped);
    four.setStatus(Status::Done);
    EXPECT_EQ(one.getStatus(), Status::Done);  // a stopped node is done once its children are
    EXPECT_EQ(tree.root->getStatus(), Status::Done);
    EXPECT_TRUE(Access::openChildren(*tree.root).empty());
    EXPECT_EQ(Access::childrenBounds(*tree.root).size(), 2u);  // entries stay after their children are done
}
