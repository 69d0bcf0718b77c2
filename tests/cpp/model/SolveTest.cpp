#include "support/TempDir.hpp"

#include "model/IModel.hpp"
#include "model/Logger.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace zerbin;

namespace
{
using SolveTest = test::InTempDir;

std::size_t count(std::string const& text, std::string const& part)
{
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

// A model that no driver accepts: its subproblem's domain is not one of the three.
void addBadSubproblem(IModel& model)
{
    IGraph const& g = model.addGraph({1.0}, {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}}}, {});
    model.addSubproblem(g, VertexId{0}, VertexId{1}, 1.0, 0.0, 1.0, static_cast<IVariable::Domain>(7));
}

TEST_F(SolveTest, DriverExceptionIsLoggedAndPassedOn)
{
    ::testing::internal::CaptureStdout();
    {
        IModel model;
        addBadSubproblem(model);
        try
        {
            model.solve();
            ADD_FAILURE() << "no exception";
        }
        catch (std::logic_error const& error)
        {
            EXPECT_STREQ(error.what(), "Non-existing Domain");
        }
        EXPECT_NE(logger.load(), nullptr);
        EXPECT_EQ(model.getNumSolutions(), 0u);
        EXPECT_EQ(model.getSolution(0), nullptr);
    }
    // The model's logger is gone, and the global pointer with it.
    EXPECT_EQ(logger.load(), nullptr);
    std::string const console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(console, "Exception: Non-existing Domain\n"), 1u) << console;
    EXPECT_EQ(count(logFile(), "] [info] Exception: Non-existing Domain\n"), 1u) << logFile();
}

TEST_F(SolveTest, EverySolveStartsAFreshLogFile)
{
    ::testing::internal::CaptureStdout();
    auto model = std::make_unique<IModel>();
    addBadSubproblem(*model);
    EXPECT_THROW(model->solve(), std::logic_error);
    ASSERT_NE(logger.load(), nullptr);
    logger.load()->info("written during the first solve");
    EXPECT_THROW(model->solve(), std::logic_error);
    model.reset();  // the log file is complete once the logger is gone
    std::string const console = ::testing::internal::GetCapturedStdout();

    std::string const log = logFile();
    EXPECT_EQ(count(log, "written during the first solve"), 0u) << log;
    EXPECT_EQ(count(log, "Zerbin Optimisation Solver"), 1u) << log;
    EXPECT_EQ(count(log, "Exception: Non-existing Domain"), 1u) << log;
    EXPECT_EQ(count(console, "Zerbin Optimisation Solver"), 2u) << console;
    EXPECT_EQ(count(console, "written during the first solve"), 1u) << console;
}

// Hand-solved: one path from 0 to 1 is required; 0-2-1 costs 1 + 1 = 2, the direct edge 3. A forced
// master variable of cost 5 added afterwards raises the optimum to 7. The solver may also report the
// worse solutions it met on the way; the best comes first.
TEST_F(SolveTest, EverySolveReplacesTheSolutionsAndEarlierOnesStayValid)
{
    ::testing::internal::CaptureStdout();
    IModel model;
    IGraph const& g = model.addGraph({3.0, 1.0, 1.0},
                                     {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}},
                                      IEdge{EdgeId{1}, VertexId{0}, VertexId{2}, GraphId{0}},
                                      IEdge{EdgeId{2}, VertexId{2}, VertexId{1}, GraphId{0}}},
                                     {});
    ISubproblem const& s = model.addSubproblem(g, VertexId{0}, VertexId{1}, 0.0, 1.0, 1.0,
                                               IVariable::Domain::Integer);
    bool const found = model.solve();
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(found);
    std::size_t const numFirst = model.getNumSolutions();
    ASSERT_GE(numFirst, 1u);
    ASSERT_EQ(model.getSolutions().size(), numFirst);
    ISolution const* first = model.getSolution(0);
    ASSERT_NE(first, nullptr);
    auto const firstSolutions = model.sharedSolutions();  // keeps the first solve's records alive
    EXPECT_EQ(&firstSolutions->front(), first);
    EXPECT_NEAR(first->cost, 2.0, 1e-6);
    ASSERT_EQ(first->paths.size(), 1u);
    EXPECT_EQ(first->paths[0].subproblem, &s);
    EXPECT_NEAR(first->paths[0].x, 1.0, 1e-6);
    ASSERT_EQ(first->paths[0].edges.size(), 2u);
    EXPECT_EQ(first->paths[0].edges[0], &g.edges[1]);
    EXPECT_EQ(first->paths[0].edges[1], &g.edges[2]);
    EXPECT_EQ(model.getSolution(numFirst), nullptr);
    EXPECT_NE(model.getSolution(numFirst - 1), nullptr);
    EXPECT_EQ(&model.getSolutions().front(), first);  // the cache itself, not a copy

    IVariable const& forced = model.addVariable(5.0, 1.0, 1.0, IVariable::Domain::Integer);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(model.solve());
    (void)::testing::internal::GetCapturedStdout();
    ASSERT_GE(model.getNumSolutions(), 1u);
    ISolution const* second = model.getSolution(0);
    EXPECT_NEAR(second->cost, 7.0, 1e-6);
    ASSERT_EQ(second->variables.size(), 1u);
    EXPECT_EQ(second->variables[0].variable, &forced);
    EXPECT_NEAR(second->variables[0].x, 1.0, 1e-6);
    // The record handed out after the first solve is still there, unchanged, while its cache is held.
    EXPECT_NE(model.sharedSolutions(), firstSolutions);
    EXPECT_NEAR(first->cost, 2.0, 1e-6);
    EXPECT_EQ(first->paths[0].edges.size(), 2u);
}

// A failed solve shows no solutions, whatever an earlier solve found.
TEST_F(SolveTest, FailedSolveShowsNoSolutions)
{
    ::testing::internal::CaptureStdout();
    IModel model;
    IGraph const& g = model.addGraph({1.0}, {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{0}}}, {});
    model.addSubproblem(g, VertexId{0}, VertexId{1}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
    bool const found = model.solve();
    EXPECT_TRUE(found);
    EXPECT_GE(model.getNumSolutions(), 1u);
    model.addSubproblem(g, VertexId{0}, VertexId{1}, 0.0, 0.0, 1.0, static_cast<IVariable::Domain>(5));
    EXPECT_THROW(model.solve(), std::logic_error);
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(model.getNumSolutions(), 0u);
    EXPECT_EQ(model.getSolution(0), nullptr);
}

struct ChildResult
{
    int status = 0;
    std::string out;
};

// Runs `body` in a child process whose standard output is captured.
ChildResult runChild(std::function<void()> const& body)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::fflush(nullptr);
    pid_t const pid = ::fork();
    if (pid == 0)
    {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        body();
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

// The start of a child that checks the crash handlers: the default handlers (sanitizer runtimes
// install handlers of their own), then a solve of `model` that fails and installs ours. The model
// stays with the caller, so its logger still writes the log file when a signal arrives.
void failSolveFromDefaultHandlers(IModel& model)
{
    std::signal(SIGSEGV, SIG_DFL);
    std::signal(SIGFPE, SIG_DFL);
    addBadSubproblem(model);
    try
    {
        model.solve();
    }
    catch (...)
    {
    }
}

// A solve installs the handlers; a crash signal afterwards writes its text to standard output and
// to the log file, and the process still dies of that signal.
TEST_F(SolveTest, CrashSignalIsReportedAndEndsTheProcess)
{
    struct Case
    {
        int signal;
        char const* text;
    };
    for (auto const& c : {Case{SIGSEGV, "Segmentation violation"}, Case{SIGFPE, "Floating-point exception"}})
    {
        SCOPED_TRACE(c.text);
        ChildResult const result = runChild([&] {
            IModel model;
            failSolveFromDefaultHandlers(model);
            std::raise(c.signal);
            std::printf("survived\n");
        });
        ASSERT_TRUE(WIFSIGNALED(result.status)) << result.out;
        EXPECT_EQ(WTERMSIG(result.status), c.signal);
        EXPECT_EQ(count(result.out, std::string(c.text) + "\n"), 1u) << result.out;
        EXPECT_EQ(count(result.out, "survived"), 0u);
        EXPECT_EQ(count(logFile(), std::string(c.text) + "\n"), 1u) << logFile();
    }
}

// The handler that was installed before the first solve gets the signal afterwards; a second solve
// does not make our own handler its predecessor.
TEST_F(SolveTest, CrashSignalIsHandedToThePreviousHandler)
{
    ChildResult const result = runChild([] {
        struct sigaction previous
        {
        };
        previous.sa_handler = [](int) {
            char const text[] = "previous handler\n";
            (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
            ::_exit(42);
        };
        sigemptyset(&previous.sa_mask);
        ::sigaction(SIGFPE, &previous, nullptr);
        IModel model;
        for (int i = 0; i < 2; ++i)
        {
            try
            {
                model.solve();
            }
            catch (...)
            {
            }
        }
        std::raise(SIGFPE);
    });
    ASSERT_TRUE(WIFEXITED(result.status)) << result.out;
    EXPECT_EQ(WEXITSTATUS(result.status), 42);
    auto const ours = result.out.find("Floating-point exception\n");
    auto const theirs = result.out.find("previous handler\n");
    ASSERT_NE(ours, std::string::npos) << result.out;
    ASSERT_NE(theirs, std::string::npos) << result.out;
    EXPECT_LT(ours, theirs);
}

// Called with another signal, the handler writes nothing, neither to standard output nor to the
// log file, and returns; a crash signal afterwards is still reported, once.
TEST_F(SolveTest, OtherSignalsAreIgnored)
{
    ChildResult const result = runChild([] {
        IModel model;
        failSolveFromDefaultHandlers(model);
        std::string const logBefore = logFile();
        std::printf("before\n");
        std::fflush(stdout);
        signalHandler(SIGINT);
        signalHandler(SIGUSR1);
        if (logFile() != logBefore)
            std::printf("log written\n");
        std::printf("survived\n");
        std::fflush(stdout);
        std::raise(SIGFPE);
    });
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.out;
    EXPECT_EQ(WTERMSIG(result.status), SIGFPE);
    // Nothing between the marker and the line after the two calls: the handler wrote nothing.
    EXPECT_EQ(count(result.out, "before\nsurvived\n"), 1u) << result.out;
    EXPECT_EQ(count(result.out, "Floating-point exception"), 1u) << result.out;
    EXPECT_EQ(count(result.out, "Segmentation violation"), 0u) << result.out;
    std::string const log = logFile();
    EXPECT_EQ(count(log, "Floating-point exception"), 1u) << log;
    EXPECT_EQ(count(log, "Segmentation violation"), 0u) << log;
    EXPECT_LT(result.out.find("survived\n"), result.out.find("Floating-point exception")) << result.out;
}
}  // namespace
