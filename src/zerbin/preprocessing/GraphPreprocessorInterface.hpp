#pragma once

namespace zerbin
{
/// The preprocessing of one graph model (resource windows, removal of edges and dead ends, chain
/// contraction, renumbering). Owned by the graph model; its destructor touches neither the graph nor
/// the graph support, which may be gone.
class GraphPreprocessorInterface
{
public:
    virtual ~GraphPreprocessorInterface() = default;

    virtual void preprocess() = 0;

protected:
    GraphPreprocessorInterface() = default;
    GraphPreprocessorInterface(GraphPreprocessorInterface const&) = default;
    GraphPreprocessorInterface& operator=(GraphPreprocessorInterface const&) = default;
};
}  // namespace zerbin
