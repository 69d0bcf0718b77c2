/*
 * Moves each test into a fresh mkdtemp directory under the system temp folder and back out in
 * TearDown, which deletes that tree. Helpers read a whole file as one string, with relative paths
 * resolved in that directory.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zerbin::test
{
/// Runs each test in a fresh temporary working directory, so that logs/zerbin.log is the test's own.
class InTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "zerbin-test-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX of pattern in place, so afterwards pattern holds the path it
        // created.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }

    static std::string readFile(std::filesystem::path const& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static std::string logFile() { return readFile("logs/zerbin.log"); }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
}  // namespace zerbin::test
