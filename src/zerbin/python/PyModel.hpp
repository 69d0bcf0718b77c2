#pragma once

#include "model/IModel.hpp"

namespace zerbin
{
/// The model as Python's zerbin.Model holds it: an IModel with nothing added, so that the Python
/// class binds a type of its own.
class PyModel : public IModel
{
};
}  // namespace zerbin
