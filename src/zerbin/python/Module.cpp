#include "model/ForkRule.hpp"
#include "python/Bindings.hpp"
#include "python/InterpreterGate.hpp"
#include "python/SolveInterrupt.hpp"
#include "python/SolveTurn.hpp"

#include <pybind11/pybind11.h>

#include <cstring>

// The module is built for one interpreter only, CPython 3.9.
static_assert(PY_MAJOR_VERSION == 3 && PY_MINOR_VERSION == 9, "zerbin is built for CPython 3.9");

namespace zerbin::py
{
namespace
{
// The interpreter's part of what a forked child starts afresh (ForkRule lists the whole rule).
void holdTurnForFork() noexcept { SolveTurn::holdForFork(); }
void resumeTurnAfterFork() noexcept { SolveTurn::resumeAfterFork(); }
void startInterpreterAfreshInChild() noexcept
{
    SolveTurn::startAfreshInChild();
    InterpreterGate::startAfreshInChild();
    SolveInterrupt::startAfreshInChild();
}
}  // namespace

void defineModule(pybind11::module_& module)
{
    module.doc() = "Zerbin Optimisation Solver";
    defineSum(module);
    defineModelObjects(module);
    defineResults(module);
    defineModel(module);
    sealConstruction(module);
    ForkRule::install(ForkRule::Layer{&holdTurnForFork, &resumeTurnAfterFork, &startInterpreterAfreshInChild});
}
}  // namespace zerbin::py

extern "C" PYBIND11_EXPORT PyObject* PyInit_zerbin()
{
    // Refuse any interpreter but 3.9 (3.9.x passes, 3.10 and 3.90 do not) before touching its API.
    char const* runtimeVersion = Py_GetVersion();
    if (std::strncmp(runtimeVersion, "3.9", 3) != 0 || (runtimeVersion[3] >= '0' && runtimeVersion[3] <= '9'))
    {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, but the interpreter version is "
                     "incompatible: %s.",
                     "3.9", runtimeVersion);
        return nullptr;
    }
    try
    {
        pybind11::detail::get_internals();
        static PyModuleDef definition{};
        auto module = pybind11::module_::create_extension_module("zerbin", nullptr, &definition);
        zerbin::py::defineModule(module);
        return module.ptr();
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
    return nullptr;
}
