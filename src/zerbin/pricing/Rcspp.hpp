#pragma once

// The task-scheduled bucket pricer of the two-resource instance types: its class, state and wiring;
// bucket graphs after Sadykov, Uchoa & Pessoa 2021, bidirectional labelling after Righini & Salani 2006.

#include "concurrency/ThreadPool.hpp"
#include "model/GraphSourceTargets.hpp"
#include "pricing/Direction.hpp"
#include "pricing/BucketTally.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/LabelStorage.hpp"
#include "pricing/PathCost.hpp"
#include "pricing/PricingLimits.hpp"
#include "pricing/ProbePolicy.hpp"
#include "pricing/RcsppBasicPush.hpp"
#include "pricing/RcsppInterface.hpp"
#include "pricing/RcsppPolicy.hpp"
#include "pricing/RuleAnalysis.hpp"
#include "pricing/Rules.hpp"
#include "pricing/WalkCheck.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace zerbin
{
class Logger;

/// Task-scheduled bucket pricer of the two-resource instance types (NGVVE, NVEGV).
///
/// Like the label-setting pricer it searches forward from the source and backward from the sink and
/// joins the two searches, but the work is cut into small tasks, one per vertex, per bucket of
/// resource 0 and per kind (forward extension, backward extension, splice), which become ready as
/// soon as the tasks they depend on have finished. The calling thread seeds the search and runs the
/// scheduling loop that releases dependents of finished tasks. Tasks are committed (their dependents
/// released, their paths merged) in the order they became ready, whenever they finish: which
/// direction claims a bucket, which labels are stored and which paths are returned are the same on
/// any number of workers and under any timing. Ready tasks run on the worker pool once they carry
/// enough work on average to be worth handing over (counted, and carried from call to call); tiny
/// tasks run on the scheduling thread itself, where they cost less than a hand-over. Forward and
/// backward search meet wherever they arrive first: each (vertex, bucket) pair is claimed by at most
/// one direction.
///
/// Each call is answered by the task schedule or by label setting, whichever did less counted work
/// when last measured, with probes of the other method paid for by the work of the calls
/// (ProbePolicy).
///
/// Exactness guards beyond the plain schedule:
///  - the bucket step of a vertex is max(1, least resource-0 consumption of its in-edges), which
///    keeps buckets from waiting on each other in both directions in practice, widened where the
///    window would otherwise hold more than maxBucketsPerVertex buckets;
///  - a task that nothing can ever release because nothing lands in it (the first forward bucket or
///    the last backward bucket of a vertex) is ready from the start instead of never;
///  - after the schedule has drained, splice tasks of backward buckets that never ran (their counters
///    were held up by buckets nobody claimed) run on the now complete stores;
///  - if a bucket of a vertex that lies on some source-to-sink route is still unclaimed (buckets that
///    wait on each other, e.g. over cycles that consume nothing of resource 0), the schedule could not
///    progress and paths may be missing: the label-setting pricer finishes the call on the same graph
///    support (it adds only paths cheaper than those already found), so the answer stays exact; as
///    a stall depends only on the grid and the edges, later calls on the same ones go to label
///    setting at once;
///  - a task that throws still reports completion; no further task is started and the first
///    exception is rethrown by solve() once nothing runs any more;
///  - vertices whose windows are empty are never entered (as in the label-setting pricer);
///  - paths leave the source once and reach the sink once (GraphSupport::cutAtEnds); a support that
///    lets walks pass through the ends is priced by label setting, since the schedule lets each end
///    be visited only at the end of a path;
///  - a grid of more than maxGridBuckets buckets is priced by label setting, so that counters for
///    millions of buckets are never allocated.
///
/// Graph: bidirect_dynamic_graph with vertex values std::array<int, 4> whose entries 0 and 1 are the
/// window of resource 0, and edges whose consumption[0] is the resource-0 consumption. Label:
/// Label2. HardRules, SoftRules, UpdateRules, SetupDataRules: tuples of references to rule records
/// (only the hard and update tuples are read).
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules = std::tuple<>>
class Rcspp : public RcsppInterface
{
public:
    using Store = LabelStorage<Label, DominanceTypes, StableRow<Label>>;
    using StoreIterator = typename Store::const_iterator;
    using EdgeValue = typename Graph::edge_value_type;
    using VertexValue = typename Graph::vertex_value_type;
    using Fallback = RcsppBasicPush<Graph, Label, DominanceTypes, HardRules, std::tuple<>, UpdateRules>;
    static constexpr std::size_t targetIdIndex_ = 0;
    /// Largest number of (vertex, bucket) pairs of one call that the task schedule takes on; a grid
    /// beyond it (windows of millions of values in steps of 1) is priced by label setting instead.
    static constexpr std::size_t maxGridBuckets = std::size_t{1} << 22;
    /// Most buckets of one vertex: a wider window gets wider buckets.
    static constexpr std::int64_t maxBucketsPerVertex = 1024;
    /// Work counted for each bucket task beyond its labels: releasing dependents over every edge of
    /// the vertex, claiming, queueing.
    static constexpr std::uint64_t taskWork = 128;
    /// Mean counted work per task from which tasks go to the pool rather than run on the thread
    /// that schedules them: well above the cost of handing a task to a worker and back.
    static constexpr std::uint64_t pooledTaskWork = 16000;

    enum class TaskType : std::int32_t
    {
        Forward = 0,
        Backward = 1,
        Splice = 3
    };

    struct Task
    {
        unsigned vertex = 0;
        int value = 0;
        TaskType kind = TaskType::Forward;
    };

    /// What the last solve() did, for tests and benchmarks.
    struct Statistics
    {
        std::uint64_t tasks = 0;          // bucket tasks run in the last call
        std::uint64_t lateSplices = 0;    // splice tasks run after the schedule drained
        bool fellBack = false;            // the last call was answered by the label-setting pricer
        bool chosenLabelSetting = false;  // ... because it did less work when last measured
        bool probe = false;               // the last call tried the method not in use
        bool probeSpent = false;          // ... which ran over its budget and was abandoned
        std::uint64_t probeBudget = 0;    // ... the work it was allowed
        std::uint64_t probeWork = 0;      // ... and the work it counted (past the budget: abandoned)
        std::uint64_t work = 0;           // work counted by the method that answered the last call
        std::uint64_t preparationWork = 0;  // ... of it, counting the schedule's dependencies
        double preparationSeconds = 0.0;    // ... and its seconds (for benchmarks; nothing reads them)
        std::uint64_t fallbacks = 0;      // calls answered by the label-setting pricer so far
        std::uint64_t probes = 0;         // probes so far
        TallyRecord tally;                // what the last call adds to the process's tally
    };

    /// multiThreading: whether label setting, where it answers, runs its two halves and its join on
    /// the pool (the setting Pricer_MultiThreading); the bucket tasks go by their work. policy: the
    /// choices fixed in place of the pricer's own (none by default).
    Rcspp(Logger& logger, concurrency::ThreadPool& pool, GraphSupport<Graph>& graphSupport, HardRules hardRules,
          SoftRules softRules, UpdateRules updateRules, SetupDataRules setupDataRules,
          DominanceTypes const& dominanceTypesForward, DominanceTypes const& dominanceTypesBackward,
          bool multiThreading = true, RcsppPolicy policy = {})
        : logger(logger), pool(pool), support(graphSupport), graph(*graphSupport.graph),
          sourceTargets(graphSupport.sourceTargets), bestCost(graphSupport.bestCost), hardRules(hardRules),
          softRules(softRules), updateRules(updateRules), setupDataRules(setupDataRules),
          lastForwardBucket(graph.num_vertices()), dominanceTypesForward(dominanceTypesForward),
          dominanceTypesBackward(dominanceTypesBackward), multiThreading_(multiThreading), policy_(std::move(policy))
    {
    }

    Rcspp(Rcspp const&) = delete;
    Rcspp& operator=(Rcspp const&) = delete;

    ~Rcspp() override = default;

    void solve() override;
    void clearGraphSupport() override { support.clear(); }
    [[nodiscard]] std::vector<PricingPath> const& getPaths() const override { return support.paths; }
    [[nodiscard]] std::vector<PricingPath>& getPaths() override { return support.paths; }
    void setupData() override {}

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

    void initialize() override;
    [[nodiscard]] bool haveResources() const override { return true; }
    [[nodiscard]] bool acceptsWalk(std::vector<unsigned int> const& edges, std::size_t) const override
    {
        return pricing_detail::walkPassesRules<Label>(graph, support, hardRules, updateRules, source(), sink(),
                                                      edges, Label::numStaticResources);
    }
    [[nodiscard]] bool repeatsFreely(std::vector<unsigned int> const& edges, std::size_t begin,
                                     std::size_t end) const override
    {
        return pricing_detail::closedPartRepeats<Label>(graph, hardRules, updateRules, source(), edges, begin, end,
                                                        Label::numStaticResources);
    }

    /// Always by the label-setting pricer on the same support; the statistics and the choice
    /// between the two methods stay as the normal calls left them.
    bool solveExcluding(std::vector<std::vector<unsigned int>> const& excluded, std::size_t targetIndex) override
    {
        if (!initialized)
            initialize();
        targetDual = support.getTargetDual(0);
        Fallback& labelSetting = this->labelSetting();
        labelSetting.setWorkBudget(std::nullopt);  // a probe's budget is no limit of this search
        return labelSetting.solveExcluding(excluded, targetIndex);
    }

    /// What the last call counted (its preparation's work and time among it): the bucket
    /// benchmarks report it.
    [[nodiscard]] Statistics const& statistics() const noexcept { return stats_; }

private:
    /// Tests reach the policy (to change it between calls), the bucket steps in use and the
    /// dependency counters through this friend.
    template <class Pricer> friend struct RcsppTestAccess;

    // ----- members (the pricer's state) -----
    std::shared_mutex bestCostLock;
    std::mutex pathMutex;
    Logger& logger;
    concurrency::ThreadPool& pool;
    GraphSupport<Graph>& support;
    Graph& graph;
    model::GraphSourceTargets& sourceTargets;
    std::atomic<std::int64_t>& bestCost;
    std::int64_t targetDual = 0;
    HardRules hardRules;
    SoftRules softRules;
    UpdateRules updateRules;
    SetupDataRules setupDataRules;
    bool initialized = false;
    std::mutex finishedLock;
    std::condition_variable finishedCondition;
    /// Per vertex: the bucket value of the most recent forward task whose completion the loop has
    /// processed (noBucket when none). Written by the loop, read by splice tasks.
    std::vector<std::atomic<std::int64_t>> lastForwardBucket;
    std::vector<Store> forwardStores;
    std::vector<Store> backwardStores;
    DominanceTypes const& dominanceTypesForward;
    DominanceTypes const& dominanceTypesBackward;

    static constexpr std::int64_t noBucket = std::numeric_limits<std::int64_t>::min() / 4;

    /// A task between becoming ready and its commit: what it found and counted, written by the
    /// thread that runs it and read by the loop once `done` is set (under finishedLock).
    struct Slot
    {
        Slot(Task task, std::int64_t startCut) : task(task), startCut(startCut) {}

        Task task;
        std::int64_t startCut = 0;        // splice: the committed cut-off when the task became ready
        bool started = false;             // handed to the pool, or run by the loop
        bool done = false;
        std::uint64_t work = 0;
        std::vector<PricingPath> found;   // splice: accepted paths, ever cheaper
        std::exception_ptr error;
    };

    struct Resume
    {
        std::uint32_t row = 0;
        std::uint32_t slot = 0;
        bool engaged = false;
    };

    enum Claim : std::uint8_t
    {
        Unclaimed = 0,
        ClaimedForward = 1,
        ClaimedBackward = 2
    };

    // ----- bucket grid -----
    [[nodiscard]] VertexValue const& values(unsigned v) const { return graph.out_adjacency[v].value; }
    [[nodiscard]] int lower(unsigned v) const { return values(v)[0]; }
    [[nodiscard]] int upper(unsigned v) const { return values(v)[1]; }
    [[nodiscard]] std::int64_t step(unsigned v) const { return steps_[v]; }
    /// Largest grid value of v not above min(x, upper(v)), or lower(v) when that is not above lower(v).
    [[nodiscard]] std::int64_t bucketOf(unsigned v, std::int64_t x) const { return support.snapToStep(graph, v, x); }
    [[nodiscard]] std::size_t bucketIndex(unsigned v, std::int64_t value) const
    {
        return static_cast<std::size_t>((value - lower(v)) / step(v));
    }
    [[nodiscard]] std::size_t slotOf(unsigned v, std::int64_t value) const
    {
        return offsets_[v] + bucketIndex(v, value);
    }
    [[nodiscard]] std::int64_t topBucket(unsigned v) const { return bucketOf(v, upper(v)); }
    [[nodiscard]] static std::int64_t consumption0(EdgeValue const& edge) { return edge.consumption[0]; }
    [[nodiscard]] bool edgeUsable(unsigned tail, unsigned head, EdgeValue const& edge) const
    {
        return graph.is_existing_edges[edge.id] && usable_[tail] && usable_[head] && !support.cutAtEnds(tail, head);
    }

    [[nodiscard]] unsigned source() const { return static_cast<unsigned>(sourceTargets.source); }
    [[nodiscard]] unsigned sink() const { return static_cast<unsigned>(sourceTargets.targets.front()); }

    // ----- scheduling -----
    void initializeLabelStorage();
    void initializeNextIndex();
    [[nodiscard]] bool revisitsEnds() const;
    [[nodiscard]] bool initializeGrid();
    void initializeDependencies(WorkMeter& meter);
    void prepareDependencies(WorkMeter& meter);
    [[nodiscard]] std::optional<std::int64_t> getOptStep(TaskType kind, std::int64_t value, unsigned from, unsigned to,
                                                         EdgeValue const& edge) const;
    template <class Add>
    std::uint64_t forEachLanding(TaskType kind, unsigned from, unsigned to, EdgeValue const& edge,
                                 Add const& add) const;
    int& counter(Task const& task);
    void decreaseDependency(Task const& task);
    void addTask(Task const& task);
    void releaseDependents(Task const& task);
    void executeTask(Slot& slot) noexcept;
    void submit(Slot& slot);
    void commit(Slot& slot, bool release = true);
    void runSchedule();
    void drainRunning() noexcept;
    void releaseLabels() noexcept;
    [[nodiscard]] bool scheduleComplete() const;
    void fallBack(std::optional<std::uint64_t> budget = std::nullopt);
    /// The label-setting pricer on the same support, made and initialised on first use.
    Fallback& labelSetting();
    void runBuckets();
    void resetCall();
    void countDependencies();
    void startSchedule();
    void readyUnreachableTasks();
    void runLateSplices();
    void finishSchedule();

    // ----- the calls -----
    void resetStatistics();
    void noteCall(ProbePolicy::Call const& call);
    [[nodiscard]] bool answerByLabelSetting(ProbePolicy::Call const& call);
    [[nodiscard]] bool answerBySchedule(ProbePolicy::Call const& call);

    // ----- the work of the tasks -----
    void createInitialLabels();
    void extend(Direction direction, unsigned vertex, int value, WorkMeter& meter);
    template <Direction D> void extendIn(unsigned vertex, int value, WorkMeter& meter);
    template <Direction D> void insertBatch(Store& store, std::vector<Label>& batch, WorkMeter& meter);
    void splice(unsigned vertex, int value, Slot& slot, WorkMeter& meter);
    void splice(Label const& forward, Label const& backward, VertexValue const& tailValues, EdgeValue const& edge,
                Slot& slot, WorkMeter& meter);
    void storePath(std::int64_t cost, std::vector<unsigned>&& edges, Slot& slot, WorkMeter& meter);
    void noteForwardCost(unsigned v, int value, std::int64_t cost);
    /// Memory of one stored label (store copy and its keys in the cost order and the lanes).
    static constexpr std::size_t bytesPerLabel = sizeof(Label) + sizeof(std::uint64_t) + 2 * sizeof(int);
    /// Memory of one grid slot: three counters, their copies as counted and the differences they
    /// are counted in, the claim, the splice mark and the least forward cost.
    static constexpr std::size_t bytesPerGridSlot =
        9 * sizeof(int) + 2 * sizeof(std::uint8_t) + sizeof(std::int64_t);

    /// What the grid of a vertex was built from; the grid is rebuilt when one of them changes.
    struct GridKey
    {
        bool usable = false;
        int lower = 0;
        int upper = 0;
        int step = 0;
        bool operator==(GridKey const&) const = default;
    };

    std::vector<int> steps_;
    std::vector<GridKey> gridKey_;
    bool gridBuilt_ = false;
    bool dependenciesBuilt_ = false;
    bool stalled_ = false;                    // the schedule of the current grid and edges stalled
    ProbePolicy probes_;                      // which method answers a call
    std::vector<char> edgeSnapshot_;          // edge existence when the dependencies were counted
    std::vector<int> forwardInitial_;         // the counters as counted, copied into place per call
    std::vector<int> backwardInitial_;
    std::vector<int> spliceInitial_;
    /// Per grid slot: least cost of the forward labels stored in the bucket (written by the bucket's
    /// forward task, read by splice tasks that run after it).
    std::vector<std::int64_t> rowMinCost_;
    std::vector<char> usable_;
    std::vector<std::size_t> offsets_;        // first grid slot of each vertex
    std::vector<std::size_t> numBuckets_;     // buckets of each vertex (0 for an empty window)
    std::vector<int> forwardCounters_;        // per grid slot: dependencies not yet released
    std::vector<int> backwardCounters_;
    std::vector<int> spliceCounters_;
    std::vector<std::uint8_t> claims_;        // per grid slot: Claim
    std::vector<std::uint8_t> spliced_;       // per grid slot: its splice task has run
    std::vector<Resume> forwardResume;        // per edge id: where F tasks of the head stopped
    std::vector<Resume> backwardResume;       // per edge id: where B tasks of the tail stopped
    std::deque<Slot> window_;                 // ready tasks not yet committed, in the order they became ready
    std::uint64_t inFlight_ = 0;              // slots handed to the pool and not yet done
    std::int64_t committedCut_ = 0;           // cut-off after the paths of every committed splice
    std::int64_t callCut_ = 0;                // cut-off when the call started
    std::uint64_t scheduleWork_ = 0;          // work of the committed tasks of this call
    std::uint64_t nextDeadlineCheck_ = 0;
    std::uint64_t averageTaskWork_ = 0;       // mean work per task of the last call
    std::optional<std::uint64_t> workBudget_; // a probe's budget
    bool pooled_ = false;
    bool onCallingThread_ = false;
    bool multiThreading_ = true;
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    LabelMemoryCharge memory_;
    /// The per-vertex structure of initializeLabelStorage(), held for the pricer's life.
    ReservedLabelMemory structure_;
    RcsppPolicy policy_;
    std::unique_ptr<Fallback> fallback_;
    Statistics stats_;
};

/// Builds the bucket pricer of an instance type from its static rule tuples and dominance arrays
/// (the rule tuples are copied, which keeps their references to the type's rule records).
template <class Label, class Graph, class HardRules, class SoftRules, class UpdateRules, class SetupDataRules,
          class DominanceTypes>
std::unique_ptr<RcsppInterface> makeRcspp(Logger& logger, concurrency::ThreadPool& pool, GraphSupport<Graph>& support,
                                          HardRules const& hardRules, SoftRules const& softRules,
                                          UpdateRules const& updateRules, SetupDataRules const& setupDataRules,
                                          DominanceTypes const& dominanceTypesForward,
                                          DominanceTypes const& dominanceTypesBackward, bool multiThreading = true)
{
    return std::make_unique<Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>>(
        logger, pool, support, hardRules, softRules, updateRules, setupDataRules, dominanceTypesForward,
        dominanceTypesBackward, multiThreading);
}
}  // namespace zerbin

#include "pricing/RcsppChoice.hpp"
#include "pricing/RcsppGrid.hpp"
#include "pricing/RcsppSchedule.hpp"
#include "pricing/RcsppTasks.hpp"
