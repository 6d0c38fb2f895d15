#pragma once
// The activity board as the window runs it: opening and leaving it in the
// sidebar's column, its search input, what its cards and controls do (a
// card opens its run, keeping a finished one in place as seen; its button
// marks it read), and the service's in-app notices with the stack drawn
// over the window. The window lends a `Host` once, at construction: the
// synced list as the board reads it, where the panel stands, and the
// window's own steps (selecting a run, reading it, the wall, the row
// menu), so the board never reaches into the window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "activity/board.hpp"
#include "activity/board_panel.hpp"
#include "activity/notice_routing.hpp"
#include "activity/notices.hpp"
#include "icons/icons.hpp"
#include "sidebar/session_drag.hpp"
#include "sidebar/sidebar_model.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "sidebar/triage.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/app.hpp"
#include "text_input/text_input.hpp"

namespace tarv::app::activity {

template <class W>
class ActivityBoard {
 public:
  using Cx = ui::Context<W>;
  using Launches = std::vector<std::string>;
  struct Host {
    std::function<ActivityBoard&(W&)> self;
    // Whether the sidebar is on screen (the column, or the narrow window's
    // overlay), and showing it again (whether its saved flag changed); the
    // view file is written again when it did.
    std::function<bool(const W&)> sidebar_shown;
    std::function<bool(W&)> show_sidebar;
    std::function<void(W&)> save_view;
    // Whether a page or the wide terminal mode keeps the board out of
    // sight, and their giving way to it.
    std::function<bool(const W&)> covered;
    std::function<void(W&)> give_way;
    // The keys go back to the selected run's terminal.
    std::function<void(W&)> give_keys_back;
    // The synced list as the board reads it (all but the board's own
    // filters), and the sidebar's groups over it.
    std::function<TriageInputs(const W&)> listed;
    std::function<std::vector<sidebar::ProjectGroup>(W&)> groups;
    // Where the panel stands: the list's facts, the column's width and
    // lines, what the window shows now and the wall.
    std::function<void(W&, PanelContext&)> place;
    // The record of a run, the selected one's as the window keeps it.
    std::function<const protocol::Session*(const W&, const std::string& launch)> record;
    std::function<std::optional<std::string>(const W&)> selected;
    std::function<void(W&, const std::string& launch, Cx&)> select;
    // The user saw the run (its turn read, a hand-set unread mark taken back).
    std::function<void(W&, const std::string& launch, Cx&)> read;
    std::function<void(W&, const Launches&, Cx&)> mark_read;
    std::function<void(W&, const Launches&, Cx&)> open_wall;
    std::function<void(W&, const std::string& launch, bool in_wall, Cx&)> toggle_wall;
    std::function<void(W&, const std::string& launch, ui::Window&, ui::Point, Cx&)> menu;
    std::function<bool(const W&, std::uint64_t generation)> current;
    NoticeRouting::Host<W> notices;
  };

  // `host` is the window's static table: the board's tasks and actions
  // keep a pointer to it.
  explicit ActivityBoard(const Host& host) : host_(&host) {}

  const Board& board() const { return board_; }
  Board& board() { return board_; }
  const Notices& notices() const { return notices_; }
  Notices& notices() { return notices_; }

  // The key leaves the board while it is on screen, and otherwise opens
  // it; opening brings it into sight, whatever stood over it or hid it.
  void toggle(W& w, Cx& cx);
  void open(W& w, Cx& cx);
  void clear_search(Cx& cx);
  // A card opens its run, keeping a finished one in place as seen.
  void select(W& w, const std::string& launch, Cx& cx);
  void mark_read(W& w, const std::string& launch, Cx& cx);
  ui::Element render(W& w, std::uint8_t scheme, Cx& cx);
  // A service notice or withdrawal of connection `generation`.
  void notice_event(W& w, std::uint64_t generation, std::string_view method,
                    const json::Value& params, Cx& cx);
  // The notices over the window; a click opens the notice's run, the close
  // button only dismisses.
  ui::Element render_notices(W& w, std::uint8_t scheme, bool dragging, Cx& cx) {
    return NoticeRouting::render(host_->notices, w, scheme, dragging, cx);
  }

 private:
  PanelActions actions(const TriageProjection& projection, std::uint8_t scheme, W& w, Cx& cx);

  const Host* host_;
  Board board_;
  Notices notices_;
  TriageCache triage_;
  std::optional<ui::Entity<input::TextInput>> search_;
  std::optional<ui::Subscription> search_events_;
};

template <class W>
void ActivityBoard<W>::toggle(W& w, Cx& cx) {
  if (toggle_activity(board_, host_->sidebar_shown(w) && !host_->covered(w))) return open(w, cx);
  host_->give_keys_back(w);
  cx.notify();
}

template <class W>
void ActivityBoard<W>::open(W& w, Cx& cx) {
  host_->give_way(w);
  board_.open = true;
  if (host_->show_sidebar(w)) host_->save_view(w);
  host_->give_keys_back(w);
  if (!search_) {
    search_ = cx.app().template new_entity<input::TextInput>([&](input::TextInput::Cx&) {
      input::TextInput t("", std::string(search_placeholder), false, cx.app());
      t.id = "activity-search";
      t.plain = true;
      return t;
    });
    const auto* h = host_;
    search_events_ = cx.template subscribe<input::InputEvent>(
        *search_, [h](W& w, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
          auto& self = h->self(w);
          // Escape empties the search first, and a second one gives the
          // keys back to the selected run.
          if (e.kind == input::InputEvent::Kind::Cancel) {
            if (!self.board_.query.empty()) return self.clear_search(cx);
            h->give_keys_back(w);
            return cx.notify();
          }
          if (e.kind != input::InputEvent::Kind::Changed) return;
          self.board_.query = e.text;
          cx.notify();
        });
  }
  cx.notify();
}

template <class W>
void ActivityBoard<W>::clear_search(Cx& cx) {
  board_.query.clear();
  if (search_)
    search_->update([](input::TextInput& t, input::TextInput::Cx& icx) { t.set_text("", icx); });
  cx.notify();
}

template <class W>
void ActivityBoard<W>::select(W& w, const std::string& launch, Cx& cx) {
  if (board_.open) {
    const auto* record = host_->record(w, launch);
    if (record && joins_frozen(*record, host_->listed(w).synced)) board_.frozen.insert(launch);
  }
  host_->select(w, launch, cx);
}

template <class W>
void ActivityBoard<W>::mark_read(W& w, const std::string& launch, Cx& cx) {
  if (board_.open) board_.frozen.insert(launch);
  // Reading it also takes back an unread mark set by hand.
  host_->read(w, launch, cx);
  cx.notify();
}

template <class W>
void ActivityBoard<W>::notice_event(W& w, std::uint64_t generation, std::string_view method,
                                    const json::Value& params, Cx& cx) {
  if (!host_->current(w, generation)) return;
  const auto* h = host_;
  notices_.template event<W>(
      method, params, [h](W& w) -> Notices& { return h->self(w).notices_; }, cx);
}

template <class W>
ui::Element ActivityBoard<W>::render(W& w, std::uint8_t scheme, Cx& cx) {
  const auto groups = host_->groups(w);
  auto in = host_->listed(w);
  in.groups = groups;
  in.query = board_.query;
  in.project = board_.project;
  in.frozen = &board_.frozen;
  const auto& projection = triage_.of(in);

  PanelContext pcx;
  pcx.scheme = scheme;
  pcx.now_ms = status::now_ms();
  pcx.marks = &icons::marks(cx.app());
  host_->place(w, pcx);
  ui::Element search = ui::div();
  // Its own view: the board, drawn from its cache, renders again when it notifies.
  if (search_) search = ui::cached_view(*search_);
  return activity_panel(projection, board_, pcx, actions(projection, scheme, w, cx),
                        std::move(search));
}

template <class W>
PanelActions ActivityBoard<W>::actions(const TriageProjection& projection, std::uint8_t scheme,
                                       W& w, Cx& cx) {
  auto self = cx.weak_entity();
  const auto* h = host_;
  auto on = [self, h](auto f) {
    return [self, h, f](auto&&... args) {
      self.update([&](W& w, Cx& cx) {
        f(h->self(w), w, cx, args...);
        cx.notify();
      });
    };
  };
  PanelActions a;
  a.select = on(
      [](ActivityBoard& b, W& w, Cx& cx, const std::string& launch) { b.select(w, launch, cx); });
  a.mark_read = on([h](ActivityBoard&, W& w, Cx& cx, const std::string& launch) {
    h->mark_read(w, {launch}, cx);
  });
  a.mark_all_read = on([h](ActivityBoard&, W& w, Cx& cx, const Launches& launches) {
    h->mark_read(w, launches, cx);
  });
  a.set_status = on([](ActivityBoard& b, W&, Cx&, StatusFilter f) { set_status(b.board_, f); });
  a.set_project = on([](ActivityBoard& b, W&, Cx&, std::optional<std::string> project) {
    set_project(b.board_, std::move(project));
  });
  a.clear_search = on([](ActivityBoard& b, W&, Cx& cx) { b.clear_search(cx); });
  a.reset_filters = on([](ActivityBoard& b, W&, Cx& cx) {
    b.clear_search(cx);
    reset_filters(b.board_);
  });
  a.flush_frozen = on([](ActivityBoard& b, W&, Cx&) { b.board_.frozen.clear(); });
  a.toggle_read = on([](ActivityBoard& b, W&, Cx&) { b.board_.show_read = !b.board_.show_read; });
  a.toggle_idle = on([](ActivityBoard& b, W&, Cx&) { b.board_.show_idle = !b.board_.show_idle; });
  a.next_urgent = on([h, urgent = projection.urgent](ActivityBoard& b, W& w, Cx& cx) {
    if (auto next = next_urgent(urgent, h->selected(w))) b.select(w, *next, cx);
  });
  const auto launchers = host_->listed(w).launchers;
  a.draggable = sidebar::session_drag_source(scheme, {launchers.begin(), launchers.end()});
  a.open_wall = on([h](ActivityBoard&, W& w, Cx& cx, const Launches& launches) {
    h->open_wall(w, launches, cx);
  });
  a.toggle_wall = on([h](ActivityBoard&, W& w, Cx& cx, const std::string& launch, bool in_wall) {
    h->toggle_wall(w, launch, in_wall, cx);
  });
  a.menu = [self, h](const std::string& launch, ui::Point at, ui::Window& window) {
    self.update([&](W& w, Cx& cx) { h->menu(w, launch, window, at, cx); });
  };
  return a;
}

}  // namespace tarv::app::activity
