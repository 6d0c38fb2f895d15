#pragma once
// Keeps what a benchmark starts (the service, its holders and shells) away
// from the user's own files: a private HOME, XDG folders and a plain login
// shell under the benchmark's folder, in this process's environment, so
// that every child inherits them.

#include <stdlib.h>

#include <filesystem>
#include <utility>

namespace tarv::bench {

inline void use_private_environment(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                         {"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_DATA_HOME", "data-home"},
                                                         {"XDG_STATE_HOME", "state"},
                                                         {"XDG_CACHE_HOME", "cache"},
                                                         {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& [name, folder] : folders) {
    const fs::path dir = root / folder;
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv(name, dir.c_str(), 1);
  }
  ::setenv("SHELL", "/bin/sh", 1);
}

}  // namespace tarv::bench
