// The items of each graph container that the walks of its graph models may use: pricing drops the
// duals of the others before it writes the reduced costs.
#include "bnp/Pricer.hpp"

#include "pricing/GraphSupportInterface.hpp"

#include <stdexcept>
#include <unordered_map>

namespace zerbin
{
void Pricer::ensureUsableItems()
{
    if (usableItems_ && usableItemsModels_ == graphModels.size())
        return;
    // The ends of the graph models per container, then one marking per container: its work grows
    // with the graph, not with the graph models on it (model::markWalkItems).
    struct Container
    {
        GraphSupportInterface const* support = nullptr;
        std::vector<model::WalkItemEnds> ends;
        bool unknown = false;
    };
    std::vector<GraphInterface const*> order;
    std::unordered_map<GraphInterface const*, Container> containers;
    for (auto const& graphModel : graphModels)
    {
        if (graphModel.graph == nullptr || graphModel.pricer == nullptr || !graphModel.graphSupport)
            continue;
        auto [it, added] = containers.try_emplace(graphModel.graph);
        if (added)
        {
            order.push_back(graphModel.graph);
            it->second.support = graphModel.graphSupport.get();
        }
        model::WalkItemEnds ends;
        if (graphModel.graphSupport->walkItemEnds(ends))
            it->second.ends.push_back(std::move(ends));
        else
            it->second.unknown = true;
    }
    auto usable = std::make_shared<UsableByGraph>();
    for (auto const* graph : order)
    {
        Container& container = containers.at(graph);
        if (container.unknown)
            continue;
        auto& items = (*usable)[graph];
        if (!container.support->markWalkItems(container.ends, limits_->deadline(), items.marks.edges,
                                              items.marks.vertices, model::WalkMarks::Bounded))
        {
            items.exact = std::make_shared<UsableItems::Exact>();
            items.exact->support = container.support;
            items.exact->ends = std::move(container.ends);
        }
    }
    usableItems_ = std::move(usable);
    usableItemsModels_ = graphModels.size();
}

Pricer::UsableItems::Marks const& Pricer::UsableItems::exactMarks(Deadline const* deadline) const
{
    if (!exact)
        return marks;
    // A deadline that cuts the marking short leaves the flag unset: the next call marks again.
    std::call_once(exact->made, [&] {
        Marks made;
        exact->support->markWalkItems(exact->ends, deadline, made.edges, made.vertices, model::WalkMarks::Exact);
        exact->marks = std::move(made);
    });
    return exact->marks;
}

Pricer::UsableItems const* Pricer::usableItemsOf(GraphInterface const& graph) const
{
    if (!usableItems_)
        return nullptr;
    auto const it = usableItems_->find(&graph);
    return it == usableItems_->end() ? nullptr : &it->second;
}

void Pricer::dropUnusableItems(UsableItems::Marks const& usable, model::VertexDuals& vertexDuals,
                               model::EdgeDuals& edgeDuals)
{
    auto const& [edges, vertices] = usable;
    std::erase_if(vertexDuals, [&vertices](auto const& entry) {
        auto const v = static_cast<std::size_t>(entry.first);
        return v < vertices.size() && !vertices[v];
    });
    std::erase_if(edgeDuals, [&edges](auto const& entry) {
        auto const e = static_cast<std::size_t>(entry.first);
        return e < edges.size() && !edges[e];
    });
}

void Pricer::setGraphDuals(model::GraphModel& graphModel, model::VertexDuals& vertexDuals,
                           model::EdgeDuals& edgeDuals, bool costFree) const
{
    GraphSupportInterface& support = *graphModel.graphSupport;
    UsableItems const* usable = usableItemsOf(*graphModel.graph);
    if (usable == nullptr || !usable->exact)
    {
        support.setDuals(vertexDuals, edgeDuals, costFree);
        return;
    }
    // The marks came from many distinct ends walked at once. A dual on an item that they hold but
    // no walk uses changes no reduced cost, and matters only where it leaves the usual factor's
    // range: it would lower the call's resolution, or refuse the model. Only then are the items
    // marked exactly (once per solve, each distinct end walked on its own).
    try
    {
        support.setDuals(vertexDuals, edgeDuals, costFree);
        if (graphModel.graph->pricingFactor >= GraphInterface::scaleFactor)
            return;
    }
    catch (std::domain_error const&)
    {
        // Refused at every factor; the exact marks may leave out the item that was.
    }
    dropUnusableItems(usable->exactMarks(limits_->deadline()), vertexDuals, edgeDuals);
    support.setDuals(vertexDuals, edgeDuals, costFree);
}
}  // namespace zerbin
