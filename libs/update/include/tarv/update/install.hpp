#pragma once
// Where the running desktop is installed and whether it can replace itself
// there. A release is one self-contained folder (its program in "bin/tarv",
// its "release.json" at the top) that the user owns, for example
// ~/.local/opt/tarv; the hand-over moves a new folder into its place.

#include <filesystem>
#include <string>

#include "tarv/update/error.hpp"

namespace tarv::updates {

struct Install {
  std::filesystem::path app;  // the installed release folder
  std::string platform;       // its platform key, which a new release must share
  friend bool operator==(const Install&, const Install&) = default;
};

}  // namespace tarv::updates

namespace tarv::platform::updates {

// Refusal texts (shown by the settings window).
inline constexpr std::string_view kRefuseDevelopment = "当前为本地开发版本，不支持自动更新。";
inline constexpr std::string_view kRefuseSystemFolder =
    "请先将 TARV-vezu 安装到自己的用户文件夹（例如 ~/.local/opt/tarv）再打开，即可使用自动更新。";
inline constexpr std::string_view kRefuseUnofficial =
    "当前版本不支持自动更新，请从发布页安装正式版本。";
inline constexpr std::string_view kRefuseBroken = "当前安装状态异常，暂无法自动更新。";
inline constexpr std::string_view kRefuseReadOnly = "当前安装位置没有写入权限，暂无法自动更新。";

// From the running executable's canonical path: the installation, or the
// Chinese reason it cannot update itself. The first refusal wins: a program
// outside a release folder or inside a build tree; a release under a system
// or mounted-media folder; a folder without a readable release file; a
// folder without a parent; a folder or parent that cannot be written
// (read-only mounts included).
std::expected<tarv::updates::Install, std::string> locate(const std::filesystem::path& executable);

// Whether a file can be created in `folder` (the probe is removed again).
bool writable(const std::filesystem::path& folder);

// Where replaced installations are kept: "previous" in the staging root.
std::filesystem::path backup_dir(const std::filesystem::path& staging_root);

}  // namespace tarv::platform::updates
