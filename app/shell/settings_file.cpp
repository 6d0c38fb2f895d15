/*
 * Reads settings files, moves aside the ones that cannot be used and words the notice about them.
 * A refusal by the platform reader (read) and a parse failure found by the caller (damaged) both
 * go through move_aside, which yields the SetAside record that notice_text later turns into one
 * line. The raw reason is kept in the record and translated only for the notice, so stderr shows
 * the full text.
 */
#include "shell/settings_file.hpp"

#include <cstdio>

#include "tarv/platform/settings_file.hpp"

namespace tarv::settings_file {
namespace fs = std::filesystem;

namespace {

SetAside move_aside(const fs::path& data_dir, std::string_view name, std::string reason,
                    std::chrono::system_clock::time_point now) {
  SetAside out{std::string(name), std::move(reason), std::nullopt};
  auto kept = platform::set_aside_damaged(data_dir / name, now);
  // Stays empty when the move fails; the record is still returned, and the notice then says the
  // file could not be moved.
  if (kept) out.kept_as = kept->filename().string();
  std::fprintf(stderr, "tarv: %s not used: %s; %s\n", out.file.c_str(), out.reason.c_str(),
               kept ? ("kept as " + *out.kept_as).c_str()
                    : ("not moved aside: " + kept.error().chain()).c_str());
  return out;
}

// The reason in the window's words: the reader's codes come first in its
// text, anything else is damaged content.
std::string reason_text(std::string_view reason) {
  if (reason.starts_with("not_a_regular_file: a directory")) return "是一个文件夹";
  if (reason.starts_with("not_a_regular_file: a FIFO")) return "是一个管道";
  if (reason.starts_with("not_a_regular_file: a symbolic link")) return "是一个符号链接";
  // The general code has to follow the three longer prefixes above, since it matches them too and
  // would hide their wording.
  if (reason.starts_with("not_a_regular_file")) return "不是普通文件";
  if (reason.starts_with("file_too_large")) return "文件过大";
  if (reason.starts_with("crashed_at_start")) return "窗口连续两次启动时意外退出";
  return "内容已损坏";
}

// What setting the file aside costs the user, for the service's files
// (the window's own only go back to their defaults, as the notice begins).
std::string_view loss_text(std::string_view file) {
  if (file == "remote/devices.json") return "已配对的手机需要重新配对";
  if (file == "preferences.json") return "无法读取的设置已恢复为默认值";
  // An empty result makes notice_text leave out the loss clause.
  return {};
}

}  // namespace

Loaded read(const fs::path& data_dir, std::string_view name, std::size_t max_bytes,
            std::chrono::system_clock::time_point now) {
  auto bytes = platform::read_settings_file(data_dir / name, max_bytes);
  // A successful read carries no SetAside even if it holds no bytes, so a missing file gives no
  // notice.
  if (bytes) return Loaded{std::move(*bytes), std::nullopt};
  return Loaded{std::nullopt, move_aside(data_dir, name, bytes.error().chain(), now)};
}

SetAside damaged(const fs::path& data_dir, std::string_view name, std::string reason,
                 std::chrono::system_clock::time_point now) {
  return move_aside(data_dir, name, std::move(reason), now);
}

std::string notice_text(std::span<const SetAside> items) {
  std::string out = "已将无法使用的设置文件移到一旁，改用默认设置：";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Files are parted by a separator that goes before all but the first, so one item has none and
    // three items have two. Empty input gives just the opening words, so callers need to check for
    // items first.
    const auto& item = items[i];
    if (i > 0) out += "；";
    out += item.file + "（" + reason_text(item.reason);
    out += item.kept_as ? "，原文件保存为 " + *item.kept_as : "，无法移走";
    if (auto loss = loss_text(item.file); !loss.empty()) out += "；" + std::string(loss);
    out += "）";
  }
  return out;
}

}  // namespace tarv::settings_file
