#include "service/core_status.hpp"

#include <unistd.h>

#include "rpc/request_task.hpp"
#include "service/core.hpp"
#include "service/running_executable.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/holder/program.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/phone/settings_store.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/platform/process_identity.hpp"
#include "tarv/version.hpp"

namespace tarv::server {

namespace fs = std::filesystem;

namespace {

fs::path status_executable(const Core& core) {
  if (core.build) return core.build->executable;
  auto own = platform::own_executable();
  if (!own) return {};
  std::error_code ec;
  auto canonical = fs::canonical(*own, ec);
  return ec ? *own : canonical;
}

// Whether the holder of a live launch runs an outdated image. A missing or
// unreadable owner record, a record without a holder, or a pid that now
// belongs to another process never counts.
bool stale_holder(const fs::path& holder_dir, const std::string& launch_id,
                  const fs::path& executable) {
  const auto ready = holder::paths(holder_dir.string(), launch_id).ready;
  auto bytes = holder::read_file(holder::sibling(ready, "owner"));
  if (!bytes) return false;
  auto owner = holder::read_owner(*bytes);
  if (!owner || !owner->holder) return false;
  const auto& recorded = *owner->holder;
  if (recorded.pid != 0 && !recorded.start_key.empty()) {
    const auto seen = platform::inspect(recorded.pid);
    if (seen.kind == platform::Inspection::Kind::absent) return false;
    if (seen.kind == platform::Inspection::Kind::known && seen.start_key != recorded.start_key)
      return false;
  }
  // A holder runs the holder program beside the service, not the service
  // itself: that is the image it is judged against.
  return image::is_holder_stale(static_cast<pid_t>(recorded.pid),
                                holder::holder_program(executable));
}

}  // namespace

protocol::CoreStatusResult core_status(const std::vector<domain::Session>& live,
                                       const fs::path& holder_dir, const fs::path& executable,
                                       pid_t pid) {
  protocol::CoreStatusResult result;
  result.pid = static_cast<std::uint32_t>(pid);
  result.version = std::string(tarv::version);
  result.executable = executable.string();
  result.runtime_mode = image::runtime_mode(executable);
  auto health = image::inspect_core_image_health(pid, executable);
  result.image_health = std::move(health.status);
  result.image_detail = std::move(health.message);
  for (const auto& session : live) {
    if (session.phase != domain::LaunchPhase::Starting &&
        session.phase != domain::LaunchPhase::Running)
      continue;
    ++result.live_sessions;
    if (session.details.can_resume) ++result.resumable_live_sessions;
    if (stale_holder(holder_dir, session.launch_id, executable))
      result.stale_holder_launches.push_back(session.launch_id);
  }
  result.stale_holders = result.stale_holder_launches.size();
  return result;
}

Result<json::Value> handle_core_status(const Core& core) {
  auto live = core.repository->live_sessions();
  if (!live) return fail(live.error().message());
  auto status = core_status(*live, core.data_dir, status_executable(core), ::getpid());
  // Files the service's start moved aside: the window says so.
  if (core.services.settings && core.services.settings->set_aside())
    status.set_aside_files.push_back(*core.services.settings->set_aside());
  if (core.services.phone && core.services.phone->set_aside())
    status.set_aside_files.push_back(*core.services.phone->set_aside());
  return json::to_value(status);
}

}  // namespace tarv::server
