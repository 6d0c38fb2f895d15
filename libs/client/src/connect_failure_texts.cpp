#include "tarv/client/connect_failure_texts.hpp"

#include <span>
#include <string_view>

#include "tarv/client/core_client.hpp"

namespace tarv::client {
namespace {

constexpr std::string_view retry = "可点击“重新连接”重试。";

bool says(const Error& error, std::string_view text) {
  if (error.message().find(text) != std::string::npos) return true;
  for (const auto& cause : error.causes())
    if (cause.find(text) != std::string::npos) return true;
  return false;
}

// A path as a POSIX shell reads it back whole, whatever it holds.
std::string shell_quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The reason as the service or its bridge gave it, causes joined: kept in
// the text for whoever reads the log next, after the Chinese sentence.
std::string reason_of(const Error& error) {
  std::string reason;
  for (const auto& cause : error.causes()) reason += (reason.empty() ? "" : ": ") + cause;
  return reason.empty() ? error.message() : reason;
}

// One reason the service does not start, recognised by the words the
// service or its bridge give for it, and what the window says about it.
struct Known {
  std::string_view says;
  std::string (*text)(const std::string& dir, const std::string& log);
};

std::string different_versions(const std::string&, const std::string&) {
  return "后台服务与这个窗口的版本不一致，无法通信。请安装同一版本的 "
         "TARV-vezu，然后点击“重新连接”。";
}

// Whoever says them: the data directory's checks and the service's own
// refusals of a connection.
const Known refusals[] = {
    {"data directory must be private (mode 0700)",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：数据目录 " + dir +
              " 的权限允许其他用户访问，它必须只属于你（权限 0700）。请在终端运行 chmod 700 " +
              shell_quoted(dir) + "，然后点击“重新连接”。";
     }},
    {"data directory must be an owned real directory",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：数据目录 " + dir +
              " 不是你本人拥有的真实目录（它可能是一个链接，或属于其他用户）。请改用你自己的目录，"
              "然后点击“重新连接”。";
     }},
    {"connection_limit",
     [](const std::string&, const std::string&) {
       return std::string(
           "后台服务已达到连接数上限，拒绝了这个窗口。请关闭其他窗口或连接，然后点击“重新连接”。");
     }},
    {"unsupported_protocol_version", different_versions},
    {"unsupported core protocol", different_versions},
};

std::string full_disk(const std::string& dir, const std::string&) {
  return "后台服务无法启动：数据目录 " + dir +
         " 所在的磁盘已满。请清理出空间，然后点击“重新连接”。";
}

// What an ended bridge said on its way out: the service it started ended,
// or never listened, for this reason.
const Known start_failures[] = {
    {"database_from_newer_version",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：数据目录 " + dir +
              " 中的数据库由更新版本的 TARV-vezu 写入，这个版本不能读取它。请安装最新版本，"
              "然后点击“重新连接”。";
     }},
    {"database_damaged",
     [](const std::string& dir, const std::string& log) {
       return "后台服务无法启动：数据目录 " + dir + " 中的数据库已损坏。详情见 " + log +
              "；请从备份恢复数据库，或把它移到别处让后台新建一个，然后点击“重新连接”。";
     }},
    {"No space left on device", full_disk},
    {"database or disk is full", full_disk},
    {"Permission denied",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：没有权限读写数据目录 " + dir +
              " 或其中的文件。请确认它们属于你并且可写，然后点击“重新连接”。";
     }},
    {"Read-only file system",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：数据目录 " + dir +
              " 所在的文件系统是只读的。请改用可写的目录，然后点击“重新连接”。";
     }},
    {"endpoint is not an owned socket",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：数据目录 " + dir +
              " 中的 core.sock 不是你的后台服务留下的套接字（它可能是普通文件或链接）。请删除它，"
              "然后点击“重新连接”。";
     }},
    {"endpoint is still live",
     [](const std::string& dir, const std::string&) {
       return "后台服务无法启动：另一个程序正在数据目录 " + dir +
              " 的 core.sock 上应答，却不是可用的后台服务。请结束那个程序，然后点击“重新连接”。";
     }},
    {"core startup timed out",
     [](const std::string&, const std::string& log) {
       return "后台服务没有按时启动（机器可能过于繁忙）。详情见 " + log + "；稍后" +
              std::string(retry);
     }},
};

std::string text_for(std::span<const Known> reasons, const Error& error, const std::string& dir,
                     const std::string& log) {
  for (const auto& k : reasons)
    if (says(error, k.says)) return k.text(dir, log);
  return {};
}

}  // namespace

std::string connect_failure_text(const Error& error, const std::filesystem::path& data_dir) {
  const std::string dir = data_dir.string();
  const std::string log = (data_dir / "core.log").string();
  if (auto known = text_for(refusals, error, dir, log); !known.empty()) return known;
  if (error.message() == bridge_ended_text) {
    if (auto known = text_for(start_failures, error, dir, log); !known.empty()) return known;
    return "后台服务无法启动：" + reason_of(error) + "。详情见数据目录中的 core.log；排除问题后" +
           std::string(retry);
  }
  return "无法连接后台：" + error.render() + "。" + std::string(retry);
}

std::string recovery_status_text(ConnectionState state,
                                 const std::optional<std::string>& explanation) {
  if (explanation) return *explanation;
  return state == ConnectionState::Connecting
             ? "正在恢复后台连接；列表为上次同步内容…"
             : "后台连接已断开；由共享客户端尝试恢复，也可明确重新连接";
}

}  // namespace tarv::client
