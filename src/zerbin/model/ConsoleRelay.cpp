#include "model/ConsoleRelay.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zerbin
{
namespace
{
/// The relay the calling thread owns, if any.
thread_local ConsoleRelay* ownedRelay = nullptr;
}  // namespace

ConsoleRelay::ConsoleRelay(Writer writer, Flush flush, Clock::time_point cutoff)
    : writer_(std::move(writer)), flush_(std::move(flush)), cutoff_(cutoff)
{
}

void ConsoleRelay::push(std::string_view line)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_)
    {
        lock.unlock();
        writeToStdout(std::string(line));
        return;
    }
    queued_.emplace_back(line);
    pending_.store(true, std::memory_order_release);
}

void ConsoleRelay::writeToStdout(std::string const& text) noexcept
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

bool ConsoleRelay::timedCall(std::function<bool()> const& call, Clock::duration& slowest)
{
    auto const began = Clock::now();
    bool worked = false;
    try
    {
        worked = call();
    }
    catch (abi::__forced_unwind&)
    {
        // The thread is being ended: its unwinding must go on.
        throw;
    }
    catch (...)
    {
        worked = false;
    }
    slowest = std::max(slowest, Clock::now() - began);
    return worked;
}

std::size_t ConsoleRelay::deliver(std::deque<std::string> const& lines, Clock::time_point sliceEnd,
                                  Clock::time_point cutoff)
{
    std::size_t done = 0;
    bool wrote = false;
    for (; done < lines.size(); ++done)
    {
        std::string const& line = lines[done];
        if (!failed_)
        {
            // Room before the cutoff for this line and the batch's flush (the summary line, if one
            // is needed, comes after it); a slice starts at least one line.
            auto const now = Clock::now();
            auto const room = slowestWrite_ + slowestFlush_;
            if (now + room >= cutoff || (done > 0 && now >= sliceEnd))
                break;
            failed_ = !timedCall([&] { return writer_(line); }, slowestWrite_);
            wrote = wrote || !failed_;
            if (!failed_)
                continue;
        }
        writeToStdout(line);
    }
    if (wrote && !failed_ && flush_)
        failed_ = !timedCall(flush_, slowestFlush_);
    return done;
}

void ConsoleRelay::drain()
{
    if (draining_)
        return;
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.swap(queued_);
        pending_.store(false, std::memory_order_relaxed);
    }
    lastDrain_ = Clock::now();
    if (lines.empty())
        return;
    draining_ = true;
    std::size_t const done = deliver(lines, lastDrain_ + drainSlice, cutoff_);
    draining_ = false;
    if (done == lines.size())
        return;
    // What the slice or the cutoff left waits, before every line queued meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.insert(queued_.begin(), std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(done)),
                   std::make_move_iterator(lines.end()));
    pending_.store(true, std::memory_order_relaxed);
}

void ConsoleRelay::finish()
{
    // The lines of the solve's ending are logged at its cutoff when the TimeLimit ends it.
    Clock::time_point const cutoff =
        cutoff_ == Clock::time_point::max() ? cutoff_ : std::max(cutoff_, Clock::now()) + finishGrace;
    std::size_t skipped = 0;
    while (true)
    {
        std::deque<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines.swap(queued_);
            pending_.store(false, std::memory_order_relaxed);
            // Finished in the same step that finds the queue empty: a line pushed later goes out
            // directly, after every line before it.
            if (lines.empty())
            {
                finished_ = true;
                break;
            }
        }
        if (skipped > 0)
        {
            skipped += lines.size();
            continue;
        }
        draining_ = true;
        std::size_t const done = deliver(lines, Clock::time_point::max(), cutoff);
        draining_ = false;
        skipped += lines.size() - done;
    }
    if (skipped > 0)
        summarise(skipped);
}

void ConsoleRelay::summarise(std::size_t skipped)
{
    std::string const line = "Console: " + std::to_string(skipped)
                             + " more lines of this solve are in logs/zerbin.log (the output stream could not take "
                               "them within the TimeLimit)\n";
    if (!failed_)
    {
        failed_ = !timedCall([&] { return writer_(line); }, slowestWrite_);
        if (!failed_ && flush_)
            failed_ = !timedCall(flush_, slowestFlush_);
        if (!failed_)
            return;
    }
    writeToStdout(line);
}

void ConsoleRelay::pollOnThisThread()
{
    ConsoleRelay* const relay = ownedRelay;
    if (relay == nullptr || !relay->pending_.load(std::memory_order_acquire))
        return;
    if (Clock::now() - relay->lastDrain_ < drainInterval)
        return;
    relay->drain();
}

ConsoleRelay::Scope::Scope(ConsoleRelay& relay) noexcept : previous_(ownedRelay) { ownedRelay = &relay; }

ConsoleRelay::Scope::~Scope() { ownedRelay = previous_; }
}  // namespace zerbin
