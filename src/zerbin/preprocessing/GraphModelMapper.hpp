#pragma once

#include "model/GraphModel.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace zerbin
{
/// Merges the resource-free graph models that share graph, source and path domain into one graph
/// model with several targets (one Dijkstra run prices them all), and keeps the tables between the
/// outer graph models (one per user subproblem) and the inner, merged ones, by target index.
class GraphModelMapper
{
public:
    /// A target of a graph model: its position in the model's target list, and the model.
    struct TargetRef
    {
        std::size_t targetIdIndex;
        model::GraphModelId graphModelId;

        friend bool operator==(TargetRef const&, TargetRef const&) = default;
    };

    /// Graph models merge only when graph, source and domain agree: a Binary and a Continuous
    /// family of paths cannot share one column per path.
    using GroupKey = std::tuple<model::GraphId, model::VertexId, model::Variable::Domain>;
    using Groups = std::map<GroupKey, std::vector<model::GraphModelId>>;

    /// The merge key of a resource-free graph model.
    static GroupKey keyOf(model::GraphModel const& graphModel);

    [[nodiscard]] TargetRef outerToInnerId(model::GraphModelId outer, std::size_t targetIndex) const;
    [[nodiscard]] TargetRef innerToOuterId(model::GraphModelId inner, std::size_t targetIndex) const;
    [[nodiscard]] std::vector<TargetRef> const& outerToInnerIds(model::GraphModelId outer) const;
    [[nodiscard]] std::vector<model::GraphModelId> const& innerToOuterGraphModelIds(model::GraphModelId inner) const;
    /// The inner graph model that an outer one was merged into, or none for an id the merge did not
    /// see (after moveGraphModels).
    [[nodiscard]] std::optional<model::GraphModelId> innerGraphModelId(model::GraphModelId outer) const;

    /// Merges every group into its first member and renumbers the graph models 0 .. innerCount-1.
    /// Throws std::domain_error "Graphmodel should be collapsible" for a resource-free model
    /// without a group.
    void moveGraphModels(std::vector<model::GraphModel>& graphModels, std::size_t innerCount, Groups const& groups);

    /// Checks, after disabling, that the target tables need no re-alignment: graph models with a
    /// graph mapper carry one target each and lose none, so nothing changes; throws
    /// std::logic_error for a model with a graph mapper and several targets.
    void updateInnerTargets(std::vector<model::GraphModel> const& graphModels);

    std::vector<std::vector<TargetRef>> outerToInner;
    std::vector<std::vector<TargetRef>> innerToOuter;
    std::vector<std::vector<model::GraphModelId>> innerToOuterModels;
    /// The inverse of innerToOuterModels, by outer id.
    std::vector<model::GraphModelId> outerToInnerModel;
    bool collapsed = false;
};
}  // namespace zerbin
