#pragma once

namespace zerbin::concurrency
{
/// Sets what every pool worker runs first, before any task: a layer whose libraries keep data per
/// thread (HiGHS does) touches it there. The C library allocates a thread's share of a loaded
/// library's thread-local data on its first use and ends the whole process when it cannot; on a
/// worker's first step the pool has just checked that there is room, while in the middle of a task
/// memory may be gone. The hook must not throw.
void setWorkerStartHook(void (*hook)() noexcept) noexcept;
}  // namespace zerbin::concurrency
