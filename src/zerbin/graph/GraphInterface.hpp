#pragma once

#include "graph/ModelIds.hpp"
#include "pricing/PricingLimits.hpp"

#include <atomic>
#include <cstddef>
#include <ostream>
#include <mutex>
#include <shared_mutex>

namespace zerbin
{
/// The graph container as seen by code that does not know the instance type: the graph's id, the
/// lock and flag that let graph models sharing one container write its reduced costs once per
/// pricing call, counts, edge end points and the factor by which costs become pricing integers.
class GraphInterface
{
public:
    /// The usual factor by which costs and duals become 64-bit pricing integers: the one of every
    /// pricing call whose edge reduced costs it turns into whole numbers exactly. A call with digits
    /// below its unit is priced at a finer one, a call whose reduced costs do not fit at it at a
    /// coarser one (pricingFactor).
    static constexpr int scaleFactor = 1000000;

    GraphInterface(model::GraphId graphId, bool sharedGraph) : graphId(graphId), sharedGraph_(sharedGraph) {}
    GraphInterface(GraphInterface const&) = delete;
    GraphInterface& operator=(GraphInterface const&) = delete;

    virtual ~GraphInterface() = default;

    /// Number of vertex records, removed vertices included.
    [[nodiscard]] virtual std::size_t num_vertices() const = 0;
    /// Number of edge records, removed edges included until the graph is compacted.
    [[nodiscard]] virtual std::size_t num_edges() const = 0;
    /// Tail of an edge (no range check).
    [[nodiscard]] virtual model::VertexId getFromVertex(model::EdgeId edge) const = 0;
    /// Head of an edge (no range check).
    [[nodiscard]] virtual model::VertexId getToVertex(model::EdgeId edge) const = 0;
    /// Always scaleFactor (1000000).
    [[nodiscard]] virtual int getScaleFactor() const = 0;
    /// Debug print of the adjacency of existing vertices.
    virtual std::ostream& print(std::ostream& os) const = 0;

    /// True when several graph models write the reduced costs of this container.
    [[nodiscard]] bool isShared() const noexcept { return sharedGraph_; }

    /// Starts a pricing call: no graph model has written the container's reduced costs yet.
    void startPricingCall()
    {
        std::unique_lock lock(mutex_);
        costsUpdated_ = false;
    }

    /// Runs update(true) for the first graph model of the current pricing call that asks, under the
    /// container's exclusive lock, so that the container's reduced costs are written once per call
    /// and no graph model reads them half-written; every later one runs update(false), unlocked.
    template <class Update> void updateCostsOnce(Update&& update)
    {
        {
            std::shared_lock lock(mutex_);
            if (costsUpdated_)
            {
                lock.unlock();
                update(false);
                return;
            }
        }
        std::unique_lock lock(mutex_);
        if (!costsUpdated_)
        {
            update(true);
            costsUpdated_ = true;
            return;
        }
        lock.unlock();
        update(false);
    }

    /// Index of the graph's record in the network model.
    model::GraphId graphId;
    /// False once the last writing of the reduced costs found none below 0 (written with them, under
    /// the same lock): a shortest-path search may then end as soon as nothing it has left can price.
    bool negativeReducedCosts = true;
    /// The factor by which the reduced costs and target duals of the current pricing call became
    /// pricing integers (written with the reduced costs, under the same lock): scaleFactor where it
    /// turns every edge reduced cost into a whole number, else a power of two (pricing_detail::
    /// pricingFactorFor): finer where the values have digits below a millionth, coarser where they
    /// do not fit at scaleFactor.
    double pricingFactor = scaleFactor;
    /// Set once a search of this container met a partial path whose cost left the range of the finer
    /// factor (a walk round a cycle of negative reduced cost, round after round): from the next
    /// writing on, the container is priced at scaleFactor (or coarser) only.
    std::atomic<bool> usualUnitOnly{false};
    /// The label memory budget's charge for the records sized by the largest vertex id, which the
    /// builder of a solve's container reserves before making them (one vertex numbered in the
    /// hundreds of millions would otherwise fill the machine before the budget is asked), held as
    /// long as the container.
    ReservedLabelMemory vertexMemory;

private:
    /// Guards the once-per-pricing-call reduced-cost update of a shared graph.
    std::shared_mutex mutex_;
    bool sharedGraph_;
    /// Set once the reduced costs of the current pricing call have been written (shared graphs).
    bool costsUpdated_ = false;
};
}  // namespace zerbin
