#pragma once

#include <spdlog/sinks/base_sink.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace zerbin
{
/// Async-signal-safe: writes all of text to fd with write(2), resuming after interruptions; gives up
/// silently on an error.
void writeAllInSignal(int fd, char const* text, std::size_t length) noexcept;

/// Async-signal-safe: sleeps for the given number of milliseconds (nanosleep).
void sleepInSignal(long milliseconds) noexcept;

/// The log file's sink. Each formatted line goes to the file as it comes, with one write(2) from a
/// fixed buffer, so that the file keeps up with the console line by line, also when a signal ends
/// the process with no handler run. Since the buffer is plain memory that the sink owns, a
/// crash-signal handler can write out what it holds (writeOutInSignal) with no allocation, lock or
/// formatting, and the file then ends at a line boundary, so that the crash text follows on a line
/// of its own. A line always reaches the buffer
/// (it waits while a handler on another thread writes the buffer out), and a handler on the thread
/// that holds the buffer still writes out its whole lines, each once.
class LogFileSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    /// Creates the file afresh (a file of that name is replaced); throws spdlog::spdlog_ex when it
    /// cannot be opened.
    explicit LogFileSink(std::string const& path);
    ~LogFileSink() override;

    LogFileSink(LogFileSink const&) = delete;
    LogFileSink& operator=(LogFileSink const&) = delete;

    /// Messages handed to the sink so far, those below its level included: a crash-signal handler
    /// compares it with the number logged to see whether the logger's worker has caught up.
    [[nodiscard]] std::uint64_t messagesSeen() const noexcept { return seen_.load(std::memory_order_acquire); }

    /// Async-signal-safe: writes out the lines the buffer holds, then text (if any) as a line of
    /// its own. When a thread is writing to the buffer at that moment, it waits a little for it.
    void writeOutInSignal(char const* text, std::size_t length) noexcept;

protected:
    void sink_it_(spdlog::details::log_msg const& message) override;
    void flush_() override;

private:
    static constexpr std::size_t capacity = 8 * 1024;

    /// Takes the buffer for writing it out; false while another writer (a thread or a handler) has it.
    bool claim() noexcept;
    void release() noexcept;
    /// Writes out the buffer's lines; the caller holds the claim.
    void writeOutClaimed() noexcept;
    /// Appends bytes to the file (the buffer's lines, which it then empties, or a line too long for
    /// it) and counts them; the caller holds the claim.
    void appendClaimed(char const* data, std::size_t length) noexcept;
    /// For a handler on the thread that holds the claim: writes out the buffer's lines that a
    /// write-out it interrupted had not written yet (the file's size tells how far it got).
    void writeOutInterrupted() noexcept;

    int fd_ = -1;
    std::array<char, capacity> buffer_{};
    /// Bytes of whole lines in the buffer.
    std::atomic<std::size_t> filled_{0};
    std::atomic<bool> claimed_{false};
    /// The kernel's id of the thread that holds the claim (0: none).
    std::atomic<pid_t> owner_{0};
    /// Bytes the sink has appended to the file, as of the end of its last write-out.
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::uint64_t> seen_{0};
};
}  // namespace zerbin
