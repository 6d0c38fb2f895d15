#pragma once
// The rules of a folder picked to become a project: which pick is used,
// when it is dropped, and what happens to a launch that waited for it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarv::app::project_choice {

inline constexpr std::string_view selection_changed_text =
    "项目选择已变化，未切换到先前选择的目录；请重新添加项目。";
inline constexpr std::string_view not_utf8_text =
    "该目录名称无法通过当前 UTF-8 协议传递，未加入项目。";
inline constexpr std::string_view waiting_agent_text =
    "请先选择一个项目文件夹，选好后会自动启动这个助手。";

struct Cancelled {};
struct SelectionChanged {};
// The first picked folder, still to be checked by the window's guard.
struct Folder {
  std::string path;
};
using Pick = std::variant<Cancelled, SelectionChanged, Folder>;

// What the picker's answer means, given the selection epoch noted when it
// opened and the one now.
Pick picked(const std::optional<std::vector<std::string>>& paths, std::uint64_t epoch_then,
            std::uint64_t epoch_now);

// A launch that waits for a project: the launcher, or none for the
// window's own command.
struct WaitingLaunch {
  std::optional<std::string> launcher;
  friend bool operator==(const WaitingLaunch&, const WaitingLaunch&) = default;
};

// Whether a saved project becomes the current one: it was added from the
// picker, the connection and the selection are still the ones of the
// request, and the service named its folder.
bool selects_saved(bool same_connection, std::uint64_t epoch_then, std::uint64_t epoch_now,
                   std::string_view saved_path);

}  // namespace tarv::app::project_choice
