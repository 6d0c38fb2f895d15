/*
 * Restricts the parameters of two methods when the caller is a phone: "files.list" must name a
 * session folder, and "session.open" must start a launcher in one. Other callers and other methods
 * pass through unchanged.
 */
#include "phone_link/remote_checks.hpp"

#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

bool session_folder(repository::Repository& repo, const std::string& path) {
  auto known = repo.is_session_folder(path);
  return known && *known;
}

bool allowed_open(repository::Repository& repo, const json::Value& params) {
  auto open = json::from_value<protocol::OpenParams>(params);
  if (!open) return false;
  // A launcher id is not enough: a request that adds a session, provider, resume id, executable or
  // arguments is refused as a whole, not trimmed.
  return open->launcher_id && !open->session_id && !open->provider_id && !open->resume_id &&
         open->executable.empty() && open->args.empty() && session_folder(repo, open->cwd);
}

}  // namespace

Result<void> check_remote_params(const Caller& caller, repository::Repository& repo,
                                 std::string_view method, const json::Value& params) {
  if (!caller.is_phone()) return {};
  // Parameters that do not parse get the same refusal as a foreign folder.
  if (method == "files.list") {
    auto path = json::from_value<protocol::FilePath>(params);
    if (!path || !session_folder(repo, path->cwd)) return fail("path_outside_workspace");
    return {};
  }
  if (method == "session.open" && !allowed_open(repo, params))
    return fail("remote_open_not_allowed");
  return {};
}

}  // namespace tarv::server
