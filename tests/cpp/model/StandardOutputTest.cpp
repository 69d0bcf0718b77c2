// Standard output that takes nothing (a pipe nobody reads) costs a write no more than its time, and
// the program's own descriptor stays as it was (blocking).
#include "model/StandardOutput.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace zerbin
{
namespace
{
using namespace std::chrono_literals;

/// Page-sized pipes: one page of room, filled but for `room` bytes.
constexpr int pipeBytes = 4096;

/// Makes descriptor 1 the write end of a pipe of one page that has `room` bytes left, for its
/// lifetime; the test reads what reached it once descriptor 1 is back (gtest prints there, and
/// nothing may print while it takes nothing).
class PipedStandardOutput
{
public:
    explicit PipedStandardOutput(std::size_t room)
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read_ = ends[0];
        EXPECT_EQ(::fcntl(ends[1], F_SETPIPE_SZ, pipeBytes), pipeBytes);
        filler_ = pipeBytes - room;
        std::string const filler(filler_, '.');
        EXPECT_EQ(::write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
    }

    /// Puts descriptor 1 back; returns whether it was still blocking, and what reached the pipe
    /// after the filler.
    std::pair<bool, std::string> restore()
    {
        bool const blocking = (::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) == 0;
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        ::fcntl(read_, F_SETFL, O_NONBLOCK);
        std::string got;
        char buffer[pipeBytes];
        for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        ::close(read_);
        return {blocking, got.substr(std::min(filler_, got.size()))};
    }

private:
    std::size_t filler_ = 0;
    int read_ = -1;
    int saved_ = -1;
};

TEST(StandardOutput, AWriteGivesUpAtItsTime)
{
    PipedStandardOutput piped(0);
    std::size_t written = 1;
    {
        StandardOutput out;
        written = out.write("a line\n", StandardOutput::Clock::now() + 50ms);
    }
    auto const [blocking, got] = piped.restore();
    EXPECT_EQ(written, 0U);
    EXPECT_TRUE(blocking);
    EXPECT_EQ(got, "");
}
}  // namespace
}  // namespace zerbin
