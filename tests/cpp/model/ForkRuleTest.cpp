// A child made by fork() while a solve runs on another thread: the solve's threads are not in the
// child, so the child abandons what that solve held (its driver, logger and label memory charges)
// and keeps the rest. Each child reports through its exit status and is ended by an alarm where it
// would wait for ever.
#include "support/TempDir.hpp"

#include "concurrency/ThreadPool.hpp"
#include "model/BackgroundRelease.hpp"
#include "model/ConsoleRelay.hpp"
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
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

/// One path from 0 to 1 is required; the cheapest costs 2.
void addRequiredPath(IModel& model)
{
    IGraph const& graph = model.addGraph({3.0, 1.0, 1.0},
                                         {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
                                          IEdge{EdgeId{1}, VertexId{0}, VertexId{2}, GraphId{0}},
                                          IEdge{EdgeId{2}, VertexId{2}, VertexId{1}, GraphId{0}}},
                                         {});
    model.addSubproblem(graph, VertexId{0}, VertexId{1}, 0.0, 1.0, 1.0, IVariable::Domain::Integer);
}

TEST_F(ForkDuringSolve, TheChildSolvesTheModelAfreshFromItsOwnData)
{
    // The solve stops in its console relay's writer, its log's writer and its worker pools running;
    // the main thread forks there. Before, the child's solve destroyed the parent's driver and
    // logger, joining threads it does not have: std::system_error ("Invalid argument"), or a hang.
    IModel model;
    addRequiredPath(model);
    Latch latch;
    auto relay = std::make_shared<ConsoleRelay>(
        [&latch](std::string const&) {
            latch.arriveAndWait();
            return true;
        },
        [] { return true; });
    // The relay hands its first line over at the solve's first look at its deadline.
    std::this_thread::sleep_for(ConsoleRelay::drainInterval * 2);
    std::int64_t const before = label_memory::inUse();
    std::thread solving([&] {
        ConsoleRelay::Scope const owner(*relay);
        model.solve(relay);
    });
    if (!latch.waitArrived())
    {
        latch.openNow();
        solving.join();
        FAIL() << "the solve handed no line over";
    }
    int const status = inChild([&model, before] {
        bool const uncharged = label_memory::inUse() == before;
        ::testing::internal::CaptureStdout();
        bool const found = model.getNumSolutions() == 0 && model.solve();
        (void)::testing::internal::GetCapturedStdout();
        ISolution const* const best = model.getSolution(0);
        bool const right = uncharged && found && best != nullptr && best->cost == 2.0;
        // What the child's solve handed over to be freed goes too (the model waits for it when it
        // goes, and so does the child's exit).
        BackgroundRelease::waitForAll();
        return right;
    });
    latch.openNow();
    solving.join();
    EXPECT_TRUE(exitedWell(status)) << status;
    ASSERT_NE(model.getSolution(0), nullptr);
    EXPECT_EQ(model.getSolution(0)->cost, 2.0);
}
}  // namespace
}  // namespace zerbin
