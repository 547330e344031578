// A fixture for the handlers: the fake window loaded by program_start, a fresh program
// directory, and the sample service (the program's service base in these tests).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/gui/handlers.hpp"
#include "app/gui/window.hpp"
#include "tests/app/service_fixture.hpp"
#include "tests/support/test_directory.hpp"
#include "tests/support/window_fake.hpp"
#include "text/codepage.hpp"

class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fresh_test_directory("tavro-app-");
    fake_window::reset(directory_.string());
    ASSERT_EQ(program_start(Text(test_service::base_url())), 0);
    test_service::get().clear_requests();
  }

  void TearDown() override {
    fake_window::join_threads();
    std::filesystem::remove_all(directory_);
  }

  // The user types `code` (UTF-8) and presses 按钮1.
  static void resolve(const std::string& code) {
    set_control_text(Control::code_box, utf8_to_gbk(code));
    fake_window::click(Control::get_links_button);
  }

  // The user presses 按钮2; returns once the worker has ended (its box closes at once).
  static void download() {
    fake_window::click(Control::download_button);
    fake_window::join_threads();
  }

  static std::string base() { return test_service::base_url(); }

  // Targets of the requests the service received, in order.
  static std::vector<std::string> targets() {
    std::vector<std::string> targets;
    for (const auto& request : test_service::get().requests()) targets.push_back(request.target);
    return targets;
  }

  // Names of the files in the program directory (UTF-8).
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string read(const std::string& name) const { return read_file(directory_ / name); }

  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Every file of the program directory, its bytes by its name (UTF-8).
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
  }

  // The program directory, emptied.
  void empty_directory() const {
    for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
      std::filesystem::remove_all(entry.path());
    }
  }

  std::filesystem::path directory_;
};

inline Text gbk(const std::string& utf8) { return utf8_to_gbk(utf8); }
