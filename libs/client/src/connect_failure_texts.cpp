#include "tarv/client/connect_failure_texts.hpp"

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

}  // namespace

std::string connect_failure_text(const Error& error, const std::filesystem::path& data_dir) {
  const std::string dir = data_dir.string();
  if (says(error, "data directory must be private (mode 0700)"))
    return "后台服务无法启动：数据目录 " + dir +
           " 的权限允许其他用户访问，它必须只属于你（权限 0700）。请在终端运行 chmod 700 " +
           shell_quoted(dir) + "，然后点击“重新连接”。";
  if (says(error, "data directory must be an owned real directory"))
    return "后台服务无法启动：数据目录 " + dir +
           " 不是你本人拥有的真实目录（它可能是一个链接，或属于其他用户）。请改用你自己的目录，"
           "然后点击“重新连接”。";
  if (error.message() == bridge_ended_text) {
    std::string reason;
    for (const auto& cause : error.causes()) reason += (reason.empty() ? "" : ": ") + cause;
    return "后台服务无法启动：" + reason + "。详情见数据目录中的 core.log；排除问题后" +
           std::string(retry);
  }
  return "无法连接后台：" + error.render() + "。" + std::string(retry);
}

}  // namespace tarv::client
