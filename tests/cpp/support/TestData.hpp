#pragma once

#include <filesystem>

namespace zerbin::test
{
/// tests/data of this checkout: the folder two levels above this header's own. Made absolute when
/// the test program starts, before any test moves into a scratch folder: a compiler cache that
/// rewrites source paths relative to the build folder (ccache's base_dir) leaves __FILE__ relative.
inline std::filesystem::path const testDataRoot =
    std::filesystem::absolute(std::filesystem::path(__FILE__)).parent_path().parent_path().parent_path() /
    "data";

inline std::filesystem::path testDataDir() { return testDataRoot; }

/// The Solomon instances the tests read (tests/data/solomon).
inline std::filesystem::path solomonDataDir() { return testDataDir() / "solomon"; }
}  // namespace zerbin::test
