#pragma once

#include "bnp/Bound.hpp"
#include "model/Settings.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace zerbin
{
/// The bound and status bookkeeping of a branch-and-bound node: its local lower bound, its status,
/// the bounds its children last reported and which children are still open, and the reports that
/// climb from a child to its parent and, through the root, to the global lower bound.
///
/// Node is the tree's node class, which derives from BranchNodeState<Node> (so parent pointers have
/// the node type). Every operation runs on the thread that drives the tree (the strong-branching and
/// diving tasks on the pool work on LP copies and never touch a node), so a node's own state takes
/// no lock; only the global bounds, which those tasks read too, are Bounds with locks of their own.
template <class Node> class BranchNodeState
{
public:
    enum class BranchNodeStatus : std::uint32_t
    {
        Open = 0,
        Done = 1,
        Stopped = 2
    };

    BranchNodeState(BranchNodeState const&) = delete;
    BranchNodeState& operator=(BranchNodeState const&) = delete;

    /// The node's number in its tree, in creation order (the root is 0).
    [[nodiscard]] unsigned getId() const noexcept { return id; }
    /// The number of branchings between the root and the node.
    [[nodiscard]] unsigned getDepth() const noexcept { return depth; }
    /// The parent node, null at the root.
    [[nodiscard]] Node* getParent() const noexcept { return parent; }
    [[nodiscard]] double getLocalLowerBound() const { return localLowerBound.get(); }

    /// Raises the local lower bound to x when x exceeds it by more than 1e-6, and reports it to
    /// the parent (or, at the root, to the global lower bound).
    void setLocalLowerBound(double x)
    {
        if (!(x - localLowerBound.get() > tolerance::zero))
            return;
        localLowerBound.update(x);
        if (parent != nullptr)
            parent->updateLocalLowerBound(id, x);
        else
            globalLowerBound.update(x);
    }

    /// A child reports its bound x; when the least bound over all children rises by more than
    /// 1e-6 above this node's bound, the node takes it and reports it upward in turn.
    void updateLocalLowerBound(unsigned childId, double x)
    {
        BranchNodeState* node = this;
        while (node != nullptr)
        {
            node->childrenBounds[childId] = x;
            double least = node->childrenBounds.begin()->second;
            for (auto const& entry : node->childrenBounds)
                least = std::min(least, entry.second);
            if (!(least - node->localLowerBound.get() > tolerance::zero))
                return;
            node->localLowerBound.update(least);
            if (node->parent == nullptr)
            {
                node->globalLowerBound.update(least);
                return;
            }
            childId = node->id;
            x = least;
            node = node->parent;
        }
    }

    [[nodiscard]] BranchNodeStatus getStatus() const { return status; }

    /// Writes the status; a node that becomes done tells its parent.
    void setStatus(BranchNodeStatus s)
    {
        status = s;
        if (s == BranchNodeStatus::Done && parent != nullptr)
            parent->updateStatus(id, BranchNodeStatus::Done);
    }

    /// The gap test: the node is done when the global upper bound is within "MIPGapAbs" or
    /// "MIPGap" (relative) of its local lower bound.
    void updateStatus()
    {
        if (withinGaps(globalUpperBound.get(), localLowerBound.get(), settings.MIPGap, settings.MIPGapAbs))
            setStatus(BranchNodeStatus::Done);
    }

    /// A child reports its status; the node is done once no child is open.
    void updateStatus(unsigned childId, BranchNodeStatus s)
    {
        if (s == BranchNodeStatus::Done)
            openChildren.erase(childId);
        if (openChildren.empty())
            setStatus(BranchNodeStatus::Done);
    }

    /// Records a new child's current bound and marks it open.
    void addChild(BranchNodeState const& child)
    {
        childrenBounds[child.id] = child.getLocalLowerBound();
        openChildren.insert(child.id);
    }

protected:
    /// The root: bound from the global lower bound, depth 0, id 0; starts the tree's id counter.
    BranchNodeState(Settings& settings_, Bound<std::less<void>>& globalUpperBound_,
                    Bound<std::greater<void>>& globalLowerBound_)
        : settings(settings_),
          globalUpperBound(globalUpperBound_),
          globalLowerBound(globalLowerBound_),
          localLowerBound(globalLowerBound_.get()),
          nodeCount(std::make_shared<std::uint32_t>(1))
    {
    }

    /// A child of parent_: bound from the parent's current bound, depth + 1, the tree's next id.
    /// The child enters the parent's children as the last step of its construction here.
    explicit BranchNodeState(Node& parent_) : BranchNodeState(parent_, parent_) {}

    ~BranchNodeState() = default;

    Settings& settings;
    Bound<std::less<void>>& globalUpperBound;
    Bound<std::greater<void>>& globalLowerBound;

private:
    /// Tests read the children's bookkeeping through this friend (tests/cpp/bnp/BranchNodeStateTest.cpp).
    friend struct BranchNodeStateTestAccess;

    /// The child constructor, with the parent seen as a state (whose members are private to it).
    BranchNodeState(BranchNodeState& parentState, Node& parent_)
        : settings(parentState.settings),
          globalUpperBound(parentState.globalUpperBound),
          globalLowerBound(parentState.globalLowerBound),
          localLowerBound(parentState.getLocalLowerBound()),
          nodeCount(parentState.nodeCount),
          parent(&parent_),
          depth(parentState.depth + 1),
          id((*nodeCount)++)
    {
        parentState.addChild(*this);
    }

    /// The latest bound each child reported (or its bound when it was created); never shrinks.
    std::map<unsigned, double> childrenBounds;
    std::set<unsigned> openChildren;
    Bound<std::greater<void>> localLowerBound;
    /// The id the tree's next child takes, shared by the nodes of one tree only: ids (printed in the
    /// node lines and breaking ties between open nodes) never depend on another solve running or
    /// starting meanwhile.
    std::shared_ptr<std::uint32_t> nodeCount;
    BranchNodeStatus status = BranchNodeStatus::Open;
    Node* parent = nullptr;
    unsigned depth = 0;
    unsigned id = 0;
};
}  // namespace zerbin
