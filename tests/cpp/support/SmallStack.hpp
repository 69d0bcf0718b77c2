#pragma once
// Runs a function on a thread with a small stack, so that a test of a search as deep as its input
// overflows that stack (and crashes the test program) where the search recurses once per step.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace zerbin::test
{
/// Stack that searches of the tests get: far below what one frame per edge of a long walk needs.
inline constexpr std::size_t smallStackBytes = std::size_t{256} << 10;

inline void runOnSmallStack(std::function<void()> const& body, std::size_t bytes = smallStackBytes)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    auto const start = [](void* argument) -> void* {
        (*static_cast<std::function<void()> const*>(argument))();
        return nullptr;
    };
    int const created = pthread_create(&thread, &attributes, start, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (created != 0)
        throw std::runtime_error("could not start a thread with a small stack");
    pthread_join(thread, nullptr);
}
}  // namespace zerbin::test
