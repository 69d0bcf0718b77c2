#pragma once

#include "model/ModelIds.hpp"
#include "model/Overloaded.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace zerbin
{
/// The records of branching: the five kinds of decision that separate a node from its parent, and
/// the fractional quantities of an LP solution that branching may choose from. They are reachable
/// as `Brancher::RowSubproblemDecision`, `Brancher::Candidate` and so on; they live at namespace
/// level only so that `BranchDecision` can be declared before the Brancher that returns it.
namespace branching
{
/// At most / at least `value` paths into one target of one graph model (a branching row).
struct RowSubproblemDecision
{
    model::GraphModelId graphModelId;
    std::uint64_t targetIndex;
    double value;
    std::optional<unsigned> rowIndex;
    bool atMost;
    /// The branching row is written this many times over (see Candidate::scale).
    double scale = 1.0;
};

/// At most / at least `value` flow through one (inner) vertex of one graph (a branching row).
struct RowVertexDecision
{
    model::GraphId graphId;
    model::VertexId vertexId;
    double value;
    std::optional<unsigned> rowIndex;
    bool atMost;
    /// The branching row is written this many times over (see Candidate::scale).
    double scale = 1.0;
    /// The row counts the paths of the Integer and Binary graph models only (Row::integralPathsOnly).
    bool integralPathsOnly = false;
};

/// At most / at least `value` flow over one (inner) edge of one graph (a branching row).
struct RowEdgeDecision
{
    model::GraphId graphId;
    model::EdgeId edgeId;
    double value;
    std::optional<unsigned> rowIndex;
    bool atMost;
    /// The branching row is written this many times over (see Candidate::scale).
    double scale = 1.0;
    /// The row counts the paths of the Integer and Binary graph models only (Row::integralPathsOnly).
    bool integralPathsOnly = false;
};

/// A bound on the LP column of one master variable; `lower` and `upper` are the column's bounds
/// when the decision was made, restored when the LP leaves the node.
struct VariableDecision
{
    double lower;
    double upper;
    double value;
    model::VariableId variableId;
    bool atMost;
};

/// A bound on the LP column of one path column (dive steps only).
struct PathDecision
{
    double lower;
    double upper;
    double value;
    unsigned columnIndex;
    bool atMost;
};

/// One fractional quantity of an LP solution; only the fields of its type are set.
struct Candidate
{
    enum class Type : std::int32_t
    {
        Master = 0,
        Path = 1,
        Vertex = 2,
        Edge = 3,
        Subproblem = 4
    };

    Type type = Type::Master;
    std::optional<model::VariableId> variableId;
    std::optional<model::GraphModelId> graphModelId;
    std::optional<model::GraphId> graphId;
    std::optional<model::VertexId> vertexId;
    std::optional<model::EdgeId> edgeId;
    std::optional<std::uint64_t> targetIndex;
    std::optional<unsigned> columnIndex;
    /// A flow candidate's branching row is written this many times over, so that the LP's
    /// feasibility tolerance on the row cannot hold a value this close to its integer.
    double scale = 1.0;
    /// A vertex or edge candidate: the flow of the Integer and Binary graph models' paths alone, where
    /// a Continuous graph model's walks may use the item too (Row::integralPathsOnly).
    bool integralPathsOnly = false;

    bool operator==(Candidate const&) const = default;

    /// The number of paths of one target of a graph model.
    static Candidate subproblem(model::GraphModelId graphModelId, std::uint64_t targetIndex)
    {
        Candidate candidate;
        candidate.type = Type::Subproblem;
        candidate.graphModelId = graphModelId;
        candidate.targetIndex = targetIndex;
        return candidate;
    }
    /// The flow out of one vertex of a graph.
    static Candidate vertex(model::GraphId graphId, model::VertexId vertexId)
    {
        Candidate candidate;
        candidate.type = Type::Vertex;
        candidate.graphId = graphId;
        candidate.vertexId = vertexId;
        return candidate;
    }
    /// The flow over one edge of a graph.
    static Candidate edge(model::GraphId graphId, model::EdgeId edgeId)
    {
        Candidate candidate;
        candidate.type = Type::Edge;
        candidate.graphId = graphId;
        candidate.edgeId = edgeId;
        return candidate;
    }
};

/// The evaluation of both sides of one candidate by strong branching.
struct StrongBranchCandidate
{
    double score = 0.0;
    std::uint64_t numFractional = 0;
    Candidate candidate;
    double floorValue = 0.0;
    double ceilValue = 0.0;
    /// False where a side that its LP solved left the candidate's quantity where the node's LP
    /// solution has it, at the node's objective (the LP holds the side's bound within its
    /// tolerance): a child of that side would keep its parent's point.
    bool cutsOff = true;
};

/// The evaluation of the rounded-up side of one candidate by the dive.
struct DiveCandidate
{
    double objective = 0.0;
    std::uint64_t numFractional = 0;
    Candidate candidate;
    double ceilValue = 0.0;
    /// False where the side was not evaluated (past the deadline) or HiGHS left its LP unsolved: the
    /// objective of infinity then ranks it last in the dive but says nothing about the side.
    bool evaluated = true;
    /// False where the side's LP left the quantity where the node's LP solution has it
    /// (StrongBranchCandidate::cutsOff).
    bool cutsOff = true;
};

/// The decisions that are applied as a branching row (the others bound one LP column).
template <class Decision>
concept RowDecision = std::same_as<Decision, RowSubproblemDecision> || std::same_as<Decision, RowVertexDecision>
                      || std::same_as<Decision, RowEdgeDecision>;
}  // namespace branching

/// The decision of a branch node; the root has none (`std::monostate`). Consumers dispatch with
/// `std::visit` over an `Overloaded` set with one handler per kind, never on `index()`, so that a
/// new or reordered alternative cannot reach the wrong handler.
using BranchDecision = std::variant<std::monostate, branching::RowSubproblemDecision, branching::RowVertexDecision,
                                    branching::RowEdgeDecision, branching::VariableDecision, branching::PathDecision>;

/// Fractional quantities of an LP solution with their values.
using CandidateList = std::vector<std::pair<double, branching::Candidate>>;
}  // namespace zerbin
