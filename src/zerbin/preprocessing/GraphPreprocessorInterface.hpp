#pragma once

#include "model/Deadline.hpp"

namespace zerbin
{
/// The preprocessing of one graph model (resource windows, removal of edges and dead ends, chain
/// contraction, renumbering). Owned by the graph model; its destructor touches neither the graph nor
/// the graph support, which may be gone.
class GraphPreprocessorInterface
{
public:
    virtual ~GraphPreprocessorInterface() = default;

    /// Reads `deadline` as it goes and throws DeadlineReached once it has passed: the graph is then
    /// left part-way reduced, and the solve that ran it solves nothing.
    virtual void preprocess(Deadline const& deadline) = 0;

protected:
    GraphPreprocessorInterface() = default;
    GraphPreprocessorInterface(GraphPreprocessorInterface const&) = default;
    GraphPreprocessorInterface& operator=(GraphPreprocessorInterface const&) = default;
};
}  // namespace zerbin
