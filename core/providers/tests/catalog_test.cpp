#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "tarv/domain/canonical_event.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/catalog.hpp"

namespace tarv::providers {
namespace {

using domain::Authority;
using domain::EventKind;
using domain::Outcome;

struct ShellGuard {
  std::optional<std::string> saved;
  ShellGuard() {
    if (const char* s = std::getenv("SHELL")) saved = s;
  }
  ~ShellGuard() {
    if (saved)
      ::setenv("SHELL", saved->c_str(), 1);
    else
      ::unsetenv("SHELL");
  }
};

TEST(Catalog, LookupIsExact) {
  EXPECT_EQ(agent("Codex"), nullptr);
  EXPECT_EQ(agent(" codex"), nullptr);
  EXPECT_EQ(agent("terminal"), nullptr);
  ASSERT_NE(agent("codex"), nullptr);
  EXPECT_EQ(agent("codex")->command, "codex");
  EXPECT_EQ(definition("terminal")->title, "Shell");
  EXPECT_EQ(definition("shell").error(), "unknown_provider");
}

TEST(Catalog, OrderRevisionsAndPickers) {
  const auto all = catalog();
  std::vector<std::string> ids;
  for (const auto& d : all) ids.push_back(d.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"terminal", "claude-code", "codex", "kimi-code", "pi",
                                           "qoder", "antigravity", "codebuddy"}));
  for (const auto& d : all) {
    if (d.id == "terminal") continue;
    EXPECT_EQ(d.provider_id, d.id);
    EXPECT_TRUE(d.exact_resume);
    EXPECT_EQ(d.picker_args.has_value(), d.id != "antigravity") << d.id;
  }
  EXPECT_EQ(definition("claude-code")->integration_revision, "2026-11-16.1");
  EXPECT_EQ(manifest_text().size(), 5626u);
}

// Every agent launcher carries its own mark, as the window draws it (one
// SVG document of plain shapes) and phones receive it with the sidebar.
TEST(Catalog, EveryAgentLauncherCarriesItsMark) {
  struct Case {
    std::string_view id;
    std::string_view view_box;
  };
  const Case cases[] = {
      {"claude-code", "0 0 24 24"}, {"codex", "0 0 24 24"}, {"kimi-code", "0 0 24 24"},
      {"pi", "0 0 800 800"},        {"qoder", "0 0 24 24"}, {"antigravity", "0 0 24 24"},
      {"codebuddy", "0 0 24 24"},
  };
  std::set<std::string> distinct;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto def = definition(c.id);
    ASSERT_TRUE(def.has_value());
    ASSERT_TRUE(def->mark.has_value());
    const std::string& mark = *def->mark;
    EXPECT_TRUE(mark.starts_with("<svg ")) << mark;
    EXPECT_TRUE(mark.ends_with("</svg>\n")) << mark;
    EXPECT_NE(mark.find(R"(width="24" height="24")"), std::string::npos);
    EXPECT_NE(mark.find(R"(viewBox=")" + std::string(c.view_box) + R"(")"), std::string::npos);
    EXPECT_NE(mark.find(R"(fill="#000")"), std::string::npos);
    for (std::string_view refused :
         {"<script", "<style", "<image", "<use", "href", "url(", "onload"})
      EXPECT_EQ(mark.find(refused), std::string::npos) << refused;
    EXPECT_EQ(agent(c.id)->mark, mark);
    distinct.insert(mark);
  }
  EXPECT_EQ(distinct.size(), std::size(cases));
  EXPECT_FALSE(definition("terminal")->mark.has_value());
  const auto marks = protocol::launcher_marks(catalog());
  EXPECT_EQ(marks.size(), std::size(cases));
  for (const Case& c : cases) EXPECT_NE(marks.find(c.id), nullptr) << c.id;
}

TEST(Catalog, EmptyShellNeverGivesAnEmptyCommand) {
  ShellGuard guard;
  ::setenv("SHELL", "", 1);
  EXPECT_FALSE(definition("terminal")->command.empty());
  ::unsetenv("SHELL");
  EXPECT_FALSE(definition("terminal")->command.empty());
  ::setenv("SHELL", "/usr/bin/zsh", 1);
  EXPECT_EQ(definition("terminal")->command, "/usr/bin/zsh");
}

domain::CanonicalEvent event(std::string provider, EventKind kind, Authority authority) {
  domain::CanonicalEvent e;
  e.event_id = "e1";
  e.provider_id = provider;
  e.integration_revision =
      definition(provider) ? definition(provider)->integration_revision : std::nullopt;
  e.tarv_session_id = "s";
  e.launch_id = "l";
  e.kind = std::move(kind);
  e.authority = authority;
  return e;
}

TEST(Acceptance, PerAgentTable) {
  struct Case {
    const char* provider;
    EventKind kind;
    Authority authority;
    bool permitted;
  } cases[] = {
      {"claude-code", EventKind::turn_finished(Outcome::unknown()), Authority::ProviderCandidate,
       true},
      {"claude-code", EventKind::turn_finished(Outcome::completed()), Authority::ConfirmedProvider,
       false},
      {"claude-code", EventKind::session_observed("fork"), Authority::ConfirmedProvider, true},
      {"claude-code", EventKind::session_observed("compact"), Authority::ConfirmedProvider, false},
      {"claude-code", EventKind::session_metadata_observed(), Authority::ConfirmedProvider, false},
      {"codex", EventKind::session_metadata_observed(), Authority::ConfirmedProvider, true},
      {"codex", EventKind::turn_finished(Outcome::failed("model-request-failed")),
       Authority::ProviderCandidate, true},
      {"codex", EventKind::turn_finished(Outcome::failed("x")), Authority::ConfirmedProvider,
       false},
      {"codex", EventKind::attention_requested(domain::AttentionReason::permission()),
       Authority::ConfirmedProvider, false},
      {"kimi-code", EventKind::turn_started(), Authority::ConfirmedProvider, false},
      {"antigravity", EventKind::session_observed("resume"), Authority::ConfirmedProvider, false},
      {"codebuddy", EventKind::turn_finished(Outcome::completed()), Authority::ProviderCandidate,
       true},
      {"pi", EventKind::activity_observed(), Authority::LocalObservation, false},
      {"terminal", EventKind::activity_observed(), Authority::ConfirmedProvider, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(permits(event(c.provider, c.kind, c.authority)), c.permitted) << c.provider;

  auto wrong_revision =
      event("claude-code", EventKind::activity_observed(), Authority::ConfirmedProvider);
  wrong_revision.integration_revision = "1999-01-01.1";
  EXPECT_FALSE(permits(wrong_revision));
}

}  // namespace
}  // namespace tarv::providers
