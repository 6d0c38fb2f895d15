#pragma once
// The archived sessions page as the window runs it: reading a page in one
// slot (a newer read drops the older one, whose page never lands after the
// newer page), removing the picked records for good once the service
// confirmed, record by record, that they may go, and the page's controls.
// It owns the page and whether it shows in place of the panes; the
// window lends a `Host`: where this value lives, the operation road, the removal request it sends
// through the window's mutation path, and what a row's controls open.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archived/archived_page.hpp"
#include "archived/archived_view.hpp"
#include "operations/plan_check.hpp"
#include "operations/road.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::archived {

inline constexpr std::string_view list_changed_text =
    "归档列表或连接已经变化，本次未移除，请刷新后重新选择。";

class ArchivedSessions {
 public:
  template <class W>
  struct Host {
    std::function<ArchivedSessions&(W&)> self;
    operations::Road<W> road;
    // The removal the user agreed to, through the window's mutation path.
    std::function<void(W&, protocol::RemoveParams, ui::Context<W>&)> remove;
    std::function<void(W&, const std::string& session_id, ui::Context<W>&)> restore;
    std::function<void(W&, const std::string& launch, ui::Context<W>&)> select;
    // A row's title and project name as the window names them.
    std::function<ArchivedRowText(const W&, const protocol::Session&)> row_text;
    std::function<theme::Scheme(W&)> scheme;
  };

  // Shows the page (reading its first page) or hides it.
  template <class W>
  void toggle(W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void load(std::uint64_t offset, W& w, const Host<W>& host, ui::Context<W>& cx);
  // The page shown again behind the status an operation just set.
  template <class W>
  void reload_quietly(W& w, const Host<W>& host, ui::Context<W>& cx);
  // Removes the picked records of the page once the service allows each.
  template <class W>
  void remove_picked(W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  ui::Element render(W& w, const Host<W>& host, ui::Context<W>& cx) const;
  // Whether the page shows in place of the panes; hidden, it keeps its rows.
  bool shown() const { return shown_; }
  void set_shown(bool shown) { shown_ = shown; }
  const ArchivedPage& page() const { return page_; }
  // The record changed in place (a read mark), the picks cleared.
  ArchivedPage& page() { return page_; }

 private:
  template <class W>
  void loaded(client::Result<protocol::ArchivedSessions> page, std::uint64_t generation,
              std::uint64_t requested, W& w, const Host<W>& host, ui::Context<W>& cx);
  template <class W>
  void removal_checked(const operations::ClosePlans& plans,
                       const std::vector<protocol::Session>& picked, std::uint64_t generation, W& w,
                       const Host<W>& host, ui::Context<W>& cx);

  ArchivedPage page_;
  bool shown_ = false;
  ui::Task<> load_;
};

// The hosts are the window's static tables: the tasks below keep a pointer
// to them, never a copy.

template <class W>
void ArchivedSessions::toggle(W& w, const Host<W>& host, ui::Context<W>& cx) {
  shown_ = !shown_;
  if (shown_) load(0, w, host, cx);
  cx.notify();
}

template <class W>
void ArchivedSessions::load(std::uint64_t offset, W& w, const Host<W>& host, ui::Context<W>& cx) {
  auto& status = host.road.status(w);
  auto client = host.road.client(w);
  if (!client) {
    status = "后台尚未连接，暂时无法读取已归档会话。";
    cx.notify();
    return;
  }
  if (client->connection_state() != client::ConnectionState::Ready) {
    status = "后台尚未连接，请先点击“重新连接”再读取已归档会话。";
    cx.notify();
    return;
  }
  status = std::string(loading_text);
  const auto generation = client->generation();
  const protocol::ArchivedListParams params{offset, page_size};
  auto rx = runtime::background(cx.executor(), [client, params] {
    return client->template call<client::ArchivedList>(params);
  });
  if (!rx) {
    loaded(client::fail(rx.error()), generation, offset, w, host, cx);
    return;
  }
  // One read at a time: a newer read drops the older one, whose page must
  // never land after the newer page.
  const auto* h = &host;
  load_ = cx.spawn(
      [rx = std::move(*rx), generation, offset, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto page = co_await rx.recv();
        if (!page) co_return;
        self.update([&](W& w, ui::Context<W>& cx) {
          h->self(w).loaded(std::move(*page), generation, offset, w, *h, cx);
        });
      });
  cx.notify();
}

template <class W>
void ArchivedSessions::reload_quietly(W& w, const Host<W>& host, ui::Context<W>& cx) {
  const auto keep = host.road.status(w);
  load(page_.offset, w, host, cx);
  host.road.status(w) = keep;
}

template <class W>
void ArchivedSessions::loaded(client::Result<protocol::ArchivedSessions> page,
                              std::uint64_t generation, std::uint64_t requested, W& w,
                              const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.current(w, generation)) return;
  auto& status = host.road.status(w);
  if (!page) {
    status = "归档列表暂时无法读取，请恢复连接后刷新；现有记录保持原样。";
    cx.notify();
    return;
  }
  if (status == loading_text) status.clear();
  if (auto back = apply_page(page_, std::move(*page), requested)) load(*back, w, host, cx);
  cx.notify();
}

template <class W>
void ArchivedSessions::remove_picked(W& w, const Host<W>& host, ui::Context<W>& cx) {
  if (!host.road.ready(w, cx)) return;
  auto picked = picked_rows(page_);
  if (picked.empty()) {
    host.road.status(w) = "请先选择本页中要移除的归档记录。";
    cx.notify();
    return;
  }
  // One plan after another; the first that cannot be read ends the check.
  const auto* h = &host;
  operations::check_close_plans<W>(
      std::move(picked), true, "正在核对归档记录的移除条件…",
      [h](W& w, const operations::ClosePlans& plans, const std::vector<protocol::Session>& picked,
          std::uint64_t generation,
          ui::Context<W>& cx) { h->self(w).removal_checked(plans, picked, generation, w, *h, cx); },
      w, host.road, cx);
}

template <class W>
void ArchivedSessions::removal_checked(const operations::ClosePlans& plans,
                                       const std::vector<protocol::Session>& picked,
                                       std::uint64_t generation, W& w, const Host<W>& host,
                                       ui::Context<W>& cx) {
  host.road.pipeline(w).arrived();
  cx.notify();
  if (!host.road.current(w, generation) || !still_shown(page_, picked)) {
    host.road.warn(w, std::string(list_changed_text));
    return;
  }
  auto& status = host.road.status(w);
  std::vector<protocol::RecoveryPlan> read;
  for (const auto& plan : plans) {
    if (!plan) {
      status = operations::read_plan_error_message(plan.error());
      return;
    }
    read.push_back(*plan);
  }
  auto params = removal_params(picked, read);
  if (!params) {
    status = params.error();
    return;
  }
  status.clear();
  auto self = cx.weak_entity();
  const auto* h = &host;
  const ui::Prompt prompt{
      ui::PromptLevel::Warning,
      fmt::format("移除选中的 {} 条 TARV-vezu 归档记录？", picked.size()),
      "只移除 TARV-vezu 记录，不删除 Agent 自己的历史或项目文件。此操作不可撤销。",
      {"取消", "移除记录"}};
  cx.app().dialogs().prompt(prompt, [self, params = std::move(*params), picked, generation,
                                     h](std::optional<std::size_t> answer) {
    if (answer != 1u) return;
    self.update([&](W& w, ui::Context<W>& cx) {
      // The records confirmed are the records removed, or none.
      if (!h->road.current(w, generation) || !still_shown(h->self(w).page_, picked)) {
        h->road.warn(w, "所选归档记录或连接已变化，本次未移除。请刷新并重新选择。");
        cx.notify();
        return;
      }
      h->remove(w, params, cx);
    });
  });
}

template <class W>
ui::Element ArchivedSessions::render(W& w, const Host<W>& host, ui::Context<W>& cx) const {
  const auto& page = page_;
  std::vector<ArchivedRowText> texts;
  texts.reserve(page.rows.size());
  for (const auto& s : page.rows) texts.push_back(host.row_text(w, s));
  auto self = cx.weak_entity();
  const auto* h = &host;
  const auto act = [self](auto f) {
    return [self, f](const auto&... args) {
      self.update([&](W& w, ui::Context<W>& cx) {
        f(w, cx, args...);
        cx.notify();
      });
    };
  };
  ArchivedActions a;
  a.load = act([h](W& w, auto& cx, std::uint64_t offset) { h->self(w).load(offset, w, *h, cx); });
  a.pick_page = act([h](W& w, auto&) { pick_page(h->self(w).page_); });
  a.toggle_pick =
      act([h](W& w, auto&, const std::string& id) { toggle_pick(h->self(w).page_, id); });
  a.remove_picked = act([h](W& w, auto& cx) { h->self(w).remove_picked(w, *h, cx); });
  a.restore = act([h](W& w, auto& cx, const std::string& id) { h->restore(w, id, cx); });
  a.open = act([h](W& w, auto& cx, const std::string& launch) {
    h->self(w).shown_ = false;
    h->select(w, launch, cx);
  });
  return archived_view(page, texts, host.road.status(w) == loading_text, host.scheme(w), a);
}

}  // namespace tarv::app::archived
