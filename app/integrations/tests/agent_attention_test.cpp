// Which agents the settings navigation counts as waiting for a step, and
// whether a window activation asks for a new agent check.

#include <gtest/gtest.h>

#include "integrations/agent_attention.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::integrations {
namespace {

// Builds small integration and check records and runs the attention rules over tables of them. The
// first test covers the per-agent answers and their count; the second starts from a settled state,
// changes one thing per case and asks whether an activation should trigger a check. Flags left out
// of a case are false, so each row names only what matters to it.
struct Flags {
  bool cli = false, enabled = false, ready = false, verified = false;
};

api::Integration agent(Flags f) {
  protocol::Integration r;
  r.provider_id = "codex";
  r.cli_installed = f.cli;
  r.enabled = f.enabled;
  r.ready = f.ready;
  r.verified = f.verified;
  r.diagnostic = json::Value(nullptr);
  r.health = json::Value(nullptr);
  return api::Integration(std::move(r));
}

TEST(AgentAttention, PendingAndNeedingACheck) {
  struct Case {
    Flags flags;
    bool pending;
    bool needs_check;
  };
  // An agent is pending only when installed, enabled and neither ready nor verified; either of the
  // last two settles it. A missing program needs a check without being pending, and an installed
  // agent that is switched off needs neither.
  const Case cases[] = {
      {{.cli = false}, false, true},
      {{.cli = false, .enabled = true}, false, true},
      {{.cli = true}, false, false},
      {{.cli = true, .enabled = true}, true, true},
      {{.cli = true, .enabled = true, .ready = true}, false, false},
      {{.cli = true, .enabled = true, .verified = true}, false, false},
      {{.cli = true, .ready = true}, false, false},
  };
  for (const auto& c : cases) {
    const auto i = agent(c.flags);
    EXPECT_EQ(pending(i), c.pending) << c.flags.cli << c.flags.enabled << c.flags.ready;
    EXPECT_EQ(needs_check(i), c.needs_check) << c.flags.cli << c.flags.enabled << c.flags.ready;
  }
  const api::Integrations all = {agent({.cli = true, .enabled = true}),
                                 agent({.cli = true, .enabled = true, .ready = true}),
                                 agent({.cli = true, .enabled = true, .verified = true}),
                                 agent({.cli = true, .enabled = true}), agent({.cli = false})};
  // The first and fourth agents count. The last one, whose program is missing, needs a check but
  // is not waiting for a step.
  EXPECT_EQ(pending_count(all), 2u);
  EXPECT_EQ(pending_count({}), 0u);
}

// path_problem is left unset unless asked for, so installed and login alone decide the ordinary
// cases.
readiness::AgentCheck check(bool installed, protocol::Login login, bool path_problem = false) {
  protocol::AgentStatus s;
  s.provider_id = "codex";
  s.installed = installed;
  s.login = login;
  if (path_problem) s.path_problem = "not executable";
  return readiness::AgentCheck(std::move(s));
}

TEST(AgentAttention, AnActivationChecksOnlyWhenSomethingMayHaveChanged) {
  using protocol::Login;
  readiness::Readiness good;
  good.loaded = true;
  // One login is Unknown on purpose: the unchanged baseline must still not be due, so an
  // unconfirmed login alone does not cause a check.
  good.checks = {check(true, Login::SignedIn), check(true, Login::Unknown)};
  const api::Integrations settled = {agent({.cli = true, .enabled = true, .ready = true}),
                                     agent({.cli = true})};
  struct Case {
    std::string name;
    std::function<void(readiness::Readiness&, api::Integrations&)> change;
    bool due;
  };
  // The last row pins that a running check is no reason by itself to ask for another.
  const std::vector<Case> cases = {
      {"all ready", [](auto&, auto&) {}, false},
      {"no answer yet", [](auto& r, auto&) { r.loaded = false; }, true},
      {"stale", [](auto& r, auto&) { r.stale = true; }, true},
      {"a program missing",
       [](auto& r, auto&) { r.checks.push_back(check(false, Login::Unchecked)); }, true},
      {"signed out", [](auto& r, auto&) { r.checks[0].login = Login::SignedOut; }, true},
      {"a path problem",
       [](auto& r, auto&) { r.checks.push_back(check(true, Login::SignedIn, true)); }, true},
      {"an integration not installed", [](auto&, auto& i) { i.push_back(agent({.cli = false})); },
       true},
      {"an allowed one not yet ready",
       [](auto&, auto& i) { i.push_back(agent({.cli = true, .enabled = true})); }, true},
      {"running, otherwise settled", [](auto& r, auto&) { r.running = true; }, false},
  };
  // Each case works on fresh copies, since the changes edit the records in place and would
  // otherwise leak into later rows.
  for (const auto& c : cases) {
    auto r = good;
    auto i = settled;
    c.change(r, i);
    EXPECT_EQ(check_due_on_activation(&r, i), c.due) << c.name;
  }
  // Without any readiness record a check is due, even though the integrations are settled.
  EXPECT_TRUE(check_due_on_activation(nullptr, settled));
}

}  // namespace
}  // namespace tarv::app::integrations
