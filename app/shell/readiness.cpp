/*
 * Keeps one application-wide record of the last check and words it for display. run_check marks
 * the record running, makes the service call in the background and leaves a task waiting for the
 * result, which apply_result then stores. The refresh functions decide whether to start a check
 * and whether it asks for a fresh environment. The running flag keeps two checks from overlapping,
 * so a started check has to end in apply_result, even when it fails.
 */
#include "shell/readiness.hpp"

#include <cmath>
#include <utility>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::readiness {
namespace {

using CheckResult = client::Result<protocol::AgentCheckResult>;

void erase_all(std::string& text, std::string_view what) {
  // An empty `what` would match at the same position forever, since erasing nothing never shortens
  // the text.
  if (what.empty()) return;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
    text.erase(at, what.size());
}

// The tasks waiting for check results, owned by the application rather
// than detached: a check still running when the application ends is
// cancelled with it instead of answering into a loop that is gone.
struct CheckTasks {
  tasks::Tasks list;
};

Readiness& record(ui::App& app) {
  if (!app.try_global<Readiness>()) app.set_global(Readiness{});
  return app.global<Readiness>();
}

ui::Task<> await_result(ui::App* app, runtime::Receiver<CheckResult> rx) {
  auto got = co_await rx.recv();
  // A closed channel becomes a failed result, so the record still leaves its running state;
  // otherwise no later check could start.
  CheckResult result = got ? std::move(*got) : client::fail("后台结果通道已关闭");
  app->update_global<Readiness>(
      [&](Readiness& r) { apply_result(r, result, app->clock().now_ms()); });
}

}  // namespace

std::string AgentCheck::summary() const {
  if (!installed) return "未安装";
  std::string version_part = "版本未知";
  if (version) {
    const std::string& name = title.empty() ? provider_id : title;
    std::string rest = *version;
    // The bracketed name goes first, since erasing the bare name alone would leave "()" behind.
    // With the name "X", "2.1 (X)" is cut and trimmed to "2.1"; a version that is nothing but the
    // name is shown unchanged.
    erase_all(rest, "(" + name + ")");
    erase_all(rest, name);
    std::string trimmed(text::trim_white_space(rest));
    version_part = "版本 " + (trimmed.empty() ? *version : trimmed);
  }
  std::string_view login_part;
  switch (login) {
    case protocol::Login::SignedIn: login_part = "已登录"; break;
    case protocol::Login::SignedOut: login_part = "未登录"; break;
    case protocol::Login::Unknown: login_part = "无法确认登录"; break;
    case protocol::Login::Unchecked: login_part = "登录状态在 Agent 里查看"; break;
  }
  return version_part + " · " + std::string(login_part);
}

std::optional<std::string> AgentCheck::problem() const {
  if (!installed) return std::nullopt;
  std::vector<std::string> items;
  if (version_problem) items.push_back("--version：" + *version_problem);
  // The detail is used only for an Unknown login; being signed out shows in summary() and is not
  // listed here.
  if (login == protocol::Login::Unknown && login_detail)
    items.push_back("登录状态：" + *login_detail);
  if (items.empty()) return std::nullopt;
  std::string out = items.front();
  for (std::size_t i = 1; i < items.size(); ++i) out += "；" + items[i];
  return out;
}

std::optional<std::string> Environment::fallback_note() const {
  if (source != "builtin") return std::nullopt;
  const std::string name = shell.value_or("登录 Shell");
  const std::string why = reason.value_or("");
  std::string text;
  if (why == "timeout")
    text = "读取超过 10 秒";
  else if (why == "no_output")
    text = "Shell 配置没有正常结束";
  else if (why == "empty_path")
    text = "Shell 里的 PATH 是空的";
  else if (why == "spawn_error")
    text = name + " 没能启动";
  else if (why == "shell_missing")
    text = "找不到 " + name;
  else if (why == "unsupported_shell")
    text = "暂不支持 " + name;
  else
    text = "原因未知";
  return "没有读到你的 Shell 环境（" + text + "），只在内置目录里找过。";
}

Check service_check(std::shared_ptr<client::CoreClient> client) {
  return [client = std::move(client)](bool refresh_environment) -> CheckResult {
    // Tested when the check runs, so a missing client ends as an ordinary failed result.
    if (!client) return client::fail("后台尚未连接");
    return client->call<client::AgentCheck>(
        protocol::AgentCheckParams{.refresh_environment = refresh_environment});
  };
}

// A failure changes only the running flag, the time and the error: the earlier checks, `loaded`
// and `generation` stay, so the last good answer remains readable. Because the time is stamped on
// failure too, a failed check also counts for the age rule in due_on_activate.
void apply_result(Readiness& r, const CheckResult& result, double now_ms) {
  r.running = false;
  r.checked_at = now_ms;
  if (!result) {
    const auto& rpc = result.error().rpc();
    const bool busy = rpc && protocol::Refusal::of(rpc->message) ==
                                 protocol::Refusal(protocol::Refusal::AgentCheckBusy);
    r.error = busy ? std::string("上一次检查还没有结束。")
                   : "没能检查本机 Agent：" + result.error().render();
    return;
  }
  r.checks.clear();
  for (const auto& status : result->checks) r.checks.emplace_back(status);
  r.environment.reset();
  if (result->environment) r.environment.emplace(*result->environment);
  r.loaded = true;
  r.error.reset();
  ++r.generation;
}

void run_check(Check check, bool refresh_environment, ui::App& app) {
  record(app);
  bool start = false;
  app.update_global<Readiness>([&](Readiness& r) {
    if (r.running) return;
    r.running = true;
    // Cleared at the start rather than on completion, so a mark_stale made while the check runs
    // survives its result.
    r.stale = false;
    start = true;
  });
  if (!start) return;
  auto rx = runtime::background(app.executor(), [check = std::move(check), refresh_environment] {
    return check(refresh_environment);
  });
  if (!rx) {
    // No thread for the call: a failed check like any other.
    app.update_global<Readiness>(
        [&](Readiness& rec) { apply_result(rec, client::fail(rx.error()), app.clock().now_ms()); });
    return;
  }
  if (!app.try_global<CheckTasks>()) app.set_global(CheckTasks{});
  app.global<CheckTasks>().list.push_on(app.executor(), await_result(&app, std::move(*rx)));
}

void run_check(std::shared_ptr<client::CoreClient> client, bool refresh_environment, ui::App& app) {
  run_check(service_check(std::move(client)), refresh_environment, app);
}

void refresh(Check check, ui::App& app) {
  const auto* r = get(app);
  if (!r) return;
  // Until a first check has succeeded `loaded` is false, so this repeats the first check without
  // asking for a fresh environment.
  run_check(std::move(check), r->loaded, app);
}

void refresh(std::shared_ptr<client::CoreClient> client, ui::App& app) {
  refresh(service_check(std::move(client)), app);
}

void check_unless_fresh(std::shared_ptr<client::CoreClient> client, ui::App& app) {
  const auto* r = get(app);
  if (r && r->loaded && !r->stale) return;
  if (r && r->loaded)
    refresh(std::move(client), app);
  else
    run_check(std::move(client), false, app);
}

// The order matters: a running check blocks even a forced one, and a stale mark counts only under
// `force`. Age is in whole seconds, so 4,999 ms gives 4 and is too recent, while 5,000 ms gives 5
// and is due.
bool due_on_activate(const Readiness& r, bool force, double now_ms) {
  if (r.running) return false;
  if (force && r.stale) return true;
  if (!r.checked_at) return true;
  const auto whole_seconds = std::floor((now_ms - *r.checked_at) / 1000.0);
  return whole_seconds > 4;
}

void refresh_on_activate(Check check, bool force, ui::App& app) {
  const auto* r = get(app);
  // With no record yet there is no age to test, and the check starts at once.
  if (r && !due_on_activate(*r, force, app.clock().now_ms())) return;
  run_check(std::move(check), true, app);
}

void refresh_on_activate(std::shared_ptr<client::CoreClient> client, bool force, ui::App& app) {
  refresh_on_activate(service_check(std::move(client)), force, app);
}

void mark_stale(ui::App& app) {
  record(app);
  app.update_global<Readiness>([](Readiness& r) { r.stale = true; });
}

const Readiness* get(ui::App& app) { return app.try_global<Readiness>(); }

}  // namespace tarv::readiness

namespace tarv::readiness {

bool wanted_on_activation(const Readiness& r) {
  if (r.stale || !r.loaded) return true;
  // Unknown and Unchecked logins do not count, so a login that cannot be determined is no reason
  // by itself to ask again.
  for (const auto& c : r.checks)
    if (!c.installed || c.path_problem || c.login == protocol::Login::SignedOut) return true;
  return false;
}

std::vector<std::string> agent_names(const Readiness& r) {
  std::vector<std::string> out;
  for (const auto& c : r.checks) out.push_back(c.provider_id);
  return out;
}

}  // namespace tarv::readiness
