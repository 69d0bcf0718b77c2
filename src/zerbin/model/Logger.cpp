#include "model/Logger.hpp"

#include "concurrency/ThreadSignals.hpp"
#include "model/ConsoleRelay.hpp"
#include "model/LogFileSink.hpp"

#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <filesystem>
#include <mutex>
#include <string_view>
#include <utility>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <chrono>

#include <pthread.h>
#include <unistd.h>

namespace zerbin
{
namespace
{
/// How long a crash-signal handler waits for the worker to hand the file sink the messages logged
/// before the signal, in steps of one millisecond: ample for a full queue, short beside a crash.
constexpr int crashDrainMilliseconds = 1000;
}  // namespace

std::atomic<Logger*> logger{nullptr};

/// The last sink of a logger: the worker hands it each message after the file and the console.
class DeliveredSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex>
{
public:
    [[nodiscard]] std::uint64_t count() const noexcept { return count_.load(std::memory_order_acquire); }

protected:
    void sink_it_(spdlog::details::log_msg const& /*message*/) override
    {
        count_.fetch_add(1, std::memory_order_acq_rel);
    }
    void flush_() override {}

private:
    std::atomic<std::uint64_t> count_{0};
};

/// The console sink of a logger whose lines a ConsoleRelay hands to the solve's caller.
class RelaySink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    explicit RelaySink(std::shared_ptr<ConsoleRelay> relay) : relay_(std::move(relay)) {}

protected:
    void sink_it_(spdlog::details::log_msg const& message) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(message, formatted);
        relay_->push(std::string_view(formatted.data(), formatted.size()));
    }
    void flush_() override {}

private:
    std::shared_ptr<ConsoleRelay> relay_;
};

Logger::Logger(Level consoleLevel, Level fileLevel, std::string_view directory, std::string_view fileName,
               std::shared_ptr<ConsoleRelay> relay)
{
    auto const consoleSinkLevel = transformLevel(consoleLevel);
    auto const fileSinkLevel = transformLevel(fileLevel);

    try
    {
        threadPool = std::make_shared<spdlog::details::thread_pool>(
            8192, 1, [this] {
                pthread_setname_np(pthread_self(), "zerbin-log");
                concurrency::blockStopSignals();
                workerThread_.store(::gettid(), std::memory_order_release);
            });
    }
    catch (std::system_error const& e)
    {
        // Bare, the error would only say "Resource temporarily unavailable".
        throw std::runtime_error(std::string("Cannot start the thread that writes the solve's log (") + e.what() +
                                 "); raise the process's thread or memory limit");
    }
    relay_ = std::move(relay);
    spdlog::sink_ptr console;
    if (relay_)
        console = std::make_shared<RelaySink>(relay_);
    else
        console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    console->set_pattern("%v");
    console->set_level(consoleSinkLevel);
    delivered_ = std::make_shared<DeliveredSink>();
    delivered_->set_level(spdlog::level::trace);
    asyncLogger = std::make_shared<spdlog::async_logger>("ZRBN", spdlog::sinks_init_list{console, delivered_},
                                                         threadPool, spdlog::async_overflow_policy::block);

    if (!fileName.empty())
    {
        auto const path = std::filesystem::path(directory) / std::filesystem::path(fileName);
        if (std::filesystem::exists(path))
            std::filesystem::remove(path);
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path());
        fileSink_ = std::make_shared<LogFileSink>(path.string());
        fileSink_->set_level(fileSinkLevel);
        fileSink_->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v");
        // The file sink comes first: a crash signal that interrupts the worker between the two
        // sinks of one message then finds the line in the file sink's buffer, where the handler
        // writes it out, while the console never saw it; the other order loses a line the console
        // showed.
        asyncLogger->sinks().insert(asyncLogger->sinks().begin(), fileSink_);
    }
}

Logger::~Logger()
{
    Logger* self = this;
    logger.compare_exchange_strong(self, nullptr);
    // The async logger holds only a weak reference to the pool; release the logger first, then the
    // pool, whose worker writes out every queued message before it is joined.
    asyncLogger->flush();
    asyncLogger.reset();
    threadPool.reset();
}

void Logger::flush()
{
    // The flush request queues behind every earlier message and the single worker handles them in
    // order: once the queue is empty, all earlier messages have reached the sinks' buffers.
    asyncLogger->flush();
    while (threadPool && threadPool->queue_size() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (auto const& sink : asyncLogger->sinks())
        sink->flush();
}

void Logger::stopWorker() noexcept
{
    if (!threadPool)
        return;
    std::shared_ptr<spdlog::logger> direct;
    try
    {
        direct = std::make_shared<spdlog::logger>("ZRBN", asyncLogger->sinks().begin(), asyncLogger->sinks().end());
        direct->set_level(asyncLogger->level());
        flush();
    }
    catch (...)
    {
        return;
    }
    // The async logger holds only a weak reference to the pool: release it first, then the pool,
    // whose destructor joins the worker (nothing is queued any more).
    asyncLogger = std::move(direct);
    threadPool.reset();
}

void Logger::countForFile(spdlog::level::level_enum level) noexcept
{
    // Counted after the message is queued: a handler that interrupts the logging thread between the
    // two does not wait for a message that was never queued.
    if (!asyncLogger->should_log(level))
        return;
    loggedForSinks_.fetch_add(1, std::memory_order_acq_rel);
    if (fileSink_ && fileSink_->should_log(level))
        loggedForFile_.fetch_add(1, std::memory_order_acq_rel);
}

void Logger::writeCrashLine(char const* line, std::size_t length) noexcept
{
    // Only a worker on another thread can catch up; after stopWorker() the logging thread writes
    // each message itself before it returns. It writes a message to the file, then to the console:
    // waiting for the file alone would let the console show the message after the crash line.
    if (threadPool && workerThread_.load(std::memory_order_acquire) != ::gettid())
    {
        std::uint64_t const logged = loggedForFile_.load(std::memory_order_acquire);
        std::uint64_t const queued = loggedForSinks_.load(std::memory_order_acquire);
        for (int waited = 0; waited < crashDrainMilliseconds
                             && ((fileSink_ && fileSink_->messagesSeen() < logged) || delivered_->count() < queued);
             ++waited)
            sleepInSignal(1);
    }
    // The console's lines before the crash line, where its relay's thread can still write them.
    if (relay_)
        relay_->settleInSignal(std::chrono::milliseconds(crashDrainMilliseconds));
    if (fileSink_)
        fileSink_->writeOutInSignal(line, length);
}

spdlog::level::level_enum Logger::transformLevel(Level level) const
{
    auto const value = static_cast<std::uint8_t>(level);
    if (value > 6)
        throw std::domain_error("Unknown log level");
    return static_cast<spdlog::level::level_enum>(value);
}
}  // namespace zerbin
