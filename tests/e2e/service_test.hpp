#pragma once
// The fixture of a GoogleTest end-to-end test against a real service: the
// service program from TARV_CORE (the test skips without it), a fresh
// temporary folder holding the service's data directory, and a private
// environment for everything the test starts. Ending the test ends every
// service, bridge and holder of that data directory and removes the folder.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "private_environment.hpp"
#include "processes_in.hpp"

namespace tarv::e2e {

class ServiceTest : public ::testing::Test {
 protected:
  // `name` names the folder: /tmp/tarv-<name>-XXXXXX.
  explicit ServiceTest(std::string name) : name_(std::move(name)) {}

  // A subclass that extends this returns early when IsSkipped().
  void SetUp() override {
    const char* core = std::getenv("TARV_CORE");
    if (!core || !*core) GTEST_SKIP() << "TARV_CORE is not set";
    core_ = core;
    std::string pattern = "/tmp/tarv-" + name_ + "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_dir_ = root_ / "data";
    use_private_environment(root_ / "env");
  }

  // The service was started detached and holders outlive it by design:
  // both end before the folder goes.
  void TearDown() override {
    if (root_.empty()) return;
    end_processes_in(data_dir_);
    std::error_code ignored;
    for (int attempt = 0; attempt < 50 && std::filesystem::exists(root_); ++attempt) {
      std::filesystem::remove_all(root_, ignored);
      if (std::filesystem::exists(root_))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::string core_;
  std::filesystem::path root_, data_dir_;

 private:
  std::string name_;
};

}  // namespace tarv::e2e
