#include "tarv/providers/agent_check.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>

#include "tarv/json/parse.hpp"
#include "tarv/platform/spawn_signals.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/cli_resolution.hpp"
#include "tarv/providers/hook_config.hpp"

extern char** environ;

namespace tarv::providers {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct CliFacts {
  std::string install;
  std::string hint;
  std::optional<std::vector<std::string>> status_args;
  std::optional<std::vector<std::string>> login_args;
  std::optional<std::string> signed_out_note;
};

CliFacts cli_facts(std::string_view id) {
  // The vendors' published one-line installers, shown for the user to run.
  if (id == "claude-code")
    return {"curl -fsSL https://claude.ai/install.sh | bash", "",
            std::vector<std::string>{"auth", "status"}, std::vector<std::string>{"auth", "login"},
            std::nullopt};
  if (id == "codex")
    return {"curl -fsSL https://chatgpt.com/codex/install.sh | sh", "",
            std::vector<std::string>{"login", "status"}, std::vector<std::string>{"login"},
            "如果 Codex 用的是你自己配置的模型服务，这里也会显示未登录，可以不用登录。"};
  if (id == "kimi-code")
    return {"curl -LsSf https://code.kimi.com/install.sh | bash",
            "Kimi Code 没有命令行的登录状态命令；打开后用 /status 查看，或运行 kimi login 登录。",
            std::nullopt, std::vector<std::string>{"login"}, std::nullopt};
  if (id == "pi")
    return {"curl -fsSL https://pi.dev/install.sh | sh",
            "Pi 在它自己的界面里登录：新建 Pi 会话后输入 /login。", std::nullopt, std::nullopt,
            std::nullopt};
  if (id == "qoder")
    return {"curl -fsSL https://qoder.com/install | bash",
            "Qoder 没有命令行的登录状态命令；打开后用 /status 查看，或运行 qodercli login 登录。",
            std::nullopt, std::vector<std::string>{"login"}, std::nullopt};
  if (id == "antigravity")
    return {"curl -fsSL https://antigravity.google/install.sh | bash",
            "Antigravity 第一次运行时会打开浏览器登录；在 agy 里用 /logout 退出。", std::nullopt,
            std::nullopt, std::nullopt};
  return {"curl -fsSL https://codebuddy.ai/install.sh | bash",
          "CodeBuddy Code 没有命令行的登录或状态检查命令；打开后在会话内用 /login 登录，用 /status "
          "查看状态。",
          std::nullopt, std::nullopt, std::nullopt};
}

std::string shell_word(const std::string& path) {
  const bool plain = !path.empty() && std::ranges::all_of(path, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+:@").find(c) != std::string_view::npos;
  });
  if (plain) return path;
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The login status reader of claude-code: {"loggedIn": bool, "authMethod": ...}.
std::optional<std::pair<bool, std::optional<std::string>>> read_claude_status(
    std::string_view out) {
  const auto b = out.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::nullopt;
  auto doc = json::parse(out.substr(b, out.find_last_not_of(" \t\r\n") + 1 - b));
  if (!doc) return std::nullopt;
  const json::Value* logged = doc->find("loggedIn");
  if (!logged || !logged->is_bool()) return std::nullopt;
  std::optional<std::string> detail;
  const json::Value* method = doc->find("authMethod");
  if (logged->as_bool() && method && method->is_string() && method->as_string() != "none")
    detail = "登录方式：" + method->as_string();
  return std::pair{logged->as_bool(), detail};
}

}  // namespace

Result<CheckOutput> run(const fs::path& program, const std::vector<std::string>& args,
                        std::chrono::seconds limit, ExecutionEnvironment* environment,
                        std::size_t stream_limit) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    const auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  if (environment) env = environment->apply(std::move(env));
  env["NO_COLOR"] = "1";
  for (const char* name : {"TARV_VEZU_SESSION_ID", "TARV_VEZU_LAUNCH_ID",
                           "TARV_VEZU_AGENT_EVENT_INBOX", "TARV_VEZU_HOOK_EMITTER"})
    env.erase(name);
  std::vector<std::string> env_store;
  for (const auto& [k, v] : env) env_store.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_store{program.string()};
  argv_store.insert(argv_store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return fail("agent_check_start_failed");
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return fail("agent_check_start_failed");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute())
    posix_spawn_file_actions_addchdir_np(&fa, home);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  platform::spawn_with_default_signals(attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return fail("agent_check_start_failed");
  }
  CheckOutput result;
  std::string* bufs[2] = {&result.out, &result.err};
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  int open_streams = 2;
  while (open_streams > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 100))) < 0 &&
        errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char chunk[8192];
      const auto n = ::read(fds[i].fd, chunk, sizeof chunk);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_streams;
        continue;
      }
      // Output past the limit is read and dropped so the program never blocks.
      const std::size_t room = stream_limit - std::min(stream_limit, bufs[i]->size());
      bufs[i]->append(chunk, std::min(room, static_cast<std::size_t>(n)));
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) ::close(f.fd);
  int status = 0;
  if (timed_out) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return fail("agent_check_timeout");
  }
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Helpers the program left behind in its group go with it.
  ::kill(-pid, SIGKILL);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? static_cast<std::uint8_t>(WEXITSTATUS(status)) : 0;
  return result;
}

std::optional<std::string> first_line(std::string_view a, std::string_view b) {
  for (std::string_view text : {a, b}) {
    std::size_t start = 0;
    while (start <= text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (line.ends_with('\r')) line.remove_suffix(1);
      std::string clean;
      for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == 0x1b) {
          if (i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() &&
                   !((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= 'a' && line[i] <= 'z')))
              ++i;
          } else {
            ++i;
          }
          continue;
        }
        if (c < 0x20 || c == 0x7f) continue;
        if (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(line[i + 1]) <= 0x9f) {
          ++i;
          continue;
        }
        clean += line[i];
      }
      const auto b = clean.find_first_not_of(" \t");
      if (b != std::string::npos) {
        clean = clean.substr(b, clean.find_last_not_of(" \t") + 1 - b);
        // Cut at 120 characters (UTF-8 sequences counted once).
        std::size_t chars = 0, at = 0;
        while (at < clean.size() && chars < 120) {
          ++chars;
          ++at;
          while (at < clean.size() && (static_cast<unsigned char>(clean[at]) & 0xc0) == 0x80) ++at;
        }
        if (at < clean.size()) clean = clean.substr(0, at) + "\xE2\x80\xA6";
        return clean;
      }
      start = end + 1;
    }
  }
  return std::nullopt;
}

std::string failed(const CheckOutput& o) {
  std::string base = o.exited ? "退出码 " + std::to_string(o.code) : std::string("被系统结束");
  if (auto line = first_line(o.err, o.out)) return base + "\xEF\xBC\x9A" + *line;
  return base;
}

std::string problem(std::string_view error) {
  if (error == "agent_check_start_failed") return "无法启动这个程序";
  if (error == "agent_check_timeout") return "没有在时限内回应";
  return std::string(error);
}

std::vector<std::string> applicable_version_notes(std::string_view provider,
                                                  const std::array<std::uint64_t, 3>& v) {
  std::vector<std::string> out;
  const json::Value* providers = manifest().find("providers");
  const json::Value* entry = providers ? providers->find(provider) : nullptr;
  const json::Value* notes = entry ? entry->find("version_notes") : nullptr;
  if (!notes || !notes->is_array()) return out;
  for (const auto& n : notes->as_array()) {
    const json::Value* below = n.find("below");
    const json::Value* note = n.find("note");
    if (!below || !below->is_string() || !note || !note->is_string()) continue;
    auto limit = parse_version(below->as_string());
    if (limit && *limit > v) out.push_back(note->as_string());
  }
  return out;
}

protocol::AgentStatus check(const Agent& agent, std::string title,
                            const std::optional<fs::path>& program,
                            ExecutionEnvironment* environment) {
  const CliFacts facts = cli_facts(agent.id);
  protocol::AgentStatus s;
  s.provider_id = agent.id;
  s.title = std::move(title);
  s.installed = program.has_value();
  s.login = protocol::Login::Unchecked;
  s.install_command = facts.install;
  s.hint = facts.hint;
  s.signed_out_note = facts.signed_out_note;
  if (!program) return s;
  s.executable = program->string();
  if (facts.login_args) {
    std::string command = shell_word(program->string());
    for (const auto& a : *facts.login_args) command += " " + a;
    s.login_command = command;
  }
  auto version = run(*program, {"--version"}, 6s, environment);
  if (!version) {
    s.version_problem = problem(version.error());
  } else if (version->exited && version->code == 0) {
    s.version = first_line(version->out, version->err);
    if (!s.version) s.version_problem = "--version 没有输出";
  } else {
    s.version_problem = failed(*version);
  }
  if (s.version) {
    std::string token;
    std::optional<Version> detected;
    auto consider = [&] {
      std::string_view t = token;
      while (t.starts_with('v')) t.remove_prefix(1);
      if (!detected && !t.empty()) detected = parse_version(t);
      token.clear();
    };
    for (char c : *s.version) {
      if (c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')')
        consider();
      else
        token += c;
    }
    consider();
    if (detected) {
      auto notes = applicable_version_notes(agent.id, *detected);
      if (!notes.empty()) {
        std::string joined;
        for (const auto& n : notes) joined += (joined.empty() ? "" : "\xEF\xBC\x9B") + n;
        s.version_note = joined;
      }
    }
  }
  if (facts.status_args) {
    auto status = run(*program, *facts.status_args, 12s, environment);
    if (!status) {
      s.login = protocol::Login::Unknown;
      s.login_detail = problem(status.error());
    } else {
      auto verdict = agent.id == "claude-code" ? read_claude_status(status->out) : std::nullopt;
      if (verdict) {
        s.login = verdict->first ? protocol::Login::SignedIn : protocol::Login::SignedOut;
        if (verdict->first) s.login_detail = verdict->second;
      } else if (status->exited && (status->code == 0 || status->code == 1)) {
        s.login = status->code == 0 ? protocol::Login::SignedIn : protocol::Login::SignedOut;
        s.login_detail = first_line(status->out, status->err);
      } else {
        s.login = protocol::Login::Unknown;
        s.login_detail = failed(*status);
      }
    }
  }
  return s;
}

Result<protocol::AgentCheckResult> AgentChecker::check_all(bool refresh_environment,
                                                           ExecutionEnvironment* environment,
                                                           const StoredLauncher& stored) {
  if (running_.exchange(true)) return fail("agent_check_busy");
  // Cleared on every way out, error and exception included.
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{running_};

  protocol::SearchEnvironment where{"inherited", std::nullopt, std::nullopt};
  if (environment) {
    if (refresh_environment)
      environment->read_shell(10s);
    else
      (void)environment->current();
    const auto st = environment->status();
    where = {st.status, st.shell, st.failure};
  }
  const SearchContext context = [&] {
    SearchContext c = SearchContext::from_process();
    if (environment) c.path = environment->current().path;
    return c;
  }();
  std::vector<std::future<protocol::AgentStatus>> pending;
  for (const Agent& a : agents()) {
    auto def = definition(a.id);
    if (!def) return std::unexpected(def.error());
    // The catalogue never carries a pinned path: it lives on the stored
    // launcher, and only there.
    if (stored)
      if (auto mine = stored(a.id)) def->cli_path = mine->cli_path;
    auto program = launcher_executable(*def, context);
    std::optional<std::string> chosen;
    if (def->cli_path && def->provider_id) chosen = def->cli_path;
    pending.push_back(std::async(std::launch::async, [&a, title = def->title, program, chosen,
                                                      environment, home = context.home] {
      auto s = check(a, title, program, environment);
      if (chosen) {
        s.cli_path = chosen;
        auto verdict = chosen_cli(*chosen, home);
        if (auto* reason = std::get_if<std::string>(&verdict)) s.path_problem = *reason;
      }
      return s;
    }));
  }
  protocol::AgentCheckResult result;
  for (auto& f : pending) {
    try {
      result.checks.push_back(f.get());
    } catch (...) {
      return fail("agent_check_failed");
    }
  }
  result.environment = where;
  return result;
}

}  // namespace tarv::providers
