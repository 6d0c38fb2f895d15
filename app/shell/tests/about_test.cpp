/*
 * Checks the prompt built for a given data directory: message and answers must match exactly,
 * while the detail is searched for the version, licence and directory, leaving its other wording
 * free to change.
 */
#include <gtest/gtest.h>

#include "shell/window_commands.hpp"
#include "tarv/version.hpp"

namespace tarv::platform {
namespace {

TEST(About, NamesTheVersionTheLicenceAndTheDataDirectory) {
  const auto p = about_prompt("/home/someone/.local/share/tarv");
  EXPECT_EQ(p.message, "关于 TARV-vezu");
  EXPECT_NE(p.detail.find("版本 " + std::string(tarv::version)), std::string::npos) << p.detail;
  EXPECT_NE(p.detail.find("许可"), std::string::npos) << p.detail;
  EXPECT_NE(p.detail.find("数据目录：/home/someone/.local/share/tarv"), std::string::npos)
      << p.detail;
  EXPECT_EQ(p.answers, std::vector<std::string>{"好"});
}

}  // namespace
}  // namespace tarv::platform
