#pragma once

namespace zerbin::concurrency
{
/// Blocks, on the calling thread, the signals that ask a program to stop: SIGINT (Ctrl-C) and
/// SIGTERM. Every thread that zerbin starts for itself (the pool workers, the log's writer, the
/// release of a previous solve) calls it first, so that the kernel hands those signals to a thread
/// of the program that loaded zerbin. Python acts on a signal only on its main thread, and a
/// handler that runs there also wakes the main thread from a blocking wait (a lock, a queue, a
/// sleep), which a handler on a worker cannot. Faults (SIGSEGV, SIGFPE) stay unblocked: they come
/// from the thread that caused them.
void blockStopSignals() noexcept;
}  // namespace zerbin::concurrency
