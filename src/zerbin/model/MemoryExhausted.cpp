/*
 * Reads the process's soft address-space limit through getrlimit and its current address-space
 * size from the VmSize line of /proc/self/status. The reads are combined into the headroom left
 * under the limit, or into the text of a failed allocation. addressSpaceInUse reads with open and
 * read into a stack buffer, so it allocates nothing. Headroom needs both readings, while the text
 * adds the in-use size only when a limit exists.
 */
#include "model/MemoryExhausted.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace zerbin::memory
{
std::optional<std::int64_t> addressSpaceLimit() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    // A limit of 2^63 bytes or more (2^64 - 2^40, say) leaves more room than any process can map;
    // taken as a signed count it would turn negative and leave no room at all.
    constexpr auto largest = static_cast<rlim_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(limit.rlim_cur, largest));
}

std::optional<std::int64_t> addressSpaceInUse() noexcept
{
    int const fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte is kept back for the terminator. Reading stops at end of file, on an error or when
    // the buffer is full, so a VmSize line past 4095 bytes is not found.
    char buffer[4096];
    std::size_t size = 0;
    for (;;)
    {
        ssize_t const got = ::read(fd, buffer + size, sizeof(buffer) - 1 - size);
        if (got <= 0)
            break;
        size += static_cast<std::size_t>(got);
        if (size == sizeof(buffer) - 1)
            break;
    }
    ::close(fd);
    // strstr needs this terminator to stop at the bytes actually read.
    buffer[size] = '\0';
    char const* line = std::strstr(buffer, "VmSize:");
    if (line == nullptr)
        return std::nullopt;
    line += std::strlen("VmSize:");
    std::int64_t kilobytes = 0;
    bool digits = false;
    for (; *line == ' ' || *line == '\t'; ++line)
    {
    }
    // VmSize is given in kB: "  123456 kB" yields 123456, returned as 126418944 bytes.
    for (; *line >= '0' && *line <= '9'; ++line)
    {
        kilobytes = kilobytes * 10 + (*line - '0');
        digits = true;
    }
    if (!digits)
        return std::nullopt;
    return kilobytes * 1024;
}

std::optional<std::int64_t> addressSpaceHeadroom() noexcept
{
    auto const limit = addressSpaceLimit();
    if (!limit)
        return std::nullopt;
    auto const inUse = addressSpaceInUse();
    if (!inUse)
        return std::nullopt;
    // In use above the limit clamps to 0; a limit of 1000 with 1200 in use gives 0, never a
    // negative count.
    return *limit > *inUse ? *limit - *inUse : 0;
}

std::string exhaustedText(std::string const& what)
{
    std::string text = "Out of memory: could not allocate " + what + " (std::bad_alloc)";
    if (auto const limit = addressSpaceLimit())
    {
        text += "; the process's address-space limit (RLIMIT_AS, ulimit -v) is " + std::to_string(*limit) + " bytes";
        if (auto const inUse = addressSpaceInUse())
            text += ", " + std::to_string(*inUse) + " of them in use now";
    }
    return text;
}
}  // namespace zerbin::memory
