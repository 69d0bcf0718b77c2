/*
 * Builds a resource-general labelling instance whose rules and vertex layout are derived at run
 * time from the resources of the user graph. createGraph first rebuilds the hard and update rule
 * lists and the dominance types from the resources, then lays out each vertex value and edge
 * consumption vector in the same resource order, so the slot indices stored in the rules match the
 * values written. createGraphModel hands those lists, held by reference, to the label-setting
 * pricer, so it relies on createGraph having run for the graph first. Resources bounded per edge
 * are refused in both passes.
 */
#include "instance/General.hpp"

#include "instance/Factory.hpp"
#include "instance/LabellingGraphModel.hpp"
#include "model/DeadlineMeter.hpp"

#include <stdexcept>
#include <string>

namespace zerbin::instance
{
namespace
{
[[noreturn]] void refuseEdgeBounds()
{
    throw std::invalid_argument("Resources bounded per edge are not supported; give the bounds per vertex or "
                                "globally");
}
}  // namespace

// hardRules and updateRules are tuples of references bound to the two list members initialised
// just before them, so rules appended later by createAdditionalResources reach the pricer through
// them.
General::General(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading)
    : hardRuleList{.rules = {}, .name = "hard"}, updateRuleList{.rules = {}, .name = "update"},
      hardRules(hardRuleList), updateRules(updateRuleList), logger(&logger), settings(&settings),
      pool(&pool), multithreading(multithreading)
{
}

void General::deriveBackwardDominance()
{
    // Cleared first so a second call rebuilds the list instead of appending to it; each forward
    // type is mirrored in order, so index k of both lists belongs to resource k.
    DominanceTypesBackward.clear();
    for (auto d : DominanceTypesForward)
        DominanceTypesBackward.push_back(mirrored(d));
}

void General::createAdditionalResources(IGraph const& graph)
{
    hardRuleList.rules.clear();
    updateRuleList.rules.clear();
    DominanceTypesForward.clear();
    // k counts resources, p is the next free slot of the vertex value and q the next free slot of
    // the edge consumption vector; these must advance exactly as createGraph writes the values.
    // Example: global-bound edge-consumption, then vertex-bound vertex-consumption, then
    // global-bound vertex-consumption give a VE window in vertex slots 0 and 1 with edge slot 0, a
    // VV rule on slots 2, 3 and 4, and a GV rule with consumption 5 and bound 6.
    std::size_t k = 0;
    std::size_t p = 0;
    std::size_t q = 0;
    bool first = true;
    for (auto const& r : graph.resources)
    {
        if (Factory::isEdgeBound(r))
            refuseEdgeBounds();
        std::string const index = std::to_string(k);
        // The first resource always takes the VE branch whatever its consumption kind, since
        // createGraph charges its vertex consumption on the tail's out-edges.
        if (!first && Factory::isVertexConsumption(r) && Factory::isGlobalBound(r))
        {
            hardRuleList.rules.emplace_back(
                HardBoundRuleGV{.resource = k, .consumptionIndex = p, .boundIndex = p + 1, .name = "hardGV" + index});
            updateRuleList.rules.emplace_back(UpdateBoundRuleGV{
                .resource = k, .consumptionIndex = p, .boundIndex = p + 1, .name = "updateGV" + index});
            p += 2;
        }
        else if (!first && Factory::isVertexConsumption(r))
        {
            hardRuleList.rules.emplace_back(HardWindowRuleVV{.resource = k,
                                                             .consumptionIndex = p,
                                                             .lowerIndex = p + 1,
                                                             .upperIndex = p + 2,
                                                             .name = "hardVV" + index});
            updateRuleList.rules.emplace_back(UpdateWindowRuleVV{.resource = k,
                                                                 .consumptionIndex = p,
                                                                 .lowerIndex = p + 1,
                                                                 .upperIndex = p + 2,
                                                                 .name = "updateVV" + index});
            p += 3;
        }
        else
        {
            hardRuleList.rules.emplace_back(HardWindowRuleVE{.resource = k,
                                                             .lowerIndex = p,
                                                             .upperIndex = p + 1,
                                                             .consumptionIndex = q,
                                                             .name = "hardVE" + index});
            updateRuleList.rules.emplace_back(UpdateWindowRuleVE{.resource = k,
                                                                 .lowerIndex = p,
                                                                 .upperIndex = p + 1,
                                                                 .consumptionIndex = q,
                                                                 .name = "updateVE" + index});
            p += 2;
            q += 1;
        }
        // Every resource is compared with LessEqual in the forward direction.
        DominanceTypesForward.push_back(DominanceType::LessEqual);
        ++k;
        first = false;
    }
    numResources = k;
    deriveBackwardDominance();
}

std::unique_ptr<GraphInterface> General::createGraph(IGraph const& graph, Deadline const& deadline)
{
    createAdditionalResources(graph);
    DeadlineMeter meter(deadline);
    meter.read();
    auto const& resources = graph.resources;
    std::size_t const n = graph.vertices.size();
    auto reserved = reserveVertexRecords<Graph>(n);
    std::vector<Graph::vertex_descriptor_type> vertices(n);
    for (std::size_t v = 0; v < n; ++v)
    {
        meter.step();
        VertexValue value;
        bool first = true;
        for (auto const& r : resources)
        {
            if (Factory::isEdgeBound(r))
                refuseEdgeBounds();
            // A global bound is read from index 0 of lbs and ubs, a vertex bound from index v.
            std::size_t const at = Factory::isGlobalBound(r) ? 0 : v;
            if (first || !Factory::isVertexConsumption(r))
            {
                value.push_back(r.lbs[at]);
                value.push_back(r.ubs[at]);
            }
            else
            {
                value.push_back(r.consumption[v]);
                // A global bound keeps only its upper bound, matching the single boundIndex of the
                // GV rule; a vertex bound keeps lower then upper after the consumption, matching
                // the VV rule.
                if (!Factory::isGlobalBound(r))
                    value.push_back(r.lbs[at]);
                value.push_back(r.ubs[at]);
            }
            first = false;
        }
        vertices[v] = {static_cast<unsigned>(v), std::move(value)};
    }
    std::vector<Graph::edge_descriptor_type> edges(graph.edges.size());
    for (auto const& edge : graph.edges)
    {
        meter.step();
        auto const e = static_cast<std::size_t>(edge.id);
        std::vector<int> consumption;
        bool first = true;
        for (auto const& r : resources)
        {
            // Edge-consumption resources contribute their value at the edge id; a first resource
            // with vertex consumption contributes its tail's consumption instead, and later
            // vertex-consumption resources add nothing here because their consumption sits in the
            // vertex value.
            if (!Factory::isVertexConsumption(r))
                consumption.push_back(r.consumption[e]);
            else if (first)
                consumption.push_back(r.consumption[static_cast<std::size_t>(edge.source)]);
            first = false;
        }
        // As in the vertex loop, each descriptor is written at the slot of its edge id, which also
        // indexes costs.
        edges[e] = {static_cast<unsigned>(edge.source), static_cast<unsigned>(edge.target),
                    EdgeData{static_cast<unsigned>(e), std::move(consumption), 0, graph.costs[e]}};
    }
    auto container = std::make_unique<Graph>(edges, vertices, static_cast<model::GraphId>(graph.id), false, &meter);
    container->vertexMemory = std::move(reserved);
    return container;
}

model::GraphModel General::createGraphModel(GraphInterface& graph, model::GraphModelId id,
                                            model::Variable::Domain domain, model::VertexId source,
                                            std::vector<model::VertexId>&& targets, std::vector<double>&& obj,
                                            std::vector<double>&& lb, std::vector<double>&& ub)
{
    // The two searches of this pricer run one after the other; only the preprocessor may split.
    return makeLabellingGraphModel<Graph>(*logger, *pool, graph, id, domain, source, std::move(targets),
                                          std::move(obj), std::move(lb), std::move(ub), 0,
                                          multithreading, [this](auto& support) {
                                              return makeBasicPush<Graph, GeneralLabel>(
                                                  *logger, *pool, support, hardRules, updateRules,
                                                  DominanceTypesForward, DominanceTypesBackward, numResources,
                                                  false);
                                          });
}
}  // namespace zerbin::instance
