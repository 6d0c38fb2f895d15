#include "phone_link/remote_sidebar.hpp"

#include "service/core.hpp"
#include "tarv/display/sidebar_projection.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

Result<json::Value> remote_sidebar(const Core& core, std::int64_t now_ms) {
  auto snapshot = core.repository->snapshot();
  if (!snapshot) return fail(snapshot.error().message());
  protocol::RemoteSidebarResult result;
  result.groups = display::sidebar(*snapshot, now_ms);
  const auto launchers = providers::catalog();
  result.marks = protocol::launcher_marks(launchers);
  result.now_ms = now_ms;
  result.desktop_theme = core.resolved_desktop_theme();
  return json::to_value(result);
}

}  // namespace tarv::server
