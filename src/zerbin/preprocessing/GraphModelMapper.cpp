/*
 * Folds resource-free graph models that share a merge key into one inner model, and keeps
 * per-target tables between outer and inner ids. moveGraphModels builds every table, compacts the
 * vector and sets collapsed. After that, outerToInnerId and innerToOuterId read the tables. Before
 * it, they return the given id and target index unchanged. outerToInnerIds and
 * innerToOuterGraphModelIds always index the tables directly, so they need moveGraphModels to have
 * run first.
 */
#include "preprocessing/GraphModelMapper.hpp"

#include "graph/GraphInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <stdexcept>

namespace zerbin
{
GraphModelMapper::GroupKey GraphModelMapper::keyOf(model::GraphModel const& graphModel)
{
    return {graphModel.graph->graphId, graphModel.sourceTargets->source, graphModel.domain};
}

GraphModelMapper::TargetRef GraphModelMapper::outerToInnerId(model::GraphModelId outer, std::size_t targetIndex) const
{
    // Before a merge, inner and outer numbering coincide, so a target keeps its index and model
    // id.
    if (!collapsed)
        return {targetIndex, outer};
    return outerToInner[static_cast<std::size_t>(outer)][targetIndex];
}

GraphModelMapper::TargetRef GraphModelMapper::innerToOuterId(model::GraphModelId inner, std::size_t targetIndex) const
{
    if (!collapsed)
        return {targetIndex, inner};
    return innerToOuter[static_cast<std::size_t>(inner)][targetIndex];
}

std::vector<GraphModelMapper::TargetRef> const& GraphModelMapper::outerToInnerIds(model::GraphModelId outer) const
{
    return outerToInner[static_cast<std::size_t>(outer)];
}

std::vector<model::GraphModelId> const& GraphModelMapper::innerToOuterGraphModelIds(model::GraphModelId inner) const
{
    return innerToOuterModels[static_cast<std::size_t>(inner)];
}

std::optional<model::GraphModelId> GraphModelMapper::innerGraphModelId(model::GraphModelId outer) const
{
    auto const o = static_cast<std::size_t>(outer);
    // An outer id past the table, such as one the merge never saw, gets no inner model.
    if (o >= outerToInnerModel.size())
        return std::nullopt;
    return outerToInnerModel[o];
}

void GraphModelMapper::moveGraphModels(std::vector<model::GraphModel>& graphModels, std::size_t innerCount,
                                       Groups const& groups)
{
    // Set first, so every per-target lookup switches from identity to the tables built below.
    collapsed = true;
    std::size_t const n = graphModels.size();
    std::vector<bool> visited(n, false);
    innerToOuterModels.assign(innerCount, {});
    innerToOuter.assign(innerCount, {});
    outerToInner.assign(n, {});
    outerToInnerModel.assign(n, model::GraphModelId{});

    // k is the next inner id. It grows at most once per i, so k <= i, and the move below writes
    // only into a slot whose model was already read.
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        if (visited[i])
            continue;
        visited[i] = true;
        auto& gm = graphModels[i];
        auto const outerI = static_cast<model::GraphModelId>(i);
        auto const innerK = static_cast<model::GraphModelId>(k);
        innerToOuterModels[k].push_back(outerI);
        outerToInnerModel[i] = innerK;
        // The leader's own targets keep their indices, one per objective entry.
        for (std::size_t j = 0; j < gm.obj.size(); ++j)
        {
            innerToOuter[k].push_back({j, outerI});
            outerToInner[i].push_back({j, innerK});
        }

        // Models with resources are never merged. They map one to one, with only their position
        // shifted.
        if (!gm.pricer->haveResources())
        {
            auto it = groups.find(keyOf(gm));
            if (it == groups.end())
                throw std::domain_error("Graphmodel should be collapsible");
            for (auto a : it->second)
            {
                auto const ai = static_cast<std::size_t>(a);
                // A group lists its leader too; the leader is already recorded above.
                if (ai == i)
                    continue;
                // Marking the member visited stops the outer loop from making it an inner model of
                // its own.
                visited[ai] = true;
                innerToOuterModels[k].push_back(a);
                outerToInnerModel[ai] = innerK;
                auto& member = graphModels[ai];
                // base grows with each appended member. For example, with a one-target leader and
                // two one-target members, the first member's target becomes index 1 and the
                // second's index 2.
                std::size_t const base = gm.sourceTargets->targets.size();
                auto const& memberTargets = member.sourceTargets->targets;
                for (std::size_t j = 0; j < memberTargets.size(); ++j)
                {
                    innerToOuter[k].push_back({j, a});
                    outerToInner[ai].push_back({base + j, innerK});
                }
                // The targets, bounds and objective entries are appended in the same member order,
                // so one index addresses the same target in every list.
                gm.sourceTargets->targets.insert(gm.sourceTargets->targets.end(), memberTargets.begin(),
                                                 memberTargets.end());
                gm.lb.insert(gm.lb.end(), member.lb.begin(), member.lb.end());
                gm.ub.insert(gm.ub.end(), member.ub.begin(), member.ub.end());
                gm.obj.insert(gm.obj.end(), member.obj.begin(), member.obj.end());
            }
        }

        // The model moves down to its inner position and takes the inner id.
        if (i != k)
        {
            gm.id = innerK;
            graphModels[k] = std::move(gm);
        }
        ++k;
    }
    // Drops the moved-from and absorbed slots beyond the first innerCount models.
    graphModels.erase(graphModels.begin() + static_cast<std::ptrdiff_t>(innerCount), graphModels.end());
}

void GraphModelMapper::updateInnerTargets(std::vector<model::GraphModel> const& graphModels)
{
    // Nothing to re-align: a graph model whose source or target vanished in preprocessing is
    // disabled as a whole, never trimmed, and every graph model with a graph mapper carries exactly
    // one target, so the tables already hold one entry per target of every model. A model type with
    // a graph mapper and several targets would have to drop vanished targets here; refuse it rather
    // than leave the tables stale.
    for (auto const& gm : graphModels)
        if (gm.graph != nullptr && gm.graphMapper != nullptr && gm.sourceTargets != nullptr &&
            gm.sourceTargets->targets.size() != 1)
            throw std::logic_error("A graph model with a graph mapper must have exactly one target");
}
}  // namespace zerbin
