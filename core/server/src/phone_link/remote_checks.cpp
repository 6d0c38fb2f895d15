#include "phone_link/remote_checks.hpp"

#include <array>
#include <string_view>

#include "tarv/json/json.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

// Reading and watching only.
constexpr std::array<std::string_view, 15> always_allowed = {
    "hello",
    "session.list",
    "session.read",
    "session.watch",
    "session.recovery.plan",
    "launcher.list",
    "workspace.list",
    "files.list",
    "terminal.attach",
    "remote.sidebar",
    "remote.file.resolve",
    "remote.file.stat",
    "remote.file.read_chunk",
    "remote.push.register",
    "remote.push.test",
};

// Changes to sessions, only for a phone the user allowed to control them.
constexpr std::array<std::string_view, 9> with_control = {
    "session.open",     "session.stop",    "session.rename",
    "session.archive",  "session.restore", "session.restart",
    "session.organize", "remote.image",    "remote.tunnel.open",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view method) {
  for (auto name : names)
    if (name == method) return true;
  return false;
}

bool session_folder(repository::Repository& repo, const std::string& path) {
  auto known = repo.is_session_folder(path);
  return known && *known;
}

bool allowed_open(repository::Repository& repo, const json::Value& params) {
  auto open = json::from_value<protocol::OpenParams>(params);
  if (!open) return false;
  return open->launcher_id && !open->session_id && !open->provider_id && !open->resume_id &&
         open->executable.empty() && open->args.empty() && session_folder(repo, open->cwd);
}

}  // namespace

bool Caller::refuses(std::string_view method) const {
  if (!is_phone()) return false;
  if (listed(always_allowed, method)) return false;
  return !(can_input && listed(with_control, method));
}

Result<void> check_remote_params(const Caller& caller, repository::Repository& repo,
                                 std::string_view method, const json::Value& params) {
  if (!caller.is_phone()) return {};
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
