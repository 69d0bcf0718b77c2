// What a finished solve held is freed on a thread of its own, off the next solve's clock: the owner
// and everything that could take memory on its way back for memory in use (the label budget, fork)
// wait for it instead. Each parcel here blocks in its destructor at a gate the test opens, so what
// runs where is seen whatever the timing.
#include "support/TempDir.hpp"

#include "model/BackgroundRelease.hpp"
#include "model/ConsoleRelay.hpp"
#include "model/IModel.hpp"
#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>

namespace zerbin
{
namespace
{
/// Where a parcel's destructor got to, and the gate it waits at (at most a minute, so that a
/// release run on the caller's thread ends the test with a failure rather than a hang).
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool done = false;
    std::thread::id thread;

    void waitEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::minutes(1), [this] { return entered; });
    }
    void openNow()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    bool isDone()
    {
        std::lock_guard lock(mutex);
        return done;
    }
};

/// A parcel whose destructor waits at its gate, holding `charged` bytes of the label budget until
/// it is through.
struct Blocking
{
    std::shared_ptr<Gate> gate;
    ReservedLabelMemory charge;

    Blocking(std::shared_ptr<Gate> g, std::int64_t charged) : gate(std::move(g)) { charge.add(charged); }
    Blocking(Blocking&&) noexcept = default;
    ~Blocking()
    {
        if (!gate)
            return;
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->thread = std::this_thread::get_id();
        gate->changed.notify_all();
        gate->changed.wait_for(lock, std::chrono::minutes(1), [this] { return gate->open; });
        charge.returnAll();
        gate->done = true;
    }
};

/// Lifts the address-space limit for one test (a release under one runs at once), and puts it back.
class NoAddressSpaceLimit
{
public:
    NoAddressSpaceLimit()
    {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit none = saved_;
        none.rlim_cur = saved_.rlim_max;
        setrlimit(RLIMIT_AS, &none);
    }
    ~NoAddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }
    [[nodiscard]] bool lifted() const
    {
        rlimit now{};
        return getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur == RLIM_INFINITY;
    }

private:
    rlimit saved_{};
};

/// Hands `owner` a parcel that holds `charged` bytes of the label budget and waits at a new gate,
/// and returns the gate once the parcel's destructor has reached it.
std::shared_ptr<Gate> releaseAtGate(BackgroundRelease& owner, std::int64_t charged)
{
    auto gate = std::make_shared<Gate>();
    owner.release(Blocking(gate, charged));
    gate->waitEntered();
    return gate;
}

/// Opens the gate a little later, on a thread of its own, whatever the caller does meanwhile.
std::thread openSoon(std::shared_ptr<Gate> gate)
{
    return std::thread([gate = std::move(gate)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->openNow();
    });
}

TEST(BackgroundRelease, TheHeldGoesOnAThreadOfItsOwnAndTheOwnerWaitsForIt)
{
    NoAddressSpaceLimit const unlimited;
    if (!unlimited.lifted())
        GTEST_SKIP() << "the hard address-space limit is finite";
    BackgroundRelease owner;
    // release() has returned while the destructor waits at its gate, on another thread.
    auto const gate = releaseAtGate(owner, 0);
    EXPECT_NE(gate->thread, std::this_thread::get_id());
    EXPECT_FALSE(gate->isDone());
    gate->openNow();
    owner.wait();
    EXPECT_TRUE(gate->isDone());
    EXPECT_FALSE(BackgroundRelease::waitForAll());
}

TEST(BackgroundRelease, UnderAnAddressSpaceLimitTheHeldGoesAtOnce)
{
    // There the room the old data holds is the room the next solve measures for its workers.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = std::min<rlim_t>(saved.rlim_max, rlim_t{1} << 46);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    auto const gate = std::make_shared<Gate>();
    gate->open = true;
    {
        BackgroundRelease owner;
        owner.release(Blocking(gate, 0));
        EXPECT_TRUE(gate->isDone());
    }
    ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
    EXPECT_EQ(gate->thread, std::this_thread::get_id());
}

TEST(BackgroundRelease, TheLabelBudgetWaitsForStoresOnTheirWayBackBeforeItRefuses)
{
    // 800 of 1,000 bytes are charged by stores being freed: a charge of 500 waits for them, and
    // then fits. Before, a solve right after a large one was refused for the stores of the last.
    NoAddressSpaceLimit const unlimited;
    if (!unlimited.lifted())
        GTEST_SKIP() << "the hard address-space limit is finite";
    label_memory::setLimit(1000);
    BackgroundRelease owner;
    auto const gate = releaseAtGate(owner, 800);
    // A refusal would come at once, before the gate opens.
    std::thread opener = openSoon(gate);
    bool refused = false;
    try
    {
        label_memory::reserve(500);
        label_memory::unreserve(500);
    }
    catch (LabelMemoryExhausted const&)
    {
        refused = true;
    }
    opener.join();
    owner.wait();
    label_memory::setLimit(0);
    EXPECT_FALSE(refused);
    EXPECT_EQ(label_memory::inUse(), 0);
    // With nothing on its way back, the budget refuses at once.
    label_memory::setLimit(1000);
    label_memory::reserve(800);
    EXPECT_THROW(label_memory::reserve(500), LabelMemoryExhausted);
    label_memory::unreserve(800);
    label_memory::setLimit(0);
}

using ModelRelease = test::InTempDir;

TEST_F(ModelRelease, ASecondSolveReturnsWhileTheFirstSolveIsStillBeingFreed)
{
    // The first solve's driver and logger go when the second solve starts. Its logger holds the
    // console relay, whose writer holds a parcel that waits at the gate: the second solve returns
    // with the gate still shut, so nothing on its way waited for that release.
    NoAddressSpaceLimit const unlimited;
    if (!unlimited.lifted())
        GTEST_SKIP() << "the hard address-space limit is finite";
    auto const gate = std::make_shared<Gate>();
    {
        IModel model;
        // One path from 0 to 1 is required.
        IGraph const& graph = model.addGraph({3.0, 1.0, 1.0},
                                             {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
                                              IEdge{EdgeId{1}, VertexId{0}, VertexId{2}, GraphId{0}},
                                              IEdge{EdgeId{2}, VertexId{2}, VertexId{1}, GraphId{0}}},
                                             {});
        model.addSubproblem(graph, VertexId{0}, VertexId{1}, 0.0, 1.0, 1.0, IVariable::Domain::Integer);
        auto held = std::make_shared<Blocking>(gate, 0);
        auto relay = std::make_shared<ConsoleRelay>([held](std::string const&) { return true; }, [] { return true; });
        held.reset();
        ASSERT_TRUE(model.solve(std::move(relay)));
        ::testing::internal::CaptureStdout();
        bool const found = model.solve();
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(found);
        EXPECT_FALSE(gate->isDone());
        gate->waitEntered();
        EXPECT_NE(gate->thread, std::this_thread::get_id());
        gate->openNow();
    }
    // The model waited for the release before it went.
    EXPECT_TRUE(gate->isDone());
    EXPECT_FALSE(BackgroundRelease::waitForAll());
}

TEST(BackgroundRelease, AForkWaitsForTheReleasesSoThatTheChildHasNoneToWaitFor)
{
    // The child has none of the parent's threads: a release counted there as under way would never
    // end, and its next solve's budget or model would wait for it forever.
    NoAddressSpaceLimit const unlimited;
    if (!unlimited.lifted())
        GTEST_SKIP() << "the hard address-space limit is finite";
    BackgroundRelease owner;
    auto const gate = releaseAtGate(owner, 0);
    std::thread opener = openSoon(gate);
    pid_t const child = fork();
    if (child == 0)
    {
        alarm(60);  // a child left waiting ends, and the test fails
        _exit(BackgroundRelease::waitForAll() ? 1 : 0);
    }
    opener.join();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(gate->isDone());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
}  // namespace
}  // namespace zerbin
