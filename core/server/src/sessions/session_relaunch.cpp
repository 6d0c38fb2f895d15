#include "sessions/session_relaunch.hpp"

#include <sodium.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "service/core.hpp"
#include "sessions/session_open.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

using namespace std::chrono_literals;
using protocol::OperationState;
using Clock = std::chrono::steady_clock;

constexpr auto restart_end_wait = 5000ms;
constexpr auto end_poll = 100ms;

Error store_error(const repository::Error& e) { return Error(e.message()); }

Result<std::string> string_member(const json::Value& params, std::string_view key) {
  const json::Value* v = params.is_object() ? params.find(key) : nullptr;
  if (!v || !v->is_string()) return fail(std::string(key) + "_required");
  return v->as_string();
}

Result<json::Value> outcome(const repository::OperationReceipt& receipt) {
  auto value = repository::result_of(receipt);
  if (!value) return std::unexpected(store_error(value.error()));
  return std::move(*value);
}

template <class T>
Result<T> read_record(const json::Value& value) {
  auto read = json::from_value<T>(value);
  if (!read) return fail(protocol::parameter_refusal(read.error()));
  return std::move(*read);
}

// The checks a restart makes before it records anything; none touches the
// store.
Result<void> restartable(Core& core, const domain::Session& session,
                         const protocol::RestartParams& params) {
  if (params.expected_launch_id && *params.expected_launch_id != session.launch_id)
    return fail("stale_session_launch");
  if (session.details.archived || !session.details.provider_id)
    return fail("session_not_restartable");
  if (session.phase == domain::LaunchPhase::Unknown) return fail("physical_launch_state_unknown");
  if (session.phase == domain::LaunchPhase::Exited || session.phase == domain::LaunchPhase::Stopped)
    return fail("physical_execution_already_ended");
  if (params.mode == protocol::RestartMode::Resume &&
      (!session.details.can_resume || !session.details.provider_session_id))
    return fail("resume_identity_not_verified");
  const std::string launcher_id =
      session.details.launcher_id.empty() ? "terminal" : session.details.launcher_id;
  auto launcher = core.repository->launcher(launcher_id);
  if (!launcher) return std::unexpected(store_error(launcher.error()));
  const auto& resolve = core.repository->environment().launcher_executable;
  if (!resolve || !resolve(*launcher)) return fail("launcher_unavailable");
  std::error_code ec;
  const std::filesystem::path cwd(session.cwd);
  if (!cwd.is_absolute() || !std::filesystem::is_directory(cwd, ec))
    return fail("workspace_unavailable");
  return {};
}

// One restart request, from its intent to the new launch.
class Restart {
 public:
  Restart(Core& core, const json::Value& params, std::string caller, std::string request,
          protocol::RestartParams restart)
      : core_(core),
        repo_(*core.repository),
        params_(params),
        caller_(std::move(caller)),
        request_(std::move(request)),
        restart_(std::move(restart)) {}

  Result<json::Value> run() {
    auto stored = replay();
    if (!stored) return std::unexpected(stored.error());
    if (*stored && !(repository::is_pending_restart_intent(**stored) &&
                     !core_.is_restarting_session(restart_.session_id)))
      return outcome(**stored);

    const auto claim = core_.try_claim_restart(restart_.session_id);
    if (!claim) return fail("session_restart_busy");

    stored = replay();
    if (!stored) return std::unexpected(stored.error());
    if (*stored && !repository::is_pending_restart_intent(**stored)) return outcome(**stored);
    if (!*stored) {
      auto session = repo_.session_by_id(restart_.session_id);
      if (!session) return std::unexpected(store_error(session.error()));
      if (auto r = restartable(core_, *session, restart_); !r) return std::unexpected(r.error());
    }
    auto intent = record_intent();
    if (!intent) return std::unexpected(intent.error());
    if (auto* done = std::get_if<json::Value>(&*intent)) return std::move(*done);
    return from_intent(std::get<domain::Session>(*intent));
  }

 private:
  Result<std::optional<repository::OperationReceipt>> replay() {
    auto r = repo_.replay(caller_, request_, "session.restart", params_);
    if (!r) return std::unexpected(store_error(r.error()));
    return std::move(*r);
  }

  // The intent session, or the stored outcome of a request already settled.
  Result<std::variant<domain::Session, json::Value>> record_intent() {
    auto prepared = repo_.prepare_restart(params_);
    if (!prepared) return std::unexpected(store_error(prepared.error()));
    if (const auto* receipt = prepared->receipt()) {
      if (!repository::is_pending_restart_intent(*receipt)) {
        auto done = outcome(*receipt);
        if (!done) return std::unexpected(done.error());
        return std::move(*done);
      }
      const json::Value* recorded = receipt->result ? receipt->result->find("session") : nullptr;
      if (!recorded) return fail("restart_intent_missing_session");
      auto session = read_record<domain::Session>(*recorded);
      if (!session) return std::unexpected(session.error());
      return std::move(*session);
    }
    return *prepared->session();
  }

  // Settling errors are dropped: the request fails with its own error.
  void settle(const domain::Session& session, OperationState state, const std::string& text) {
    (void)repo_.finish_restart_outcome(caller_, request_, session, state, text);
  }

  Result<json::Value> settle_failed(const domain::Session& session, OperationState state,
                                    std::string text) {
    settle(session, state, text);
    return fail(std::move(text));
  }

  Result<json::Value> from_intent(const domain::Session& intent) {
    auto current = repo_.session_by_id(intent.session_id);
    if (!current) return std::unexpected(store_error(current.error()));
    if (current->launch_id != intent.launch_id)
      return settle_failed(*current, OperationState::Failed, "stale_session_launch");

    if (!current->physical_end_confirmed()) {
      protocol::StopParams stop{caller_, restart_stop_id(request_), intent.launch_id};
      auto stopped = core_.runtime->stop(stop);
      if (!stopped) return std::unexpected(stopped.error());
      const json::Value* state = stopped->find("operation_state");
      if (!state || !state->is_string() || state->as_string() != "succeeded")
        (void)wait_for_launch_end(core_, intent.launch_id, restart_end_wait);
    }

    auto ended = repo_.session_by_id(intent.session_id);
    if (!ended) return std::unexpected(store_error(ended.error()));
    if (ended->launch_id != intent.launch_id || ended->details.archived ||
        !ended->physical_end_confirmed())
      return settle_failed(*ended, OperationState::Unknown, "restart_stop_not_confirmed");

    auto plan = recovery_plan(intent, *ended);
    if (!plan) return std::unexpected(plan.error());
    if (auto* done = std::get_if<json::Value>(&*plan)) return std::move(*done);
    auto open = std::get<protocol::OpenParams>(std::move(*plan));

    // A preparation refusal settles the intent like a failed start.
    Result<json::Value> opened = [&]() -> Result<json::Value> {
      if (auto r = prepare_launch(core_, open, params_); !r) return std::unexpected(r.error());
      return core_.runtime->open_operation(open, params_, "session.restart");
    }();
    if (opened) return opened;
    auto stored = replay();
    if (stored && *stored && repository::is_pending_restart_intent(**stored)) {
      auto reread = repo_.session_by_id(intent.session_id);
      settle(reread ? *reread : *ended, OperationState::Failed, opened.error().message);
    }
    return opened;
  }

  // The open request of the session's plan, or the outcome that ends the
  // request (a receipt settled meanwhile).
  Result<std::variant<protocol::OpenParams, json::Value>> recovery_plan(
      const domain::Session& intent, const domain::Session& ended) {
    json::Object ask;
    ask.set("caller_id", caller_);
    ask.set("request_id", request_);
    ask.set("session_id", intent.session_id);
    ask.set("expected_launch_id", intent.launch_id);
    ask.set("purpose", restart_.mode == protocol::RestartMode::Fresh ? "fresh" : "resume");
    auto answer = repo_.business_command("session.recovery.plan", json::Value(std::move(ask)));
    if (!answer || !*answer) {
      const std::string text = answer ? answer->error().message() : std::string("method_not_found");
      auto stored = replay();
      if (stored && *stored && !repository::is_pending_restart_intent(**stored)) {
        auto done = outcome(**stored);
        if (!done) return std::unexpected(done.error());
        return std::move(*done);
      }
      settle(ended, OperationState::Failed, text);
      return fail(text);
    }
    auto plan = read_record<protocol::RecoveryPlan>(**answer);
    if (!plan) return std::unexpected(plan.error());
    if (!plan->open_params) {
      settle(ended, OperationState::Failed, "official_resume_unavailable");
      return fail("official_resume_unavailable");
    }
    return std::move(*plan->open_params);
  }

  Core& core_;
  repository::Repository& repo_;
  const json::Value& params_;
  std::string caller_;
  std::string request_;
  protocol::RestartParams restart_;
};

}  // namespace

std::string restart_stop_id(std::string_view request_id) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(request_id.data()),
                     request_id.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string("restart-stop-") + hex;
}

Result<bool> wait_for_launch_end(Core& core, std::string_view launch_id,
                                 std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    auto session = core.repository->session(launch_id);
    if (!session) return std::unexpected(store_error(session.error()));
    if (session->physical_end_confirmed()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, end_poll));
  }
}

Result<json::Value> restart_session(Core& core, const json::Value& params) {
  auto caller = string_member(params, "caller_id");
  if (!caller) return std::unexpected(caller.error());
  auto request = string_member(params, "request_id");
  if (!request) return std::unexpected(request.error());
  auto restart = read_record<protocol::RestartParams>(params);
  if (!restart) return std::unexpected(restart.error());
  return Restart(core, params, std::move(*caller), std::move(*request), std::move(*restart)).run();
}

Result<json::Value> restore_session(Core& core, const json::Value& original) {
  auto& repo = *core.repository;
  auto caller = string_member(original, "caller_id");
  if (!caller) return std::unexpected(caller.error());
  auto request = string_member(original, "request_id");
  if (!request) return std::unexpected(request.error());
  // A restore stores its receipt only when its open begins, so a failure
  // before that looks again: a request with the same ids may have finished.
  auto receipt_or = [&](Error otherwise) -> Result<json::Value> {
    auto stored = repo.replay(*caller, *request, "session.restore", original);
    if (!stored) return std::unexpected(store_error(stored.error()));
    if (*stored) return outcome(**stored);
    return std::unexpected(std::move(otherwise));
  };
  auto stored = repo.replay(*caller, *request, "session.restore", original);
  if (!stored) return std::unexpected(store_error(stored.error()));
  if (*stored) return outcome(**stored);
  auto session_id = string_member(original, "session_id");
  if (!session_id) return std::unexpected(session_id.error());
  auto session = repo.session_by_id(*session_id);
  if (!session) return std::unexpected(store_error(session.error()));
  if (const json::Value* expected = original.find("expected_launch_id"))
    if (!expected->is_string() || expected->as_string() != session->launch_id)
      return fail("stale_session_launch");
  if (core.is_restarting_session(*session_id)) return fail("session_restart_busy");
  if (session->phase == domain::LaunchPhase::Unknown)
    if (auto r = core.runtime->check_cache_removal(session->launch_id); !r)
      return receipt_or(r.error());
  json::Value params = original;
  if (!params.find("purpose") && !session->details.provider_id)
    params.as_object().set("purpose", "fresh");
  auto planned = repo.business_command("session.recovery.plan", params);
  if (!planned) return fail("method_not_found: session.recovery.plan");
  if (!*planned) return receipt_or(store_error(planned->error()));
  auto plan = read_record<protocol::RecoveryPlan>(**planned);
  if (!plan) return std::unexpected(plan.error());
  if (!plan->open_params) return fail("official_resume_unavailable");
  protocol::OpenParams open = std::move(*plan->open_params);
  if (auto r = prepare_launch(core, open, original); !r) return std::unexpected(r.error());
  return core.runtime->open_operation(open, original, "session.restore");
}

}  // namespace tarv::server
