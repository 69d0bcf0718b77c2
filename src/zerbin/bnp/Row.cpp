/*
 * Builds the rows of the pool and looks up their terms by graph model and by graph. Each
 * constructor moves in one kind of terms, or master terms plus subproblem terms plus one of the
 * two graph-term forms, and leaves the rest empty. getGraphExpr picks its store by emptiness: a
 * nonempty sparse map is the only store it reads, and only an empty map sends it to the dense
 * vector.
 */
#include "bnp/Row.hpp"

#include <utility>

namespace zerbin
{
Row::Row(Type type, double lower, double upper, model::LinearExpr<model::VariableId>&& masterExpr, bool inLp)
    : type(type), lower(lower), upper(upper), masterExpr(std::move(masterExpr)), inLp(inLp)
{
}

Row::Row(Type type, double lower, double upper, SubproblemExprs&& subproblemExprs, bool inLp)
    : type(type), lower(lower), upper(upper), subproblemExprs(std::move(subproblemExprs)), inLp(inLp)
{
}

Row::Row(Type type, double lower, double upper, GraphExprs&& graphExprs, bool inLp)
    : type(type), lower(lower), upper(upper), graphExprs(std::move(graphExprs)), inLp(inLp)
{
}

Row::Row(Type type, double lower, double upper, DenseGraphExprs&& denseGraphExprs, bool inLp)
    : type(type), lower(lower), upper(upper), denseGraphExprs(std::move(denseGraphExprs)), inLp(inLp)
{
}

// Takes the sparse graph map alongside master and subproblem terms; the dense vector stays empty,
// which keeps a row to one of the two graph-term forms.
Row::Row(Type type, double lower, double upper, model::LinearExpr<model::VariableId>&& masterExpr,
         SubproblemExprs&& subproblemExprs, GraphExprs&& graphExprs, bool inLp)
    : type(type),
      lower(lower),
      upper(upper),
      masterExpr(std::move(masterExpr)),
      subproblemExprs(std::move(subproblemExprs)),
      graphExprs(std::move(graphExprs)),
      inLp(inLp)
{
}

Row::Row(Type type, double lower, double upper, model::LinearExpr<model::VariableId>&& masterExpr,
         SubproblemExprs&& subproblemExprs, DenseGraphExprs&& denseGraphExprs, bool inLp)
    : type(type),
      lower(lower),
      upper(upper),
      masterExpr(std::move(masterExpr)),
      subproblemExprs(std::move(subproblemExprs)),
      denseGraphExprs(std::move(denseGraphExprs)),
      inLp(inLp)
{
}

// The pointer refers into the row's own map, so it stays valid only while that map is unchanged;
// null means the row has no coefficient on that graph model's paths.
std::vector<double> const* Row::getSubproblemExpr(model::GraphModelId graphModelId) const
{
    auto const it = subproblemExprs.find(graphModelId);
    return it == subproblemExprs.end() ? nullptr : &it->second;
}

model::LinearGraphExpr const* Row::getGraphExpr(model::GraphId graphId) const
{
    // A nonempty map answers alone: a graph missing from it gets null even if the dense vector
    // held entries. With both stores empty, every graph gets null.
    if (!graphExprs.empty())
    {
        auto const it = graphExprs.find(graphId);
        return it == graphExprs.end() ? nullptr : &it->second;
    }
    auto const index = static_cast<std::size_t>(graphId);
    // A graph id past the dense vector is a graph the constraint never mentioned.
    if (index >= denseGraphExprs.size())
        return nullptr;
    // Entries inside the vector are returned even when their term list is empty. For example, a
    // vector of size 3 answers for graph ids 0 to 2 and gives null for 3.
    return &denseGraphExprs[index];
}
}  // namespace zerbin
