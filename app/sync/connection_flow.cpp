/*
 * Picks the method and parameters out of a notification without failing on an unexpected shape,
 * and locates the service executable from the running program's own path.
 */
#include "sync/connection_flow.hpp"

#include "shell/platform.hpp"

namespace tarv::app::sync {

const std::vector<std::string>& watched_methods() {
  static const std::vector<std::string> methods{
      "desktop.navigate", "desktop.resync",           "desktop.notice", "desktop.notice_withdrawn",
      "session.changed",  "remote.pairing_requested", "remote.changed", "desktop.activate"};
  return methods;
}

// A method that is not a string counts as none. The empty result matches no branch of
// ConnectionFlow::route, so such a message is dropped silently.
std::string method_of(const json::Value& message) {
  if (!message.is_object()) return {};
  const auto* m = message.as_object().find("method");
  return m && m->is_string() ? m->as_string() : std::string();
}

json::Value params_of(const json::Value& message) {
  if (!message.is_object()) return nullptr;
  const auto* p = message.as_object().find("params");
  return p ? *p : json::Value(nullptr);
}

bool is_snapshot(const json::Value& params) {
  if (!params.is_object()) return false;
  const auto* kind = params.as_object().find("kind");
  return kind && kind->is_string() && kind->as_string() == "snapshot";
}

std::expected<std::filesystem::path, std::string> core_executable() {
  std::error_code ec;
  // Linux keeps this link to the running binary, so the result depends neither on the working
  // directory nor on argv[0].
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("cannot locate the desktop executable: " + ec.message());
  auto core = platform::core_executable(self);
  if (!core) return std::unexpected(core.error().message());
  return *core;
}

}  // namespace tarv::app::sync
