#pragma once

// The bucket pricer's task schedule (Rcspp.hpp): the loop that runs bucket tasks as their
// dependencies finish and commits them in the order they became ready (after Sadykov, Uchoa &
// Pessoa 2021), and the hand-over to label setting.

#include "pricing/Rcspp.hpp"
#include "pricing/Reachability.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace zerbin
{
// ================================================================================= scheduling

/// One call priced by the task schedule (or handed to label setting where the schedule cannot
/// price it exactly or cheaply).
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::runBuckets()
{
    scheduleWork_ = 0;
    if (!initializeGrid())
    {
        // Windows far wider than the steps: a task per bucket would cost more time and memory than
        // label setting does.
        fallBack();
        return;
    }
    if (!usable_[source()] || !usable_[sink()])
        return;
    if (revisitsEnds())
    {
        // The schedule prices paths that leave the source once and reach the sink once; walks that
        // come back through either end are priced by label setting.
        fallBack();
        return;
    }
    resetCall();
    countDependencies();
    if (stalled_)
    {
        // The same grid and edges stalled before: the schedule would stall again (it depends on
        // nothing else), so label setting answers right away.
        releaseLabels();
        fallBack();
        return;
    }
    startSchedule();
    try
    {
        createInitialLabels();
        readyUnreachableTasks();
        runSchedule();
        runLateSplices();
    }
    catch (...)
    {
        releaseLabels();
        throw;
    }
    finishSchedule();
}

/// Empties what the last call left (ready tasks, labels, their memory) and charges the grid.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::resetCall()
{
    window_.clear();
    inFlight_ = 0;
    error_ = nullptr;
    failed_.store(false, std::memory_order_relaxed);
    for (auto& entry : lastForwardBucket)
        entry.store(noBucket, std::memory_order_relaxed);
    for (auto& store : forwardStores)
        store.clear();
    for (auto& store : backwardStores)
        store.clear();
    memory_.release();
    // The grid's arrays count against the label memory budget with the call's labels.
    memory_.charge(static_cast<std::int64_t>(offsets_.back() * bytesPerGridSlot));
    initializeNextIndex();
}

/// Counts the dependencies of the call's tasks. On dense graphs with wide windows this is a long
/// step of its own: it ends at the deadline, and a probe's budget covers it.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::countDependencies()
{
    WorkMeter meter(support.limits, nullptr, 0);
    meter.setBudget(workBudget_);
    auto const start = std::chrono::steady_clock::now();
    try
    {
        prepareDependencies(meter);
    }
    catch (...)
    {
        scheduleWork_ += meter.total();
        memory_.release();
        throw;
    }
    scheduleWork_ += meter.total();
    stats_.preparationWork = meter.total();
    stats_.preparationSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The call's cut-off, deadline checks and where its tasks run.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::startSchedule()
{
    committedCut_ = bestCost.load(std::memory_order_relaxed);
    callCut_ = committedCut_;
    nextDeadlineCheck_ = WorkMeter::checkInterval;
    // A worker of the pool that waited here for tasks queued behind itself could wait forever.
    onCallingThread_ = pool.isWorkerThread();
    pooled_ = !onCallingThread_ && (policy_.poolEveryTask || averageTaskWork_ > pooledTaskWork);
}

/// Tasks that nothing lands in have no dependency that could ever be released: they are ready now
/// (an empty first forward bucket, an empty last backward bucket). Without this their whole chain
/// would wait for ever.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::readyUnreachableTasks()
{
    unsigned const s = source();
    unsigned const t = sink();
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
}

/// Once the schedule has drained the stores are complete: splice tasks of backward buckets that
/// never ran (their counters were held up by buckets that nobody claimed) run safely now, in bucket
/// order.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::runLateSplices()
{
    unsigned const s = source();
    std::size_t const n = graph.num_vertices();
    for (unsigned v = 0; v < n; ++v)
    {
        if (!usable_[v] || v == s)
            continue;
        for (std::size_t k = 0; k < numBuckets_[v]; ++k)
        {
            std::size_t const slot = offsets_[v] + k;
            if (claims_[slot] != ClaimedBackward || spliced_[slot])
                continue;
            spliced_[slot] = 1;
            ++stats_.lateSplices;
            Slot late{Task{v, static_cast<int>(lower(v) + static_cast<std::int64_t>(k) * step(v)), TaskType::Splice},
                      committedCut_};
            executeTask(late);
            if (late.error)
                std::rethrow_exception(late.error);
            commit(late, false);
        }
    }
}

/// Only this thread runs now: the call's cut-off falls to the cheapest path kept. A schedule that
/// left buckets on some route unclaimed stalled: label setting completes the call.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::finishSchedule()
{
    if (committedCut_ < bestCost.load(std::memory_order_relaxed))
        bestCost.store(committedCut_, std::memory_order_relaxed);
    if (!scheduleComplete())
    {
        stalled_ = true;
        releaseLabels();  // the paths found so far stay; label setting needs none of the labels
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
    ++stats_.tasks;
    window_.push_back(Slot{task, committedCut_});
    if (pooled_)
        submit(window_.back());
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

/// Runs one task and records what it found and counted; never throws (a failure is kept in the
/// slot and ends the call when the slot is committed).
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::executeTask(Slot& slot) noexcept
{
    if (failed_.load(std::memory_order_relaxed))
        return;
    Task const& task = slot.task;
    WorkMeter meter(support.limits, &memory_, bytesPerLabel);
    try
    {
        if (policy_.beforeTask)
            policy_.beforeTask(task.vertex, static_cast<int>(task.kind));
        switch (task.kind)
        {
        case TaskType::Forward: extend(Direction::Forward, task.vertex, task.value, meter); break;
        case TaskType::Backward: extend(Direction::Backward, task.vertex, task.value, meter); break;
        default: splice(task.vertex, task.value, slot, meter); break;
        }
        meter.flush();
    }
    catch (...)
    {
        slot.error = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
    }
    slot.work = meter.total() + taskWork;
}

/// Hands a slot to the pool; the job marks it done under finishedLock. Slots live in a deque whose
/// elements stay where they are while the loop appends and commits.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::submit(Slot& slot)
{
    slot.started = true;
    {
        std::lock_guard lock(finishedLock);
        ++inFlight_;
    }
    try
    {
        pool.submit([this, &slot] {
            executeTask(slot);
            // Notified under the lock: once the loop can see the slot done, this job no longer
            // touches the pricer.
            std::lock_guard lock(finishedLock);
            slot.done = true;
            --inFlight_;
            finishedCondition.notify_one();
        });
    }
    catch (...)
    {
        std::lock_guard lock(finishedLock);
        --inFlight_;
        slot.started = false;
        throw;
    }
}

/// Commits a finished task: its work is counted, its paths are merged with the running cut-off
/// (the paths a one-by-one run in this order would keep), and its dependents are released (not for
/// the splices that run after the schedule has drained). The
/// budget of a probe and the deadline are checked here, on counted work.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::commit(Slot& slot,
                                                                                                bool release)
{
    if (slot.error && !error_)
        error_ = slot.error;
    if (error_)
    {
        failed_.store(true, std::memory_order_relaxed);
        return;  // nothing more is released: the call ends with the first failure
    }
    scheduleWork_ += slot.work;
    for (auto& path : slot.found)
    {
        std::int64_t const cost = path.reducedCost + targetDual;
        if (cost >= committedCut_)
            continue;
        committedCut_ = cost;
        support.paths.push_back(std::move(path));
    }
    slot.found.clear();
    if (release)
        releaseDependents(slot.task);
    if (workBudget_ && scheduleWork_ > *workBudget_)
        throw WorkBudgetSpent();
    if (scheduleWork_ >= nextDeadlineCheck_)
    {
        nextDeadlineCheck_ = scheduleWork_ + WorkMeter::checkInterval;
        if (support.limits != nullptr && support.limits->deadlinePassed())
            throw DeadlineReached();
    }
}

/// The scheduling loop: commits the oldest ready task once it has finished (running it here when
/// tasks are small), until no task is left. Tasks are often tiny (a bucket with a few labels), and
/// handing one to another thread and back costs more than such a task; so while the tasks of this
/// pricer carry little work on average the loop runs them itself, and once they carry enough
/// (counted, carried over from call to call) every ready task goes to the pool as it becomes ready.
/// Either way the commits come in the same order with the same contents. A pricer called from a
/// worker of its own pool always runs its tasks itself.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::runSchedule()
{
    constexpr std::uint64_t sampleTasks = 32;
    std::uint64_t committed = 0;
    try
    {
        while (!window_.empty())
        {
            Slot& head = window_.front();
            if (!head.started && !head.done)
            {
                head.started = true;
                executeTask(head);
                head.done = true;
            }
            else
            {
                // A slot of the pool: its done is read under the lock, which its job holds until it
                // no longer touches the pricer (a done seen without the lock could let the call end,
                // and the pricer be freed, while the job still counts itself out).
                std::unique_lock lock(finishedLock);
                finishedCondition.wait(lock, [&head] { return head.done; });
            }
            commit(head);
            window_.pop_front();
            ++committed;
            if (!pooled_ && !onCallingThread_ && committed == sampleTasks &&
                scheduleWork_ > pooledTaskWork * sampleTasks)
            {
                pooled_ = true;  // the tasks are worth handing out
                for (Slot& slot : window_)
                    if (!slot.started && !slot.done)
                        submit(slot);
            }
        }
    }
    catch (...)
    {
        failed_.store(true, std::memory_order_relaxed);
        drainRunning();
        throw;
    }
    if (committed > 0)
        averageTaskWork_ = scheduleWork_ / committed;
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

/// After a failure on the calling thread: waits until every task on the pool has finished, so no
/// job outlives the call.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::drainRunning() noexcept
{
    {
        std::unique_lock lock(finishedLock);
        finishedCondition.wait(lock, [this] { return inFlight_ == 0; });
    }
    window_.clear();
    error_ = nullptr;
}

/// Drops every label of the call and returns their memory.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::releaseLabels() noexcept
{
    // Cut short by the deadline, the labels stay (and stay charged) until the next call clears
    // the stores or the pricer ends: no pass over the graph runs past the limit. Out of memory the
    // stores free their rows too; else they keep them for the next call.
    if (handlingInterruption())
        return;
    bool const freeRows = label_memory::handlingExhaustion();
    for (auto* stores : {&forwardStores, &backwardStores})
        for (auto& store : *stores)
            freeRows ? store.release() : store.clear();
    memory_.release();
}

/// False when a bucket of a vertex that lies on some source-to-sink route was claimed by neither
/// direction: labels that should have passed through it may be missing.
template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
bool Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::scheduleComplete() const
{
    std::size_t const n = graph.num_vertices();
    auto const takes = [this](unsigned tail, unsigned head, EdgeValue const& edge) {
        return edgeUsable(tail, head, edge);
    };
    auto const fromSource = pricing_detail::reachable(graph, source(), true, takes);
    auto const toSink = pricing_detail::reachable(graph, sink(), false, takes);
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
void Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::fallBack(std::optional<std::uint64_t> budget)
{
    labelSetting().setWorkBudget(budget);
    stats_.fellBack = true;
    ++stats_.fallbacks;
    fallback_->solve();
}

template <class Graph, class Label, class DominanceTypes, class HardRules, class SoftRules, class UpdateRules,
          class SetupDataRules>
auto Rcspp<Graph, Label, DominanceTypes, HardRules, SoftRules, UpdateRules, SetupDataRules>::labelSetting() -> Fallback&
{
    if (!fallback_)
        fallback_ = std::make_unique<Fallback>(logger, pool, support, hardRules, updateRules, dominanceTypesForward,
                                               dominanceTypesBackward, 2, multiThreading_);
    fallback_->initialize();
    return *fallback_;
}
}  // namespace zerbin
