#pragma once
// Keeps the programs an end-to-end test starts away from the user's own
// files: a private HOME, XDG folders and login shell (a link to bash) under
// the test's temporary folder, installed in this process's environment so
// that every child inherits them. The user's session bus is left out too.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

namespace tarv::e2e {

inline void use_private_environment(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const auto made = [](const fs::path& dir) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    return dir.string();
  };
  ::setenv("HOME", made(root / "home").c_str(), 1);
  const std::pair<const char*, const char*> xdg[] = {{"XDG_DATA_HOME", "data"},
                                                     {"XDG_CONFIG_HOME", "config"},
                                                     {"XDG_STATE_HOME", "state"},
                                                     {"XDG_CACHE_HOME", "cache"},
                                                     {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& [name, folder] : xdg) ::setenv(name, made(root / "xdg" / folder).c_str(), 1);
  const fs::path shell = fs::path(made(root / "bin")) / "bash";
  std::error_code ignored;
  fs::create_symlink("/bin/bash", shell, ignored);
  ::setenv("SHELL", shell.c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace tarv::e2e
