#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace zerbin
{
/// The process's standard output (descriptor 1), written without ever waiting longer than the
/// caller allows. A write(2) to a pipe that its reader stopped reading, to a stopped terminal or to a
/// full socket blocks until there is room, and a thread blocked there can be neither stopped nor
/// joined; so this writer never blocks. For a pipe or a terminal it opens a description of its own
/// (through /proc/self/fd/1) in non-blocking mode, leaving the program's own descriptor as it was
/// (a descriptor's non-blocking flag belongs to the description that every copy of it shares); a
/// socket is written with MSG_DONTWAIT; a regular file never blocks for long. Where none of this is
/// possible it waits for room with poll() and then writes at most PIPE_BUF bytes, which a pipe with
/// room takes whole. Used by one thread at a time.
class StandardOutput
{
public:
    using Clock = std::chrono::steady_clock;

    StandardOutput() noexcept;
    ~StandardOutput();
    StandardOutput(StandardOutput const&) = delete;
    StandardOutput& operator=(StandardOutput const&) = delete;

    /// Writes as much of `text` as the output takes by `until` (waiting for room until then) and
    /// returns how many bytes it took.
    std::size_t write(std::string_view text, Clock::time_point until) noexcept;

    /// Whether the output refused for good (closed, or a pipe without a reader): later writes are
    /// not tried.
    [[nodiscard]] bool broken() const noexcept { return broken_; }

    /// Async-signal-safe: writes `text` to descriptor 1 where it has room within crashWait, and
    /// gives up otherwise (a crash handler must end the process, whatever its output does).
    static void writeInSignal(char const* text, std::size_t length) noexcept;

    /// How long a crash handler waits for room on standard output.
    static constexpr std::chrono::milliseconds crashWait{1000};

private:
    /// Waits until the descriptor has room or `until` has passed; true when it may have room.
    bool awaitRoom(Clock::time_point until) const noexcept;

    int fd_ = 1;
    /// Whether fd_ is a description of this writer's own, in non-blocking mode.
    bool own_ = false;
    bool socket_ = false;
    bool broken_ = false;
};
}  // namespace zerbin
