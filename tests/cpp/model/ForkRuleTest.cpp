// A child made by fork() while a solve runs on another thread: the solve's threads are not in the
// child, so the child abandons what that solve held (its driver, logger and label memory charges)
// and keeps the rest. Each child reports through its exit status and is ended by an alarm where it
// would wait for ever.
#include "support/TempDir.hpp"

#include "concurrency/ThreadPool.hpp"
#include "model/BackgroundRelease.hpp"
#include "model/Deadline.hpp"
#include "model/ForkRule.hpp"
#include "model/IModel.hpp"
#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace zerbin
{
namespace
{
/// Seconds after which a child that waits for a thread it does not have is ended (and fails).
constexpr unsigned childAlarmSeconds = 60;

/// Forks; the child exits with status 0 where `check` holds, 1 where not. Returns the child's
/// status as waitpid gives it.
int inChild(std::function<bool()> const& check)
{
    pid_t const child = ::fork();
    if (child == 0)
    {
        ::alarm(childAlarmSeconds);
        ::_exit(check() ? 0 : 1);
    }
    int status = -1;
    if (child > 0)
        ::waitpid(child, &status, 0);
    return status;
}

bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

/// Where the thread that holds it has got to, and when it may go on.
struct Latch
{
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;

    void arriveAndWait()
    {
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    /// False where the thread has not arrived within a minute.
    [[nodiscard]] bool waitArrived()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [this] { return reached; });
    }
    void openNow()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ForkRule, TheChildTakesTheChargesOfASolveUnderWayOffTheBudgetAndKeepsTheOthers)
{
    ForkRule::install();
    std::int64_t const before = label_memory::inUse();
    // A finished solve's stores keep their charge until they go, in the child too.
    ReservedLabelMemory finished;
    finished.add(1000);
    Latch latch;
    std::thread solving([&latch] {
        IModel model;
        label_memory::Ledger ledger;
        label_memory::LedgerScope const scope(&ledger);
        ForkRule::SolveUnderWay const underWay(model, ledger);
        ReservedLabelMemory onCaller;
        onCaller.add(5000);
        // A worker started by the solve's thread charges to the same solve.
        ReservedLabelMemory onWorker;
        concurrency::ThreadPool pool(1);
        std::promise<void> charged;
        pool.submit([&] {
            onWorker.add(7000);
            onWorker.give(2000);
            charged.set_value();
        });
        charged.get_future().wait();
        latch.arriveAndWait();
    });
    ASSERT_TRUE(latch.waitArrived());
    EXPECT_EQ(label_memory::inUse(), before + 1000 + 5000 + 5000);
    int const status = inChild([before] { return label_memory::inUse() == before + 1000; });
    latch.openNow();
    solving.join();
    EXPECT_TRUE(exitedWell(status)) << status;
    EXPECT_EQ(label_memory::inUse(), before + 1000);
}

using ForkDuringSolve = test::InTempDir;

/// A set cover of 500 rows and 2,000 columns (seeded), beside a one-edge graph whose Binary
/// subproblem takes no path: its root LP alone runs for seconds.
void addSetCover(IModel& model)
{
    IGraph const& graph = model.addGraph({1.0}, {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}}}, {});
    model.addSubproblem(graph, VertexId{0}, VertexId{1}, 0.0, 0.0, 1.0, IVariable::Domain::Binary);
    constexpr unsigned rows = 500;
    constexpr unsigned columns = 2000;
    std::mt19937 random(5);
    std::vector<std::vector<ITerm<VariableId>>> terms(rows);
    for (unsigned j = 0; j < columns; ++j)
    {
        unsigned const size = std::uniform_int_distribution<unsigned>(3, 12)(random);
        double const cost = std::uniform_int_distribution<int>(1, 30)(random) + static_cast<int>(size);
        IVariable const& x = model.addVariable(cost, 0.0, 1.0, IVariable::Domain::Binary);
        for (unsigned k = 0; k < size; ++k)
            terms[std::uniform_int_distribution<unsigned>(0, rows - 1)(random)].push_back({1.0, x.id});
    }
    for (auto& row : terms)
        model.addConstraint(std::move(row), {}, {}, IConstraint::Sense::GreaterEqual, 1.0, false);
}

TEST_F(ForkDuringSolve, TheChildSolvesTheModelAfreshFromItsOwnData)
{
    // The main thread forks once the solve on another thread has charged its master LP, its log's
    // writer, its console's thread and its worker pools running. Before, the child's solve handed
    // the parent's driver and logger to be freed, which joined threads the child does not have:
    // std::system_error ("Invalid argument"), or a hang where the release was waited for.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator is not safe across fork(): a child that allocates while a thread of
    // the parent held one of its locks waits for ever, and the child's solve allocates.
    GTEST_SKIP() << "the child's allocations may wait for a lock of AddressSanitizer's allocator";
#endif
    IModel model;
    addSetCover(model);
    model.setParam("NumThreads", 2u);
    model.setParam("TimeLimit", 60u);
    std::int64_t const before = label_memory::inUse();
    ::testing::internal::CaptureStdout();
    std::thread solving([&model] { model.solve(); });
    // The solve is under way once it charges label memory (its LP's rows and columns), and runs far
    // longer than the child takes.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (label_memory::inUse() == before && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool const charged = label_memory::inUse() != before;
    int const status = inChild([&model, before] {
        bool const uncharged = label_memory::inUse() == before;
        bool const unsolved = model.getNumSolutions() == 0;
        model.setParam("TimeLimit", 1u);
        model.solve();
        // What the child's solve handed over to be freed goes too (the model waits for it when it
        // goes, and so does the child's exit).
        BackgroundRelease::waitForAll();
        return uncharged && unsolved;
    });
    Deadline::requestInterrupt();
    solving.join();
    Deadline::withdrawInterrupt();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(charged);
    EXPECT_TRUE(exitedWell(status)) << status;
}
}  // namespace
}  // namespace zerbin
