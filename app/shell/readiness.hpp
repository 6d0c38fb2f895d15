#pragma once
// Whether the agent programs the desktop can start are ready: installed,
// which version answers, whether the user is signed in, and how the
// service found its program search path. The service does the probing
// ("agent.check"); the desktop keeps the last answer in one application
// global, decides when to ask again, and words the answer for the views.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarv/client/error.hpp"
#include "tarv/protocol/agent_status.hpp"

namespace tarv::client {
class CoreClient;
}
namespace tarv::ui {
class App;
}

namespace tarv::readiness {

// One agent program as the service reported it, field for field.
struct AgentCheck : protocol::AgentStatus {
  AgentCheck() = default;
  explicit AgentCheck(protocol::AgentStatus status) : protocol::AgentStatus(std::move(status)) {}
  // "版本 2.1 · 已登录", "未安装", ...
  std::string summary() const;
  // What keeps an installed program from working, or nothing.
  std::optional<std::string> problem() const;
};

// Where the service's program search path came from.
struct Environment : protocol::SearchEnvironment {
  Environment() = default;
  explicit Environment(protocol::SearchEnvironment env)
      : protocol::SearchEnvironment(std::move(env)) {}
  // Why only the built-in folders were searched, or nothing.
  std::optional<std::string> fallback_note() const;
};

// The application global, created with these defaults when the first
// check starts. Touched on the UI thread only.
struct Readiness {
  std::vector<AgentCheck> checks;
  std::optional<std::string> error;
  std::optional<Environment> environment;
  std::optional<double> checked_at;  // the application clock's milliseconds
  std::uint64_t generation = 0;      // successful answers so far
  bool loaded = false;
  bool running = false;
  // Asked again at the next activation even when the answer is recent
  // (after a reconnection, after opening a session with a prefill).
  bool stale = false;
};

// The service call; the client form calls "agent.check" with
// "refresh_environment".
using Check = std::function<client::Result<protocol::AgentCheckResult>(bool refresh_environment)>;
Check service_check(std::shared_ptr<client::CoreClient> client);

// Starts one check unless one is running.
void run_check(Check check, bool refresh_environment, ui::App& app);
void run_check(std::shared_ptr<client::CoreClient> client, bool refresh_environment, ui::App& app);
// A check once a first one has succeeded (then with a fresh environment).
void refresh(std::shared_ptr<client::CoreClient> client, ui::App& app);
void refresh(Check check, ui::App& app);
// What a page showing the readiness asks for: nothing while a fresh record
// is loaded, a refresh of a stale one, else a first check.
void check_unless_fresh(std::shared_ptr<client::CoreClient> client, ui::App& app);
// The window became active: a check with a fresh environment unless one
// runs or the last finished under 5 seconds ago (a stale mark under
// `force` overrides the age).
void refresh_on_activate(Check check, bool force, ui::App& app);
void refresh_on_activate(std::shared_ptr<client::CoreClient> client, bool force, ui::App& app);
// Marks the record to be checked again at the next activation, creating it
// with the defaults when there is none.
void mark_stale(ui::App& app);
const Readiness* get(ui::App& app);

// Whether an activation asks now (the activation rule, for a record that
// exists and runs no check).
bool due_on_activate(const Readiness& r, bool force, double now_ms);
// The record after a finished check.
void apply_result(Readiness& r, const client::Result<protocol::AgentCheckResult>& result,
                  double now_ms);

}  // namespace tarv::readiness

namespace tarv::readiness {

// Whether the window's activation should refresh the record: it is marked
// stale, or it holds no good answer yet (a first check that failed is
// asked again rather than kept forever), or some agent program is missing,
// has a search-path problem or is signed out (the user may have fixed it
// meanwhile).
bool wanted_on_activation(const Readiness& r);
// The agent programs of the last answer, by provider id in answer order.
std::vector<std::string> agent_names(const Readiness& r);

}  // namespace tarv::readiness
