// The console relay hands the lines that any thread queues to its writer, on a thread of its own:
// all of them, each thread's in its order, without ever making the pushing threads wait, and to
// standard output where the writer fails or the relay is finished. A writer or an output that takes
// nothing costs finish() its grace and no more.
#include "model/ConsoleRelay.hpp"
#include "model/Logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zerbin
{
namespace
{
using namespace std::chrono_literals;

/// What a writer received, shared with the relay's thread (which may outlive the relay).
struct Written
{
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    int flushes = 0;

    std::vector<std::string> copy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

ConsoleRelay::Writer recordTo(std::shared_ptr<Written> written)
{
    return [written](std::string const& line) {
        std::lock_guard<std::mutex> lock(written->mutex);
        written->lines.push_back(line);
        written->threads.push_back(std::this_thread::get_id());
        return true;
    };
}

ConsoleRelay::Flush countIn(std::shared_ptr<Written> written)
{
    return [written] {
        std::lock_guard<std::mutex> lock(written->mutex);
        ++written->flushes;
        return true;
    };
}

std::string summary(std::size_t leftOut)
{
    return "Console: " + std::to_string(leftOut)
           + " more lines of this solve are in logs/zerbin.log (the output stream could not take them in time)\n";
}

/// A writer whose first call waits until the test opens it (at most a minute), then records.
struct Held
{
    std::shared_ptr<Written> written = std::make_shared<Written>();
    std::shared_ptr<std::promise<void>> open = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::atomic<bool>> inside = std::make_shared<std::atomic<bool>>(false);

    ConsoleRelay::Writer writer() const
    {
        auto const opened = std::make_shared<std::shared_future<void>>(open->get_future().share());
        return [record = recordTo(written), opened, inside = inside](std::string const& line) {
            inside->store(true);
            (void)opened->wait_for(std::chrono::minutes(1));
            inside->store(false);
            return record(line);
        };
    }

    /// Waits until the writer is inside its first call.
    void awaitInside() const
    {
        for (int i = 0; i < 60000 && !inside->load(); ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(inside->load());
    }
};

TEST(ConsoleRelay, EveryLineFromEveryThreadReachesTheWriterInOrderOnTheRelaysThread)
{
    auto const written = std::make_shared<Written>();
    ConsoleRelay relay(recordTo(written), countIn(written));
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::vector<std::thread> pushers;
    std::vector<std::thread::id> pusherIds;
    for (int t = 0; t < threads; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                relay.push(std::to_string(t) + " " + std::to_string(i) + "\n");
        });
    for (auto& pusher : pushers)
    {
        pusherIds.push_back(pusher.get_id());
        pusher.join();
    }
    relay.finish();
    ASSERT_EQ(written->lines.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (auto const& line : written->lines)
    {
        int const t = std::stoi(line);
        EXPECT_EQ(line, std::to_string(t) + " " + std::to_string(next[t]) + "\n");
        ++next[t];
    }
    // One thread writes them all: neither a pusher nor the owner.
    for (auto const id : written->threads)
    {
        EXPECT_EQ(id, written->threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
        for (auto const pusher : pusherIds)
            EXPECT_NE(id, pusher);
    }
    EXPECT_GE(written->flushes, 1);
    EXPECT_FALSE(relay.failed());
}

TEST(ConsoleRelay, PushingNeverWaitsForTheWriter)
{
    Held const held;
    ConsoleRelay relay(held.writer(), countIn(held.written));
    relay.push("0\n");
    held.awaitInside();
    std::vector<std::string> pushed{"0\n"};
    for (int i = 1; i < 1000; ++i)
    {
        pushed.push_back(std::to_string(i) + "\n");
        relay.push(pushed.back());
    }
    // Every push returned while the writer still waits in its first call.
    EXPECT_TRUE(held.inside->load());
    held.open->set_value();
    relay.finish();
    EXPECT_EQ(held.written->lines, pushed);
}

TEST(ConsoleRelay, AWriterThatFailsLeavesTheLinesToStandardOutput)
{
    auto const written = std::make_shared<Written>();
    auto const record = recordTo(written);
    ConsoleRelay relay(
        [&](std::string const& line) {
            if (written->copy().size() == 2)
                return false;
            return record(line);
        },
        countIn(written));
    testing::internal::CaptureStdout();
    for (char const* line : {"1\n", "2\n", "3\n", "4\n", "5\n"})
        relay.push(line);
    relay.finish();
    // Once finished, a line goes straight to standard output (a logger outlives its solve).
    relay.push("6\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3\n4\n5\n6\n");
    EXPECT_EQ(written->lines, (std::vector<std::string>{"1\n", "2\n"}));
    EXPECT_TRUE(relay.failed());
}

/// A writer that takes `pause` per line.
ConsoleRelay::Writer slowlyTo(std::shared_ptr<Written> written, std::chrono::milliseconds pause)
{
    return [record = recordTo(written), pause](std::string const& line) {
        std::this_thread::sleep_for(pause);
        return record(line);
    };
}

TEST(ConsoleRelay, LinesLeftAtTheCutoffAreCountedInOneLine)
{
    // Lines of 40 ms each against a cutoff 150 ms away: finish() lets the writer take those that fit
    // before the cutoff and its grace, then one line that counts the rest and names the log file,
    // and returns without them.
    auto const written = std::make_shared<Written>();
    ConsoleRelay relay(slowlyTo(written, 40ms), countIn(written), ConsoleRelay::Clock::now() + 150ms);
    constexpr std::size_t pushed = 100;
    for (std::size_t i = 0; i < pushed; ++i)
        relay.push("line\n");
    relay.finish();
    auto const lines = written->copy();
    ASSERT_GE(lines.size(), 1U);
    std::size_t const shown = lines.size() - 1;
    auto const fit = (150ms + ConsoleRelay::finishGrace) / 40ms;
    EXPECT_LE(shown, static_cast<std::size_t>(fit) + 1);
    EXPECT_EQ(lines.back(), summary(pushed - shown));
    EXPECT_FALSE(relay.failed());
}

TEST(ConsoleRelay, AStreamThatTakesLinesAtOnceGetsTheEndingQueuedAtTheCutoff)
{
    // A solve that reaches its TimeLimit logs its ending at the cutoff: a stream that takes lines
    // at once receives all of them, with no summary in their place.
    auto const written = std::make_shared<Written>();
    ConsoleRelay relay(recordTo(written), countIn(written), ConsoleRelay::Clock::now() - 1ms);
    std::vector<std::string> pushed;
    for (int i = 0; i < 20; ++i)
        pushed.push_back("line " + std::to_string(i) + "\n");
    for (auto const& line : pushed)
        relay.push(line);
    relay.finish();
    EXPECT_EQ(written->lines, pushed);
    EXPECT_FALSE(relay.failed());
}

TEST(ConsoleRelay, AWriterThatDoesNotReturnCostsFinishItsGraceAlone)
{
    // The writer's first call does not return until the test lets it: finish() returns meanwhile,
    // once its grace has passed; the writer, let go, gets the line that counts the lines left.
    Held const held;
    std::size_t const pushed = 50;
    {
        ConsoleRelay relay(held.writer(), countIn(held.written), ConsoleRelay::Clock::now());
        for (std::size_t i = 0; i < pushed; ++i)
            relay.push("line\n");
        held.awaitInside();
        auto finished = std::async(std::launch::async, [&] { relay.finish(); });
        ASSERT_EQ(finished.wait_for(ConsoleRelay::finishGrace + 30s), std::future_status::ready);
        EXPECT_TRUE(held.inside->load());
        // A line logged after the end goes to standard output, not to the writer.
        testing::internal::CaptureStdout();
        relay.push("after\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
    }
    held.open->set_value();
    for (int i = 0; i < 60000 && held.written->copy().size() < 2; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(held.written->copy(), (std::vector<std::string>{"line\n", summary(pushed - 1)}));
}

TEST(ConsoleRelay, LinesBeyondTheQueueAreLeftOutAndCounted)
{
    Held const held;
    ConsoleRelay relay(held.writer(), countIn(held.written));
    relay.push("first\n");
    held.awaitInside();
    std::size_t const beyond = 7;
    for (std::size_t i = 0; i < ConsoleRelay::queueCapacity + beyond; ++i)
        relay.push("line\n");
    held.open->set_value();
    relay.finish();
    auto const& lines = held.written->lines;
    ASSERT_EQ(lines.size(), ConsoleRelay::queueCapacity + 2);
    EXPECT_EQ(lines.front(), "first\n");
    EXPECT_EQ(lines.back(), summary(beyond));
}

TEST(ConsoleRelay, ALoggerWithARelayWritesItsConsoleLinesThere)
{
    auto const written = std::make_shared<Written>();
    auto relay = std::make_shared<ConsoleRelay>(recordTo(written), countIn(written));
    testing::internal::CaptureStdout();
    {
        Logger logger(Logger::Level::Info, Logger::Level::Off, "logs", "", relay);
        logger.info("first {}", 1);
        logger.critical("second");
        logger.stopWorker();
        logger.info("third");
        relay->finish();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(written->lines, (std::vector<std::string>{"first 1\n", "second\n", "third\n"}));
}
}  // namespace
}  // namespace zerbin
