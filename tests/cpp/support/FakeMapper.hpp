#pragma once

#include "support/Journal.hpp"

#include "model/ModelIds.hpp"
#include "preprocessing/GraphMapperInterface.hpp"

#include <map>
#include <optional>
#include <vector>

namespace zerbin::test
{
/// The graph mapper of the tests: the outer-to-inner ids it is given, or every id kept as it is.
/// With `vertices` (or `edges`) empty every outer vertex (edge) keeps its id; otherwise an id
/// missing from the map did not survive. `absorbed` names the chain edge that took in an outer
/// vertex. Inner ids map back to themselves. Writes "mapper" to its journal when destroyed.
class FakeMapper final : public GraphMapperInterface
{
public:
    std::map<unsigned, unsigned> vertices;
    std::map<unsigned, unsigned> edges;
    std::map<unsigned, unsigned> absorbed;
    Journal<>* journal = nullptr;

    FakeMapper() = default;
    explicit FakeMapper(Journal<>& journal) : journal(&journal) {}
    FakeMapper(FakeMapper const&) = default;
    FakeMapper& operator=(FakeMapper const&) = default;
    ~FakeMapper() override
    {
        if (journal != nullptr)
            journal->add("mapper");
    }

    std::optional<model::VertexId> vertexOuterToInnerId(model::VertexId outer) const override
    {
        if (auto inner = lookUp(vertices, static_cast<unsigned>(outer)))
            return model::VertexId{*inner};
        return std::nullopt;
    }
    model::VertexId vertexInnerToOuterId(model::VertexId inner) const override { return inner; }
    std::optional<model::EdgeId> edgeOuterToInnerId(model::EdgeId outer) const override
    {
        if (auto inner = lookUp(edges, static_cast<unsigned>(outer)))
            return model::EdgeId{*inner};
        return std::nullopt;
    }
    std::vector<model::EdgeId> edgeInnerToOuterId(model::EdgeId inner) const override { return {inner}; }
    std::optional<model::EdgeId> vertexOuterToEdgeInnerId(model::VertexId outer) const override
    {
        if (auto const it = absorbed.find(static_cast<unsigned>(outer)); it != absorbed.end())
            return model::EdgeId{it->second};
        return std::nullopt;
    }
    std::vector<model::VertexId> edgeInnerToVertexOuter(model::EdgeId) const override { return {}; }
    bool isConnected() const override { return true; }

private:
    static std::optional<unsigned> lookUp(std::map<unsigned, unsigned> const& ids, unsigned outer)
    {
        if (ids.empty())
            return outer;
        if (auto const it = ids.find(outer); it != ids.end())
            return it->second;
        return std::nullopt;
    }
};
}  // namespace zerbin::test
