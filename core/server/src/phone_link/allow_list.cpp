// What a paired phone may call, by method name: the allow-list behind
// `Caller::refuses`. The checks of parameters (remote_checks.cpp) read the
// store; kept apart from them, admission stands on the protocol alone.

#include <array>
#include <string_view>

#include "rpc/admission.hpp"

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

}  // namespace

bool Caller::refuses(std::string_view method) const {
  if (!is_phone()) return false;
  if (listed(always_allowed, method)) return false;
  return !(can_input && listed(with_control, method));
}

}  // namespace tarv::server
