#include "model/StandardOutput.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zerbin
{
namespace
{
/// Bytes of one write: a pipe with room for them takes them whole, never part of them.
constexpr std::size_t chunkBytes = PIPE_BUF;

/// The same open file (a pipe, a terminal) seen through two descriptors.
bool sameFile(struct stat const& a, struct stat const& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}
}  // namespace

StandardOutput::StandardOutput() noexcept
{
    struct stat seen = {};
    if (::fstat(STDOUT_FILENO, &seen) != 0)
    {
        broken_ = true;
        return;
    }
    if (S_ISSOCK(seen.st_mode))
    {
        socket_ = true;
        return;
    }
    if (!S_ISFIFO(seen.st_mode) && !S_ISCHR(seen.st_mode))
        return;
    // A new description of the same pipe or terminal, which may be non-blocking without changing
    // what the program's own descriptor does. (A regular file is not opened again: a second
    // description would have an offset of its own.)
    int const fd = ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !sameFile(seen, opened))
    {
        ::close(fd);
        return;
    }
    fd_ = fd;
    own_ = true;
}

StandardOutput::~StandardOutput()
{
    if (own_)
        ::close(fd_);
}

bool StandardOutput::awaitRoom(Clock::time_point until) const noexcept
{
    while (true)
    {
        int timeout = -1;
        if (until != Clock::time_point::max())
        {
            auto const left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
        }
        struct pollfd watched = {fd_, POLLOUT, 0};
        int const ready = ::poll(&watched, 1, timeout);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

std::size_t StandardOutput::write(std::string_view text, Clock::time_point until) noexcept
{
    std::size_t done = 0;
    while (done < text.size() && !broken_)
    {
        std::size_t const chunk = std::min(text.size() - done, chunkBytes);
        char const* const data = text.data() + done;
        // A descriptor that may block is only written once it has room.
        if (!own_ && !socket_ && !awaitRoom(until))
            break;
        ssize_t const written = socket_ ? ::send(fd_, data, chunk, MSG_DONTWAIT) : ::write(fd_, data, chunk);
        if (written > 0)
        {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (!awaitRoom(until))
                break;
            continue;
        }
        broken_ = true;
    }
    return done;
}

void StandardOutput::writeInSignal(char const* text, std::size_t length) noexcept
{
    int const savedErrno = errno;
    while (length > 0)
    {
        struct pollfd watched = {STDOUT_FILENO, POLLOUT, 0};
        int const ready = ::poll(&watched, 1, static_cast<int>(crashWait.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        ssize_t const written = ::write(STDOUT_FILENO, text, std::min(length, chunkBytes));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    errno = savedErrno;
}
}  // namespace zerbin
