/*
 * Checks the Logger over spdlog and the Timer's texts. The console gets bare message text, while
 * the file gets each line stamped with the time and the level name. Messages below Info reach no
 * sink, and each sink also filters by its own level. Each logger truncates its file and creates
 * the directory if needed, and an unknown level throws before any file exists. Stopping the
 * asynchronous worker drains its queue, after which messages are written on the calling thread. A
 * crash line lands after every earlier line, and the global logger pointer is cleared when its
 * logger goes.
 */
#include "support/TempDir.hpp"

#include "model/Logger.hpp"
#include "model/Timer.hpp"
#include "support/LoggerTestAccess.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <pthread.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace zerbin;

namespace
{
using LoggerTest = test::InTempDir;

// The search resumes one past each match, so matches that overlap are all counted: "aa" occurs 3
// times in "aaaa".
std::size_t count(std::string const& text, std::string const& part)
{
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

TEST_F(LoggerTest, ConsoleShowsTheTextAndTheFileAStampedLine)
{
    ::testing::internal::CaptureStdout();
    {
        Logger logger(Logger::Level::Info, Logger::Level::Info, "logs", "zerbin.log");
        logger.info("Total time: {}, Objective value: {}", "1.500s", 42);
        logger.critical("TreeManager: TimeLimit reached");
        LoggerTestAccess{logger}.spdlogger().warn("careful");
    }
    // The warning sent straight to spdlog reaches the console too, with no stamp or level.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Total time: 1.500s, Objective value: 42\nTreeManager: TimeLimit reached\ncareful\n");

    std::string const file = logFile();
    // The regex captures the level name and the message; spdlog names warn as "warning", as the
    // expected pairs show.
    std::regex const line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[(\w+)\] (.*))");
    std::istringstream lines(file);
    std::vector<std::pair<std::string, std::string>> seen;
    for (std::string l; std::getline(lines, l);)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(l, match, line)) << l;
        seen.emplace_back(match[1], match[2]);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                        {"info", "Total time: 1.500s, Objective value: 42"},
                        {"critical", "TreeManager: TimeLimit reached"},
                        {"warning", "careful"}}));
}

TEST_F(LoggerTest, MessagesBelowInfoReachNeitherSink)
{
    ::testing::internal::CaptureStdout();
    {
        Logger logger(Logger::Level::Trace, Logger::Level::Trace, "logs", "zerbin.log");
        // Both sinks are set to Trace, yet debug and trace messages are dropped, so the cut below
        // Info holds whatever the sink levels say.
        LoggerTestAccess{logger}.spdlogger().debug("hidden {}", 1);
        LoggerTestAccess{logger}.spdlogger().trace("hidden {}", 2);
        logger.info("shown");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "shown\n");
    EXPECT_EQ(count(logFile(), "hidden"), 0u);
    EXPECT_EQ(count(logFile(), "shown"), 1u);
}

TEST_F(LoggerTest, SinkLevelsFilterEachSink)
{
    ::testing::internal::CaptureStdout();
    {
        Logger logger(Logger::Level::Critical, Logger::Level::Off, "logs", "zerbin.log");
        logger.info("info line");
        logger.critical("critical line");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "critical line\n");
    // With the file at Off, nothing is written to it, and its text reads as empty.
    EXPECT_EQ(logFile(), "");
}

TEST_F(LoggerTest, FileIsCreatedAfreshAndTheDirectoryMadeWhenMissing)
{
    ASSERT_FALSE(std::filesystem::exists("logs"));
    ::testing::internal::CaptureStdout();
    {
        Logger first(Logger::Level::Info, Logger::Level::Info, "logs", "zerbin.log");
        first.info("from the first logger");
    }
    EXPECT_EQ(count(logFile(), "from the first logger"), 1u);
    {
        // A line appended between the two loggers is gone afterwards, which shows that the second
        // logger truncates the file rather than appending to it.
        std::ofstream("logs/zerbin.log", std::ios::app) << "stale line\n";
        Logger second(Logger::Level::Info, Logger::Level::Info, "logs", "zerbin.log");
        second.info("from the second logger");
    }
    (void)::testing::internal::GetCapturedStdout();
    std::string const file = logFile();
    EXPECT_EQ(count(file, "from the first logger"), 0u);
    EXPECT_EQ(count(file, "stale line"), 0u);
    EXPECT_EQ(count(file, "from the second logger"), 1u);
}

TEST_F(LoggerTest, LevelsOutsideTheRangeAreRefused)
{
    // Values 0 to 6 are accepted, and transformLevel maps each one back to the same number; 7 is
    // the first value refused.
    for (int value = 0; value <= 6; ++value)
    {
        Logger logger(static_cast<Logger::Level>(value), Logger::Level::Off, "", "");
        EXPECT_EQ(static_cast<int>(logger.transformLevel(static_cast<Logger::Level>(value))), value);
    }
    try
    {
        Logger logger(static_cast<Logger::Level>(7), Logger::Level::Info, "logs", "zerbin.log");
        ADD_FAILURE() << "no exception";
    }
    catch (std::domain_error const& error)
    {
        EXPECT_STREQ(error.what(), "Unknown log level");
    }
    // The throw comes before the file sink is made, so no log file is left behind.
    EXPECT_FALSE(std::filesystem::exists("logs/zerbin.log"));
}

/// Records the name of every thread that writes a message.
class WriterNames : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit WriterNames(std::set<std::string>& names) : names(names) {}

protected:
    void sink_it_(spdlog::details::log_msg const&) override
    {
        char name[16] = {};
        // Linux thread names are at most 15 characters, so 16 bytes hold any name with its
        // terminator.
        pthread_getname_np(pthread_self(), name, sizeof name);
        names.insert(name);
    }
    void flush_() override {}

private:
    std::set<std::string>& names;
};

TEST_F(LoggerTest, StoppingTheWorkerKeepsEveryMessageAndBothSinks)
{
    std::set<std::string> writerNames;
    char own[16] = {};
    pthread_getname_np(pthread_self(), own, sizeof own);
    std::string const ownName = own;
    ::testing::internal::CaptureStdout();
    {
        Logger logger(Logger::Level::Info, Logger::Level::Info, "logs", "zerbin.log");
        ASSERT_TRUE(LoggerTestAccess{logger}.hasWorker());
        // The worker writes under its own name until it is stopped, then the logging thread writes.
        LoggerTestAccess{logger}.spdlogger().sinks().push_back(std::make_shared<WriterNames>(writerNames));
        // After 3000 queued messages, stopWorker must drain them all: the file holds every one,
        // and only the worker thread's name was recorded.
        for (int i = 0; i < 3000; ++i)
            logger.info("queued {}", i);
        logger.stopWorker();
        EXPECT_FALSE(LoggerTestAccess{logger}.hasWorker());
        EXPECT_EQ(writerNames, std::set<std::string>{"zerbin-log"});
        writerNames.clear();
        // Everything logged before is in the file already, while the logger still exists.
        EXPECT_EQ(count(logFile(), "] [info] queued "), 3000u);
        logger.info("direct {}", 1);
        logger.critical("direct {}", 2);
        // A second stop with no worker running must leave logging working; the flush then makes
        // the direct lines visible in the file.
        logger.stopWorker();
        logger.flush();
        // Once the worker is stopped, messages are written on the test's own thread.
        EXPECT_EQ(writerNames, std::set<std::string>{ownName});
        auto const file = logFile();
        EXPECT_NE(file.find("] [info] direct 1\n"), std::string::npos) << file.substr(file.size() - 200);
        EXPECT_LT(file.find("queued 2999"), file.find("direct 2"));
    }
    auto const console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(console, "queued "), 3000u);
    // The 18 characters are the two direct lines with their newlines (9 + 9), and they are the
    // last thing on the console.
    EXPECT_EQ(console.substr(console.size() - 18), "direct 1\ndirect 2\n");
}

// What a crash-signal handler does: every message logged before it is in the file, whether still
// queued for the worker, held in the file sink's buffer or already written, and its line follows on
// a line of its own. Lines enough to fill the sink's buffer several times; with and without worker.
TEST_F(LoggerTest, ACrashLineFollowsEveryLineLoggedBefore)
{
    // Runs once with the worker and once without, since queued and directly written lines reach
    // the file by different paths.
    for (bool const worker : {true, false})
    {
        SCOPED_TRACE(worker ? "worker" : "no worker");
        std::string file;
        ::testing::internal::CaptureStdout();
        {
            Logger logger(Logger::Level::Info, Logger::Level::Info, "logs", "zerbin.log");
            if (!worker)
                logger.stopWorker();
            for (int i = 0; i < 500; ++i)
                logger.info("status line {} of a solve", i);
            // 23 is the byte count of "Segmentation violation\n": 22 characters plus the newline.
            logger.writeCrashLine("Segmentation violation\n", 23);
            // The file is read while the logger still exists, so the crash line alone must have
            // pushed everything logged before it to the file.
            file = logFile();
        }
        (void)::testing::internal::GetCapturedStdout();
        // Removing the directory makes the second pass start with no log file.
        std::filesystem::remove_all("logs");
        EXPECT_EQ(count(file, "] [info] status line "), 500u);
        std::string const tail = "] [info] status line 499 of a solve\nSegmentation violation\n";
        ASSERT_GE(file.size(), tail.size());
        EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    }
}

TEST_F(LoggerTest, GlobalPointerIsClearedWithItsLogger)
{
    // Here logger is the global pointer (load and store), not a Logger; its old value is put back
    // at the end.
    auto* before = logger.load();
    {
        Logger mine(Logger::Level::Info, Logger::Level::Info, "", "");
        logger.store(&mine);
    }
    // Destroying the Logger that the pointer held sets the pointer back to null.
    EXPECT_EQ(logger.load(), nullptr);
    logger.store(before);
}

TEST(TimerTexts, DurationsAndTotals)
{
    struct Case
    {
        double seconds;
        char const* text;
    };
    // Durations are rounded to three decimals: 0.0004 gives 0.000 and 12.3456 gives 12.346.
    for (auto const& c : {Case{1.5, "1.500s"}, Case{0.0004, "0.000s"}, Case{2.0004, "2.000s"},
                          Case{12.3456, "12.346s"}, Case{0.0, "0.000s"}, Case{3600.25, "3600.250s"}})
        EXPECT_EQ(Timer::getDurationStr(std::chrono::duration<double>(c.seconds)), c.text) << c.seconds;

    Timer timer;
    // A timer with nothing added gives an empty total, while each type still reads 0.
    EXPECT_EQ(timer.getTotalStr(), "");
    EXPECT_EQ(timer.getDuration(Timer::Type::LP), 0.0);
    EXPECT_EQ(timer.getDurationStr(Timer::Type::SEP), "0.000s");
    timer.add(Timer::Type::PR, 1.0);
    timer.add(Timer::Type::PR, 0.5);
    EXPECT_EQ(timer.getTotalStr(), "PR=1.5s");
    EXPECT_EQ(timer.getDurationStr(Timer::Type::PR), "1.500s");
    timer.add(Timer::Type::LP, 0.1234567);
    std::string const total = timer.getTotalStr();
    // The total prints values in short form (1.5s, and 0.123457s at six significant digits),
    // unlike the three decimals per type. Its order of types is not fixed, so both orders pass.
    EXPECT_TRUE(total == "PR=1.5s, LP=0.123457s" || total == "LP=0.123457s, PR=1.5s") << total;
}

TEST(TimerTexts, TypeNamesAndLimit)
{
    Timer const timer;
    EXPECT_EQ(timer.to_string(Timer::Type::LP), "LP");
    EXPECT_EQ(timer.to_string(Timer::Type::LP1), "LP1");
    EXPECT_EQ(timer.to_string(Timer::Type::LP2), "LP2");
    EXPECT_EQ(timer.to_string(Timer::Type::PR), "PR");
    EXPECT_EQ(timer.to_string(Timer::Type::SEP), "SEP");
    try
    {
        (void)timer.to_string(static_cast<Timer::Type>(5));
        ADD_FAILURE() << "no exception";
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "Unknown enum Timer::Type");
    }
}
}  // namespace
