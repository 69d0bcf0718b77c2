#pragma once

// What one pricing call may spend: the solve's time limit and memory for labels. Labelling grows
// pseudo-polynomially in the resource bounds (a negative cycle that consumes little of a wide
// resource is walked once per value), so a single call can outlast any time limit or exhaust the
// machine; the pricers count their work and ask these limits every few thousand labels.

#include "model/Deadline.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/MemoryExhausted.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace zerbin
{
/// True inside a handler of DeadlineReached: a pricer cut short by the deadline (its path list,
/// possibly empty, is no sign of optimality) leaves its labels where they are (its next call's
/// clear() drops them, or the pricer's end), so that no pass over the graph runs past the limit.
[[nodiscard]] bool handlingInterruption() noexcept;

/// Thrown by a work meter whose budget of counted work is spent (the bucket pricer's probes of the
/// method it does not use); never leaves the pricer that set the budget.
class WorkBudgetSpent : public std::exception
{
public:
    [[nodiscard]] char const* what() const noexcept override { return "Work budget spent"; }
};

/// Thrown when label stores would grow beyond the label memory budget: a std::bad_alloc, so that it
/// reaches Python as MemoryError, whose text names the budget, its size and where it comes from.
class LabelMemoryExhausted : public MemoryExhausted
{
public:
    using MemoryExhausted::MemoryExhausted;
};

/// What the pricing calls of a solve read of its time limit: the solve's Deadline. Without one
/// nothing stops.
class PricingLimits
{
public:
    using Clock = Deadline::Clock;

    PricingLimits() = default;
    /// Reads the solve's deadline, which outlives every pricing call of the solve.
    explicit PricingLimits(Deadline const& deadline) : deadline_(&deadline) {}
    /// A deadline of its own, `seconds` after `start`, for pricers that run outside a solve.
    PricingLimits(Clock::time_point start, unsigned seconds) : own_(Deadline(start, seconds)), deadline_(&*own_) {}
    PricingLimits(PricingLimits const& other)
        : own_(other.own_), deadline_(other.own_ ? &*own_ : other.deadline_)
    {
    }
    PricingLimits& operator=(PricingLimits const&) = delete;

    /// True once the deadline has passed.
    [[nodiscard]] bool deadlinePassed() const { return deadline_ != nullptr && deadline_->reached(); }
    /// The deadline read, or null without one.
    [[nodiscard]] Deadline const* deadline() const noexcept { return deadline_; }
    /// How often the deadline was read: tests give limits of their own to a search and use it to see
    /// that the search looks at the deadline as it goes.
    [[nodiscard]] std::uint64_t reads() const noexcept { return deadline_ != nullptr ? deadline_->reads() : 0; }

private:
    std::optional<Deadline> own_;
    Deadline const* deadline_ = nullptr;
};

/// Memory that label stores hold, counted across every pricer of the process against one budget
/// (by default a share of physical memory, and of the room under the process's address-space limit). Running over it throws LabelMemoryExhausted, a std::bad_alloc that
/// reaches Python as MemoryError, before the kernel's out-of-memory killer would end the whole
/// process: with overcommit, allocation itself rarely fails.
namespace label_memory
{
/// Bytes of label memory that pricers may hold at once: the budget set by setLimit, else the one
/// that the environment variable ZERBIN_LABEL_MEMORY_LIMIT gave at the last readEnvironment, else
/// the default: half of physical memory, and under an address-space limit (RLIMIT_AS) at most half
/// of the room that the limit left at the last readEnvironment.
[[nodiscard]] std::int64_t limit() noexcept;
/// Reads ZERBIN_LABEL_MEMORY_LIMIT and the address-space limit (each solve does, before any work):
/// unset, the budget falls back to the default; a value that is not a positive whole number of bytes throws
/// std::invalid_argument saying so, and leaves the budget as it was.
void readEnvironment();
/// Sets the budget (tests); 0 restores the default.
void setLimit(std::int64_t bytes) noexcept;
/// Bytes currently charged by all pricers.
[[nodiscard]] std::int64_t inUse() noexcept;
/// Charges bytes to the budget; throws LabelMemoryExhausted (charging nothing) when it has no room.
/// `user` names what needs them in the error ("The master LP", say); without one, pricing.
void reserve(std::int64_t bytes, char const* user = nullptr);
/// Returns bytes charged by reserve.
void unreserve(std::int64_t bytes) noexcept;
/// True inside a handler of a std::bad_alloc (LabelMemoryExhausted among them): a pricer that
/// drops its labels then frees its stores' rows too, instead of keeping them for its next call.
[[nodiscard]] bool handlingExhaustion() noexcept;

/// The label memory that the threads of one solve (its calling thread and its pools' workers) hold
/// charged, counted beside the process's total: a child made by fork() during the solve abandons
/// the solve's data, which then never returns its charges, and takes them off (ForkRule).
struct Ledger
{
    std::atomic<std::int64_t> held{0};
};

/// The ledger that this thread's charges and returns are counted in as well; null outside a solve.
[[nodiscard]] Ledger* threadLedger() noexcept;

/// Makes `ledger` the calling thread's ledger for the scope's lifetime (the previous one after it).
/// A pool's workers take the ledger of the thread that starts them.
class LedgerScope
{
public:
    explicit LedgerScope(Ledger* ledger) noexcept;
    ~LedgerScope();
    LedgerScope(LedgerScope const&) = delete;
    LedgerScope& operator=(LedgerScope const&) = delete;

private:
    Ledger* previous_;
};

/// Takes what `ledger` holds off the process's total and empties it: the charges of data that
/// nothing will ever free (a solve abandoned in a forked child).
void forget(Ledger& ledger) noexcept;
}  // namespace label_memory

/// Memory that a label store or row holds for as long as it lives (its rows, chunks and tables,
/// kept from call to call), reserved against the label memory budget as it is allocated and
/// returned when it is freed or the owner goes. Moves with its owner.
class ReservedLabelMemory
{
public:
    ReservedLabelMemory() noexcept = default;
    ReservedLabelMemory(ReservedLabelMemory const&) = delete;
    ReservedLabelMemory& operator=(ReservedLabelMemory const&) = delete;
    ReservedLabelMemory(ReservedLabelMemory&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
    ReservedLabelMemory& operator=(ReservedLabelMemory&& other) noexcept
    {
        if (this != &other)
        {
            returnAll();
            bytes_ = other.bytes_;
            other.bytes_ = 0;
        }
        return *this;
    }
    ~ReservedLabelMemory() { returnAll(); }

    /// Reserves bytes before they are allocated; throws LabelMemoryExhausted (reserving nothing).
    void add(std::int64_t bytes, char const* user = nullptr)
    {
        label_memory::reserve(bytes, user);
        bytes_ += bytes;
    }
    /// Holds exactly `bytes` from now on: reserves what is more (throwing as add does, holding what
    /// it held), returns what is less.
    void hold(std::int64_t bytes, char const* user = nullptr)
    {
        if (bytes > bytes_)
            add(bytes - bytes_, user);
        else if (bytes < bytes_)
            give(bytes_ - bytes);
    }
    /// Returns bytes that were freed (or never allocated after add).
    void give(std::int64_t bytes) noexcept
    {
        label_memory::unreserve(bytes);
        bytes_ -= bytes;
    }
    void returnAll() noexcept
    {
        if (bytes_ != 0)
            label_memory::unreserve(bytes_);
        bytes_ = 0;
    }
    void swap(ReservedLabelMemory& other) noexcept { std::swap(bytes_, other.bytes_); }
    [[nodiscard]] std::int64_t bytes() const noexcept { return bytes_; }

private:
    std::int64_t bytes_ = 0;
};

/// The label memory one pricer holds: charged as its stores grow, returned when it clears them.
class LabelMemoryCharge
{
public:
    LabelMemoryCharge() = default;
    LabelMemoryCharge(LabelMemoryCharge const&) = delete;
    LabelMemoryCharge& operator=(LabelMemoryCharge const&) = delete;
    ~LabelMemoryCharge() { release(); }

    /// Charges bytes; throws LabelMemoryExhausted (charging nothing) when the budget would be exceeded.
    void charge(std::int64_t bytes);
    /// Returns everything charged so far.
    void release() noexcept;
    [[nodiscard]] std::int64_t charged() const noexcept { return charged_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> charged_{0};
};

/// Counts the work of one thread of a pricing call: labels created, labels read over an edge, label
/// stores scanned by dominance tests (by their size), pairs joined. Every checkInterval units (or
/// once a megabyte of new labels and paths is pending) it charges their memory and asks the
/// deadline, so the clock is read once per few thousand labels. An optional budget of work units (a
/// fixed count, so that what it decides never depends on timing) throws WorkBudgetSpent once
/// exceeded.
class WorkMeter
{
public:
    /// Work units between two checkpoints: the deadline is read at DeadlineMeter's rate.
    static constexpr std::uint64_t checkInterval = DeadlineMeter::defaultInterval;
    /// A dominance test against a label store counts one unit per this many stored labels: the
    /// store's scan and the insertion of a new label grow with its size, and on wide windows they
    /// take most of a search's time.
    static constexpr std::size_t storedLabelsPerUnit = 8;
    static constexpr std::int64_t flushBytes = std::int64_t{1} << 20;

    WorkMeter(PricingLimits const* limits, LabelMemoryCharge* memory, std::size_t bytesPerLabel)
        : limits_(limits), memory_(memory), bytesPerLabel_(static_cast<std::int64_t>(bytesPerLabel))
    {
    }

    /// Work units without new labels (a label read, a pair tested).
    void work(std::uint64_t units = 1)
    {
        work_ += units;
        if (work_ >= nextCheck_)
            checkpoint();
    }
    /// A dominance test against a store of `stored` labels.
    void dominanceTest(std::size_t stored) { work(stored / storedLabelsPerUnit); }
    /// A label created and kept: one unit of work and its memory.
    void label()
    {
        pendingBytes_ += bytesPerLabel_;
        work(1);
    }
    /// What a hot loop counted in local variables since it last reported: work units (labels
    /// included) and labels kept. The same as that many calls of work(), dominanceTest() and
    /// label(), at the cost of one: the deadline and the budget are asked once per report.
    void report(std::uint64_t units, std::uint64_t labels)
    {
        pendingBytes_ += static_cast<std::int64_t>(labels) * bytesPerLabel_;
        work(units);
    }
    /// Memory of something else kept for the call (a path's edge list).
    void memory(std::int64_t bytes)
    {
        pendingBytes_ += bytes;
        if (pendingBytes_ >= flushBytes)
            checkpoint();
    }

    /// Throws WorkBudgetSpent once more than `units` are counted (none by default).
    void setBudget(std::optional<std::uint64_t> units)
    {
        budget_ = units;
        if (budget_ && *budget_ < nextCheck_)
            nextCheck_ = *budget_ + 1;
    }
    /// Charges pending labels and asks the deadline now.
    void checkpoint();
    /// Charges pending labels only (at the end of a search).
    void flush();

    [[nodiscard]] std::uint64_t total() const noexcept { return work_; }

private:
    PricingLimits const* limits_;
    LabelMemoryCharge* memory_;
    std::int64_t bytesPerLabel_;
    std::uint64_t work_ = 0;
    std::uint64_t nextCheck_ = checkInterval;
    std::int64_t pendingBytes_ = 0;
    std::optional<std::uint64_t> budget_;
};
}  // namespace zerbin
