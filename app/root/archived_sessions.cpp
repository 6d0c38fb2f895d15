// The archived sessions page of the window: loading a page, opening it,
// and removing picked records for good once the service confirmed, record
// by record, that they may go.

#include <fmt/format.h>

#include "archived/archived_view.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/triage.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

namespace {

constexpr std::string_view list_changed_text =
    "归档列表或连接已经变化，本次未移除，请刷新后重新选择。";

}  // namespace

void Desktop::toggle_archived(ui::Context<Desktop>& cx) {
  archived_open_ = !archived_open_;
  if (archived_open_) load_archived(0, cx);
  cx.notify();
}

void Desktop::load_archived(std::uint64_t offset, ui::Context<Desktop>& cx) {
  if (!connection_.client()) {
    status_ = "后台尚未连接，暂时无法读取已归档会话。";
    cx.notify();
    return;
  }
  if (connection_.client()->connection_state() != client::ConnectionState::Ready) {
    status_ = "后台尚未连接，请先点击“重新连接”再读取已归档会话。";
    cx.notify();
    return;
  }
  status_ = std::string(archived::loading_text);
  const auto generation = connection_.client()->generation();
  auto client = connection_.client();
  const protocol::ArchivedListParams params{offset, archived::page_size};
  auto rx = runtime::background(
      cx.executor(), [client, params] { return client->call<client::ArchivedList>(params); });
  if (!rx) {
    archived_loaded(client::fail(rx.error()), generation, offset, cx);
    return;
  }
  // One read at a time: a newer read drops the older one, whose page must
  // never land after the newer page.
  archived_load_ = cx.spawn([rx = std::move(*rx), generation,
                             offset](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto page = co_await rx.recv();
    if (!page) co_return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      d.archived_loaded(std::move(*page), generation, offset, cx);
    });
  });
  cx.notify();
}

void Desktop::archived_loaded(client::Result<protocol::ArchivedSessions> page,
                              std::uint64_t generation, std::uint64_t requested,
                              ui::Context<Desktop>& cx) {
  if (!current_connection(generation)) return;
  if (!page) {
    status_ = "归档列表暂时无法读取，请恢复连接后刷新；现有记录保持原样。";
    cx.notify();
    return;
  }
  if (status_ == archived::loading_text) status_.clear();
  if (auto back = archived::apply_page(archived_, std::move(*page), requested))
    load_archived(*back, cx);
  cx.notify();
}

void Desktop::remove_archived(ui::Context<Desktop>& cx) {
  if (!action_ready(cx)) return;
  auto picked = archived::picked_rows(archived_);
  if (picked.empty()) {
    status_ = "请先选择本页中要移除的归档记录。";
    cx.notify();
    return;
  }
  // One plan after another; the first that cannot be read ends the check.
  check_plans(std::move(picked), true, "正在核对归档记录的移除条件…", &Desktop::removal_checked,
              cx);
}

// The close plans of several sessions, asked on one background thread;
// `then` gets them with the sessions and the connection they were for.
void Desktop::check_plans(std::vector<protocol::Session> sessions, bool stop_at_failure,
                          std::string progress, PlansChecked then, ui::Context<Desktop>& cx) {
  if (!connection_.client()) return;
  const auto generation = connection_.client()->generation();
  auto client = connection_.client();
  auto rx = runtime::background(cx.executor(), [client, sessions, stop_at_failure] {
    return operations::close_plans(*client, sessions, stop_at_failure);
  });
  if (!rx) {
    status_ = operations::read_plan_error_message(client::Error(rx.error()));
    cx.notify();
    return;
  }
  auto guard = pipeline_.hold();
  status_ = std::move(progress);
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx), guard = std::move(guard), sessions, generation,
                           then](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
                   auto plans = co_await rx.recv();
                   guard.release();
                   if (!plans)
                     plans = operations::ClosePlans{client::fail("recovery_plan_channel_closed")};
                   self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
                     (d.*then)(*plans, sessions, generation, cx);
                   });
                 }));
  cx.notify();
}

void Desktop::removal_checked(const operations::ClosePlans& plans,
                              const std::vector<protocol::Session>& picked,
                              std::uint64_t generation, ui::Context<Desktop>& cx) {
  pipeline_.arrived();
  cx.notify();
  if (!current_connection(generation) || !archived::still_shown(archived_, picked)) {
    set_notice(status::NoticeTone::Warning, std::string(list_changed_text));
    return;
  }
  std::vector<protocol::RecoveryPlan> read;
  for (const auto& plan : plans) {
    if (!plan) {
      status_ = operations::read_plan_error_message(plan.error());
      return;
    }
    read.push_back(*plan);
  }
  auto params = archived::removal_params(picked, read);
  if (!params) {
    status_ = params.error();
    return;
  }
  status_.clear();
  auto self = cx.weak_entity();
  const ui::Prompt prompt{
      ui::PromptLevel::Warning,
      fmt::format("移除选中的 {} 条 TARV-vezu 归档记录？", picked.size()),
      "只移除 TARV-vezu 记录，不删除 Agent 自己的历史或项目文件。此操作不可撤销。",
      {"取消", "移除记录"}};
  app_.dialogs().prompt(prompt, [self, params = std::move(*params), picked,
                                 generation](std::optional<std::size_t> answer) {
    if (answer != 1u) return;
    self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
      // The records confirmed are the records removed, or none.
      if (!d.current_connection(generation) || !archived::still_shown(d.archived_, picked)) {
        d.set_notice(status::NoticeTone::Warning,
                     "所选归档记录或连接已变化，本次未移除。请刷新并重新选择。");
        cx.notify();
        return;
      }
      d.mutate<client::SessionRemove>(params, {}, cx);
    });
  });
}

ui::Element Desktop::render_archived(ui::Window&, ui::Context<Desktop>& cx) {
  std::vector<archived::ArchivedRowText> texts;
  texts.reserve(archived_.rows.size());
  for (const auto& s : archived_.rows)
    texts.push_back({activity::session_title(s, connection_.data().launchers),
                     sidebar::project_name(connection_.data().workspaces,
                                           connection_.data().worktrees, s.cwd)});
  auto self = cx.weak_entity();
  const auto act = [self](auto f) {
    return [self, f](const auto&... args) {
      self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
        f(d, cx, args...);
        cx.notify();
      });
    };
  };
  archived::ArchivedActions a;
  a.load = act([](Desktop& d, auto& cx, std::uint64_t offset) { d.load_archived(offset, cx); });
  a.pick_page = act([](Desktop& d, auto&) { archived::pick_page(d.archived_); });
  a.toggle_pick =
      act([](Desktop& d, auto&, const std::string& id) { archived::toggle_pick(d.archived_, id); });
  a.remove_picked = act([](Desktop& d, auto& cx) { d.remove_archived(cx); });
  a.restore = act([](Desktop& d, auto& cx, const std::string& id) { d.restore(id, cx); });
  a.open = act([](Desktop& d, auto& cx, const std::string& launch) {
    d.archived_open_ = false;
    d.select_launch(launch, cx);
  });
  const auto* display = app_.try_global<theme::Display>();
  const auto scheme = display ? static_cast<theme::Scheme>(display->scheme) : theme::Scheme::Dark;
  return archived::archived_view(archived_, texts, status_ == archived::loading_text, scheme, a);
}

}  // namespace tarv::app
