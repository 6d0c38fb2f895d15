#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarv/domain/canonical_event.hpp"
#include "tarv/domain/context_summary.hpp"
#include "tarv/domain/tool_fingerprint.hpp"

namespace tarv::domain {
namespace {

using Mutation = std::function<void(CanonicalEvent&)>;

// A valid activity event from the agent's confirmed integration.
CanonicalEvent valid_activity() {
  CanonicalEvent e;
  e.event_id = "evt-1";
  e.provider_id = "claude-code";
  e.integration_revision = "rev.3";
  e.tarv_session_id = "0b7c7c8e-1111-4222-8333-444455556666";
  e.launch_id = "launch-1";
  e.provider_session_id = "ps-1";
  e.provider_turn_id = "turn-1";
  e.occurred_at = 1700000000000;
  e.authority = Authority::ConfirmedProvider;
  e.kind = EventKind::activity_observed();
  return e;
}

CanonicalEvent identity_event(EventKind kind) {
  auto e = valid_activity();
  e.kind = std::move(kind);
  e.provider_turn_id.reset();
  return e;
}

MetadataPatch patch(std::optional<TitleMutation> title, std::optional<std::string> candidate) {
  return MetadataPatch{std::move(title), std::move(candidate)};
}

struct ValidationCase {
  std::string name;
  CanonicalEvent base;
  Mutation mutate;
  std::optional<EventError> expected;  // nullopt: valid
};

void none(CanonicalEvent&) {}

std::vector<ValidationCase> cases() {
  const std::string id64(64, 'a');
  const std::string id65(65, 'a');
  const std::string id256(256, 'b');
  const std::string id257(257, 'b');
  const auto start_tool = ToolRef{"tool-1", std::nullopt, ToolStage::Start, {}};
  const auto observed = identity_event(EventKind::session_observed("startup"));
  const auto metadata = identity_event(EventKind::session_metadata_observed());
  auto turn_started = valid_activity();
  turn_started.kind = EventKind::turn_started();
  auto finished = valid_activity();
  finished.kind = EventKind::turn_finished(Outcome::completed());

  using E = EventError;
  return {
      {"valid activity", valid_activity(), none, std::nullopt},
      {"schema 4", valid_activity(), [](auto& e) { e.schema_version = 4; },
       E::UnsupportedCanonicalSchema},
      {"schema first", valid_activity(),
       [](auto& e) {
         e.schema_version = 4;
         e.event_id = "";
       },
       E::UnsupportedCanonicalSchema},
      {"event id 64", valid_activity(), [=](auto& e) { e.event_id = id64; }, std::nullopt},
      {"event id 65", valid_activity(), [=](auto& e) { e.event_id = id65; },
       E::InvalidEventEnvelope},
      {"event id slash", valid_activity(), [](auto& e) { e.event_id = "a/b"; },
       E::InvalidEventEnvelope},
      {"event id space", valid_activity(), [](auto& e) { e.event_id = "a b"; },
       E::InvalidEventEnvelope},
      {"event id non-ascii", valid_activity(), [](auto& e) { e.event_id = "\xC3\xA9"; },
       E::InvalidEventEnvelope},
      {"empty provider", valid_activity(), [](auto& e) { e.provider_id = ""; },
       E::InvalidEventEnvelope},
      {"session id 256", valid_activity(), [=](auto& e) { e.tarv_session_id = id256; },
       std::nullopt},
      {"session id 257", valid_activity(), [=](auto& e) { e.tarv_session_id = id257; },
       E::InvalidEventEnvelope},
      {"launch id 65", valid_activity(), [=](auto& e) { e.launch_id = id65; },
       E::InvalidEventEnvelope},
      {"provider session 256", valid_activity(), [=](auto& e) { e.provider_session_id = id256; },
       std::nullopt},
      {"provider session 257", valid_activity(), [=](auto& e) { e.provider_session_id = id257; },
       E::InvalidEventEnvelope},
      {"provider turn empty", valid_activity(), [](auto& e) { e.provider_turn_id = ""; },
       E::InvalidEventEnvelope},
      {"occurred at zero", valid_activity(), [](auto& e) { e.occurred_at = 0; }, std::nullopt},
      {"occurred at negative", valid_activity(), [](auto& e) { e.occurred_at = -1; },
       E::InvalidEventEnvelope},
      {"agent on activity", valid_activity(), [](auto& e) { e.agent_id = "sub-1"; }, std::nullopt},
      {"agent on turn finished", finished, [](auto& e) { e.agent_id = "sub-1"; },
       E::InvalidSubagentEvent},
      {"malformed agent on turn finished", finished, [](auto& e) { e.agent_id = "a b"; },
       E::InvalidEventEnvelope},
      {"confirmed without revision", valid_activity(),
       [](auto& e) { e.integration_revision.reset(); }, E::MissingIntegrationRevision},
      {"candidate with bad revision", valid_activity(),
       [](auto& e) {
         e.authority = Authority::ProviderCandidate;
         e.integration_revision = "r/1";
       },
       E::MissingIntegrationRevision},
      {"local observation needs no revision", valid_activity(),
       [](auto& e) {
         e.authority = Authority::LocalObservation;
         e.integration_revision.reset();
       },
       std::nullopt},
      {"session observed", observed, none, std::nullopt},
      {"session observed from candidate without revision", observed,
       [](auto& e) {
         e.authority = Authority::ProviderCandidate;
         e.integration_revision.reset();
       },
       E::MissingIntegrationRevision},
      {"session observed from candidate", observed,
       [](auto& e) { e.authority = Authority::ProviderCandidate; }, E::InvalidIdentityEvent},
      {"session observed with turn id", observed, [](auto& e) { e.provider_turn_id = "t"; },
       E::InvalidIdentityEvent},
      {"session observed without identity", observed,
       [](auto& e) { e.provider_session_id.reset(); }, E::InvalidIdentityEvent},
      {"metadata observed without patch", metadata, none, E::MissingSessionMetadata},
      {"metadata observed with title", metadata,
       [](auto& e) { e.session_metadata = patch(TitleMutation::set("Fix bug"), std::nullopt); },
       std::nullopt},
      {"auxiliary from local observation", valid_activity(),
       [](auto& e) {
         e.kind = EventKind::auxiliary_attention(AttentionReason::terminal_bell());
         e.authority = Authority::LocalObservation;
       },
       E::InvalidAuxiliaryAuthority},
      {"activity from terminal", valid_activity(),
       [](auto& e) { e.authority = Authority::TerminalAuxiliary; }, E::InvalidAuxiliaryAuthority},
      {"auxiliary from terminal", valid_activity(),
       [](auto& e) {
         e.kind = EventKind::auxiliary_attention(AttentionReason::terminal_bell());
         e.authority = Authority::TerminalAuxiliary;
       },
       std::nullopt},
      {"context on start tool", valid_activity(),
       [=](auto& e) {
         e.tool = start_tool;
         e.context = "Run tests";
       },
       std::nullopt},
      {"context on end tool", valid_activity(),
       [=](auto& e) {
         e.tool = start_tool;
         e.tool->stage = ToolStage::End;
         e.context = "Run tests";
       },
       E::InvalidEventContext},
      {"context without tool", valid_activity(), [](auto& e) { e.context = "Run tests"; },
       E::InvalidEventContext},
      {"context on turn finished", finished, [](auto& e) { e.context = "done"; }, std::nullopt},
      {"context on session observed", observed, [](auto& e) { e.context = "x"; },
       E::InvalidEventContext},
      {"context not a summary", finished, [](auto& e) { e.context = "# heading"; },
       E::InvalidEventContext},
      {"empty context", finished, [](auto& e) { e.context = ""; }, E::InvalidEventContext},
      {"context hiding a marker behind a mark", finished,
       [](auto& e) { e.context = "\xE2\x80\x8E- foo"; }, E::InvalidEventContext},
      // What a producer makes of that text is itself accepted.
      {"summarised context with a hidden marker", finished,
       [](auto& e) { e.context = context_summary("\xE2\x80\x8E- foo"); }, std::nullopt},
      {"end tool with neither id", valid_activity(),
       [](auto& e) {
         e.tool = ToolRef{std::nullopt, std::nullopt, ToolStage::End, {}};
       },
       E::InvalidEventTool},
      {"metadata on candidate", turn_started,
       [](auto& e) {
         e.authority = Authority::ProviderCandidate;
         e.session_metadata = patch(std::nullopt, "Fix the bug");
       },
       E::InvalidMetadataAuthority},
      {"metadata without provider session", turn_started,
       [](auto& e) {
         e.provider_session_id.reset();
         e.session_metadata = patch(std::nullopt, "Fix the bug");
       },
       E::InvalidMetadataAuthority},
      {"empty patch", turn_started,
       [](auto& e) { e.session_metadata = patch(std::nullopt, std::nullopt); },
       E::InvalidMetadataShape},
      {"candidate on turn started", turn_started,
       [](auto& e) { e.session_metadata = patch(std::nullopt, "Fix the bug"); }, std::nullopt},
      {"candidate on session observed", observed,
       [](auto& e) { e.session_metadata = patch(std::nullopt, "Fix the bug"); },
       E::InvalidMetadataShape},
      {"clear on turn started", turn_started,
       [](auto& e) { e.session_metadata = patch(TitleMutation::clear(), std::nullopt); },
       E::InvalidMetadataShape},
      {"clear on session observed", observed,
       [](auto& e) { e.session_metadata = patch(TitleMutation::clear(), std::nullopt); },
       std::nullopt},
      {"clear with candidate", metadata,
       [](auto& e) { e.session_metadata = patch(TitleMutation::clear(), "x"); },
       E::InvalidMetadataShape},
      {"set with candidate on turn started", turn_started,
       [](auto& e) { e.session_metadata = patch(TitleMutation::set("T"), "x"); }, std::nullopt},
      {"set with candidate on metadata", metadata,
       [](auto& e) { e.session_metadata = patch(TitleMutation::set("T"), "x"); },
       E::InvalidMetadataShape},
      {"set on activity", valid_activity(),
       [](auto& e) { e.session_metadata = patch(TitleMutation::set("T"), std::nullopt); },
       E::InvalidMetadataShape},
      {"set title not normalised", observed,
       [](auto& e) { e.session_metadata = patch(TitleMutation::set(" T"), std::nullopt); },
       E::InvalidMetadataShape},
      {"candidate not in title form", turn_started,
       [](auto& e) { e.session_metadata = patch(std::nullopt, "two  spaces"); },
       E::InvalidMetadataShape},
      {"candidate cut form passes", turn_started,
       [](auto& e) {
         e.session_metadata = patch(std::nullopt, std::string(47, 'x') + "\xE2\x80\xA6");
       },
       std::nullopt},
  };
}

TEST(CanonicalEventValidationTest, Table) {
  for (auto& c : cases()) {
    auto event = c.base;
    c.mutate(event);
    const auto result = event.validate();
    if (!c.expected) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << code(result.error());
    } else if (result) {
      ADD_FAILURE() << c.name << ": valid, expected " << code(*c.expected);
    } else {
      EXPECT_EQ(code(result.error()), code(*c.expected)) << c.name;
    }
  }
}

struct ToolCase {
  std::string name;
  ToolRef tool;
  EventKind kind;
  bool valid;
};

TEST(ToolRefValidationTest, StageAndShapeRules) {
  const auto fp = tool_fingerprint("Bash", "{}");
  const auto activity_kind = EventKind::activity_observed();
  const auto attention_kind = EventKind::attention_requested(AttentionReason::permission());
  std::vector<std::string> settled65(65, "id");
  std::vector<std::string> settled64(64, "id");
  const std::vector<ToolCase> cases = {
      {"request on attention", {"t1", fp, ToolStage::Request, {}}, attention_kind, true},
      {"request on activity", {"t1", fp, ToolStage::Request, {}}, activity_kind, false},
      {"start on activity", {"t1", std::nullopt, ToolStage::Start, {}}, activity_kind, true},
      {"start on attention",
       {std::nullopt, std::nullopt, ToolStage::Start, {}},
       attention_kind,
       true},
      {"start on turn started",
       {"t1", std::nullopt, ToolStage::Start, {}},
       EventKind::turn_started(),
       false},
      {"start with settled", {"t1", std::nullopt, ToolStage::Start, {"x"}}, activity_kind, false},
      {"end with id", {"t1", std::nullopt, ToolStage::End, {}}, activity_kind, true},
      {"end with fingerprint", {std::nullopt, fp, ToolStage::End, {}}, activity_kind, true},
      {"end with neither", {std::nullopt, std::nullopt, ToolStage::End, {}}, activity_kind, false},
      {"end on attention", {"t1", std::nullopt, ToolStage::End, {}}, attention_kind, false},
      {"batch of one", {std::nullopt, std::nullopt, ToolStage::Batch, {"a"}}, activity_kind, true},
      {"batch with fingerprint", {std::nullopt, fp, ToolStage::Batch, {"a"}}, activity_kind, true},
      {"batch empty", {std::nullopt, std::nullopt, ToolStage::Batch, {}}, activity_kind, false},
      {"batch with id", {"t1", std::nullopt, ToolStage::Batch, {"a"}}, activity_kind, false},
      {"batch of 64",
       {std::nullopt, std::nullopt, ToolStage::Batch, settled64},
       activity_kind,
       true},
      {"batch of 65",
       {std::nullopt, std::nullopt, ToolStage::Batch, settled65},
       activity_kind,
       false},
      {"batch bad id",
       {std::nullopt, std::nullopt, ToolStage::Batch, {"a b"}},
       activity_kind,
       false},
      {"step bare", {std::nullopt, std::nullopt, ToolStage::Step, {}}, activity_kind, true},
      {"step with id", {"t1", std::nullopt, ToolStage::Step, {}}, activity_kind, false},
      {"step with fingerprint", {std::nullopt, fp, ToolStage::Step, {}}, activity_kind, false},
      {"fingerprint upper case",
       {std::nullopt, "0123456789ABCDEF", ToolStage::End, {}},
       activity_kind,
       false},
      {"fingerprint 15",
       {std::nullopt, "0123456789abcde", ToolStage::End, {}},
       activity_kind,
       false},
      {"fingerprint 17",
       {std::nullopt, "0123456789abcdef0", ToolStage::End, {}},
       activity_kind,
       false},
      {"tool id 256",
       {std::string(256, 'i'), std::nullopt, ToolStage::End, {}},
       activity_kind,
       true},
      {"tool id 257",
       {std::string(257, 'i'), std::nullopt, ToolStage::End, {}},
       activity_kind,
       false},
  };
  for (const auto& c : cases) {
    const auto result = c.tool.validate(c.kind);
    EXPECT_EQ(result.has_value(), c.valid) << c.name;
    if (!result) {
      EXPECT_EQ(result.error(), EventError::InvalidEventTool) << c.name;
    }
  }
}

}  // namespace
}  // namespace tarv::domain
