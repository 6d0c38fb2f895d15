#include "tarv/update/failure.hpp"

#include <string_view>

namespace tarv::updates {

std::string failure(const update::Error& error) {
  const std::string code = update::code_of(error);
  const auto is = [&](std::initializer_list<std::string_view> codes) {
    for (auto c : codes)
      if (code == c) return true;
    return false;
  };
  if (is({"update_fetch_failed"})) return "暂时无法连接更新服务，请检查网络或稍后重试。";
  if (is({"update_manifest_invalid", "update_version_invalid"}))
    return "暂时无法读取更新信息，稍后会自动重试。";
  if (is({"update_signature_invalid", "update_signature_mismatch"}))
    return "无法验证更新信息，已取消下载，稍后会自动重试。";
  if (is({"update_payload_mismatch"})) return "下载的安装包不完整，已自动清理，稍后会重试。";
  if (is({"update_app_missing", "update_team_mismatch", "update_version_mismatch"}))
    return "新版本校验未通过，未安装，稍后会重试。";
  if (is({"update_not_notarized"})) return "新版本未能通过系统安全验证，未安装，稍后会重试。";
  return "检查更新失败，请稍后重试。";
}

}  // namespace tarv::updates
