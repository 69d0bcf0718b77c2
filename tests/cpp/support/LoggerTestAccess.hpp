#pragma once

#include "model/Logger.hpp"

#include <spdlog/logger.h>

namespace zerbin
{
/// Reaches the spdlog logger behind a Logger, to add sinks or log at levels the Logger does not
/// offer, and whether its worker runs (Logger declares it a friend).
struct LoggerTestAccess
{
    Logger& logger;

    /// The asynchronous logger while the worker runs, the synchronous one after stopWorker().
    [[nodiscard]] spdlog::logger& spdlogger() const { return *logger.asyncLogger; }
    /// Whether messages still go through the worker thread.
    [[nodiscard]] bool hasWorker() const noexcept { return logger.threadPool != nullptr; }
};
}  // namespace zerbin
