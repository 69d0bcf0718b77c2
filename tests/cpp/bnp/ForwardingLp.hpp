#pragma once

#include "lp/LpInterface.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zerbin::test
{
/// An LP that passes every call the interface requires to the LP it wraps (or owns), and leaves
/// the optional ones (trial copies, row bounds, strict solves) at the interface's defaults. Tests
/// derive from it to count or to fail some of the calls.
class ForwardingLp : public lp::LpInterface
{
public:
    explicit ForwardingLp(lp::LpInterface& inner) : lp::LpInterface(inner.deadline()), inner_(inner) {}
    explicit ForwardingLp(std::unique_ptr<lp::LpInterface> owned)
        : lp::LpInterface(owned->deadline()), owned_(std::move(owned)), inner_(*owned_)
    {
    }

    void addRows(int count, const double* lower, const double* upper, int nonzeros, const int* starts,
                 const int* indices, const double* values) override
    {
        inner_.addRows(count, lower, upper, nonzeros, starts, indices, values);
    }
    void addRow(double lower, double upper, int nonzeros, const int* indices, const double* values) override
    {
        inner_.addRow(lower, upper, nonzeros, indices, values);
    }
    void addCols(int count, const double* costs, const double* lower, const double* upper, int nonzeros,
                 const int* starts, const int* indices, const double* values) override
    {
        inner_.addCols(count, costs, lower, upper, nonzeros, starts, indices, values);
    }
    int getNumRows() const override { return inner_.getNumRows(); }
    int getNumCols() const override { return inner_.getNumCols(); }
    void deleteRows(std::vector<int>& mask) override { inner_.deleteRows(mask); }
    void deleteCols(std::vector<int>& mask) override { inner_.deleteCols(mask); }
    void deleteCols(int from, int to) override { inner_.deleteCols(from, to); }
    void setColObjs(int from, int to, const double* costs) override { inner_.setColObjs(from, to, costs); }
    void setColBounds(int column, double lower, double upper) override { inner_.setColBounds(column, lower, upper); }
    double getColLower(int column) const override { return inner_.getColLower(column); }
    double getColUpper(int column) const override { return inner_.getColUpper(column); }
    const std::vector<double>& getColSol() const override { return inner_.getColSol(); }
    std::vector<int> getBasicVariables() const override { return inner_.getBasicVariables(); }
    const std::vector<double>& getReducedSol() const override { return inner_.getReducedSol(); }
    const std::vector<double>& getDualSol() const override { return inner_.getDualSol(); }
    const std::vector<double>& getRowLower() const override { return inner_.getRowLower(); }
    const std::vector<double>& getRowUpper() const override { return inner_.getRowUpper(); }
    bool solve() override { return inner_.solve(); }
    Status getStatus() const override { return inner_.getStatus(); }
    std::unique_ptr<LpInterface> clone(StartBasis basis) const override { return inner_.clone(basis); }
    void writeModel(const std::string& fileName) const override { inner_.writeModel(fileName); }
    double getInfinity() const override { return inner_.getInfinity(); }
    double getObjectiveValue() const override { return inner_.getObjectiveValue(); }
    const void* getBasis() const override { return inner_.getBasis(); }
    void setBasis(const void* basis) override { inner_.setBasis(basis); }
    void clearSolver() override { inner_.clearSolver(); }

protected:
    [[nodiscard]] lp::LpInterface& inner() const { return inner_; }

private:
    std::unique_ptr<lp::LpInterface> owned_;
    lp::LpInterface& inner_;
};
/// An LP that passes every call, the optional ones too, to the LP it owns, so that the master's loop
/// runs on it exactly as on that LP, and counts what the loop asks of it: the solves it runs while
/// the primal simplex is preferred, and every drop of the solver state outside a solve afresh.
class WatchedLp final : public ForwardingLp
{
public:
    explicit WatchedLp(std::unique_ptr<lp::LpInterface> owned) : ForwardingLp(std::move(owned)) {}

    bool solve() override
    {
        primalSolves += primal_ ? 1 : 0;
        return ForwardingLp::solve();
    }
    bool solveAfresh() override { return inner().solveAfresh(); }
    void clearSolver() override
    {
        ++solverClears;
        ForwardingLp::clearSolver();
    }
    void setRowBounds(int row, double lower, double upper) override { inner().setRowBounds(row, lower, upper); }
    void preferPrimalSimplex(bool primal) override
    {
        primal_ = primal;
        inner().preferPrimalSimplex(primal);
    }
    void handOverToPrimalSimplexAfter(int dualIterations) override
    {
        inner().handOverToPrimalSimplexAfter(dualIterations);
    }
    bool handedOverToPrimalSimplex() const override { return inner().handedOverToPrimalSimplex(); }
    bool solveStrictly(bool strictly) override { return inner().solveStrictly(strictly); }
    bool loosenRows() override { return inner().loosenRows(); }
    bool rowsLoosened() const override { return inner().rowsLoosened(); }
    std::unique_ptr<LpInterface> trialCopy() const override { return inner().trialCopy(); }
    bool resetTrial() override { return inner().resetTrial(); }
    std::vector<std::uint64_t> trialStateKey() const override { return inner().trialStateKey(); }

    long long primalSolves = 0;
    long long solverClears = 0;

private:
    bool primal_ = false;
};
}  // namespace zerbin::test
