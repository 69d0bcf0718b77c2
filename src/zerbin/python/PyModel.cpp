#include "python/PyModel.hpp"

#include <unordered_map>

namespace zerbin
{
namespace
{
// Models are only created and destroyed by Python, with the interpreter lock held, which guards
// this table.
std::unordered_map<ModelTag, PyModel const*>& liveModels()
{
    static std::unordered_map<ModelTag, PyModel const*> models;
    return models;
}
}  // namespace

PyModel::PyModel() { liveModels().emplace(tag(), this); }

PyModel::~PyModel() { liveModels().erase(tag()); }

PyModel const* PyModel::withTag(ModelTag tag) noexcept
{
    auto const& models = liveModels();
    auto const found = models.find(tag);
    return found == models.end() ? nullptr : found->second;
}
}  // namespace zerbin
