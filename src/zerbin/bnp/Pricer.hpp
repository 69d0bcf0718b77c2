#pragma once

#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Timer.hpp"
#include "model/WalkItems.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/PricingPath.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zerbin
{
class GraphSupportInterface;

/// Batched parallel pricing of the graph models of a solve: turns the duals of the master LP into
/// vertex, edge and target duals of every graph model, runs the graph models' pricing solvers in
/// batches on the first worker pool, round-robin from where the previous call stopped, and returns
/// the paths of least reduced cost. Graph models whose last exact pricing found nothing are skipped
/// until a whole call finds nothing. Each column-generation loop (Master) owns one by value.
///
/// The pricing calls of a solve end at its TimeLimit: a call cut short by it returns no paths and
/// marks the pricer interrupted(), which column generation must not read as "no path exists".
class Pricer
{
public:
    /// The dual of one LP row, keyed by the row's pool index.
    struct RowDual
    {
        unsigned rowIndex;
        double dual;
    };

    /// The pricing level; only Exact is ever asked for.
    enum class HeuristicLevel : std::uint8_t
    {
        Exact = 3
    };

    /// One returned path: its graph model and the record in that graph model's path list. The
    /// record stays valid until that graph model is priced again.
    struct PricerPath
    {
        model::GraphModelId graphModelId;
        PricingPath* path;
        /// The factor at which the path's reduced cost was scaled (its container's pricingFactor of
        /// the call): paths of containers priced at different factors are compared in the user's units.
        double factor = GraphInterface::scaleFactor;
    };

    /// Without a deadline the pricing calls are not cut short.
    Pricer(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
           std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData);
    /// The pricing calls end at the solve's deadline, which outlives the pricer.
    Pricer(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
           std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
           Deadline const& deadline);
    /// A pricer for a child node: same solve and deadline, no memory of the parent's calls.
    Pricer(Pricer& other);

    Pricer& operator=(Pricer const&) = delete;

    /// The paths to add, least reduced cost first (ties by graph model, target and edges), at most
    /// Pricer_MaxNumVars of them. With costFree (phase I) edge costs and target objective
    /// coefficients are left out. Empty, with interrupted() set, when the time limit cut it short.
    std::vector<PricerPath> solve(std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                                  HeuristicLevel level, bool costFree);

    /// One round-robin pass at one level, on the duals that solve() grouped by graph.
    std::vector<PricerPath> solveLevel(HeuristicLevel level, bool costFree);
    /// Prices the graph models at positions [start, end) (wrapping modulo their number) in parallel.
    void solveBatch(HeuristicLevel level, bool costFree, unsigned start, unsigned end);
    /// Keeps the best paths of every graph model of one batch and appends them to out.
    void transferPaths(std::vector<PricerPath>& out, unsigned start, unsigned end);

    /// Installs the duals of one graph model; the edge costs of a graph container that several
    /// graph models use are written once per call under the container's lock.
    void updateCost(model::GraphModel& graphModel, std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                    bool costFree);
    void updateCost(model::GraphModel& graphModel, std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                    bool costFree, bool writeGraphCosts);

    /// The duals of one call grouped by the graphs and the graph models that their rows hold terms
    /// on, each group in the order of the call's dual list: installing the duals of one graph model
    /// visits only the rows that name it or its graph, so a call costs the rows' own terms rather
    /// than rows times graph models.
    struct DualsByGraph
    {
        /// Per graph id: the row's terms on that graph (none empty) and the row's dual.
        std::vector<std::vector<std::pair<model::LinearGraphExpr const*, double>>> onGraph;
        /// Per graph model id: the row's coefficients per target and the row's dual.
        std::vector<std::vector<std::pair<std::vector<double> const*, double>>> onGraphModel;
        /// Per graph id: the terms on that graph of the rows that count the paths of the Integer and
        /// Binary graph models only (Row::integralPathsOnly), and the row's dual.
        std::vector<std::vector<std::pair<model::LinearGraphExpr const*, double>>> onGraphIntegral;

        /// Groups the duals for the graphs and graph models that `graphModels` price on; entries of
        /// other ids are left out, since no graph model asks for them.
        void assign(std::vector<RowDual> const& duals, DataMapper::RowPool const& rowPool,
                    std::vector<model::GraphModel> const& graphModels);
    };

    [[nodiscard]] bool hasFailedExact(model::GraphModelId id) const;
    [[nodiscard]] bool hasRunExact(model::GraphModelId id) const;
    void setFailedExact(model::GraphModelId id, bool value);
    void setRunExact(model::GraphModelId id, bool value);

    /// With a reach, the calls that follow accept every path of a graph model that prices below zero
    /// by more than reach over the most paths its targets may use (pricingReach), and no less
    /// than pricing_detail::leastAcceptanceMargin units: what they leave out moves the LP's optimum
    /// by at most reach per graph model. Without one, the usual margin
    /// (GraphSupportInterface::exactAcceptanceMargin) again.
    void narrowAcceptance(std::optional<double> reach);
    [[nodiscard]] bool narrowed() const noexcept { return reach_.has_value(); }
    /// How far the LP's optimum may lie above the optimum over every path, by what the last call
    /// left out within the margins: over the graph models, the most paths their targets may use
    /// times the least reduced cost below zero that the margin turned away (0 when none; infinite
    /// where such a path's targets have no upper bound).
    [[nodiscard]] double leftOutReach() const;
    /// The most paths the targets of a graph model may use together (the sum of their upper bounds,
    /// at least 1).
    [[nodiscard]] static double mostPaths(model::GraphModel const& graphModel);
    /// The margin below zero, in the user's units, by which the LP must price a new path of this
    /// graph model under the current acceptance (the column generation's admission test).
    [[nodiscard]] double admissionMargin(model::GraphModel const& graphModel, double usual) const;

    /// Whether the last solve() was cut short by the time limit (its empty result proves nothing).
    [[nodiscard]] bool interrupted() const noexcept { return interrupted_; }
    /// The deadline every pricing call of the solve asks, for pricing run outside solve().
    [[nodiscard]] PricingLimits const* limits() const noexcept { return limits_.get(); }

private:
    /// Tests read the round-robin position through this friend (tests/cpp/bnp/PricerTestAccess.hpp).
    friend struct PricerTestAccess;

    /// A start position (0 to n - 1) when asStart is set, else an end position (1 to n).
    [[nodiscard]] unsigned normaliseIndex(unsigned i, bool asStart) const;
    [[nodiscard]] unsigned numGraphModels() const noexcept { return static_cast<unsigned>(graphModels.size()); }
    [[nodiscard]] unsigned batchSize(unsigned start, unsigned end) const noexcept;
    [[nodiscard]] bool isSharedGraph(GraphInterface const* graph) const;
    /// Whether the graph models on this container get different edge duals in the current call (a
    /// row on the integral paths alone, beside a continuous graph model): each one then writes the
    /// container's costs for itself and prices under the container's lock of the call.
    [[nodiscard]] std::mutex* splitLock(GraphInterface const* graph) const;
    // Prices one graph model (the body of one pool task of a batch); false when it was skipped.
    bool solveOne(model::GraphModel& graphModel, HeuristicLevel level, bool costFree);
    /// The items of a graph container that some walk of its graph models may use: edges by id, and
    /// vertices whose terms such a walk pays. Where many distinct ends were walked at once the marks
    /// may hold more than the walks use; the exact marks are then made once a dual on such an item
    /// could matter (exactMarks).
    struct UsableItems
    {
        struct Marks
        {
            std::vector<char> edges;
            std::vector<char> vertices;
        };
        /// What the exact marks of a container are made from, and the marks once made.
        struct Exact
        {
            GraphSupportInterface const* support = nullptr;
            std::vector<model::WalkItemEnds> ends;
            std::once_flag made;
            Marks marks;
        };
        Marks marks;
        /// Null where `marks` are exact.
        std::shared_ptr<Exact> exact;

        /// The exact marks, made on the first call (walking every distinct end on its own, reading
        /// `deadline`); safe to call from several pricing tasks at once.
        [[nodiscard]] Marks const& exactMarks(Deadline const* deadline) const;
    };
    using UsableByGraph = std::unordered_map<GraphInterface const*, UsableItems>;
    /// Finds the usable items of every container, once for the graph models of the solve.
    void ensureUsableItems();
    /// The usable items of a container; null where some graph model on it cannot tell.
    [[nodiscard]] UsableItems const* usableItemsOf(GraphInterface const& graph) const;
    /// Drops the duals of the items that no walk of the container's graph models can use: they
    /// would change no path's reduced cost, and one too large to scale would refuse the model.
    static void dropUnusableItems(UsableItems::Marks const& usable, model::VertexDuals& vertexDuals,
                                  model::EdgeDuals& edgeDuals);
    /// Writes the container's reduced costs for these duals (those of unusable items dropped by the
    /// marks). Where the marks may hold items that no walk uses and the duals do not fit the usual
    /// factor, the duals are dropped again by the exact marks and written anew, so that a dual on an
    /// item no walk uses never sets the call's factor nor refuses the model.
    void setGraphDuals(model::GraphModel& graphModel, model::VertexDuals& vertexDuals, model::EdgeDuals& edgeDuals,
                       bool costFree) const;
    /// updateCost on the duals of the current call, grouped once per call.
    void updateCost(model::GraphModel& graphModel, DualsByGraph const& grouped, bool costFree);
    void updateCost(model::GraphModel& graphModel, DualsByGraph const& grouped, bool costFree, bool writeGraphCosts);

    Logger& logger;
    Settings& settings;
    concurrency::ThreadPool& pool;
    std::vector<model::GraphModel>& graphModels;
    std::vector<model::GraphData>& graphData;
    unsigned nextStart = 0;
    std::vector<bool> failedExact;
    std::vector<bool> runExact;
    mutable std::shared_mutex failedExactMutex;
    mutable std::shared_mutex runExactMutex;
    bool retryFailedExact = false;
    /// The deadline of the solve, shared with the pricers of child nodes.
    std::shared_ptr<PricingLimits> limits_;
    bool interrupted_ = false;
    /// The reach of narrowAcceptance, while one is set.
    std::optional<double> reach_;
    /// The acceptance margin of the graph model in scaled units at the factor of its current call.
    [[nodiscard]] double acceptanceMarginOf(model::GraphModel const& graphModel) const;

    // Per call: graph containers that more than one enabled graph model prices on, and which
    // positions of the current batch were actually priced.
    std::unordered_set<GraphInterface const*> sharedGraphs;
    /// Per call: the containers that a continuous graph model prices on, and of them those whose
    /// graph models get different edge duals, each with the lock its graph models price under.
    std::unordered_set<GraphInterface const*> continuousGraphs;
    std::unordered_map<GraphInterface const*, std::unique_ptr<std::mutex>> splitGraphs;
    std::vector<char> pricedInBatch;
    /// The duals of the current call by graph and graph model.
    DualsByGraph dualsByGraph;
    /// Usable items per container (shared with the pricers of child nodes), and the number of graph
    /// models they were found for. Containers where some graph model cannot tell are left out.
    std::shared_ptr<UsableByGraph const> usableItems_;
    std::size_t usableItemsModels_ = 0;
    /// The rows that installing duals has read, over all calls: tests check that a call reads the
    /// rows naming each graph model, not every row once per graph model.
    std::atomic<std::uint64_t> dualRowsRead{0};
};
}  // namespace zerbin
