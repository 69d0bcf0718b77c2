#include "model/ConsoleRelay.hpp"

#include "concurrency/ThreadSignals.hpp"
#include "model/Deadline.hpp"
#include "model/StandardOutput.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include <time.h>
#include <unistd.h>

namespace zerbin
{
namespace
{
/// One grace after `time`; none after the end of the clock's range (no cutoff).
ConsoleRelay::Clock::time_point graceAfter(ConsoleRelay::Clock::time_point time)
{
    auto const end = ConsoleRelay::Clock::time_point::max();
    return time >= end - ConsoleRelay::finishGrace ? end : time + ConsoleRelay::finishGrace;
}
}  // namespace

struct ConsoleRelay::State
{
    State(Writer writerGiven, Flush flushGiven, Clock::time_point cutoffGiven, ThreadHooks hooksGiven)
        : writer(std::move(writerGiven)), flush(std::move(flushGiven)), hooks(std::move(hooksGiven)),
          cutoff(cutoffGiven)
    {
        // finish() gives up one grace past the cutoff at the earliest: no line that could not be
        // written by then is started before it says how long there is.
        giveUpAt.store(graceAfter(cutoff).time_since_epoch().count());
    }

    Writer writer;
    Flush flush;
    ThreadHooks hooks;
    Clock::time_point const cutoff;

    std::mutex mutex;
    /// Lines queued, finish() begun, a call of the thread over, the thread ended.
    std::condition_variable changed;
    // Guarded by the mutex:
    std::deque<std::string> queued;
    /// Lines left out because the queue was full.
    std::size_t dropped = 0;
    /// finish() has begun (set under the mutex): giveUpAt is final, and once the queue is empty the
    /// thread ends.
    std::atomic<bool> finishing{false};
    /// finish() has returned, or the relay is gone: lines go to standard output directly.
    bool closed = false;
    /// The thread is inside a call of the writer, the flush or a hook.
    bool inCall = false;
    /// The relay was dropped unfinished: the thread makes no call any more but the end hook.
    bool silent = false;
    bool ended = false;

    /// When the thread must have stopped writing (max: no cutoff); the earliest it can be until
    /// finish() sets it.
    std::atomic<Clock::rep> giveUpAt{Clock::time_point::max().time_since_epoch().count()};
    /// finish() returned without the thread: it skips every line left.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> failed{false};
    /// Lines queued, and lines written or left out: a crash handler compares them.
    std::atomic<std::uint64_t> pushed{0};
    std::atomic<std::uint64_t> settled{0};
    /// The kernel's id of the relay's thread, 0 until it runs.
    std::atomic<pid_t> thread{0};
    /// Set by a crash handler: the thread starts no write any more. `writing`: it is in one.
    std::atomic<bool> held{false};
    std::atomic<bool> writing{false};

    [[nodiscard]] Clock::time_point giveUpTime() const
    {
        return Clock::time_point(Clock::duration(giveUpAt.load(std::memory_order_acquire)));
    }
};

namespace
{
using State = ConsoleRelay::State;
using Clock = ConsoleRelay::Clock;

/// Room kept before the time to give up, beside the slowest write and flush: a stream that takes
/// lines at once still gets the summary before finish() returns.
constexpr std::chrono::milliseconds stopMargin{50};

/// The work of the relay's thread, with what only that thread touches.
class Delivery
{
public:
    /// Which ends the relay has is read here, before the relay could be dropped and let go of them.
    explicit Delivery(State& state)
        : state_(state), toWriter_(static_cast<bool>(state.writer)), flushes_(static_cast<bool>(state.flush))
    {
    }

    void run()
    {
        if (state_.hooks.begin)
            (void)call([&] {
                state_.hooks.begin();
                return true;
            });
        while (true)
        {
            std::deque<std::string> batch;
            {
                std::unique_lock<std::mutex> lock(state_.mutex);
                state_.changed.wait(lock, [&] { return !state_.queued.empty() || state_.finishing || state_.silent; });
                if (state_.silent || state_.queued.empty())
                    break;
                batch.swap(state_.queued);
            }
            std::size_t done = 0;
            for (; done < batch.size(); ++done)
            {
                bool const stop = skipped_ > 0 || stopNow();
                // Until finish() says how long there is, the lines wait for it, in their order.
                if (stop && skipped_ == 0 && !state_.finishing.load(std::memory_order_acquire))
                    break;
                if (stop || !unlessHeld([&] { return deliver(batch[done]); }))
                    ++skipped_;
                state_.settled.fetch_add(1, std::memory_order_acq_rel);
            }
            flushWriter();
            if (done < batch.size())
                awaitFinish(batch, done);
        }
        std::size_t leftOut = skipped_;
        bool silent = false;
        {
            std::lock_guard<std::mutex> lock(state_.mutex);
            leftOut += state_.dropped;
            silent = state_.silent;
        }
        if (leftOut > 0 && !silent)
            (void)unlessHeld([&] {
                summarise(leftOut);
                return true;
            });
        if (state_.hooks.end)
            state_.hooks.end();
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.ended = true;
        state_.changed.notify_all();
    }

private:
    /// Puts the lines from `first` on back before those queued meanwhile, and waits until finish()
    /// has begun or the relay was dropped.
    void awaitFinish(std::deque<std::string>& batch, std::size_t first)
    {
        std::unique_lock<std::mutex> lock(state_.mutex);
        state_.queued.insert(state_.queued.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(first)),
                             std::make_move_iterator(batch.end()));
        state_.changed.wait(lock, [&] { return state_.finishing.load() || state_.silent; });
    }

    /// Whether to start no more lines: finish() gave up, or too little time is left for a line, its
    /// flush and the summary.
    bool stopNow() const
    {
        if (state_.abandoned.load(std::memory_order_acquire))
            return true;
        Clock::time_point const until = state_.giveUpTime();
        if (until == Clock::time_point::max())
            return false;
        return Clock::now() + 2 * slowestWrite_ + slowestFlush_ + stopMargin >= until;
    }

    /// Runs a call of the writer, the flush or a hook, unless the relay was dropped (which lets go of
    /// them only while no call runs); tells whether it worked.
    template <class Call> bool call(Call const& work, Clock::duration* slowest = nullptr)
    {
        {
            std::lock_guard<std::mutex> lock(state_.mutex);
            if (state_.silent)
                return false;
            state_.inCall = true;
        }
        auto const began = Clock::now();
        bool worked = false;
        try
        {
            worked = work();
        }
        catch (abi::__forced_unwind&)
        {
            // The thread is being ended (by the interpreter's end, say): its unwinding must go on.
            throw;
        }
        catch (...)
        {
            worked = false;
        }
        if (slowest != nullptr)
            *slowest = std::max(*slowest, Clock::now() - began);
        std::lock_guard<std::mutex> lock(state_.mutex);
        state_.inCall = false;
        state_.changed.notify_all();
        return worked;
    }

    /// Runs a write, unless a crash handler holds the relay (its line comes last); false then.
    template <class Write> bool unlessHeld(Write const& write)
    {
        // Sequentially consistent: either the handler sees this write under way, or this sees the
        // handler's hold.
        state_.writing.store(true);
        bool const written = !state_.held.load() && write();
        state_.writing.store(false);
        return written;
    }

    /// Hands one line to the writer while it works, else to standard output; false when it could
    /// not be written in time.
    bool deliver(std::string const& line)
    {
        if (toWriter_ && !state_.failed.load(std::memory_order_acquire))
        {
            if (call([&] { return state_.writer(line); }, &slowestWrite_))
            {
                unflushed_ = true;
                return true;
            }
            // This line and every later one go to standard output.
            state_.failed.store(true, std::memory_order_release);
        }
        auto const began = Clock::now();
        bool const written = toStandardOutput(line);
        slowestWrite_ = std::max(slowestWrite_, Clock::now() - began);
        return written;
    }

    void flushWriter()
    {
        if (!unflushed_ || !flushes_ || state_.failed.load(std::memory_order_acquire))
            return;
        unflushed_ = false;
        if (!call([&] { return state_.flush(); }, &slowestFlush_))
            state_.failed.store(true, std::memory_order_release);
    }

    /// Writes to standard output, waiting for room until the time to give up (looking every
    /// lookInterval whether finish() has given up meanwhile), and at least once without waiting.
    bool toStandardOutput(std::string_view text)
    {
        if (!out_)
            out_.emplace();
        std::string_view rest = text;
        while (!rest.empty() && !out_->broken())
        {
            auto const now = Clock::now();
            // Until finish(), a line waits for room for as long as it takes, looking again and again.
            Clock::time_point const until = state_.finishing.load(std::memory_order_acquire)
                                                ? state_.giveUpTime()
                                                : Clock::time_point::max();
            bool const last = state_.abandoned.load(std::memory_order_acquire) || now >= until;
            auto const sliceEnd = last ? now : std::min(until, now + ConsoleRelay::lookInterval);
            rest.remove_prefix(out_->write(rest, sliceEnd));
            if (last)
                break;
        }
        if (!rest.empty() && rest.size() < text.size())
            midLine_ = true;
        return rest.empty();
    }

    /// Writes the line that stands for `leftOut` lines, where the output can still take it.
    void summarise(std::size_t leftOut)
    {
        std::string const line = std::string(midLine_ ? "\n" : "") + "Console: " + std::to_string(leftOut)
                                 + " more lines of this solve are in logs/zerbin.log (the output stream could not "
                                   "take them in time)\n";
        if (toWriter_ && !state_.failed.load(std::memory_order_acquire))
        {
            if (call([&] { return state_.writer(line); }, &slowestWrite_))
            {
                unflushed_ = true;
                flushWriter();
                return;
            }
            state_.failed.store(true, std::memory_order_release);
        }
        (void)toStandardOutput(line);
    }

    State& state_;
    bool const toWriter_;
    bool const flushes_;
    std::optional<StandardOutput> out_;
    Clock::duration slowestWrite_{0};
    Clock::duration slowestFlush_{0};
    /// Lines not written since the thread stopped (or could not write one).
    std::size_t skipped_ = 0;
    /// The writer took lines since its last flush.
    bool unflushed_ = false;
    /// Standard output took part of a line only: the summary starts on a line of its own.
    bool midLine_ = false;
};
}  // namespace

ConsoleRelay::ConsoleRelay(Writer writer, Flush flush, Clock::time_point cutoff, ThreadHooks hooks)
    : state_(std::make_shared<State>(std::move(writer), std::move(flush), cutoff, std::move(hooks)))
{
    pthread_attr_t attributes;
    int failure = ::pthread_attr_init(&attributes);
    if (failure == 0)
    {
        (void)::pthread_attr_setstacksize(&attributes, threadStack);
        auto* handed = new std::shared_ptr<State>(state_);
        failure = ::pthread_create(&thread_, &attributes, &ConsoleRelay::run, handed);
        ::pthread_attr_destroy(&attributes);
        if (failure != 0)
            delete handed;
    }
    if (failure != 0)
        throw std::runtime_error(std::string("Cannot start the thread that writes the solve's console lines (")
                                 + std::strerror(failure) + "); raise the process's thread or memory limit");
}

ConsoleRelay::~ConsoleRelay() { abandon(); }

void ConsoleRelay::abandon() noexcept
{
    // Let go of here, outside the lock, where the thread is in no call of theirs.
    Writer writer;
    Flush flush;
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->closed)
    {
        state_->closed = true;
        state_->silent = true;
        state_->abandoned.store(true, std::memory_order_release);
        state_->changed.notify_all();
        // A call that returns at once is let finish, so that the writer goes with the relay.
        state_->changed.wait_for(lock, lookInterval, [&] { return !state_->inCall; });
        if (!state_->inCall)
        {
            writer = std::move(state_->writer);
            flush = std::move(state_->flush);
        }
    }
    leaveThread(lock);
}

void ConsoleRelay::leaveThread(std::unique_lock<std::mutex>& lock) noexcept
{
    if (threadLeft_)
        return;
    threadLeft_ = true;
    bool const ended = state_->ended;
    lock.unlock();
    if (ended)
        ::pthread_join(thread_, nullptr);
    else
        ::pthread_detach(thread_);
}

ConsoleRelay::Clock::time_point ConsoleRelay::cutoffAfter(unsigned seconds, Clock::time_point start)
{
    auto const room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - start);
    if (std::chrono::seconds(seconds) >= room)
        return Clock::time_point::max();
    return start + std::chrono::seconds(seconds);
}

void ConsoleRelay::push(std::string_view line)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (!state_->closed && !state_->ended)
        {
            state_->pushed.fetch_add(1, std::memory_order_acq_rel);
            if (state_->queued.size() >= queueCapacity)
            {
                ++state_->dropped;
                state_->settled.fetch_add(1, std::memory_order_acq_rel);
                return;
            }
            state_->queued.emplace_back(line);
            if (state_->queued.size() == 1)
                state_->changed.notify_all();
            return;
        }
    }
    StandardOutput out;
    (void)out.write(line, Clock::now());
}

void ConsoleRelay::finish()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->closed)
        return;
    state_->finishing = true;
    Clock::time_point giveUp = graceAfter(std::max(state_->cutoff, Clock::now()));
    bool interrupted = false;
    while (true)
    {
        auto const now = Clock::now();
        // Ctrl-C, or the program's end, gives the lines one grace from when it is seen.
        if (!interrupted && Deadline::interruptPending())
        {
            interrupted = true;
            giveUp = std::min(giveUp, graceAfter(now));
        }
        state_->giveUpAt.store(giveUp.time_since_epoch().count(), std::memory_order_release);
        state_->changed.notify_all();
        if (state_->ended || now >= giveUp)
            break;
        state_->changed.wait_until(lock, std::min(giveUp, now + lookInterval));
    }
    if (!state_->ended)
    {
        // A thread that is not inside a call of the stream (waiting for room on standard output)
        // ends at once now: it is joined, and writes nothing after this returns.
        state_->abandoned.store(true, std::memory_order_release);
        state_->changed.notify_all();
        state_->changed.wait_for(lock, lookInterval, [&] { return state_->ended; });
    }
    state_->closed = true;
    leaveThread(lock);
}

bool ConsoleRelay::failed() const noexcept { return state_->failed.load(std::memory_order_acquire); }

void ConsoleRelay::settleInSignal(std::chrono::milliseconds wait) const noexcept
{
    if (state_->thread.load(std::memory_order_acquire) == ::gettid())
        return;
    std::uint64_t const pushed = state_->pushed.load(std::memory_order_acquire);
    struct timespec const step
    {
        0, 1000000L
    };
    auto waited = std::chrono::milliseconds(0);
    for (; waited < wait && state_->settled.load(std::memory_order_acquire) < pushed; ++waited)
        ::nanosleep(&step, nullptr);
    state_->held.store(true);
    for (; waited < wait && state_->writing.load(); ++waited)
        ::nanosleep(&step, nullptr);
}

void* ConsoleRelay::run(void* handed)
{
    std::shared_ptr<State> const state = std::move(*static_cast<std::shared_ptr<State>*>(handed));
    delete static_cast<std::shared_ptr<State>*>(handed);
    // Ctrl-C and SIGTERM belong to the program's own threads, as for the solver's other threads.
    concurrency::blockStopSignals();
    ::pthread_setname_np(::pthread_self(), "zerbin-console");
    state->thread.store(::gettid(), std::memory_order_release);
    Delivery(*state).run();
    return nullptr;
}
}  // namespace zerbin
