#pragma once

#include "bnp/MasterPoint.hpp"
#include "bnp/Solution.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Variable.hpp"

#include <optional>
#include <string>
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

/// The one judge of a solution before it is stored, from the tree, the dive or anywhere else. The
/// LP takes a row violated by its feasibility tolerance as holding, and a value within the
/// integrality tolerance of an integer counts as integral; together they let a big-M row carry
/// real flow through a "binary" at 2e-5. So a solution is stored with its integer-constrained
/// values at exact integers, and with those values every row of the LP and every lazy row must
/// hold by Row::isViolatedBy (on the row's scale), and no walk of a Binary subproblem may be used
/// twice. Rows are measured through MasterPoint, as separation measures them.
class SolutionCheck
{
public:
    /// What breaks a solution; `rowIndex` is the pool row it breaks, if a row.
    struct Failure
    {
        char const* what;
        std::optional<unsigned> rowIndex;
    };

    SolutionCheck(DataMapper const& mapper, std::vector<model::Variable::Domain> const& domains,
                  std::vector<model::GraphModel> const& graphModels, std::vector<model::GraphData> const& graphData);

    /// The solution of a solved LP over the pool's columns: every column whose value is not zero.
    [[nodiscard]] MasterValues lpValues(lp::LpInterface const& lp) const;
    /// The values a solution takes from these: integer-constrained ones rounded to their integers
    /// (left out where that is 0), continuous ones as they are.
    [[nodiscard]] MasterValues settled(MasterValues const& values) const;
    /// The values summed into one point, by which rows are measured.
    [[nodiscard]] MasterPoint point(MasterValues const& values) const;

    /// What fails for these values taken as they are (a row of the LP or a lazy row broken, a
    /// Binary walk used twice), or nothing. Linear in the values and the rows' terms.
    [[nodiscard]] std::optional<Failure> failure(MasterValues const& values) const;
    /// Whether the solution settled from these values holds.
    [[nodiscard]] bool holds(MasterValues const& values) const { return !failure(settled(values)); }
    /// The solution settled from these values, its cost summed from the columns' costs, if it
    /// holds; `why` otherwise receives what fails.
    [[nodiscard]] std::optional<Solution> solution(MasterValues const& values, std::optional<Failure>* why) const;

private:
    [[nodiscard]] bool isInteger(Solution::Variable const& variable) const;
    [[nodiscard]] bool isInteger(Column const& path) const;
    [[nodiscard]] bool usesBinaryWalkTwice(MasterValues const& solution) const;

    DataMapper const& mapper;
    std::vector<model::Variable::Domain> const& domains;
    std::vector<model::GraphModel> const& graphModels;
    std::vector<model::GraphData> const& graphData;
};
}  // namespace zerbin
