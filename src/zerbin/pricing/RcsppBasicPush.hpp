#pragma once

// The bidirectional label-setting pricer (one-resource instance types, General, the bucket pricer's
// fallback), after Righini & Salani 2006: its class here; its set-up and label memory in
// RcsppBasicPushSetup.hpp, the growth of resources along cycles in RcsppBasicPushGrowth.hpp, the
// two searches in RcsppBasicPushSearch.hpp, the join in RcsppBasicPushSplice.hpp and the search
// that excludes walks in RcsppBasicPushExclusion.hpp.

#include "concurrency/FanOut.hpp"
#include "concurrency/ThreadPool.hpp"
#include "concurrency/TwoHalves.hpp"
#include "model/GraphSourceTargets.hpp"
#include "pricing/Direction.hpp"
#include "pricing/ExcludedWalks.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/LabelStorage.hpp"
#include "pricing/PathCost.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/RcsppInterface.hpp"
#include "pricing/RuleAnalysis.hpp"
#include "pricing/Rules.hpp"
#include "pricing/StallingCycles.hpp"
#include "pricing/WalkCheck.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace zerbin
{
class Logger;

/// Bidirectional label-setting pricer of the one-resource instance types and of General: a forward
/// search from the source and a backward search from the sink (the single target), each taking its
/// labels from a heap in resource-0 order and keeping in per-vertex label stores every label that
/// no stored label dominates; the forward search stops extending at the split value of resource 0,
/// the backward search below it. splice() then joins forward and backward labels across every edge
/// and stores the paths of negative reduced cost (one scaled unit below zero, pricing_detail::acceptsPath).
///
/// Graph: a bidirect_dynamic_graph whose vertex values and edge consumptions the rules index.
/// Label: Label1 (one resource) or LabelGeneral (resource vector). HardRules / UpdateRules: tuples of
/// references to rule records (or to a HardRuleVector / UpdateRuleVector).
///
/// Paths leave the source once and reach the sink once: edges into the source and out of the sink
/// are not used (GraphSupport::cutAtEnds), as on a graph the preprocessor has reduced.
///
/// Exactness guards beyond the plain algorithm: vertex windows are read
/// from one copy (the out-adjacency values); vertices with an empty window are not entered; when
/// resource 0 can shrink along an edge (negative consumption) the search runs forward only and
/// splicing drops its order-based early breaks; a search that closes a cycle of negative reduced
/// cost along which no bounded resource grows refuses the call with std::domain_error when some walk
/// that keeps every rule can go round that cycle without end on its way to the sink (the pricing
/// problem is unbounded), and otherwise drops the label that closed it (no such walk reaches the
/// sink from there); at initialize(), a graph with shrinking consumptions and a cycle along which
/// resource 0 does not grow in total is refused.
///
/// Limits: each search and each join task counts its work; every few thousand units it asks the
/// solve's deadline (DeadlineReached once it has passed) and charges the new labels and paths
/// against the label-memory budget (std::bad_alloc beyond it). A call that ends so drops its labels.
/// The paths returned, their order and the work counted are the same on any number of threads.
///
/// Speed: a label that a label already queued at its vertex dominates is never queued; heap entries
/// carry their keys; splicing skips a backward label when the running minimum cost of the forward
/// labels it can meet cannot beat the cut-off.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules = std::tuple<>,
          class UpdateRules = std::tuple<>>
class RcsppBasicPush : public RcsppInterface
{
public:
    using Store = LabelStorage<Label, DominanceTypes, StableRow<Label>>;
    static constexpr std::size_t targetIdIndex_ = 0;
    /// Tasks the join is dealt out to, whatever the number of workers: a fixed partition keeps the
    /// work counted the same on every machine.
    static constexpr std::size_t spliceTasks = 16;
    /// Blocks of the join between two reads of the deadline: handing a block to the pool costs tens
    /// of microseconds, so on a long path a read every 64 blocks comes every few milliseconds.
    static constexpr std::size_t spliceBlocksPerDeadlineRead = 64;

    RcsppBasicPush(Logger& logger, concurrency::ThreadPool& pool, GraphSupport<Graph>& graphSupport,
                   HardRules hardRules, UpdateRules updateRules, DominanceTypes const& dominanceTypesForward,
                   DominanceTypes const& dominanceTypesBackward, std::size_t numResources, bool multiThreading)
        : logger(logger), pool(pool), graphSupport(graphSupport), graph(*graphSupport.graph),
          sourceTargets(graphSupport.sourceTargets), bestCost(graphSupport.bestCost),
          labelBound(graphSupport.bestCost.load()), hardRules(hardRules), updateRules(updateRules),
          dominanceTypesForward(dominanceTypesForward), dominanceTypesBackward(dominanceTypesBackward),
          numResources(Label::isDynamic ? numResources : Label::numStaticResources), multiThreading(multiThreading),
          cycles_(graph, graphSupport, this->hardRules, this->updateRules, usable_, this->numResources)
    {
    }

    void solve() override
    {
        initialize();
        clear();
        lastWork_ = 0;
        unsigned const s = source();
        unsigned const t = sink();
        if (!usable_[s] || !usable_[t])
            return;
        try
        {
            searchAndSplice();
        }
        catch (...)
        {
            // Out of time, out of label memory, or a probe over its budget: the labels of this
            // call are of no further use, and a MemoryError should leave the memory free.
            releaseLabels();
            throw;
        }
        // The paths hold edge lists of their own: the labels are of no further use either, and
        // thousands of graph models that each kept theirs until their next call would hold them
        // all at once.
        freeLabels();
    }

    /// The forward search alone, with each label that stands on a prefix of an excluded walk tracked
    /// (RcsppBasicPushExclusion.hpp).
    bool solveExcluding(std::vector<std::vector<unsigned int>> const& excluded, std::size_t targetIndex) override;

    void clearGraphSupport() override { graphSupport.clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return graphSupport.paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return graphSupport.paths; }

    /// Sum of f(edge data) over the edges, as a 64-bit integer (0 for none).
    template <class F> [[nodiscard]] std::int64_t calculateCost(std::vector<unsigned int> const& edges, F const& f) const
    {
        return pricing_detail::sumOverEdges(graph, edges, f);
    }

    /// The edges' costs as the user gave them, never rounded (pricing_detail::originalCost).
    [[nodiscard]] double calculateOriginalCost(std::vector<unsigned int> const& edges) const override
    {
        return pricing_detail::originalCost(graph, edges);
    }

    /// The index is ignored: the pricer has one target, whose dual of the current call counts.
    [[nodiscard]] std::int64_t calculateReducedCost(std::vector<unsigned int> const& edges, std::size_t) const override
    {
        return calculateCost(edges, [](auto const& value) { return value.reducedCost; }) - targetDual;
    }

    [[nodiscard]] bool acceptsWalk(std::vector<unsigned int> const& edges, std::size_t) const override
    {
        return pricing_detail::walkPassesRules<Label>(graph, graphSupport, hardRules, updateRules, source(), sink(),
                                                      edges, numResources);
    }

    [[nodiscard]] bool repeatsFreely(std::vector<unsigned int> const& edges, std::size_t begin,
                                     std::size_t end) const override
    {
        return pricing_detail::closedPartRepeats<Label>(graph, hardRules, updateRules, source(), edges, begin, end,
                                                        numResources);
    }

    /// Once per pricer (RcsppBasicPushSetup.hpp): checks the rules against the graph, finds the
    /// vertices a walk can pass, charges and sizes their stores, analyses growth and sets the split.
    void initialize() override;

    [[nodiscard]] bool haveResources() const override { return true; }

    /// Empties the per-call state and takes this call's cut-off and target dual.
    void clear()
    {
        clearStores();
        for (auto& labels : forwardLabels)
            labels.clear();
        for (auto& labels : backwardLabels)
            labels.clear();
        memory_.release();
        tracked_.clear();
        labelBound.store(bestCost.load(std::memory_order_relaxed), std::memory_order_relaxed);
        targetDual = graphSupport.getTargetDual(0);
    }

    /// Limits the work of a call to `units` (counted, so the outcome never depends on timing): each
    /// search gets half, and the splice tasks share what the searches left; a call over its share
    /// throws WorkBudgetSpent. None by default.
    void setWorkBudget(std::optional<std::uint64_t> units) { workBudget_ = units; }
    /// Work counted in the last call: labels created and read over edges, stores scanned by
    /// dominance tests, pairs joined. The same for the same graph and duals, whatever the threads.
    [[nodiscard]] std::uint64_t lastWork() const noexcept { return lastWork_; }

    /// Joins forward and backward labels across every edge and stores the accepted paths: the
    /// paths, and their order, that joining the vertices one after another in id order stores.
    void splice();

    Logger& logger;
    concurrency::ThreadPool& pool;
    GraphSupport<Graph>& graphSupport;
    Graph& graph;
    model::GraphSourceTargets& sourceTargets;
    std::atomic<std::int64_t>& bestCost;
    std::atomic<std::int64_t> labelBound;
    std::int64_t targetDual = 0;
    int split = 0;
    std::mutex pathMutex;
    HardRules hardRules;
    UpdateRules updateRules;
    /// The label stores and lists below are indexed by a vertex's slot (slotOf), not its id.
    std::vector<Store> forwardStorage;
    std::vector<Store> backwardStorage;
    std::vector<StableRow<Label>> forwardLabels;
    std::vector<StableRow<Label>> backwardLabels;
    /// Per vertex and direction, every label queued in the current call: a new label that one of
    /// them dominates is never queued (the dominating label leaves the heap first and is stored,
    /// or is itself dominated or cut, and so would the new one be). Only their costs and resources
    /// are kept (no label copy). Measured on the Solomon pricing graphs, this pre-test makes label
    /// setting two to three times faster than testing against the settled labels alone.
    std::vector<Store> forwardQueued;
    std::vector<Store> backwardQueued;
    DominanceTypes const& dominanceTypesForward;
    DominanceTypes const& dominanceTypesBackward;
    std::size_t numResources;
    bool multiThreading;
    bool initialized = false;

private:
    /// Tests read the label memory held (tests/cpp/pricing/PricingLimitsTest.cpp) through this friend.
    template <class Pricer> friend struct RcsppBasicPushTestAccess;

    using Owner = rules_detail::Resource0Owner;

    [[nodiscard]] unsigned source() const { return static_cast<unsigned>(sourceTargets.source); }
    /// The slot of a vertex in the stores, lists and join lists: its place among the vertices a
    /// walk can pass, or the last slot (always empty) for any other vertex.
    [[nodiscard]] std::uint32_t slotOf(unsigned v) const noexcept { return slot_[v]; }
    [[nodiscard]] unsigned sink() const { return static_cast<unsigned>(sourceTargets.targets.front()); }

    static void lowerTo(std::atomic<std::int64_t>& bound, std::int64_t value) noexcept
    {
        std::int64_t current = bound.load(std::memory_order_relaxed);
        while (value < current && !bound.compare_exchange_weak(current, value, std::memory_order_relaxed))
        {
        }
    }

    template <class V> [[nodiscard]] int windowLower(V const& vals) const
    {
        if (owner_.kind == Owner::Kind::WindowVE || owner_.kind == Owner::Kind::WindowVV)
            return static_cast<int>(vals[owner_.lowerIndex]);
        return 0;
    }

    /// Throws std::logic_error when a rule names a resource, vertex value or consumption beyond
    /// what the labels and the graph hold.
    void validateRuleIndices() const;

    /// Finds whether resource 0 can shrink along an edge, and which edges of the graph may lie on
    /// cycles along which no bounded resource grows ("stalling" cycles). Labels may run round such a
    /// cycle forever once its reduced cost is negative, so the searches watch labels made over these
    /// edges; with shrinking consumptions a cycle along which resource 0 does not grow in total is
    /// refused here.
    void analyseGrowth();

    /// Usable vertices that a source-to-sink walk can pass: reached from the source and reaching
    /// the sink over the edges the searches take (GraphSupport::cutAtEnds).
    std::vector<char> onRoutes() const;
    /// Bytes per vertex id of what initialize() sizes by the graph: the usable flag, the slot and
    /// the graph support's step sizes.
    [[nodiscard]] static constexpr std::size_t bytesPerVertexId() noexcept
    {
        return sizeof(char) + sizeof(std::uint32_t) + sizeof(int);
    }
    /// Bytes per vertex a walk can pass: four label stores, two label lists, the per-vertex lists of
    /// the join and the vertex's place in the list of such vertices.
    [[nodiscard]] static constexpr std::size_t bytesPerVertexOnRoute() noexcept
    {
        return 4 * sizeof(Store) + 2 * sizeof(StableRow<Label>) + 3 * sizeof(std::vector<int>) + sizeof(unsigned);
    }

    /// For a label `next` made from `stored` over a stalling edge: true when it closes a cycle of
    /// negative reduced cost (an earlier label of its chain sits at its vertex with the same values)
    /// that no walk can exploit, so that it leads nowhere; throws std::domain_error when some walk can
    /// go round that cycle without end and reach the sink (the pricing problem is unbounded).
    template <Direction D> bool closesHarmlessCycle(Label const& stored, Label const& next);
    /// Whether a cycle (edge ids) costs less than zero summed edge by edge at the usual factor, as
    /// the searches priced it there: a call priced finer sees the least saving of a cycle, and the
    /// dual noise of a cycle that costs nothing, where the usual unit saw none.
    [[nodiscard]] bool paysAtUsualUnit(std::vector<unsigned> const& cycle) const;

    /// Per edge id: the edge may lie on a stalling cycle.
    std::vector<char> stallingEdge_;

    /// Resource-0 value that divides the searches: the middle of the source's lower and the sink's
    /// upper value. Without an owner of resource 0, or when resource 0 can shrink, the forward
    /// search does all the work.
    void setSplit();

    /// Heap entry: the keys of the order held inline, so that heap operations do not chase label
    /// pointers (only General's ties on later resources read the labels).
    struct HeapEntry
    {
        int r0;
        std::int64_t cost;
        Label* label;
    };

    template <Direction D> struct HeapOrder
    {
        bool operator()(HeapEntry const& a, HeapEntry const& b) const noexcept
        {
            // std heaps keep the largest element on top; "less" means "taken later".
            if (a.r0 != b.r0)
                return D == Direction::Forward ? a.r0 > b.r0 : a.r0 < b.r0;
            if (a.cost != b.cost)
                return a.cost > b.cost;
            if constexpr (Label::isDynamic)
                for (std::size_t i = 1; i < a.label->resources.size(); ++i)
                    if (a.label->resources[i] != b.label->resources[i])
                        return D == Direction::Forward ? a.label->resources[i] > b.label->resources[i]
                                                       : a.label->resources[i] < b.label->resources[i];
            return false;
        }
    };

    /// Both searches (in parallel with multithreading), then the join.
    void searchAndSplice()
    {
        WorkMeter forwardMeter(graphSupport.limits, &memory_, bytesPerLabel());
        WorkMeter backwardMeter(graphSupport.limits, &memory_, bytesPerLabel());
        std::optional<std::uint64_t> const half =
            workBudget_ ? std::optional<std::uint64_t>(*workBudget_ / 2) : std::nullopt;
        forwardMeter.setBudget(half);
        backwardMeter.setBudget(half);
        bool const parallel = multiThreading && !pool.isWorkerThread() && excluded_ == nullptr;
        if (excluded_ != nullptr)
        {
            search<Direction::Backward>(backwardMeter);
            search<Direction::Forward, true>(forwardMeter);
        }
        else if (parallel)
            concurrency::runBothHalves(pool, [&] { search<Direction::Forward>(forwardMeter); },
                                       [&] { search<Direction::Backward>(backwardMeter); });
        else
        {
            search<Direction::Backward>(backwardMeter);
            search<Direction::Forward>(forwardMeter);
        }
        lastWork_ = forwardMeter.total() + backwardMeter.total();
        splice();
    }

    /// Empties the settled and queued label stores of both searches.
    void clearStores() noexcept;

    /// Drops every label of the call and returns their memory.
    void releaseLabels() noexcept;

    /// Drops every label of the call and frees the rows that held them, so that a pricer holds
    /// label memory only while it prices.
    void freeLabels() noexcept;

    /// Memory of one queued label: its copy in the list, its heap entry and its keys in the queued store,
    /// and, once settled, its store copy with its keys (resource vectors of General on the heap).
    [[nodiscard]] std::size_t bytesPerLabel() const noexcept
    {
        std::size_t const keys = sizeof(std::uint64_t) + sizeof(int) * numResources;
        std::size_t const vectors = Label::isDynamic ? 2 * (sizeof(int) * numResources + 16) : 0;
        return 2 * sizeof(Label) + sizeof(HeapEntry) + 2 * keys + vectors;
    }

    /// One search: the label stores and lists of its direction, its split value, the sink, its heap,
    /// the scratch label that extensions are built in, and the work counted since its last report
    /// to the meter (kept here, which keeps the meter out of the loop over the edges).
    struct SearchState
    {
        SearchState(std::vector<Store>& stores, std::vector<StableRow<Label>>& lists,
                    std::vector<Store>& queuedStores, std::vector<std::int64_t> const& completion,
                    std::int64_t splitValue, unsigned sink)
            : stores(stores), lists(lists), queuedStores(queuedStores), completion(completion),
              splitValue(splitValue), sink(sink)
        {
        }

        /// The completion bound at a vertex; none (a bound that never cuts) where preprocessing never
        /// ran, which left the bounds unsized.
        [[nodiscard]] std::int64_t completionAt(unsigned v) const noexcept
        {
            return completion.empty() ? GraphSupportInterface::minCost : completion[v];
        }

        std::vector<Store>& stores;
        std::vector<StableRow<Label>>& lists;
        std::vector<Store>& queuedStores;
        std::vector<std::int64_t> const& completion;
        std::int64_t splitValue;
        unsigned sink;
        std::vector<HeapEntry> heap;
        Label scratch;
        std::uint64_t units = 0;
        std::uint64_t kept = 0;
    };

    /// One search, the labels taken from its heap in order (RcsppBasicPushSearch.hpp). Tracking:
    /// the forward search of solveExcluding, which keeps labels on prefixes of excluded walks out
    /// of the stores (ExcludedWalks).
    template <Direction D, bool Tracking = false> void search(WorkMeter& meter);
    /// Queues the search's first label: at the source going forward, at the sink going backward.
    template <Direction D, bool Tracking> void seed(SearchState& state);
    /// A label taken from the heap, stored at its vertex unless cut off or dominated (then null).
    template <bool Tracking>
    [[gnu::always_inline]] inline Label const* settle(SearchState& state, Label& label, int& node);
    /// Extends a stored label over every edge its search takes from its vertex.
    template <Direction D, bool Tracking>
    [[gnu::always_inline]] inline void extendFrom(SearchState& state, Label const& stored, int node);
    /// Extends a stored label at a vertex of values valsV over one edge to w.
    template <Direction D, bool Tracking, class VertexValues, class EdgeValue>
    [[gnu::always_inline]] inline void extendOver(SearchState& state, Label const& stored, int node,
                                                  VertexValues const& valsV, unsigned w, EdgeValue const& value);

    template <class R, class V, class E>
    bool passesHard(Direction d, R const& r, V const& v, V const& w, E const& edge) const noexcept
    {
        return passesAll(hardRules, d, r, v, w, edge);
    }

    /// One splice task: a running cut-off of its own (it starts from the call's cut-off and falls
    /// with the paths this task accepts) and the work meter of its thread.
    struct SpliceScope
    {
        std::int64_t cut;
        WorkMeter meter;
    };

    /// A path a join task keeps: its labels, so that only the paths the merge keeps are spelt out
    /// as edge lists.
    struct FoundPath
    {
        std::int64_t cost;           // scaled, without the target dual
        Label const* forward;        // the forward part (at the sink: the whole path)
        Label const* backward;       // the backward part; null at the sink
        unsigned int edge;           // the joining edge (unused at the sink)
    };

    /// Joins at vertex a; accepted paths go to found_[a], in the order found.
    void spliceVertex(unsigned a, SpliceScope& scope);

    void spliceEdges(unsigned a, SpliceScope& scope);

    /// Accepts a path of numEdges edges when it beats the task's cut-off and its reduced cost passes
    /// the acceptance margin (pricing_detail::acceptsPath).
    void keepPath(unsigned a, SpliceScope& scope, FoundPath const& path, std::size_t numEdges);

    /// The forward stores as flat arrays in walk order, with running minimum costs, for splicing.
    void flattenForward();

    struct FlatLabel
    {
        int r0;
        std::int64_t cost;
        Label const* label;
    };
    std::vector<std::vector<FlatLabel>> forwardFlat_;
    std::vector<std::vector<std::int64_t>> forwardPrefixMin_;
    /// Per vertex: the paths its join accepted in this call (before the merge in vertex order).
    std::vector<std::vector<FoundPath>> found_;
    LabelMemoryCharge memory_;
    /// The per-vertex structure of initialize(), held for the pricer's life.
    ReservedLabelMemory structure_;
    std::optional<std::uint64_t> workBudget_;
    std::uint64_t lastWork_ = 0;
    std::vector<char> usable_;
    /// Per vertex id: its slot (slotOf).
    std::vector<std::uint32_t> slot_;
    /// The vertices a walk can pass, in id order: the join visits these only.
    std::vector<unsigned> onRoute_;
    /// During solveExcluding: the excluded walks, and the trie node of each tracked queued label.
    ExcludedWalks const* excluded_ = nullptr;
    std::unordered_map<Label const*, int> tracked_;
    StallingCycles<Graph, Label, HardRules, UpdateRules> cycles_;
    Owner owner_;
    bool monotone_ = true;
    bool forwardOnly_ = false;
    bool breaks_ = false;
};
}  // namespace zerbin

#include "pricing/RcsppBasicPushSetup.hpp"
#include "pricing/RcsppBasicPushGrowth.hpp"
#include "pricing/RcsppBasicPushSearch.hpp"
#include "pricing/RcsppBasicPushSplice.hpp"
#include "pricing/RcsppBasicPushExclusion.hpp"
