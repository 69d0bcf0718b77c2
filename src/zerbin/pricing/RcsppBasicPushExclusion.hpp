#pragma once

// The label-setting pricer's search for the best walks outside a set (RcsppBasicPush.hpp).

#include "pricing/RcsppBasicPush.hpp"

#include <cstddef>
#include <vector>

namespace zerbin
{
/// One call of the forward search over the whole graph (the backward search keeps only its label
/// at the sink, as when resource 0 may shrink), in which a label whose walk is a prefix of an
/// excluded walk carries its trie node. Such a label is only ever dominated by a free one, whose
/// completions are all allowed, and never dominates; a walk that reaches the sink on the node of an
/// excluded walk is dropped. Every other label, and the join, behave as in solve(): the best walk
/// outside the set survives as the best walk survives in solve(), at the cost of at most one label
/// per trie node. Walks are taken by their edge lists, so a walk that repeats vertices is told from
/// every other walk, whatever its vertices. The settings of the normal calls are restored after it.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules>
bool RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules>::solveExcluding(
    std::vector<std::vector<unsigned int>> const& excluded, std::size_t)
{
    initialize();
    ExcludedWalks const walks(excluded);
    struct Restore
    {
        RcsppBasicPush& pricer;
        bool forwardOnly;
        bool breaks;
        ~Restore()
        {
            pricer.forwardOnly_ = forwardOnly;
            pricer.breaks_ = breaks;
            pricer.excluded_ = nullptr;
            pricer.tracked_.clear();
        }
    } const restore{*this, forwardOnly_, breaks_};
    forwardOnly_ = true;
    breaks_ = false;
    excluded_ = &walks;
    solve();
    return true;
}
}  // namespace zerbin
