#pragma once

#include <filesystem>

namespace zerbin::test
{
/// tests/data of this checkout: the folder two levels above this header's own.
inline std::filesystem::path testDataDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
}

/// The Solomon instances the tests read (tests/data/solomon).
inline std::filesystem::path solomonDataDir() { return testDataDir() / "solomon"; }
}  // namespace zerbin::test
