// The seven agents' constant facts, in catalogue order.

#include <array>

#include "agents/claude_family.hpp"
#include "agents/marks.hpp"
#include "tarv/providers/agent.hpp"

namespace tarv::providers {

namespace {

using namespace std::string_view_literals;
using domain::IdentityRules;

// These lists have static storage, so an Agent may hold views of them for the whole run. The
// claude, codex and qoder lists are repeated as local arrays in the map functions of
// claude_family.cpp, where session_start receives them; a source added in one place has to be
// added in the other.
constexpr std::string_view claude_sources[] = {"startup", "resume", "fork", "clear"};
constexpr std::string_view codex_sources[] = {"startup", "resume", "clear"};
constexpr std::string_view kimi_sources[] = {"startup", "resume"};
constexpr std::string_view pi_sources[] = {"startup", "resume", "new", "fork"};
constexpr std::string_view qoder_sources[] = {"startup", "resume", "clear", "new"};
constexpr std::string_view antigravity_sources[] = {"startup"};
constexpr std::string_view codebuddy_sources[] = {"startup", "resume", "clear"};

// Arguments are kept as lists rather than joined strings, so a flag and a bare subcommand word
// take the same path into the launcher definition.
constexpr std::string_view resume_flag[] = {"--resume"};
constexpr std::string_view resume_word[] = {"resume"};
constexpr std::string_view session_flag[] = {"--session"};
constexpr std::string_view conversation_flag[] = {"--conversation"};

// The six flags are positional, so their meaning depends on the order in which IdentityRules takes
// them. Against this baseline codex also sets the first flag and kimi the third, while antigravity
// clears the fifth and sets the second, fourth and sixth.
constexpr IdentityRules keeps_identity{false, false, false, false, true, false};
constexpr IdentityRules codex_rules{true, false, false, false, true, false};
constexpr IdentityRules kimi_rules{false, false, true, false, true, false};
constexpr IdentityRules antigravity_rules{false, true, false, true, false, true};

constexpr std::string_view status_plugin = "plugins/tarv-vezu-status/bin";

// Fills in what the agents have in common, and build() then overrides the exceptions: kimi turns
// lifecycle off, and kimi and qoder turn clipboard images off. Fields not assigned here or in
// build() keep the defaults of Agent itself.
Agent make(std::string_view id, std::string_view title, std::string_view command,
           std::string_view mark) {
  Agent a;
  a.id = id;
  a.title = title;
  a.command = command;
  a.mark = mark;
  a.lifecycle = true;
  a.handles_clipboard_images = true;
  a.identity = detail::default_identity;
  a.turn = detail::default_turn;
  a.occurred_at = detail::default_occurred_at;
  a.scope_with_identity = detail::agent_id_scope_with_identity;
  return a;
}

// The order of the returned array is the order in which agents() and catalog() list the agents.
std::array<Agent, 7> build() {
  Agent claude = make("claude-code", "Claude Code", "claude", detail::claude_code_mark);
  claude.allows_daemon_pty_continuation = true;
  claude.resume_prefix = resume_flag;
  claude.picker_args = resume_flag;
  claude.session_sources = claude_sources;
  claude.emitter_dir = status_plugin;
  claude.identity_rules = keeps_identity;
  claude.map = detail::claude_code_map;
  claude.context = detail::claude_family_context;
  claude.permits_kind = detail::claude_family_permits;

  Agent codex = make("codex", "Codex", "codex", detail::codex_mark);
  codex.reads_session_metadata = true;
  codex.reviews_requests_itself = true;
  codex.ctrl_c_may_cancel = false;
  codex.resume_prefix = resume_word;
  codex.picker_args = resume_word;
  codex.session_sources = codex_sources;
  codex.emitter_dir = status_plugin;
  codex.identity_rules = codex_rules;
  codex.map = detail::codex_map;
  codex.context = detail::codex_context;
  codex.permits_kind = detail::codex_permits;

  Agent kimi = make("kimi-code", "Kimi Code", "kimi", detail::kimi_code_mark);
  kimi.lifecycle = false;
  kimi.handles_clipboard_images = false;
  kimi.resume_prefix = session_flag;
  kimi.picker_args = session_flag;
  kimi.session_sources = kimi_sources;
  kimi.emitter_dir = "tarv-session-identity/bin"sv;
  kimi.identity_rules = kimi_rules;
  kimi.permits_kind = detail::kimi_permits;

  Agent pi = make("pi", "Pi", "pi", detail::pi_mark);
  // Resuming and picking use different flags here, --session and --resume, so the two fields
  // cannot be derived from each other.
  pi.resume_prefix = session_flag;
  pi.picker_args = resume_flag;
  pi.session_sources = pi_sources;
  pi.identity_rules = keeps_identity;
  pi.permits_kind = detail::pi_permits;

  Agent qoder = make("qoder", "Qoder", "qodercli", detail::qoder_mark);
  qoder.handles_clipboard_images = false;
  qoder.resume_prefix = resume_flag;
  qoder.picker_args = resume_flag;
  qoder.session_sources = qoder_sources;
  qoder.emitter_dir = status_plugin;
  qoder.identity_rules = keeps_identity;
  qoder.map = detail::qoder_map;
  qoder.context = detail::claude_family_context;
  qoder.permits_kind = detail::claude_family_permits;

  Agent antigravity = make("antigravity", "Antigravity", "agy", detail::antigravity_mark);
  // No picker_args are assigned for this agent; agent_launcher() leaves that field of the launcher
  // unset when the list is empty.
  antigravity.resume_prefix = conversation_flag;
  antigravity.session_sources = antigravity_sources;
  antigravity.identity_field = "conversationId";
  antigravity.identity_rules = antigravity_rules;
  antigravity.permits_kind = detail::antigravity_permits;

  Agent codebuddy = make("codebuddy", "CodeBuddy Code", "codebuddy", detail::codebuddy_mark);
  codebuddy.resume_prefix = resume_flag;
  codebuddy.picker_args = resume_flag;
  codebuddy.session_sources = codebuddy_sources;
  codebuddy.identity_rules = keeps_identity;
  codebuddy.permits_kind = detail::codebuddy_permits;

  // These four have had no map or context assigned above. The loop works through pointers to the
  // locals, so it must run before the return copies them into the array; a later change to a local
  // would not reach the table.
  for (Agent* a : {&kimi, &pi, &antigravity, &codebuddy}) detail::install_own_schemas(*a);
  return {claude, codex, kimi, pi, qoder, antigravity, codebuddy};
}

// Built during start-up, so code that runs in static initialisers of other source files must not
// count on agents() being filled yet.
const std::array<Agent, 7> table = build();

}  // namespace

std::span<const Agent> agents() { return table; }

// Matches the id exactly, not the command: "claude-code" is found, "claude" gives nullptr. The
// pointer leads into the constant table and stays valid while the program runs.
const Agent* agent(std::string_view id) {
  for (const Agent& a : table)
    if (a.id == id) return &a;
  return nullptr;
}

// An unknown provider is not an error here; it gets default-constructed rules.
domain::IdentityRules identity_rules(std::string_view provider_id) {
  const Agent* a = agent(provider_id);
  return a ? a->identity_rules : domain::IdentityRules{};
}

}  // namespace tarv::providers
