#pragma once
// The pane operations' window (`PaneWindow`) over a window entity `W`:
// made for one update of it, it reads the window's selection and sessions
// and turns the operations' requests into the window's own state changes,
// through a few functions the window lends (`Host`). The flash timer is a
// task of the window that calls the pane state back.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panes/pane_state.hpp"
#include "panes/pane_window.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::panes {

// The pane area's facts of a session.
SessionFacts session_facts(const protocol::Session& s);

template <class W>
class HostedWindow : public PaneWindow {
 public:
  struct Host {
    std::function<const std::vector<protocol::Session>&(const W&)> sessions;
    // The selected session, from the synced list or the record kept for it.
    std::function<const protocol::Session*(const W&)> selected;
    std::function<const std::optional<std::string>&(const W&)> selection;
    std::function<AreaBounds(const W&)> pane_area;
    // The status line's text, and a notice set on it.
    std::function<std::string(const W&)> notice;
    std::function<void(W&, std::string)> set_notice;
    // The label with the shortcut's key as the user bound it.
    std::function<std::string(const W&, std::string_view, std::string_view)> titled;
    std::function<void(W&, const std::string&, ui::Context<W>&)> select_launch;
    // The selection cleared with `cwd` kept as the current folder.
    std::function<void(W&, const std::string&, ui::Context<W>&)> clear_selection_in;
    std::function<void(W&, bool)> focus_request;
    std::function<void(W&, ui::Context<W>&)> toggle_terminal_wide;
    std::function<void(W&, const std::string&, ui::Context<W>&)> open_agent_palette;
    std::function<void(W&)> save_view;
    std::function<PaneState&(W&)> panes;
    std::function<ui::Task<>&(W&)> flash_task;
  };

  HostedWindow(const Host& host, W& w, ui::Context<W>& cx) : host_(host), w_(w), cx_(cx) {
    refresh_selected();
  }

  [[nodiscard]] std::optional<std::string> selection() const final { return host_.selection(w_); }
  [[nodiscard]] const SessionFacts* selected_session() const final {
    return selected_ ? &*selected_ : nullptr;
  }
  // Copied on first use: most frames never ask for the whole list.
  [[nodiscard]] const SessionList& sessions() const final {
    if (!sessions_) {
      const auto& all = host_.sessions(w_);
      sessions_.emplace();
      sessions_->reserve(all.size());
      for (const auto& s : all) sessions_->push_back(session_facts(s));
    }
    return *sessions_;
  }
  [[nodiscard]] bool settings_shown() const final { return false; }
  [[nodiscard]] bool archived_shown() const final { return false; }
  [[nodiscard]] AreaBounds pane_area() const final { return host_.pane_area(w_); }
  [[nodiscard]] std::string notice() const final { return host_.notice(w_); }
  [[nodiscard]] std::string titled(std::string_view label, std::string_view shortcut) const final {
    return host_.titled(w_, label, shortcut);
  }
  [[nodiscard]] std::vector<std::string> group_sessions(std::string_view cwd) const final {
    std::vector<std::string> out;
    for (const auto& s : host_.sessions(w_))
      if (s.cwd == cwd && !s.details.archived) out.push_back(s.launch_id);
    return out;
  }
  [[nodiscard]] std::int64_t now_ms() const final {
    return static_cast<std::int64_t>(cx_.app().clock().now_ms());
  }

  void select_launch(const std::string& launch) final {
    host_.select_launch(w_, launch, cx_);
    refresh_selected();
  }
  void clear_selection_in(const std::string& cwd) final {
    host_.clear_selection_in(w_, cwd, cx_);
    refresh_selected();
  }
  void set_notice(std::string text) final {
    host_.set_notice(w_, std::move(text));
    cx_.notify();
  }
  void close_pages() final {}
  void close_sidebar_overlay() final {}
  void set_focus_request(bool on) final { host_.focus_request(w_, on); }
  // The next render gives the keyboard to the selected terminal when the
  // pane area shows it, else to the window.
  void restore_focus() final {
    host_.focus_request(w_, true);
    cx_.notify();
  }
  void toggle_terminal_wide() final { host_.toggle_terminal_wide(w_, cx_); }
  void open_agent_palette(const std::string& folder) final {
    host_.open_agent_palette(w_, folder, cx_);
  }
  void drop_view(const std::string&) final {}
  bool prune_right_panels() final { return false; }
  void save_view() final { host_.save_view(w_); }
  void repaint() final { cx_.notify(); }
  void perf_log(std::string_view event, const json::Value& fields) final;
  void start_flash_timer(std::int64_t ms) final;

 private:
  void refresh_selected() {
    const auto* s = host_.selected(w_);
    selected_ = s ? std::optional(session_facts(*s)) : std::nullopt;
  }

  const Host& host_;
  W& w_;
  ui::Context<W>& cx_;
  mutable std::optional<SessionList> sessions_;
  std::optional<SessionFacts> selected_;
};

// One performance-log line while logging is on.
void pane_perf_log(std::string_view event, const json::Value& fields);

template <class W>
void HostedWindow<W>::perf_log(std::string_view event, const json::Value& fields) {
  pane_perf_log(event, fields);
}

template <class W>
void HostedWindow<W>::start_flash_timer(std::int64_t ms) {
  const auto* h = &host_;
  host_.flash_task(w_) = cx_.spawn([ms, h](ui::WeakEntity<W> self) -> ui::Task<> {
    auto entity = self.upgrade();
    if (!entity) co_return;
    auto& executor =
        entity->update([](W&, ui::Context<W>& cx) -> ui::Executor& { return cx.executor(); });
    entity.reset();
    co_await executor.sleep(ui::Millis(ms));
    self.update([h](W& w, ui::Context<W>& cx) {
      HostedWindow<W> pw(*h, w, cx);
      h->panes(w).expire_flash(pw);
    });
  });
}

}  // namespace tarv::app::panes
