// Standard output that takes nothing (a pipe nobody reads) costs a relay's finish() and a solve no
// more than their bounds; a line goes to it whole or not at all; and the program's own descriptor
// stays as it was (blocking).
#include "ModelFixture.hpp"
#include "support/TempDir.hpp"

#include "model/ConsoleRelay.hpp"
#include "model/IModel.hpp"
#include "model/StandardOutput.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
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

TEST(StandardOutput, AFullPipeTakesWholeLinesOrNoneAndTheRelayKeepsItsGrace)
{
    // Room for two lines and a half: two reach the pipe whole, then nothing (not even the summary)
    // until finish() gives up, one grace after the cutoff.
    std::string const line = std::string(59, 'x') + "\n";
    PipedStandardOutput piped(2 * line.size() + line.size() / 2);
    std::future_status finished;
    {
        ConsoleRelay relay(nullptr, nullptr, ConsoleRelay::Clock::now());
        for (int i = 0; i < 20; ++i)
            relay.push(line);
        auto finishing = std::async(std::launch::async, [&] { relay.finish(); });
        finished = finishing.wait_for(ConsoleRelay::finishGrace + 30s);
    }
    auto const [blocking, got] = piped.restore();
    EXPECT_EQ(finished, std::future_status::ready);
    EXPECT_TRUE(blocking);
    EXPECT_EQ(got, line + line);
}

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

using SolveOnAFullPipe = test::InTempDir;

TEST_F(SolveOnAFullPipe, KeepsItsTimeLimit)
{
    // Before, the logger's worker blocked in its first write, and the solve waited for it at its end.
    PipedStandardOutput piped(0);
    std::future_status finished;
    bool found = false;
    {
        test::SmallModel small;
        IModel& model = small.model;
        model.setParam("TimeLimit", 1U);
        auto solving = std::async(std::launch::async, [&] { return model.solve(); });
        finished = solving.wait_for(ConsoleRelay::finishGrace + 60s);
        if (finished == std::future_status::ready)
            found = solving.get();
    }
    auto const [blocking, got] = piped.restore();
    ASSERT_EQ(finished, std::future_status::ready);
    EXPECT_TRUE(found);
    EXPECT_TRUE(blocking);
    EXPECT_EQ(got, "");
    EXPECT_NE(logFile().find("Total time:"), std::string::npos);
}
}  // namespace
}  // namespace zerbin
