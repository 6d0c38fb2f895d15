/*
 * Starts an agent executable as a private stdio server for one question, talks newline-delimited
 * JSON to it, and checks the answer before handing it on. official_rpc is the shared path: it
 * builds the environment, spawns the child, performs the initialize handshake, sends the caller's
 * method and waits for its reply, with guards that kill the child and restore the signal mask on
 * return. read_title and codex_trust_query are thin layers that build params and judge the result.
 * Failures come back as short string codes, not exceptions.
 */
#include "tarv/providers/codex_app_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "tarv/domain/title_text.hpp"
#include "tarv/json/parse.hpp"
#include "tarv/json/write.hpp"
#include "tarv/platform/spawn_signals.hpp"
#include "tarv/providers/payload.hpp"

extern char** environ;

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

// Owns the server process and the parent's pipe ends for one exchange. The group kill relies on
// the child having been spawned as leader of its own process group, and the wait afterwards keeps
// it from staying behind as a zombie.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
  ~Child() {
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    // The guard matters because kill(-1) would signal every process the user may signal, so an
    // unset pid must not get past here.
    if (pid > 0) {
      // Whatever the exchange's outcome, the server and its group go.
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
};

// One message is one line. A pipe may accept only part of the text, so the loop drops what was
// written and sends the rest.
Result<void> write_line(int fd, const json::Value& message) {
  std::string line = json::write(message) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const auto n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool set(const std::atomic<bool>* flag) { return flag && flag->load(); }

// A server that dies before reading would make a write raise SIGPIPE and
// end the whole service; the signal is held back for this thread and a
// pending one discarded, so the write fails with EPIPE instead.
class SigpipeHeld {
 public:
  // Notes whether a SIGPIPE was already pending, so that the destructor can tell the caller's
  // signal from one raised during the exchange.
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeHeld() {
    sigset_t pending;
    sigpending(&pending);
    // The drain has to come before the old mask is restored, since unblocking with the signal
    // still pending would deliver it. The zero timeout keeps the wait from blocking.
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      timespec none{0, 0};
      sigtimedwait(&pipe_, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_{}, old_{};
  bool was_pending_ = false;
};

}  // namespace

Result<json::Value> official_rpc(const fs::path& executable, const fs::path& cwd,
                                 std::string_view method, const json::Value& params,
                                 const std::atomic<bool>* cancel_a,
                                 const std::atomic<bool>* cancel_b,
                                 ExecutionEnvironment* environment, RpcLimits limits) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    if (const auto eq = kv.find('='); eq != std::string::npos)
      env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  if (environment) env = environment->apply(std::move(env));
  // envp holds raw pointers into these strings, so the vector is filled completely first; growing
  // it later could move the strings and leave the pointers dangling.
  std::vector<std::string> env_store;
  for (const auto& [k, v] : env) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = executable.string(), a1 = "app-server", a2 = "--stdio";
  char* argv[] = {exe.data(), a1.data(), a2.data(), nullptr};

  int to_child[2], from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) return fail("metadata_input_unavailable");
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return fail("metadata_output_unavailable");
  }
  // The actions run in the child before the exec: pipes onto stdin and stdout, stderr discarded,
  // then the change to cwd. dup2 leaves descriptors 0 and 1 without close-on-exec, while the
  // original pipe ends close by themselves.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&fa, from_child[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  platform::spawn_with_default_signals(attr, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered after the child's own pid, which is what ~Child signals.
  posix_spawnattr_setpgroup(&attr, 0);
  // Declared before child, so it is destroyed after it and covers each write to the pipe.
  SigpipeHeld held;
  Child child;
  const int rc = ::posix_spawn(&child.pid, exe.c_str(), &fa, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(to_child[0]);
  ::close(from_child[1]);
  // The child's ends were just closed here, so end of file on child.out can be seen once the
  // server side is gone. Both remaining ends are handed to child before rc is checked, which
  // closes them on the failure path too.
  child.in = to_child[1];
  child.out = from_child[0];
  if (rc != 0) {
    // posix_spawn leaves the pid unspecified when it fails, so it is reset before the destructor
    // looks at it.
    child.pid = -1;
    return fail("metadata_server_unavailable");
  }

  // One deadline spans the handshake and the request together, not each reply.
  const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
  std::string buffer;
  std::size_t total = 0;
  bool closed = false;
  // Returns the reply with the given id. buffer, total and closed live outside the lambda, so
  // bytes read past the first reply are still there for the second call. Cancellation and deadline
  // are tested on each pass, even while complete lines are waiting.
  auto await = [&](std::uint64_t id) -> Result<json::Value> {
    for (;;) {
      if (set(cancel_a) || set(cancel_b)) return fail("metadata_cancelled");
      if (std::chrono::steady_clock::now() >= deadline) return fail("metadata_timeout");
      const auto nl = buffer.find('\n');
      if (nl == std::string::npos) {
        // Reported only when no complete line is left, so replies sent just before the server
        // exits are still used. A last line without a newline is dropped.
        if (closed) return fail("metadata_stream_closed");
        pollfd p{child.out, POLLIN, 0};
        // The short wait bounds how late a cancel flag or the deadline is noticed, about 25 ms on
        // a quiet stream.
        if (::poll(&p, 1, 25) <= 0) continue;
        char chunk[4096];
        const auto n = ::read(child.out, chunk, sizeof chunk);
        if (n < 0 && errno != EINTR) return fail("metadata_stream_failed");
        if (n == 0) closed = true;
        if (n > 0) {
          total += static_cast<std::size_t>(n);
          // The budget counts all output of the exchange, skipped messages included, and so also
          // limits how far buffer can grow.
          if (total > limits.output_budget) return fail("metadata_output_budget");
          buffer.append(chunk, static_cast<std::size_t>(n));
        }
        continue;
      }
      const std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      auto message = json::parse(line);
      if (!message) return fail("metadata_invalid_json");
      const json::Value* mid = message->find("id");
      // An id together with a method is a request from the server, which this client does not
      // answer. A method alone is a notification and is skipped, as are replies with another id.
      if (message->find("method") && mid) return fail("metadata_unexpected_server_request");
      if (mid && mid->kind() == json::Kind::U64 && mid->as_u64() == id) {
        if (message->find("error")) return fail("metadata_rpc_rejected");
        return std::move(*message);
      }
    }
  };

  json::Object client;
  client.set("name", json::Value("TARV"));
  client.set("version", json::Value("1"));
  json::Object init_params;
  init_params.set("clientInfo", json::Value(std::move(client)));
  json::Object init;
  init.set("id", json::Value(1));
  init.set("method", json::Value("initialize"));
  init.set("params", json::Value(std::move(init_params)));
  if (auto w = write_line(child.in, json::Value(std::move(init))); !w)
    return std::unexpected(w.error());
  // Only the success of the handshake matters, so the content of the reply is discarded. The
  // initialized notification must follow it and has no id, hence no wait after it.
  if (auto first = await(1); !first) return std::unexpected(first.error());
  json::Object initialized;
  initialized.set("method", json::Value("initialized"));
  initialized.set("params", json::Value(json::Object{}));
  if (auto w = write_line(child.in, json::Value(std::move(initialized))); !w)
    return std::unexpected(w.error());
  json::Object request;
  request.set("id", json::Value(2));
  request.set("method", json::Value(method));
  request.set("params", params);
  if (auto w = write_line(child.in, json::Value(std::move(request))); !w)
    return std::unexpected(w.error());
  return await(2);
}

// Works on the text of the path alone, so symbolic links are not resolved. For example
// /a/./b/../c/ becomes /a/c, while /../a is refused because it climbs above the root.
Result<fs::path> normalized(const fs::path& path) {
  if (!path.is_absolute()) return fail("metadata_cwd_not_absolute");
  fs::path out = path.root_path();
  for (const auto& part : path.relative_path()) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (out == out.root_path()) return fail("invalid_metadata_cwd");
      out = out.parent_path();
      continue;
    }
    out /= part;
  }
  return out;
}

// Has three outcomes: a title, an empty optional when the thread is known to have no name, and an
// error when nothing can be concluded.
Result<std::optional<std::string>> read_title(const MetadataTarget& t,
                                              const std::atomic<bool>* cancel,
                                              const std::atomic<bool>* stop,
                                              ExecutionEnvironment* environment) {
  json::Object params;
  params.set("threadId", json::Value(t.provider_session_id));
  params.set("includeTurns", json::Value(false));
  auto answer = official_rpc(t.executable, t.cwd, "thread/read", json::Value(std::move(params)),
                             cancel, stop, environment);
  if (!answer) return std::unexpected(answer.error());
  const json::Value* id = answer->find("id");
  if (!id || id->kind() != json::Kind::U64 || id->as_u64() != 2 || answer->find("error"))
    return fail("invalid_official_summary");
  const json::Value* result = answer->find("result");
  const json::Value* thread = result ? result->find("thread") : nullptr;
  if (!thread) return fail("missing_official_summary");
  const json::Value* tid = thread->find("id");
  const json::Value* ephemeral = thread->find("ephemeral");
  // The thread must repeat the requested id and state explicitly that it is not ephemeral; a
  // missing flag is refused just like a true one.
  if (!tid || !tid->is_string() || tid->as_string() != t.provider_session_id || !ephemeral ||
      !ephemeral->is_bool() || ephemeral->as_bool())
    return fail("official_summary_identity_mismatch");
  const json::Value* cwd = thread->find("cwd");
  if (!cwd || !cwd->is_string()) return fail("missing_summary_cwd");
  auto theirs = normalized(cwd->as_string());
  if (!theirs) return std::unexpected(theirs.error());
  auto ours = normalized(t.cwd);
  if (!ours) return std::unexpected(ours.error());
  if (*theirs != *ours) return fail("official_summary_workspace_mismatch");
  const json::Value* name = thread->find("name");
  // A missing name is an error, whereas null or blank text means untitled.
  if (!name) return fail("official_title_unknown");
  if (name->is_null()) return std::optional<std::string>{};
  if (!name->is_string()) return fail("official_title_unknown");
  if (!non_blank(name->as_string())) return std::optional<std::string>{};
  auto title = domain::normalize_title(name->as_string());
  if (!title) return fail("unsafe_official_title");
  return std::optional<std::string>{std::move(*title)};
}

// Writing the fields as a JSON array keeps their borders apart: "ab","c" and "a","bc" give
// different keys, which plain joining would not.
std::string target_key(const MetadataTarget& t) {
  json::Array key;
  for (const std::string* s : {&t.session_id, &t.launch_id, &t.provider_session_id,
                               &t.integration_revision, &t.cwd, &t.executable})
    key.emplace_back(*s);
  return json::write(json::Value(std::move(key)));
}

Result<std::vector<HookTrustRecord>> codex_trust_query(const fs::path& executable,
                                                       const fs::path& config_dir,
                                                       ExecutionEnvironment* environment) {
  // The server runs in, and is asked about, the directory that holds config_dir: /w/p/conf gives
  // /w/p. No cancel flags are passed, so only the limits of official_rpc bound the wait.
  const fs::path work = config_dir.has_parent_path() ? config_dir.parent_path() : config_dir;
  json::Object params;
  params.set("cwds", json::Value(json::Array{json::Value(work.string())}));
  auto answer = official_rpc(executable, work, "hooks/list", json::Value(std::move(params)),
                             nullptr, nullptr, environment);
  if (!answer) return std::unexpected(answer.error());
  const json::Value* result = answer->find("result");
  const json::Value* data = result ? result->find("data") : nullptr;
  if (!data || !data->is_array()) return fail("invalid_hook_inspection_response");
  return trust_records(*result);
}

}  // namespace tarv::providers
