#include "model/Logger.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <chrono>

#include <pthread.h>
#include <unistd.h>

namespace zerbin
{
std::atomic<Logger*> logger{nullptr};

Logger::Logger(Level consoleLevel, Level fileLevel, std::string_view directory, std::string_view fileName)
{
    auto const consoleSinkLevel = transformLevel(consoleLevel);
    auto const fileSinkLevel = transformLevel(fileLevel);

    threadPool = std::make_shared<spdlog::details::thread_pool>(
        8192, 1, [] { pthread_setname_np(pthread_self(), "zerbin-log"); });
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    console->set_pattern("%v");
    console->set_level(consoleSinkLevel);
    asyncLogger = std::make_shared<spdlog::async_logger>("ZRBN", spdlog::sinks_init_list{console}, threadPool,
                                                         spdlog::async_overflow_policy::block);

    if (!fileName.empty())
    {
        auto const path = std::filesystem::path(directory) / std::filesystem::path(fileName);
        if (std::filesystem::exists(path))
            std::filesystem::remove(path);
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), true);
        file->set_level(fileSinkLevel);
        file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v");
        asyncLogger->sinks().push_back(file);
        if (std::FILE* handle = std::fopen(path.c_str(), "a"))
        {
            // A second, unbuffered descriptor on the same file for the signal handlers; opened in
            // append mode so its writes land after whatever spdlog has written.
            fileDescriptor_ = ::dup(::fileno(handle));
            std::fclose(handle);
        }
    }
}

Logger::~Logger()
{
    Logger* self = this;
    logger.compare_exchange_strong(self, nullptr);
    if (fileDescriptor_ >= 0)
        ::close(fileDescriptor_);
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

spdlog::level::level_enum Logger::transformLevel(Level level) const
{
    auto const value = static_cast<std::uint8_t>(level);
    if (value > 6)
        throw std::domain_error("Unknown log level");
    return static_cast<spdlog::level::level_enum>(value);
}
}  // namespace zerbin
