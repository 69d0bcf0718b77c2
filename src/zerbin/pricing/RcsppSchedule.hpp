#pragma once

// The bucket pricer's calls (Rcspp.hpp): the choice between its task schedule and label setting,
// and the loop that runs bucket tasks as their dependencies finish (after Sadykov, Uchoa & Pessoa 2021).

#include "pricing/Rcspp.hpp"

#include <chrono>
#include <exception>
#include <mutex>
#include <vector>

namespace zerbin
{
// ================================================================================= scheduling

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::solve()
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
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::runBuckets()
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

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::decreaseDependency(
    Task const& task)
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

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::addTask(Task const& task)
{
    if (failed_.load(std::memory_order_relaxed))
        return;  // a task failed: start nothing more, the call ends with its exception
    if (task.kind == TaskType::Splice)
        spliced_[slotOf(task.vertex, task.value)] = 1;
    ++outstandingTasks;
    ++stats_.tasks;
    readyTasks.push_front(task);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::releaseDependents(
    Task const& task)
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

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
std::exception_ptr Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::executeTask(
    Task const& task) noexcept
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

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::recordError(
    std::exception_ptr error) noexcept
{
    // Called with finishedLock held.
    if (!error_)
        error_ = std::move(error);
    failed_.store(true, std::memory_order_relaxed);
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::runBucketTask(
    Task const& task) noexcept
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
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::runSchedule()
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
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::drainRunning()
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
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
bool Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::scheduleComplete() const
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
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::fallBack()
{
    if (!fallback_)
        fallback_ = std::make_unique<Fallback>(logger, pool, support, hardRules, updateRules, dominanceTypesForward,
                                               dominanceTypesBackward, 2, pool.numThreads() > 1);
    fallback_->initialize();
    stats_.fellBack = true;
    ++stats_.fallbacks;
    fallback_->solve();
}
}  // namespace zerbin
