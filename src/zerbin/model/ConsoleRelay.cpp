#include "model/ConsoleRelay.hpp"

#include <cstdio>
#include <utility>

namespace zerbin
{
namespace
{
/// The relay the calling thread owns, if any.
thread_local ConsoleRelay* ownedRelay = nullptr;
}  // namespace

ConsoleRelay::ConsoleRelay(Writer writer, Flush flush) : writer_(std::move(writer)), flush_(std::move(flush)) {}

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

void ConsoleRelay::deliver(std::deque<std::string>& lines) noexcept
{
    bool wrote = false;
    for (auto const& line : lines)
    {
        if (!failed_)
        {
            try
            {
                failed_ = !writer_(line);
            }
            catch (...)
            {
                failed_ = true;
            }
            wrote = wrote || !failed_;
            if (!failed_)
                continue;
        }
        writeToStdout(line);
    }
    if (wrote && !failed_ && flush_)
    {
        try
        {
            failed_ = !flush_();
        }
        catch (...)
        {
            failed_ = true;
        }
    }
}

void ConsoleRelay::drain() noexcept
{
    if (draining_)
        return;
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines.swap(queued_);
        pending_.store(false, std::memory_order_relaxed);
    }
    lastDrain_ = std::chrono::steady_clock::now();
    if (lines.empty())
        return;
    draining_ = true;
    deliver(lines);
    draining_ = false;
}

void ConsoleRelay::finish() noexcept
{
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
                return;
            }
        }
        draining_ = true;
        deliver(lines);
        draining_ = false;
    }
}

void ConsoleRelay::pollOnThisThread() noexcept
{
    ConsoleRelay* const relay = ownedRelay;
    if (relay == nullptr || !relay->pending_.load(std::memory_order_acquire))
        return;
    if (std::chrono::steady_clock::now() - relay->lastDrain_ < drainInterval)
        return;
    relay->drain();
}

ConsoleRelay::Scope::Scope(ConsoleRelay& relay) noexcept : previous_(ownedRelay) { ownedRelay = &relay; }

ConsoleRelay::Scope::~Scope() { ownedRelay = previous_; }
}  // namespace zerbin
