#pragma once

// Member definitions of the bucket pricer (included at the end of Rcspp.hpp).

#include "pricing/Rcspp.hpp"

#include <chrono>
#include <queue>

namespace zerbin
{
#define ZERBIN_RCSPP_TEMPLATE                                                                                   \
    template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules, \
              class SetupDataRules>
#define ZERBIN_RCSPP Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>

// ===================================================================================== set-up

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::initialize()
{
    if (initialized)
        return;
    if (sourceTargets.targets.size() != 1)
        throw std::logic_error("The bucket pricer prices exactly one target per graph model");
    std::size_t const n = graph.num_vertices();
    if (static_cast<std::size_t>(source()) >= n || static_cast<std::size_t>(sink()) >= n)
        throw std::logic_error("Source or target exceeds the number of vertices");
    for (std::size_t v = 0; v < n; ++v)
        for (auto const& edge : graph.out_adjacency[v].edges)
            if (edge.value.consumption.size() < 1)
                throw std::logic_error("The bucket pricer needs a resource-0 consumption on every edge");
    support.ensureCompletionArrays();

    // Bucket step: the least resource-0 consumption into the vertex (at least 1), so that a label
    // extended into a vertex always leaves the bucket of the label it came from behind whenever the
    // consumption allows it. A vertex without in-edges takes the least out-consumption.
    steps_.assign(n, 1);
    for (std::size_t v = 0; v < n; ++v)
    {
        std::int64_t least = std::numeric_limits<std::int64_t>::max();
        for (auto const& edge : graph.in_adjacency[v].edges)
            least = std::min<std::int64_t>(least, consumption0(edge.value));
        if (graph.in_adjacency[v].edges.empty())
            for (auto const& edge : graph.out_adjacency[v].edges)
                least = std::min<std::int64_t>(least, consumption0(edge.value));
        if (least != std::numeric_limits<std::int64_t>::max())
            steps_[v] = static_cast<int>(std::clamp<std::int64_t>(least, 1, std::numeric_limits<int>::max()));
        // A wide window in small steps would give millions of nearly empty buckets, each a task per
        // call: the step grows until the vertex has at most maxBucketsPerVertex buckets. Buckets wider
        // than a consumption may wait on each other; the schedule then stalls, which is detected, and
        // label setting answers the call exactly.
        std::int64_t const width = static_cast<std::int64_t>(upper(v)) - lower(v) + 1;
        if (width > 0)
        {
            std::int64_t const wide = (width + maxBucketsPerVertex - 1) / maxBucketsPerVertex;
            steps_[v] = static_cast<int>(std::clamp<std::int64_t>(std::max<std::int64_t>(steps_[v], wide), 1,
                                                                  std::numeric_limits<int>::max()));
        }
    }
    if (stepOverride_.size() == n)
        for (std::size_t v = 0; v < n; ++v)
            steps_[v] = std::max(1, stepOverride_[v]);
    // The support keeps the steps in use, for whoever reads the buckets of this graph model.
    support.stepSizes = steps_;
    support.stepSizesReady = true;
    if (lastForwardBucket.size() != n)
    {
        std::vector<std::atomic<std::int64_t>> fresh(n);
        lastForwardBucket.swap(fresh);
    }
    initializeLabelStorage();
    initialized = true;
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::initializeLabelStorage()
{
    std::size_t const n = graph.num_vertices();
    forwardStores.clear();
    backwardStores.clear();
    forwardStores.reserve(n);
    backwardStores.reserve(n);
    for (unsigned v = 0; v < n; ++v)
    {
        int const lo = lower(v);
        int const up = std::max(lo, upper(v));
        // A window with more buckets than the schedule takes on gets its stores only if a later
        // window fits (the call goes to label setting until then).
        if (graph.is_existing_vertices[v] && Store::computeRowCount(lo, up, steps_[v]) <= maxGridBuckets)
        {
            forwardStores.emplace_back(lo, up, steps_[v], Direction::Forward, dominanceTypesForward);
            backwardStores.emplace_back(lo, up, steps_[v], Direction::Backward, dominanceTypesBackward);
        }
        else
        {
            forwardStores.emplace_back();
            backwardStores.emplace_back();
        }
    }
}

/// Per call: which vertices can be entered, and the slots of every bucket in the counter arrays.
/// The grid is rebuilt only when a vertex's window, step or usability changed since the last call;
/// otherwise only the per-call marks are cleared. False (nothing allocated) when the grid has more
/// buckets than the schedule takes on. Bucket counts are 64-bit: a window over the whole int range
/// in steps of 1 has 2^32 buckets.
ZERBIN_RCSPP_TEMPLATE bool ZERBIN_RCSPP::initializeGrid()
{
    std::size_t const n = graph.num_vertices();
    usable_.assign(n, 0);
    bool same = gridBuilt_ && gridKey_.size() == n;
    for (unsigned v = 0; v < n; ++v)
    {
        usable_[v] = graph.is_existing_vertices[v] && lower(v) <= upper(v) &&
                     rules_detail::windowsOpenAll(hardRules, values(v));
        GridKey const key{usable_[v] != 0, lower(v), upper(v), steps_[v]};
        if (same && !(gridKey_[v] == key))
            same = false;
    }
    if (same)
    {
        std::fill(claims_.begin(), claims_.end(), Unclaimed);
        std::fill(spliced_.begin(), spliced_.end(), 0);
        std::fill(rowMinCost_.begin(), rowMinCost_.end(), GraphSupportInterface::maxCost);
        return true;
    }
    gridBuilt_ = false;
    dependenciesBuilt_ = false;
    gridKey_.resize(n);
    offsets_.assign(n + 1, 0);
    numBuckets_.assign(n, 0);
    std::uint64_t total = 0;
    for (unsigned v = 0; v < n; ++v)
    {
        gridKey_[v] = GridKey{usable_[v] != 0, lower(v), upper(v), steps_[v]};
        offsets_[v] = static_cast<std::size_t>(std::min<std::uint64_t>(total, maxGridBuckets + 1));
        if (usable_[v])
        {
            std::uint64_t const buckets = Store::computeRowCount(lower(v), upper(v), steps_[v]);
            numBuckets_[v] = static_cast<std::size_t>(std::min<std::uint64_t>(buckets, maxGridBuckets + 1));
            total += buckets;
        }
    }
    offsets_[n] = static_cast<std::size_t>(std::min<std::uint64_t>(total, maxGridBuckets + 1));
    if (total > maxGridBuckets)
        return false;
    for (unsigned v = 0; v < n; ++v)
    {
        // Rows must match the buckets; a vertex without stores, or whose window changed since the
        // stores were built, gets fresh stores.
        if (usable_[v] &&
            (forwardStores[v].lower != lower(v) || forwardStores[v].buckets.rowCount() != numBuckets_[v]))
        {
            forwardStores[v] = Store(lower(v), upper(v), steps_[v], Direction::Forward, dominanceTypesForward);
            backwardStores[v] = Store(lower(v), upper(v), steps_[v], Direction::Backward, dominanceTypesBackward);
        }
    }
    forwardCounters_.assign(total, 0);
    backwardCounters_.assign(total, 0);
    spliceCounters_.assign(total, 0);
    claims_.assign(total, Unclaimed);
    spliced_.assign(total, 0);
    rowMinCost_.assign(total, GraphSupportInterface::maxCost);
    gridBuilt_ = true;
    return true;
}

/// The dependency counters of this call: counted over the grid and the usable edges once, and
/// copied from that count while neither the grid nor the set of existing edges changes.
ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::prepareDependencies()
{
    std::size_t const m = graph.is_existing_edges.size();
    bool same = dependenciesBuilt_ && edgeSnapshot_.size() == m;
    for (std::size_t e = 0; same && e < m; ++e)
        same = (edgeSnapshot_[e] != 0) == graph.is_existing_edges[e];
    if (same)
    {
        forwardCounters_ = forwardInitial_;
        backwardCounters_ = backwardInitial_;
        spliceCounters_ = spliceInitial_;
        return;
    }
    stalled_ = false;
    edgeSnapshot_.resize(m);
    for (std::size_t e = 0; e < m; ++e)
        edgeSnapshot_[e] = graph.is_existing_edges[e] ? 1 : 0;
    std::fill(forwardCounters_.begin(), forwardCounters_.end(), 0);
    std::fill(backwardCounters_.begin(), backwardCounters_.end(), 0);
    std::fill(spliceCounters_.begin(), spliceCounters_.end(), 0);
    initializeDependencies();
    forwardInitial_ = forwardCounters_;
    backwardInitial_ = backwardCounters_;
    spliceInitial_ = spliceCounters_;
    dependenciesBuilt_ = true;
}

/// Whether some usable edge enters the source or leaves the sink.
ZERBIN_RCSPP_TEMPLATE bool ZERBIN_RCSPP::revisitsEnds() const
{
    unsigned const s = source();
    unsigned const t = sink();
    for (auto const& edge : graph.in_adjacency[s].edges)
        if (edgeUsable(edge.target_id, s, edge.value))
            return true;
    for (auto const& edge : graph.out_adjacency[t].edges)
        if (edgeUsable(t, edge.target_id, edge.value))
            return true;
    return false;
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::initializeNextIndex()
{
    std::size_t m = graph.edge_index.size();
    for (auto const& vertex : graph.out_adjacency)
        for (auto const& edge : vertex.edges)
            m = std::max<std::size_t>(m, std::size_t{edge.value.id} + 1);
    forwardResume.assign(m, Resume{});
    backwardResume.assign(m, Resume{});
}

ZERBIN_RCSPP_TEMPLATE std::optional<std::int64_t> ZERBIN_RCSPP::getOptStep(TaskType kind, std::int64_t a, unsigned from,
                                                                         unsigned to, EdgeValue const& edge) const
{
    std::int64_t const c = consumption0(edge);
    std::int64_t const h = step(from);
    std::int64_t const lo = lower(to);
    std::int64_t const up = upper(to);
    if (kind == TaskType::Forward)
    {
        if (up < a + c)
            return std::nullopt;
        std::int64_t const l = bucketOf(to, a + c);
        if (upper(from) < a + h)
            return l;  // a is the last bucket of from
        if (a + h - 1 + c >= up)
            return l;  // the next bucket of from cannot reach to
        if (bucketOf(to, a + h + c) == l)
            return std::nullopt;
        return l;
    }
    std::int64_t const g = std::min<std::int64_t>(upper(from), a + h - 1);  // highest value of the bucket
    if (g - c < lo)
        return std::nullopt;
    std::int64_t const l = bucketOf(to, g - c);
    if (a <= lower(from) || a - c <= lo)
        return l;  // last bucket backward, or the next one cannot reach to
    if (bucketOf(to, a - c - 1) == l)
        return std::nullopt;
    return l;
}

ZERBIN_RCSPP_TEMPLATE int& ZERBIN_RCSPP::counter(Task const& task)
{
    std::size_t const slot = slotOf(task.vertex, task.value);
    switch (task.kind)
    {
    case TaskType::Forward: return forwardCounters_[slot];
    case TaskType::Backward: return backwardCounters_[slot];
    default: return spliceCounters_[slot];
    }
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::count(TaskType kind, unsigned vertex, std::int64_t value)
{
    ++counter(Task{vertex, static_cast<int>(value), kind});
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::initializeDependencies()
{
    unsigned const s = source();
    unsigned const t = sink();
    std::size_t const n = graph.num_vertices();
    for (unsigned i = 0; i < n; ++i)
    {
        if (!usable_[i])
            continue;
        std::int64_t const si = step(i);
        std::int64_t const lo = lower(i);
        for (std::size_t k = 0; k < numBuckets_[i]; ++k)
        {
            std::int64_t const b = lo + static_cast<std::int64_t>(k) * si;
            for (auto const& edge : graph.out_adjacency[i].edges)
            {
                unsigned const u = edge.target_id;
                if (!edgeUsable(i, u, edge.value))
                    continue;
                if (auto J = getOptStep(TaskType::Forward, b, i, u, edge.value))
                {
                    count(TaskType::Forward, u, *J);
                    count(TaskType::Splice, u, *J);
                }
            }
            if (k + 1 < numBuckets_[i] && i != s)
            {
                count(TaskType::Forward, i, b + si);
                count(TaskType::Splice, i, b + si);
            }
            for (auto const& edge : graph.in_adjacency[i].edges)
            {
                unsigned const u = edge.target_id;
                if (!edgeUsable(u, i, edge.value))
                    continue;
                if (auto J = getOptStep(TaskType::Backward, b, i, u, edge.value); J && u != s)
                    count(TaskType::Backward, u, *J);
            }
            if (i != s)
            {
                if (k >= 1 && i != t)
                    count(TaskType::Backward, i, b - si);
                count(TaskType::Splice, i, b);
            }
        }
    }
}

// ================================================================================= scheduling

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::solve()
{
    if (!initialized)
        initialize();
    stats_.tasks = 0;
    stats_.lateSplices = 0;
    stats_.fellBack = false;
    stats_.chosenLabelSetting = false;
    targetDual = support.getTargetDual(0);
    if (alwaysFallBack_ || source() == sink())
    {
        fallBack();
        return;
    }
    // Which of the two answers this call: the faster one as last measured; now and then the other
    // one, in case the duals have made it the faster one since.
    bool const probe = ++callsSinceProbe_ >= probeInterval_;
    bool const labelSetting = preferLabelSetting_ != probe;
    bool const firstLabelSetting = labelSetting && !fallback_;
    auto const start = std::chrono::steady_clock::now();
    if (labelSetting)
    {
        stats_.chosenLabelSetting = true;
        fallBack();
    }
    else
        runBuckets();
    auto const nanos = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    if (firstLabelSetting)
    {
        callsSinceProbe_ = probeInterval_;  // the first call also built the pricer: measure again
        return;
    }
    if (labelSetting)
        labelNanos_ = nanos;
    else if (!stats_.fellBack)
        bucketNanos_ = nanos;
    else
        return;  // the schedule handed the call over: nothing measured
    if (probe)
        callsSinceProbe_ = 0;
    if (bucketNanos_ < minChooseNanos)
    {
        // Calls this short cost little either way: the schedule keeps them.
        preferLabelSetting_ = false;
        return;
    }
    if (labelNanos_ == 0)
    {
        callsSinceProbe_ = probeInterval_;  // measure label setting on the next call
        return;
    }
    bool const prefer = labelNanos_ < bucketNanos_;
    if (probe)
        probeInterval_ = prefer == preferLabelSetting_ ? std::min(2 * probeInterval_, maxProbeInterval)
                                                       : minProbeInterval;
    preferLabelSetting_ = prefer;
}

/// One call priced by the task schedule (or handed to label setting where the schedule cannot
/// price it exactly or cheaply).
ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::runBuckets()
{
    unsigned const s = source();
    unsigned const t = sink();
    if (!initializeGrid())
    {
        // Windows far wider than the steps: a task per bucket would cost more time and memory than
        // label setting does.
        fallBack();
        return;
    }
    if (!usable_[s] || !usable_[t])
        return;
    if (revisitsEnds())
    {
        // The schedule prices paths that leave the source once and reach the sink once; walks that
        // come back through either end are priced by label setting.
        fallBack();
        return;
    }

    {
        std::lock_guard lock(finishedLock);
        finishedTasks.clear();
        error_ = nullptr;
    }
    readyTasks.clear();
    outstandingTasks = 0;
    inFlight_ = 0;
    failed_.store(false, std::memory_order_relaxed);
    for (auto& entry : lastForwardBucket)
        entry.store(noBucket, std::memory_order_relaxed);
    for (auto& store : forwardStores)
        store.clear();
    for (auto& store : backwardStores)
        store.clear();
    initializeNextIndex();
    prepareDependencies();
    if (stalled_)
    {
        // The same grid and edges stalled before: the schedule would stall again (it depends on
        // nothing else), so label setting answers right away.
        fallBack();
        return;
    }
    // A worker of the pool that waited here for tasks queued behind itself could wait forever.
    onCallingThread_ = pool.isWorkerThread();

    createInitialLabels();
    // The initial tasks wait in the finished queue like tasks that came back from the pool.
    inFlight_ = outstandingTasks;
    // Tasks that nothing lands in have no dependency that could ever be released: they are ready now
    // (an empty first forward bucket, an empty last backward bucket). Without this their whole chain
    // would wait for ever.
    std::size_t const n = graph.num_vertices();
    for (unsigned v = 0; v < n; ++v)
    {
        if (!usable_[v] || v == s || v == t)
            continue;
        std::size_t const first = offsets_[v];
        std::size_t const last = offsets_[v] + numBuckets_[v] - 1;
        if (forwardCounters_[first] == 0 && claims_[first] == Unclaimed)
        {
            claims_[first] = ClaimedForward;
            addTask(Task{v, lower(v), TaskType::Forward});
        }
        if (backwardCounters_[last] == 0 && claims_[last] == Unclaimed)
        {
            claims_[last] = ClaimedBackward;
            addTask(Task{v, static_cast<int>(topBucket(v)), TaskType::Backward});
        }
    }

    runSchedule();

    // The stores are complete now. Splice tasks of backward buckets that never ran (their counters
    // were held up by buckets that nobody claimed) can run safely.
    for (unsigned v = 0; v < n; ++v)
    {
        if (!usable_[v] || v == s)
            continue;
        for (std::size_t k = 0; k < numBuckets_[v]; ++k)
        {
            std::size_t const slot = offsets_[v] + k;
            if (claims_[slot] == ClaimedBackward && !spliced_[slot])
            {
                spliced_[slot] = 1;
                ++stats_.lateSplices;
                splice(v, static_cast<int>(lower(v) + static_cast<std::int64_t>(k) * step(v)));
            }
        }
    }
    if (!scheduleComplete())
    {
        stalled_ = true;
        fallBack();
    }
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::decreaseDependency(Task const& task)
{
    // The source has no backward labels: its splice tasks would find nothing and would release
    // splice counters of its successors a second time.
    if (task.kind == TaskType::Splice && task.vertex == source())
        return;
    int& c = counter(task);
    if (--c != 0)
        return;
    if (task.kind != TaskType::Splice)
    {
        std::uint8_t& claim = claims_[slotOf(task.vertex, task.value)];
        if (claim != Unclaimed)
            return;  // the other direction has this bucket
        claim = task.kind == TaskType::Forward ? ClaimedForward : ClaimedBackward;
    }
    addTask(task);
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::addTask(Task const& task)
{
    if (failed_.load(std::memory_order_relaxed))
        return;  // a task failed: start nothing more, the call ends with its exception
    if (task.kind == TaskType::Splice)
        spliced_[slotOf(task.vertex, task.value)] = 1;
    ++outstandingTasks;
    ++stats_.tasks;
    readyTasks.push_front(task);
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::releaseDependents(Task const& task)
{
    unsigned const m = task.vertex;
    std::int64_t const l = task.value;
    std::int64_t const sm = step(m);
    auto release = [this](TaskType kind, unsigned v, std::int64_t value) {
        decreaseDependency(Task{v, static_cast<int>(value), kind});
    };
    switch (task.kind)
    {
    case TaskType::Forward:
        lastForwardBucket[m].store(l, std::memory_order_relaxed);
        for (auto const& edge : graph.out_adjacency[m].edges)
        {
            unsigned const H = edge.target_id;
            if (!edgeUsable(m, H, edge.value))
                continue;
            if (auto J = getOptStep(TaskType::Forward, l, m, H, edge.value))
            {
                release(TaskType::Forward, H, *J);
                release(TaskType::Splice, H, *J);
            }
        }
        if (l + sm <= upper(m) && m != source())
        {
            release(TaskType::Forward, m, l + sm);
            release(TaskType::Splice, m, l + sm);
        }
        break;
    case TaskType::Backward:
        for (auto const& edge : graph.in_adjacency[m].edges)
        {
            unsigned const H = edge.target_id;
            if (!edgeUsable(H, m, edge.value))
                continue;
            if (auto J = getOptStep(TaskType::Backward, l, m, H, edge.value); J && H != source())
                release(TaskType::Backward, H, *J);
        }
        if (m != source())
        {
            if (l >= lower(m) + sm && m != sink())
                release(TaskType::Backward, m, l - sm);
            release(TaskType::Splice, m, l);
        }
        break;
    default:
        if (l + sm <= upper(m))
            release(TaskType::Splice, m, l + sm);
        for (auto const& edge : graph.out_adjacency[m].edges)
        {
            unsigned const H = edge.target_id;
            if (!edgeUsable(m, H, edge.value))
                continue;
            if (auto J = getOptStep(TaskType::Forward, l, m, H, edge.value))
                release(TaskType::Splice, H, *J);
        }
        break;
    }
}

ZERBIN_RCSPP_TEMPLATE std::exception_ptr ZERBIN_RCSPP::executeTask(Task const& task) noexcept
{
    if (failed_.load(std::memory_order_relaxed))
        return nullptr;
    try
    {
        if (failingTask_ && failingTask_->first == task.vertex && failingTask_->second == task.kind)
            throw std::runtime_error("Bucket task failed on purpose");
        switch (task.kind)
        {
        case TaskType::Forward: extend(Direction::Forward, task.vertex, task.value); break;
        case TaskType::Backward: extend(Direction::Backward, task.vertex, task.value); break;
        default: splice(task.vertex, task.value); break;
        }
    }
    catch (...)
    {
        return std::current_exception();
    }
    return nullptr;
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::recordError(std::exception_ptr error) noexcept
{
    // Called with finishedLock held.
    if (!error_)
        error_ = std::move(error);
    failed_.store(true, std::memory_order_relaxed);
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::runBucketTask(Task const& task) noexcept
{
    auto const start = std::chrono::steady_clock::now();
    std::exception_ptr error = executeTask(task);
    pooledNanos_.fetch_add(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                          std::chrono::steady_clock::now() - start)
                                                          .count()),
                           std::memory_order_relaxed);
    pooledCount_.fetch_add(1, std::memory_order_relaxed);
    // Report completion in every case, so the loop releases what waits on this task and never hangs.
    // The notification happens under the lock: once the loop can see the task, this job no longer
    // touches the pricer.
    std::lock_guard lock(finishedLock);
    if (error)
        recordError(std::move(error));
    finishedTasks.push_front(task);
    finishedCondition.notify_one();
}

/// The scheduling loop. Tasks are often tiny (a bucket with a few labels), and handing a task to
/// another thread and back costs more than such a task; so while the tasks of this pricer take
/// little time on average, the loop runs the ready tasks itself, and once they take long enough
/// (measured, carried over from call to call) every ready task goes to the pool and the loop only
/// schedules. A pricer called from a worker of its own pool always runs its tasks itself.
ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::runSchedule()
{
    using Clock = std::chrono::steady_clock;
    bool pooled = !onCallingThread_ && (alwaysPooled_ || averageTaskNanos_ > pooledTaskNanos);
    std::uint64_t inlineNanos = 0;
    std::uint64_t inlineCount = 0;
    pooledNanos_.store(0, std::memory_order_relaxed);
    pooledCount_.store(0, std::memory_order_relaxed);
    std::vector<Task> batch;
    try
    {
        while (outstandingTasks > 0)
        {
            while (pooled && !readyTasks.empty())
            {
                Task const next = readyTasks.back();
                ++inFlight_;
                try
                {
                    pool.submit([this, next] { runBucketTask(next); });
                }
                catch (...)
                {
                    --inFlight_;
                    throw;
                }
                readyTasks.pop_back();
            }
            batch.clear();
            {
                std::unique_lock lock(finishedLock);
                if (finishedTasks.empty() && readyTasks.empty())
                {
                    if (inFlight_ == 0)
                        throw std::logic_error("Bucket schedule lost track of its tasks");
                    finishedCondition.wait(lock, [this] { return !finishedTasks.empty(); });
                }
                for (; !finishedTasks.empty(); finishedTasks.pop_back())
                    batch.push_back(finishedTasks.back());
            }
            if (batch.empty())
            {
                Task const next = readyTasks.back();
                readyTasks.pop_back();
                auto const start = Clock::now();
                std::exception_ptr error = executeTask(next);
                inlineNanos += static_cast<std::uint64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
                ++inlineCount;
                if (error)
                {
                    std::lock_guard lock(finishedLock);
                    recordError(std::move(error));
                }
                batch.push_back(next);
                if (!onCallingThread_ && inlineCount >= 32 && inlineNanos > pooledTaskNanos * inlineCount)
                    pooled = true;  // the tasks are worth handing out
            }
            else
                inFlight_ -= batch.size();
            // Releases first (they may add tasks), then the task's own decrement, so the count only
            // reaches 0 when every added task has reported and been processed.
            for (Task const& task : batch)
            {
                releaseDependents(task);
                --outstandingTasks;
            }
        }
    }
    catch (...)
    {
        failed_.store(true, std::memory_order_relaxed);
        drainRunning();
        throw;
    }
    std::uint64_t const count = inlineCount + pooledCount_.load(std::memory_order_relaxed);
    if (count > 0)
        averageTaskNanos_ = (inlineNanos + pooledNanos_.load(std::memory_order_relaxed)) / count;
    std::exception_ptr error;
    {
        std::lock_guard lock(finishedLock);
        error = std::exchange(error_, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

/// After a failure on the calling thread: waits until every task on the pool has reported, so no
/// job outlives the call.
ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::drainRunning()
{
    readyTasks.clear();
    std::unique_lock lock(finishedLock);
    while (inFlight_ > 0)
    {
        finishedCondition.wait(lock, [this] { return !finishedTasks.empty(); });
        for (; !finishedTasks.empty() && inFlight_ > 0; finishedTasks.pop_back())
            --inFlight_;
    }
    finishedTasks.clear();
    outstandingTasks = 0;
    error_ = nullptr;
}

/// False when a bucket of a vertex that lies on some source-to-sink route was claimed by neither
/// direction: labels that should have passed through it may be missing.
ZERBIN_RCSPP_TEMPLATE bool ZERBIN_RCSPP::scheduleComplete() const
{
    std::size_t const n = graph.num_vertices();
    auto reach = [&](unsigned start, bool forward) {
        std::vector<char> seen(n, 0);
        std::vector<unsigned> stack{start};
        seen[start] = 1;
        while (!stack.empty())
        {
            unsigned const v = stack.back();
            stack.pop_back();
            auto const& list = forward ? graph.out_adjacency[v].edges : graph.in_adjacency[v].edges;
            for (auto const& edge : list)
            {
                unsigned const w = edge.target_id;
                bool const ok = forward ? edgeUsable(v, w, edge.value) : edgeUsable(w, v, edge.value);
                if (ok && !seen[w])
                {
                    seen[w] = 1;
                    stack.push_back(w);
                }
            }
        }
        return seen;
    };
    auto const fromSource = reach(source(), true);
    auto const toSink = reach(sink(), false);
    for (unsigned v = 0; v < n; ++v)
    {
        if (!usable_[v] || !fromSource[v] || !toSink[v])
            continue;
        for (std::size_t k = 0; k < numBuckets_[v]; ++k)
            if (claims_[offsets_[v] + k] == Unclaimed)
                return false;
    }
    return true;
}

/// Answers the call with the label-setting pricer on the same graph support. Paths found so far
/// stay; the label-setting pricer only adds paths cheaper than the best of them, so none repeats.
ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::fallBack()
{
    if (!fallback_)
        fallback_ = std::make_unique<Fallback>(logger, pool, support, hardRules, updateRules, dominanceTypesForward,
                                               dominanceTypesBackward, 2, pool.numThreads() > 1);
    fallback_->initialize();
    stats_.fellBack = true;
    ++stats_.fallbacks;
    fallback_->solve();
}

// ============================================================================ the tasks' work

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::createInitialLabels()
{
    unsigned const s = source();
    unsigned const t = sink();
    {
        std::int64_t const step0 = step(s);
        for (std::int64_t b = lower(s); b <= upper(s); b += step0)
        {
            {
                std::lock_guard lock(finishedLock);
                finishedTasks.push_front(Task{s, static_cast<int>(b), TaskType::Forward});
            }
            claims_[slotOf(s, b)] = ClaimedForward;
            ++outstandingTasks;
            Label label;
            label.vertex = s;
            initialAll(hardRules, Direction::Forward, label.resources, values(s));
            label.resources[0] = static_cast<int>(b);
            Store& store = forwardStores[s];
            noteForwardCost(s, label.resources[0], label.cost);
            if (auto [position, fresh] = store.dominate(label); fresh)
                store.insert(position, std::move(label));
        }
    }
    {
        std::int64_t const step0 = step(t);
        for (std::int64_t f = topBucket(t); f >= lower(t); f -= step0)
        {
            {
                std::lock_guard lock(finishedLock);
                finishedTasks.push_front(Task{t, static_cast<int>(f), TaskType::Backward});
            }
            claims_[slotOf(t, f)] = ClaimedBackward;
            ++outstandingTasks;
            Label label;
            label.vertex = t;
            initialAll(hardRules, Direction::Backward, label.resources, values(t));
            label.resources[0] = static_cast<int>(std::min<std::int64_t>(label.resources[0], f + step0 - 1));
            Store& store = backwardStores[t];
            if (auto [position, fresh] = store.dominate(label); fresh)
                store.insert(position, std::move(label));
        }
    }
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::extend(Direction direction, unsigned vertex, int value)
{
    if (direction == Direction::Forward)
        extendIn<Direction::Forward>(vertex, value);
    else
        extendIn<Direction::Backward>(vertex, value);
}

ZERBIN_RCSPP_TEMPLATE template <Direction D> void ZERBIN_RCSPP::extendIn(unsigned v, int value)
{
    constexpr bool forward = D == Direction::Forward;
    std::vector<Label> batch;
    std::int64_t const x = value;
    std::int64_t const end = x + step(v);
    VertexValue const& valsV = values(v);
    std::int64_t const completion = forward ? support.forwardCompletion[v] : support.backwardCompletion[v];
    auto const& lists = forward ? graph.in_adjacency[v].edges : graph.out_adjacency[v].edges;
    auto& stores = forward ? forwardStores : backwardStores;
    auto& resumes = forward ? forwardResume : backwardResume;

    for (auto const& edge : lists)
    {
        unsigned const other = edge.target_id;
        EdgeValue const& ev = edge.value;
        if (forward ? !edgeUsable(other, v, ev) : !edgeUsable(v, other, ev))
            continue;
        Store const& from = stores[other];
        auto const& container = from.buckets;
        std::uint32_t const rows = container.rowCount();
        std::int64_t const c = consumption0(ev);
        VertexValue const& valsOther = values(other);
        Resume& position = resumes[ev.id];

        std::uint32_t row;
        std::uint32_t slot = 0;
        if (position.engaged)
        {
            row = position.row;
            slot = position.slot + 1;
            if (slot >= container.rowSize(row))
            {
                row = container.nextRow(row);
                slot = 0;
            }
        }
        else
            row = container.firstNonEmptyFrom(0);

        bool stop = false;
        while (!stop && row < rows)
        {
            auto* box = container.findRow(row);
            if (box == nullptr)
                break;
            std::shared_lock lock(box->lock);
            auto const& labels = box->labels;
            for (std::size_t size = labels.size(); slot < size; ++slot)
            {
                Label const& L = labels[slot];
                std::int64_t const r0 = L.resources[0];
                if (forward ? r0 + c >= end : r0 - c < x)
                {
                    stop = true;  // lands beyond this bucket: the next task of v starts here
                    break;
                }
                position = Resume{row, slot, true};
                if (L.cost + ev.reducedCost + completion >= bestCost.load(std::memory_order_relaxed))
                    continue;
                if (!passesAll(hardRules, D, L.resources, valsOther, valsV, ev))
                    continue;
                Label next;
                next.parent = &L;
                next.cost = L.cost + ev.reducedCost;
                next.vertex = v;
                next.edge = ev.id;
                updateAll(updateRules, D, L.resources, next.resources, valsOther, valsV, ev);
                batch.push_back(std::move(next));
            }
            if (!stop)
            {
                row = container.nextRow(row);
                slot = 0;
            }
        }
    }
    insertBatch<D>(stores[v], batch);
}

ZERBIN_RCSPP_TEMPLATE template <Direction D> void ZERBIN_RCSPP::insertBatch(Store& store, std::vector<Label>& batch)
{
    if (batch.empty())
        return;
    if constexpr (D == Direction::Forward)
    {
        std::sort(batch.begin(), batch.end(), [](Label const& a, Label const& b) { return a < b; });
        // The rows' least costs, published before their labels, never above a label a splice sees.
        for (Label const& label : batch)
            noteForwardCost(label.vertex, label.resources[0], label.cost);
    }
    else
        std::sort(batch.begin(), batch.end(), typename Label::BackwardCompare{});
    // Normally the whole batch falls into one row; each row is written under its own exclusive lock.
    std::size_t i = 0;
    while (i < batch.size())
    {
        std::uint32_t const row = store.rowOf(batch[i].resources[0]);
        std::unique_lock lock(store.buckets.rowLock(row));
        for (; i < batch.size() && store.rowOf(batch[i].resources[0]) == row; ++i)
            if (auto [position, fresh] = store.dominate(batch[i]); fresh)
                store.insert(position, std::move(batch[i]));
    }
}

/// Joins the backward labels of bucket b of a with the forward labels of a's in-neighbours across
/// the edge between them. Pruning as in label setting: backward labels stand in decreasing resource-0
/// order and forward rows in increasing order, so a pair whose forward label cannot reach the
/// backward one ends a loop; a backward label is skipped when even the cheapest forward label it can
/// meet (a running minimum over the rows in range) cannot beat the cut-off, and a row when its
/// cheapest label cannot.
ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::splice(unsigned a, int b)
{
    std::int64_t const last = lastForwardBucket[a].load(std::memory_order_relaxed);
    // Forward labels landing below h were extended into a's forward store by a's forward tasks.
    std::int64_t const h = last == noBucket ? noBucket : last + step(a);
    Store const& backward = backwardStores[a];
    auto const* box = backward.buckets.findRow(backward.rowOf(b));
    if (box == nullptr || box->labels.empty())
        return;
    auto const& backLabels = box->labels;
    std::int64_t const uMax = backLabels.front().resources[0];
    std::int64_t leastBackward = GraphSupportInterface::maxCost;
    for (Label const& lb : backLabels)
        leastBackward = std::min<std::int64_t>(leastBackward, lb.cost);
    VertexValue const& valsA = values(a);
    std::vector<std::pair<std::uint32_t, std::int64_t>> rowMins;  // (row, least cost up to it)
    for (auto const& edge : graph.in_adjacency[a].edges)
    {
        unsigned const v = edge.target_id;
        EdgeValue const& ev = edge.value;
        if (!edgeUsable(v, a, ev))
            continue;
        std::int64_t const w = consumption0(ev);
        if (w + upper(v) < h)
            continue;
        std::int64_t const H = std::max<std::int64_t>(h - w, lower(v));
        if (uMax - w < H)
            continue;
        Store const& forward = forwardStores[v];
        auto const& rows = forward.buckets;
        std::uint32_t const numRows = rows.rowCount();
        std::uint32_t const firstRow = forward.rowOf(static_cast<int>(bucketOf(v, std::min<std::int64_t>(H, upper(v)))));
        std::uint32_t const lastRow =
            forward.rowOf(static_cast<int>(bucketOf(v, std::min<std::int64_t>(upper(v), uMax - w))));
        // Running minimum over the non-empty rows this bucket's labels can reach.
        rowMins.clear();
        std::int64_t least = GraphSupportInterface::maxCost;
        std::size_t const base = offsets_[v];
        for (std::uint32_t row = rows.firstNonEmptyFrom(firstRow); row < numRows && row <= lastRow;
             row = rows.nextRow(row))
        {
            least = std::min(least, std::atomic_ref<std::int64_t>(rowMinCost_[base + row]).load(std::memory_order_relaxed));
            rowMins.emplace_back(row, least);
        }
        if (rowMins.empty() || least + leastBackward + ev.reducedCost >= bestCost.load(std::memory_order_relaxed))
            continue;
        VertexValue const& valsV = values(v);
        std::size_t reach = rowMins.size();  // rows [0, reach) of rowMins can meet the current label
        for (Label const& lb : backLabels)
        {
            std::int64_t const u = lb.resources[0];
            if (u - w < H)
                break;  // later backward labels stand lower still
            std::uint32_t const endRow = forward.rowOf(static_cast<int>(bucketOf(v, std::min<std::int64_t>(upper(v), u - w))));
            while (reach > 0 && rowMins[reach - 1].first > endRow)
                --reach;
            if (reach == 0)
                break;
            std::int64_t const joinCost = lb.cost + ev.reducedCost;
            if (rowMins[reach - 1].second + joinCost >= bestCost.load(std::memory_order_relaxed))
                continue;
            for (std::size_t r = 0; r < reach; ++r)
            {
                std::uint32_t const row = rowMins[r].first;
                if (std::atomic_ref<std::int64_t>(rowMinCost_[base + row]).load(std::memory_order_relaxed) + joinCost >=
                    bestCost.load(std::memory_order_relaxed))
                    continue;
                auto const* forwardRow = rows.findRow(row);
                bool past = false;
                for (Label const& lf : forwardRow->labels)
                {
                    std::int64_t const landing = static_cast<std::int64_t>(lf.resources[0]) + w;
                    if (landing > u)
                    {
                        past = true;
                        break;
                    }
                    if (landing < h)
                        continue;  // already extended into a's forward store
                    splice(lf, lb, valsV, valsA, ev);
                }
                if (past)
                    break;
            }
        }
    }
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::splice(Label const& lf, Label const& lb, VertexValue const& tailValues,
                                               VertexValue const&, EdgeValue const& edge)
{
    std::int64_t const cost = lb.cost + lf.cost + edge.reducedCost;
    if (cost >= bestCost.load(std::memory_order_relaxed))
        return;
    if (!joinsAll(hardRules, lf.resources, lb.resources, tailValues, edge))
        return;
    storePath(cost, pricing_detail::joinedPath(lf, edge.id, lb));
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::noteForwardCost(unsigned v, int value, std::int64_t cost)
{
    std::atomic_ref<std::int64_t> least(rowMinCost_[offsets_[v] + forwardStores[v].rowOf(value)]);
    std::int64_t current = least.load(std::memory_order_relaxed);
    while (cost < current && !least.compare_exchange_weak(current, cost, std::memory_order_release))
    {
    }
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::lowerBestCost(std::int64_t cost)
{
    if (cost >= bestCost.load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(bestCostLock);
    std::int64_t current = bestCost.load(std::memory_order_relaxed);
    while (cost < current && !bestCost.compare_exchange_weak(current, cost, std::memory_order_relaxed))
    {
    }
}

ZERBIN_RCSPP_TEMPLATE void ZERBIN_RCSPP::storePath(std::int64_t cost, std::vector<unsigned>&& edges)
{
    if (edges.empty())
        return;
    std::int64_t const reduced = cost - targetDual;
    if (reduced >= -static_cast<std::int64_t>(edges.size()))
        return;
    lowerBestCost(cost);
    std::lock_guard lock(pathMutex);
    support.paths.push_back(PricingPath{reduced, targetIdIndex_, std::move(edges)});
}

#undef ZERBIN_RCSPP
#undef ZERBIN_RCSPP_TEMPLATE
}  // namespace zerbin
