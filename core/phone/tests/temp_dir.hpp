/*
 * Creates a uniquely named directory under /tmp and deletes it, with its contents, on destruction;
 * copying is barred because two owners would each delete the same path.
 */
#pragma once
// A temporary data directory removed with the test.

#include <stdlib.h>

#include <filesystem>

namespace tarv::phone::test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tarv-phone-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tarv::phone::test
