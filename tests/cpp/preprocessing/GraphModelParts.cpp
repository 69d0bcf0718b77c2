// The mappers and preprocessors of the fixture's container types, compiled once here for the test
// program (PreprocessingFixture.hpp declares them extern).

#include "PreprocessingFixture.hpp"

namespace zerbin
{
template class GraphPreprocessor<test::GraphOne, NegativeCostProp::SkipPropagation, 2>;
template class GraphPreprocessor<test::GraphNGVVE, NegativeCostProp::SkipPropagation, 2>;
template class GraphPreprocessor<test::GraphNVEGV, NegativeCostProp::SkipPropagation, 2>;
template class GraphPreprocessor<test::GraphGeneral, NegativeCostProp::SkipPropagation, 2>;
template class GraphMapper<test::GraphOne>;
template class GraphMapper<test::GraphNGVVE>;
template class GraphMapper<test::GraphNVEGV>;
template class GraphMapper<test::GraphGeneral>;
}  // namespace zerbin
