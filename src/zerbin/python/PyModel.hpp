#pragma once

#include "model/IModel.hpp"
#include "model/ModelTag.hpp"

namespace zerbin
{
/// The model as Python's zerbin.Model holds it: an IModel that can be found by its tag, so that a
/// result read from a solution (a path, a variable value) can tie the views it hands out to the
/// model they point into.
class PyModel : public IModel
{
public:
    PyModel();
    ~PyModel() override;

    PyModel(PyModel const&) = delete;
    PyModel& operator=(PyModel const&) = delete;

    /// The live model whose records carry `tag`, or null. Called with the interpreter lock held.
    static PyModel const* withTag(ModelTag tag) noexcept;
};
}  // namespace zerbin
