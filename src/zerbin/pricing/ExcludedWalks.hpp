#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zerbin
{
/// Walks that a pricing call must not return, as a trie of their edge lists from the source. A
/// forward label whose walk equals a prefix of an excluded walk stands on the node of that prefix;
/// once its walk is a prefix of none it is free, and no completion of it is excluded. Since a walk
/// is made at most once by a search, at most one label stands on each node.
class ExcludedWalks
{
public:
    /// The node of a walk that is a prefix of no excluded walk.
    static constexpr int free = -1;

    explicit ExcludedWalks(std::vector<std::vector<unsigned int>> const& walks)
    {
        for (auto const& walk : walks)
        {
            if (nodes_.empty())
                nodes_.emplace_back();
            int node = 0;
            for (unsigned int const edge : walk)
            {
                auto const [it, added] = children_.try_emplace(key(node, edge), static_cast<int>(nodes_.size()));
                if (added)
                    nodes_.emplace_back();
                node = it->second;
            }
            nodes_[static_cast<std::size_t>(node)].ends = true;
        }
    }

    /// The node of the empty walk: free when nothing is excluded.
    [[nodiscard]] int root() const noexcept { return nodes_.empty() ? free : 0; }

    /// The node of the walk of `node` extended by `edge`.
    [[nodiscard]] int child(int node, unsigned int edge) const
    {
        if (node == free)
            return free;
        auto const it = children_.find(key(node, edge));
        return it == children_.end() ? free : it->second;
    }

    /// Whether the walk of `node` is itself excluded.
    [[nodiscard]] bool ends(int node) const noexcept
    {
        return node != free && nodes_[static_cast<std::size_t>(node)].ends;
    }

    [[nodiscard]] std::size_t size() const noexcept { return nodes_.size(); }

private:
    struct Node
    {
        bool ends = false;
    };

    static std::uint64_t key(int node, unsigned int edge) noexcept
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(node)) << 32) | edge;
    }

    std::vector<Node> nodes_;
    std::unordered_map<std::uint64_t, int> children_;
};
}  // namespace zerbin
