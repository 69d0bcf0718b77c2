#include "model/LogFileSink.hpp"

#include <spdlog/common.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace zerbin
{
namespace
{
/// How long a crash-signal handler waits for a thread that is writing the buffer out, in steps of
/// one millisecond.
constexpr int claimWaitMilliseconds = 200;
}  // namespace

void writeAllInSignal(int fd, char const* text, std::size_t length) noexcept
{
    while (length > 0)
    {
        ssize_t const written = ::write(fd, text, length);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void sleepInSignal(long milliseconds) noexcept
{
    struct timespec pause
    {
        milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    ::nanosleep(&pause, nullptr);
}

LogFileSink::LogFileSink(std::string const& path)
{
    // Append mode: a write by the crash-signal handler and one by the sink never overwrite each other.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw spdlog::spdlog_ex("Failed opening file " + path + " for writing", errno);
}

LogFileSink::~LogFileSink()
{
    if (claim())
        writeOutClaimed();
    ::close(fd_);
}

void LogFileSink::sink_it_(spdlog::details::log_msg const& message)
{
    spdlog::memory_buf_t line;
    formatter_->format(message, line);
    if (claim())
    {
        std::size_t const filled = filled_.load(std::memory_order_relaxed);
        if (line.size() > capacity - filled)
            writeOutClaimed();
        if (line.size() > capacity)
            writeAllInSignal(fd_, line.data(), line.size());
        else
        {
            std::size_t const at = filled_.load(std::memory_order_relaxed);
            std::memcpy(buffer_.data() + at, line.data(), line.size());
            filled_.store(at + line.size(), std::memory_order_release);
        }
        release();
    }
    // Counted once the line is in the buffer, so that a handler that sees the count sees the line.
    seen_.fetch_add(1, std::memory_order_acq_rel);
}

void LogFileSink::flush_()
{
    if (claim())
    {
        writeOutClaimed();
        release();
    }
}

void LogFileSink::writeOutInSignal(char const* text, std::size_t length) noexcept
{
    // A holder that does not let go within the wait is the thread this handler interrupted: its
    // lines stay in the buffer, and the text still goes to the file after the whole lines written.
    bool claimed = claim();
    for (int waited = 0; !claimed && waited < claimWaitMilliseconds; ++waited)
    {
        sleepInSignal(1);
        claimed = claim();
    }
    if (claimed)
        writeOutClaimed();
    if (length > 0)
        writeAllInSignal(fd_, text, length);
    if (claimed)
        release();
}

bool LogFileSink::claim() noexcept
{
    return !claimed_.exchange(true, std::memory_order_acquire);
}

void LogFileSink::release() noexcept
{
    claimed_.store(false, std::memory_order_release);
}

void LogFileSink::writeOutClaimed() noexcept
{
    std::size_t const filled = filled_.load(std::memory_order_acquire);
    writeAllInSignal(fd_, buffer_.data(), filled);
    filled_.store(0, std::memory_order_release);
}
}  // namespace zerbin
