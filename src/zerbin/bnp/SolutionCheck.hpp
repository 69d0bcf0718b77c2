#pragma once

#include "bnp/Solution.hpp"
#include "model/GraphModel.hpp"
#include "model/Variable.hpp"

#include <utility>
#include <vector>

namespace zerbin
{
namespace lp
{
class LpInterface;
}
class Column;
class DataMapper;
class Row;

/// Values of master columns: master variables by id, path columns by record (the walks that
/// settle a node are checked before they enter the pool).
struct MasterValues
{
    std::vector<Solution::Variable> variables;
    std::vector<std::pair<Column const*, double> > paths;
};

/// Whether a solution that the LP calls integral is one of the model. The LP takes a row violated
/// by its feasibility tolerance as holding, and a value within the integrality tolerance of an
/// integer counts as integral; together they let a big-M row carry real flow through a "binary"
/// at 2e-5. So the solution counts with its integer-constrained values at their integral values:
/// rounding them may worsen no row of the LP by more than the LP's feasibility tolerance, no lazy
/// row outside the LP may be violated, and no walk of a Binary subproblem may be used twice.
class SolutionCheck
{
public:
    SolutionCheck(DataMapper const& mapper, std::vector<model::Variable::Domain> const& domains,
                  std::vector<model::GraphModel> const& graphModels);

    /// The solution of a solved LP over the pool's columns: every column whose value is not zero.
    [[nodiscard]] MasterValues lpValues(lp::LpInterface const& lp) const;
    /// Whether `solution` holds as described above; `lpSolution` is the LP solution it comes from,
    /// whose own violation of a row in the LP rounding may not worsen.
    [[nodiscard]] bool holds(MasterValues const& solution, MasterValues const& lpSolution) const
    {
        return failure(solution, lpSolution) == nullptr;
    }
    /// What fails (a row of the LP, a lazy row outside it, a Binary walk used twice), or null.
    /// Without `checkLpRows`, rows of the LP are not judged: for values that no branch can move any
    /// closer to their integers (see BranchNode::createChildren).
    [[nodiscard]] char const* failure(MasterValues const& solution, MasterValues const& lpSolution,
                                      bool checkLpRows = true) const;

private:
    /// The value that counts for the solution: rounded for an integer-constrained column.
    [[nodiscard]] double variableValue(Solution::Variable const& variable, bool round) const;
    [[nodiscard]] double pathValue(Column const& column, double value, bool round) const;
    /// The row's value at these values, each column counted with its LP coefficient.
    [[nodiscard]] double activity(Row const& row, MasterValues const& values, bool round) const;
    [[nodiscard]] bool usesBinaryWalkTwice(MasterValues const& solution) const;

    DataMapper const& mapper;
    std::vector<model::Variable::Domain> const& domains;
    std::vector<model::GraphModel> const& graphModels;
};
}  // namespace zerbin
