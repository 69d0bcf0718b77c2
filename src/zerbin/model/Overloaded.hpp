#pragma once

namespace zerbin
{
/// An overload set of callables, for `std::visit`: the visit picks the handler by the alternative's
/// type, and fails to compile when an alternative has no handler, so adding or reordering the
/// alternatives of a variant cannot send a value to the wrong code.
template <class... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};

template <class... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;
}  // namespace zerbin
