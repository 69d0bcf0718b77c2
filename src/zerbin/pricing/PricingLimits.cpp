#include "pricing/PricingLimits.hpp"

#include "model/BackgroundRelease.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <limits>
#include <string>

namespace zerbin
{
namespace
{
/// Share of physical memory that label stores may hold together: the rest stays for the LP, the
/// columns, Python and whatever else runs on the machine.
constexpr std::int64_t physicalMemoryDivisor = 2;

std::atomic<std::int64_t> memoryInUse{0};
std::atomic<std::int64_t> memoryLimitOverride{0};
/// The budget that ZERBIN_LABEL_MEMORY_LIMIT gave at its last reading; 0 while it is unset.
std::atomic<std::int64_t> memoryLimitFromEnvironment{0};

/// Environment variable that sets the budget in bytes instead (tests make it small, to see a solve
/// run out of label memory without filling the machine).
constexpr char const* limitVariable = "ZERBIN_LABEL_MEMORY_LIMIT";

/// Share of the room under the address-space limit that label stores may hold: the rest stays for
/// the LP, the columns, the threads' stacks and the C library's per-thread arenas, which all count
/// against that limit.
constexpr std::int64_t addressSpaceDivisor = 2;

/// The default budget under the address-space limit that the last readEnvironment found; 0 without one.
std::atomic<std::int64_t> memoryLimitFromAddressSpace{0};

thread_local label_memory::Ledger* currentLedger = nullptr;

std::int64_t machineLimit() noexcept
{
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(pages) * pageSize / physicalMemoryDivisor;
}

/// Where the budget in force comes from, for the text of LabelMemoryExhausted.
std::string limitSource()
{
    if (memoryLimitOverride.load(std::memory_order_relaxed) > 0)
        return "set by the program";
    if (memoryLimitFromEnvironment.load(std::memory_order_relaxed) > 0)
        return std::string("set by ") + limitVariable;
    if (std::int64_t const fromSpace = memoryLimitFromAddressSpace.load(std::memory_order_relaxed);
        fromSpace > 0 && fromSpace < machineLimit())
        return "half of the room left under the process's address-space limit (RLIMIT_AS, ulimit -v) of " +
               std::to_string(memory::addressSpaceLimit().value_or(0)) + " bytes when the solve began";
    return "half of physical memory";
}
}  // namespace

bool handlingInterruption() noexcept
{
    std::exception_ptr const current = std::current_exception();
    if (!current)
        return false;
    try
    {
        std::rethrow_exception(current);
    }
    catch (DeadlineReached const&)
    {
        return true;
    }
    catch (...)
    {
        return false;
    }
}

namespace label_memory
{
std::int64_t limit() noexcept
{
    if (std::int64_t const set = memoryLimitOverride.load(std::memory_order_relaxed); set > 0)
        return set;
    if (std::int64_t const set = memoryLimitFromEnvironment.load(std::memory_order_relaxed); set > 0)
        return set;
    static std::int64_t const fromMachine = machineLimit();
    if (std::int64_t const fromSpace = memoryLimitFromAddressSpace.load(std::memory_order_relaxed); fromSpace > 0)
        return std::min(fromMachine, fromSpace);
    return fromMachine;
}

void readEnvironment()
{
    // The address-space limit may change between solves; what it leaves is taken anew each time
    // (at least one byte, so that a process already over its limit still has a budget that speaks).
    auto const headroom = memory::addressSpaceHeadroom();
    memoryLimitFromAddressSpace.store(headroom ? std::max<std::int64_t>(*headroom / addressSpaceDivisor, 1) : 0,
                                      std::memory_order_relaxed);
    char const* set = std::getenv(limitVariable);
    if (set == nullptr)
    {
        memoryLimitFromEnvironment.store(0, std::memory_order_relaxed);
        return;
    }
    // Digits only: strtoll alone would also take leading blanks and a sign.
    std::string const text = set;
    bool const digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    errno = 0;
    long long const bytes = digits ? std::strtoll(text.c_str(), nullptr, 10) : 0;
    if (digits && errno == ERANGE)
        throw std::invalid_argument(std::string("The environment variable ") + limitVariable + " is \"" + set +
                                    "\", which is too large: the label memory budget is at most " +
                                    std::to_string(std::numeric_limits<std::int64_t>::max()) + " bytes");
    if (!digits || bytes <= 0)
        throw std::invalid_argument(std::string("The environment variable ") + limitVariable + " is \"" + set +
                                    "\", which is not a positive whole number of bytes (the label memory budget)");
    memoryLimitFromEnvironment.store(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void setLimit(std::int64_t bytes) noexcept { memoryLimitOverride.store(std::max<std::int64_t>(bytes, 0)); }

std::int64_t inUse() noexcept { return memoryInUse.load(std::memory_order_relaxed); }

void reserve(std::int64_t bytes, char const* user)
{
    if (bytes <= 0)
        return;
    std::int64_t const before = memoryInUse.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes > limit())
    {
        memoryInUse.fetch_sub(bytes, std::memory_order_relaxed);
        // The stores of an earlier solve that a release thread is freeing are charged until they
        // are gone: the charge is refused only once they are.
        if (BackgroundRelease::waitForAll())
        {
            reserve(bytes, user);
            return;
        }
        std::string const who = user != nullptr ? std::string(user) + " needs more memory than"
                                                : "Pricing needs more memory for its labels and paths than";
        throw LabelMemoryExhausted(who + " the label memory budget of " + std::to_string(limit()) + " bytes (" + limitSource() +
                                   "); the environment variable " + limitVariable + " sets the budget in bytes");
    }
    if (Ledger* const ledger = currentLedger)
        ledger->held.fetch_add(bytes, std::memory_order_relaxed);
}

bool handlingExhaustion() noexcept
{
    std::exception_ptr const current = std::current_exception();
    if (!current)
        return false;
    try
    {
        std::rethrow_exception(current);
    }
    catch (std::bad_alloc const&)
    {
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void unreserve(std::int64_t bytes) noexcept
{
    if (bytes <= 0)
        return;
    memoryInUse.fetch_sub(bytes, std::memory_order_relaxed);
    if (Ledger* const ledger = currentLedger)
        ledger->held.fetch_sub(bytes, std::memory_order_relaxed);
}

Ledger* threadLedger() noexcept { return currentLedger; }

LedgerScope::LedgerScope(Ledger* ledger) noexcept : previous_(currentLedger) { currentLedger = ledger; }

LedgerScope::~LedgerScope() { currentLedger = previous_; }

void forget(Ledger& ledger) noexcept
{
    memoryInUse.fetch_sub(ledger.held.exchange(0, std::memory_order_relaxed), std::memory_order_relaxed);
}
}  // namespace label_memory

void LabelMemoryCharge::charge(std::int64_t bytes)
{
    if (bytes <= 0)
        return;
    label_memory::reserve(bytes);
    charged_.fetch_add(bytes, std::memory_order_relaxed);
}

void LabelMemoryCharge::release() noexcept
{
    label_memory::unreserve(charged_.exchange(0, std::memory_order_relaxed));
}

void WorkMeter::flush()
{
    if (memory_ != nullptr && pendingBytes_ > 0)
    {
        std::int64_t const bytes = pendingBytes_;
        pendingBytes_ = 0;
        memory_->charge(bytes);
    }
}

void WorkMeter::checkpoint()
{
    flush();
    if (budget_ && work_ > *budget_)
        throw WorkBudgetSpent();
    if (limits_ != nullptr && limits_->deadlinePassed())
        throw DeadlineReached();
    nextCheck_ = work_ + checkInterval;
    if (budget_)
        nextCheck_ = std::min(nextCheck_, *budget_ + 1);
}
}  // namespace zerbin
