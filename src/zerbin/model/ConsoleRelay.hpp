#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <pthread.h>

namespace zerbin
{
/// The console lines of a solve, written by a thread of their own ("zerbin-console"), so that no
/// thread of the solve ever waits for the output: a stream that is slow, or that takes nothing at
/// all (a pipe that nobody reads, a Python stream whose write never returns), costs the search
/// nothing and its caller no more than the time limit. The logger's console sink queues each line
/// (push, on any thread, never waiting); the relay's thread hands them, in order, to the writer and
/// flushes after each batch, or, without a writer, writes them to the process's standard output
/// without blocking (StandardOutput). Lines that find the queue full (queueCapacity) are left out
/// and counted; a line that the writer could not take goes to standard output, as does every line
/// after it.
///
/// finish() waits for the lines still queued, until finishGrace past the cutoff (the end of the
/// solve's TimeLimit) or past its own start if that is later, and less after an interrupt (Ctrl-C,
/// the program's end): then it returns, whatever the writer is doing (a thread that is in no call
/// of the writer is given lookInterval more to end). The relay's thread starts no line once the time
/// left until then is too short for it and for the summary (judged by the slowest write and flush
/// so far; before finish(), such lines wait for it), and writes one line in place of those it left
/// out, counting them and naming the log file, which holds every line. A thread that is still
/// inside a call of the writer when finish() returns is left to it: it skips the lines left,
/// writes that line once the call returns, and ends.
class ConsoleRelay
{
public:
    /// Writes one line (with its line break) where the owner wants it; false when it could not.
    /// Called on the relay's thread only.
    using Writer = std::function<bool(std::string const& line)>;
    /// Called after each batch of lines the writer took (to flush its stream); false when it failed.
    using Flush = std::function<bool()>;
    /// Work on the relay's thread around the lines: `begin` before the first (for standard output:
    /// writing out what the program itself holds back for it), `end` as the thread ends, unless the
    /// relay was dropped before it was finished.
    struct ThreadHooks
    {
        std::function<void()> begin;
        std::function<void()> end;
    };

    using Clock = std::chrono::steady_clock;

    /// Lines queued at most: beyond them the output is too far behind for them to matter before
    /// the end of the solve (they are in the log file), and the queue does not grow without bound.
    static constexpr std::size_t queueCapacity = 10000;

    /// The time finish() has for the lines still queued, from the cutoff or from its own start,
    /// whichever is later, and from an interrupt: the ending of a solve that reaches its TimeLimit,
    /// logged at the cutoff, still reaches a stream that takes it at once.
    static constexpr std::chrono::seconds finishGrace{1};

    /// How often a waiting finish() looks for an interrupt, and how long the relay's thread waits at
    /// a time for room on standard output before it looks whether it is to give up.
    static constexpr std::chrono::milliseconds lookInterval{50};

    /// The stack of the relay's thread: Python code may run there (the program's stream), so the
    /// size of an ordinary thread's.
    static constexpr std::size_t threadStack = std::size_t{8} << 20;

    /// Starts the relay's thread. `writer` null: the lines go to standard output (and `flush` is not
    /// called). `cutoff`: the end of the solve's TimeLimit (none: finish() waits for every line
    /// until an interrupt). Throws std::runtime_error when the thread cannot start.
    ConsoleRelay(Writer writer, Flush flush, Clock::time_point cutoff = Clock::time_point::max(),
                 ThreadHooks hooks = {});
    /// abandon().
    ~ConsoleRelay();

    ConsoleRelay(ConsoleRelay const&) = delete;
    ConsoleRelay& operator=(ConsoleRelay const&) = delete;

    /// The end of a TimeLimit of `seconds` from `start` (the call of solve()); a limit beyond the
    /// clock's range is no cutoff.
    [[nodiscard]] static Clock::time_point cutoffAfter(unsigned seconds, Clock::time_point start = Clock::now());

    /// Queues one formatted line; once the relay is finished, writes it to standard output at once
    /// where it has room (a logger outlives its solve). Any thread; never waits for the output.
    void push(std::string_view line);

    /// The owner (the thread that runs the solve), once the solve has logged its last line: waits
    /// as described above, then lets later lines go to standard output directly. Once only.
    void finish();

    /// Gives the output up at once where finish() has not run (a thread ended by force on its way
    /// there): the lines left stay in the log file alone, later lines go to standard output
    /// directly, and the thread makes no call but the end hook (after its current call, which is
    /// not waited for beyond lookInterval). Any thread.
    void abandon() noexcept;

    /// Whether the writer or the flush failed (then the lines went to standard output).
    [[nodiscard]] bool failed() const noexcept;

    /// Async-signal-safe, for a crash handler, whose line is to come last: waits up to `wait` in
    /// all, in steps of one millisecond, until the relay's thread has written (or left out) every
    /// line pushed before, then keeps it from starting another write and waits for the one under
    /// way. Not on that thread itself, where waiting is of no use.
    void settleInSignal(std::chrono::milliseconds wait) const noexcept;

    /// What the relay and its thread share (ConsoleRelay.cpp); the thread keeps it for as long as it
    /// runs, which may be longer than the relay.
    struct State;

private:
    /// The relay's thread: writes the lines, then the summary, then runs the end hook.
    static void* run(void* state);
    /// Joins the thread where it has ended, else lets it go (once); unlocks the state's mutex.
    void leaveThread(std::unique_lock<std::mutex>& lock) noexcept;

    std::shared_ptr<State> state_;
    pthread_t thread_{};
    /// Whether the thread was joined or let go of; guarded by the state's mutex.
    bool threadLeft_ = false;
};
}  // namespace zerbin
