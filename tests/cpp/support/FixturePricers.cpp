// The pricers and graph supports that the pricing fixtures build, compiled once here for every test
// program that uses them (their headers declare them extern).

#include "pricing/BucketFixtures.hpp"
#include "pricing/PricingFixtures.hpp"

#include <array>
#include <tuple>
#include <vector>

namespace zerbin
{
template class Rcspp<test::GraphNGVVE, Label2, test::Dominance2, test::NgHard, std::tuple<>, test::NgUpdate,
                     std::tuple<>>;
template class Rcspp<test::GraphNVEGV, Label2, test::Dominance2, test::NvHard, std::tuple<>, test::NvUpdate,
                     std::tuple<>>;
template class GraphSupport<test::GraphNGVVE>;
template class GraphSupport<test::GraphNVEGV>;

template class RcsppBasicPush<test::GraphOne, Label1, std::array<DominanceType, 1>, test::OneHard, std::tuple<>,
                              test::OneUpdate>;
template class RcsppBasicPush<test::GraphGeneral, LabelGeneral, std::vector<DominanceType>, test::GeneralHard,
                              std::tuple<>, test::GeneralUpdate>;
template class GraphSupport<test::GraphOne>;
template class GraphSupport<test::GraphGeneral>;
}  // namespace zerbin
