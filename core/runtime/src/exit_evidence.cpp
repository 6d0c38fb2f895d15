// Proofs that a launch's processes are gone. The service never assumes a
// launch ended: a reboot since the launch, a launch whose holder was never
// created, a holder and program missing from the process table, or the
// holder's own exit record; each proof is recorded in the store as the
// launch's physical end.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "parts.hpp"
#include "tarv/holder/files.hpp"
#include "tarv/platform/boot_id.hpp"
#include "tarv/platform/process_identity.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::runtime {

namespace {

Error from_store(const repository::Error& e) { return Error(e.message()); }

std::optional<std::string> current_boot(repository::Repository& store) {
  const auto& read = store.environment().boot_id;
  auto boot = read ? read() : platform::boot_id();
  if (!boot) return std::nullopt;
  return platform::normalize_uuid(*boot);
}

Result<void> record_end(repository::Repository& store, const domain::Session& session,
                        domain::PhysicalEndReason reason) {
  auto r = store.confirm_physical_end(
      session.session_id, domain::PhysicalEnd{session.launch_id, reason, store_now(store)});
  if (!r) return std::unexpected(from_store(r.error()));
  return {};
}

bool gone(const holder::ProcessIdentity& p) {
  return platform::process_is_absent(platform::ProcessIdentity{p.pid, p.start_key});
}

}  // namespace

std::int64_t store_now(repository::Repository& store) {
  const auto& now = store.environment().now_ms;
  if (now) return now();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

Result<bool> confirm_previous_boot(repository::Repository& store, const domain::Session& session) {
  const auto& recorded = session.details.physical_boot_id;
  if (!recorded) return false;
  const auto launch_boot = platform::normalize_uuid(*recorded);
  if (!launch_boot) return false;
  const auto boot = current_boot(store);
  if (!boot || *boot == *launch_boot) return false;
  if (auto r = record_end(store, session, domain::PhysicalEndReason::HostReboot); !r)
    return std::unexpected(r.error());
  return true;
}

Result<bool> confirm_never_created_spec(repository::Repository& store,
                                        const std::filesystem::path& data_dir,
                                        const domain::Session& session, bool relay_known) {
  if (session.phase != domain::LaunchPhase::Unknown || session.pid ||
      session.details.physical_start_key || relay_known)
    return false;
  const auto paths = holder::paths(data_dir.string(), session.launch_id);
  const std::string files[] = {
      paths.spec,
      paths.ready,
      holder::sibling(paths.ready, "started"),
      holder::sibling(paths.ready, "owner"),
      holder::sibling(paths.ready, "exit.json"),
      holder::sibling(paths.ready, "checkpoint"),
      holder::sibling(paths.ready, "vt"),
      holder::sibling(paths.ready, "log"),
      paths.socket,
  };
  for (const auto& file : files) {
    std::error_code ec;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) return fail(file + ": " + ec.message());
    if (exists) return false;
  }
  if (auto r = record_end(store, session, domain::PhysicalEndReason::StartFailed); !r)
    return std::unexpected(r.error());
  return true;
}

Result<std::optional<domain::PhysicalEndReason>> confirm_absent_reason(
    repository::Repository& store, const domain::Session& session, const holder::Spec& spec) {
  using Reason = std::optional<domain::PhysicalEndReason>;
  if (!spec.boot_id) return Reason{};
  if (session.details.physical_boot_id && *session.details.physical_boot_id != *spec.boot_id)
    return fail("holder boot differs from durable launch");
  const auto spec_boot = platform::normalize_uuid(*spec.boot_id);
  const auto boot = current_boot(store);
  if (!spec_boot || !boot) return Reason{};
  Reason reason;
  if (*spec_boot != *boot) {
    reason = domain::PhysicalEndReason::HostReboot;
  } else {
    auto text = holder::read_file(holder::sibling(spec.ready, "owner"));
    if (!text) {
      if (text.error() == ENOENT) return Reason{};
      return fail(std::string("holder owner record: ") + std::strerror(text.error()));
    }
    auto owner = holder::read_owner(*text);
    if (!owner) return fail(owner.error().message);
    if (auto v = owner->validate(spec); !v) return fail(v.error().message);
    std::error_code ec;
    if (owner->spawn_failed) {
      if (owner->holder && !owner->cli && !session.pid &&
          !std::filesystem::exists(spec.ready, ec) && gone(*owner->holder))
        reason = domain::PhysicalEndReason::StartFailed;
    } else if (owner->holder && owner->cli && (!session.pid || *session.pid == owner->cli->pid) &&
               gone(*owner->holder) && gone(*owner->cli)) {
      reason = domain::PhysicalEndReason::ProcessesAbsent;
    }
  }
  if (!reason) return Reason{};
  if (auto r = record_end(store, session, *reason); !r) return std::unexpected(r.error());
  return reason;
}

Result<domain::Session> record_completed(repository::Repository& store, domain::Session session,
                                         const holder::Welcome& welcome) {
  const bool stopped = session.phase == domain::LaunchPhase::Stopped;
  session.pid = welcome.pid;
  session.exit_code = welcome.exit_code;
  if (welcome.exit_code) {
    session.phase = stopped ? domain::LaunchPhase::Stopped : domain::LaunchPhase::Exited;
    const repository::HolderEvidence evidence{welcome.launch_id, welcome.exit_code, welcome.pid,
                                              welcome.holder_pid, true};
    auto r = store.recover_launch(std::move(session), evidence);
    if (!r) return std::unexpected(from_store(r.error()));
    return std::move(*r);
  }
  // The record says only that the program ended: the end is proven, its
  // code unknown.
  auto stored = store.session(session.launch_id);
  if (!stored) return std::unexpected(from_store(stored.error()));
  if (!stored->pid || *stored->pid != welcome.pid) {
    session.phase = stopped ? domain::LaunchPhase::Stopped : domain::LaunchPhase::Unknown;
    if (auto r = store.update_session(session); !r) return std::unexpected(from_store(r.error()));
  }
  auto ended = store.confirm_physical_end(
      session.session_id,
      domain::PhysicalEnd{session.launch_id, domain::PhysicalEndReason::HolderExit,
                          store_now(store)});
  if (!ended) return std::unexpected(from_store(ended.error()));
  return std::move(*ended);
}

}  // namespace tarv::runtime
