#include "sessions/session_interactions.hpp"

#include "tarv/repository/repository.hpp"

namespace tarv::server {

bool is_session_interaction(std::string_view method) {
  return method == "session.read" || method == "attention.ack" || method == "session.dismiss";
}

Result<json::Value> interact_with_session(repository::Repository& repo, std::string_view method,
                                          const json::Value& params, std::int64_t now_ms) {
  const json::Value& sent = params;
  auto stored = repo.replay_business_mutation(method, sent);
  if (!stored) return fail(stored.error().message());
  if (*stored) return std::move(**stored);
  json::Value completed = sent;
  if (!completed.find("session_id")) {
    const json::Value* launch = completed.find("launch_id");
    if (!launch || !launch->is_string()) return fail("launch_id_required");
    auto session = repo.session(launch->as_string());
    if (!session) return fail(session.error().message());
    completed.as_object().set("session_id", session->session_id);
  }
  if (!completed.find("interacted_at_ms")) completed.as_object().set("interacted_at_ms", now_ms);
  auto answer = repo.interact_session(method, completed, sent);
  if (!answer) return fail(answer.error().message());
  return std::move(*answer);
}

}  // namespace tarv::server
