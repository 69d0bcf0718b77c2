#include "model/BackgroundRelease.hpp"

#include "concurrency/ThreadSignals.hpp"
#include "model/ForkRule.hpp"
#include "model/MemoryExhausted.hpp"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace zerbin
{
struct BackgroundRelease::Owner
{
    /// Releases of this owner under way; guarded by the process's mutex (Releases).
    std::uint64_t underWay = 0;
};

struct BackgroundRelease::Task
{
    std::unique_ptr<Parcel> parcel;
    std::shared_ptr<Owner> owner;
};

namespace
{
/// The releases under way in the process. Never destroyed: a release thread may still signal it
/// while the process's static objects are being destroyed.
struct Releases
{
    std::mutex mutex;
    std::condition_variable finished;
    std::uint64_t underWay = 0;
};

Releases& releases()
{
    static auto* const all = new Releases;
    return *all;
}

/// The process's exit waits for the releases under way, before the libraries they use are torn
/// down (registered on the first release, so it runs before the static objects made until then go).
/// fork() waits for them too (ForkRule): a child has none of the parent's release threads.
void waitAtExit() noexcept { BackgroundRelease::waitForAll(); }

void registerWaits() noexcept
{
    static bool const registered = [] {
        ForkRule::install();
        std::atexit(&waitAtExit);
        return true;
    }();
    (void)registered;
}
}  // namespace

BackgroundRelease::BackgroundRelease() : owner_(std::make_shared<Owner>()) {}

BackgroundRelease::~BackgroundRelease() { wait(); }

void BackgroundRelease::start(std::unique_ptr<Parcel> parcel) noexcept
{
    if (memory::addressSpaceLimit())
        return;  // the parcel goes here and now
    registerWaits();
    auto* task = new (std::nothrow) Task{std::move(parcel), owner_};
    if (task == nullptr)
        return;  // `parcel` was not moved from: it goes here and now
    Releases& all = releases();
    {
        std::lock_guard lock(all.mutex);
        ++all.underWay;
        ++owner_->underWay;
    }
    pthread_attr_t attributes;
    bool started = false;
    if (::pthread_attr_init(&attributes) == 0)
    {
        pthread_t thread;
        started = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0
                  && ::pthread_create(&thread, &attributes, &BackgroundRelease::run, task) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!started)
        complete(task);
}

void* BackgroundRelease::run(void* task) noexcept
{
    ::pthread_setname_np(::pthread_self(), "zerbin-free");
    concurrency::blockStopSignals();
    complete(static_cast<Task*>(task));
    return nullptr;
}

void BackgroundRelease::complete(Task* task) noexcept
{
    task->parcel.reset();
    std::shared_ptr<Owner> const owner = std::move(task->owner);
    delete task;
    Releases& all = releases();
    // Notified under the mutex: once a fork holds it with nothing under way (holdForFork), no
    // release thread is still inside the condition variable that the child inherits.
    std::lock_guard lock(all.mutex);
    --all.underWay;
    --owner->underWay;
    all.finished.notify_all();
}

void BackgroundRelease::wait() noexcept
{
    if (!owner_)
        return;
    Releases& all = releases();
    std::unique_lock lock(all.mutex);
    all.finished.wait(lock, [this] { return owner_->underWay == 0; });
}

bool BackgroundRelease::waitForAll() noexcept
{
    Releases& all = releases();
    std::unique_lock lock(all.mutex);
    bool const any = all.underWay > 0;
    all.finished.wait(lock, [&all] { return all.underWay == 0; });
    return any;
}

void BackgroundRelease::holdForFork() noexcept
{
    Releases& all = releases();
    std::unique_lock lock(all.mutex);
    all.finished.wait(lock, [&all] { return all.underWay == 0; });
    // Kept locked across fork(): a release that would start meanwhile waits to be counted.
    lock.release();
}

void BackgroundRelease::resumeAfterFork() noexcept { releases().mutex.unlock(); }
}  // namespace zerbin
