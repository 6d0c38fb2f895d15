/*
 * Decides which launch a hook call belongs to. resolve takes one of two ways: environment_route
 * checks the three launch variables the process inherited, while hint_route, used when none is
 * set, finds the data folder through a file beside the executable and searches the sessions stored
 * there. Both can walk the process tree, because a hook's ancestors show which agent process it
 * came from. RoutingInputs carries the variables, the executable's folder and the process table
 * into both.
 */
#include "tarv/providers/launch_routing.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "hooks/session_reader.hpp"
#include "tarv/domain/canonical_event.hpp"
#include "tarv/domain/safe_identifier.hpp"
#include "tarv/json/json.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/providers/agent.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;
using domain::Session;

namespace {

constexpr std::size_t kMaxAncestors = 24;

std::optional<std::string> utf8_variable(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  std::string s(v);
  // The emitter only routes on values it can carry into the event intact.
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 >> 5 is 6, so two bytes. A byte such as 0x80 matches no
    // case and gives 0, which refuses the value, as does a character cut off by the end of the
    // string.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    i += n;
  }
  return s;
}

bool regular_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);  // follows a symbolic link
}

// For /d/agent-events/inbox the result is /d. A bare name has an empty parent, and the parent of
// /inbox is the root, which is its own parent, so both give none.
std::optional<fs::path> grandparent(const fs::path& p) {
  const fs::path parent = p.parent_path();
  if (parent.empty() || parent == p) return std::nullopt;
  const fs::path grand = parent.parent_path();
  if (grand.empty() || grand == parent) return std::nullopt;
  return grand;
}

bool live(const Session& s) { return domain::is_live(s.phase); }

std::optional<Session> parse_session(const std::string& document) {
  auto s = json::from_bytes<Session>(document);
  if (!s) return std::nullopt;
  return std::move(*s);
}

// The system can hand a pid to a new process, so start key, parent and path must agree as well.
bool same_process(const Process& a, const Process& b) {
  return a.pid == b.pid && a.ppid == b.ppid && a.start_key == b.start_key && a.path == b.path;
}

std::string shell_stem(const fs::path& path) {
  std::string name = path.filename().string();
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Letters are already lowered, so PowerShell.EXE also ends up as powershell.
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

bool is_shell(const fs::path& path) {
  static constexpr std::string_view shells[] = {
      "sh", "nu", "zsh", "ksh", "csh", "cmd", "bash", "dash", "fish", "tcsh", "pwsh", "powershell"};
  if (!path.has_filename()) return false;
  return std::ranges::find(shells, shell_stem(path)) != std::end(shells);
}

// Accepts --resume as well as --resume=id, but not --resumed.
bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  const std::string with_value = std::string(flag) + "=";
  return std::ranges::any_of(
      args, [&](const std::string& a) { return a == flag || a.starts_with(with_value); });
}

// Recognises a resumed agent that runs under a background daemon by the arguments of the three
// nearest kept processes: agent, pty host, daemon. It reads kept[0] to kept[2], so the caller must
// pass at least three. Arguments that cannot be read count as no match.
bool daemon_continuation(const std::vector<Process>& kept, const ProcessTable& table) {
  std::vector<std::vector<std::string>> args;
  for (std::size_t i = 0; i < 3; ++i) {
    auto a = table.arguments(kept[i].pid);
    if (!a) return false;
    args.push_back(std::move(*a));
  }
  const auto& first = args[0];
  const bool resumed = has_flag(first, "--fork-session") || has_flag(first, "--resume");
  const bool excluded = has_flag(first, "--agent") || std::ranges::any_of(first, [](auto& a) {
                          return a == "--print" || a == "-p";
                        });
  const bool host = has_flag(args[1], "--bg-pty-host");
  const auto& third = args[2];
  bool daemon_run = false;
  for (std::size_t i = 0; i + 1 < third.size(); ++i)
    daemon_run = daemon_run || (third[i] == "daemon" && third[i + 1] == "run");
  return resumed && !excluded && host && daemon_run;
}

}  // namespace

RoutingInputs RoutingInputs::from_process(const ProcessTable& table) {
  RoutingInputs in;
  in.inbox = utf8_variable(kInboxVariable);
  in.session_id = utf8_variable(kSessionVariable);
  in.launch_id = utf8_variable(kLaunchVariable);
  if (auto exe = platform::own_executable()) in.executable_dir = exe->parent_path();
  // Only a pointer is kept, so the table must outlive the returned inputs.
  in.processes = &table;
  return in;
}

LaunchEnvironment context(const fs::path& data_dir, const Session& session) {
  return {data_dir / "agent-events" / "inbox", session.session_id, session.launch_id};
}

std::optional<fs::path> hinted_directory(const RoutingInputs& inputs) {
  if (!inputs.executable_dir) return std::nullopt;
  const fs::path hint = *inputs.executable_dir / kRouteHintName;
  // The hint decides where hooks of every agent go, so only a file of ours
  // that nobody else can rewrite is believed.
  const int fd = ::open(hint.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text;
  // The checks run on the open descriptor, so they hold for the very file that is read, even if
  // the name is replaced meanwhile. Mode 0644 passes; 0664 does not, because the group could
  // write.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 4096 &&
            st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (ok) {
    // Has room for one byte more than allowed: a read of 4097 means the file grew after fstat, and
    // it is refused.
    text.resize(4097);
    const auto n = ::read(fd, text.data(), text.size());
    ok = n >= 0 && n <= 4096;
    if (ok) text.resize(static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  auto doc = json::parse(text);
  if (!doc || !doc->is_object()) return std::nullopt;
  const json::Value* schema = doc->find("schema");
  const json::Value* dir = doc->find("data_directory");
  if (!schema || schema->kind() != json::Kind::U64 || schema->as_u64() != 1) return std::nullopt;
  if (!dir || !dir->is_string()) return std::nullopt;
  fs::path path(dir->as_string());
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// A set inbox variable decides alone: if its path has no grandparent the result is none, and the
// hint file is not tried.
std::optional<fs::path> data_directory(const RoutingInputs& inputs) {
  if (inputs.inbox) return grandparent(fs::path(*inputs.inbox));
  return hinted_directory(inputs);
}

// Looks first at events still waiting in the inbox, since the store may not have them yet, and
// only then in the session store.
std::optional<std::string> known_identity(const fs::path& data_dir, const fs::path& inbox,
                                          std::string_view session_id, std::string_view launch_id) {
  std::error_code ec;
  fs::directory_iterator it(inbox, ec);
  std::optional<std::string> best;
  std::int64_t best_at = 0;
  std::size_t seen = 0;
  // seen also counts entries that are skipped, so at most 64 names are looked at however full the
  // inbox is.
  for (; !ec && it != fs::directory_iterator() && seen < 64; it.increment(ec)) {
    ++seen;
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") || !name.ends_with(".json")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto event = domain::read_canonical_event(std::string_view(bytes));
    if (!event || event->tarv_session_id != session_id || event->launch_id != launch_id ||
        event->agent_id)
      continue;
    const auto tag = event->kind.tag();
    if (tag != domain::EventKind::Tag::SessionObserved &&
        tag != domain::EventKind::Tag::TurnStarted)
      continue;
    if (!event->provider_session_id || event->provider_session_id->empty()) continue;
    // The latest event wins; of two with the same time, the one listed later.
    if (!best || event->occurred_at.ms >= best_at) {
      best = event->provider_session_id;
      best_at = event->occurred_at.ms;
    }
  }
  if (best) return best;
  auto reader = detail::SessionReader::open(data_dir / "sessions.sqlite3");
  if (!reader) return std::nullopt;
  auto known = reader->known_identity(session_id);
  if (!known || !*known || (*known)->empty()) return std::nullopt;
  return **known;
}

// Returns the parents of the current process, nearest first, without the process itself. A parent
// that cannot be read ends the chain without an error; complete is cleared only when the walk
// reaches kMaxAncestors.
Result<AncestorChain> walk_ancestors(const ProcessTable& table) {
  auto me = table.process(table.self());
  if (!me) return fail("hook_process_inspection_unavailable");
  AncestorChain chain;
  std::uint32_t pid = me->ppid;
  while (chain.processes.size() < kMaxAncestors) {
    if (pid == 0 || pid == 1) return chain;
    // Reads the process twice. A difference means it changed during the walk, and the chain could
    // then join unrelated processes.
    auto first = table.process(pid);
    auto second = table.process(pid);
    if (!first || !second) return chain;
    if (!same_process(*first, *second)) return fail("hook_ancestor_changed");
    const std::uint32_t parent = first->ppid;
    chain.processes.push_back(std::move(*first));
    if (parent == pid) return chain;
    pid = parent;
  }
  chain.complete = false;
  return chain;
}

// Looks at the chain from the hook up to index and says no when one program path turns up twice,
// as when an agent was started from inside another. With /b/agent, sh, /b/agent and index 2, the
// shell is dropped, the path repeats and the answer is false. Only the daemon case can turn a
// repeat into a yes.
bool chain_belongs_to_root(const std::vector<Process>& chain, std::size_t index,
                           bool allow_continuation, const ProcessTable& table) {
  std::vector<Process> kept;
  for (std::size_t i = 0; i <= index && i < chain.size(); ++i) {
    if (!chain[i].path) continue;
    if (is_shell(*chain[i].path)) continue;
    kept.push_back(chain[i]);
  }
  std::set<fs::path> seen;
  for (const Process& p : kept) {
    if (seen.insert(*p.path).second) continue;
    return allow_continuation && (kept.size() == 3 || kept.size() == 4) &&
           daemon_continuation(kept, table);
  }
  return true;
}

// Launch variables also pass to programs started from within the agent, so inheriting them does
// not prove ownership. Doubt counts for the launch: a session with no recorded process, or a chain
// cut at the limit without a match, gives true.
bool owns_inherited_launch(const AncestorChain& chain, const Session& session,
                           std::string_view launch_id, std::string_view provider,
                           bool allow_continuation, const ProcessTable& table) {
  if (session.launch_id != launch_id || session.details.archived ||
      session.details.provider_id != std::optional<std::string>(provider))
    return false;
  if (!live(session) || !session.details.physical_start_key || !session.pid) return true;
  if (chain.processes.empty()) return !chain.complete;
  for (std::size_t i = 0; i < chain.processes.size(); ++i) {
    const Process& p = chain.processes[i];
    if (p.pid == *session.pid && p.start_key == *session.details.physical_start_key)
      return chain_belongs_to_root(chain.processes, i, allow_continuation, table);
  }
  return !chain.complete;
}

namespace {

// The defaults serve a provider the agent table does not know: its process tree is checked and the
// daemon case is not allowed.
struct AgentFacts {
  std::string_view identity_field = "session_id";
  bool tree = true;
  bool continuation = false;
};

AgentFacts facts(std::string_view provider) {
  const Agent* a = agent(provider);
  if (!a) return {};
  return {a->identity_field, a->hooks_from_launch_tree, a->allows_daemon_pty_continuation};
}

// All three variables must be set, which resolve ensures. The session store can only narrow the
// answer: if it is absent, unreadable or does not hold the session, the variables are believed.
Result<Route> environment_route(std::string_view provider, const RoutingInputs& in) {
  LaunchEnvironment env{fs::path(*in.inbox), *in.session_id, *in.launch_id};
  // A variable pointing anywhere else would let any process that can set
  // an agent's environment make the emitter create and chmod folders there.
  const bool inbox_shaped =
      env.inbox.filename() == "inbox" && env.inbox.parent_path().filename() == "agent-events";
  if (!env.inbox.is_absolute() || !inbox_shaped || !domain::safe_identifier(env.session_id, 256) ||
      !domain::safe_identifier(env.launch_id, 64))
    return fail("invalid_partial_launch_context");
  const Route launch{Route::Kind::launch, env};
  auto data_dir = grandparent(env.inbox);
  if (!data_dir || !regular_file(*data_dir / "sessions.sqlite3")) return launch;
  std::optional<Session> session;
  {
    auto reader = detail::SessionReader::open(*data_dir / "sessions.sqlite3");
    if (!reader) return launch;
    auto doc = reader->session_document(env.session_id);
    if (!doc || !*doc) return launch;
    session = parse_session(**doc);
    if (!session) return launch;
  }
  if (session->launch_id != env.launch_id || session->details.archived ||
      session->details.provider_id != std::optional<std::string>(provider))
    return Route{};
  const AgentFacts f = facts(provider);
  if (!f.tree || !live(*session) || !session->pid || !session->details.physical_start_key)
    return launch;
  auto chain = walk_ancestors(*in.processes);
  if (!chain) return std::unexpected(chain.error());
  return owns_inherited_launch(*chain, *session, env.launch_id, provider, f.continuation,
                               *in.processes)
             ? launch
             : Route{};
}

// An ancestor that is a session's recorded process decides at once; the identity in the payload is
// tried only when no ancestor matches. An identity that is absent or malformed is ignored, and the
// process match still goes ahead.
Result<Route> hint_route(std::string_view provider, std::string_view revision,
                         const json::Value& payload, const RoutingInputs& in) {
  auto data_dir = hinted_directory(in);
  if (!data_dir || !regular_file(*data_dir / "sessions.sqlite3")) return Route{};
  auto chain = walk_ancestors(*in.processes);
  if (!chain) return std::unexpected(chain.error());
  const AgentFacts f = facts(provider);
  std::optional<std::string> hint;
  if (const json::Value* v = payload.find(f.identity_field);
      v && v->is_string() && domain::safe_identifier(v->as_string(), 256))
    hint = v->as_string();

  for (int pass = 0; pass < in.passes; ++pass) {
    std::vector<Session> candidates;
    {
      // Opened anew on each pass, so a later pass sees sessions written during the pause.
      auto reader = detail::SessionReader::open(*data_dir / "sessions.sqlite3");
      if (!reader) return std::unexpected(reader.error());
      auto docs = reader->live_candidates(provider);
      if (!docs) return std::unexpected(docs.error());
      if (hint) {
        auto more = reader->identity_candidates(provider, *hint);
        if (!more) return std::unexpected(more.error());
        docs->insert(docs->end(), more->begin(), more->end());
      }
      std::set<std::string> ids;
      for (const auto& d : *docs) {
        auto s = json::from_bytes<Session>(d);
        if (!s) return fail(s.error().text());
        // Both queries may return the same session; keeping only the first document stops it from
        // counting as two owners below.
        if (ids.insert(s->session_id).second) candidates.push_back(std::move(*s));
      }
    }
    std::erase_if(candidates, [&](const Session& s) {
      return s.details.provider_id != std::optional<std::string>(provider) ||
             s.details.integration_revision != std::optional<std::string>(revision) ||
             !s.details.integration_enabled || s.details.archived;
    });

    for (std::size_t i = 0; i < chain->processes.size(); ++i) {
      const Process& p = chain->processes[i];
      const Session* owner = nullptr;
      int owners = 0;
      for (const Session& s : candidates) {
        if (s.pid == p.pid && s.details.physical_start_key == p.start_key && live(s)) {
          owner = &s;
          ++owners;
        }
      }
      if (owners > 1) return fail("ambiguous_launch_route");
      if (owners == 0) continue;
      // The chain was read before the first pass and may have aged during the pauses, so the
      // process is checked again before it decides the route.
      auto again = in.processes->process(p.pid);
      if (!again || !same_process(*again, p)) return fail("hook_ancestor_changed");
      if (!f.tree || chain_belongs_to_root(chain->processes, i, f.continuation, *in.processes))
        return Route{Route::Kind::launch, context(*data_dir, *owner)};
      return Route{};
    }

    if (hint) {
      const Session* owner = nullptr;
      int owners = 0;
      for (const Session& s : candidates) {
        if (s.details.verified && s.details.provider_session_id == hint) {
          owner = &s;
          ++owners;
        }
      }
      if (owners > 1) return fail("ambiguous_verified_route_identity");
      if (owners == 1) return Route{Route::Kind::launch, context(*data_dir, *owner)};
    }

    // Another pass is worth it only while a live candidate is still unverified, since its identity
    // may yet arrive.
    const bool waiting = std::ranges::any_of(
        candidates, [](const Session& s) { return live(s) && !s.details.verified; });
    if (!waiting) return Route{};
    // There is no pause after the last pass: with passes at 3 there are at most two.
    if (pass + 1 < in.passes) std::this_thread::sleep_for(in.pause);
  }
  return Route{Route::Kind::no_match, {}};
}

}  // namespace

Result<Route> resolve(std::string_view provider, std::string_view revision,
                      const json::Value& payload, const RoutingInputs& inputs) {
  // It is all three variables or none. A partial set is an error, because falling back to the hint
  // could send the hook to another launch than the one the set variables name.
  const int set = (inputs.inbox ? 1 : 0) + (inputs.session_id ? 1 : 0) + (inputs.launch_id ? 1 : 0);
  if (set == 3) return environment_route(provider, inputs);
  if (set != 0) return fail("invalid_partial_launch_context");
  return hint_route(provider, revision, payload, inputs);
}

}  // namespace tarv::providers
