#pragma once
// Where a service executable runs from and whether the image a process runs
// is still sound: the runtime mode, the match of a flat runtime copy with
// its source, the health of the running service's image and whether a
// holder runs an outdated one. The kernel's link /proc/<pid>/exe tells
// which file a process runs; " (deleted)" after it means the file was
// replaced or removed since the process started.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/server/error.hpp"

namespace tarv::server::image {

enum class SourceMatch { matches, differs, not_applicable };

struct Health {
  std::string status;  // "intact", "stale", "severed" or "unknown"
  std::optional<std::string> message;
  friend bool operator==(const Health&, const Health&) = default;
};

inline constexpr std::string_view trash_message =
    "后台服务所在的安装包已被移至废纸篓或临时目录，随时可能被清除，建议重启后台服务。";
inline constexpr std::string_view overwritten_message =
    "后台服务所在的程序文件已被覆盖或删除，正在运行的仍是旧副本，请重启后台服务。";
inline constexpr std::string_view update_message =
    "应用安装包已更新，后台服务仍在运行旧版本副本，建议重启后台服务。";
inline constexpr std::string_view missing_message =
    "后台服务的可执行文件已不存在，请重启后台服务。";

// "external_runtime" inside a flat runtime slot, "in_bundle" beside a
// "package-manifest.json", else "development".
std::string runtime_mode(const std::filesystem::path& executable);

// The executable's folder when it is "core-" and hexadecimal digits inside
// a folder named "runtime".
std::optional<std::filesystem::path> flat_runtime_slot_of(const std::filesystem::path& executable);

// The first 16 hexadecimal digits of the SHA-256 over the slot's files
// ("tarv-core", and "TARVHookEmitter" when present), each as its name, a
// zero byte, its bytes and a zero byte.
Result<std::string> flat_runtime_key(const std::filesystem::path& executable);

// Whether a flat runtime copy still matches the source executable named in
// its slot's "host-source.txt".
SourceMatch runtime_source_matches(const std::filesystem::path& executable);

// The link text of /proc/<pid>/exe, as the kernel gives it.
std::optional<std::string> process_link(pid_t pid);

// A process's executable, " (deleted)" removed; nothing for pid 0 or less
// or an unreadable link.
std::optional<std::filesystem::path> running_executable(pid_t pid);

// Whether a path lies in a trash folder of the desktop (the user's
// XDG Trash, or a volume's ".Trash" / ".Trash-<uid>").
bool in_trash(const std::filesystem::path& path);

// The image of a process from its link text: "severed" with the trash
// message or the overwritten one, "stale" with the update message when the
// copy no longer matches its source, otherwise "intact".
Health classify_link(std::string_view link, SourceMatch match);

// The same for a running process; nothing when its link cannot be read.
std::optional<Health> inspect_process(pid_t pid, SourceMatch match);

// The health of the running service: its process's image, or, when that
// cannot be read, whether its executable file is still there.
Health inspect_core_image_health(pid_t pid, const std::filesystem::path& executable);

// A holder runs an outdated image: its executable was replaced, removed or
// trashed, or it runs from another installed package than `expected`.
bool is_holder_stale(pid_t pid, const std::filesystem::path& expected);

}  // namespace tarv::server::image
