/*
 * Names the folder after the process id and the running test's suite and test name, under the
 * system's temporary folder, so parallel runs and separate tests never share one. The constructor
 * reads the current test's info, so it must be built while a test runs.
 */
#pragma once
// A folder of its own for each test, removed afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "mdx-" + std::to_string(::getpid()) + "-" + info->test_suite_name() +
                           "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised tests
        path = std::filesystem::temp_directory_path() / name;
        // Clears anything left under the same name by an earlier run, so each test starts with an
        // empty folder.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};
