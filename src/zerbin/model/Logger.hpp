#pragma once

#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include <sys/types.h>

namespace zerbin
{
class LogFileSink;
class ConsoleRelay;

/// Counts the messages that reach it (Logger.cpp).
class DeliveredSink;

/// The logging front end of one solve: an asynchronous spdlog logger "ZRBN" that writes the bare
/// message to the console (the solve's ConsoleRelay; standard output itself for a logger made
/// without one) and a time-stamped line to a log file. Messages are formatted on the
/// calling thread and written by one background worker; destruction writes out whatever is queued.
/// Once the solve is over, stopWorker() ends the worker and the logger writes on the calling thread
/// from then on, to the same sinks. The worker is named "zerbin-log".
class Logger
{
public:
    enum class Level : std::uint8_t
    {
        Trace = 0,
        Debug = 1,
        Info = 2,
        Warn = 3,
        Error = 4,
        Critical = 5,
        Off = 6
    };

    /// With a `relay`, the console lines go to it instead of standard output (ConsoleRelay); a solve
    /// always gives one, so that no thread of it writes to the output itself.
    Logger(Level consoleLevel, Level fileLevel, std::string_view directory, std::string_view fileName,
           std::shared_ptr<ConsoleRelay> relay = nullptr);
    ~Logger();

    Logger(Logger const&) = delete;
    Logger& operator=(Logger const&) = delete;

    [[nodiscard]] spdlog::level::level_enum transformLevel(Level level) const;

    template <class... Args> void info(spdlog::format_string_t<Args...> fmt, Args&&... args)
    {
        asyncLogger->info(fmt, std::forward<Args>(args)...);
        countForFile(spdlog::level::info);
    }
    template <class... Args> void critical(spdlog::format_string_t<Args...> fmt, Args&&... args)
    {
        asyncLogger->critical(fmt, std::forward<Args>(args)...);
        countForFile(spdlog::level::critical);
    }

    /// Blocks until every message logged so far has been written to both sinks and the file is
    /// flushed, so a caller can read the log file after a solve without waiting for the logger
    /// to be destroyed.
    void flush();

    /// Writes out every queued message, flushes the sinks and joins the worker thread; later
    /// messages are written synchronously by the logging thread. The log file stays open (the
    /// crash-signal handlers write to it through writeCrashLine). Without memory for the
    /// synchronous logger the worker simply stays.
    void stopWorker() noexcept;

    /// Async-signal-safe, for the crash-signal handlers: gives the worker a moment to hand the file
    /// sink every message logged before (unless the handler runs on the worker itself), and the
    /// console relay a moment to write them, writes out what the file sink holds, then the line
    /// (text with its line break) on a line of its own.
    void writeCrashLine(char const* line, std::size_t length) noexcept;

private:
    /// Tests add sinks and ask whether the worker runs through this friend
    /// (tests/cpp/support/LoggerTestAccess.hpp).
    friend struct LoggerTestAccess;

    std::shared_ptr<spdlog::details::thread_pool> threadPool;
    /// The asynchronous logger while the worker runs, a synchronous one over the same sinks after
    /// stopWorker().
    std::shared_ptr<spdlog::logger> asyncLogger;

    /// Counts a message logged through info() or critical() that the file sink is to receive.
    void countForFile(spdlog::level::level_enum level) noexcept;

    std::shared_ptr<LogFileSink> fileSink_;
    /// Where the console lines go, if not to standard output directly.
    std::shared_ptr<ConsoleRelay> relay_;
    /// Messages handed to the logger that the file sink receives (see countForFile).
    std::atomic<std::uint64_t> loggedForFile_{0};
    /// Messages handed to the logger at all, and the sink after the console that counts those the
    /// worker has written to every sink: a crash handler waits for it, so that its line comes last
    /// on the console too.
    std::atomic<std::uint64_t> loggedForSinks_{0};
    std::shared_ptr<DeliveredSink> delivered_;
    /// The kernel's id of the worker thread, 0 until it runs.
    std::atomic<pid_t> workerThread_{0};
};

/// The logger of the latest solve of any model, or null; read by the crash-signal handlers.
extern std::atomic<Logger*> logger;
}  // namespace zerbin
