// The session runtime of a service built without terminal hosting. It does
// everything the store side of a launch or a stop asks for, so receipts and
// replays behave exactly as they will with holders, and it reports the
// missing holder as the failure it is.

#include "tarv/repository/repository.hpp"
#include "tarv/server/session_runtime.hpp"

namespace tarv::server {

namespace {

constexpr std::string_view no_holder_text =
    "holder_start_failed: terminal hosting is not available";

Error from_store(const repository::Error& e) { return Error(e.message()); }

class UnavailableRuntime final : public SessionRuntime {
 public:
  explicit UnavailableRuntime(std::shared_ptr<repository::Repository> repo)
      : repo_(std::move(repo)) {}

  Result<json::Value> open_operation(const protocol::OpenParams& params, const json::Value& payload,
                                     std::string_view method) override {
    auto prepared = repo_->prepare_launch_operation(method, payload, params);
    if (!prepared) return std::unexpected(from_store(prepared.error()));
    if (const auto* receipt = prepared->receipt()) return replayed(*receipt);
    // No holder was started, so the launch has certainly ended: it is
    // recorded as exited with a failed start, never left "starting".
    domain::Session session = *prepared->session();
    session.phase = domain::LaunchPhase::Exited;
    auto finished =
        repo_->finish_launch(params.caller_id, params.request_id, session,
                             protocol::OperationState::Failed, std::string(no_holder_text));
    if (!finished) return std::unexpected(from_store(finished.error()));
    const auto now = repo_->environment().now_ms ? repo_->environment().now_ms() : 0;
    (void)repo_->confirm_physical_end(
        session.session_id,
        domain::PhysicalEnd{session.launch_id, domain::PhysicalEndReason::StartFailed, now});
    return fail(std::string(no_holder_text));
  }

  Result<json::Value> stop(const protocol::StopParams& params) override {
    auto prepared = repo_->prepare_stop(params);
    if (!prepared) return std::unexpected(from_store(prepared.error()));
    if (const auto* receipt = prepared->receipt()) return replayed(*receipt);
    // No holder can be running: the store settles the stop from what it
    // knows of the launch's end.
    auto finished =
        repo_->finish_stop(params.caller_id, params.request_id, params.launch_id, std::nullopt);
    if (!finished) return std::unexpected(from_store(finished.error()));
    return std::move(*finished);
  }

  Result<TerminalText> terminal_text(std::string_view launch_id) override {
    auto session = repo_->session(launch_id);
    if (!session) return std::unexpected(from_store(session.error()));
    return fail("launch_not_attached: terminal hosting is not available");
  }

  // Without holders nothing but the store can prove an end, and no launch
  // leaves files behind.
  Result<void> check_cache_removal(std::string_view launch_id) override {
    auto session = repo_->session(launch_id);
    if (!session) return std::unexpected(from_store(session.error()));
    if (!session->physical_end_confirmed()) return fail("physical_execution_not_confirmed_exited");
    return {};
  }
  Result<void> purge_removed_launch(std::string_view launch_id) override {
    auto removed = repo_->is_removed_launch(launch_id);
    if (!removed) return std::unexpected(from_store(removed.error()));
    if (!*removed) return fail("cache_purge_requires_removed_launch");
    return {};
  }

  void recover(const domain::Session&, bool) override {}
  void prune_exited() override {}

 private:
  static Result<json::Value> replayed(const protocol::OperationReceipt& receipt) {
    auto outcome = repository::result_of(receipt);
    if (!outcome) return std::unexpected(from_store(outcome.error()));
    return std::move(*outcome);
  }

  std::shared_ptr<repository::Repository> repo_;
};

}  // namespace

std::shared_ptr<SessionRuntime> unavailable_session_runtime(
    std::shared_ptr<repository::Repository> repository) {
  return std::make_shared<UnavailableRuntime>(std::move(repository));
}

}  // namespace tarv::server
