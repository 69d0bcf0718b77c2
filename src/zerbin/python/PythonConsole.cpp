#include "python/PythonConsole.hpp"

#include <string>

namespace zerbin::py
{
namespace pb = pybind11;

PythonConsole::PythonConsole()
{
    pb::module_ const sys = pb::module_::import("sys");
    pb::object const stdoutNow = sys.attr("stdout");
    pb::object const original = sys.attr("__stdout__");
    if (stdoutNow.is_none() || stdoutNow.is(original))
    {
        // The solver's lines go to the same descriptor: what Python holds back in its buffer was
        // printed before them. A stream that cannot flush is no reason to refuse the solve.
        if (!stdoutNow.is_none() && PyObject_HasAttrString(stdoutNow.ptr(), "flush") != 0)
        {
            if (PyObject* result = PyObject_CallMethod(stdoutNow.ptr(), "flush", nullptr))
                Py_DECREF(result);
            else
                PyErr_Clear();
        }
        return;
    }
    stream_ = stdoutNow;
    // Both run on this thread alone (the relay's owner), with the interpreter lock held.
    auto write = [this](std::string const& line) {
        try
        {
            // Lines are UTF-8 (the solver's texts and the user's names); a stray byte must not cost
            // the line.
            pb::object const text =
                pb::reinterpret_steal<pb::object>(PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()),
                                                                       "replace"));
            if (!text)
                throw pb::error_already_set();
            stream_.attr("write")(text);
            return true;
        }
        catch (pb::error_already_set& error)
        {
            failure_.emplace(std::move(error));
            return false;
        }
    };
    auto flush = [this]() {
        try
        {
            if (pb::hasattr(stream_, "flush"))
                stream_.attr("flush")();
            return true;
        }
        catch (pb::error_already_set& error)
        {
            failure_.emplace(std::move(error));
            return false;
        }
    };
    relay_ = std::make_shared<ConsoleRelay>(write, flush);
    scope_.emplace(*relay_);
}

PythonConsole::~PythonConsole()
{
    if (relay_)
        relay_->finish();
    scope_.reset();
}

void PythonConsole::finish()
{
    if (!relay_)
        return;
    relay_->finish();
    scope_.reset();
    if (failure_)
    {
        pb::error_already_set error = std::move(*failure_);
        failure_.reset();
        throw error;
    }
}
}  // namespace zerbin::py
