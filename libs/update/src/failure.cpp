#include "tarv/update/failure.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace tarv::updates {
namespace {

// A failed download keeps its code; what went wrong is told by curl's own
// message after it ("curl: (N) ..."), or by the address refused before curl
// ran.
enum class FetchTrouble { InsecureAddress, Certificate, Unreachable, Other };

std::optional<int> curl_status(std::string_view text) {
  const auto at = text.find("curl: (");
  if (at == std::string_view::npos) return std::nullopt;
  const char* first = text.data() + at + 7;
  int status = 0;
  auto [end, ec] = std::from_chars(first, text.data() + text.size(), status);
  if (ec != std::errc{} || end == first || *end != ')') return std::nullopt;
  return status;
}

FetchTrouble fetch_trouble(const update::Error& error) {
  const std::string text = error.chain();
  if (text.find("only https addresses") != std::string::npos) return FetchTrouble::InsecureAddress;
  const auto status = curl_status(text);
  if (!status) return FetchTrouble::Other;
  const auto among = [&](std::initializer_list<int> statuses) {
    for (int s : statuses)
      if (*status == s) return true;
    return false;
  };
  // 1: a redirect to a protocol other than https, refused by --proto-redir.
  if (among({1})) return FetchTrouble::InsecureAddress;
  // Peer certificate, local certificate, CA file, issuer, pinned key and
  // certificate status failures.
  if (among({51, 58, 60, 77, 83, 90, 91})) return FetchTrouble::Certificate;
  // Proxy or host name not resolved, no connection, timed out.
  if (among({5, 6, 7, 28})) return FetchTrouble::Unreachable;
  return FetchTrouble::Other;
}

std::string fetch_failure(const update::Error& error) {
  switch (fetch_trouble(error)) {
    case FetchTrouble::InsecureAddress: return "更新地址不是安全的 https 地址，已拒绝连接。";
    case FetchTrouble::Certificate:
      return "无法验证更新服务的证书，已拒绝连接，请检查系统时间和网络环境。";
    case FetchTrouble::Unreachable: return "暂时无法连接更新服务，请检查网络或稍后重试。";
    case FetchTrouble::Other: break;
  }
  return "更新服务暂时没有给出更新信息，稍后会自动重试。";
}

}  // namespace

std::string failure(const update::Error& error) {
  const std::string code = update::code_of(error);
  const auto is = [&](std::initializer_list<std::string_view> codes) {
    for (auto c : codes)
      if (code == c) return true;
    return false;
  };
  if (is({"update_fetch_failed"})) return fetch_failure(error);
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
