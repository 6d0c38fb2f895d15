#pragma once
// The whole content of a recorded or written file, for tests that compare
// it with what the engine produces.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarv::vt::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tarv::vt::testing
