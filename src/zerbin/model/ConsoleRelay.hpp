#pragma once

#include <atomic>
#include <cstddef>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zerbin
{
/// The console lines of a solve, handed to the thread that called solve() instead of being written
/// to the process's standard output: a program whose own output goes elsewhere (a redirected
/// stream, a notebook) receives them there. The logger's console sink queues each line (push, on
/// any thread); the owner thread, the only one that may call the writer, takes them out in order:
/// as its solve reads the deadline (at most every drainInterval, see pollOnThisThread) and once
/// more at the end (finish). The order holds: lines leave the queue only on the owner thread,
/// oldest first, and a line that the writer could not take goes to standard output, as does every
/// line after it.
///
/// A slow writer costs the solve no more than its cutoff (the end of its TimeLimit): a drain
/// during the solve writes for at most drainSlice and leaves the rest queued for the next, and no
/// line is started once the cutoff is too near for it (judged by the slowest write and flush so
/// far). finish() hands over what it can within finishGrace of the cutoff (or of its own start,
/// if later), then replaces the lines left with one line that counts them and names the log
/// file, which holds every line: the caller waits at most about finishGrace and one write and one
/// flush past the cutoff.
class ConsoleRelay
{
public:
    /// Writes one line (with its line break) where the owner wants it; false when it could not.
    /// Called on the owner thread only.
    using Writer = std::function<bool(std::string const& line)>;
    /// Called after each batch of lines the writer took (to flush its stream); false when it failed.
    using Flush = std::function<bool()>;

    /// How often at most the owner thread's deadline reads hand the queued lines over: often enough
    /// that progress shows as it is made, rarely enough to cost nothing beside a solve.
    static constexpr std::chrono::milliseconds drainInterval{100};

    using Clock = std::chrono::steady_clock;

    /// How long at most one drain during the solve hands lines over: the solve's own work goes on
    /// between drains however slow the writer.
    static constexpr std::chrono::milliseconds drainSlice{50};

    /// The time finish() has for the lines still queued, from its start or from the cutoff,
    /// whichever is later: the ending of a solve that reaches its TimeLimit, logged at the cutoff,
    /// still reaches a stream that takes it at once.
    static constexpr std::chrono::seconds finishGrace{1};

    /// `cutoff`: the time after which no line is handed to the writer any more (finish summarises
    /// the rest).
    ConsoleRelay(Writer writer, Flush flush, Clock::time_point cutoff = Clock::time_point::max());

    ConsoleRelay(ConsoleRelay const&) = delete;
    ConsoleRelay& operator=(ConsoleRelay const&) = delete;

    /// Queues one formatted line; once the relay is finished, writes it to standard output at once.
    /// Any thread.
    void push(std::string_view line);

    /// Owner thread: hands queued lines to the writer, for at most drainSlice and not past the
    /// cutoff; the rest stay queued.
    void drain();
    /// Owner thread: drains until nothing is queued or the cutoff is near; writes one line in
    /// place of the lines left (their number and where they are); then lets later lines go to
    /// standard output directly (a logger outlives its solve).
    void finish();
    /// Whether the writer or the flush failed (then the lines went to standard output).
    [[nodiscard]] bool failed() const noexcept { return failed_; }

    /// Called wherever the solve reads its deadline: on a thread that a Scope made the owner of a
    /// relay, drains it when lines wait and drainInterval has passed since its last drain. Does
    /// nothing on every other thread.
    static void pollOnThisThread();

    /// Makes the calling thread the owner of `relay` for its lifetime (pollOnThisThread drains it).
    class Scope
    {
    public:
        explicit Scope(ConsoleRelay& relay) noexcept;
        ~Scope();
        Scope(Scope const&) = delete;
        Scope& operator=(Scope const&) = delete;

    private:
        ConsoleRelay* previous_;
    };

private:
    /// Writes lines to standard output, as the console sink does without a relay.
    static void writeToStdout(std::string const& text) noexcept;
    /// Hands the first lines over, each to the writer while it works and to standard output once
    /// it has failed, until `cutoff` is too near to start another write or `sliceEnd` has passed
    /// (after one line at least); then flushes. Returns how many it handed over.
    std::size_t deliver(std::deque<std::string> const& lines, Clock::time_point sliceEnd, Clock::time_point cutoff);
    /// Calls the writer, or the flush, and tells whether it worked; records how long it took.
    bool timedCall(std::function<bool()> const& call, Clock::duration& slowest);
    /// Writes the line that stands for `skipped` lines left at the cutoff.
    void summarise(std::size_t skipped);

    Writer writer_;
    Flush flush_;
    std::mutex mutex_;
    std::deque<std::string> queued_;
    bool finished_ = false;
    /// Set when a line is queued, cleared by a drain: the deadline reads look at it without a lock.
    std::atomic<bool> pending_{false};
    bool failed_ = false;
    /// Set while the owner hands lines over: the writer may run code that reads a deadline, which
    /// must not start another drain inside this one.
    bool draining_ = false;
    Clock::time_point lastDrain_ = Clock::now();
    Clock::time_point const cutoff_;
    /// The longest write and the longest flush so far: the room a line needs before the cutoff.
    Clock::duration slowestWrite_{0};
    Clock::duration slowestFlush_{0};
};
}  // namespace zerbin
