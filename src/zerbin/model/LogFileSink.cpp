#include "model/LogFileSink.hpp"

#include <spdlog/common.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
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
    // A crash handler on another thread holds the buffer only while it writes it out: the line
    // waits for it rather than being lost (the handler's own text then comes first, and the process
    // ends).
    while (!claim())
        sleepInSignal(1);
    std::size_t const filled = filled_.load(std::memory_order_relaxed);
    if (line.size() > capacity - filled)
        writeOutClaimed();
    if (line.size() > capacity)
        appendClaimed(line.data(), line.size());
    else
    {
        std::size_t const at = filled_.load(std::memory_order_relaxed);
        std::memcpy(buffer_.data() + at, line.data(), line.size());
        filled_.store(at + line.size(), std::memory_order_release);
        // Out at once, before the console's sink gets the line: a process that a signal ends
        // without a handler (SIGTERM from `timeout` or a batch scheduler, SIGKILL) leaves a log file
        // at least as far as its console got.
        writeOutClaimed();
    }
    release();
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
    // Another thread that holds the buffer lets go within a line. The signal may instead have
    // interrupted this very thread while it held the buffer (its id is then the owner's, or not yet
    // set when the signal came right after the claim): it never lets go, and its whole lines are
    // written out all the same, each once (writeOutInterrupted).
    pid_t const self = ::gettid();
    bool claimed = claim();
    for (int waited = 0; !claimed && owner_.load(std::memory_order_acquire) != self && waited < claimWaitMilliseconds;
         ++waited)
    {
        sleepInSignal(1);
        claimed = claim();
    }
    if (claimed)
        writeOutClaimed();
    else
        writeOutInterrupted();
    if (length > 0)
        writeAllInSignal(fd_, text, length);
    if (claimed)
        release();
}

bool LogFileSink::claim() noexcept
{
    if (claimed_.exchange(true, std::memory_order_acquire))
        return false;
    owner_.store(::gettid(), std::memory_order_release);
    return true;
}

void LogFileSink::release() noexcept
{
    owner_.store(0, std::memory_order_relaxed);
    claimed_.store(false, std::memory_order_release);
}

void LogFileSink::writeOutClaimed() noexcept
{
    // In this order, so that a handler that interrupts this thread anywhere here can tell what
    // reached the file (writeOutInterrupted): the write, then the buffer emptied, then the size.
    std::size_t const filled = filled_.load(std::memory_order_acquire);
    appendClaimed(buffer_.data(), filled);
}

void LogFileSink::appendClaimed(char const* data, std::size_t length) noexcept
{
    std::int64_t const before = written_.load(std::memory_order_relaxed);
    writeAllInSignal(fd_, data, length);
    if (data == buffer_.data())
        filled_.store(0, std::memory_order_release);
    written_.store(before + static_cast<std::int64_t>(length), std::memory_order_release);
}

void LogFileSink::writeOutInterrupted() noexcept
{
    std::size_t const filled = filled_.load(std::memory_order_acquire);
    struct stat status
    {
    };
    std::size_t done = 0;
    if (::fstat(fd_, &status) == 0)
    {
        std::int64_t const ahead = static_cast<std::int64_t>(status.st_size) - written_.load(std::memory_order_acquire);
        done = ahead <= 0 ? 0 : std::min(filled, static_cast<std::size_t>(ahead));
    }
    writeAllInSignal(fd_, buffer_.data() + done, filled - done);
}
}  // namespace zerbin
