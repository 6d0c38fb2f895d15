#pragma once
// What the window does with the service as a whole and with itself:
// restarting the service, switching an outdated one for a fresh copy,
// closing the window (which never stops sessions) and quitting together
// with the service. It owns whether such an operation is under way, the
// close prompts' flags and the tasks that wait for the service; the window
// lends it its client, its session list, the service's last report, its
// status line, the documents' state and the steps of a new connection.

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/background.hpp"
#include "shell/core_health.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/window.hpp"
#include "window/core_restart.hpp"

namespace tarv::app::window {

// What the restart and quit prompts count.
struct ServiceCounts {
  std::uint64_t running = 0;
  std::uint64_t resumable = 0;
  std::uint64_t stale = 0;
};
// The service knows its live sessions (archived ones and ones the window
// has not listed yet too), so its last report is taken whole when there is
// one; the window's list stands in only before the service answered.
ServiceCounts service_counts(const std::vector<protocol::Session>& sessions,
                             const std::optional<protocol::CoreStatusResult>& reported);
// The sessions closing the window leaves running in the background.
std::size_t running_unarchived(const std::vector<protocol::Session>& sessions);
// Why quitting must wait for the open documents, if it must.
std::optional<std::string> quit_refusal(bool saving, bool unsaved);

inline constexpr std::string_view service_busy_text = "正在处理后台服务操作，请稍候。";
inline constexpr std::string_view quitting_text = "正在停止后台服务并退出…";

class ServiceControl {
 public:
  // What the documents say about closing: whether the window may close
  // now, and the status that says why not. `done` closes (true) or keeps
  // the window with its status, once the documents' own prompt is answered.
  struct DocumentsCheck {
    bool allow = true;
    std::string status;
  };
  using DocumentsDone = std::function<void(bool close, std::string status)>;

  template <class W>
  struct Host {
    std::function<ServiceControl&(W&)> self;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<const std::vector<protocol::Session>&(W&)> sessions;
    // The service's last report on itself, when it gave one.
    std::function<const std::optional<protocol::CoreStatusResult>&(W&)> reported;
    // The status line: a plain text (no tone) or a notice.
    std::function<void(W&, std::string, std::optional<status::NoticeTone>)> say;
    std::function<DocumentsCheck(W&, DocumentsDone, ui::Context<W>&)> check_documents;
    // Whether a document is being saved, and whether one holds unsaved text.
    std::function<std::pair<bool, bool>(W&)> unsaved;
    // The one-time explanation of background sessions: whether it was
    // given, and noting (and keeping) that it was.
    std::function<bool(W&)> explained;
    std::function<void(W&)> note_explained;
    std::function<void(W&, ui::Context<W>&)> connect;
    // The reconnected client's generation taken up as ready.
    std::function<void(W&, std::uint64_t, ui::Context<W>&)> connection_ready;
    std::function<void(W&, ui::Context<W>&)> check_health;
    // A switch for a fresh service succeeded on this generation.
    std::function<void(W&, std::uint64_t)> switched;
    // A restart reconnected: what read the old service's rights reads again.
    std::function<void(W&)> restarted;
  };

  // A restart, switch or quit is under way.
  bool busy() const { return busy_; }
  // A termination signal closes as closing does, without the one-time
  // explanation: nobody is there to read it.
  void close_for_signal() { for_signal_ = true; }

  // The window's close check: with sessions running it explains once that
  // they go on, and closes only on consent.
  template <class W>
  bool should_close(ui::Window& window, const Host<W>& host, W& w, ui::Context<W>& cx);
  // Unsaved documents are saved, dropped or kept first (the files panel asks).
  template <class W>
  bool documents_may_close(ui::Window& window, const Host<W>& host, W& w, ui::Context<W>& cx);
  // Asks, then stops the service with every session and closes the window.
  template <class W>
  void quit_all(const Host<W>& host, W& w, ui::Context<W>& cx);
  // Asks (keeping or stopping the running sessions), shuts the service
  // down and connects again; the status says how it went.
  template <class W>
  void restart(const Host<W>& host, W& w, ui::Context<W>& cx);
  // The health check's switch of an outdated service while nothing runs.
  template <class W>
  void switch_service(const Host<W>& host, W& w, ui::Context<W>& cx);

 private:
  // The start shared by restart (with whether sessions stop) and quit-all
  // (none): false while another one is under way.
  template <class W>
  bool begin(std::optional<bool> restart_stopping, const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  void run_restart(bool stop_sessions, std::uint64_t stale, const Host<W>& host, W& w,
                   ui::Context<W>& cx);
  // The window goes (every one, with `only` none) once closing is agreed.
  static void close_windows(ui::App& app, ui::Window* only);

  bool busy_ = false;
  bool prompt_open_ = false;
  bool confirmed_ = false;
  bool for_signal_ = false;
  ui::Task<> close_task_;
  ui::Task<> restart_task_;
};

// The hosts are the window's static tables: the tasks below keep a pointer
// to them, never a copy.

template <class W>
bool ServiceControl::should_close(ui::Window& window, const Host<W>& host, W& w,
                                  ui::Context<W>& cx) {
  if (confirmed_) return true;
  if (!documents_may_close(window, host, w, cx)) return false;
  const auto running = running_unarchived(host.sessions(w));
  if (running == 0 || host.explained(w) || for_signal_) return true;
  if (prompt_open_) return false;
  prompt_open_ = true;
  auto self = cx.weak_entity();
  auto* target = &window;
  const auto* h = &host;
  cx.app().dialogs().prompt(
      {ui::PromptLevel::Info,
       "关闭窗口不会停止正在进行的会话",
       fmt::format("当前有 {} 个会话正在运行。关闭窗口后它们会在后台继续工作，需要你确认或完成时"
                   "会照常提醒，随时重开 TARV 就能回来接着看。\n\n此提示只出现一次；如需彻底停止"
                   "后台服务，可在菜单里选「完全退出」。",
                   running),
       {"取消", "知道了，后台继续并关闭"}},
      [self, target, h](std::optional<std::size_t> answer) {
        self.update([&](W& w, ui::Context<W>& cx) {
          auto& me = h->self(w);
          me.prompt_open_ = false;
          if (answer == 1u) {
            h->note_explained(w);
            me.confirmed_ = true;
            close_windows(cx.app(), target);
          }
          cx.notify();
        });
      });
  return false;
}

template <class W>
bool ServiceControl::documents_may_close(ui::Window& window, const Host<W>& host, W& w,
                                         ui::Context<W>& cx) {
  auto self = cx.weak_entity();
  auto* target = &window;
  const auto* h = &host;
  auto done = [self, target, h](bool close, std::string status) {
    self.update([&](W& w, ui::Context<W>& cx) {
      if (!close) {
        h->say(w, std::move(status), std::nullopt);
        return cx.notify();
      }
      if (!h->explained(w)) h->note_explained(w);
      h->self(w).confirmed_ = true;
      close_windows(cx.app(), target);
    });
  };
  auto check = host.check_documents(w, done, cx);
  if (!check.status.empty()) {
    host.say(w, std::move(check.status), std::nullopt);
    cx.notify();
  }
  return check.allow;
}

template <class W>
void ServiceControl::quit_all(const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (busy_) return;
  // Quitting takes the drafts with the window: it waits for a save under
  // way and never drops unsaved text without the user closing it first.
  const auto [saving, unsaved] = host.unsaved(w);
  if (auto refusal = quit_refusal(saving, unsaved)) {
    host.say(w, std::move(*refusal), std::nullopt);
    cx.notify();
    return;
  }
  const auto counts = service_counts(host.sessions(w), host.reported(w));
  std::string detail =
      counts.running == 0
          ? std::string("这会关闭桌面窗口并彻底退出后台服务 tarv-core，不再在后台驻留。")
          : fmt::format(
                "这会关闭窗口、停止当前 {} 个运行中的会话并彻底退出后台服务 tarv-core。其中 "
                "{} 个支持官方恢复的 Agent 下次打开后可在其会话中点“恢复会话”接续；普通终端和"
                "未确认会话需手动重开。项目文件与对话历史不会被删除。",
                counts.running, counts.resumable);
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().prompt(
      {ui::PromptLevel::Warning, "完全退出 TARV 并停止后台服务？", detail, {"取消", "完全退出"}},
      [self, h](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](W& w, ui::Context<W>& cx) {
          auto& me = h->self(w);
          if (!me.begin(std::nullopt, *h, w, cx)) return;
          auto client = h->client(w);
          auto rx = runtime::background(cx.executor(), [client] {
            if (client) {
              if (client->connection_state() == client::ConnectionState::Ready)
                (void)client->template call<client::CoreShutdown>(
                    protocol::CoreShutdownParams{.stop_sessions = true});
              client->close();
              // A moment for the service to let go of its socket before the
              // desktop's own process ends.
              std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
            return true;
          });
          auto finish = [h](W& w, ui::Context<W>& cx) {
            h->self(w).confirmed_ = true;
            close_windows(cx.app(), nullptr);
          };
          if (!rx) {
            finish(w, cx);
            return;
          }
          me.close_task_ =
              cx.spawn([rx = std::move(*rx), finish](ui::WeakEntity<W> self) mutable -> ui::Task<> {
                (void)co_await rx.recv();
                self.update([&](W& w, ui::Context<W>& cx) { finish(w, cx); });
              });
        });
      });
}

template <class W>
bool ServiceControl::begin(std::optional<bool> restart_stopping, const Host<W>& host, W& w,
                           ui::Context<W>& cx) {
  // One restart or quit at a time: the second finds the first under way.
  if (busy_) return false;
  busy_ = true;
  host.say(
      w, restart_stopping ? restart::progress_text(*restart_stopping) : std::string(quitting_text),
      std::nullopt);
  cx.notify();
  return true;
}

template <class W>
void ServiceControl::restart(const Host<W>& host, W& w, ui::Context<W>& cx) {
  if (busy_) {
    host.say(w, std::string(service_busy_text), std::nullopt);
    cx.notify();
    return;
  }
  const auto client = host.client(w);
  if (!client || client->connection_state() != client::ConnectionState::Ready) {
    host.connect(w, cx);
    return;
  }
  const auto [running, resumable, stale] = service_counts(host.sessions(w), host.reported(w));
  auto question = restart::prompt(running, resumable, stale);
  auto self = cx.weak_entity();
  const auto* h = &host;
  cx.app().dialogs().prompt(
      {ui::PromptLevel::Warning, question.title, question.detail, question.answers},
      [self, h, running, stale](std::optional<std::size_t> answer) {
        if (!answer || *answer == 0) return;
        const bool stop = restart::stops_sessions(*answer, running, stale);
        self.update(
            [&](W& w, ui::Context<W>& cx) { h->self(w).run_restart(stop, stale, *h, w, cx); });
      });
}

template <class W>
void ServiceControl::run_restart(bool stop_sessions, std::uint64_t stale, const Host<W>& host, W& w,
                                 ui::Context<W>& cx) {
  if (!begin(stop_sessions, host, w, cx)) return;
  struct Done {
    client::Result<void> reconnected;
    std::optional<protocol::CoreShutdownResult> shutdown;
  };
  auto client = host.client(w);
  auto rx = runtime::background(cx.executor(), [client, stop_sessions]() -> Done {
    if (!client) return {client::fail("后台尚未连接"), std::nullopt};
    std::optional<protocol::CoreShutdownResult> shutdown;
    if (auto r = client->template call<client::CoreShutdown>(
            protocol::CoreShutdownParams{.stop_sessions = stop_sessions}))
      shutdown = *r;
    // The old service needs a moment to let go of its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    auto again = client->reconnect();
    if (!again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      again = client->reconnect();
    }
    return {std::move(again), shutdown};
  });
  const auto* h = &host;
  auto finish = [stop_sessions, stale, h](W& w, Done done, ui::Context<W>& cx) {
    h->self(w).busy_ = false;
    // Bring the new connection up before saying how it went, so that its
    // sync's own progress text does not replace the outcome.
    if (auto c = h->client(w); c && c->connection_state() == client::ConnectionState::Ready)
      h->connection_ready(w, c->generation(), cx);
    auto said = restart::outcome(done.reconnected, done.shutdown, stop_sessions, stale);
    h->say(w, std::move(said.text), said.tone);
    h->check_health(w, cx);
    if (done.reconnected) h->restarted(w);
    cx.notify();
  };
  if (!rx) {
    finish(w, {client::fail(rx.error()), std::nullopt}, cx);
    return;
  }
  restart_task_ =
      cx.spawn([rx = std::move(*rx), finish](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto done = co_await rx.recv();
        if (!done) done = Done{client::fail("后台重启任务已结束"), std::nullopt};
        self.update([&](W& w, ui::Context<W>& cx) { finish(w, std::move(*done), cx); });
      });
}

template <class W>
void ServiceControl::switch_service(const Host<W>& host, W& w, ui::Context<W>& cx) {
  busy_ = true;
  auto rx = runtime::background(cx.executor(), [client = host.client(w)]() -> client::Result<void> {
    (void)client->template call<client::CoreShutdown>(
        protocol::CoreShutdownParams{.stop_sessions = false});
    // The old service needs a moment to let go of its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    auto again = client->reconnect();
    if (!again) {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      again = client->reconnect();
    }
    return again;
  });
  const auto* h = &host;
  auto finish = [h](W& w, client::Result<void> done, ui::Context<W>& cx) {
    h->self(w).busy_ = false;
    if (auto c = h->client(w);
        done && c && c->connection_state() == client::ConnectionState::Ready) {
      h->switched(w, c->generation());
      h->connection_ready(w, c->generation(), cx);
      h->say(w, std::string(health::switched_text), status::NoticeTone::Success);
    }
    cx.notify();
  };
  if (!rx) {
    finish(w, client::fail(rx.error()), cx);
    return;
  }
  restart_task_ =
      cx.spawn([rx = std::move(*rx), finish](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto done = co_await rx.recv();
        if (!done) done = client::Result<void>(client::fail("后台切换任务已结束"));
        self.update([&](W& w, ui::Context<W>& cx) { finish(w, std::move(*done), cx); });
      });
}

}  // namespace tarv::app::window
