// A scratch directory of the running test's own.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

// `prefix`, the running test's name and the process id, in the system's temporary
// directory, emptied and made afresh, so two runs of one suite side by side never share
// it; the caller removes it when done.
inline std::filesystem::path fresh_test_directory(const std::string& prefix) {
  const auto directory = std::filesystem::temp_directory_path() /
                         (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                          "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  return directory;
}
