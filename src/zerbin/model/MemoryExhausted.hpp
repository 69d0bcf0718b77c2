#pragma once

// Allocation failures inside a solve, named: a bare std::bad_alloc reaches Python as MemoryError
// "std::bad_alloc", which says neither what could not be allocated nor what limited it.

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace zerbin
{
/// A std::bad_alloc whose text names what could not be allocated (and the limit that spoke, where
/// one did); it reaches Python as MemoryError with that text.
class MemoryExhausted : public std::bad_alloc
{
public:
    explicit MemoryExhausted(std::string const& text) : text_(text) {}
    [[nodiscard]] char const* what() const noexcept override { return text_.what(); }

private:
    std::runtime_error text_;  ///< holds the text; copying it never throws
};

namespace memory
{
/// The process's address-space limit (RLIMIT_AS, soft) in bytes, if it has one.
[[nodiscard]] std::optional<std::int64_t> addressSpaceLimit() noexcept;
/// Bytes of address space the process holds now (VmSize), or nullopt where it cannot be read. Reads
/// /proc without allocating, so that it can be asked where memory is short.
[[nodiscard]] std::optional<std::int64_t> addressSpaceInUse() noexcept;
/// Bytes of address space left under RLIMIT_AS, if the process has such a limit (0 when over it).
[[nodiscard]] std::optional<std::int64_t> addressSpaceHeadroom() noexcept;

/// The text of a failed allocation of `what`: what failed, and the address-space limit when the
/// process has one (the likely cause then).
[[nodiscard]] std::string exhaustedText(std::string const& what);

/// Runs work(). A std::bad_alloc that names nothing yet leaves it as MemoryExhausted naming `what`;
/// one that is already named (MemoryExhausted, LabelMemoryExhausted) passes as it is, so the
/// innermost name stands.
template <class Work>
decltype(auto) naming(char const* what, Work&& work)
{
    try
    {
        return std::forward<Work>(work)();
    }
    catch (MemoryExhausted const&)
    {
        throw;
    }
    catch (std::bad_alloc const&)
    {
        std::string text;
        try
        {
            text = exhaustedText(what);
        }
        catch (std::bad_alloc const&)
        {
            throw;  // no room even for the text: the bare failure it is
        }
        throw MemoryExhausted(text);
    }
}
}  // namespace memory
}  // namespace zerbin
