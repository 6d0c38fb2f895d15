#include "sessions/session_open.hpp"

#include <filesystem>

#include "service/core.hpp"
#include "tarv/json/json.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/providers/launch_preparation.hpp"

namespace tarv::server {

namespace {

// The holder's start file carries the request; both forms are bounded.
constexpr std::size_t max_launch_json = 8192;
constexpr std::uint16_t max_terminal_side = 1000;

Error store_error(const repository::Error& e) { return Error(e.message()); }

Result<void> check_launch(const protocol::OpenParams& open, const json::Value& raw) {
  if (json::to_text(raw).size() > max_launch_json ||
      json::to_text(json::to_value(open)).size() > max_launch_json)
    return fail("launch_spec_limit");
  if (open.cols < 1 || open.cols > max_terminal_side || open.rows < 1 ||
      open.rows > max_terminal_side)
    return fail("invalid_terminal_size");
  // What the holder is to run and where, checked before anything is
  // stored, so that a launch that cannot start is refused with its reason
  // rather than failing in the holder.
  if (auto r = platform::executable(open.executable); !r) return fail(r.error().message);
  std::error_code ec;
  const std::filesystem::path cwd(open.cwd);
  if (!cwd.is_absolute() || !std::filesystem::is_directory(cwd, ec))
    return fail("launch requires an existing absolute directory");
  return {};
}

// The program, its arguments and its folder reach the system as C
// strings, which end at a NUL: the launch would run something other than
// what was asked (only "/bin/bash" of "/bin/bash\0x").
Result<void> check_no_nul(const protocol::OpenParams& open) {
  const auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  if (has_nul(open.executable)) return fail("nul_character_not_allowed: executable");
  if (has_nul(open.cwd)) return fail("nul_character_not_allowed: cwd");
  for (const auto& arg : open.args)
    if (has_nul(arg)) return fail("nul_character_not_allowed: args");
  return {};
}

}  // namespace

Result<void> prepare_launch(Core& core, protocol::OpenParams& open, const json::Value& raw) {
  if (auto r = check_no_nul(open); !r) return r;
  auto& repo = *core.repository;
  if (auto r = repo.prepare_launcher(open); !r) return std::unexpected(store_error(r.error()));
  if (auto r =
          providers::prepare_launch_assets(core.data_dir, repo, open, core.codex_options.get());
      !r)
    return fail(r.error());
  return check_launch(open, raw);
}

Result<json::Value> open_session(Core& core, protocol::OpenParams open,
                                 const json::Value& payload) {
  // A repeat is answered from its receipt even when its launcher or folder
  // has changed since; the launch operation finds the receipt itself.
  auto stored = core.repository->replay(open.caller_id, open.request_id, "session.open", payload);
  if (!stored) return std::unexpected(store_error(stored.error()));
  if (!*stored)
    if (auto r = prepare_launch(core, open, payload); !r) return std::unexpected(r.error());
  return core.runtime->open_operation(open, payload, "session.open");
}

}  // namespace tarv::server
