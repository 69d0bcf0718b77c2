#include "model/IModel.hpp"

#include "model/ConsoleRelay.hpp"
#include "model/ForkRule.hpp"
#include "model/Logger.hpp"
#include "model/MemoryExhausted.hpp"
#include "model/StandardOutput.hpp"
#include "model/Timer.hpp"
#include "pricing/PricingLimits.hpp"
#include "solver/ZerbinSolver.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>

#include <unistd.h>

#ifndef ZERBIN_VERSION
#define ZERBIN_VERSION "unknown"
#endif

namespace zerbin
{
IModel::IModel()
    : settings_(std::make_unique<Settings>()), solutions_(std::make_shared<std::vector<ISolution>>())
{
}

// The drivers of earlier solves refer to the user's records: their release finishes first. Members
// then go in reverse order: the solve driver stops its worker threads first, while the logger and
// the user's records it refers to still exist.
IModel::~IModel() { release_.wait(); }

IGraph& IModel::addGraph(std::vector<double>&& costs, std::vector<IEdge>&& edges, std::vector<IResource>&& resources)
{
    GraphId const id{static_cast<std::uint32_t>(graphs_.size())};
    for (auto& edge : edges)
    {
        edge.graphId = id;
        edge.owner = tag_;
    }
    IGraph& graph = graphs_.emplace_back(id, std::move(costs), std::move(edges), std::move(resources));
    for (auto& vertex : graph.vertices)
        vertex.owner = tag_;
    return graph;
}

ISubproblem& IModel::addSubproblem(IGraph const& graph, VertexId source, VertexId target, double obj, double lb,
                                   double ub, IVariable::Domain domain)
{
    SubproblemId const id{static_cast<std::uint32_t>(subproblems_.size())};
    ISubproblem& subproblem = subproblems_.emplace_back(id, &graph, source, target, obj, lb, ub, domain);
    subproblem.owner = tag_;
    return subproblem;
}

IVariable& IModel::addVariable(double obj, double lb, double ub, IVariable::Domain domain)
{
    VariableId const id{static_cast<std::uint32_t>(variables_.size())};
    IVariable& variable = variables_.emplace_back(id, obj, lb, ub, domain);
    variable.owner = tag_;
    return variable;
}

IConstraint& IModel::addConstraint(std::vector<ITerm<VariableId>>&& masterExpr,
                                   std::vector<ITerm<SubproblemId>>&& subproblemExpr,
                                   std::unordered_map<GraphId, LinearGraphExpr>&& graphExprs,
                                   IConstraint::Sense sense, double rhs, bool lazy)
{
    ConstraintId const id{static_cast<std::uint32_t>(constraints_.size())};
    IConstraint& constraint = constraints_.emplace_back(id, std::move(masterExpr), std::move(subproblemExpr),
                                                        std::move(graphExprs), sense, rhs, lazy);
    constraint.owner = tag_;
    return constraint;
}

void IModel::addConstraints(std::vector<IConstraint>&& rows)
{
    std::size_t const before = constraints_.size();
    try
    {
        for (auto& row : rows)
            *this += std::move(row);
    }
    catch (...)
    {
        // Removing from the back leaves every earlier record where it is.
        while (constraints_.size() > before)
            constraints_.pop_back();
        throw;
    }
}

IModel& IModel::operator+=(IConstraint&& constraint)
{
    addConstraint(std::move(constraint.masterExpr), std::move(constraint.subproblemExpr),
                  std::move(constraint.graphExprs), constraint.sense, constraint.rhs, constraint.lazy);
    return *this;
}

IModel& IModel::operator+=(IConstraint const& constraint)
{
    addConstraint(std::vector(constraint.masterExpr), std::vector(constraint.subproblemExpr),
                  std::unordered_map(constraint.graphExprs), constraint.sense, constraint.rhs, constraint.lazy);
    return *this;
}

void IModel::setParam(std::string_view name, bool value)
{
    settings_->setParam(name, value);
}

void IModel::setParam(std::string_view name, unsigned value)
{
    settings_->setParam(name, value);
}

void IModel::setParam(std::string_view name, double value)
{
    settings_->setParam(name, value);
}

namespace
{
/// What a solve leaves for the next one to free: its driver, then its logger, which the driver
/// refers to.
struct PreviousSolve
{
    std::unique_ptr<ZerbinSolver> driver;
    std::unique_ptr<Logger> log;

    PreviousSolve(std::unique_ptr<ZerbinSolver> solver, std::unique_ptr<Logger> solveLogger)
        : driver(std::move(solver)), log(std::move(solveLogger))
    {
    }
    PreviousSolve(PreviousSolve&&) noexcept = default;
    ~PreviousSolve() { driver.reset(); }
};

/// The failed solve's "Exception: ..." line ("Unknown exception" without a text), where the logger
/// still has room for it.
void logFailure(Logger& solveLogger, char const* what) noexcept
{
    try
    {
        if (what != nullptr)
            solveLogger.info("Exception: {}", what);
        else
            solveLogger.info("Unknown exception");
    }
    catch (...)
    {
    }
}
}  // namespace

bool IModel::solve(std::shared_ptr<ConsoleRelay> console, std::chrono::system_clock::time_point called)
{
    // TimeLimit counts from the caller's call: the log's creation and the previous solve's release
    // are inside it.
    Timer::time_point const start = called;
    // A new logger first: it recreates the log file. A new cache too: whatever happens from here on,
    // the readers no longer show the previous solve's solutions, and the model lets go of them
    // (holders of sharedSolutions() keep theirs) before the driver that would convert the ones not
    // read yet. An allocation that fails here leaves the previous solve as it was.
    std::unique_ptr<Logger> freshLogger;
    std::shared_ptr<std::vector<ISolution>> freshSolutions;
    // Without a console of the caller's, the lines go to standard output through a relay of the
    // solve's own: no thread of the solve waits for the output, and the relay is finished (within
    // the TimeLimit) before solve() returns.
    std::shared_ptr<ConsoleRelay> ownConsole;
    memory::naming("the solve's log and its solution cache", [&] {
        if (!console)
            console = ownConsole = std::make_shared<ConsoleRelay>(nullptr, nullptr,
                                                                  ConsoleRelay::cutoffAfter(settings_->TimeLimit));
        freshLogger = std::make_unique<Logger>(Logger::Level::Info, Logger::Level::Info, "logs", "zerbin.log",
                                               std::move(console));
        freshSolutions = std::make_shared<std::vector<ISolution>>();
    });
    solutions_ = std::move(freshSolutions);
    solutionConverted_.clear();
    solutionsStale_ = true;
    // The previous driver (gigabytes on a large model) and its logger are freed on a thread of their
    // own, off this solve's clock; nothing reads them any more.
    release_.release(PreviousSolve(std::move(solver_), std::move(logger_)));
    // From here on the model holds a logger whose thread runs (and the console relay's, which the
    // logger holds), and then a driver with worker threads: a child forked meanwhile abandons them
    // (ForkRule). The label memory that this thread and the driver's workers charge is counted for
    // it (not the previous driver's, whose release may run here and now).
    ForkRule::install();
    label_memory::Ledger charges;
    label_memory::LedgerScope const chargesOfThisSolve(&charges);
    ForkRule::SolveUnderWay const underWay(*this, charges);
    logger.store(freshLogger.get());
    logger_ = std::move(freshLogger);
    // Finished after the logger's worker has stopped (below), which has then handed it every line.
    struct FinishOwnConsole
    {
        ConsoleRelay* relay;
        ~FinishOwnConsole()
        {
            if (relay != nullptr)
                relay->finish();
        }
    } const finishOwnConsole{ownConsole.get()};
    // However the solve ends, its log file is complete when solve() returns, and no thread of the
    // solve is left: the driver's workers stop with its solve, and the logger writes directly from
    // then on (messages logged by the handlers below included).
    struct StopLoggerWorker
    {
        Logger& solveLogger;
        ~StopLoggerWorker() { solveLogger.stopWorker(); }
    } const stopLoggerWorker{*logger_};

    try
    {
        memory::naming("the start of the solve", [&] { logger_->info("Zerbin Optimisation Solver {}", ZERBIN_VERSION); });
        installSignalHandlers();
        solver_ = memory::naming("the solver's copy of the model and its worker pools",
                                 [&] {
                                     return std::make_unique<ZerbinSolver>(*this, *logger_,
                                                                           Deadline(start, settings_->TimeLimit));
                                 });
        // Presolve and the search name their own failures; what is left are the solve's log lines.
        return memory::naming("the solve's log lines", [&] { return solver_->solve(start); });
    }
    catch (std::exception const& e)
    {
        logFailure(*logger_, e.what());
        // A failed driver holds no solutions worth reading.
        release_.release(PreviousSolve(std::move(solver_), nullptr));
        throw;
    }
    catch (...)
    {
        logFailure(*logger_, nullptr);
        release_.release(PreviousSolve(std::move(solver_), nullptr));
        throw;
    }
}

void IModel::abandonSolve() noexcept
{
    // Leaked on purpose: see the declaration.
    (void)solver_.release();
    (void)logger_.release();
    solutionsStale_ = true;
}

void IModel::updateSolutions()
{
    if (!solutionsStale_)
        return;
    // A new cache, never the one solve() left: that one may already be shared. Its entries are
    // filled as they are read.
    auto fresh = std::make_shared<std::vector<ISolution>>(solver_ ? solver_->numSolutions() : 0);
    solutionConverted_.assign(fresh->size(), false);
    solutions_ = std::move(fresh);
    solutionsStale_ = false;
}

ISolution const& IModel::convertedSolution(std::size_t i)
{
    // An unconverted entry exists only in the cache of the current driver's solve: solve() replaces
    // the cache before it replaces the driver.
    if (!solutionConverted_[i])
    {
        (*solutions_)[i] = solver_->getISolution(i);
        solutionConverted_[i] = true;
    }
    return (*solutions_)[i];
}

void IModel::convertEverySolution()
{
    for (std::size_t i = 0; i < solutions_->size(); ++i)
        convertedSolution(i);
}

std::size_t IModel::getNumSolutions()
{
    updateSolutions();
    return solutions_->size();
}

ISolution const* IModel::getSolution(std::size_t i)
{
    updateSolutions();
    return i < solutions_->size() ? &convertedSolution(i) : nullptr;
}

std::vector<ISolution> const& IModel::getSolutions()
{
    updateSolutions();
    convertEverySolution();
    return *solutions_;
}

std::shared_ptr<std::vector<ISolution> const> IModel::sharedSolutions()
{
    updateSolutions();
    convertEverySolution();
    return solutions_;
}

std::shared_ptr<ISolution const> IModel::sharedSolution(std::size_t i)
{
    updateSolutions();
    if (i >= solutions_->size())
        return nullptr;
    convertedSolution(i);
    return std::shared_ptr<ISolution const>(solutions_, &(*solutions_)[i]);
}

// Crash signals. Everything below runs inside a signal handler and uses only async-signal-safe calls:
// write(2), nanosleep, gettid, memcpy, sigaction and raise; no formatting, allocation, locking or
// exceptions.
namespace
{
struct SavedHandler
{
    struct sigaction action;
    bool saved = false;
    // Set when our handler has reported the signal. A second arrival means the chain of handlers led
    // back to us (or the fault repeats): then the default action ends the process instead of looping.
    volatile std::sig_atomic_t reported = 0;
};

SavedHandler previousFpe;
SavedHandler previousSegv;

SavedHandler* savedFor(int signal) noexcept
{
    if (signal == SIGFPE)
        return &previousFpe;
    if (signal == SIGSEGV)
        return &previousSegv;
    return nullptr;
}

bool isOurs(struct sigaction const& action) noexcept
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == &signalHandler;
}

// Installs our handler unless it is the current one. The handler it displaces becomes the one to
// chain to; our own handler is never saved, so the chain never leads back to us through our record.
// Another handler may still chain back to us (Python's fault handler saves ours when enabled after a
// solve); reportSignal's guard ends that loop.
void installOne(int signal) noexcept
{
    SavedHandler* saved = savedFor(signal);
    struct sigaction current
    {
    };
    if (::sigaction(signal, nullptr, &current) != 0)
        return;
    if (isOurs(current))
        return;  // installed by an earlier solve, and nobody has replaced it since
    struct sigaction action
    {
    };
    action.sa_handler = &signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;  // use an alternate stack when one exists (stack overflow)
    struct sigaction displaced
    {
    };
    if (::sigaction(signal, &action, &displaced) == 0 && !isOurs(displaced))
    {
        saved->action = displaced;
        saved->saved = true;
    }
}
}  // namespace

void installSignalHandlers()
{
    installOne(SIGFPE);
    installOne(SIGSEGV);
}

void reportSignal(std::string_view text, int signal) noexcept
{
    int const savedErrno = errno;
    SavedHandler* saved = savedFor(signal);
    if (saved != nullptr && saved->reported != 0)
    {
        // Back here after handing the signal on: end with the default action, without a second line.
        ::signal(signal, SIG_DFL);
        errno = savedErrno;
        ::raise(signal);
        return;
    }
    if (saved != nullptr)
        saved->reported = 1;
    // Text and line break in one write, so that the line stays whole beside the logger's worker,
    // which may still be writing queued messages to the same descriptors. The logger first lets its
    // worker catch up and writes out what the file holds back, so the lines before the signal come
    // first on both.
    char line[256];
    std::size_t const length = std::min(text.size(), sizeof line - 1);
    std::memcpy(line, text.data(), length);
    line[length] = '\n';
    if (Logger* current = logger.load(std::memory_order_acquire))
        current->writeCrashLine(line, length + 1);
    // Where standard output has no room (a pipe nobody reads), the process still ends.
    StandardOutput::writeInSignal(line, length + 1);
    // Hand the signal on: restore the handler that was there before ours (the default one unless
    // somebody else, such as Python's fault handler, had installed one) and raise it again. Inside
    // the handler the signal is blocked, so it arrives as soon as the handler returns.
    if (saved != nullptr && saved->saved)
        ::sigaction(signal, &saved->action, nullptr);
    else
        ::signal(signal, SIG_DFL);
    errno = savedErrno;
    ::raise(signal);
}

extern "C" void signalHandler(int signal)
{
    if (signal == SIGFPE)
        reportSignal("Floating-point exception", signal);
    else if (signal == SIGSEGV)
        reportSignal("Segmentation violation", signal);
}
}  // namespace zerbin
