#pragma once

#include <memory>
#include <new>
#include <utility>

namespace zerbin
{
/// Frees what a finished solve held (its driver, with the graphs, pricers, label stores, LPs and
/// columns it built, and its logger) on a thread of its own, so that the next solve's clock does not
/// wait while gigabytes of small blocks go back to the C library (seconds, on a large model).
///
/// The owner waits for what it handed over before it goes itself. Everything that could mistake
/// memory on its way back for memory in use waits for the releases under way instead: the label
/// memory budget before it refuses a charge (the stores being freed are still charged to it), fork()
/// (the child would have no thread to wait for: ForkRule) and the process's exit. Under an address-space limit
/// (RLIMIT_AS) a release runs at once on the calling thread: there the room the old data holds is the
/// room that the next solve measures for its workers and its default budget.
class BackgroundRelease
{
public:
    BackgroundRelease();
    /// Waits for every release this owner started.
    ~BackgroundRelease();
    BackgroundRelease(BackgroundRelease const&) = delete;
    BackgroundRelease& operator=(BackgroundRelease const&) = delete;

    /// Destroys `held` on a thread of its own; where no thread can start (or under an address-space
    /// limit), here and now.
    template <class Held> void release(Held held) noexcept
    {
        std::unique_ptr<Parcel> parcel(new (std::nothrow) Holding<Held>(std::move(held)));
        // Without memory for the parcel, `held` (not moved from then) goes here, as this returns.
        if (parcel)
            start(std::move(parcel));
    }

    /// Waits until every release this owner started has finished.
    void wait() noexcept;

    /// Waits until every release of the process has finished; true when any was under way.
    static bool waitForAll() noexcept;

    /// Before fork(): waits until no release is under way and keeps new ones from starting (their
    /// start waits) until resumeAfterFork(), so that the child has no release to wait for.
    static void holdForFork() noexcept;
    /// After fork(), in the parent and in the child: releases may start again.
    static void resumeAfterFork() noexcept;

    /// The owner's record of its releases under way (BackgroundRelease.cpp).
    struct Owner;

private:
    struct Parcel
    {
        virtual ~Parcel() = default;
    };
    template <class Held> struct Holding final : Parcel
    {
        explicit Holding(Held&& moved) : held(std::move(moved)) {}
        Held held;
    };

    /// A parcel on its way to its thread, with its owner.
    struct Task;

    void start(std::unique_ptr<Parcel> parcel) noexcept;
    /// The release thread, named "zerbin-free": completes its task.
    static void* run(void* task) noexcept;
    /// Frees the task's parcel and counts it finished.
    static void complete(Task* task) noexcept;

    std::shared_ptr<Owner> owner_;
};
}  // namespace zerbin
