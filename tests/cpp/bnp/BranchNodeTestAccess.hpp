#pragma once

#include "bnp/BranchNode.hpp"
#include "bnp/Brancher.hpp"
#include "bnp/Master.hpp"

namespace zerbin
{
/// Reaches the parts that a branch node keeps to itself, for tests that drive its column generation
/// or its brancher directly (BranchNode declares it a friend).
struct BranchNodeTestAccess
{
    BranchNode& node;

    [[nodiscard]] Master& master() { return node.master; }
    [[nodiscard]] Brancher& brancher() { return node.brancher; }
    /// Whether the node's column generation ended without the node being done.
    [[nodiscard]] bool solved() const { return node.solved; }
};
}  // namespace zerbin
