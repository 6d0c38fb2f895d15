// Where the window is kept between runs, closing the window, restarting
// the service and quitting together with it. Closing never
// stops sessions: the first time sessions are running the window says so
// and closes only when the user agrees. Quit-all asks, stops the service
// with its sessions, then closes the window, which ends the desktop.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "window/core_restart.hpp"

namespace tarv::app {
namespace {

struct Running {
  std::size_t running = 0;
  std::size_t resumable = 0;
};

Running count_running(const std::vector<protocol::Session>& sessions) {
  Running out;
  for (const auto& s : sessions) {
    const bool live =
        s.phase == domain::LaunchPhase::Starting || s.phase == domain::LaunchPhase::Running;
    if (!live || s.details.archived) continue;
    ++out.running;
    if (s.details.can_resume) ++out.resumable;
  }
  return out;
}

// Why quitting must wait for the open documents, if it must.
std::optional<std::string> quit_refusal(const documents::UnsavedWork& work) {
  if (work.saving) return std::string("文件正在保存，请等待保存完成后再完全退出。");
  if (work.dirty) return std::string("还有未保存的文件，请先保存或关闭未保存文档后再完全退出。");
  return std::nullopt;
}

}  // namespace

void Desktop::note_placement(ui::Window& window) {
  auto place = placement::note(window, placement_);
  if (!place) return;
  placement_ = place;
  // The timer is the window's own and goes with it, so it may name the
  // window.
  placement_timer_ = ui::Timer(app_.executor(), ui::Millis(400),
                               [this, place = *place] { write_placement(place); });
}

void Desktop::write_placement(const placement::Place& place) {
  files_.write("place", [dir = options_.data_dir, place] { placement::write(dir, place); });
}

void Desktop::flush_file_writes() { files_.flush(); }

bool Desktop::should_close(ui::Window& window, ui::Context<Desktop>& cx) {
  if (close_confirmed_) return true;
  if (!documents_may_close(window, cx)) return false;
  const auto running = count_running(connection_.data().sessions).running;
  if (running == 0 || restored_.close_background_explained || closing_for_signal_) return true;
  if (close_prompt_open_) return false;
  close_prompt_open_ = true;
  auto self = cx.weak_entity();
  auto* target = &window;
  app_.dialogs().prompt(
      {ui::PromptLevel::Info,
       "关闭窗口不会停止正在进行的会话",
       fmt::format("当前有 {} 个会话正在运行。关闭窗口后它们会在后台继续工作，需要你确认或完成时"
                   "会照常提醒，随时重开 TARV 就能回来接着看。\n\n此提示只出现一次；如需彻底停止"
                   "后台服务，可在菜单里选「完全退出」。",
                   running),
       {"取消", "知道了，后台继续并关闭"}},
      [self, target](std::optional<std::size_t> answer) {
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.close_prompt_open_ = false;
          if (answer == 1u) {
            d.restored_.close_background_explained = true;
            d.save_view();
            d.close_confirmed_ = true;
            for (auto* w : d.app_.windows())
              if (w == target) w->remove();
          }
          cx.notify();
        });
      });
  return false;
}

// Unsaved documents are saved, dropped or kept first (the files panel asks).
bool Desktop::documents_may_close(ui::Window& window, ui::Context<Desktop>& cx) {
  auto self = cx.weak_entity();
  auto* target = &window;
  auto done = [self, target](bool close, std::string status) {
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      if (!close) {
        d.status_ = std::move(status);
        return cx.notify();
      }
      if (!d.restored_.close_background_explained) {
        d.restored_.close_background_explained = true;
        d.save_view();
      }
      d.close_confirmed_ = true;
      for (auto* w : d.app_.windows())
        if (w == target) w->remove();
    });
  };
  const auto check = right_panel_.update(
      [&](files::RightPanelView& r, auto& rcx) { return r.check_close(done, rcx); });
  if (!check.status.empty()) {
    status_ = check.status;
    cx.notify();
  }
  return check.allow;
}

void Desktop::quit_all(ui::Context<Desktop>& cx) {
  if (core_busy_) return;
  // Quitting takes the drafts with the window: it waits for a save under
  // way and never drops unsaved text without the user closing it first.
  if (auto refusal = quit_refusal(right_panel_.read().unsaved_work())) {
    status_ = std::move(*refusal);
    status_tone_.reset();
    cx.notify();
    return;
  }
  const auto [running, resumable] = count_running(connection_.data().sessions);
  std::string detail =
      running == 0
          ? std::string("这会关闭桌面窗口并彻底退出后台服务 tarv-core，不再在后台驻留。")
          : fmt::format(
                "这会关闭窗口、停止当前 {} 个运行中的会话并彻底退出后台服务 tarv-core。其中 "
                "{} 个支持官方恢复的 Agent 下次打开后可在其会话中点“恢复会话”接续；普通终端和"
                "未确认会话需手动重开。项目文件与对话历史不会被删除。",
                running, resumable);
  auto self = cx.weak_entity();
  app_.dialogs().prompt(
      {ui::PromptLevel::Warning, "完全退出 TARV 并停止后台服务？", detail, {"取消", "完全退出"}},
      [self](std::optional<std::size_t> answer) {
        if (answer != 1u) return;
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          if (!d.begin_shutdown(std::nullopt, cx)) return;
          auto client = d.connection_.client();
          auto rx = runtime::background(cx.executor(), [client] {
            if (client) {
              if (client->connection_state() == client::ConnectionState::Ready)
                (void)client->call<client::CoreShutdown>(
                    protocol::CoreShutdownParams{.stop_sessions = true});
              client->close();
              // A moment for the service to let go of its socket before the
              // desktop's own process ends.
              std::this_thread::sleep_for(std::chrono::milliseconds(120));
            }
            return true;
          });
          auto finish = [](Desktop& d) {
            d.close_confirmed_ = true;
            for (auto* w : d.app_.windows()) w->remove();
          };
          if (!rx) {
            finish(d);
            return;
          }
          d.close_task_ = cx.spawn(
              [rx = std::move(*rx), finish](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
                (void)co_await rx.recv();
                self.update([&](Desktop& d, ui::Context<Desktop>&) { finish(d); });
              });
        });
      });
}

bool Desktop::begin_shutdown(std::optional<bool> restart_stopping, ui::Context<Desktop>& cx) {
  // One restart or quit at a time: the second finds the first under way.
  if (core_busy_) return false;
  core_busy_ = true;
  status_ = restart_stopping ? restart::progress_text(*restart_stopping)
                             : std::string("正在停止后台服务并退出…");
  status_tone_.reset();
  cx.notify();
  return true;
}

void Desktop::restart_core(ui::Context<Desktop>& cx) {
  if (core_busy_) {
    status_ = "正在处理后台服务操作，请稍候。";
    status_tone_.reset();
    cx.notify();
    return;
  }
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready) {
    connect(cx);
    return;
  }
  // The service's own counts when it reported them, else the window's. A
  // service that has just started may report before it has taken its
  // sessions back: runs the window still lists count as well.
  auto [running, resumable] = count_running(connection_.data().sessions);
  std::uint64_t stale = 0;
  if (const auto& last = health_.last()) {
    running = std::max<std::uint64_t>(running, last->live_sessions);
    resumable = std::max<std::uint64_t>(resumable, last->resumable_live_sessions);
    stale = last->stale_holders;
  }
  auto question = restart::prompt(running, resumable, stale);
  auto self = cx.weak_entity();
  app_.dialogs().prompt(
      {ui::PromptLevel::Warning, question.title, question.detail, question.answers},
      [self, running, stale](std::optional<std::size_t> answer) {
        if (!answer || *answer == 0) return;
        const bool stop = restart::stops_sessions(*answer, running, stale);
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_restart(stop, stale, cx); });
      });
}

void Desktop::run_restart(bool stop_sessions, std::uint64_t stale, ui::Context<Desktop>& cx) {
  if (!begin_shutdown(stop_sessions, cx)) return;
  struct Done {
    client::Result<void> reconnected;
    std::optional<protocol::CoreShutdownResult> shutdown;
  };
  auto client = connection_.client();
  auto rx = runtime::background(cx.executor(), [client, stop_sessions]() -> Done {
    if (!client) return {client::fail("后台尚未连接"), std::nullopt};
    std::optional<protocol::CoreShutdownResult> shutdown;
    if (auto r = client->call<client::CoreShutdown>(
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
  auto finish = [stop_sessions, stale](Desktop& d, Done done, ui::Context<Desktop>& cx) {
    d.core_busy_ = false;
    // Bring the new connection up before saying how it went, so that its
    // sync's own progress text does not replace the outcome.
    if (d.connection_.client() &&
        d.connection_.client()->connection_state() == client::ConnectionState::Ready)
      d.connection_ready(d.connection_.client()->generation(), cx);
    auto said = restart::outcome(done.reconnected, done.shutdown, stop_sessions, stale);
    if (said.tone) {
      d.set_notice(*said.tone, std::move(said.text));
    } else {
      d.status_ = std::move(said.text);
      d.status_tone_.reset();
    }
    d.check_core_health(false, cx);
    cx.notify();
  };
  if (!rx) {
    finish(*this, {client::fail(rx.error()), std::nullopt}, cx);
    return;
  }
  restart_task_ =
      cx.spawn([rx = std::move(*rx), finish](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto done = co_await rx.recv();
        if (!done) done = Done{client::fail("后台重启任务已结束"), std::nullopt};
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) { finish(d, std::move(*done), cx); });
      });
}

}  // namespace tarv::app
