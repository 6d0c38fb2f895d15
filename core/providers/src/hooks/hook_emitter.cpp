/*
 * Turns one agent hook call into a canonical event file in the inbox of the launch it belongs to.
 * hook_emit reads the JSON payload from a descriptor, has resolve pick the launch and hands the
 * payload to build_and_publish, which maps it through the provider's Agent entry and stores it
 * with write_event. Errors travel back as short text codes in Result. A hook that fails or matches
 * no launch can also leave a note through record_undelivered, which the inbox drain later imports.
 */
#include "tarv/providers/hook_emitter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tarv/domain/context_summary.hpp"
#include "tarv/domain/safe_identifier.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"
#include "tarv/platform/write_all.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/emitter_support.hpp"
#include "tarv/providers/payload.hpp"
#include "tarv/providers/process_table.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;
using domain::CanonicalEvent;
using domain::EventKind;

namespace {

std::optional<std::string> option(std::span<const std::string> args, std::string_view name) {
  // The bound keeps args[i + 1] in range, so a flag given last without a value counts as absent.
  // Of a repeated flag the first one wins.
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return std::nullopt;
}

std::string errno_text(int err) { return std::strerror(err); }

// Closes a descriptor on every path.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Result<std::string> read_input(int fd) {
  std::string bytes;
  char buf[65536];
  for (;;) {
    // Never more than the budget and one byte, however much is offered.
    const std::size_t want = std::min(sizeof buf, kHookPayloadBudget + 1 - bytes.size());
    const auto n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno_text(errno));
    }
    if (n == 0) return bytes;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The extra byte tells a payload of exactly the budget, which is kept, from a longer one,
    // which fails. As this returns above the budget, want is at least 1 on every round, and a read
    // of 0 can only mean end of input.
    if (bytes.size() > kHookPayloadBudget) return fail("provider_payload_budget");
  }
}

Result<void> sync_path(const fs::path& path, int flags) {
  Fd fd(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd.fd < 0 || ::fsync(fd.fd) != 0) return fail(errno_text(errno));
  return {};
}

// Creates the folder and its missing parents; only folders made here get
// the owner-only mode, so a pre-existing folder of the user's is left as is.
Result<void> make_private_dirs(const fs::path& dir) {
  std::vector<fs::path> missing;
  // Collects the absent folders, deepest first. If only /a exists, /a/b/c gives /a/b/c and /a/b,
  // and the loop below goes backwards so that a parent is there before its child.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(p, ec)) break;
    missing.push_back(p);
    // The root is its own parent, so the walk must stop there.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(errno));
    // The umask can take bits away from mkdir's mode; chmod sets 0700 whatever the umask is.
    if (::chmod(it->c_str(), 0700) != 0) return fail(errno_text(errno));
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return fail("inbox_not_a_directory");
  return {};
}

Result<std::string> read_file(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return fail(errno_text(errno));
  std::string out;
  char buf[8192];
  for (;;) {
    const auto n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) return fail(errno_text(errno));
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Attention requests and finished turns get context even in a subagent. Tool activity gets it only
// at the start stage and outside a subagent.
bool wants_context(const EventKind& kind, const Hook& hook) {
  if (kind.is<EventKind::AttentionRequested>() || kind.is<EventKind::TurnFinished>()) return true;
  return kind.is<EventKind::ActivityObserved>() && !hook.scope && hook.tool &&
         hook.tool->stage == domain::ToolStage::Start;
}

// Also succeeds without an event when the scope says skip, map yields nothing or a subagent's
// event is not kept. Nothing is written before the last line, so an earlier failure leaves no file
// behind.
Result<void> build_and_publish(std::string_view provider, std::string_view revision,
                               const json::Value& payload, const LaunchEnvironment& env) {
  // Only this provider, and only without lastUserInput, needs an identity from elsewhere. The
  // inbox is agent-events/inbox inside the data folder, so two parents up is the folder
  // known_identity wants.
  std::optional<std::string> hint;
  if (provider == "antigravity" && payload.is_object() &&
      !text(payload, "lastUserInput").has_value()) {
    const fs::path inbox = env.inbox;
    if (inbox.has_parent_path() && inbox.parent_path().has_parent_path())
      hint =
          known_identity(inbox.parent_path().parent_path(), inbox, env.session_id, env.launch_id);
  }
  const std::string event_id = random_uuid();
  const std::int64_t now = now_ms();
  auto def = definition(provider);
  if (!def) return std::unexpected(def.error());
  if (!def->integration_revision || *def->integration_revision != revision)
    return fail("unsupported_integration_revision");
  const Agent* a = agent(provider);
  if (!a || !a->map) return fail("unknown_provider");
  const json::Object* object = payload.if_object();
  if (!object) return fail("malformed_provider_payload");

  auto scope = a->scope_with_identity(*object, hint);
  if (!scope) return std::unexpected(scope.error());
  if (scope->kind == Scope::Kind::skip) return {};

  const json::Value* name = object->find("hook_event_name");
  if (!name || name->is_null()) return fail("missing_event_name");
  if (!name->is_string()) return fail("malformed_provider_field:hook_event_name");

  auto identity = a->identity(object->find(a->identity_field));
  if (!identity) return std::unexpected(identity.error());
  auto turn = a->turn(*object);
  if (!turn) return std::unexpected(turn.error());

  Hook hook;
  hook.identity = std::move(*identity);
  hook.turn = std::move(*turn);
  if (scope->kind == Scope::Kind::subagent) hook.scope = scope->id;
  hook.event_name = name->as_string();
  hook.payload = object;
  auto mapped = a->map(hook);
  if (!mapped) return std::unexpected(mapped.error());
  if (!*mapped) return {};
  const EventKind kind = std::move(**mapped);

  // A subagent may report only tool activity and attention requests. Its identity, turn and
  // metadata are dropped so that they are not taken for those of the main session; agent_id
  // carries the scope instead.
  if (hook.scope) {
    const bool kept = (kind.is<EventKind::ActivityObserved>() && hook.tool) ||
                      kind.is<EventKind::AttentionRequested>();
    if (!kept) return {};
    hook.identity.reset();
    hook.turn.reset();
    hook.metadata.reset();
  }

  std::optional<std::string> context;
  if (wants_context(kind, hook) && a->context)
    if (auto t = a->context(hook, kind)) context = domain::context_summary(*t);

  auto occurred = a->occurred_at(*object, now);
  if (!occurred) return std::unexpected(occurred.error());

  CanonicalEvent event;
  event.event_id = event_id;
  event.provider_id = provider;
  event.integration_revision = std::string(revision);
  event.tarv_session_id = env.session_id;
  event.launch_id = env.launch_id;
  event.provider_session_id = hook.identity;
  event.provider_turn_id = hook.turn;
  event.occurred_at = *occurred;
  event.authority = hook.authority;
  event.kind = kind;
  event.session_metadata = hook.metadata;
  event.context = context;
  event.tool = hook.tool;
  event.agent_id = hook.scope;
  event.background_agents = hook.background_agents;
  if (auto valid = event.validate(); !valid) return fail(std::string(domain::code(valid.error())));
  return write_event(env.inbox, event);
}

}  // namespace

// Publishes in three steps: write and sync a temporary file, link it to its final name, unlink the
// temporary name. A reader that looks only for .json names never meets half an event.
Result<void> write_event(const fs::path& inbox, const CanonicalEvent& event) {
  if (auto valid = event.validate(); !valid) return fail(std::string(domain::code(valid.error())));
  if (auto made = make_private_dirs(inbox); !made) return made;
  std::string bytes = domain::write_canonical_event(event);
  if (bytes.size() > domain::kCanonicalEventBudget)
    return fail(std::string(domain::kCanonicalEventBudgetCode));

  const fs::path tmp = inbox / ("." + random_uuid() + ".tmp");
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.fd < 0) return fail(errno_text(errno));
    if (!platform::write_all(fd.fd, bytes)) return fail(errno_text(errno));
    if (::fsync(fd.fd) != 0) return fail(errno_text(errno));
  }
  const fs::path target = inbox / (event.event_id + ".json");
  // link fails when the target exists, where rename would replace it, so a published event is not
  // overwritten.
  if (::link(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    if (err != EEXIST) {
      ::unlink(tmp.c_str());
      return fail(errno_text(err));
    }
    auto existing = read_file(target);
    if (!existing) return std::unexpected(existing.error());
    // The same id with the same bytes is a repeat and counts as success. With other bytes it is a
    // conflict, and the file already there stays.
    if (*existing != bytes) {
      ::unlink(tmp.c_str());
      return fail("event_id_conflict");
    }
  }
  if (::unlink(tmp.c_str()) != 0) return fail(errno_text(errno));
  // The new name lives in the folder, so the folder is synced as well; syncing the file alone need
  // not keep the name over a crash.
  if (auto s = sync_path(target, O_RDONLY); !s) return s;
  return sync_path(inbox, O_RDONLY | O_DIRECTORY);
}

// Best effort: a failure here just returns, so it cannot replace the hook's own error. Each
// provider has one file, which rename replaces, so only the latest note not yet imported is kept.
void record_undelivered(std::string_view provider, std::string_view text,
                        const RoutingInputs& inputs) {
  // The provider becomes a file name below, so only names the agent table knows get through.
  if (!agent(provider)) return;
  auto data_dir = data_directory(inputs);
  if (!data_dir) return;
  const fs::path dir = *data_dir / "agent-events" / "undelivered";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return;
  json::Object record;
  record.set("schema", json::Value(1));
  record.set("provider", json::Value(provider));
  record.set("reason", json::Value(reason_code(text)));
  record.set("at", json::Value(now_ms()));
  const std::string bytes = json::write(json::Value(std::move(record)));
  const fs::path tmp = dir / ("." + random_uuid() + ".tmp");
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.fd < 0 || !platform::write_all(fd.fd, bytes)) return;
  }
  ::rename(tmp.c_str(), (dir / (std::string(provider) + ".json")).c_str());
}

Result<void> hook_emit(std::span<const std::string> args, int input_fd, const RoutingInputs& inputs,
                       bool session_variable_set) {
  auto provider = option(args, "--provider");
  if (!provider) return fail("missing_provider");
  auto revision = option(args, "--integration-revision");
  if (!revision) return fail("missing_revision");
  const auto event_name = option(args, "--event");

  auto emission = [&]() -> Result<Route> {
    auto bytes = read_input(input_fd);
    if (!bytes) return std::unexpected(bytes.error());
    auto payload = json::parse(*bytes);
    if (!payload) return fail("malformed_provider_payload");
    // The name from the command line only fills a gap. A payload that has the key, even as null,
    // keeps its own, and build_and_publish refuses the null.
    if (event_name && payload->is_object() && !payload->as_object().contains("hook_event_name")) {
      if (!domain::safe_identifier(*event_name, 64)) return fail("invalid_hook_event_argument");
      payload->as_object().set("hook_event_name", json::Value(*event_name));
    }
    auto route = resolve(*provider, *revision, *payload, inputs);
    if (!route) return route;
    if (route->kind != Route::Kind::launch) return route;
    if (auto published = build_and_publish(*provider, *revision, *payload, route->environment);
        !published)
      return std::unexpected(published.error());
    return route;
  };

  auto outcome = emission();
  if (!outcome) {
    const std::string& text = outcome.error();
    // A hook of an agent session started outside the system that is not
    // even JSON says nothing about this system's launches.
    if (!session_variable_set && text.starts_with("malformed_provider_payload"))
      return std::unexpected(text);
    record_undelivered(*provider, text, inputs);
    return std::unexpected(text);
  }
  if (outcome->kind == Route::Kind::no_match)
    record_undelivered(*provider, "no_matching_launch", inputs);
  return {};
}

Result<void> hook_emitter_main(std::span<const std::string> args) {
  LiveProcessTable table;
  const RoutingInputs inputs = RoutingInputs::from_process(table);
  // Only presence counts: a value that from_process drops because of its bytes still marks the
  // variable as set here.
  const bool session_set = std::getenv(std::string(kSessionVariable).c_str()) != nullptr;
  return hook_emit(args, STDIN_FILENO, inputs, session_set);
}

}  // namespace tarv::providers
