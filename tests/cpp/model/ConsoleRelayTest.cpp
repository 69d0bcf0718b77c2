// The console relay hands the lines that any thread queues to its owner thread's writer: all of
// them, each thread's in its order, only on the owner thread, and to standard output where the writer
// fails or the relay is finished.
#include "model/ConsoleRelay.hpp"
#include "model/Deadline.hpp"
#include "model/Logger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zerbin
{
namespace
{
struct Written
{
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    int flushes = 0;
};

ConsoleRelay::Writer recordTo(Written& written)
{
    return [&written](std::string const& line) {
        written.lines.push_back(line);
        written.threads.push_back(std::this_thread::get_id());
        return true;
    };
}

ConsoleRelay::Flush countIn(Written& written)
{
    return [&written] {
        ++written.flushes;
        return true;
    };
}

TEST(ConsoleRelay, EveryLineFromEveryThreadReachesTheOwnerInOrder)
{
    Written written;
    ConsoleRelay relay(recordTo(written), countIn(written));
    constexpr int threads = 4;
    constexpr int perThread = 2000;
    std::atomic<int> running{threads};
    std::vector<std::thread> pushers;
    for (int t = 0; t < threads; ++t)
        pushers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                relay.push(std::to_string(t) + " " + std::to_string(i) + "\n");
            running.fetch_sub(1);
        });
    {
        ConsoleRelay::Scope const owner(relay);
        // The owner reads its deadline meanwhile, as a solve does.
        Deadline const deadline;
        while (running.load() > 0)
            (void)deadline.reached();
        for (auto& pusher : pushers)
            pusher.join();
        relay.finish();
    }
    ASSERT_EQ(written.lines.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> next(threads, 0);
    for (auto const& line : written.lines)
    {
        int const t = std::stoi(line);
        EXPECT_EQ(line, std::to_string(t) + " " + std::to_string(next[t]) + "\n");
        ++next[t];
    }
    for (auto const id : written.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_GE(written.flushes, 1);
    EXPECT_FALSE(relay.failed());
}

TEST(ConsoleRelay, DeadlineReadsDrainOnlyOnTheOwnerThread)
{
    Written written;
    ConsoleRelay relay(recordTo(written), countIn(written));
    Deadline const deadline;
    relay.push("a\n");
    // Not the owner: nothing is handed over.
    std::thread([&] { (void)deadline.reached(); }).join();
    (void)deadline.reached();
    EXPECT_TRUE(written.lines.empty());
    ConsoleRelay::Scope const owner(relay);
    std::this_thread::sleep_for(ConsoleRelay::drainInterval + std::chrono::milliseconds(20));
    (void)deadline.secondsLeft();
    EXPECT_EQ(written.lines, std::vector<std::string>{"a\n"});
    relay.push("b\n");
    relay.finish();
    EXPECT_EQ(written.lines, (std::vector<std::string>{"a\n", "b\n"}));
}

TEST(ConsoleRelay, AWriterThatFailsLeavesTheLinesToStandardOutput)
{
    Written written;
    bool inside = false;
    ConsoleRelay relay(
        [&](std::string const& line) {
            // A writer that reads a deadline itself starts no drain inside the one that runs it.
            EXPECT_FALSE(inside);
            inside = true;
            (void)Deadline().reached();
            inside = false;
            if (written.lines.size() == 2)
                return false;
            written.lines.push_back(line);
            return true;
        },
        countIn(written));
    ConsoleRelay::Scope const owner(relay);
    for (char const* line : {"1\n", "2\n", "3\n", "4\n"})
        relay.push(line);
    testing::internal::CaptureStdout();
    relay.drain();
    relay.push("5\n");
    relay.finish();
    // Once finished, a line goes straight to standard output (a logger outlives its solve).
    relay.push("6\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "3\n4\n5\n6\n");
    EXPECT_EQ(written.lines, (std::vector<std::string>{"1\n", "2\n"}));
    EXPECT_TRUE(relay.failed());
    EXPECT_EQ(written.flushes, 0);
}

/// A writer that takes `pause` per line.
ConsoleRelay::Writer slowlyTo(Written& written, std::chrono::milliseconds pause)
{
    return [&written, pause](std::string const& line) {
        std::this_thread::sleep_for(pause);
        written.lines.push_back(line);
        return true;
    };
}

TEST(ConsoleRelay, ADrainOfASlowWriterLeavesTheRestForTheNext)
{
    // Ten lines of 30 ms each are more than one drain's slice: the first drain writes a few, the
    // next ones go on in order, and the last drain leaves none.
    Written written;
    ConsoleRelay relay(slowlyTo(written, std::chrono::milliseconds(30)), countIn(written));
    std::vector<std::string> pushed;
    for (int i = 0; i < 10; ++i)
        pushed.push_back(std::to_string(i) + "\n");
    for (auto const& line : pushed)
        relay.push(line);
    relay.drain();
    EXPECT_GE(written.lines.size(), 1U);
    EXPECT_LT(written.lines.size(), pushed.size());
    EXPECT_EQ(written.flushes, 1);
    while (written.lines.size() < pushed.size())
        relay.drain();
    relay.finish();
    EXPECT_EQ(written.lines, pushed);
}

TEST(ConsoleRelay, LinesLeftAtTheCutoffAreCountedInOneLine)
{
    // Lines of 40 ms each against a cutoff 150 ms away: finish() writes those that fit before the
    // cutoff and its grace, then one line that counts the rest and names the log file, and returns
    // without writing them.
    Written written;
    ConsoleRelay relay(slowlyTo(written, std::chrono::milliseconds(40)), countIn(written),
                       ConsoleRelay::Clock::now() + std::chrono::milliseconds(150));
    constexpr std::size_t pushed = 100;
    for (std::size_t i = 0; i < pushed; ++i)
        relay.push("line\n");
    relay.finish();
    ASSERT_GE(written.lines.size(), 1U);
    std::size_t const shown = written.lines.size() - 1;
    auto const fit = (std::chrono::milliseconds(150) + ConsoleRelay::finishGrace) / std::chrono::milliseconds(40);
    EXPECT_LE(shown, static_cast<std::size_t>(fit) + 1);
    EXPECT_EQ(written.lines.back(), "Console: " + std::to_string(pushed - shown)
                                        + " more lines of this solve are in logs/zerbin.log (the output stream "
                                          "could not take them within the TimeLimit)\n");
    EXPECT_FALSE(relay.failed());
}

TEST(ConsoleRelay, AStreamThatTakesLinesAtOnceGetsTheEndingQueuedAtTheCutoff)
{
    // A solve that reaches its TimeLimit logs its ending at the cutoff: a stream that takes lines
    // at once receives all of them, with no summary in their place.
    Written written;
    ConsoleRelay relay(recordTo(written), countIn(written),
                       ConsoleRelay::Clock::now() - std::chrono::milliseconds(1));
    std::vector<std::string> pushed;
    for (int i = 0; i < 20; ++i)
        pushed.push_back("line " + std::to_string(i) + "\n");
    for (auto const& line : pushed)
        relay.push(line);
    relay.finish();
    EXPECT_EQ(written.lines, pushed);
    EXPECT_FALSE(relay.failed());
}

TEST(ConsoleRelay, ALoggerWithARelayWritesItsConsoleLinesThere)
{
    Written written;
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
    EXPECT_EQ(written.lines, (std::vector<std::string>{"first 1\n", "second\n", "third\n"}));
}
}  // namespace
}  // namespace zerbin
