#pragma once

// The solver-side ids and the source-and-targets record used by the graph and pricing layers.
#include "model/GraphSourceTargets.hpp"
#include "model/ModelIds.hpp"
